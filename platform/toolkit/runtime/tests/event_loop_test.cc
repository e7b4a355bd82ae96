/*
 * Drives an isolate's event loop and checks the order of microtasks and timers, the handling of
 * their errors, and setup and teardown. Fixture tests use a virtual clock: runUntilIdle() runs
 * what is due now, while advance() moves time and fires timers on the way. The real-clock tests
 * instead block in run() until a callback calls quit(). Timers and microtasks are created through
 * calls that name no isolate, so they rely on the one current on the thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {
namespace {

// Constructing the isolate makes it current for the test body. clock_ must be declared before
// isolate_, which is initialised from it.
class EventLoopTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  Isolate isolate_{clock_};
  std::vector<std::string> order_;
  // Gives a callback that appends its own copy of the label to order_, so the label outlives this
  // call.
  std::function<void()> log(std::string what) {
    return [this, what] { order_.push_back(what); };
  }
};

TEST_F(EventLoopTest, MicrotasksRunAfterTheCurrentWorkAndBeforeTimers) {
  // Both timers are already due, yet the microtasks made after them run first. The microtask queue
  // is also emptied between two timers, which puts "micro-from-timer1" ahead of "timer2"; a
  // microtask made by micro1 joins the back of the queue, behind micro2.
  Timer::Run(Duration::zero(), [this] {
    order_.push_back("timer1");
    ScheduleMicrotask(log("micro-from-timer1"));
  });
  Timer::Run(Duration::zero(), log("timer2"));
  ScheduleMicrotask([this] {
    order_.push_back("micro1");
    ScheduleMicrotask(log("micro-from-micro1"));
  });
  ScheduleMicrotask(log("micro2"));
  EXPECT_TRUE(order_.empty());  // nothing runs inside the scheduling calls
  isolate_.runUntilIdle();
  EXPECT_EQ(order_, (std::vector<std::string>{"micro1", "micro2", "micro-from-micro1", "timer1",
                                              "micro-from-timer1", "timer2"}));
}

TEST_F(EventLoopTest, ZeroDelayTasksRunInFifoOrder) {
  // All these timers share one deadline, so the deadline alone cannot order them; creation order
  // has to break the tie.
  for (int i = 0; i < 50; ++i) Timer::Run(Duration::zero(), log(std::to_string(i)));
  isolate_.runUntilIdle();
  ASSERT_EQ(order_.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order_[i], std::to_string(i));
}

TEST_F(EventLoopTest, TimersFireInDeadlineOrderAtTheirOwnInstant) {
  std::vector<int64_t> firedAt;
  for (int ms : {30, 10, 20, 10}) {
    // Packs the firing time and the requested delay into one number, in milliseconds: the 20 ms
    // timer firing at 20 gives 20 * 100 + 20 = 2020. Fired late, at the end of the advance, it
    // would give 109 * 100 + 20 = 10920.
    Timer::Run(Milliseconds(ms), [&, ms] { firedAt.push_back(clock_->now().count() / 1000 * 100 + ms); });
  }
  isolate_.advance(Milliseconds(9));
  EXPECT_TRUE(firedAt.empty());
  isolate_.advance(Milliseconds(100));
  // Each fired with the clock at its own deadline; equal deadlines in creation order.
  EXPECT_EQ(firedAt, (std::vector<int64_t>{1010, 1010, 2020, 3030}));
  EXPECT_EQ(clock_->now(), Milliseconds(109));
}

TEST_F(EventLoopTest, CancelledTimersNeverFire) {
  Timer doomed = Timer::Run(Milliseconds(5), log("doomed"));
  Timer sameInstant = Timer::Run(Milliseconds(10), log("same-instant"));
  // At an equal deadline the older timer goes first, so this cancel arrives after "same-instant"
  // has already run.
  Timer::Run(Milliseconds(10), [&] { sameInstant.cancel(); });  // due with it, made after it
  Timer killer = Timer::Run(Milliseconds(1), [&] { doomed.cancel(); });
  EXPECT_TRUE(doomed.isActive());
  isolate_.advance(Seconds(1));
  EXPECT_FALSE(doomed.isActive());
  EXPECT_EQ(order_, std::vector<std::string>{"same-instant"});
  doomed.cancel();  // twice is harmless
  EXPECT_EQ(isolate_.pendingTimerCount(), 0u);

  // Many cancelled far-away timers do not stay pending.
  for (int i = 0; i < 1000; ++i) Timer::Run(Seconds(1000 + i), log("never")).cancel();
  EXPECT_EQ(isolate_.pendingTimerCount(), 0u);
  // With nothing pending there is no deadline to move to, which is reported as false.
  EXPECT_FALSE(isolate_.advanceToNextTimer());
}

TEST_F(EventLoopTest, PeriodicTimersTickUntilCancelled) {
  std::vector<std::pair<int64_t, int64_t>> ticks;  // (ms, tick)
  // The first tick comes one full period after creation and is numbered 1. A single long advance
  // delivers each tick at its own instant, and the cancel in tick 3 stops the series at 1500 ms.
  Timer::Periodic(Milliseconds(500), [&](Timer& timer) {
    ticks.emplace_back(clock_->now().count() / 1000, timer.tick());
    if (timer.tick() == 3) timer.cancel();  // from inside its own callback
  });
  isolate_.advance(Milliseconds(499));
  EXPECT_TRUE(ticks.empty());
  isolate_.advance(Seconds(10));
  EXPECT_EQ(ticks, (std::vector<std::pair<int64_t, int64_t>>{{500, 1}, {1000, 2}, {1500, 3}}));
  EXPECT_EQ(isolate_.pendingTimerCount(), 0u);
}

TEST_F(EventLoopTest, AbsoluteDeadlinesInThePastFireAtOnce) {
  isolate_.advance(Seconds(10));
  Timer::Run(Duration::zero(), log("zero-delay"));
  // At() takes a point on the isolate's clock, not a delay. At 10 s a deadline of 3 s counts as
  // due now and still queues behind the zero-delay timer made before it.
  Timer::At(Seconds(3), log("past"));
  Timer::At(Seconds(12), log("future"));
  isolate_.runUntilIdle();
  EXPECT_EQ(order_, (std::vector<std::string>{"zero-delay", "past"}));
  isolate_.advance(Seconds(2));
  EXPECT_EQ(order_.back(), "future");
}

TEST_F(EventLoopTest, HugeDurationsDoNotOverflow) {
  // A thousand years of 365 days: 1000 * 365 * 86,400 seconds.
  const Duration year1000 = Seconds(31'536'000'000LL);
  Timer t = Timer::Run(year1000, log("fired"));
  isolate_.advance(Seconds(86'400));
  EXPECT_TRUE(t.isActive());
  EXPECT_TRUE(order_.empty());
  isolate_.advance(year1000);
  EXPECT_EQ(order_, std::vector<std::string>{"fired"});
  // Deadlines beyond the representable range saturate instead of wrapping.
  Timer far = Timer::Run(Duration::max(), log("never"));
  // The clock is already far from zero, so adding Duration::max() to it cannot be represented. A
  // wrapped sum would be a negative deadline and the timer would fire during this advance.
  isolate_.advance(year1000);
  EXPECT_TRUE(far.isActive());
  EXPECT_EQ(SaturatingAdd(Instant(5), Duration::max()), Instant::max());
}

TEST_F(EventLoopTest, StopwatchAndWallClockFollowTheVirtualClock) {
  Stopwatch watch;
  EXPECT_FALSE(watch.isRunning());
  // The starting wall time is not assumed; only the difference is checked. It grows by 51,000 +
  // 1,000,000 microseconds, while the stopped watch stays at 51,000.
  int64_t wall = isolate_.wallMicros();
  watch.start();
  isolate_.advance(Microseconds(51'000));
  EXPECT_EQ(watch.elapsedMicroseconds(), 51'000);
  EXPECT_EQ(watch.elapsedMilliseconds(), 51);
  watch.stop();
  isolate_.advance(Seconds(1));
  EXPECT_EQ(watch.elapsedMicroseconds(), 51'000);
  EXPECT_EQ(isolate_.wallMicros() - wall, 1'051'000);
}

TEST_F(EventLoopTest, ErrorsOfTasksGoToTheUncaughtHandlerAndTheLoopGoesOn) {
  std::vector<std::string> errors;
  isolate_.setUncaughtErrorHandler([&](const AsyncError& e) { errors.push_back(e.text()); });
  Timer::Run(Duration::zero(), [] { throw StateError("from timer"); });
  ScheduleMicrotask([] { throw ArgumentError("from microtask"); });
  Timer::Run(Duration::zero(), log("after"));
  isolate_.runUntilIdle();
  // The microtask's error comes first although its timer counterpart was scheduled earlier, and
  // neither throw keeps the later timer from running.
  EXPECT_EQ(errors, (std::vector<std::string>{"ArgumentError: from microtask", "StateError: from timer"}));
  EXPECT_EQ(order_, std::vector<std::string>{"after"});
}

TEST_F(EventLoopTest, DefaultUncaughtHandlerPrintsTheError) {
  ScopedPrintCapture capture;
  ScheduleMicrotask([] { throw StateError("boom"); });
  isolate_.runUntilIdle();
  ASSERT_EQ(capture.lines().size(), 1u);
  // rfind() with position 0 is a prefix test, so whatever follows the first line is left open.
  EXPECT_EQ(capture.lines()[0].rfind("Uncaught error: StateError: boom\n", 0), 0u);
}

TEST(EventLoopRealClockTest, PostFromAnotherThreadRunsOnTheLoop) {
  Isolate isolate;  // the real clock
  std::thread::id ranOn;
  std::thread other([&] {
    // The post may arrive before or after run() starts, and must be executed either way, on the
    // thread that called run(). Without the quit() inside it, run() would not return here.
    isolate.post([&] {
      ranOn = std::this_thread::get_id();
      isolate.quit();
    });
  });
  isolate.run();
  other.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(EventLoopRealClockTest, RunWaitsForTimers) {
  Isolate isolate;
  bool fired = false;
  // Nothing is ready when run() begins, so it has to wait for the deadline and not return for lack
  // of work.
  Timer::Run(Milliseconds(20), [&] {
    fired = true;
    isolate.quit();
  });
  isolate.run();
  EXPECT_TRUE(fired);
}

TEST(IsolateTest, NoIsolateMeansAStateError) {
  EXPECT_THROW(Isolate::Current(), StateError);
  EXPECT_THROW(ScheduleMicrotask([] {}), StateError);
  {
    Isolate outer(std::make_shared<VirtualClock>());
    {
      Isolate inner(std::make_shared<VirtualClock>());
      // Isolates nest like a stack: the newest is current, and destroying it brings back the one
      // before.
      EXPECT_EQ(&Isolate::Current(), &inner);
    }
    EXPECT_EQ(&Isolate::Current(), &outer);
  }
  EXPECT_EQ(Isolate::CurrentOrNull(), nullptr);
}

// Stays suspended for as long as its input is pending. The string is long enough to need heap
// memory, so a frame that was not destroyed would show up as a leak.
Future<int> WaitForever(Future<int> never) {
  std::string local(1000, 'x');  // freed when the isolate destroys the frame
  int v = co_await never;
  co_return v + static_cast<int>(local.size());
}

TEST(IsolateTest, TeardownDestroysSuspendedCoroutines) {
  // Declared before the isolate so that it is still alive after the teardown, when its state is
  // read again.
  Completer<int> forever;
  {
    Isolate isolate(std::make_shared<VirtualClock>());
    Future<int> pending = WaitForever(forever.future());
    Timer::Run(Seconds(100), [] {});
    isolate.runUntilIdle();
    EXPECT_FALSE(pending.isCompleted());
  }
  // The completer outlives the isolate; its listener was removed with the frame.
  EXPECT_FALSE(forever.isCompleted());
}

}  // namespace
}  // namespace toolkit
