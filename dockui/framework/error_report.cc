/*
 * Turns caught errors into text and console reports and prints them at a limited rate. A report
 * goes from reportError() to the isolate's hook, by default dumpErrorToConsole(), which classifies
 * the exception, filters the stack and hands each part to debugPrint(). Unless that function is
 * replaced, debugPrintThrottled() splits and wraps the text into a queue that PrintTask() empties,
 * at once or later on a timer. The hook, error count, print function and queue sit in one
 * ReportState reached through State(), so earlier reports decide whether the next prints in full
 * or as one line.
 */
#include "dockui/framework/error_report.h"

#include <cxxabi.h>

#include <algorithm>
#include <deque>
#include <map>
#include <typeinfo>

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"

#ifndef FERRANE_ISSUE_TRACKER
// The guard lets a build define its own tracker; the value is joined to string text, so it must be
// a string literal.
#define FERRANE_ISSUE_TRACKER "https://issues.example.org/dockui"
#endif

namespace ferrane {
namespace {

constexpr size_t kWrapWidth = 100;
constexpr size_t kPrintLimitPerSecond = 12 * 1024;
// The queue limit lives in the header and the rate here; this ties them, 10 * 12288 = 122880, so
// changing one alone fails to compile.
static_assert(kPrintQueueBytes == 10 * kPrintLimitPerSecond);
// One character on screen but three bytes in UTF-8, which is why line widths are measured with
// CharacterCount() and not size().
constexpr char kDoubleLine[] = "\u2550";  // "═"

// ---- Text helpers ------------------------------------------------------------

std::string TrimRight(std::string text) {
  // For text made up only of blanks the search finds nothing, and erasing from 0 leaves an empty
  // string.
  size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Strips spaces only, not tabs or line ends.
std::string TrimLeft(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

// With 0 as the last position to try, rfind() tests the front of the text alone instead of
// searching through it.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The result has at least one element: "" gives {""}, and "a\n" gives {"a", ""}. Callers rely on
// this to take element 0 and to print a blank line for a leading "\n".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Code points of UTF-8 text; a stray byte counts as one.
std::u32string Decode(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 110 means 2, 1110 means 3, 11110 means
    // 4. Anything else at or above 0x80 is a stray byte of length 1.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is taken byte by byte, so the loop below never
    // reads past the end.
    if (i + length > text.size()) length = 1;
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. For E2 95 90 the value grows from 0x2 to 0x95 to 0x2550.
    char32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Writes the code points in [from, to) back as UTF-8. The bounds are indexes into the decoded
// text, not byte offsets, and `to` must not exceed its size.
std::string Encode(const std::u32string& text, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one for each
// character, without decoding.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// ---- What was thrown -------------------------------------------------------------

enum class ThrownKind { kAssertion, kError, kText, kNumber, kObject };

// What Classify() learned about an exception. The kind selects the layout in exceptionAsString()
// and the wording of the console report.
struct Thrown {
  ThrownKind kind;
  std::string text;      // the full text form
  std::string typeName;  // empty for texts
  std::string message;   // of an assertion
};

// Rethrows the exception to find its type. The first matching handler wins, so the narrower types
// must stay above the wider ones, or an assertion could be reported as a plain error.
Thrown Classify(const std::exception_ptr& exception) {
  // An empty exception_ptr must not be rethrown, so it is reported as an object of type Null.
  if (!exception) return {ThrownKind::kObject, "null", "Null", {}};
  try {
    std::rethrow_exception(exception);
  } catch (const toolkit::AssertionError& e) {
    return {ThrownKind::kAssertion, e.toString(), e.typeName(), e.message()};
  } catch (const toolkit::Error& e) {
    return {ThrownKind::kError, e.toString(), e.typeName(), {}};
  } catch (const std::exception& e) {
    return {ThrownKind::kError, e.what(), toolkit::ShortTypeName(typeid(e)), {}};
  } catch (const std::string& text) {
    return {ThrownKind::kText, text, {}, {}};
  } catch (const char* text) {
    return {ThrownKind::kText, text == nullptr ? "null" : text, {}, {}};
  } catch (int n) {
    // Handlers do not convert between number types, so each one needs its own; a thrown float or
    // unsigned value falls through to the last handler.
    return {ThrownKind::kNumber, std::to_string(n), "int", {}};
  } catch (long n) {
    return {ThrownKind::kNumber, std::to_string(n), "int", {}};
  } catch (long long n) {
    return {ThrownKind::kNumber, std::to_string(n), "int", {}};
  } catch (double n) {
    return {ThrownKind::kNumber, toolkit::FormatDouble(n), "double", {}};
  } catch (...) {
    // The ABI call gives the type of an exception no handler above could name. It can be null for
    // an exception from another language, hence the fallback name.
    const std::type_info* type = abi::__cxa_current_exception_type();
    std::string name = type != nullptr ? toolkit::ShortTypeName(*type) : "Object";
    return {ThrownKind::kObject, "Instance of '" + name + "'", name, {}};
  }
}

// ---- Stack frames ------------------------------------------------------------------

// The qualified function name of a "#<n>      <function>+0x.. (<binary>)" line;
// empty for lines of another form.
std::string FrameFunction(const std::string& line) {
  // An empty result means the line is no stack frame: ElidedUnder() then keeps the line, and
  // RaisedInsideToolkit() gives up.
  if (line.empty() || line[0] != '#') return {};
  size_t start = line.find_first_of(' ');
  if (start == std::string::npos) return {};
  start = line.find_first_not_of(' ', start);
  if (start == std::string::npos) return {};
  // The name ends at the first "(" outside template arguments; it begins after
  // the last blank before that (a template function's return type comes first).
  int depth = 0;
  // For "#1      void app::Run<int>(int)+0x1c (app)" the blank after "void" moves nameStart to
  // "app", the brackets around "int" raise and lower the depth, and the first "(" ends the name:
  // "app::Run<int>".
  size_t nameStart = start;
  for (size_t i = start; i < line.size(); ++i) {
    char c = line[i];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (depth == 0 && c == ' ') nameStart = i + 1;
    // The "+" ends names that carry no parameter list, such as "main+0x1c".
    if (depth == 0 && (c == '(' || c == '+')) return line.substr(nameStart, i - nameStart);
  }
  return line.substr(nameStart);
}

// What a frame is elided under, or nothing when it is kept.
std::optional<std::string> ElidedUnder(const std::string& function) {
  // These are plain prefixes. An entry ending in "::" or "<" matches one class or template, while
  // one such as "toolkit::Delayed" also matches every longer name that begins with it.
  static const char* const kRuntime[] = {
      "toolkit::Isolate::",   "toolkit::Timer::",           "toolkit::Zone::",
      "toolkit::Future<",     "toolkit::Completer<",        "toolkit::internal::",
      "toolkit::AsyncLock::", "toolkit::ScheduleMicrotask", "toolkit::Delayed",
      "toolkit::WaitAll",     "toolkit::RunZoned",          "toolkit::RunUntilComplete",
      "toolkit::MakeFuture",  "std::coroutine_handle",
  };
  static const std::pair<const char*, const char*> kClasses[] = {
      {"toolkit::AssertionError::", "class AssertionError"},
      {"toolkit::VirtualClock::", "class VirtualClock"},
      {"toolkit::FrameCallbackEntry::", "class FrameCallbackEntry"},
  };
  if (function.empty()) return std::nullopt;
  if (StartsWith(function, "toolkit::StackTrace::")) return "package stack_trace";
  for (const auto& [prefix, name] : kClasses) {
    if (StartsWith(function, prefix)) return name;
  }
  for (const char* prefix : kRuntime) {
    if (StartsWith(function, prefix)) return "package toolkit_runtime";
  }
  return std::nullopt;
}

std::vector<std::string> StackLines(const toolkit::StackTrace& stack) {
  std::string text = TrimRight(stack.toString());
  if (text.empty()) return {};
  return SplitLines(text);
}

// Whether an assertion's stack begins in the toolkit's own code.
bool RaisedInsideToolkit(const std::optional<toolkit::StackTrace>& stack) {
  // Without a stack the origin is unknown, and the answer is no, so the report does not ask for a
  // bug to be filed.
  if (!stack) return false;
  for (const std::string& line : StackLines(*stack)) {
    std::string function = FrameFunction(line);
    if (function.empty()) return false;
    // Frames of the error's own construction lie on top of the stack and say nothing about who
    // raised it. The first frame past them decides.
    if (StartsWith(function, "toolkit::Error::") || StartsWith(function, "toolkit::AssertionError::") ||
        StartsWith(function, "toolkit::StackTrace::")) {
      continue;
    }
    return StartsWith(function, "toolkit::");
  }
  return false;
}

// ---- Per-isolate state -------------------------------------------------------------

struct ReportState {
  // The default hook is a lambda because dumpErrorToConsole() takes a second parameter, which the
  // hook's signature has no room for.
  SkeinError::Hook hook = [](const SkeinErrorDetails& details) { SkeinError::dumpErrorToConsole(details); };
  int errorCount = 0;
  DebugPrintCallback print;

  // The throttled print. `queuedBytes` counts each queued line with its end;
  // `droppedLines` the lines refused since the queue last filled.
  std::deque<std::string> queue;
  // Measured in bytes, while printedThisSecond counts characters; the queue limit and the rate
  // limit use different units.
  size_t queuedBytes = 0;
  size_t droppedLines = 0;
  bool stopwatchRunning = false;
  toolkit::Duration stopwatchBase{0};
  toolkit::Instant stopwatchStart{0};
  size_t printedThisSecond = 0;
  bool printScheduled = false;
  std::optional<toolkit::Completer<void>> drained;
  toolkit::Timer printTimer;

  toolkit::Duration stopwatchElapsed(toolkit::Instant now) const {
    return stopwatchBase + (stopwatchRunning ? now - stopwatchStart : toolkit::Duration(0));
  }
};

ReportState& State() { return toolkit::Isolate::Current().attachment<ReportState>(); }

// Prints what the current second still allows, then either notes that the queue is empty or sets a
// timer for the rest. It is called directly when new lines arrive and by that timer.
void PrintTask() {
  ReportState& state = State();
  toolkit::Instant now = toolkit::Isolate::Current().now();
  state.printScheduled = false;
  // Calls that empty the queue at once share a budget until the stopwatch passes one second. Three
  // lines of 5000 characters in one second all print, since the count is 0, 5000 and 10000 before
  // each; a fourth finds 15000 and waits.
  if (state.stopwatchElapsed(now) > toolkit::Seconds(1)) {
    state.stopwatchRunning = false;
    state.stopwatchBase = toolkit::Duration(0);
    state.printedThisSecond = 0;
  }
  while (true) {
    // The budget is tested before a line, not against its length, so a line that starts under the
    // limit prints whole even if it overshoots.
    while (state.printedThisSecond < kPrintLimitPerSecond && !state.queue.empty()) {
      std::string line = std::move(state.queue.front());
      state.queue.pop_front();
      // Must mirror the size() + 1 added on queueing, or the queue would seem to fill up or run
      // below zero.
      state.queuedBytes -= line.size() + 1;
      state.printedThisSecond += CharacterCount(line);
      toolkit::Print(line);
    }
    if (!state.queue.empty() || state.droppedLines == 0) break;
    // What the queue held when it filled has printed: one line says what it
    // refused meanwhile, and it takes lines again.
    std::string note = std::to_string(state.droppedLines) + " lines were not printed: more than " +
                       std::to_string(kPrintQueueBytes) + " bytes were waiting.";
    // Clearing the count lets debugPrintThrottled() accept lines again and makes this loop end.
    // The note goes through the queue like other lines, so it may itself wait for the next second.
    state.droppedLines = 0;
    state.queuedBytes += note.size() + 1;
    state.queue.push_back(std::move(note));
  }
  if (state.queue.empty()) {
    // Restarts only after a reset, so later calls within the same second do not extend the period
    // being measured.
    if (!state.stopwatchRunning) {
      state.stopwatchRunning = true;
      state.stopwatchStart = now;
    }
    if (state.drained) {
      state.drained->complete();
      state.drained.reset();
    }
  } else {
    state.printScheduled = true;
    // The timer waits a full second, so the next run starts with a fresh budget. The stopwatch
    // cannot do this: it is started only when the queue empties, and a long backlog would
    // otherwise stall.
    state.printedThisSecond = 0;
    state.printTimer = toolkit::Timer::Run(toolkit::Seconds(1), PrintTask);
    if (!state.drained) state.drained.emplace();
  }
}

}  // namespace

// ---- SkeinErrorDetails -------------------------------------------------------------

SkeinErrorDetails::SkeinErrorDetails(std::exception_ptr exception, std::optional<toolkit::StackTrace> stack,
                                     std::string library, std::string context,
                                     InformationCollector informationCollector, bool silent)
    : exception_(std::move(exception)),
      stack_(std::move(stack)),
      library_(std::move(library)),
      context_(std::move(context)),
      collector_(std::move(informationCollector)),
      silent_(silent) {}

// Assertions are rearranged so that their message comes first, and numbers and other objects are
// indented by two blanks. Errors and texts are used as they are.
std::string SkeinErrorDetails::exceptionAsString() const {
  Thrown thrown = Classify(exception_);
  std::string text;
  switch (thrown.kind) {
    case ThrownKind::kAssertion: {
      const std::string& full = thrown.text;
      const std::string& message = thrown.message;
      // Applies when the full text ends in the message after ": ". With "Check failed: bad size"
      // and the message "bad size", position is 22 - 8 = 14, and the result is "bad size", a line
      // end, then "Check failed". In other cases the full text is kept.
      if (message != full && message.size() < full.size() &&
          full.compare(full.size() - message.size(), message.size(), message) == 0) {
        size_t position = full.size() - message.size();
        if (position > 2 && full.compare(position - 2, 2, ": ") == 0) {
          text = TrimRight(message) + "\n" + full.substr(0, position - 2);
        }
      }
      if (text.empty()) text = full;
      break;
    }
    case ThrownKind::kText:
    case ThrownKind::kError:
      text = thrown.text;
      break;
    case ThrownKind::kNumber:
    case ThrownKind::kObject:
      text = "  " + thrown.text;
      break;
  }
  text = TrimRight(text);
  // Keeps the result from being empty, so the console report has a first line to show.
  return text.empty() ? "  <no message available>" : text;
}

std::string SkeinErrorDetails::toString() const {
  std::string out = "Error caught by " + library_;
  if (!context_.empty()) out += ", thrown " + context_;
  out += ".\n" + exceptionAsString() + "\n";
  if (collector_) {
    std::string buffer;
    collector_(buffer);
    out += buffer;
    // Closes the collector's last line so that the first stack frame does not run on from it.
    if (!buffer.empty() && buffer.back() != '\n') out += "\n";
  }
  if (stack_) {
    for (const std::string& line : SkeinError::defaultStackFilter(StackLines(*stack_))) out += line + "\n";
  }
  return TrimRight(out);
}

// ---- SkeinError ----------------------------------------------------------------------

const SkeinError::Hook& SkeinError::onError() { return State().hook; }

SkeinError::Hook SkeinError::setOnError(Hook hook) {
  // After the swap the parameter holds the previous hook, so a caller can put it back later by
  // passing in what it got.
  std::swap(hook, State().hook);
  return hook;
}

void SkeinError::reportError(const SkeinErrorDetails& details) {
  Hook hook = State().hook;  // a copy: the hook may replace itself
  if (hook) hook(details);
}

int SkeinError::errorCount() { return State().errorCount; }

void SkeinError::dumpErrorToConsole(const SkeinErrorDetails& details, bool forceReport) {
  ReportState& state = State();
  // The full layout is for the first report on the isolate or a forced one. Later reports shrink
  // to one line, but they still count.
  if (state.errorCount > 0 && !forceReport) {
    debugPrint("Another exception was thrown: " + TrimLeft(SplitLines(details.exceptionAsString())[0]));
    ++State().errorCount;
    return;
  }
  std::string header = "\u2550\u2550\u2561 EXCEPTION CAUGHT BY " + details.library() + " \u255E";
  // Changes only ASCII letters; the bytes of the box characters and of other non-ASCII text pass
  // through untouched.
  std::transform(header.begin(), header.end(), header.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  size_t headerWidth = CharacterCount(header);
  // Fills the header up to 100 columns: for "foundation library" it is 44 characters wide, so 56
  // are added. The comparison keeps the unsigned subtraction from wrapping round when the library
  // name is long.
  debugPrint(header + Repeat(kDoubleLine, headerWidth < kWrapWidth ? kWrapWidth - headerWidth : 0));

  std::string verb = "thrown" + (details.context().empty() ? std::string() : " " + details.context());
  Thrown thrown = Classify(details.exception());
  if (thrown.kind == ThrownKind::kNumber) {
    debugPrint("The number " + thrown.text + " was " + verb + ".", kWrapWidth);
  } else {
    std::string kind = thrown.kind == ThrownKind::kAssertion ? "assertion"
                       : thrown.kind == ThrownKind::kText    ? "message"
                       : thrown.kind == ThrownKind::kError   ? thrown.typeName
                                                             : thrown.typeName + " object";
    std::string message = details.exceptionAsString();
    // The type is already named in the sentence, so its prefix is cut from the message:
    // "StateError: bad" becomes "The following StateError was thrown:" followed by "bad".
    if (!thrown.typeName.empty() && StartsWith(message, thrown.typeName + ": ")) {
      message = message.substr(thrown.typeName.size() + 2);
    }
    debugPrint("The following " + kind + " was " + verb + ":\n" + message, kWrapWidth);
  }
  if (thrown.kind == ThrownKind::kAssertion && RaisedInsideToolkit(details.stack())) {
    debugPrint(
        "\nEither the assertion indicates an error in the framework itself, or we should provide substantially "
        "more information in this error message to help you determine and fix the underlying cause.",
        kWrapWidth);
    debugPrint("In either case, please report this assertion by filing a bug:", kWrapWidth);
    // Printed without a wrap width so that the tracker's address stays on one line.
    debugPrint(std::string("  ") + FERRANE_ISSUE_TRACKER);
  }
  if (details.stack()) {
    debugPrint("\nWhen the exception was thrown, this was the stack:", kWrapWidth);
    for (const std::string& line : defaultStackFilter(StackLines(*details.stack()))) debugPrint(line, kWrapWidth);
  }
  if (details.informationCollector()) {
    std::string buffer;
    details.informationCollector()(buffer);
    debugPrint("\n" + TrimRight(buffer), kWrapWidth);
  }
  debugPrint(Repeat(kDoubleLine, kWrapWidth));
  // Counted after the whole report, so a collector that throws midway leaves the count alone and
  // the next report still prints in full.
  ++State().errorCount;
}

// Keeps the remaining frames in order and adds one summary line at the end. Lines that are not
// frames are kept too.
std::vector<std::string> SkeinError::defaultStackFilter(const std::vector<std::string>& frames) {
  std::vector<std::string> kept;
  // The keys are the group names, so several frames of one group give a single name in the
  // summary.
  std::map<std::string, int> elided;  // sorted names
  int skipped = 0;
  for (const std::string& frame : frames) {
    std::optional<std::string> under = ElidedUnder(FrameFunction(frame));
    if (!under) {
      kept.push_back(frame);
      continue;
    }
    ++elided[*under];
    ++skipped;
  }
  // With one skipped frame the map holds exactly one name, so begin() is that name.
  if (skipped == 1) {
    kept.push_back("(elided one frame from " + elided.begin()->first + ")");
  } else if (skipped > 1) {
    std::vector<std::string> names;
    for (const auto& entry : elided) names.push_back(entry.first);
    // The "and" is joined to the last name before the separators go in: two names read "A and B",
    // three read "A, B, and C".
    if (names.size() > 1) names.back() = "and " + names.back();
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) joined += names.size() > 2 ? ", " : " ";
      joined += names[i];
    }
    kept.push_back("(elided " + std::to_string(skipped) + " frames from " + joined + ")");
  }
  return kept;
}

// ---- Printing ------------------------------------------------------------------------

void debugPrint(const std::string& message, std::optional<size_t> wrapWidth) {
  // A copy, so that a callback which calls setDebugPrint() does not destroy itself while running.
  DebugPrintCallback print = State().print;
  if (print) {
    print(message, wrapWidth);
  } else {
    debugPrintThrottled(message, wrapWidth);
  }
}

DebugPrintCallback setDebugPrint(DebugPrintCallback callback) {
  std::swap(callback, State().print);
  return callback;
}

void debugPrintThrottled(const std::string& message, std::optional<size_t> wrapWidth) {
  ReportState& state = State();
  // A line is taken while the queue holds less than the limit (so a line
  // longer than the limit still prints whole); once it is full, every line is
  // refused until the queue has printed what it holds.
  auto enqueue = [&state](std::string line) {
    // Once a line has been refused, the rest are refused too, even when space frees up. Otherwise
    // lines would slip in among the missing ones, and the note could not stand where the gap is.
    if (state.droppedLines > 0 || state.queuedBytes >= kPrintQueueBytes) {
      ++state.droppedLines;
      return;
    }
    state.queuedBytes += line.size() + 1;
    state.queue.push_back(std::move(line));
  };
  for (const std::string& line : SplitLines(message)) {
    if (wrapWidth) {
      for (std::string& piece : debugWordWrap(line, *wrapWidth)) enqueue(std::move(piece));
    } else {
      enqueue(line);
    }
  }
  // While a timer is pending the lines just wait for it. Running the task now would spend the next
  // second's budget early and set a second timer.
  if (!state.printScheduled) PrintTask();
}

// Works on code points so that widths count characters and no character is cut apart. The loop
// remembers the last word end that still fitted and breaks there once the next word goes past the
// width.
std::vector<std::string> debugWordWrap(const std::string& text, size_t width) {
  std::u32string message = Decode(text);
  size_t firstNonBlank = message.find_first_not_of(U' ');
  // The "#" test keeps stack frames on one line although the console report passes them with a
  // wrap width.
  if (message.size() < width || (firstNonBlank != std::u32string::npos && message[firstNonBlank] == U'#')) {
    return {text};
  }
  // The indent: blanks, then optionally "- ", "+ ", "* " or digits and ".", ")"
  // or ":" followed by a blank.
  size_t indent = 0;
  while (indent < message.size() && message[indent] == U' ') ++indent;
  // The blank after the marker is required, so text that begins with "-5" is not taken for a list
  // item.
  if (indent + 1 < message.size() && (message[indent] == U'-' || message[indent] == U'+' || message[indent] == U'*') &&
      message[indent + 1] == U' ') {
    indent += 2;
  } else {
    size_t digits = indent;
    while (digits < message.size() && message[digits] >= U'0' && message[digits] <= U'9') ++digits;
    if (digits > indent && digits + 1 < message.size() &&
        (message[digits] == U'.' || message[digits] == U')' || message[digits] == U':') && message[digits + 1] == U' ') {
      // For "12. text" the digits end at 2 and the indent becomes 4, the column where the text
      // starts.
      indent = digits + 2;
    }
  }
  // Blanks only: continuation lines align under the text, and the list marker is not repeated.
  const std::string prefix(indent, ' ');
  std::vector<std::string> lines;
  // Moves from blanks to a word to the break after it. Only kAtBreak emits lines, and it can run
  // twice at the same index when the word there is carried over to a new line.
  enum class Mode { kInSpace, kInWord, kAtBreak } mode = Mode::kInSpace;
  size_t start = 0;
  size_t lengthBase = 0;  // start - prefix length, for lines after the first
  size_t index = indent;
  size_t lastWordStart = 0;
  constexpr size_t kNoWordEnd = static_cast<size_t>(-1);
  size_t lastWordEnd = kNoWordEnd;
  bool addPrefix = false;
  while (true) {
    switch (mode) {
      case Mode::kInSpace:
        while (index < message.size() && message[index] == U' ') ++index;
        lastWordStart = index;
        mode = Mode::kInWord;
        break;
      case Mode::kInWord:
        while (index < message.size() && message[index] != U' ') ++index;
        mode = Mode::kAtBreak;
        break;
      case Mode::kAtBreak:
        if (index - lengthBase > width || index == message.size()) {
          // Takes everything up to here when the rest of the text fits, or when a single word is
          // wider than the line and has no earlier break to fall back on.
          if (index - lengthBase <= width || lastWordEnd == kNoWordEnd) lastWordEnd = index;
          lines.push_back((addPrefix ? prefix : std::string()) + Encode(message, start, lastWordEnd));
          addPrefix = true;
          if (lastWordEnd >= message.size()) return lines;
          // The line ended at this very index, so the blanks after it are dropped and scanning
          // goes on with the next word. In the other case the last word did not fit; it starts the
          // new line and is measured again.
          if (lastWordEnd == index) {
            while (index < message.size() && message[index] == U' ') ++index;
            start = index;
            mode = Mode::kInWord;
          } else {
            start = lastWordStart;
            mode = Mode::kAtBreak;
          }
          // Makes index - lengthBase the width of the new line with its indent. In "  - one two
          // three" at width 12, "three" starts at 12 with an indent of 4, so the base is 8 and the
          // end at 17 gives 9 columns. Words start at or after the indent, so this cannot go below
          // zero.
          lengthBase = start - prefix.size();
          lastWordEnd = kNoWordEnd;
        } else {
          lastWordEnd = index;
          mode = Mode::kInSpace;
        }
        break;
    }
  }
}

}  // namespace ferrane
