// dockui/framework/logging.h
//
// The app's logging set-up on the run time's named loggers:
// - redact(): the one way a personal value (a URL, a query, a name) enters a log
//   line. With personal-data logging off, the default build, every redacted
//   place shows "[REDACTED]"; with it on, "PII(<value>)". The switch is the CMake
//   option FERRANE_PERSONAL_DATA_LOGGING, compiled in; nothing changes it at run
//   time.
// - NoTimestampLogFormatter: "<seq> <LEVEL> <logger> <message>", then
//   ", error: <error>" and ", stackTrace: <trace>" when the record has them.
// - MultiLinePrintAppender: prints a formatted record as one console line
//   (toolkit::Print) per line of its text.
// - logSiteOpen(): the rate limit of a log line that a host or a page can
//   repeat at will (bad input, unknown requests): one line per site and period.
// - routeProtobufLogs(): protobuf's own log lines (a host's strings that are not
//   UTF-8 give one per field) go to the logger "protobuf", rate-limited per site.
// - setUpLogging(): the entry point's start-up set-up.
//
// Example:
//   auto logging = ferrane::setUpLogging();
//   toolkit::Logger::Get("deployment").info("Opening " + ferrane::redact(url));
//   // prints "12 INFO deployment Opening [REDACTED]"
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dockui/framework/text_form.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/log_appender.h"
#include "platform/toolkit/runtime/logging.h"

#ifndef FERRANE_PERSONAL_DATA_LOGGING
#error "FERRANE_PERSONAL_DATA_LOGGING must come from the dockui_framework_logging target"
#endif

namespace ferrane {

// Whether personal values are logged in the clear (a build setting).
inline constexpr bool kPersonalDataLogging = FERRANE_PERSONAL_DATA_LOGGING != 0;

namespace internal {

// redact() with the switch given; both forms are compiled into the tests.
template <bool kOn, class T>
std::string Redact(const T& value) {
  if constexpr (kOn) {
    return "PII(" + TextOf(value) + ")";
  } else {
    return "[REDACTED]";
  }
}

}  // namespace internal

// redact()
//
// "PII(<text form>)" when personal-data logging is on, else "[REDACTED]"; the
// text form is only computed when it is on.
template <class T>
std::string redact(const T& value) {
  return internal::Redact<kPersonalDataLogging>(value);
}

class NoTimestampLogFormatter {
 public:
  std::string operator()(const toolkit::LogRecord& record) const;
};

class MultiLinePrintAppender final : public toolkit::Appender {
 public:
  explicit MultiLinePrintAppender(Formatter formatter = NoTimestampLogFormatter());
  // Formats `record` and prints every "\n"-separated piece as one line, in
  // order; an empty piece is an empty line.
  void append(const toolkit::LogRecord& record, const Formatter& formatter) override;
};

// The period of logSiteOpen() and of protobuf's lines.
inline constexpr toolkit::Duration kRepeatedLinePeriod = toolkit::Seconds(10);

// logSiteOpen()
//
// Whether the log site at `file` (use __FILE__) and `line` may write now: true
// for its first line and then at most once per `period` of the current
// isolate's clock. Each isolate keeps sites of its own; without a current
// isolate the sites are the process's, on the wall clock.
//
// Example:
//   if (ferrane::logSiteOpen(__FILE__, __LINE__)) Log().warning("Unknown request: " + name);
bool logSiteOpen(const char* file, int line, toolkit::Duration period = kRepeatedLinePeriod);

// routeProtobufLogs()
//
// Sends protobuf's log lines to the logger "protobuf" (its warnings at WARNING,
// its errors at SEVERE, the rest at INFO) as "<file>:<line> <text>", each of
// protobuf's sites limited as by logSiteOpen(); off the app's thread (no
// current isolate) to standard error. Idempotent; setUpLogging() calls it.
void routeProtobufLogs();

// setUpLogging()
//
// Routes protobuf's log lines (routeProtobufLogs()), attaches a new
// MultiLinePrintAppender with a NoTimestampLogFormatter to the root logger and
// sets the root level to INFO. Records print while the returned
// appender lives (keep it for the program's run; release it before the isolate
// goes).
[[nodiscard]] std::unique_ptr<MultiLinePrintAppender> setUpLogging();

}  // namespace ferrane
