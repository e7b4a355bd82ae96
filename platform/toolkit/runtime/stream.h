// platform/toolkit/runtime/stream.h
//
// Streams: sequences of data and error events ended by a done event, fed through
// a StreamController.
// - Single-subscription streams allow one listener; events added before it
//   listens are kept and delivered after it listens. A second listen fails with
//   a StateError.
// - Broadcast streams allow any number of listeners; an event reaches the
//   listeners present when it is added, and is dropped when there are none.
// - A synchronous controller delivers an event inside add(); an asynchronous one
//   delivers each event in its own microtask. Either way every listener sees
//   events in the order they were added.
// Handlers run in the zone that was current at listen(). An error event without
// an error handler goes to that zone's error hook. With cancelOnError, the first
// error event cancels the subscription after its handler ran (no done event).
// After cancel() a subscription receives nothing more, not even events already
// queued for it.
//
// CombineLatest() joins two streams (see its comment below).
//
// Example:
//   toolkit::StreamController<int> controller;   // single-subscription, async
//   std::vector<int> seen;
//   auto sub = controller.stream().listen([&](const int& v) { seen.push_back(v); });
//   controller.add(1);
//   controller.add(2);
//   isolate.runUntilIdle();                     // seen == {1, 2}
#pragma once

#include <algorithm>
#include <deque>
#include <type_traits>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/zone.h"

namespace toolkit {

template <class T>
class Stream;
template <class T>
class StreamController;

namespace internal {

template <class T>
struct StreamEvent {
  enum class Kind { kData, kError, kDone };
  Kind kind;
  std::optional<T> data;
  AsyncError error;
};

template <class T>
class ControllerState;

template <class T>
class SubscriptionState : public std::enable_shared_from_this<SubscriptionState<T>> {
 public:
  std::function<void(const T&)> onData;
  std::function<void(const AsyncError&)> onError;
  std::function<void()> onDone;
  bool cancelOnError = false;
  std::shared_ptr<Zone> zone;
  std::weak_ptr<ControllerState<T>> controller;
  std::deque<StreamEvent<T>> pending;
  bool scheduled = false;
  bool finished = false;  // cancelled or done

  // Delivers now (when nothing is queued before it) or queues for a microtask.
  void deliver(StreamEvent<T> event, bool async) {
    if (finished) return;
    if (!async && pending.empty() && !scheduled) {
      dispatch(std::move(event));
      return;
    }
    pending.push_back(std::move(event));
    schedule();
  }

  void schedule() {
    if (scheduled || pending.empty() || finished) return;
    scheduled = true;
    auto self = this->shared_from_this();
    zone->isolate()->scheduleMicrotask(zone, [self] {
      self->scheduled = false;
      if (self->finished || self->pending.empty()) return;
      StreamEvent<T> next = std::move(self->pending.front());
      self->pending.pop_front();
      self->dispatch(std::move(next));
      self->schedule();
    });
  }

  void cancel();

 private:
  void dispatch(StreamEvent<T> event) {
    if (finished) return;
    auto self = this->shared_from_this();
    Zone::Scope scope(zone.get());
    try {
      switch (event.kind) {
        case StreamEvent<T>::Kind::kData:
          if (onData) onData(*event.data);
          break;
        case StreamEvent<T>::Kind::kError:
          if (onError) {
            onError(event.error);
          } else {
            zone->handleUncaughtError(event.error);
          }
          if (cancelOnError) cancel();
          break;
        case StreamEvent<T>::Kind::kDone:
          finished = true;
          pending.clear();
          if (auto owner = controller.lock()) owner->ended(this);
          if (onDone) onDone();
          break;
      }
    } catch (...) {
      zone->handleUncaughtError(AsyncError::Current());
    }
  }
};

template <class T>
class ControllerState : public std::enable_shared_from_this<ControllerState<T>> {
 public:
  bool broadcast = false;
  bool sync = false;
  bool closed = false;
  bool listened = false;
  std::function<void()> onListen;
  std::function<void()> onCancel;
  std::vector<std::shared_ptr<SubscriptionState<T>>> subscriptions;
  std::deque<StreamEvent<T>> buffer;  // single-subscription, before the listener came

