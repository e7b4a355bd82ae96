// platform/toolkit/runtime/future.h
//
// Futures: the result of asynchronous work, completed once with a value or an
// error. A Future is a cheap handle; copies share one result and many may
// listen. Listeners never run inside complete(): each runs later as a microtask,
// in the zone that was current when it was registered.
//
// A function returning Future<T> may be a C++20 coroutine. It starts at once and
// runs synchronously up to its first co_await; `co_await future` suspends until
// the future completes and resumes (as a microtask, also when the future is
// already complete) in the zone of the coroutine, yielding the value or throwing
// the error. An exception that leaves the coroutine fails its future; it never
// throws out of the call.
//
// Pitfall: a lambda coroutine's captures live in the lambda object, not in the
// coroutine frame. Pass what the coroutine needs as parameters (by value).
//
// Pitfall: a member coroutine's frame keeps `this` only as a raw pointer, and
// a listener keeps whatever its lambda captured. The object may lose its last
// owner while the coroutine is suspended or before the listener runs (its
// view closes, its service is torn down), and then resumes on freed memory.
// Hence the line that opens so many member coroutines and callbacks of
// objects owned by std::shared_ptr (classes deriving from
// std::enable_shared_from_this):
//   auto self = shared_from_this();
// In a coroutine it puts an owning reference into the frame, so the object
// lives until the coroutine has finished, whatever it awaits; `self->x` and a
// plain `x` then reach the same live object. In a callback, capture `self`
// (not `this`) so the object lives until the callback has run. Take it before
// the first co_await and before registering the callback: later may be too
// late. Where the object must not be kept alive (a cycle, or work that has no
// point once the object is gone), capture a std::weak_ptr and check it
// instead.
//
// Example:
//   toolkit::Future<int> Twice(toolkit::Future<int> input) {
//     int v = co_await input;
//     co_return 2 * v;
//   }
//   toolkit::Completer<int> c;
//   auto f = Twice(c.future());
//   isolate.runUntilIdle();  // f.isCompleted() == false
//   c.complete(21);
//   isolate.runUntilIdle();  // f.value() == 42
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/block_pool.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/zone.h"

namespace toolkit {

template <class T>
class Future;
template <class T>
class Completer;

namespace internal {

// Stands in for the value of a Future<void>.
struct Void {
  bool operator==(const Void&) const = default;
};
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Void, T>;

class FutureStateBase : public std::enable_shared_from_this<FutureStateBase> {
 public:
  FutureStateBase() = default;
  FutureStateBase(const FutureStateBase&) = delete;
  FutureStateBase& operator=(const FutureStateBase&) = delete;

  bool isCompleted() const { return phase_ != Phase::kPending; }
  bool hasError() const { return phase_ == Phase::kError; }
  bool hasValue() const { return phase_ == Phase::kValue; }
  const AsyncError& error() const { return error_; }

  // Registers `listener` to run once, as a microtask in the current zone, after
  // completion (at once queued when already complete). Returns its id.
  uint64_t addListener(Task listener);
  // Registers `listener` to run right inside the completion (at once when
  // already complete), in whatever zone completes it. Only for the run time's
  // and the framework's own relays from one future to another: they run no
  // code of others, and an error they throw goes to the current zone's hook.
  void addInlineListener(Task listener);
  // Forgets a listener that has not been queued yet; unknown ids are ignored.
  void removeListener(uint64_t id);
  void completeError(AsyncError error);

 protected:
  void markValue();

 private:
  enum class Phase { kPending, kValue, kError };
  struct Listener {
    uint64_t id = 0;  // 0: no listener
    Task run;
    std::shared_ptr<Zone> zone;  // null: runs inline
  };
  void checkPending() const;
  void notify();
  void queue(Listener& listener);
  void add(Task listener, std::shared_ptr<Zone> zone, uint64_t id);
  static void RunInline(Task& listener);

  Phase phase_ = Phase::kPending;
  AsyncError error_;
  // Most futures have one listener: it is kept inline, the others follow in
  // registration order.
  Listener first_;
  std::vector<Listener> more_;
  uint64_t nextId_ = 1;
};

template <class T>
class FutureState : public FutureStateBase {
 public:
  void complete(Stored<T> value) {
    value_.emplace(std::move(value));
    markValue();
  }
  const Stored<T>& value() const { return *value_; }

 private:
  std::optional<Stored<T>> value_;
};

template <class T>
struct IsFuture : std::false_type {};
template <class T>
struct IsFuture<Future<T>> : std::true_type {
  using Value = T;
};

template <class T>
struct PromiseBase {
  std::shared_ptr<FutureState<T>> state = MakeShared<FutureState<T>>();
  FrameLink frame;

