/*
 * Checks how replaying streams, nodes and stream events behave by comparing logs of what listeners
 * received. Each table case gets a fresh isolate on a virtual clock and an empty log; its body
 * wires nodes, sends events and subscribes through a helper that writes each delivery into the
 * log. The fixture then drains the isolate once more and compares the log with the expected lines,
 * so both content and order count. Thrown errors enter the same log as text. Two separate tests
 * cover a node's text form over its lifecycle and the parts, equality, hash and emission of stream
 * events.
 */
#include "dockui/framework/streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"

namespace ferrane {
namespace {

using Log = std::vector<std::string>;

// Listens to `stream`, writing "<who>:<value>", "<who>:error <text>" and "<who>:done".
template <class S>
auto Record(const S& stream, Log& log, const std::string& who) {
  // The log is captured by reference and must outlive every delivery, while `who` is copied
  // because the callbacks can run after this function has returned.
  return stream.listen([&log, who](const auto& v) { log.push_back(who + ":" + TextOf(v)); },
                       [&log, who](const toolkit::AsyncError& e) { log.push_back(who + ":error " + e.text()); },
                       [&log, who] { log.push_back(who + ":done"); });
}

// Returns a fixed text when nothing is thrown, so a missing error shows up as a log mismatch.
// Exceptions that are not a toolkit::Error pass through and fail the test.
std::string ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const toolkit::Error& e) {
    return e.toString();
  }
  return "no error";
}

// One row of the table. The locals of `run` are destroyed when it returns, before the fixture's
// last drain, so `expected` also covers what happens once nodes and subscription handles are gone.
struct Case {
  std::string name;
  std::function<void(toolkit::Isolate&, Log&)> run;
  Log expected;
};

class StreamsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StreamsTest, EdgeCase) {
  const Case& c = GetParam();
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  Log log;
  c.run(isolate, log);
  // Delivers what the body left queued. In the first case the 3 is added as the last step and
  // `sub` is gone by now, yet "late:3" is expected: dropping the handle does not cancel the
  // subscription.
  isolate.runUntilIdle();
  EXPECT_EQ(log, c.expected);
}

