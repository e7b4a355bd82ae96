// platform/toolkit/animation/ticker.h
//
// Tickers: a callback once per frame of the FrameClock, with the time since the
// ticker started (taken at its first frame).
// - Ticker: start() (a future completed when the ticker stops, for whatever
//   reason: stopped, disposed), stop(), muted (a muted ticker keeps its start
//   time but does not tick), dispose();
// - TickerProvider: makes tickers; TickerMode: an inherited switch that mutes
//   the tickers of a subtree (hidden or offstage content);
// - SingleTickerProviderState<C>: a state that provides one ticker (a second
//   one is a StateError); TickerProviderState<C>: any number; both mute their
//   tickers as the nearest TickerMode says;
// - OwnTickerProvider: an object that is its own ticker source, never muted,
//   which disposes the ticker it made before when it makes a new one.
//
// Tickers run on the frame clock of Binding::instance() unless given one.
//
// Example:
//   toolkit::Ticker ticker([](toolkit::Duration elapsed) { ... });
//   toolkit::Future<void> done = ticker.start();
//   ...
//   ticker.stop();  // done completes
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

using TickerCallback = std::function<void(Duration elapsed)>;

class Ticker {
 public:
  explicit Ticker(TickerCallback onTick, FrameClock* clock = nullptr, std::string debugLabel = {});
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Starts ticking at the next frame; a StateError when active or disposed.
  Future<void> start();
  // Stops ticking and completes the start's future (normally: a stopped
  // ticker is not an error).
  void stop();
  void dispose();

  bool isActive() const { return active_; }
  bool isTicking() const { return active_ && !muted_; }
  bool muted() const { return muted_; }
  void setMuted(bool muted);
  bool disposed() const { return disposed_; }

 private:
  void scheduleTick();
  void unscheduleTick();
  void tick(Duration timeStamp);
  FrameClock& clock();

  TickerCallback onTick_;
  FrameClock* clock_;
  std::string debugLabel_;
  bool active_ = false, muted_ = false, disposed_ = false;
  int callbackId_ = 0;
  std::optional<Duration> startTime_;
  std::optional<Completer<void>> completer_;
};
using TickerRef = std::shared_ptr<Ticker>;

class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual TickerRef createTicker(TickerCallback onTick) = 0;
};

// The default source of tickers that are never muted.
TickerProvider& DefaultTickerProvider();

// TickerMode: whether tickers below may tick.
class TickerMode : public InheritedComponent {
 public:
  TickerMode(bool enabled, ComponentRef child, KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), enabled_(enabled) {}
  bool enabled() const { return enabled_; }
  // The nearest mode above `context` (with a dependency); enabled without one.
  static bool Of(BuildContext& context);
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const TickerMode&>(old).enabled_ != enabled_;
  }

 private:
  bool enabled_;
};

// The ticker bookkeeping of a state; states use it through the two templates below.
class StateTickers {
 public:
  explicit StateTickers(bool single) : single_(single) {}
  TickerRef create(State& state, TickerCallback onTick);
  void update(State& state);
  // Disposes (and reports) a ticker of the state that still ticks: its
  // controller was not disposed.
  void dispose(const std::string& stateType);

 private:
  bool single_;
  bool created_ = false;
  std::vector<std::weak_ptr<Ticker>> tickers_;
};

// A state that provides tickers: one only when `kSingle`, else any number.
template <class C, bool kSingle>
class TickerProviderStateOf : public StateOf<C>, public TickerProvider {
 public:
  TickerRef createTicker(TickerCallback onTick) override { return tickers_.create(*this, std::move(onTick)); }
  void didChangeDependencies() override {
    StateOf<C>::didChangeDependencies();
    tickers_.update(*this);
  }
  void dispose() override {
    tickers_.dispose(this->context().component().typeName());
    StateOf<C>::dispose();
  }

 private:
  StateTickers tickers_{kSingle};
};

template <class C>
using SingleTickerProviderState = TickerProviderStateOf<C, true>;
template <class C>
using TickerProviderState = TickerProviderStateOf<C, false>;

class OwnTickerProvider : public TickerProvider {
 public:
  ~OwnTickerProvider() override;
  TickerRef createTicker(TickerCallback onTick) override;

 private:
  TickerRef ticker_;
};

}  // namespace toolkit