  // Coroutine frames come from the thread's pool of small blocks.
  static void* operator new(size_t size) { return AllocateBlock(size); }
  static void operator delete(void* frame, size_t size) noexcept { FreeBlock(frame, size); }

  PromiseBase() = default;
  PromiseBase(const PromiseBase&) = delete;
  ~PromiseBase() { frame.unlink(); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->completeError(AsyncError::Current()); }
};

template <class T>
struct Promise : PromiseBase<T> {
  Future<T> get_return_object();
  template <class U>
  void return_value(U&& value) {
    this->state->complete(Stored<T>(std::forward<U>(value)));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  Future<void> get_return_object();
  void return_void() { state->complete(Void{}); }
};

// What `co_await future` suspends on.
template <class T, bool kOutcome>
struct Awaiter;

}  // namespace internal

// Outcome<T>
//
// A completed future's result without throwing: a value or an error.
template <class T>
class Outcome {
 public:
  explicit Outcome(std::shared_ptr<internal::FutureState<T>> state) : state_(std::move(state)) {}
  bool ok() const { return state_->hasValue(); }
  const internal::Stored<T>& value() const {
    if (!ok()) state_->error().rethrow();
    return state_->value();
  }
  const AsyncError& error() const { return state_->error(); }

 private:
  std::shared_ptr<internal::FutureState<T>> state_;
};

template <class T>
class [[nodiscard]] Future {
 public:
  using promise_type = internal::Promise<T>;
  using Stored = internal::Stored<T>;

  // An invalid future (valid() is false); only assignment and valid() work.
  Future() = default;
  explicit Future(std::shared_ptr<internal::FutureState<T>> state) : state_(std::move(state)) {}

  // An already completed future.
  template <class U = T, std::enable_if_t<!std::is_void_v<U>, int> = 0>
  static Future Value(Stored value) {
    auto state = internal::MakeShared<internal::FutureState<T>>();
    state->complete(std::move(value));
    return Future(std::move(state));
  }
  static Future Failed(AsyncError error) {
    auto state = internal::MakeShared<internal::FutureState<T>>();
    state->completeError(std::move(error));
    return Future(std::move(state));
  }
  template <class E>
  static Future Failed(E error) {
    return Failed(AsyncError::Of(std::move(error)));
  }

  bool valid() const { return state_ != nullptr; }
  // Whether both handles share one result (two invalid futures count as the same).
  bool sameAs(const Future& other) const { return state_ == other.state_; }
  bool isCompleted() const { return state().isCompleted(); }
  bool hasValue() const { return state().hasValue(); }
  bool hasError() const { return state().hasError(); }
  // The value of a completed future; rethrows its error; a StateError when pending.
  const Stored& value() const {
    if (!isCompleted()) throw StateError("Future is not completed");
    if (hasError()) state().error().rethrow();
    return state_->value();
  }
  // The error of a failed future; a StateError otherwise.
  const AsyncError& error() const {
    if (!hasError()) throw StateError("Future has no error");
    return state().error();
  }

  internal::Awaiter<T, false> operator co_await() const { return {checkedState(), 0}; }
  // `co_await f.outcome()` waits like `co_await f` but yields an Outcome<T>.
  internal::Awaiter<T, true> outcome() const { return {checkedState(), 0}; }

  // Runs `listener` (a callable taking const Future&) with this future once it
  // is complete, as a microtask in the zone current now. (internal::OnComplete
  // Inline() is the variant for relays of the run time and the framework.)
  template <class F>
  void onComplete(F listener) const {
    // Not an owning reference: a listener must not keep its own future alive (a
    // future that never completes would never be freed). The state is alive
    // whenever the listener runs, since the queued listener holds it.
    internal::FutureState<T>* state = checkedState().get();
    state->addListener([state, listener = std::move(listener)]() mutable {
      listener(Future(std::static_pointer_cast<internal::FutureState<T>>(state->shared_from_this())));
    });
  }

  // A future of `fn(value)` (or of fn() for Future<void>); fn may return a plain
  // value or a future. An error of this future, or one thrown by fn, fails it.
  template <class F>
  auto then(F fn) const;

  // A future that fails with a TimeoutException when this one has not completed
  // within `limit`; otherwise it completes as this one does.
  Future timeout(Duration limit) const;
  // As timeout(limit), but completes with the future that `onTimeout` returns.
  Future timeout(Duration limit, std::function<Future()> onTimeout) const;

  // Fire and forget: nobody waits for this future; should it fail, its error goes
  // to the error hook of the zone that is current now. Never throws.
  //
  // detach() is the one way to drop a future. A cast to void compiles, but a
  // failure then goes nowhere: nothing listens, and a future says nothing when
  // its last handle goes. So product code never casts a call to void (the
  // layout test refuses it). Where a failure is an expected outcome at the call
  // site, detach(onError) names who receives it instead of the zone's hook.
  void detach() const;
  // As detach(), but should it fail, `onError` (a callable taking const
  // AsyncError&) receives its error, as a microtask in the zone that is current
  // now; an error that `onError` throws goes to that zone's hook.
  template <class F>
  void detach(F onError) const;

