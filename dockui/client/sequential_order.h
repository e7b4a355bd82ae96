// dockui/client/sequential_order.h
//
// SequentialOrder: runs asynchronous tasks strictly one after another, in the
// order they were submitted. Each task starts once the one before it has
// finished, whether that one succeeded or failed; a task's outcome goes only to
// its own submitter. A task submitted while none is pending starts in a later
// microtask, never inside submit().
//
// Example:
//   ferrane::client::SequentialOrder order;
//   auto a = order.submit([] { return toolkit::Delayed(toolkit::Seconds(1)); });
//   auto b = order.submit([] { return toolkit::MakeFuture(2); });  // starts after a
#pragma once

#include <type_traits>
#include <utility>

#include "platform/toolkit/runtime/future.h"

namespace ferrane::client {

class SequentialOrder {
 public:
  // `task` is a callable without arguments returning Future<T>; the result
  // completes with the task's outcome.
  template <class F>
  auto submit(F task) -> std::invoke_result_t<F> {
    using R = typename toolkit::internal::IsFuture<std::invoke_result_t<F>>::Value;
    toolkit::Future<R> chained = Run<R>(last_, std::move(task));
    last_ = Settled(chained);
    return chained;
  }

 private:
  template <class R, class F>
  static toolkit::Future<R> Run(toolkit::Future<void> previous, F task) {
    co_await previous.outcome();  // its value or error is not passed on
    if constexpr (std::is_void_v<R>) {
      co_await task();
    } else {
      co_return co_await task();
    }
  }
  // Completes (with success) once `future` has completed either way.
  template <class R>
  static toolkit::Future<void> Settled(toolkit::Future<R> future) {
    co_await future.outcome();
  }

  toolkit::Future<void> last_ = toolkit::MakeFuture();
};

}  // namespace ferrane::client
