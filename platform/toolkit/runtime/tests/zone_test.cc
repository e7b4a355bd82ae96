/*
 * Checks that values and error handlers bound to a zone follow the work started in it: microtasks,
 * timers, future listeners and coroutines. Each test starts work inside RunZoned or RunGuarded,
 * lets the call return, then drives the isolate by hand and compares what the callbacks recorded.
 * The callbacks write into local vectors, so the isolate must run before those are compared.
 */
#include "platform/toolkit/runtime/zone.h"

#include <gtest/gtest.h>

#include "platform/toolkit/runtime/future.h"

namespace toolkit {
namespace {

const ZoneKey<std::string> kUser("user");
const ZoneKey<int> kDepth("depth");

std::string UserHere() {
  const std::string* user = Zone::Current().get(kUser);
  return user != nullptr ? *user : "<none>";
}

class ZoneTest : public ::testing::Test {
 protected:
  // The virtual clock stands still until a test calls advance(), so timers of whole seconds fire
  // without real waiting and in a fixed order.
  Isolate isolate_{std::make_shared<VirtualClock>()};
};

Future<std::string> AwaitAndReadUser(Future<void> trigger) {
  // The user is read after the await, so the result shows the zone in which the coroutine resumes,
  // not just the one in which it started.
  co_await trigger;
  co_return UserHere();
}

TEST_F(ZoneTest, AsynchronousWorkInheritsTheAmbientValue) {
  std::vector<std::string> seen;
  Completer<void> trigger;
  Future<std::string> fromCoroutine;
  RunZoned(ZoneValues().set(kUser, std::string("ana")), [&] {
    ScheduleMicrotask([&] { seen.push_back("micro " + UserHere()); });
    Timer::Run(Seconds(1), [&] { seen.push_back("timer " + UserHere()); });
    Timer::Periodic(Seconds(2), [&](Timer& t) {
      seen.push_back("periodic " + UserHere());
      // Without the cancel the timer would fire again at 4 s, inside the 5 s advance, and add a
      // second "periodic" entry.
      t.cancel();
    });
    trigger.future().onComplete([&](const Future<void>&) { seen.push_back("listener " + UserHere()); });
    fromCoroutine = AwaitAndReadUser(trigger.future());
  });
  EXPECT_EQ(UserHere(), "<none>");
  // The trigger is completed outside the zone; continuations still run inside it.
  Timer::Run(Seconds(3), [&] { trigger.complete(); });
  isolate_.advance(Seconds(5));
  EXPECT_EQ(seen, (std::vector<std::string>{"micro ana", "timer ana", "periodic ana", "listener ana"}));
  EXPECT_EQ(fromCoroutine.value(), "ana");
}

TEST_F(ZoneTest, InnerZonesShadowAndInheritValues) {
  RunZoned(ZoneValues().set(kUser, std::string("outer")).set(kDepth, 1), [&] {
    // The inner zone sets kUser alone, so kDepth must be found in the enclosing zone.
    RunZoned(ZoneValues().set(kUser, std::string("inner")), [&] {
      EXPECT_EQ(UserHere(), "inner");
      EXPECT_EQ(*Zone::Current().get(kDepth), 1);
    });
    EXPECT_EQ(UserHere(), "outer");
  });
  EXPECT_EQ(Zone::Current().get(kDepth), nullptr);
  EXPECT_TRUE(Zone::Current().isRoot());
  EXPECT_EQ(RunZoned(ZoneValues(), [] { return 5; }), 5);
}

Future<void> FailLater(std::string what) {
  co_await Delayed(Milliseconds(10));
  throw StateError(what);
}

TEST_F(ZoneTest, GuardedZonesCatchSynchronousAndAsynchronousErrors) {
  std::vector<std::string> caught;
  std::vector<std::string> uncaught;
  isolate_.setUncaughtErrorHandler([&](const AsyncError& e) { uncaught.push_back(e.text()); });
  RunGuarded(
      [&] {
        Timer::Run(Milliseconds(1), [] { throw ArgumentError("timer"); });
        FailLater("detached").detach();
        throw UsageError("sync");
      },
      [&](const AsyncError& e) { caught.push_back(e.text()); });
  isolate_.advance(Seconds(1));
  // The order follows the clock: the synchronous throw comes at once, the timer at 1 ms and the
  // detached coroutine at 10 ms.
  EXPECT_EQ(caught, (std::vector<std::string>{"UsageError: sync", "ArgumentError: timer",
                                              "StateError: detached"}));
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(ZoneTest, AFailingHandlerPassesTheErrorOutwards) {
  std::vector<std::string> outer;
  RunGuarded(
      [&] {
        RunGuarded([] { ScheduleMicrotask([] { throw StateError("first"); }); },
                   [](const AsyncError&) { throw StateError("handler failed"); });
      },
      [&](const AsyncError& e) { outer.push_back(e.text()); });
  isolate_.runUntilIdle();
  // The outer handler gets the error thrown by the inner handler, not the "first" which that
  // handler was given.
  EXPECT_EQ(outer, std::vector<std::string>{"StateError: handler failed"});
}

}  // namespace
}  // namespace toolkit
