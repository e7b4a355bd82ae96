// cadmo/log.h
//
// The base logging of the camera service: each line carries a severity, a file and
// a line number, and goes to the operating system's log under the logger's default
// tag "cadmo" as "<file>:<line> <text>". Fatal lines end the process. Lines below
// the minimum severity are dropped silently.
//
// The file and the line number are not where the call sits in this tree: they are
// the fixed location that each text is published under (a relative source path
// without extension and a line number), which tools and peers reading the log match
// texts by. They are part of the text and never change when code moves. A site
// writes its number as PublishedLine(n), so that it reads as that fixed number and
// not as a stale __LINE__; the same numbers go into SourceLocation ({line, file})
// and the CADMO_CHECK_*_AT and CADMO_RETURN_IF_ERROR macros. A text that has no
// published number passes __LINE__ instead, the line of the call.
//
// Example:
//   cadmo::LogLine(cadmo::LogSeverity::kWarning, "ispture/tuning_controller_util",
//                  cadmo::PublishedLine(481), "Image height cannot be 0.");
//   // W/cadmo: ispture/tuning_controller_util:481 Image height cannot be 0.
#pragma once

#include <cerrno>
#include <string_view>

namespace cadmo {

inline constexpr std::string_view kLogTag = "cadmo";

// PublishedLine(n): the published line number n of a log or error text (see
// above), a compile-time constant.
consteval int PublishedLine(int n) { return n; }

enum class LogSeverity { kVerbose, kDebug, kInfo, kWarning, kError, kFatal };

// Writes one line; a fatal line ends the process (abort) after it is written. The
// caller's errno is the same after the call as before it.
void LogLine(LogSeverity severity, std::string_view file, int line, std::string_view text);

// The least severity that is written (default verbose). Fatal is always written.
void SetMinLogSeverity(LogSeverity severity);
LogSeverity MinLogSeverity();
inline bool IsLogSeverityOn(LogSeverity severity) {
  return severity == LogSeverity::kFatal || severity >= MinLogSeverity();
}

// ErrnoKeeper
//
// Restores the errno it saw when made, for logging paths that also build their
// text (and so may call into the allocator or descriptor look-ups).
class ErrnoKeeper {
 public:
  ErrnoKeeper() : saved_(errno) {}
  ~ErrnoKeeper() { errno = saved_; }
  ErrnoKeeper(const ErrnoKeeper&) = delete;
  ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

 private:
  int saved_;
};

}  // namespace cadmo
