#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/testing/await_real.h"

namespace toolkit {
namespace {

using testing::AwaitReal;

TEST(RunUntilTest, RunsPostedTasksWithoutMovingTheVirtualClock) {
  auto clock = std::make_shared<VirtualClock>();
  Isolate isolate(clock);
  Completer<int> done;
  bool timerFired = false;
  Timer::Run(Seconds(1), [&] { timerFired = true; });
  std::thread worker([&isolate, done] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    isolate.post([done] { done.complete(7); });
  });
  EXPECT_EQ(AwaitReal(done.future(), Seconds(60)), 7);
  worker.join();
  EXPECT_EQ(clock->now(), Duration::zero());
  EXPECT_FALSE(timerFired);
}

TEST(RunUntilTest, ReturnsFalseAtTheBound) {
  Isolate isolate(std::make_shared<VirtualClock>());
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(isolate.runUntil([] { return false; }, Milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(RunUntilTest, RealClockTimersFireWhileWaiting) {
  Isolate isolate;
  bool fired = false;
  Timer::Run(Milliseconds(10), [&] { fired = true; });
  EXPECT_TRUE(isolate.runUntil([&] { return fired; }, Seconds(60)));
}

// A task that posts the next one keeps the isolate busy for good: the wait still
// sees its condition after each task, and still ends at its limit when the
// condition never holds.
TEST(RunUntilTest, AStreamOfTasksThatNeverIdlesNeitherHidesTheConditionNorHoldsPastTheLimit) {
  Isolate isolate(std::make_shared<VirtualClock>());
  int ran = 0;
  std::function<void()> next = [&] {
    ++ran;
    isolate.post(next);
  };
  isolate.post(next);
  EXPECT_TRUE(isolate.runUntil([&] { return ran >= 100; }, Seconds(60)));
  EXPECT_EQ(ran, 100);
  EXPECT_FALSE(isolate.runUntil([] { return false; }, Milliseconds(50)));
}

}  // namespace
}  // namespace toolkit
