// platform/log/log.h
//
// The operating system's log service: every line has a priority, a tag and a
// text. Lines go to standard error as "<P>/<tag>: <text>" unless a sink is
// installed; tests install a CaptureSink to see exactly what was logged.
//
// Example:
//   platform::log::Write(platform::log::Priority::kInfo, "bthal.hci", "opened");
//   // stderr: I/bthal.hci: opened
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

// Priorities with the service's numeric values.
enum class Priority : int {
  kVerbose = 2,
  kDebug = 3,
  kInfo = 4,
  kWarn = 5,
  kError = 6,
  kFatal = 7,
};

// The one-letter form used on standard error ("V", "D", "I", "W", "E", "F").
char PriorityLetter(Priority priority);

// Write()
//
// Logs one line. Never fails; an empty tag is allowed. Thread-safe.
void Write(Priority priority, std::string_view tag, std::string_view text);

// Printf()
//
// Formats with printf rules, then logs as Write() does.
void Printf(Priority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void VPrintf(Priority priority, const char* tag, const char* format, va_list args);

// FormatV()
//
// The text that printf rules make of `format` and `args` (empty on a format error).
std::string FormatV(const char* format, va_list args);

// A sink receives every line instead of standard error.
using Sink = std::function<void(Priority, std::string_view tag, std::string_view text)>;

// SetSink()
//
// Replaces the sink (an empty function restores standard error) and returns the
// previous one. The sink is called under the log lock, one line at a time.
Sink SetSink(Sink sink);

// One logged line, as a CaptureSink keeps it.
struct Line {
  Priority priority;
  std::string tag;
  std::string text;

  bool operator==(const Line&) const = default;
};

// CaptureSink
//
// Installs itself for its lifetime and records every line; restores the previous
// sink when destroyed. Optionally still echoes to standard error.
class CaptureSink {
 public:
  explicit CaptureSink(bool echo = false);
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  std::vector<Line> Lines() const;
  // The texts of the lines with this tag (all lines when tag is empty).
  std::vector<std::string> Texts(std::string_view tag = {}) const;
  // Whether some line's text contains `needle`.
  bool Contains(std::string_view needle) const;
  void Clear();

 private:
  // On the heap: ThreadSanitizer forgets a mutex whose memory is freed, but not
  // one on a stack, so a later lock at the same stack address (another object
  // in a later test) would count as this mutex and make up lock-order cycles.
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  std::vector<Line> lines_;
  bool echo_;
  Sink previous_;
};

}  // namespace platform::log
