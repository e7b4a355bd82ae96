// platform/toolkit/testing/wait_for.h
//
// WaitFor: for gtest, runs the current isolate in real time until a condition
// holds, for what another thread or process brings about (a page engine, a
// loopback server, a child process). It returns as soon as the condition
// holds; the limit only ends a run that went wrong, so it is far above what a
// busy machine needs. The wait itself does not move a virtual clock.
// - `done` is looked at after every task the isolate runs and every few
//   milliseconds in between (through Isolate::runUntil).
// - `settle`, when given, is the fixture's own step that the condition may
//   need (running its isolate until idle and pumping the frames it scheduled,
//   which moves its clock by those frames only): it runs before the first
//   look and again each time the condition stayed false for 50 ms.
// The result fails with the limit it waited for; the caller adds what it
// waited for, and gtest prints the condition's text.
//
// Example:
//   ASSERT_TRUE(toolkit::testing::WaitFor([&] { return server.requests().size() >= 2; }))
//       << "the page never asked for its pictures";
//   // In a fixture that pumps frames between looks:
//   EXPECT_TRUE(toolkit::testing::WaitFor([&] { return sawEvent("finished"); }, toolkit::Seconds(60),
//                                         [&] { settle(); }));
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/toolkit/runtime/isolate.h"

namespace toolkit::testing {

inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done, Duration limit = Seconds(60),
                                          const std::function<void()>& settle = nullptr) {
  Isolate& isolate = Isolate::Current();
  if (!settle) {
    if (isolate.runUntil(done, limit)) return ::testing::AssertionSuccess();
  } else {
    constexpr Duration kSettleEvery = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      settle();
      if (done()) return ::testing::AssertionSuccess();
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      isolate.runUntil(done, std::min(kSettleEvery, std::chrono::duration_cast<Duration>(deadline - now)));
    }
  }
  return ::testing::AssertionFailure() << "the condition did not hold within "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(limit).count() << " ms";
}

}  // namespace toolkit::testing
