/*
 * Checks how errors are classified, worded and traced, and how printed text and timeline events
 * reach replaceable hooks. Error tests wrap a value in an exception_ptr and query it through
 * ErrorKindOf, ErrorText and ErrorAs. Hook tests install a callback that refers to local
 * variables, so they keep the hook returned by the setter and put it back before those variables
 * die. Timeline tests run on a virtual clock, which makes the recorded timestamps exact.
 */
#include "platform/toolkit/runtime/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/timeline.h"

namespace toolkit {

// Not in the anonymous namespace, so that the stack trace can name it.
[[gnu::noinline]] StateError MakeStateErrorForStackTest() { return StateError("here"); }

namespace {

// One row of the table. text is compared with both ErrorText() and what(); programmingError is
// compared only when the stored exception derives from Error, so it has no effect in the
// std::runtime_error and int rows.
struct KindCase {
  std::exception_ptr error;
  ErrorKind kind;
  const char* text;
  bool programmingError;
};

TEST(ErrorsTest, EachKindHasItsExactKindTextAndFamily) {
  // The optional name goes in parentheses after the kind and the value goes after the message:
  // ("bad", "x", "7") reads "ArgumentError (x): bad: 7". IndexError takes the index and then the
  // length, so (3, 2) reports the half-open range [0, 2).
  const KindCase cases[] = {
      {std::make_exception_ptr(ArgumentError("bad")), ErrorKind::kArgument, "ArgumentError: bad", true},
      {std::make_exception_ptr(ArgumentError("bad", "x", "7")), ErrorKind::kArgument,
       "ArgumentError (x): bad: 7", true},
      {std::make_exception_ptr(ArgumentError::NotNull("lifecycleHost")), ErrorKind::kArgument,
       "ArgumentError (lifecycleHost): Must not be null", true},
      {std::make_exception_ptr(RangeError("too big")), ErrorKind::kRange, "RangeError: too big", true},
      {std::make_exception_ptr(IndexError(3, 2)), ErrorKind::kIndex,
       "IndexError: Index out of range: index 3 is not in [0, 2)", true},
      {std::make_exception_ptr(StateError("s")), ErrorKind::kState, "StateError: s", true},
      {std::make_exception_ptr(UnsupportedError("u")), ErrorKind::kUnsupported, "UnsupportedError: u", true},
      {std::make_exception_ptr(UnimplementedError()), ErrorKind::kUnimplemented, "UnimplementedError", true},
      {std::make_exception_ptr(OutOfMemoryError()), ErrorKind::kOutOfMemory, "OutOfMemoryError", true},
      {std::make_exception_ptr(AssertionError("a")), ErrorKind::kAssertion, "AssertionError: a", true},
      {std::make_exception_ptr(TypeError("t")), ErrorKind::kType, "TypeError: t", true},
      {std::make_exception_ptr(NullValueError("n")), ErrorKind::kNullValue, "NullValueError: n", true},
      {std::make_exception_ptr(UsageError("u")), ErrorKind::kUsage, "UsageError: u", true},
      {std::make_exception_ptr(ConcurrentModificationError()), ErrorKind::kConcurrentModification,
       "ConcurrentModificationError", true},
      {std::make_exception_ptr(TimeoutException("late")), ErrorKind::kTimeout, "TimeoutException: late", false},
      {std::make_exception_ptr(FormatException("f")), ErrorKind::kFormat, "FormatException: f", false},
      {std::make_exception_ptr(std::runtime_error("plain")), ErrorKind::kOther, "plain", false},
      {std::make_exception_ptr(42), ErrorKind::kOther, "Unknown error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorKindOf(c.error), c.kind);
    EXPECT_EQ(ErrorText(c.error), c.text);
    // A foreign exception gives null here and skips the checks that need an Error. what() returns
    // a C string, hence EXPECT_STREQ, which compares characters where EXPECT_EQ would compare
    // addresses.
    if (const Error* e = ErrorAs<Error>(c.error)) {
      EXPECT_EQ(e->isProgrammingError(), c.programmingError);
      EXPECT_STREQ(e->what(), c.text);
    }
  }
}

// Code that wants plain argument errors must compare kinds, because a catch of ArgumentError also
// takes the index errors derived from it.
TEST(ErrorsTest, SpecialisedKindsAreNotTheirBaseKind) {
  // Matching is by exact kind: an index or range error is not an argument error.
  auto index = std::make_exception_ptr(IndexError(1, 0));
  EXPECT_NE(ErrorKindOf(index), ErrorKind::kArgument);
  EXPECT_NE(ErrorKindOf(index), ErrorKind::kRange);
  EXPECT_NE(ErrorAs<ArgumentError>(index), nullptr);  // still caught as one
}

TEST(ErrorsTest, ErrorsCaptureTheStackWhereTheyWereMade) {
  StateError error = MakeStateErrorForStackTest();
  std::string trace = error.stackTrace().toString();
  EXPECT_NE(trace.find("MakeStateErrorForStackTest"), std::string::npos) << trace;
  // Wrapping an Error keeps the trace it already carries. A trace taken afresh here would start in
  // this test body and differ from the saved text.
  AsyncError async = AsyncError::Of(error);
  EXPECT_EQ(async.stackTrace.toString(), trace);
  EXPECT_EQ(StackTrace::FromText("remote\n").toString(), "remote\n");
  EXPECT_TRUE(StackTrace().empty());
}

TEST(ErrorsTest, AsyncErrorOfAForeignExceptionTakesTheCatchSiteStack) {
  try {
    throw std::logic_error("foreign");
  } catch (...) {
    // std::logic_error carries no trace of its own, so one is taken at this call. The call has to
    // stay inside the handler, where there is a current exception to read.
    AsyncError e = AsyncError::Current();
    EXPECT_EQ(e.text(), "foreign");
    EXPECT_FALSE(e.stackTrace.empty());
  }
}

TEST(ConsoleTest, PrintGoesThroughTheReplaceableHook) {
  std::vector<std::string> seen;
  // The setter returns the hook it replaces. It is restored below because this lambda writes to
  // the local vector.
  PrintHook previous = SetPrintHook([&](std::string_view text) { seen.emplace_back(text); });
  Print("one");
  {
    // The capture takes over printing until its block ends and then reinstates the hook above,
    // which is why "two" is missing from seen and "three" is present.
    ScopedPrintCapture capture;
    Print("two");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"two"});
  }
  Print("three");
  SetPrintHook(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "three"}));
}