const Case kCases[] = {
    {"ALateListenerGetsOnlyTheLatestEventFirst",
     [](toolkit::Isolate& isolate, Log& log) {
       auto source = toolkit::StreamController<int>::Broadcast(true);
       ReplayStream<int> replay(source.stream());
       source.add(1);
       // Nobody listens to the replay yet, so 2 replaces 1 as the event kept for a later listener.
       source.add(2);
       auto sub = Record(replay, log, "late");
       isolate.runUntilIdle();
       source.add(3);
     },
     {"late:2", "late:3"}},
    {"AListenerAfterTheSourceEndedGetsTheLastEventAndIsClosed",
     [](toolkit::Isolate& isolate, Log& log) {
       auto source = toolkit::StreamController<int>::Broadcast(true);
       // The second argument is the event to replay until the source sends one, hence "early:0".
       ReplayStream<int> replay(source.stream(), StreamEvent<int>::Data(0));
       auto early = Record(replay, log, "early");
       isolate.runUntilIdle();
       source.addError(toolkit::StateError("broken"));
       source.close();
       // Subscribes after the close. The error has replaced 0 as the latest event, so this
       // listener gets the error and then done.
       auto after = Record(replay, log, "after");
     },
     {"early:0", "early:error StateError: broken", "early:done", "after:error StateError: broken", "after:done"}},
    {"ASettableWire0NodeGivesItsInitialDataThenEverySetValue",
     [](toolkit::Isolate& isolate, Log& log) {
       auto node = Node<int>::Create();
       node->asSettable().withInitialData(7).wire0();
       auto first = Record(node->stream(), log, "first");
       // Draining here lets the first listener receive 7 before the second subscribes, which fixes
       // the order of the two lines.
       isolate.runUntilIdle();
       auto second = Record(node->stream(), log, "second");
       isolate.runUntilIdle();
       node->setValue(8);
     },
     // The node goes with the case, which closes its listeners.
     {"first:7", "second:7", "first:8", "second:8", "first:done", "second:done"}},
    {"ANonSettableWire0NodeEndsAtOnceWithItsInitialEvent",
     [](toolkit::Isolate& isolate, Log& log) {
       auto node = Node<int>::Create();
       // Without asSettable() no later event can come, so the stream closes right after the
       // initial one.
       node->withInitialData(1).wire0();
       auto sub = Record(node->stream(), log, "n");
       isolate.runUntilIdle();  // while the node lives
     },
     {"n:1", "n:done"}},
    {"TheFourStateErrors",
     [](toolkit::Isolate&, Log& log) {
       auto plain = Node<int>::Create();
       plain->wire0();
       // The expected text says "wired" although only wire0() was called: setValue() wires a
       // configured node before it refuses. The next call therefore meets an already wired node.
       log.push_back(ErrorOf([&] { plain->setValue(1); }));
       log.push_back(ErrorOf([&] { plain->asSettable(); }));
       log.push_back(ErrorOf([&] { Node<int>::Create()->stream(); }));
       auto twice = Node<int>::Create();
       twice->wire0();
       // This node was never used after wire0(), so it is still "configured" and gives a different
       // message from the wired one below.
       log.push_back(ErrorOf([&] { twice->wire0(); }));
       log.push_back(ErrorOf([&] { plain->wireAsPassthroughNode(twice); }));
     },
     {"StateError: Node<int>.wired is not settable", "StateError: Node<int>.wired has been wired",
      "StateError: Node<int>.constructed has not been configured for wiring.",
      "StateError: Node<int>.configured has been configured for wiring", "StateError: Node<int>.wired has been wired"}},
    {"ACombinedNodeWaitsForBothInputs",
     [](toolkit::Isolate& isolate, Log& log) {
       auto a = Node<int>::Create();
       auto b = Node<std::string>::Create();
       a->asSettable().wire0();
       b->asSettable().wire0();
       auto both = Node<std::string>::Create();
       both->wire2(a, b, [](const int& n, const std::string& s) { return s + std::to_string(n); });
       auto sub = Record(both->stream(), log, "both");
       a->setValue(1);
       // With no value from the other input nothing is emitted, and 2 overwrites 1, so the first
       // result is "x2".
       a->setValue(2);
       isolate.runUntilIdle();
       // Marks the point up to which the combined stream must have stayed silent.
       log.push_back("(b gets a value)");
       b->setValue("x");
       a->setValue(3);
       a.reset();  // an input that goes ends its side; the other still feeds
       isolate.runUntilIdle();
       // The last value of the ended input is still used: "y" joins the 3 and gives "y3".
       b->setValue("y");
       b.reset();  // both inputs gone: the combined stream ends
       isolate.runUntilIdle();
     },
     {"(b gets a value)", "both:x2", "both:x3", "both:y3", "both:done"}},
    {"APassthroughNodeReplaysTheOthersLatest",
     [](toolkit::Isolate& isolate, Log& log) {
       auto source = Node<int>::Create();
       source->asSettable().withInitialData(4).wire0();
       auto mirror = Node<int>::Create();
       mirror->wireAsPassthroughNode(source);
       isolate.runUntilIdle();
       // Replaces 4 before anyone listens to the mirror, so its first listener starts at 5.
       source->setValue(5);
       auto sub = Record(mirror->stream(), log, "mirror");
       isolate.runUntilIdle();
       source->setValue(6);
     },
     {"mirror:5", "mirror:6", "mirror:done"}},
    {"ASettablePassthroughNodeForwardsItsSourceAndItsOwnEvents",
     [](toolkit::Isolate& isolate, Log& log) {
       auto source = Node<int>::Create();
       source->asSettable().withInitialData(4).wire0();
       auto mirror = Node<int>::Create();
       mirror->asSettable().wireAsPassthroughNode(source);
       auto sub = Record(mirror->stream(), log, "mirror");
       isolate.runUntilIdle();
       source->setValue(5);
       isolate.runUntilIdle();
       mirror->setValue(9);
       isolate.runUntilIdle();
       // An error from the source is forwarded without ending the mirror; the 6 sent afterwards
       // still arrives.
       source->setEvent(StreamEvent<int>::Error({std::make_exception_ptr(toolkit::StateError("upstream")), {}}));
       isolate.runUntilIdle();
       source->setValue(6);
     },
     {"mirror:4", "mirror:5", "mirror:9", "mirror:error StateError: upstream", "mirror:6", "mirror:done"}},
    {"DisposalClosesTheListenersAndRefusesUse",
     [](toolkit::Isolate& isolate, Log& log) {
       auto node = Node<int>::Create();
       node->asSettable().withInitialData(1).wire0();
       auto sub = Record(node->stream(), log, "n");
       isolate.runUntilIdle();
       node->dispose();
       // The log has "n:done" before this text although the isolate has not run since dispose(),
       // so disposal must close listeners synchronously.
       log.push_back(node->toString());
       log.push_back(ErrorOf([&] { node->setValue(2); }));
       log.push_back(ErrorOf([&] { node->asSettable(); }));
     },
     {"n:1", "n:done", "Node<int>.disposed", "StateError: Object [Node<int>.disposed] has been disposed!",
      "StateError: Object [Node<int>.disposed] has been disposed!"}},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Nodes, StreamsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(NodeTextTest, TheTextFormFollowsTheLifecycle) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto node = Node<int>::Create();
  EXPECT_EQ(node->toString(), "Node<int>.constructed");
  node->asSettable();
  EXPECT_EQ(node->toString(), "Node<int>.constructed");  // the setter comes with wiring
  node->wire0();
  EXPECT_EQ(node->toString(), "Node<int>.configured");
  // Called for its effect: asking for the stream turns a configured node into a wired one.
  node->stream();
  EXPECT_EQ(node->toString(), "Node<int>.wired.settable");
  auto plain = Node<double>::Create();
  plain->wire0();
  plain->stream();
  EXPECT_EQ(plain->toString(), "Node<double>.wired");
  node->dispose();
  EXPECT_EQ(node->toString(), "Node<int>.disposed");
}

