// platform/toolkit/runtime/async_lock.h
//
// AsyncLock: mutual exclusion of asynchronous sections on one event loop. Each
// synchronized() body starts once every body requested before it has finished
// (successfully or not), so bodies run one at a time in request order. A body
// requested while the lock is free starts at once, inside synchronized().
//
// Example:
//   toolkit::AsyncLock lock;
//   auto a = lock.synchronized([] { return toolkit::Delayed(toolkit::Seconds(1)); });
//   auto b = lock.synchronized([] { return toolkit::MakeFuture(); });  // after a
#pragma once

#include <type_traits>
#include <utility>

#include "platform/toolkit/runtime/future.h"

namespace toolkit {

class AsyncLock {
 public:
  // `body` is a callable returning Future<R>; the result completes as that future
  // does. An exception thrown by `body` fails the result and releases the lock.
  template <class F>
  auto synchronized(F body) -> std::invoke_result_t<F> {
    using R = typename internal::IsFuture<std::invoke_result_t<F>>::Value;
    Completer<void> release;
    Future<void> previous = tail_;
    tail_ = release.future();
    return Hold<R>(std::move(previous), std::move(release), std::move(body));
  }

  // Whether some body holds the lock or waits for it.
  bool locked() const { return tail_.valid() && !tail_.isCompleted(); }

 private:
  template <class R, class F>
  static Future<R> Hold(Future<void> previous, Completer<void> release, F body) {
    // The release future of the previous holder never fails.
    if (previous.valid() && !previous.isCompleted()) co_await previous;
    try {
      if constexpr (std::is_void_v<R>) {
        co_await body();
        release.complete();
      } else {
        auto result = co_await body();
        release.complete();
        co_return result;
      }
    } catch (...) {
      release.complete();
      throw;
    }
  }

  Future<void> tail_;
};

}  // namespace toolkit
