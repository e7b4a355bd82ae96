/*
 * Decides whether a log line is wanted and hands the wanted ones to log::Write(). Both the
 * printf-style and the streaming path ask IsLoggable(), which reads the threshold from properties
 * on every call, so a changed property takes effect without a restart. LogPrintf() does its own
 * check, whereas a LogMessage writes unconditionally on destruction and relies on the macros
 * having called ShouldLog() first. The default tag is the only state kept here, guarded by a
 * mutex.
 */
#include "platform/base_utils/logging.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "platform/base_utils/stringprintf.h"
#include "platform/properties/properties.h"

namespace platform::base {
namespace {

struct TagState {
  std::mutex mutex;
  std::string tag;
  // Tells a default tag deliberately set to the empty string from one never set.
  bool set = false;
};

TagState& DefaultTagState() {
  // Built on first use, so code that logs during static initialization finds it ready.
  static TagState state;
  return state;
}

// The threshold named by a property value; -1 when the value names none.
int ThresholdOf(const std::string& value) {
  if (value.empty()) return -1;
  // Only the first letter counts, so "W" and "WARNING" give the same threshold.
  switch (value[0]) {
    case 'V': case 'v': return static_cast<int>(log::Priority::kVerbose);
    case 'D': case 'd': return static_cast<int>(log::Priority::kDebug);
    case 'I': case 'i': return static_cast<int>(log::Priority::kInfo);
    case 'W': case 'w': return static_cast<int>(log::Priority::kWarn);
    case 'E': case 'e': return static_cast<int>(log::Priority::kError);
    case 'F': case 'f': return static_cast<int>(log::Priority::kFatal);
    // One above the highest priority, so no comparison reaches it; FATAL still passes because
    // IsLoggable() returns before looking at thresholds.
    case 'S': case 's': return static_cast<int>(log::Priority::kFatal) + 1;
    default: return -1;
  }
}

}  // namespace

log::Priority ToPriority(Severity severity) {
  switch (severity) {
    case Severity::VERBOSE: return log::Priority::kVerbose;
    case Severity::DEBUG: return log::Priority::kDebug;
    case Severity::INFO: return log::Priority::kInfo;
    case Severity::WARNING: return log::Priority::kWarn;
    case Severity::ERROR: return log::Priority::kError;
    case Severity::FATAL: return log::Priority::kFatal;
  }
  return log::Priority::kInfo;
}

bool IsLoggable(log::Priority priority, std::string_view tag) {
  if (priority == log::Priority::kFatal) return true;
  int threshold = -1;
  if (!tag.empty()) {
    std::string key = "log.tag.";
    key += tag;
    threshold = ThresholdOf(properties::Get(key, ""));
  }
  // Reached with -1 when the tag is empty or its property is unset or names no level. With
  // "log.tag.x" set to "E" and "log.tag" to "D", a WARNING for x is dropped, because the tag's own
  // value wins.
  if (threshold < 0) threshold = ThresholdOf(properties::Get("log.tag", ""));
  if (threshold < 0) threshold = static_cast<int>(log::Priority::kInfo);
  return static_cast<int>(priority) >= threshold;
}

void SetDefaultTag(std::string tag) {
  TagState& state = DefaultTagState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.tag = std::move(tag);
  state.set = true;
}

std::string DefaultTag() {
  TagState& state = DefaultTagState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.set) return program_invocation_short_name;
  return state.tag;
}

void LogPrintf(log::Priority priority, const char* tag, const char* format, ...) {
  std::string tag_text = tag == nullptr ? DefaultTag() : std::string(tag);
  // Checked before the arguments are touched, so a dropped line costs no formatting.
  if (!IsLoggable(priority, tag_text)) return;
  va_list args;
  va_start(args, format);
  std::string text = StringVPrintf(format, args);
  va_end(args);
  log::Write(priority, tag_text, text);
}

LogMessage::LogMessage(Severity severity, const char* tag)
    : severity_(severity), tag_(tag == nullptr ? DefaultTag() : std::string(tag)) {}

LogMessage::~LogMessage() {
  log::Write(ToPriority(severity_), tag_, stream_.str());
  // The line is written first, since abort() does not return.
  if (severity_ == Severity::FATAL) std::abort();
}

namespace internal {
bool ShouldLog(Severity severity, const char* tag) {
  if (severity == Severity::FATAL) return true;
  // Both branches convert to a string_view, and the temporary string from DefaultTag() lives until
  // the full expression ends, which covers the call. Moving the view into a local variable first
  // would leave it dangling.
  return IsLoggable(ToPriority(severity), tag == nullptr ? DefaultTag() : std::string_view(tag));
}
}  // namespace internal

}  // namespace platform::base
