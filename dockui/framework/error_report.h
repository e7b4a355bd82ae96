// dockui/framework/error_report.h
//
// Reports of caught errors and their console output:
// - SkeinErrorDetails: one caught error with the library that caught it, what
//   it was doing, an optional collector of further lines, and its text forms.
// - SkeinError: the replaceable error hook (initially dumpErrorToConsole), the
//   console dump and the stack filter.
// - debugPrint: the replaceable print function (initially debugPrintThrottled),
//   which prints at most 12288 characters a second and keeps the rest queued,
//   up to kPrintQueueBytes;
//   debugWordWrap() wraps a line at word boundaries.
// The hook, the error count and the print queue belong to the current isolate,
// so every isolate (every test) starts afresh.
//
// Ours, not given from outside:
// - Stack frames are the lines of toolkit::StackTrace text:
//     "#<n>      <demangled function>+0x<offset> (<binary>)"
//   A line of another form is kept as it is.
// - The run time's frames (elided as "package toolkit_runtime") are those of
//   the event loop, timers, microtasks, futures, coroutines and zones: functions
//   of toolkit::Isolate, toolkit::Timer, toolkit::Zone, toolkit::Future,
//   toolkit::Completer, toolkit::internal and the run time's free functions
//   (ScheduleMicrotask, Delayed, WaitAll, RunZoned, RunUntilComplete). Frames of
//   toolkit::StackTrace are elided as "package stack_trace"; frames of the
//   classes toolkit::AssertionError, toolkit::VirtualClock (fake time) and
//   toolkit::FrameCallbackEntry as "class <name>".
// - An assertion raised inside the toolkit stand-in is a toolkit::AssertionError
//   whose reported stack, once the error's own constructor frames are skipped,
//   begins in a function of namespace toolkit.
//
// Example:
//   ferrane::SkeinErrorDetails details(std::make_exception_ptr(toolkit::StateError("bad")),
//                                      std::nullopt, "foundation library", "while testing");
//   details.exceptionAsString();  // "StateError: bad"
//   ferrane::SkeinError::reportError(details);  // dumps the report to the console
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"

namespace ferrane {

// Writes further lines of a report into the buffer.
using InformationCollector = std::function<void(std::string& buffer)>;

class SkeinErrorDetails {
 public:
  SkeinErrorDetails(std::exception_ptr exception, std::optional<toolkit::StackTrace> stack, std::string library,
                    std::string context, InformationCollector informationCollector = nullptr, bool silent = false);

  const std::exception_ptr& exception() const { return exception_; }
  const std::optional<toolkit::StackTrace>& stack() const { return stack_; }
  const std::string& library() const { return library_; }
  const std::string& context() const { return context_; }
  const InformationCollector& informationCollector() const { return collector_; }
  bool silent() const { return silent_; }

  // The exception's text (see the rules in the .cc); never empty.
  std::string exceptionAsString() const;
  // "Error caught by <library>, thrown <context>.\n<exception>\n<collected
  // lines><filtered stack>", trailing blanks and line ends removed.
  std::string toString() const;

 private:
  std::exception_ptr exception_;
  std::optional<toolkit::StackTrace> stack_;
  std::string library_;
  std::string context_;
  InformationCollector collector_;
  bool silent_;
};

class SkeinError {
 public:
  using Hook = std::function<void(const SkeinErrorDetails&)>;

  // The error hook of the current isolate; an empty hook drops reports.
  static const Hook& onError();
  // Replaces the hook; returns the previous one.
  static Hook setOnError(Hook hook);
  // Hands `details` to the hook, when one is set.
  static void reportError(const SkeinErrorDetails& details);

  // The first report (or a forced one) in full between a 100-column header and
  // a closing line; later ones as "Another exception was thrown: " and the
  // first line of the exception text. Every line goes through debugPrint.
  static void dumpErrorToConsole(const SkeinErrorDetails& details, bool forceReport = false);
  // Reports dumped so far on this isolate.
  static int errorCount();

  // The frames kept, then a summary of the elided ones, e.g.
  // "(elided 3 frames from class AssertionError and package toolkit_runtime)".
  static std::vector<std::string> defaultStackFilter(const std::vector<std::string>& frames);
};

// debugPrint: prints `message`, wrapped at `wrapWidth` when given.
using DebugPrintCallback = std::function<void(const std::string& message, std::optional<size_t> wrapWidth)>;

// The current isolate's print function; setDebugPrint() returns the previous one
// (an empty function restores debugPrintThrottled).
void debugPrint(const std::string& message, std::optional<size_t> wrapWidth = std::nullopt);
DebugPrintCallback setDebugPrint(DebugPrintCallback callback);

// The bytes the print queue of debugPrintThrottled() may hold (each line
// counted with its end): ten seconds of output at the print limit.
inline constexpr size_t kPrintQueueBytes = 10 * 12288;

// debugPrintThrottled()
//
// Splits `message` at line ends (and wraps each line when `wrapWidth` is given),
// queues the lines and prints them with toolkit::Print, at most 12288
// characters a second; the rest waits for the next second. A line is never
// split or dropped for the rate: a long line prints whole and only stops the
// lines after it. An error repeated faster than the rate fills the queue: a
// line that finds kPrintQueueBytes or more waiting is not printed, nor is any
// line until the queue has printed what it held; then one line tells how many
// were left out ("<n> lines were not printed: more than 122880 bytes were
// waiting.").
void debugPrintThrottled(const std::string& message, std::optional<size_t> wrapWidth = std::nullopt);

// debugWordWrap()
//
// The lines of `message` wrapped at `width` characters at blanks. Continuation
// lines are indented like the first line's text (its leading blanks and a list
// marker such as "- ", "* " or "1. "). A message shorter than the width, or
// whose first non-blank character is "#", is kept whole; a word longer than the
// width makes a longer line. Widths count characters (code points).
//
// Example:
//   debugWordWrap("  - one two three", 12);  // {"  - one two", "    three"}
std::vector<std::string> debugWordWrap(const std::string& message, size_t width);

}  // namespace ferrane
