// platform/toolkit/testing/await_real.h
//
// For gtest: waits in real time, with a bound, for a future that another
// thread or process completes (through Isolate::post), running the current
// isolate's tasks meanwhile. A virtual clock is not moved. At the bound the
// test fails and a TimeoutException ends it.
//
// Example:
//   auto response = toolkit::testing::AwaitReal(request.close(), toolkit::Seconds(60));
#pragma once

#include <gtest/gtest.h>

#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/testing/wait_for.h"

namespace toolkit::testing {

template <class T>
const internal::Stored<T>& AwaitReal(const Future<T>& future, Duration limit = Seconds(60)) {
  if (!Isolate::Current().runUntil([&] { return future.isCompleted(); }, limit)) {
    ADD_FAILURE() << "future not completed within " << limit.count() / 1000 << " ms";
    throw TimeoutException("AwaitReal: future not completed within the bound");
  }
  return future.value();
}

// Waits like AwaitReal for any condition (toolkit::testing::WaitFor); false
// (and a test failure) at the bound.
inline bool AwaitRealCondition(const std::function<bool()>& done, Duration limit = Seconds(60)) {
  const ::testing::AssertionResult waited = testing::WaitFor(done, limit);
  if (!waited) ADD_FAILURE() << waited.message();
  return static_cast<bool>(waited);
}

}  // namespace toolkit::testing
