// platform/base_utils/logging.h
//
// The base logging library of the platform, on top of platform/log:
// - IsLoggable(): the per-tag loggable check. The threshold of a tag comes from the
//   property "log.tag.<tag>", else "log.tag", else INFO; its value is one letter
//   (V, D, I, W, E, F, or S for silent) or the full word (VERBOSE, DEBUG, ...).
// - LogPrintf(): the tagged printf-style log; formats only when loggable.
// - BASE_LOG(severity) / BASE_LOG_TAG(severity, tag): streaming log lines. A line
//   without a tag uses the default tag (the program's name unless SetDefaultTag()).
//   A FATAL line is always written and then aborts the process.
//
// Example:
//   BASE_LOG_TAG(WARNING, "bthal.bqr") << "Parse: " << 12;  // W/bthal.bqr: Parse: 12
//   BASE_LOG(FATAL) << "cannot go on";                       // F/<program>: ..., abort()
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace platform::base {

enum class Severity { VERBOSE, DEBUG, INFO, WARNING, ERROR, FATAL };

log::Priority ToPriority(Severity severity);

// IsLoggable()
//
// Whether a line of `priority` with `tag` is written. FATAL always is.
bool IsLoggable(log::Priority priority, std::string_view tag);

// LogPrintf()
//
// Formats and writes one line when IsLoggable(); a null tag means the default tag.
void LogPrintf(log::Priority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// SetDefaultTag() / DefaultTag()
//
// The tag of lines logged without one.
void SetDefaultTag(std::string tag);
std::string DefaultTag();

// LogMessage
//
// One streaming log line, written when the object is destroyed. Use the macros.
class LogMessage {
 public:
  LogMessage(Severity severity, const char* tag);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  std::ostream& stream() { return stream_; }

 private:
  Severity severity_;
  std::string tag_;
  std::ostringstream stream_;
};

namespace internal {
// Lets the macros below be used as a statement: `cond ? (void)0 : Voidify() & stream`.
struct Voidify {
  void operator&(std::ostream&) {}
};
bool ShouldLog(Severity severity, const char* tag);
}  // namespace internal

}  // namespace platform::base

#define BASE_LOG_TAG(severity, tag)                                                       \
  !::platform::base::internal::ShouldLog(::platform::base::Severity::severity, (tag))    \
      ? (void)0                                                                           \
      : ::platform::base::internal::Voidify() &                                          \
            ::platform::base::LogMessage(::platform::base::Severity::severity, (tag)).stream()

#define BASE_LOG(severity) BASE_LOG_TAG(severity, nullptr)