  void add(StreamEvent<T> event) {
    if (closed) throw StateError("Cannot add event after closing");
    if (event.kind == StreamEvent<T>::Kind::kDone) closed = true;
    if (!broadcast && !listened) {
      buffer.push_back(std::move(event));
      return;
    }
    auto snapshot = subscriptions;
    for (auto& subscription : snapshot) subscription->deliver(event, !sync);
  }

  std::shared_ptr<SubscriptionState<T>> listen(std::shared_ptr<SubscriptionState<T>> sub) {
    if (!broadcast && listened) throw StateError("Stream has already been listened to.");
    sub->controller = this->weak_from_this();
    sub->zone = Zone::CurrentPtr();
    if (broadcast && closed) {
      sub->deliver(StreamEvent<T>{StreamEvent<T>::Kind::kDone, std::nullopt, {}}, true);
      return sub;
    }
    listened = true;
    bool first = subscriptions.empty();
    if (!broadcast || !closed) subscriptions.push_back(sub);
    if (first && onListen) onListen();
    // Events kept for the single listener start arriving after listen() returned.
    while (!buffer.empty()) {
      sub->pending.push_back(std::move(buffer.front()));
      buffer.pop_front();
    }
    sub->schedule();
    return sub;
  }

  // A listener cancelled: the last one to go runs onCancel.
  void removed(SubscriptionState<T>* sub) {
    if (erase(sub) && subscriptions.empty() && onCancel) onCancel();
  }
  // A listener received the done event.
  void ended(SubscriptionState<T>* sub) { erase(sub); }

 private:
  bool erase(SubscriptionState<T>* sub) {
    auto it = std::find_if(subscriptions.begin(), subscriptions.end(),
                           [sub](const auto& s) { return s.get() == sub; });
    if (it == subscriptions.end()) return false;
    subscriptions.erase(it);
    return true;
  }
};

template <class T>
void SubscriptionState<T>::cancel() {
  if (finished) return;
  finished = true;
  pending.clear();
  if (auto owner = controller.lock()) owner->removed(this);
}

}  // namespace internal

// StreamSubscription: the listener's handle.
template <class T>
class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::shared_ptr<internal::SubscriptionState<T>> state)
      : state_(std::move(state)) {}
  // Stops all further events; runs the controller's onCancel when this was its
  // last listener.
  void cancel() const {
    if (state_) state_->cancel();
  }
  // Whether the subscription was cancelled or has received its done event.
  bool isFinished() const { return !state_ || state_->finished; }

 private:
  std::shared_ptr<internal::SubscriptionState<T>> state_;
};

template <class T>
class Stream {
 public:
  Stream() = default;
  explicit Stream(std::shared_ptr<internal::ControllerState<T>> state) : state_(std::move(state)) {}

  bool isBroadcast() const { return state_ && state_->broadcast; }
  bool valid() const { return state_ != nullptr; }
  // Whether both handles are the one stream (two invalid streams count as the same).
  bool sameAs(const Stream& other) const { return state_ == other.state_; }

  StreamSubscription<T> listen(std::function<void(const T&)> onData,
                               std::function<void(const AsyncError&)> onError = nullptr,
                               std::function<void()> onDone = nullptr,
                               bool cancelOnError = false) const {
    if (!state_) throw UsageError("Invalid (default-constructed) stream");
    auto sub = std::make_shared<internal::SubscriptionState<T>>();
    sub->onData = std::move(onData);
    sub->onError = std::move(onError);
    sub->onDone = std::move(onDone);
    sub->cancelOnError = cancelOnError;
    return StreamSubscription<T>(state_->listen(std::move(sub)));
  }

 private:
  std::shared_ptr<internal::ControllerState<T>> state_;
};

template <class T>
class StreamController {
 public:
  // A single-subscription controller; `sync` delivers inside add().
  explicit StreamController(bool sync = false) : StreamController(false, sync) {}
  static StreamController Broadcast(bool sync = false) { return StreamController(true, sync); }

  // Called when the first listener subscribes.
  const StreamController& onListen(std::function<void()> callback) const {
    state_->onListen = std::move(callback);
    return *this;
  }
  // Called when the last listener cancels (not when the stream ends).
  const StreamController& onCancel(std::function<void()> callback) const {
    state_->onCancel = std::move(callback);
    return *this;
  }

