/*
 * Checks when and in what order stream events reach their listeners, for single-subscription,
 * broadcast, synchronous and combined streams. Tests add events to a controller, and the handlers
 * write them to a shared log as "who:value", "who:error text" or "who:done". Asynchronous
 * controllers deliver nothing until the isolate runs, so those tests call runUntilIdle() before
 * reading the log; the synchronous ones read it right after add().
 */
#include "platform/toolkit/runtime/stream.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

class StreamTest : public ::testing::Test {
 protected:
  Isolate isolate_{std::make_shared<VirtualClock>()};
  std::vector<std::string> log_;

  template <class T>
  StreamSubscription<T> record(const Stream<T>& stream, std::string who, bool cancelOnError = false) {
    // The handlers outlive this call, so they hold their own copy of the name. They reach the log
    // through the fixture, which must still exist when events are delivered.
    return stream.listen([this, who](const T& v) { log_.push_back(who + ":" + std::to_string(v)); },
                         [this, who](const AsyncError& e) { log_.push_back(who + ":error " + e.text()); },
                         [this, who] { log_.push_back(who + ":done"); }, cancelOnError);
  }
};

TEST_F(StreamTest, SingleSubscriptionKeepsEventsUntilItsListenerComes) {
  StreamController<int> controller;
  controller.add(1);
  controller.addError(StateError("e"));
  controller.add(2);
  controller.close();
  auto sub = record(controller.stream(), "a");
  EXPECT_TRUE(log_.empty());  // delivery starts after listen() returned
  isolate_.runUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{"a:1", "a:error StateError: e", "a:2", "a:done"}));
  EXPECT_TRUE(sub.isFinished());
  // A second listen is refused even though the first subscription has finished.
  EXPECT_THROW(record(controller.stream(), "b"), StateError);
  EXPECT_THROW(controller.add(3), StateError);
}

TEST_F(StreamTest, AsynchronousControllersDeliverEachEventInItsOwnMicrotask) {
  StreamController<int> controller;
  auto sub = record(controller.stream(), "a");
  controller.add(1);
  // This microtask is queued between the two adds and runs between their deliveries. If both
  // events shared one microtask, "other" would come first or last.
  ScheduleMicrotask([this] { log_.push_back("other"); });
  controller.add(2);
  EXPECT_TRUE(log_.empty());
  isolate_.runUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{"a:1", "other", "a:2"}));
}

TEST_F(StreamTest, SynchronousControllersDeliverInsideAdd) {
  StreamController<int> controller(/*sync=*/true);
  auto sub = record(controller.stream(), "a");
  // Runs whatever listen() has queued, so that the add below is seen to deliver by itself.
  isolate_.runUntilIdle();
  controller.add(1);
  EXPECT_EQ(log_, std::vector<std::string>{"a:1"});
  controller.close();
  EXPECT_EQ(log_.back(), "a:done");
}

TEST_F(StreamTest, BroadcastReachesTheListenersPresentWhenAnEventIsAdded) {
  int listens = 0, cancels = 0;
  auto controller = StreamController<int>::Broadcast();
  controller.onListen([&] { ++listens; }).onCancel([&] { ++cancels; });
  controller.add(0);  // nobody listens: dropped
  auto a = record(controller.stream(), "a");
  controller.add(1);
  auto b = record(controller.stream(), "b");
  controller.add(2);
  isolate_.runUntilIdle();
  // Each listener sees its events in order; listeners are served independently.
  std::vector<std::string> forA, forB;
  // Sorts the lines by the first letter of the listener's name, as the order between two listeners
  // is not part of the check.
  for (auto& line : log_) (line[0] == 'a' ? forA : forB).push_back(line);
  EXPECT_EQ(forA, (std::vector<std::string>{"a:1", "a:2"}));
  EXPECT_EQ(forB, std::vector<std::string>{"b:2"});
  // The listen callback ran for the first listener and not again for the second. In the same way
  // the cancel callback below waits until the last listener has gone.
  EXPECT_EQ(listens, 1);
  a.cancel();
  EXPECT_EQ(cancels, 0);
  b.cancel();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(controller.hasListener());
  controller.close();
  log_.clear();
  // A listener that comes after close() gets no old values, just the end of the stream.
  auto late = record(controller.stream(), "late");
  isolate_.runUntilIdle();
  EXPECT_EQ(log_, std::vector<std::string>{"late:done"});
}