TEST(StreamEventTest, PartsEqualityAndTextForm) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto data = StreamEvent<int>::Data(3);
  EXPECT_EQ(data.data(), 3);
  EXPECT_THROW(data.error(), toolkit::StateError);
  EXPECT_THROW(data.stackTrace(), toolkit::StateError);
  // The text lists state, data, error and stack trace; a data event prints null for the error and
  // nothing for the trace.
  EXPECT_EQ(data.toString(), "StreamEvent<int>(_StreamEventState.hasData, 3, null, )");
  EXPECT_EQ(data, StreamEvent<int>::Data(3));
  EXPECT_NE(data, StreamEvent<int>::Data(4));
  EXPECT_EQ(data.hash(), StreamEvent<int>::Data(3).hash());

  toolkit::AsyncError failure{std::make_exception_ptr(toolkit::StateError("gone")),
                              toolkit::StackTrace::FromText("#0      main+0x1 (app)\n")};
  auto error = StreamEvent<int>::Error(failure);
  EXPECT_THROW(error.data(), toolkit::StateError);
  // The stack trace is cut to its first ten characters: "#0", six spaces and "ma".
  EXPECT_EQ(error.toString(), "StreamEvent<int>(_StreamEventState.hasError, null, StateError: gone, #0      ma)");
  EXPECT_EQ(error, StreamEvent<int>::Error(failure));
  EXPECT_NE(error, data);
  // Equal error events hash alike, copies among them.
  const StreamEvent<int> copy = error;
  EXPECT_EQ(copy, error);
  EXPECT_EQ(copy.hash(), error.hash());
  EXPECT_EQ(StreamEvent<int>::Error(failure).hash(), error.hash());
  // An event cannot be built from an AsyncError that holds no exception.
  EXPECT_THROW(StreamEvent<int>::Error(toolkit::AsyncError{}), toolkit::ArgumentError);

  toolkit::StreamController<int> controller(true);
  Log log;
  auto sub = Record(controller.stream(), log, "c");
  // Emitting an error leaves the controller open, so the data event after it is delivered too.
  error.emitToController(controller);
  data.emitToController(controller);
  isolate.runUntilIdle();
  EXPECT_EQ(log, (Log{"c:error StateError: gone", "c:3"}));
}

}  // namespace
}  // namespace ferrane
