/*
 * Carries log records from the macros to their outputs. A temporary LogMessage collects text and
 * hands it to Dispatch() when destroyed; Dispatch() passes the record to the sinks, then to the
 * platform log, and a fatal one goes on to text capture, stack trace, hook and abort. RawLog()
 * bypasses that path and writes straight to the platform log from a stack buffer. The tag, verbose
 * level and hook are process-wide atomics, while the sink list is guarded by a mutex.
 */
#include "base/log/log.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "absl/debugging/symbolize.h"
#include "base/fatal/fatal_message.h"
#include "platform/log/log.h"

namespace base::log {
namespace {

constexpr int kMaxFatalStackDepth = 32;
constexpr size_t kRawLogBufferSize = 3000;

std::atomic<const char*> log_tag{"native"};
std::atomic<int> vlog_level{0};
// Generation of vlog_level; VLogSite keeps the one it read (0 = never read).
std::atomic<unsigned> vlog_epoch{1};
std::atomic<StackTraceHook> stack_trace_hook{nullptr};

struct SinkRegistry {
  std::mutex mutex;
  std::vector<LogSink*> sinks;
};

SinkRegistry& Sinks() {
  static auto* registry = new SinkRegistry;  // never freed: logging may run during exit
  return *registry;
}

platform::log::Priority ToPriority(absl::LogSeverity severity) {
  switch (severity) {
    case absl::LogSeverity::kInfo: return platform::log::Priority::kInfo;
    case absl::LogSeverity::kWarning: return platform::log::Priority::kWarn;
    case absl::LogSeverity::kError: return platform::log::Priority::kError;
    case absl::LogSeverity::kFatal: return platform::log::Priority::kFatal;
  }
  // Reached only by values outside the four enumerators. Dispatch() compares severities by number,
  // so a value above kFatal is written as an error yet still ends the process.
  return platform::log::Priority::kError;
}

// The result is a view into `path`, not a copy. A path without a slash is returned whole.
std::string_view Basename(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "<file>:<line>] ", the prefix of every line in the platform log.
std::string Prefix(std::string_view file, int line) {
  std::string prefix(Basename(file));
  prefix += ':';
  prefix += std::to_string(line);
  prefix += "] ";
  return prefix;
}

void WriteStderr(const char* text, void* /*arg*/) {
  size_t length = std::strlen(text);
  // write() may accept only part of the text, so the loop continues with the rest; an error or a
  // zero result drops what remains.
  while (length > 0) {
    ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// Everything that happens after a fatal record has been written: the capture
// hook, the failure stack trace, the stack-trace hook, then abort.
[[noreturn]] void DieAfterFatalRecord(const LogEntry& entry) {
  std::string formatted = Prefix(entry.file, entry.line);
  formatted.append(entry.text);
  formatted += '\n';
  // The capture hook takes the text with its line break and terminating NUL.
  fatal::CaptureFatalMessage(formatted.c_str(), formatted.size() + 1);

  void* pcs[kMaxFatalStackDepth];
  // Besides CaptureStack()'s own frame this skips two more: this function and Dispatch(), when
  // neither is inlined.
  int depth = log_internal::CaptureStack(pcs, kMaxFatalStackDepth, 2);
  WriteStderr("*** Check failure stack trace: ***\n", nullptr);
  log_internal::WriteStackTrace(pcs, depth, &WriteStderr, nullptr);
  if (StackTraceHook hook = stack_trace_hook.load(std::memory_order_acquire)) {
    hook(pcs, depth, &WriteStderr, nullptr);
  }
  std::abort();
}

}  // namespace

std::string_view LogEntry::FileBasename() const { return Basename(file); }

void AddLogSink(LogSink* sink) {
  SinkRegistry& registry = Sinks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.sinks.push_back(sink);
}

// Removes one registration, so a sink added twice needs two calls. An unregistered sink is
// ignored.
void RemoveLogSink(LogSink* sink) {
  SinkRegistry& registry = Sinks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = std::find(registry.sinks.begin(), registry.sinks.end(), sink);
  if (it != registry.sinks.end()) registry.sinks.erase(it);
}

// A null tag is stored as an empty string, so LogTag() never returns null.
void SetLogTag(const char* tag) { log_tag.store(tag != nullptr ? tag : "", std::memory_order_release); }

const char* LogTag() { return log_tag.load(std::memory_order_acquire); }

void Dispatch(const LogEntry& entry, LogSink* extra_sink, bool extra_sink_only) {
  if (extra_sink != nullptr) extra_sink->Send(entry);
  if (!(extra_sink != nullptr && extra_sink_only)) {
    {
      SinkRegistry& registry = Sinks();
      // The lock is held while sinks run, so a sink cannot be removed in the middle of Send(). A
      // sink that logs, adds or removes sinks would try to take this same non-recursive mutex
      // again.
      std::lock_guard<std::mutex> lock(registry.mutex);
      for (LogSink* sink : registry.sinks) sink->Send(entry);
    }
    std::string line = Prefix(entry.file, entry.line);
    line.append(entry.text);
    platform::log::Write(ToPriority(entry.severity), LogTag(), line);
  }
  // Runs even when only the extra sink received the record; the sink lock has been released by
  // now.
  if (entry.severity >= absl::LogSeverity::kFatal) DieAfterFatalRecord(entry);
}

void SetVLogLevel(int level) {
  vlog_level.store(level, std::memory_order_relaxed);
  // The level is stored before the generation moves on, so a site that sees the new generation
  // also sees the new level. In the other order a site could cache the old level as current.
  vlog_epoch.fetch_add(1, std::memory_order_release);
}

int VLogLevel() { return vlog_level.load(std::memory_order_relaxed); }

// A new site holds generation 0 and the counter starts at 1, so the first call reads the level.
// After SetVLogLevel(2) the generations differ again, the site refreshes, and level 2 is enabled
// while 3 is not.
bool VLogSite::IsEnabled(int level) {
  unsigned epoch = vlog_epoch.load(std::memory_order_acquire);
  if (epoch_ != epoch) {
    // Benign race: two threads may both refresh the same site to the same value.
    std::atomic_ref<int>(level_).store(VLogLevel(), std::memory_order_relaxed);
    std::atomic_ref<unsigned>(epoch_).store(epoch, std::memory_order_relaxed);
  }
  return level <= std::atomic_ref<int>(level_).load(std::memory_order_relaxed);
}

void SetStackTraceHook(StackTraceHook hook) {
  stack_trace_hook.store(hook, std::memory_order_release);
}

}  // namespace base::log

namespace base::log_internal {

LogMessage::LogMessage(const char* file, int line, absl::LogSeverity severity, int verbosity)
    : file_(file), line_(line), severity_(severity), verbosity_(verbosity) {}

// The logging macros create a temporary, so the record goes out at the end of the whole statement,
// after everything has been streamed.
LogMessage::~LogMessage() { Flush(); }

void LogMessage::Flush() {
  log::LogEntry entry;
  entry.severity = severity_;
  // A string_view must not be built from a null pointer, so a null file becomes an empty name.
  entry.file = file_ != nullptr ? file_ : "";
  entry.line = line_;
  entry.verbosity = verbosity_;
  entry.text = text_;
  log::Dispatch(entry);
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {}

LogMessageFatal::LogMessageFatal(const char* file, int line, std::string_view condition)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  text_ = "Check failed: ";
  text_.append(condition);
  text_ += ' ';
}

LogMessageFatal::LogMessageFatal(const char* file, int line, std::string* check_result)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  // For CHECK_EQ(a, b) with 1 and 2 the text becomes "Check failed: a == b (1 vs. 2) ", and the
  // trailing space separates it from what the caller streams.
  text_ = "Check failed: ";
  text_.append(*check_result);
  text_ += ' ';
  delete check_result;
}

// Never returning also means the base destructor, which would flush the record a second time, is
// not reached.
LogMessageFatal::~LogMessageFatal() {
  Flush();
  std::abort();  // Flush() does not return for a fatal record; this keeps the promise
}

void MakeCheckOpValueString(std::ostream& os, char v) {
  // Printable ASCII is shown quoted and anything else as a number: 65 gives 'A', 10 gives "char
  // value 10".
  if (v >= 32 && v <= 126) {
    os << "'" << v << "'";
  } else {
    os << "char value " << static_cast<int>(v);
  }
}

void MakeCheckOpValueString(std::ostream& os, signed char v) {
  if (v >= 32 && v <= 126) {
    os << "'" << static_cast<char>(v) << "'";
  } else {
    os << "signed char value " << static_cast<int>(v);
  }
}

void MakeCheckOpValueString(std::ostream& os, unsigned char v) {
  if (v >= 32 && v <= 126) {
    os << "'" << static_cast<char>(v) << "'";
  } else {
    os << "unsigned char value " << static_cast<int>(v);
  }
}

void MakeCheckOpValueString(std::ostream& os, std::nullptr_t) { os << "nullptr"; }

int CaptureStack(void** pcs, int max_depth, int skip) {
  if (max_depth <= 0) return 0;
  constexpr int kMaxFrames = 128;
  void* frames[kMaxFrames];
  // For a depth of 32 and a skip of 2 this asks for 35 frames, so 32 remain once three are
  // dropped. The array caps the request at 128.
  int wanted = std::min(kMaxFrames, max_depth + skip + 1);
  int depth = ::backtrace(frames, wanted);
  // If the stack is shallower than the frames to skip, `first` stops at `depth` and the count
  // becomes 0, not negative.
  int first = std::min(depth, skip + 1);  // leave out this function and `skip` more
  int count = std::min(depth - first, max_depth);
  for (int i = 0; i < count; ++i) pcs[i] = frames[first + i];
  return count;
}

void WriteStackTrace(void* const* pcs, int depth, log::TextSink sink, void* arg) {
  for (int i = 0; i < depth; ++i) {
    char symbol[256];
    // Large enough for a 255-character symbol with the address and padding, so the closing line
    // break is not cut off.
    char line[384];
    if (!absl::Symbolize(pcs[i], symbol, sizeof(symbol))) std::strcpy(symbol, "(unknown)");
    std::snprintf(line, sizeof(line), "    @ %p  %s\n", pcs[i], symbol);
    sink(line, arg);
  }
}

void RawLog(absl::LogSeverity severity, const char* file, int line, const char* format, ...) {
  char buffer[log::kRawLogBufferSize];
  std::string_view base = log::Basename(file != nullptr ? file : "");
  int prefix = std::snprintf(buffer, sizeof(buffer), "%.*s:%d] ", static_cast<int>(base.size()),
                             base.data(), line);
  if (prefix < 0) prefix = 0;
  // snprintf returns the length it wanted, which can exceed the buffer. Clamping to 2999 leaves
  // vsnprintf one byte, enough for the NUL.
  if (static_cast<size_t>(prefix) >= sizeof(buffer)) prefix = sizeof(buffer) - 1;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + prefix, sizeof(buffer) - static_cast<size_t>(prefix), format, args);
  va_end(args);
  platform::log::Write(log::ToPriority(severity), log::LogTag(), buffer);
  // Aborts directly: no sink, captured text or stack trace is involved on this path.
  if (severity >= absl::LogSeverity::kFatal) std::abort();
}

}  // namespace base::log_internal