TEST_F(StreamTest, CancelStopsEventsAlreadyQueued) {
  int cancels = 0;
  StreamController<int> controller;
  controller.onCancel([&] { ++cancels; });
  // Declared before listen() so that the handler can name it. Delivery starts after listen() has
  // returned, so the assignment is done when the handler first runs.
  StreamSubscription<int> sub;
  sub = controller.stream().listen([&](const int& v) {
    log_.push_back(std::to_string(v));
    sub.cancel();
  });
  controller.add(1);
  controller.add(2);
  controller.close();
  isolate_.runUntilIdle();
  // The cancel in the first delivery drops both the queued 2 and the queued end.
  EXPECT_EQ(log_, std::vector<std::string>{"1"});
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(sub.isFinished());
}

TEST_F(StreamTest, CancelOnErrorEndsTheSubscriptionAfterTheErrorHandler) {
  StreamController<int> controller;
  auto sub = record(controller.stream(), "a", /*cancelOnError=*/true);
  controller.add(1);
  controller.addError(StateError("bad"));
  controller.add(2);
  controller.close();
  isolate_.runUntilIdle();
  // Neither "a:2" nor "a:done" follows: ending on an error sends no end event.
  EXPECT_EQ(log_, (std::vector<std::string>{"a:1", "a:error StateError: bad"}));
}

TEST_F(StreamTest, UnhandledErrorsGoToTheListenersZone) {
  std::vector<std::string> caught;
  StreamController<int> controller;
  const ZoneKey<int> key("k");
  std::vector<int> seenKey;
  RunGuarded(
      [&] {
        // There is no error handler here, so the error goes to the zone in which listen() was
        // called. The returned subscription is discarded, yet events keep coming.
        controller.stream().listen([&](const int&) { seenKey.push_back(*Zone::Current().get(key)); });
      },
      [&](const AsyncError& e) { caught.push_back(e.text()); }, ZoneValues().set(key, 7));
  // Added outside the guarded zone: the value 7 seen by the handler comes from the place of
  // listening, not of adding.
  controller.add(1);
  controller.addError(FormatException("x"));
  isolate_.runUntilIdle();
  EXPECT_EQ(seenKey, std::vector<int>{7});
  EXPECT_EQ(caught, std::vector<std::string>{"FormatException: x"});
}

TEST_F(StreamTest, CombineLatestWaitsForBothThenCombinesEveryNewValue) {
  // Both inputs are synchronous, so the combined results are in the log as soon as add() returns.
  auto a = StreamController<int>::Broadcast(true);
  auto b = StreamController<int>::Broadcast(true);
  auto sums = CombineLatest(a.stream(), b.stream(), [](const int& x, const int& y) {
    // Weighting x by ten shows which values were paired: 2 and 5 give 25, while the replaced 1
    // would give 15.
    if (x < 0) throw RangeError("negative");
    return 10 * x + y;
  });
  auto sub = record(sums, "sum");
  EXPECT_TRUE(a.hasListener());
  a.add(1);
  a.add(2);
  EXPECT_TRUE(log_.empty());  // the second input has nothing yet
  b.add(5);
  a.add(3);
  b.addError(StateError("b failed"));
  // The throw from the combining function becomes an error event and leaves the subscription
  // running. The -1 remains the latest value of a.
  a.add(-1);
  EXPECT_EQ(log_, (std::vector<std::string>{"sum:25", "sum:35", "sum:error StateError: b failed",
                                            "sum:error RangeError: negative"}));
  a.close();
  EXPECT_EQ(log_.back(), "sum:error RangeError: negative");  // still open: b may change
  b.add(6);
  EXPECT_EQ(log_.back(), "sum:error RangeError: negative");  // a ended at -1; combine throws again
  b.close();
  EXPECT_EQ(log_.back(), "sum:done");
}

TEST_F(StreamTest, CombineLatestEndsWhenAnInputEndsEmptyAndCancelsBoth) {
  auto a = StreamController<int>::Broadcast(true);
  auto b = StreamController<int>::Broadcast(true);
  auto sub = record(CombineLatest(a.stream(), b.stream(), [](const int& x, const int& y) { return x + y; }), "c");
  a.add(1);
  b.close();  // can never produce a value now
  EXPECT_EQ(log_, std::vector<std::string>{"c:done"});
  // The combined stream has let go of a as well, although a is still open.
  EXPECT_FALSE(a.hasListener());

  auto c = StreamController<int>::Broadcast(true);
  auto d = StreamController<int>::Broadcast(true);
  auto other = record(CombineLatest(c.stream(), d.stream(), [](const int& x, const int& y) { return x + y; }), "d");
  // Cancelling the combined subscription must release both inputs, or their controllers would go
  // on counting a listener.
  other.cancel();
  EXPECT_FALSE(c.hasListener());
  EXPECT_FALSE(d.hasListener());
}

}  // namespace
}  // namespace toolkit