  Stream<T> stream() const { return Stream<T>(state_); }
  void add(T value) const {
    state_->add({internal::StreamEvent<T>::Kind::kData, std::move(value), {}});
  }
  void addError(AsyncError error) const {
    state_->add({internal::StreamEvent<T>::Kind::kError, std::nullopt, std::move(error)});
  }
  template <class E>
  void addError(E error) const {
    addError(AsyncError::Of(std::move(error)));
  }
  // Ends the stream; a second close() does nothing.
  void close() const {
    if (state_->closed) return;
    state_->add({internal::StreamEvent<T>::Kind::kDone, std::nullopt, {}});
  }
  bool isClosed() const { return state_->closed; }
  bool hasListener() const { return !state_->subscriptions.empty(); }

  // A reference that does not keep the controller alive, for the controller's
  // own callbacks (which would otherwise hold it in a cycle). Lock() gives the
  // controller back while its stream or a strong handle lives.
  using Weak = std::weak_ptr<internal::ControllerState<T>>;
  Weak weak() const { return state_; }
  static std::optional<StreamController> Lock(const Weak& weak) {
    auto state = weak.lock();
    if (!state) return std::nullopt;
    return StreamController(std::move(state));
  }

 private:
  explicit StreamController(std::shared_ptr<internal::ControllerState<T>> state) : state_(std::move(state)) {}
  StreamController(bool broadcast, bool sync)
      : state_(std::make_shared<internal::ControllerState<T>>()) {
    state_->broadcast = broadcast;
    state_->sync = sync;
  }
  std::shared_ptr<internal::ControllerState<T>> state_;
};

// CombineLatest()
//
// A single-subscription stream of combine(latest first, latest second): nothing
// until both inputs have produced a value, then one result for every new value
// of either. Listening to it listens to both inputs; cancelling it cancels both.
// Errors of either input are passed on, as is an error thrown by `combine`. It
// ends once both inputs have ended, or as soon as one ends without ever having
// produced a value (no result can come then). Results are delivered inside the
// inputs' events (a synchronous controller). While listened to, the inputs'
// subscriptions keep the result alive; its end or cancel releases them.
//
// Example:
//   auto sums = toolkit::CombineLatest(a.stream(), b.stream(), [](int x, int y) { return x + y; });
//   a.add(1);  // nothing yet
//   b.add(2);  // 3
//   a.add(5);  // 7
template <class A, class B, class F>
Stream<std::invoke_result_t<F, const A&, const B&>> CombineLatest(Stream<A> first, Stream<B> second, F combine) {
  using R = std::invoke_result_t<F, const A&, const B&>;
  struct State {
    std::optional<A> a;
    std::optional<B> b;
    int ended = 0;
    StreamSubscription<A> firstSubscription;
    StreamSubscription<B> secondSubscription;
    // Cancels both inputs and drops their handlers (which hold the result).
    void release() {
      StreamSubscription<A> one = std::move(firstSubscription);
      StreamSubscription<B> two = std::move(secondSubscription);
      firstSubscription = {};
      secondSubscription = {};
      one.cancel();
      two.cancel();
    }
  };
  StreamController<R> result(true);
  auto state = std::make_shared<State>();
  result.onListen([weak = result.weak(), state, first, second, combine]() {
    auto locked = StreamController<R>::Lock(weak);
    if (!locked) return;
    StreamController<R> out = *locked;
    auto emit = [out, state, combine] {
      if (!state->a || !state->b || out.isClosed()) return;
      try {
        out.add(combine(*state->a, *state->b));
      } catch (...) {
        out.addError(AsyncError::Current());
      }
    };
    auto fail = [out](const AsyncError& error) {
      if (!out.isClosed()) out.addError(error);
    };
    auto end = [out, state](bool hadValue) {
      if (++state->ended < 2 && hadValue) return;
      out.close();
      state->release();
    };
    state->firstSubscription = first.listen(
        [state, emit](const A& value) {
          state->a = value;
          emit();
        },
        fail, [state, end] { end(state->a.has_value()); });
    state->secondSubscription = second.listen(
        [state, emit](const B& value) {
          state->b = value;
          emit();
        },
        fail, [state, end] { end(state->b.has_value()); });
  });
  result.onCancel([state] { state->release(); });
  return result.stream();
}

}  // namespace toolkit
