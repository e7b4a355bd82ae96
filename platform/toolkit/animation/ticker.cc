/*
 * Turns one-shot frame callbacks into a repeating tick: each tick calls the callback, then books
 * the next frame while the ticker is active and not muted. At most one frame is booked at a time,
 * and callbackId_ is 0 when none is. The helpers for states hold their tickers weakly and pass the
 * inherited mode on to them, so whoever asked for a ticker must keep it alive.
 */
#include "platform/toolkit/animation/ticker.h"

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

Ticker::Ticker(TickerCallback onTick, FrameClock* clock, std::string debugLabel)
    : onTick_(std::move(onTick)), clock_(clock), debugLabel_(std::move(debugLabel)) {}

Ticker::~Ticker() { dispose(); }

FrameClock& Ticker::clock() {
  if (!clock_) clock_ = &Binding::instance().frameClock();
  return *clock_;
}

Future<void> Ticker::start() {
  if (disposed_) throw StateError("Ticker " + debugLabel_ + " was started after it was disposed");
  if (active_) throw StateError("Ticker " + debugLabel_ + " was started twice");
  active_ = true;
  startTime_.reset();
  completer_.emplace();
  Future<void> done = completer_->future();
  // A ticker started while muted is active without a booked frame; setMuted(false) books it later.
  if (!muted_) scheduleTick();
  return done;
}

void Ticker::stop() {
  if (!active_) return;
  active_ = false;
  startTime_.reset();
  unscheduleTick();
  // Completed after the state changed: a listener may start the ticker again.
  std::optional<Completer<void>> completer = std::move(completer_);
  completer_.reset();
  if (completer) completer->complete();
}

void Ticker::dispose() {
  if (disposed_) return;
  stop();
  disposed_ = true;
}

void Ticker::setMuted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  if (muted) {
    unscheduleTick();
  } else if (active_) {
    scheduleTick();
  }
}

void Ticker::scheduleTick() {
  if (callbackId_ != 0) return;
  callbackId_ = clock().scheduleFrameCallback([this](Duration timeStamp) { tick(timeStamp); });
}

void Ticker::unscheduleTick() {
  if (callbackId_ == 0) return;
  clock().cancelFrameCallback(callbackId_);
  callbackId_ = 0;
}

void Ticker::tick(Duration timeStamp) {
  // This callback is spent, so the id is cleared before onTick_ runs. A stop() inside the callback
  // then has nothing to cancel, and a restart inside it books a frame that the guard in
  // scheduleTick() keeps from being booked twice.
  callbackId_ = 0;
  if (!active_ || muted_) return;
  // Frames at 100 ms and 116 ms give elapsed times of 0 and 16 ms. Muting leaves startTime_ alone,
  // so time spent muted after the first tick counts in the next elapsed value.
  if (!startTime_) startTime_ = timeStamp;
  onTick_(timeStamp - *startTime_);
  // The callback may have stopped, muted or disposed the ticker.
  if (active_ && !muted_) scheduleTick();
}

namespace {

class PlainTickerProvider final : public TickerProvider {
 public:
  TickerRef createTicker(TickerCallback onTick) override { return std::make_shared<Ticker>(std::move(onTick)); }
};

}  // namespace

TickerProvider& DefaultTickerProvider() {
  static PlainTickerProvider provider;
  return provider;
}

bool TickerMode::Of(BuildContext& context) {
  const TickerMode* mode = context.dependOnInheritedComponentOfExactType<TickerMode>();
  return mode ? mode->enabled() : true;
}

TickerRef StateTickers::create(State& state, TickerCallback onTick) {
  // created_ is not cleared again, so a single provider refuses a second ticker even after the
  // first is gone.
  if (single_ && created_) {
    throw StateError(state.context().component().typeName() +
                     " is a single ticker provider but made a second ticker; use a multiple-ticker provider");
  }
  created_ = true;
  auto ticker = std::make_shared<Ticker>(std::move(onTick));
  // Reading the mode registers a dependency, so a later change reaches update() through
  // didChangeDependencies().
  ticker->setMuted(!TickerMode::Of(state.context()));
  std::erase_if(tickers_, [](const std::weak_ptr<Ticker>& t) { return t.expired(); });
  tickers_.push_back(ticker);
  return ticker;
}

void StateTickers::update(State& state) {
  if (tickers_.empty()) return;
  bool muted = !TickerMode::Of(state.context());
  for (auto& weak : tickers_) {
    if (auto ticker = weak.lock()) ticker->setMuted(muted);
  }
}

void StateTickers::dispose(const std::string& stateType) {
  for (auto& weak : tickers_) {
    auto ticker = weak.lock();
    if (ticker && ticker->isActive()) {
      // The ticker would call into a state that is gone: it stops for good.
      ticker->dispose();
      Print(stateType + " was disposed with an active ticker: dispose its controller in dispose()");
    }
  }
  tickers_.clear();
}

OwnTickerProvider::~OwnTickerProvider() {
  if (ticker_) ticker_->dispose();
}

TickerRef OwnTickerProvider::createTicker(TickerCallback onTick) {
  // A ticker handed out earlier stops even if its holder still keeps it, and its pending future
  // completes.
  if (ticker_) ticker_->dispose();
  ticker_ = std::make_shared<Ticker>(std::move(onTick));
  return ticker_;
}

}  // namespace toolkit