  // The shared state (valid futures only), for internal::OnCompleteInline.
  internal::FutureState<T>* stateForRelay() const { return checkedState().get(); }

 private:
  const internal::FutureState<T>& state() const { return *checkedState(); }
  const std::shared_ptr<internal::FutureState<T>>& checkedState() const {
    if (!state_) throw UsageError("Invalid (default-constructed) future");
    return state_;
  }
  std::shared_ptr<internal::FutureState<T>> state_;
};

namespace internal {

// OnCompleteInline()
//
// Runs `listener` with the completed state of `future` (hasError(), error(),
// value()) right inside its completion (at once when it is complete already)
// instead of as a later microtask: a relay that turns one future into another
// then completes the second where the first completes, as if they were one
// future. For the run time's and the framework's own relays only (see
// addInlineListener).
template <class T, class F>
void OnCompleteInline(const Future<T>& future, F listener) {
  FutureState<T>* state = future.stateForRelay();
  state->addInlineListener([state, listener = std::move(listener)]() mutable { listener(*state); });
}

}  // namespace internal

// MakeFuture()
//
// An already completed future with a value: MakeFuture(3), MakeFuture() for void.
template <class T>
Future<std::decay_t<T>> MakeFuture(T&& value) {
  return Future<std::decay_t<T>>::Value(std::forward<T>(value));
}
Future<void> MakeFuture();

// Completer
//
// The writing side of a future. Completing twice fails with a StateError.
template <class T>
class Completer {
 public:
  Completer() : state_(internal::MakeShared<internal::FutureState<T>>()) {}

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_->isCompleted(); }

  template <class U = T, std::enable_if_t<!std::is_void_v<U>, int> = 0>
  void complete(internal::Stored<U> value) const {
    check();
    state_->complete(std::move(value));
  }
  template <class U = T, std::enable_if_t<std::is_void_v<U>, int> = 0>
  void complete() const {
    check();
    state_->complete(internal::Void{});
  }
  void completeError(AsyncError error) const {
    check();
    state_->completeError(std::move(error));
  }
  template <class E>
  void completeError(E error) const {
    completeError(AsyncError::Of(std::move(error)));
  }
  // Completes as `other` completes (later, as a microtask).
  void completeFrom(const Future<T>& other) const;

 private:
  void check() const {
    if (state_->isCompleted()) throw StateError("Future already completed");
  }
  std::shared_ptr<internal::FutureState<T>> state_;
};

// Delayed()
//
// A future that completes after `delay` (a zero delay: in a later task of the
// event loop, after every task already due).
Future<void> Delayed(Duration delay);

// WaitAll()
//
// Waits until every future has completed. Completes with the values in the order
// of the input, or, when any failed, fails with the first failure (the first to
// complete with an error) once all have completed. An empty list completes at once.
template <class T>
template <class F>
void Future<T>::detach(F onError) const {
  onComplete([onError = std::move(onError)](const Future& done) mutable {
    if (done.hasError()) onError(done.error());
  });
}

template <class T>
Future<std::vector<T>> WaitAll(std::vector<Future<T>> futures);
Future<void> WaitAll(std::vector<Future<void>> futures);

// RunUntilComplete()
//
// Test helper for virtual-clock isolates: runs the loop, moving time to the next
// timer as needed, until `future` completes; then returns its value (or throws
// its error). Fails with a StateError when nothing is left that could complete it.
template <class T>
const internal::Stored<T>& RunUntilComplete(const Future<T>& future) {
  Isolate& isolate = Isolate::Current();
  isolate.runUntilIdle();
  while (!future.isCompleted()) {
    if (!isolate.advanceToNextTimer()) throw StateError("Future can never complete");
  }
  return future.value();
}

// ---- Implementation ----------------------------------------------------------

namespace internal {

template <class T>
Future<T> Promise<T>::get_return_object() {
  this->frame.link(std::coroutine_handle<Promise<T>>::from_promise(*this));
  return Future<T>(this->state);
}

inline Future<void> Promise<void>::get_return_object() {
  frame.link(std::coroutine_handle<Promise<void>>::from_promise(*this));
  return Future<void>(state);
}

template <class T, bool kOutcome>
struct Awaiter {
  std::shared_ptr<FutureState<T>> state;
  uint64_t listener = 0;

