/*
 * Checks how lifecycle hosts run their dispose callbacks and dispose their children, and how the
 * synchronous AutoDisposerMixin differs from them. A host starts its callbacks in the order they
 * were added without waiting in between, and its shared future completes when the slowest has
 * ended; the mixin runs its disposers newest first inside dispose(). Delays run on a virtual clock
 * that the tests move with advance(), so a test can stop at an exact moment between two
 * completions.
 */
#include "dockui/framework/disposable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"

namespace ferrane {
namespace {

using toolkit::Milliseconds;

class DisposableTest : public ::testing::Test {
 protected:
  DisposableTest() {
    // Collects errors that no future's consumer took, so a test can tell a failure that surfaced
    // on its own from one delivered through dispose().
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
  }
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
};

// A child that counts its disposals.
class CountingChild final : public Disposable {
 public:
  int disposals = 0;
  toolkit::Future<void> dispose() override {
    // Nothing here guards against a repeated call, so a host that disposed its child twice would
    // show up as a count of 2.
    ++disposals;
    return toolkit::MakeFuture();
  }
};

TEST_F(DisposableTest, TwoDisposeCallsShareOneCompletionAndRunEachCallbackOnce) {
  DefaultLifecycleHost host;
  int runs = 0;
  host.addDisposeCallback([&] { ++runs; });
  auto first = host.dispose();
  // Called before the isolate runs, so it must join the first disposal and not begin another.
  auto second = host.dispose();
  isolate_.runUntilIdle();
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(first.hasValue());
  ASSERT_TRUE(second.hasValue());
  EXPECT_TRUE(host.isDisposed());
  // One completion: a third call is already complete with the same result.
  EXPECT_TRUE(host.dispose().isCompleted());
}

TEST_F(DisposableTest, CallbacksStartOldestFirstAndDisposalEndsWithTheSlowest) {
  DefaultLifecycleHost host;
  std::vector<std::string> order;
  // Added first but ends last, 100 ms against 10 ms, so the order of starting can be told from the
  // order of ending.
  host.addDisposeCallback([&]() -> toolkit::Future<void> {
    order.push_back("slow started");
    return toolkit::Delayed(Milliseconds(100)).then([&] { order.push_back("slow ended"); });
  });
  host.addDisposeCallback([&]() -> toolkit::Future<void> {
    order.push_back("fast started");
    return toolkit::Delayed(Milliseconds(10)).then([&] { order.push_back("fast ended"); });
  });
  auto done = host.dispose();
  EXPECT_EQ(order, (std::vector<std::string>{"slow started", "fast started"}));  // not waiting between them
  // At 10 ms only the fast callback has ended. The slow one needs 90 ms more, and until then the
  // host counts as not disposed.
  isolate_.advance(Milliseconds(10));
  EXPECT_EQ(order.back(), "fast ended");
  EXPECT_FALSE(host.isDisposed());
  EXPECT_FALSE(done.isCompleted());
  isolate_.advance(Milliseconds(90));
  EXPECT_EQ(order.back(), "slow ended");
  EXPECT_TRUE(host.isDisposed());
  EXPECT_TRUE(done.hasValue());
}

TEST_F(DisposableTest, ACallbackAddedAfterDisposeRunsAtOnceEvenWhileOthersRun) {
  DefaultLifecycleHost host;
  // Holds the disposal open for 100 ms, so the callbacks added below arrive in the middle of it.
  host.addDisposeCallback([] { return toolkit::Delayed(Milliseconds(100)); });
  auto done = host.dispose();
  bool late = false;
  host.addDisposeCallback([&] { late = true; });
  EXPECT_TRUE(late);  // inside addDisposeCallback, not after the running ones
  EXPECT_FALSE(host.isDisposed());
  // A late callback that fails does so on its own: the host's result stays good.
  host.addDisposeCallback(
      [] { return toolkit::Future<void>::Failed(toolkit::StateError("late failure")); });
  isolate_.advance(Milliseconds(100));
  EXPECT_TRUE(done.hasValue());
  // The late error is reported through the isolate's handler, while the disposal's own future
  // completes with a value.
  EXPECT_EQ(uncaught_, (std::vector<std::string>{"StateError: late failure"}));
}

TEST_F(DisposableTest, AFailingCallbackLetsTheOthersFinishAndTheFirstFailureWins) {
  DefaultLifecycleHost host;
  bool lastRan = false;
  // Added first but fails only at 20 ms. The next callback throws at time 0, so its error is the
  // one reported: the earliest failure in time wins, not the earliest added.
  host.addDisposeCallback([]() -> toolkit::Future<void> {
    return toolkit::Delayed(Milliseconds(20)).then([] { throw toolkit::StateError("second to fail"); });
  });
  // Throws directly instead of returning a failed future; the host has to turn this into a failure
  // too, or the callbacks after it would not start.
  host.addDisposeCallback([]() -> toolkit::Future<void> { throw toolkit::StateError("first to fail"); });
  host.addDisposeCallback([]() -> toolkit::Future<void> {
    return toolkit::Delayed(Milliseconds(50));
  });
  host.addDisposeCallback([&] { lastRan = true; });
  auto done = host.dispose();
  EXPECT_TRUE(lastRan);
  isolate_.advance(Milliseconds(20));
  EXPECT_FALSE(done.isCompleted());  // waits for all, also after a failure
  // 20 + 30 = 50 ms, when the slowest callback ends and the result can be given.
  isolate_.advance(Milliseconds(30));
  ASSERT_TRUE(done.hasError());
  EXPECT_EQ(done.error().text(), "StateError: first to fail");
  // A failed disposal still counts as disposed.
  EXPECT_TRUE(host.isDisposed());
}

TEST_F(DisposableTest, AChildGoesOnceWhicheverIsDisposedFirst) {
  // Whichever side goes first, the child's callback must run once: the parent either disposes the
  // child or finds it already disposed.
  for (bool childFirst : {false, true}) {
    SCOPED_TRACE(childFirst ? "child first" : "host first");
    DefaultLifecycleHost parent;
    auto child = std::make_shared<DefaultLifecycleHost>();
    int childCallbacks = 0;
    child->addDisposeCallback([&] { ++childCallbacks; });
    parent.addChildDisposable(child);
    if (childFirst) toolkit::RunUntilComplete(child->dispose());
    toolkit::RunUntilComplete(parent.dispose());
    EXPECT_EQ(childCallbacks, 1);
    EXPECT_TRUE(child->isDisposed());
  }
  DefaultLifecycleHost parent;
  // A host absorbs repeated calls by itself and would hide a second one from its parent, so this
  // part uses a child that counts every call.
  auto counting = std::make_shared<CountingChild>();
  parent.addChildDisposable(counting);
  toolkit::RunUntilComplete(parent.dispose());
  toolkit::RunUntilComplete(parent.dispose());
  EXPECT_EQ(counting->disposals, 1);
}

// A long-lived host (an agent's) given a new child per request: the children
// that were disposed on their own go, whatever kind of host they are; the one
// still live is disposed with the host.
TEST_F(DisposableTest, ChildrenDisposedBeforeTheirHostLeaveIt) {
  struct Agent : AgentLifecycleHost {};
  const std::vector<std::pair<std::string, std::function<std::shared_ptr<Disposable>()>>> kinds = {
      {"a host", [] { return std::make_shared<DefaultLifecycleHost>(); }},
      {"an agent's host", [] { return std::make_shared<Agent>(); }},
  };
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    DefaultLifecycleHost parent;
    // Weak pointers, so that the test does not keep the children alive and expired() tells whether
    // the parent has let go of them.
    std::vector<std::weak_ptr<Disposable>> disposed;
    for (int i = 0; i < 100; ++i) {
      std::shared_ptr<Disposable> child = make();
      parent.addChildDisposable(child);
      toolkit::RunUntilComplete(child->dispose());
      disposed.push_back(child);
    }
    std::shared_ptr<Disposable> live = make();
    parent.addChildDisposable(live);
    std::weak_ptr<Disposable> kept = live;
    // Leaves the parent as the only owner, so an expired pointer would mean that it dropped a
    // child that is still live.
    live.reset();
    // Lets queued work finish before the check, since a child may be released only after its
    // disposal has completed.
    isolate_.runUntilIdle();
    for (const auto& child : disposed) EXPECT_TRUE(child.expired());
    ASSERT_FALSE(kept.expired());
    toolkit::RunUntilComplete(parent.dispose());
    EXPECT_TRUE(kept.expired());
  }
}

// The child's 100 ms began before the parent's disposal. At 10 + 80 = 90 ms the parent is still
// waiting, and at 100 ms both complete.
TEST_F(DisposableTest, AHostWaitsForAChildWhoseOwnDisposalStillRuns) {
  DefaultLifecycleHost parent;
  auto child = std::make_shared<DefaultLifecycleHost>();
  child->addDisposeCallback([] { return toolkit::Delayed(Milliseconds(100)); });
  parent.addChildDisposable(child);
  auto childDone = child->dispose();
  isolate_.advance(Milliseconds(10));
  auto done = parent.dispose();
  isolate_.advance(Milliseconds(80));
  EXPECT_FALSE(done.isCompleted());
  isolate_.advance(Milliseconds(10));
  EXPECT_TRUE(childDone.hasValue());
  EXPECT_TRUE(done.hasValue());
}

TEST_F(DisposableTest, AChildMayEndItsDisposalAfterItsHostIsGone) {
  auto child = std::make_shared<DefaultLifecycleHost>();
  child->addDisposeCallback([] { return toolkit::Delayed(Milliseconds(100)); });
  toolkit::Future<void> childDone;
  {
    // Destroyed at the end of this block while the child still has 100 ms to go, so the child's
    // completion must not depend on its parent.
    DefaultLifecycleHost parent;
    parent.addChildDisposable(child);
    childDone = child->dispose();
  }
  isolate_.advance(Milliseconds(100));
  EXPECT_TRUE(childDone.hasValue());
  EXPECT_TRUE(uncaught_.empty());
}

TEST_F(DisposableTest, ManualLifecycleIsANewHostEachTime) {
  auto a = LifecycleHost::manualLifecycle();
  auto b = LifecycleHost::manualLifecycle();
  EXPECT_NE(a, b);
  toolkit::RunUntilComplete(a->dispose());
  EXPECT_TRUE(a->isDisposed());
  EXPECT_FALSE(b->isDisposed());
}

TEST_F(DisposableTest, AgentLifecycleHostForwardsToItsPrivateHost) {
  // Adds nothing to the base, so the test sees only the forwarding.
  struct Agent : AgentLifecycleHost {};
  Agent agent;
  int runs = 0;
  agent.addDisposeCallback([&] { ++runs; });
  auto child = std::make_shared<CountingChild>();
  agent.addChildDisposable(child);
  EXPECT_FALSE(agent.isDisposed());
  toolkit::RunUntilComplete(agent.dispose());
  // The second call must add nothing: both counts below stay at 1.
  toolkit::RunUntilComplete(agent.dispose());
  EXPECT_TRUE(agent.isDisposed());
  EXPECT_TRUE(agent.lifecycleHost()->isDisposed());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(child->disposals, 1);
}

class Widget final : public AutoDisposerMixin {
 public:
  // checkDisposed() puts this text into its error, which the test compares in full.
  std::string toString() const override { return "Widget#1"; }
};

TEST_F(DisposableTest, AutoDisposerRunsNewestFirstOnceAndThenRefusesUse) {
  Widget widget;
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) widget.addDisposer([&order, i] { order.push_back(i); });
  // A disposer added during disposal runs in the same pass.
  widget.addDisposer([&] { widget.addDisposer([&] { order.push_back(0); }); });
  EXPECT_NO_THROW(widget.checkDisposed());
  widget.dispose();
  EXPECT_EQ(order, (std::vector<int>{0, 3, 2, 1}));
  widget.dispose();
  // The second dispose() finds nothing left to run, so the four entries stay four.
  EXPECT_EQ(order.size(), 4u);
  // Caught by hand because the text of the error is checked and not just its type.
  try {
    widget.checkDisposed();
    FAIL() << "no error";
  } catch (const toolkit::StateError& e) {
    EXPECT_EQ(e.message(), "Object [Widget#1] has been disposed!");
  }
}

// Unlike a host, which lets the other callbacks finish, the mixin passes the error on at once: 3
// runs, the middle disposer throws, and 1 is not reached.
TEST_F(DisposableTest, AThrowingDisposerStopsThePassAndLeavesTheRest) {
  Widget widget;
  std::vector<int> order;
  widget.addDisposer([&] { order.push_back(1); });
  widget.addDisposer([] { throw toolkit::StateError("stuck"); });
  widget.addDisposer([&] { order.push_back(3); });
  EXPECT_THROW(widget.dispose(), toolkit::StateError);
  EXPECT_EQ(order, (std::vector<int>{3}));
  // The widget counts as disposed although a disposer was left over.
  EXPECT_TRUE(widget.isDisposed());
}

}  // namespace
}  // namespace ferrane