TEST(TimelineTest, SpansRecordBeginAndEndOnTheIsolateClock) {
  auto clock = std::make_shared<VirtualClock>();
  Isolate isolate(clock);
  std::vector<TimelineEvent> events;
  TimelineRecorder previous = SetTimelineRecorder([&](const TimelineEvent& e) { events.push_back(e); });
  {
    TimelineSpan span("[001] INIT agent:a");
    isolate.advance(Milliseconds(5));
    span.finish();
    span.finish();  // once only
  }
  // Restored before the assertions: ASSERT_EQ returns from the test on failure, which would
  // otherwise leave a recorder that points at a dead vector.
  SetTimelineRecorder(previous);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, TimelineEvent::Phase::kBegin);
  EXPECT_EQ(events[1].phase, TimelineEvent::Phase::kEnd);
  EXPECT_EQ(events[1].name, "[001] INIT agent:a");
  EXPECT_EQ(events[1].timestamp - events[0].timestamp, Milliseconds(5));
}

TEST(TimelineTest, AScenarioListsItsSpansTasksSectionsAndEventsInOrder) {
  auto clock = std::make_shared<VirtualClock>();
  Isolate isolate(clock);
  std::vector<std::string> lines;
  // The lines and task ids are declared outside the block so that they can be compared after the
  // recording has ended.
  int64_t taskA = 0, taskB = 0;
  {
    TimelineRecording recording;
    TimelineSpan span("activities filling screen", {{"count", "2"}});
    isolate.advance(Milliseconds(1));
    // Tasks may overlap and finish in another order than they started. Here b ends at 3 ms and a
    // at 6 ms, and only the id tells their equally named lines apart.
    TimelineTask a, b;
    a.start("prefetching fonts for locale: de", {{"locale", "de"}});
    b.start("prefetching fonts for locale: de");  // same name, another task
    taskA = a.id();
    taskB = b.id();
    isolate.advance(Milliseconds(2));
    // TimelineSync brackets the callback with begin and end lines and passes its result through,
    // so the instant event lands between the two.
    int built = TimelineSync("build view", [&] {
      TimelineInstant("ActivityCoordinator._createCoordinator");
      return 7;
    });
    EXPECT_EQ(built, 7);
    b.finish();
    isolate.advance(Milliseconds(3));
    a.finish({{"fonts", "4"}});
    span.finish();
    // A task runs once: finishing it twice, restarting it or finishing it unstarted throws. The
    // rejected calls add no line to the expected list below.
    EXPECT_THROW(a.finish(), StateError);
    EXPECT_THROW(a.start("again"), StateError);
    TimelineTask never;
    EXPECT_THROW(never.finish(), StateError);
    lines = recording.lines();
  }
  // Recording ended: nothing more is kept, and the earlier recorder is back.
  TimelineInstant("after");
  ASSERT_NE(taskA, taskB);
  std::string a = " #" + std::to_string(taskA), b = " #" + std::to_string(taskB);
  // Timestamps are in microseconds: advances of 1, 2 and 3 ms give 1000, 3000 and 6000. The ids
  // are chosen at run time, so the expected task lines are built from them.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "0 begin activities filling screen {count=2}",
                       "1000 task-start prefetching fonts for locale: de" + a + " {locale=de}",
                       "1000 task-start prefetching fonts for locale: de" + b,
                       "3000 sync-begin build view",
                       "3000 instant ActivityCoordinator._createCoordinator",
                       "3000 sync-end build view",
                       "3000 task-finish prefetching fonts for locale: de" + b,
                       "6000 task-finish prefetching fonts for locale: de" + a + " {fonts=4}",
                       "6000 end activities filling screen",
                   }));
}

}  // namespace
}  // namespace toolkit
