/*
 * Checks on a virtual clock that a SequentialOrder starts each submitted task after the one before
 * it has finished, whether that one succeeded or failed. Tasks write their start and end to a
 * shared log, and the tests move the clock by hand and compare the log and the returned futures.
 * No real time passes, so the steps can be checked to the millisecond.
 */
#include "dockui/client/sequential_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"

namespace ferrane::client {
namespace {

using toolkit::Milliseconds;

class SequentialOrderTest : public ::testing::Test {
 protected:
  // A task that logs its start and end around `ms` of virtual time.
  auto task(const std::string& name, int ms, bool fails = false) {
    return [this, name, ms, fails]() -> toolkit::Future<int> {
      log_.push_back(name + " started");
      return toolkit::Delayed(Milliseconds(ms)).then([this, name, ms, fails]() -> int {
        log_.push_back(name + " ended");
        if (fails) throw toolkit::StateError(name + " failed");
        return ms;
      });
    };
  }
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> log_;
};

// The first task takes 0 to 100 ms and the second 100 to 110 ms; run side by side, the second
// would have ended at 10 ms.
TEST_F(SequentialOrderTest, TasksSubmittedAtOnceRunOneAfterTheOther) {
  SequentialOrder order;
  auto first = order.submit(task("first", 100));
  auto second = order.submit(task("second", 10));
  isolate_.advance(Milliseconds(50));
  EXPECT_EQ(log_, std::vector<std::string>{"first started"});
  isolate_.advance(Milliseconds(50));
  EXPECT_EQ(log_, (std::vector<std::string>{"first started", "first ended", "second started"}));
  EXPECT_EQ(first.value(), 100);
  EXPECT_FALSE(second.isCompleted());
  isolate_.advance(Milliseconds(10));
  EXPECT_EQ(second.value(), 10);
}

// The failing task ends at 10 ms, the throwing one takes no time and the next runs from 10 to 20
// ms, so 20 ms covers all four.
TEST_F(SequentialOrderTest, AFailingTaskFailsOnlyItsSubmitterAndTheNextRuns) {
  SequentialOrder order;
  auto failing = order.submit(task("failing", 10, true));
  auto throwing = order.submit([]() -> toolkit::Future<int> { throw toolkit::ArgumentError("at once"); });
  auto next = order.submit(task("next", 10));
  auto plain = order.submit([] { return toolkit::MakeFuture(); });  // a task without value
  isolate_.advance(Milliseconds(20));
  ASSERT_TRUE(failing.hasError());
  EXPECT_EQ(failing.error().text(), "StateError: failing failed");
  ASSERT_TRUE(throwing.hasError());
  EXPECT_EQ(throwing.error().text(), "ArgumentError: at once");
  EXPECT_EQ(next.value(), 10);
  EXPECT_TRUE(plain.hasValue());
}

TEST_F(SequentialOrderTest, TheFirstTaskStartsAfterSubmitReturned) {
  SequentialOrder order;
  auto first = order.submit(task("first", 0));
  EXPECT_TRUE(log_.empty());  // not inside submit()
  isolate_.runUntilIdle();
  EXPECT_EQ(log_.front(), "first started");
  // Submitted later, when nothing is pending: again in a later microtask.
  toolkit::RunUntilComplete(first);
  auto later = order.submit(task("later", 0));
  // Still the two entries of the first task, so the later one has not started.
  EXPECT_EQ(log_.size(), 2u);
  isolate_.runUntilIdle();
  EXPECT_EQ(log_.back(), "later ended");
}

}  // namespace
}  // namespace ferrane::client
