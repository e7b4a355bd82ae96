/*
 * Drives the scheduling downcalls against a recording scheduler and a scripted policy, and checks
 * the order of the calls these receive and the counters and links left on the slots. Fixture tests
 * attach the calling thread to a_ under root_, load policy_.choices with the answers for the
 * coming walk, make the downcall and compare the log. The log, the yield counter and the callback
 * results are reached through globals, so tests must not overlap and must set them before the
 * call.
 */
#include "base/perthread/sched.h"

#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using base::sched::Slot;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string>* calls = nullptr;
int os_yields = 0;
// Takes the place of sched_yield(), so a test can tell a yield to the operating system from one
// handed to the scheduler, which shows up in calls instead.
void CountOsYield() { ++os_yields; }

class RecordingScheduler : public base::sched::Scheduler {
 public:
  void Run(Slot*) override { calls->push_back("run"); }
  void HandBack(Slot*) override { calls->push_back("hand back"); }
  // Returns false, unlike Switch(), so that Reschedule()'s result shows which of the two was used.
  bool Block(Slot*, int64_t timeout) override {
    calls->push_back("block " + std::to_string(timeout));
    return false;
  }
  bool Switch(Slot*, Slot*, int64_t timeout) override {
    calls->push_back("switch " + std::to_string(timeout));
    return true;
  }
  void Leave(Slot*) override { calls->push_back("leave"); }
};

// Answers Choose() from a script and records Release() and WakeChild().
class ScriptedPolicy : public base::sched::Policy {
 public:
  explicit ScriptedPolicy(base::sched::Scheduler* scheduler, int32_t threshold = 0)
      : Policy(scheduler, threshold) {}
  Slot* WakeChild(Slot*) override {
    calls->push_back("wake child");
    return wake_answer;
  }
  Slot* Choose(Slot*, Slot*, bool) override {
    calls->push_back("choose");
    // An empty script means there is no child to run. Otherwise each call uses up the front entry,
    // so a test lists its answers in call order.
    if (choices.empty()) return nullptr;
    Slot* next = choices.front();
    choices.erase(choices.begin());
    return next;
  }
  bool Release(Slot*, Slot*, bool flag) override {
    calls->push_back(std::string("release ") + (flag ? "set" : "clear"));
    return release_answer;
  }
  std::vector<Slot*> choices;
  Slot* wake_answer = nullptr;
  bool release_answer = true;
};

// A root with two runnable children; the calling thread runs on `a`.
class AttachedTest : public ::testing::Test {
 public:
  // Only a_ is linked to the root, because it is the slot the thread runs on; b_ gets its link
  // when it is chosen.
  void SetUp() override {
    calls = &log_;
    previous_yield_ = base::sched::internal::SetOsYieldForTesting(&CountOsYield);
    os_yields = 0;
    root_.kind = base::sched::kSlotKindRoot;
    root_.policy = &policy_;
    for (Slot* child : {&a_, &b_}) {
      child->kind = base::sched::kSlotKindRunnable;
      child->parent_policy = &policy_;
    }
    a_.link = &root_;
    identity_ = base::sched::GetOrCreateCurrentThreadIdentity();
    identity_->managing_slot = &a_;
  }
  // The identity belongs to the thread and outlives the fixture, so it must let go of a_ before
  // the fixture's slots are destroyed.
  void TearDown() override {
    identity_->managing_slot = nullptr;
    base::sched::internal::SetOsYieldForTesting(previous_yield_);
    calls = nullptr;
  }

  std::vector<std::string> log_;
  RecordingScheduler scheduler_;
  ScriptedPolicy policy_{&scheduler_};
  Slot root_, a_, b_;
  base::sched::ThreadIdentity* identity_ = nullptr;
  base::sched::internal::OsYieldFn previous_yield_ = nullptr;
};

