/*
 * Checks futures, the coroutines that produce them and the helpers built on them, under a virtual
 * clock. A Completer supplies the result and its future hands it to listeners, which run from the
 * loop and not inside complete(). Tests therefore complete an input, run the loop with
 * runUntilIdle() or advance(), and then look at the dependent future. Failures of detached futures
 * go to a named handler, else to the surrounding zone, and at the outermost level to the isolate's
 * handler.
 */
#include "platform/toolkit/runtime/future.h"

#include <gtest/gtest.h>

#include "platform/toolkit/runtime/async_lock.h"

namespace toolkit {

// Not in the anonymous namespace, so that the stack trace can name it.
[[gnu::noinline]] void RaiseRangeErrorForStackTest() { throw RangeError("inner"); }

namespace {

class FutureTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  Isolate isolate_{clock_};
  std::vector<std::string> errors_;
  // Collects errors that no inner zone or handler took. Tests compare errors_ to show where a
  // failure ended up.
  void SetUp() override {
    isolate_.setUncaughtErrorHandler([this](const AsyncError& e) { errors_.push_back(e.text()); });
  }
};

// Takes the future by value so that the suspended frame owns its handle. The trace is only pointed
// to and must outlive the coroutine.
Future<int> AddOne(Future<int> input, std::vector<std::string>* trace) {
  trace->push_back("started");
  int v = co_await input;
  trace->push_back("resumed");
  co_return v + 1;
}

TEST_F(FutureTest, CoroutinesRunToTheFirstAwaitAndResumeAfterCompletion) {
  std::vector<std::string> trace;
  Completer<int> input;
  Future<int> result = AddOne(input.future(), &trace);
  EXPECT_EQ(trace, std::vector<std::string>{"started"});
  isolate_.runUntilIdle();
  EXPECT_FALSE(result.isCompleted());  // poll before the trigger
  input.complete(41);
  EXPECT_EQ(trace.size(), 1u);  // completion never runs listeners inline
  isolate_.runUntilIdle();
  EXPECT_EQ(trace, (std::vector<std::string>{"started", "resumed"}));
  EXPECT_EQ(result.value(), 42);
}

TEST_F(FutureTest, AwaitingACompletedFutureStillYieldsToTheLoop) {
  std::vector<std::string> trace;
  // The await suspends even though its input is ready, so a caller can rely on the code after an
  // await not running inside the call.
  Future<int> result = AddOne(MakeFuture(1), &trace);
  EXPECT_FALSE(result.isCompleted());
  isolate_.runUntilIdle();
  EXPECT_EQ(result.value(), 2);
}

// Fails 1 ms after the call, so the error arises in the loop and not in the caller. A kind other
// than kState ends in the RangeError helper.
Future<void> Fail(ErrorKind kind) {
  co_await Delayed(Milliseconds(1));
  if (kind == ErrorKind::kState) throw StateError("inner");
  RaiseRangeErrorForStackTest();
}

// Handles StateError alone. Any other error leaves the coroutine and becomes the failure of the
// returned future.
Future<std::string> Catch(ErrorKind kind) {
  try {
    co_await Fail(kind);
  } catch (const StateError& e) {
    co_return "state: " + e.message();
  }
  co_return "not reached";
}

TEST_F(FutureTest, ErrorsPropagateThroughLayeredCoroutines) {
  Future<std::string> caught = Catch(ErrorKind::kState);
  Future<std::string> escaped = Catch(ErrorKind::kRange);
  // One advance is enough: the timers fire at 1 ms, and the microtasks that carry the errors
  // through both coroutine layers run before it returns.
  isolate_.advance(Milliseconds(1));
  EXPECT_EQ(caught.value(), "state: inner");
  ASSERT_TRUE(escaped.hasError());
  EXPECT_EQ(ErrorKindOf(escaped.error().error), ErrorKind::kRange);
  // The stack trace is the one captured where the error was raised.
  EXPECT_NE(escaped.error().stackTrace.toString().find("RaiseRangeErrorForStackTest"), std::string::npos);
  // value() rethrows the stored error with its original type.
  EXPECT_THROW(escaped.value(), RangeError);
}

Future<int> ThrowAtOnce() {
  throw ArgumentError("sync");
  // Not reached, but it makes this function a coroutine. Without it the throw would go straight to
  // the caller instead of into the future.
  co_return 0;
}

TEST_F(FutureTest, AThrowBeforeTheFirstAwaitFailsTheFutureInstead) {
  Future<int> f = ThrowAtOnce();  // does not throw here
  // The body starts running inside the call, so the failure is present before the loop has run.
  ASSERT_TRUE(f.hasError());
  EXPECT_EQ(f.error().text(), "ArgumentError: sync");
}

TEST_F(FutureTest, CompletersCompleteOnce) {
  Completer<int> c;
  c.complete(1);
  EXPECT_THROW(c.complete(2), StateError);
  EXPECT_THROW(c.completeError(StateError("x")), StateError);
  Completer<void> v;
  v.completeError(TimeoutException("t"));
  EXPECT_TRUE(v.future().hasError());
  // A default-constructed future has no state to ask about and gives a UsageError. A pending one
  // is valid, but reading its value too early is a StateError.
  EXPECT_THROW(Future<int>().isCompleted(), UsageError);
  EXPECT_THROW(Completer<int>().future().value(), StateError);
}

TEST_F(FutureTest, ThenChainsValuesAndFutures) {
  // A callback may return a plain value or a future, and a returned future is flattened: 21
  // becomes 42 and then "42", typed Future<std::string> and not a future of a future.
  Completer<int> c;
  Future<std::string> chained = c.future()
                                    .then([](const int& v) { return v * 2; })
                                    .then([](const int& v) { return MakeFuture(std::to_string(v)); });
  Future<void> done = chained.then([](const std::string&) {});
  c.complete(21);
  isolate_.runUntilIdle();
  EXPECT_EQ(chained.value(), "42");
  EXPECT_TRUE(done.hasValue());
  // The callback accepts only a value, so a failed input passes its error on to the new future.
  Future<int> failed = Future<int>::Failed(StateError("no")).then([](const int& v) { return v; });
  isolate_.runUntilIdle();
  EXPECT_TRUE(failed.hasError());
}

TEST_F(FutureTest, WaitAllFailsWithTheFirstFailureOnceAllHaveCompleted) {
  Completer<int> a, b, c;
  Future<std::vector<int>> all = WaitAll(std::vector<Future<int>>{a.future(), b.future(), c.future()});
  b.completeError(StateError("b first"));
  // The loop runs between the two failures so that b's is seen first. The second failure must not
  // replace it.
  isolate_.runUntilIdle();
  c.completeError(StateError("c second"));
  isolate_.runUntilIdle();
  EXPECT_FALSE(all.isCompleted());  // a is still running
  a.complete(1);
  isolate_.runUntilIdle();
  ASSERT_TRUE(all.hasError());
  EXPECT_EQ(all.error().text(), "StateError: b first");

  Completer<int> x, y;
  auto values = WaitAll(std::vector<Future<int>>{x.future(), y.future()});
  // Completed in reverse on purpose: results are placed by position in the input list, not by time
  // of arrival.
  y.complete(2);
  x.complete(1);
  isolate_.runUntilIdle();
  EXPECT_EQ(values.value(), (std::vector<int>{1, 2}));
  // An empty list has nothing to wait for and is complete on return, without the loop running.
  EXPECT_TRUE(WaitAll(std::vector<Future<void>>{}).hasValue());
}

TEST_F(FutureTest, TimeoutFailsExactlyAtTheLimit) {
  Completer<int> slow;
  Future<int> limited = slow.future().timeout(Seconds(10));
  // One microsecond short of the limit, the step used to show that the timeout is neither early
  // nor late.
  isolate_.advance(Seconds(10) - Microseconds(1));
  EXPECT_FALSE(limited.isCompleted());
  isolate_.advance(Microseconds(1));
  ASSERT_TRUE(limited.hasError());
  EXPECT_EQ(ErrorKindOf(limited.error().error), ErrorKind::kTimeout);
  // The limited future already holds its timeout error, and completing it again would be a
  // StateError, so the late result has to be dropped.
  slow.complete(1);  // too late; changes nothing
  isolate_.runUntilIdle();
  EXPECT_TRUE(limited.hasError());
}

TEST_F(FutureTest, TimeoutPassesAnEarlyResultAndCancelsItsTimer) {
  Completer<int> quick;
  Future<int> limited = quick.future().timeout(Seconds(10));
  isolate_.advance(Seconds(1));
  quick.complete(7);
  isolate_.runUntilIdle();
  EXPECT_EQ(limited.value(), 7);
  // A timer left behind would still be counted here, since its 10 s deadline lies ahead.
  EXPECT_EQ(isolate_.pendingTimerCount(), 0u);
  // With a callback, the future it returns supplies the result in place of a timeout error. The
  // completer is a temporary, and its future simply stays pending after it is gone.
  Future<int> fallback = Completer<int>().future().timeout(Seconds(2), [] { return MakeFuture(-1); });
  isolate_.advance(Seconds(2));
  EXPECT_EQ(fallback.value(), -1);
}

TEST_F(FutureTest, DetachedFailuresGoToTheZoneHandlerAndNeverEscapeTheLoop) {
  std::vector<std::string> guarded;
  // The coroutine starts and is detached inside the guarded zone. Its failure comes 1 ms later,
  // after RunGuarded() has returned, and still goes to that zone's handler.
  RunGuarded([] { Fail(ErrorKind::kState).detach(); },
             [&](const AsyncError& e) { guarded.push_back(e.text()); });
  Fail(ErrorKind::kRange).detach();
  // A detached success reports nothing to either list.
  MakeFuture().detach();
  isolate_.advance(Milliseconds(1));
  EXPECT_EQ(guarded, std::vector<std::string>{"StateError: inner"});
  EXPECT_EQ(errors_, std::vector<std::string>{"RangeError: inner"});
}

TEST_F(FutureTest, ADetachedFailureGoesToItsNamedHandlerAndOnlyThere) {
  std::vector<std::string> handled, guarded;
  auto note = [&](const AsyncError& e) { handled.push_back(e.text()); };
  RunGuarded(
      [&] {
        Fail(ErrorKind::kState).detach(note);
        // The handler is for failures, so a successful future leaves no entry in handled.
        MakeFuture().detach(note);
        // A handler that fails passes its own error on to the zone's hook.
        Fail(ErrorKind::kRange).detach([](const AsyncError&) { throw toolkit::StateError("handler"); });
      },
      [&](const AsyncError& e) { guarded.push_back(e.text()); });
  isolate_.advance(Milliseconds(1));
  EXPECT_EQ(handled, std::vector<std::string>{"StateError: inner"});
  EXPECT_EQ(guarded, std::vector<std::string>{"StateError: handler"});
  EXPECT_TRUE(errors_.empty());
}

TEST_F(FutureTest, DelayedZeroRunsAfterTasksAlreadyDue) {
  std::vector<int> order;
  Timer::Run(Duration::zero(), [&] { order.push_back(1); });
  // A zero delay still goes through the timer queue, so it takes its turn behind the timer created
  // just before.
  Delayed(Duration::zero()).onComplete([&](const Future<void>&) { order.push_back(2); });
  isolate_.runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(FutureTest, OutcomeYieldsErrorsWithoutThrowing) {
  // The lambda captures nothing and takes its future by value. Captures would live in the lambda
  // object, not in the coroutine frame, and could be gone when it resumes.
  auto probe = [](Future<int> f) -> Future<std::string> {
    Outcome<int> o = co_await f.outcome();
    co_return o.ok() ? std::to_string(o.value()) : o.error().text();
  };
  auto good = probe(MakeFuture(5));
  auto bad = probe(Future<int>::Failed(FormatException("bytes")));
  isolate_.runUntilIdle();
  EXPECT_EQ(good.value(), "5");
  EXPECT_EQ(bad.value(), "FormatException: bytes");
}

TEST_F(FutureTest, RunUntilCompleteMovesTheVirtualClock) {
  // Jumps the virtual clock to the next timer while the future is pending, so the 60 seconds take
  // no real time.
  EXPECT_EQ(RunUntilComplete(Delayed(Seconds(60)).then([] { return 3; })), 3);
  EXPECT_EQ(clock_->now(), Seconds(60));
  // Nothing is scheduled that could complete this future, so the call throws instead of looping
  // for ever.
  EXPECT_THROW(RunUntilComplete(Completer<int>().future()), StateError);
}

// Logs entry and exit around a delay, so overlapping sections would show as mixed marks such as
// "a+", "b+", "a-".
Future<void> Section(std::vector<std::string>* log, std::string name, Duration d, bool fail) {
  log->push_back(name + "+");
  co_await Delayed(d);
  log->push_back(name + "-");
  if (fail) throw StateError(name);
}

TEST_F(FutureTest, AsyncLockGrantsInRequestOrder) {
  AsyncLock lock;
  std::vector<std::string> log;
  // Holds the lock from 0 to 3 s and then fails. b is granted the lock at 3 s and runs until 4 s,
  // and c follows at once.
  auto a = lock.synchronized([&] { return Section(&log, "a", Seconds(3), true); });
  auto b = lock.synchronized([&] { return Section(&log, "b", Seconds(1), false); });
  auto c = lock.synchronized([&] {
    log.push_back("c");
    return MakeFuture(9);
  });
  EXPECT_EQ(log, std::vector<std::string>{"a+"});  // a started inside synchronized()
  EXPECT_TRUE(lock.locked());
  isolate_.advance(Seconds(2));
  EXPECT_EQ(log, std::vector<std::string>{"a+"});
  // Reaches 4 s. b's one-second delay starts when it gets the lock, not when it asked, so it ends
  // exactly here.
  isolate_.advance(Seconds(2));
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c"}));
  EXPECT_TRUE(a.hasError());  // a failure releases the lock
  EXPECT_TRUE(b.hasValue());
  EXPECT_EQ(c.value(), 9);
  EXPECT_FALSE(lock.locked());
}

}  // namespace
}  // namespace toolkit
