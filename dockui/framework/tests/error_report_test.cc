/*
 * Checks how a caught error becomes console text, and how the print functions wrap, throttle and
 * drop lines. SkeinErrorDetails joins a thrown value to a stack, a library name and a context;
 * SkeinError renders it, and the fixture's print capture collects the lines. The order of dumps
 * within a test matters: the first is long, later ones are one line unless forced, so expectations
 * often slice one growing list. Throttled output moves with a virtual clock that the tests advance
 * by hand.
 */
#include "dockui/framework/error_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/isolate.h"
#include "testing/systest/child.h"

namespace ferrane {
namespace {

using toolkit::StackTrace;

std::string Line(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Tests rely on the error count being zero when they start: a test's first dump is expected in
// full without forcing it.
class ErrorReportTest : public ::testing::Test {
 protected:
  // Declared before the capture, so it is built first and destroyed last.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  toolkit::ScopedPrintCapture print_;
};

// A stack as toolkit::StackTrace writes it: two app frames and three of the run time.
const char kStack[] =
    "#0      ferrane::Widget::build()+0x1c (/app/dockui)\n"
    "#1      toolkit::internal::FutureStateBase::notify()+0x40 (/app/dockui)\n"
    "#2      ferrane::Screen::paint(int)+0x10 (/app/dockui)\n"
    "#3      toolkit::Isolate::runMicrotasks()+0x22 (/app/dockui)\n"
    "#4      toolkit::Isolate::runUntilIdle()+0x13 (/app/dockui)\n";

// Leaving out the stack gives kStack; passing std::nullopt gives a report with no stack section at
// all. The last constructor argument is a collector, which appends extra text to the report's
// buffer.
SkeinErrorDetails ListenerFailure(std::exception_ptr error, std::optional<StackTrace> stack = StackTrace::FromText(kStack)) {
  return SkeinErrorDetails(std::move(error), std::move(stack), "foundation library",
                           "while dispatching notifications for ValueNotifier<int>",
                           [](std::string& buffer) {
                             // One append carries two lines. The final newline only ends the
                             // second one: the console report shows no blank line between it and
                             // the closing rule.
                             buffer += "The ValueNotifier<int> sending notification was:\n  ValueNotifier<int>#0a1b2(3)\n";
                           });
}

// Three reports run against one count: the first in full, the second as a summary, the third in
// full again because it is forced.
TEST_F(ErrorReportTest, TheFirstReportIsDumpedInFullAndLaterOnesInOneLine) {
  auto failure = ListenerFailure(std::make_exception_ptr(toolkit::StateError("The widget broke.")));
  SkeinError::reportError(failure);  // the initial hook dumps to the console
  std::string header = "\u2550\u2550\u2561 EXCEPTION CAUGHT BY FOUNDATION LIBRARY \u255E";
  // The text so far takes 44 columns: two rules, a corner, a blank, 38 columns of title, a blank
  // and a corner. 56 more rules fill the row.
  header += Line("\u2550", 100 - 44);  // 100 columns in all
  // Frames #1, #3 and #4 of kStack belong to the run time and are folded into the elided line. The
  // kept frames hold their original numbers, hence #0 followed by #2.
  const std::vector<std::string> full = {
      header,
      "The following StateError was thrown while dispatching notifications for ValueNotifier<int>:",
      "The widget broke.",
      "",
      "When the exception was thrown, this was the stack:",
      "#0      ferrane::Widget::build()+0x1c (/app/dockui)",
      "#2      ferrane::Screen::paint(int)+0x10 (/app/dockui)",
      "(elided 3 frames from package toolkit_runtime)",
      "",
      "The ValueNotifier<int> sending notification was:",
      "  ValueNotifier<int>#0a1b2(3)",
      Line("\u2550", 100),
  };
  EXPECT_EQ(print_.lines(), full);
  EXPECT_EQ(SkeinError::errorCount(), 1);

  // A thrown string of two lines, the first indented: the summary keeps the first line alone and
  // trims its leading blanks.
  SkeinError::dumpErrorToConsole(ListenerFailure(std::make_exception_ptr(std::string("  first line\nsecond"))));
  EXPECT_EQ(print_.lines().back(), "Another exception was thrown: first line");
  EXPECT_EQ(print_.lines().size(), full.size() + 1);

  // The same details object is rendered a second time and must give the same text, although two
  // errors were counted before it.
  SkeinError::dumpErrorToConsole(failure, /*forceReport=*/true);
  std::vector<std::string> forced(print_.lines().begin() + static_cast<long>(full.size() + 1), print_.lines().end());
  EXPECT_EQ(forced, full);
  // The summarised report and the forced one count as well, not just the first.
  EXPECT_EQ(SkeinError::errorCount(), 3);
}

TEST_F(ErrorReportTest, NumbersAndToolkitAssertionsHaveTheirOwnWording) {
  SkeinError::dumpErrorToConsole(ListenerFailure(std::make_exception_ptr(42), std::nullopt));
  EXPECT_EQ(print_.lines()[1], "The number 42 was thrown while dispatching notifications for ValueNotifier<int>.");
  EXPECT_EQ(print_.lines()[2], "");  // straight on to the collector: no stack
  size_t before = print_.lines().size();
  // Both frames are toolkit code, which brings the paragraph asking for a bug report; the ferrane
  // frame used further down does not. Neither frame is elided here. No collector is given, so the
  // closing rule directly follows the stack.
  auto assertion = SkeinErrorDetails(
      std::make_exception_ptr(toolkit::AssertionError("size is negative")),
      StackTrace::FromText("#0      toolkit::Error::Error(toolkit::ErrorKind, std::string)+0x1 (/app/dockui)\n"
                           "#1      toolkit::RenderBox::layout()+0x2 (/app/dockui)\n"),
      "rendering library", "during layout");
  // Forced, since the number above already used up the one full report.
  SkeinError::dumpErrorToConsole(assertion, true);
  std::vector<std::string> lines(print_.lines().begin() + static_cast<long>(before), print_.lines().end());
  const std::vector<std::string> expected = {
      "The following assertion was thrown during layout:",
      "size is negative",
      "AssertionError",
      "",
      "Either the assertion indicates an error in the framework itself, or we should provide substantially",
      "more information in this error message to help you determine and fix the underlying cause.",
      "In either case, please report this assertion by filing a bug:",
      std::string("  ") + "https://issues.example.org/dockui",
      "",
      "When the exception was thrown, this was the stack:",
      "#0      toolkit::Error::Error(toolkit::ErrorKind, std::string)+0x1 (/app/dockui)",
      "#1      toolkit::RenderBox::layout()+0x2 (/app/dockui)",
      Line("\u2550", 100),
  };
  // Guards the iterator arithmetic below, which steps over the header line and would be invalid on
  // an empty vector.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
  // An assertion of the app's own code does not ask for a bug report.
  before = print_.lines().size();
  // The empty context must leave no gap: the sentence ends in "was thrown:".
  SkeinError::dumpErrorToConsole(
      SkeinErrorDetails(std::make_exception_ptr(toolkit::AssertionError("mine")),
                        StackTrace::FromText("#0      ferrane::Feature::run()+0x2 (/app/dockui)\n"), "feature", ""),
      true);
  // Starts at `before`, because the toolkit assertion's own lines do contain the phrase.
  for (size_t i = before; i < print_.lines().size(); ++i) {
    EXPECT_EQ(print_.lines()[i].find("filing a bug"), std::string::npos);
  }
  EXPECT_EQ(print_.lines()[before + 1], "The following assertion was thrown:");
}

// A thrown type that is no exception and offers no text. Reports fall back to its type name,
// written without the enclosing namespaces.
struct Gadget {};

// Messages lose trailing white space, and an assertion adds its type name on a line of its own, or
// alone if the message is empty. Numbers, plain objects and blank strings are indented by two
// blanks instead.
TEST_F(ErrorReportTest, ExceptionTextsByWhatWasThrown) {
  struct Case {
    std::exception_ptr thrown;
    std::string text;
  } cases[] = {
      {std::make_exception_ptr(toolkit::AssertionError("must be positive  ")), "must be positive\nAssertionError"},
      {std::make_exception_ptr(toolkit::AssertionError("")), "AssertionError"},
      {std::make_exception_ptr(std::string("plain text \n\n")), "plain text"},
      {std::make_exception_ptr(toolkit::ArgumentError("bad", "size")), "ArgumentError (size): bad"},
      {std::make_exception_ptr(std::runtime_error("native failure")), "native failure"},
      {std::make_exception_ptr(7), "  7"},
      {std::make_exception_ptr(2.5), "  2.5"},
      {std::make_exception_ptr(Gadget()), "  Instance of 'Gadget'"},
      {std::make_exception_ptr(std::string("")), "  <no message available>"},
      {std::make_exception_ptr(std::string(" \n ")), "  <no message available>"},
  };
  for (const Case& c : cases) {
    // No stack and no context, so the result depends on the thrown value alone.
    SkeinErrorDetails details(c.thrown, std::nullopt, "lib", "");
    EXPECT_EQ(details.exceptionAsString(), c.text);
  }
  // Building details and asking for their text does not count as a report, so this first dump is
  // still a full one.
  SkeinErrorDetails details(std::make_exception_ptr(Gadget()), std::nullopt, "test library", "");
  SkeinError::dumpErrorToConsole(details);
  EXPECT_EQ(print_.lines()[1], "The following Gadget object was thrown:");
  EXPECT_EQ(print_.lines()[2], "  Instance of 'Gadget'");
}

// The order differs from the console report: here the collector's text comes before the stack,
// there are no blank lines, and the text has no newline at its end.
TEST_F(ErrorReportTest, TheDetailsTextFormCollectsEverything) {
  auto details = ListenerFailure(std::make_exception_ptr(toolkit::StateError("The widget broke.")));
  EXPECT_EQ(details.toString(),
            "Error caught by foundation library, thrown while dispatching notifications for ValueNotifier<int>.\n"
            "StateError: The widget broke.\n"
            "The ValueNotifier<int> sending notification was:\n"
            "  ValueNotifier<int>#0a1b2(3)\n"
            "#0      ferrane::Widget::build()+0x1c (/app/dockui)\n"
            "#2      ferrane::Screen::paint(int)+0x10 (/app/dockui)\n"
            "(elided 3 frames from package toolkit_runtime)");
  // With an empty context the ", thrown ..." part vanishes, and without stack or collector nothing
  // follows the exception text.
  SkeinErrorDetails bare(std::make_exception_ptr(std::string("x")), std::nullopt, "lib", "");
  EXPECT_EQ(bare.toString(), "Error caught by lib.\nx");
}

// Elided frames are replaced by one summary placed last, wherever they stood. Their origins are
// listed alphabetically rather than in frame order, joined by "and" for two and by commas for
// more; a single frame is spelled "one frame".
TEST_F(ErrorReportTest, TheStackFilterSummarisesWhatItElides) {
  const std::string app = "#0      ferrane::App::run()+0x1 (/app/dockui)";
  const std::string loop = "#1      toolkit::Isolate::runTask(toolkit::Zone*)+0x2 (/app/dockui)";
  // The function text opens with a return type and has blanks and commas in its template
  // arguments, yet the frame must still be recognised as one of the run time.
  const std::string then =
      "#2      toolkit::Future<void> toolkit::internal::ThenImpl<void, int, F>(toolkit::Future<int>, F)+0x3 (/app/dockui)";
  const std::string assertion = "#3      toolkit::AssertionError::AssertionError(std::string)+0x4 (/app/dockui)";
  const std::string clock = "#4      toolkit::VirtualClock::advance(long)+0x5 (/app/dockui)";
  const std::string trace = "#5      toolkit::StackTrace::Current(int)+0x6 (/app/dockui)";
  // A frame that does not parse is kept as it is, never elided.
  const std::string remote = "remote frame without our form";
  struct Case {
    std::vector<std::string> frames;
    std::vector<std::string> filtered;
  } cases[] = {
      {{app, remote}, {app, remote}},
      {{app, loop}, {app, "(elided one frame from package toolkit_runtime)"}},
      {{loop, then, app}, {app, "(elided 2 frames from package toolkit_runtime)"}},
      {{assertion, app, loop, then}, {app, "(elided 3 frames from class AssertionError and package toolkit_runtime)"}},
      {{trace, assertion, clock, loop},
       {"(elided 4 frames from class AssertionError, class VirtualClock, package stack_trace, and package "
        "toolkit_runtime)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SkeinError::defaultStackFilter(c.frames), c.filtered);
}

// The width is inclusive and counts characters: "    indent when they" is exactly 20 and fits,
// while "    keep their indent" would be 21. The accented pair is 7 characters but 11 bytes and
// fits in 8. Continuation lines are indented by four in the list cases, a line marked # is not
// wrapped, and a word longer than the width is left whole.
TEST_F(ErrorReportTest, WordWrapKeepsIndentsAndWholeWords) {
  struct Case {
    std::string message;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 40, {"short"}},
      {"  - the quick brown fox jumps over the lazy dog and runs far away", 40,
       {"  - the quick brown fox jumps over the", "    lazy dog and runs far away"}},
      {"12. numbered items keep their indent when they wrap", 20,
       {"12. numbered items", "    keep their", "    indent when they", "    wrap"}},
      {"  # a heading line that is far longer than the width", 10,
       {"  # a heading line that is far longer than the width"}},
      {"tiny supercalifragilisticexpialidocious end", 10, {"tiny", "supercalifragilisticexpialidocious", "end"}},
      {"\u00e9t\u00e9 \u00e9t\u00e9 \u00e9t\u00e9", 8, {"\u00e9t\u00e9 \u00e9t\u00e9", "\u00e9t\u00e9"}},
      {std::string(50, ' '), 10, {std::string(50, ' ')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(debugWordWrap(c.message, c.width), c.lines);
  }
}

TEST_F(ErrorReportTest, AHugeLinePrintsAtOnceAndTheNextLinesWaitASecond) {
  std::string huge(30000, 'x');
  // One call with two newlines makes three lines. The first alone exceeds a second's allowance of
  // 12288, yet it is neither split nor delayed.
  debugPrintThrottled(huge + "\nnext\nlast");
  ASSERT_EQ(print_.lines().size(), 1u);
  EXPECT_EQ(print_.lines()[0].size(), 30000u);
  // One millisecond short of the pause, so nothing more may have come out.
  isolate_.advance(toolkit::Milliseconds(999));
  EXPECT_EQ(print_.lines().size(), 1u);
  isolate_.advance(toolkit::Milliseconds(1));
  EXPECT_EQ(print_.lines(), (std::vector<std::string>{huge, "next", "last"}));
  // Lines printed while a print is pending queue behind it, never ahead.
  debugPrintThrottled(huge);
  debugPrintThrottled("queued");
  // Long enough for the pause after the huge line to end, whatever was still pending before it.
  isolate_.advance(toolkit::Seconds(5));
  EXPECT_EQ(print_.lines().back(), "queued");
}

// The line of error `index`: 100 bytes, numbered so that order shows.
std::string Numbered(int index) {
  // The padding shrinks as the number grows: "error 7 " is 8 bytes and gets 92 x's. The unsigned
  // subtraction cannot wrap, since an int's digits keep the prefix far below 100.
  std::string line = "error " + std::to_string(index) + " ";
  return line + std::string(100 - line.size(), 'x');
}

// 30 lines every 100 ms for 30 s: 30000 characters a second where 12288 print.
// What waits is bounded, so the printing ends soon after the errors stop; the
// lines left out are told, and the lines that print keep their order.
TEST_F(ErrorReportTest, AnErrorRepeatedFasterThanThePrintRateIsCutWithALineThatCountsWhatWasLeftOut) {
  // Serves both as the index of the next line and as the total, 300 * 30 = 9000 at the end.
  int sent = 0;
  for (int frame = 0; frame < 300; ++frame) {
    for (int i = 0; i < 30; ++i) debugPrintThrottled(Numbered(sent++));
    isolate_.advance(toolkit::Milliseconds(100));
  }
  // What waits is ten seconds of output at most.
  isolate_.advance(toolkit::Seconds(11));
  const size_t printedBy = print_.lines().size();
  // A further minute must add nothing, which shows that the queue is really empty and not just
  // slow.
  isolate_.advance(toolkit::Seconds(60));
  EXPECT_EQ(print_.lines().size(), printedBy);

  int printed = 0, leftOut = 0, notes = 0, last = -1;
  for (const std::string& line : print_.lines()) {
    size_t count = 0;
    if (line.rfind("error ", 0) == 0) {
      // Skips the six characters of "error "; stoi then stops at the blank before the padding.
      const int index = std::stoi(line.substr(6));
      // Strictly rising: gaps are fine where lines were dropped, repeats and swaps are not.
      EXPECT_GT(index, last);
      last = index;
      ++printed;
    } else if (std::sscanf(line.c_str(), "%zu lines were not printed: more than 122880 bytes were waiting.", &count) ==
               1) {
      leftOut += static_cast<int>(count);
      ++notes;
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  // Each line is either printed or counted in a note, so none is lost silently.
  EXPECT_EQ(printed + leftOut, sent);
  // The flood must overflow: 900000 bytes are sent, while 30 seconds of printing plus a full queue
  // account for roughly 490000.
  EXPECT_GT(notes, 0);
  // One note per filling of the queue, not one per refused line.
  EXPECT_LT(notes, 10);
}

// Errors that come while nothing prints (the clock does not move) keep at most
// the queue's bound, whatever their number.
TEST_F(ErrorReportTest, ThePrintQueueStaysWithinItsBound) {
  // Runs in a child process, so that the peak measured is that of this flood and not of earlier
  // tests.
  const systest::ChildResult result = systest::RunInChild([] {
    for (int i = 0; i < 400000; ++i) debugPrintThrottled(Numbered(i));
    return 0;
  });
  // Checked first, because the memory figure of a child that failed would prove nothing.
  ASSERT_TRUE(result.ok()) << result.Describe();
  // 40 MB of lines; the queue holds 120 KB of them.
  EXPECT_LT(result.PeakMemoryGrowth(), uint64_t{4} << 20) << result.Describe();
}

TEST_F(ErrorReportTest, DebugPrintIsReplaceableAndWrapsWhenAsked) {
  std::vector<std::string> mine;
  // The replacement ignores the wrap width. It captures `mine` by reference, so the previous
  // function has to be put back before the vector goes out of scope.
  auto previous = setDebugPrint([&](const std::string& message, std::optional<size_t>) { mine.push_back(message); });
  debugPrint("to mine");
  setDebugPrint(previous);
  // "one two" is 7 characters and fits in 8; adding " three" would make 13.
  debugPrint("one two three", 8);
  EXPECT_EQ(mine, std::vector<std::string>{"to mine"});
  EXPECT_EQ(print_.lines(), (std::vector<std::string>{"one two", "three"}));
  // Without a hook, reports are dropped.
  SkeinError::setOnError(nullptr);
  SkeinError::reportError(SkeinErrorDetails(std::make_exception_ptr(1), std::nullopt, "lib", ""));
  // Still the two wrapped lines: the dropped report printed nothing.
  EXPECT_EQ(print_.lines().size(), 2u);
}

}  // namespace
}  // namespace ferrane