TEST(Sched, UnattachedThreadsYieldThroughTheOperatingSystem) {
  std::vector<std::string> log;
  calls = &log;
  auto previous = base::sched::internal::SetOsYieldForTesting(&CountOsYield);
  os_yields = 0;
  // Needs a new thread, since the main thread may already have an identity from another test.
  std::thread([] {
    // No identity at all.
    EXPECT_EQ(base::sched::CurrentThreadIdentityIfPresent(), nullptr);
    EXPECT_FALSE(base::sched::DisableRescheduling());
    base::sched::Yield();
    // An identity without a managing slot.
    base::sched::GetOrCreateCurrentThreadIdentity();
    base::sched::Yield();
  }).join();
  base::sched::internal::SetOsYieldForTesting(previous);
  EXPECT_EQ(os_yields, 2);
  EXPECT_THAT(log, IsEmpty());
  calls = nullptr;
}

TEST_F(AttachedTest, DisabledReschedulingYieldsThroughTheOperatingSystem) {
  bool disabled = base::sched::DisableRescheduling();
  EXPECT_TRUE(disabled);
  EXPECT_EQ(identity_->rescheduling_disabled, 1);
  base::sched::Yield();
  base::sched::EnableRescheduling(disabled);
  EXPECT_EQ(identity_->rescheduling_disabled, 0);
  EXPECT_EQ(os_yields, 1);
  EXPECT_THAT(log_, IsEmpty());
}

TEST_F(AttachedTest, YieldSwitchesToTheChosenSlot) {
  policy_.choices = {&b_};
  base::sched::Yield();
  // Yield() passes no timeout, hence the -1.
  EXPECT_THAT(log_, ElementsAre("leave", "choose", "switch -1"));
  EXPECT_EQ(b_.link, &root_);
  EXPECT_EQ(os_yields, 0);
  EXPECT_EQ(identity_->flags, 0u);
  EXPECT_EQ(identity_->rescheduling_disabled, 0);
}

TEST_F(AttachedTest, ChoosingTheCurrentSlotKeepsRunning) {
  policy_.choices = {&a_};
  EXPECT_TRUE(base::sched::Reschedule(false, 50));
  EXPECT_THAT(log_, ElementsAre("leave", "choose"));
}

TEST_F(AttachedTest, NothingToRunBlocksWithTheTimeout) {
  // The root's counter is not positive, so the search ends with none.
  EXPECT_FALSE(base::sched::Reschedule(false, 50));
  // Leaving takes a_ from 0 to -1, and as nothing is chosen root_ goes from 0 to -1 too. The
  // caller's timeout of 50 reaches Block() unchanged.
  EXPECT_THAT(log_, ElementsAre("leave", "choose", "block 50"));
  EXPECT_EQ(a_.counter.load(), -1);  // the child left its slot
  EXPECT_EQ(root_.counter.load(), -1);
}

TEST_F(AttachedTest, BudgetRunsTheReleaseWalkFirst) {
  ScriptedPolicy releasing(&scheduler_, /*threshold=*/1);
  releasing.choices = {&b_};
  root_.policy = &releasing;
  a_.parent_policy = &releasing;
  b_.parent_policy = &releasing;
  // Allows one release walk, which this call spends, so "release" is logged before "choose" and
  // the budget ends at 0. ChooseNext() is called directly, so no "leave" appears.
  scheduler_.budget = 1;
  EXPECT_EQ(base::sched::ChooseNext(&a_, /*yield=*/true), &b_);
  EXPECT_THAT(log_, ElementsAre("release set", "choose"));
  EXPECT_EQ(scheduler_.budget.load(), 0);
  EXPECT_EQ(a_.link, nullptr);  // detached by the walk
}

TEST_F(AttachedTest, WakeOfAWaitingSlotRunsWhatItsPolicyAnswers) {
  // A negative counter marks a waiting slot. The wake raises -1 to 0, which ends the wait, and b_,
  // the policy's answer, goes from 0 to 1 and is run.
  a_.counter = -1;
  policy_.wake_answer = &b_;
  base::sched::Wake(&a_);
  EXPECT_THAT(log_, ElementsAre("wake child", "run"));
  EXPECT_EQ(a_.counter.load(), 0);
  EXPECT_EQ(b_.counter.load(), 1);
  // A slot that was not waiting just counts the wake.
  log_.clear();
  base::sched::Wake(&a_);
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(a_.counter.load(), 1);
}