  Awaiter(std::shared_ptr<FutureState<T>> s, uint64_t id) : state(std::move(s)), listener(id) {}
  Awaiter(const Awaiter&) = delete;
  Awaiter& operator=(const Awaiter&) = delete;
  // A frame destroyed while suspended here (isolate teardown) unhooks itself.
  ~Awaiter() {
    if (listener != 0) state->removeListener(listener);
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> frame) {
    listener = state->addListener([frame] { frame.resume(); });
  }
  auto await_resume() {
    listener = 0;
    if constexpr (kOutcome) {
      return Outcome<T>(state);
    } else {
      if (state->hasError()) state->error().rethrow();
      if constexpr (!std::is_void_v<T>) return state->value();
    }
  }
};

template <class R>
struct ThenResult {
  using Type = R;
};
template <class R>
struct ThenResult<Future<R>> {
  using Type = R;
};

template <class R, class T, class F>
Future<R> ThenImpl(Future<T> source, F fn) {
  if constexpr (std::is_void_v<T>) {
    co_await source;
    using Out = std::invoke_result_t<F>;
    if constexpr (IsFuture<Out>::value) {
      if constexpr (std::is_void_v<R>) {
        co_await fn();
      } else {
        co_return co_await fn();
      }
    } else if constexpr (std::is_void_v<R>) {
      fn();
    } else {
      co_return fn();
    }
  } else {
    const auto& value = co_await source;
    using Out = std::invoke_result_t<F, const T&>;
    if constexpr (IsFuture<Out>::value) {
      if constexpr (std::is_void_v<R>) {
        co_await fn(value);
      } else {
        co_return co_await fn(value);
      }
    } else if constexpr (std::is_void_v<R>) {
      fn(value);
    } else {
      co_return fn(value);
    }
  }
}

void ReportDetachedError(const std::shared_ptr<Zone>& zone, const AsyncError& error);

}  // namespace internal

template <class T>
template <class F>
auto Future<T>::then(F fn) const {
  using Out = std::conditional_t<std::is_void_v<T>, std::invoke_result<F>,
                                 std::invoke_result<F, const Stored&>>;
  using R = typename internal::ThenResult<typename Out::type>::Type;
  return internal::ThenImpl<R, T, F>(*this, std::move(fn));
}

template <class T>
void Completer<T>::completeFrom(const Future<T>& other) const {
  Completer self = *this;
  other.onComplete([self](const Future<T>& done) {
    if (self.isCompleted()) return;
    if (done.hasError()) {
      self.completeError(done.error());
    } else if constexpr (std::is_void_v<T>) {
      self.complete();
    } else {
      self.complete(done.value());
    }
  });
}

template <class T>
Future<T> Future<T>::timeout(Duration limit) const {
  return timeout(limit, nullptr);
}

template <class T>
Future<T> Future<T>::timeout(Duration limit, std::function<Future()> onTimeout) const {
  Completer<T> result;
  Timer timer = Timer::Run(limit, [result, onTimeout = std::move(onTimeout), limit] {
    if (result.isCompleted()) return;
    if (onTimeout) {
      try {
        result.completeFrom(onTimeout());
      } catch (...) {
        result.completeError(AsyncError::Current());
      }
    } else {
      result.completeError(TimeoutException("Future not completed within " +
                                            std::to_string(limit.count() / 1000) + " ms"));
    }
  });
  onComplete([result, timer](const Future& done) mutable {
    timer.cancel();
    if (result.isCompleted()) return;
    if (done.hasError()) {
      result.completeError(done.error());
    } else if constexpr (std::is_void_v<T>) {
      result.complete();
    } else {
      result.complete(done.value());
    }
  });
  return result.future();
}

template <class T>
void Future<T>::detach() const {
  std::shared_ptr<Zone> zone = Zone::CurrentPtr();
  onComplete([zone](const Future& done) {
    if (done.hasError()) internal::ReportDetachedError(zone, done.error());
  });
}

template <class T>
Future<std::vector<T>> WaitAll(std::vector<Future<T>> futures) {
  if (futures.empty()) return MakeFuture(std::vector<T>());
  struct Pending {
    std::vector<std::optional<T>> values;
    size_t left;
    std::optional<AsyncError> firstError;
    Completer<std::vector<T>> done;
  };
  auto pending = std::make_shared<Pending>();
  pending->values.resize(futures.size());
  pending->left = futures.size();
  for (size_t i = 0; i < futures.size(); ++i) {
    futures[i].onComplete([pending, i](const Future<T>& f) {
      if (f.hasError()) {
        if (!pending->firstError) pending->firstError = f.error();
      } else {
        pending->values[i].emplace(f.value());
      }
      if (--pending->left > 0) return;
      if (pending->firstError) {
        pending->done.completeError(*pending->firstError);
        return;
      }
      std::vector<T> out;
      out.reserve(pending->values.size());
      for (auto& v : pending->values) out.push_back(std::move(*v));
      pending->done.complete(std::move(out));
    });
  }
  return pending->done.future();
}

}  // namespace toolkit