TEST_F(AttachedTest, PendingWakeIsDeliveredBeforeRescheduling) {
  // The slot must be waiting, or its wake would only be counted and leave nothing in the log.
  b_.counter = -1;
  policy_.wake_answer = &a_;
  base::sched::SetPendingWake(&b_);
  policy_.choices = {&a_};
  EXPECT_TRUE(base::sched::Reschedule(false, -1));
  EXPECT_THAT(log_, ElementsAre("wake child", "run", "leave", "choose"));
  log_.clear();
  policy_.choices = {&a_};
  EXPECT_TRUE(base::sched::Reschedule(false, -1));  // taken once only
  EXPECT_THAT(log_, ElementsAre("leave", "choose"));
}

std::vector<int>* order = nullptr;
void Push(void* value) { order->push_back(static_cast<int>(reinterpret_cast<intptr_t>(value))); }
void PushAndDeferMore(void* value) {
  Push(value);
  base::sched::DeferCallback(&Push, reinterpret_cast<void*>(99));
}

TEST_F(AttachedTest, DeferredCallbacksRunLastInFirstOutWhenTheDowncallEnds) {
  std::vector<int> seen;
  order = &seen;
  base::sched::DeferCallback(&Push, reinterpret_cast<void*>(1));
  base::sched::DeferCallback(&PushAndDeferMore, reinterpret_cast<void*>(2));
  base::sched::DeferCallback(&Push, reinterpret_cast<void*>(3));
  EXPECT_TRUE(seen.empty());
  policy_.choices = {&b_};
  EXPECT_EQ(base::sched::ChooseNext(&a_, false), &b_);
  // 3 was queued last and runs first. 2 then queues 99 while the queue is being drained, and 99
  // goes ahead of 1 because it is now the newest entry.
  EXPECT_THAT(seen, ElementsAre(3, 2, 99, 1));
  EXPECT_EQ(identity_->flags, 0u);
  order = nullptr;
}

TEST_F(AttachedTest, NestedDowncallChoosingTheCurrentSlotHandsTheChoiceBack) {
  base::sched::DeferCallback(
      [](void* self) {
        auto* test = static_cast<AttachedTest*>(self);
        // Runs while the outer ChooseNext() is ending. The script is refilled and a_ linked to the
        // root again, so the inner call has a path to walk and picks a_, the slot the thread is
        // already on.
        test->policy_.choices = {&test->a_};
        test->a_.link = &test->root_;
        EXPECT_EQ(base::sched::ChooseNext(&test->a_, false), nullptr);
      },
      this);
  policy_.choices = {&b_};
  // The outer choice (b) goes back to the scheduler; the thread stays on a.
  EXPECT_EQ(base::sched::ChooseNext(&a_, false), &a_);
  // The two "choose" entries are the outer and the inner walk; "hand back" is the outer choice,
  // b_, being returned.
  EXPECT_THAT(log_, ElementsAre("choose", "choose", "hand back"));
  EXPECT_EQ(identity_->flags, 0u);
}

TEST(SchedDeathTest, ReschedulingWithoutASlotEndsTheProcess) {
  // The statement runs in a child process, so the pointer to the local orphan does not stay in
  // this process's identity. The orphan has no link, which is what triggers the check.
  EXPECT_DEATH(
      {
        Slot orphan;
        base::sched::GetOrCreateCurrentThreadIdentity()->managing_slot = &orphan;
        base::sched::Reschedule(true, -1);
      },
      "Check prev->managing_slot != Slot::NullSlot\\(\\) failed: Attempt to reschedule without "
      "a slot \\(inside PBR\\?\\)\\.");
}

}  // namespace
