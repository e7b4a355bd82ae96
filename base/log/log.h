// base/log/log.h
//
// The logging library of the native libraries: severities, log records, sinks,
// verbose levels, CHECK and the raw logger. Every record goes to the registered
// sinks and to the operating system's log (platform/log) under one tag per
// library; a record of fatal severity ends the process after it is written.
//
// This header defines:
//   - LOG(severity) << ...        severity is INFO, WARNING, ERROR or FATAL
//   - LOG_IF(severity, cond) << ...
//   - VLOG(level) << ...          logged when the verbose level is >= level
//   - VLOG_IS_ON(level)
//   - CHECK(cond) << ...          a failed check logs at FATAL and aborts
//   - CHECK_EQ/NE/LT/LE/GT/GE(a, b) << ...   print both operands on failure
//   - DCHECK, DCHECK_EQ, ...      checks compiled only without NDEBUG
//   - RAW_LOG(severity, format, ...)   printf-style, no streams, no heap for
//                                      the text; for code that runs where the
//                                      stream machinery may not (thread exit,
//                                      allocator hooks)
//   - RAW_CHECK(cond, message)    fails with "Check <cond> failed: <message>"
//   - base::log::LogSink, AddLogSink(), RemoveLogSink(), Dispatch()
//   - base::log::SetLogTag(), SetVLogLevel(), VLogSite
//
// CHECK is for conditions that ordinary input cannot reach (bugs). Anything a
// caller, a file or a peer can get wrong is returned as a status instead.
//
// Example:
//   LOG(INFO) << "loaded " << count << " zones";
//   // platform log, tag "native": I/native: zone.cc:42] loaded 3 zones
//   CHECK_EQ(header.size(), 44u) << "bad header";
//   // on failure: F/native: wav.cc:9] Check failed: header.size() == 44u (40 vs. 44) bad header
//   RAW_LOG(WARNING, "Falling back to %s", name);
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/base/optimization.h"
#include "base/log/ostringstream.h"

namespace base::log {

// The verbosity of a record that is not a verbose (VLOG) record.
inline constexpr int kNoVerbosity = -1;

// LogEntry
//
// One record as sinks see it. The views are valid only during LogSink::Send().
struct LogEntry {
  absl::LogSeverity severity = absl::LogSeverity::kInfo;
  std::string_view file;       // the source path as the compiler gave it
  int line = 0;
  int verbosity = kNoVerbosity;  // the VLOG level, or kNoVerbosity
  std::string_view text;       // the message alone: no prefix, no line break

  // The last path component of `file` ("a/b/zone.cc" -> "zone.cc").
  std::string_view FileBasename() const;
};

// LogSink
//
// Receives records. Send() may be called from any thread, one record at a time
// per sink, and must not log itself.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Send(const LogEntry& entry) = 0;
};

// AddLogSink() / RemoveLogSink()
//
// Registers a sink for every record of this library (in addition to the
// platform log) until it is removed. The sink must outlive its registration.
void AddLogSink(LogSink* sink);
void RemoveLogSink(LogSink* sink);

// SetLogTag()
//
// The tag under which this library's records reach the platform log; "native"
// until set. `tag` must have static storage duration.
void SetLogTag(const char* tag);
const char* LogTag();

// Dispatch()
//
// Writes one record: to `extra_sink` when given, and, unless
// `extra_sink_only` is set, to the registered sinks and the platform log. A
// record of fatal severity then ends the process (see FatalMessage hooks below);
// severities are used as given, so normalise them first (absl::NormalizeLogSeverity).
void Dispatch(const LogEntry& entry, LogSink* extra_sink = nullptr, bool extra_sink_only = false);

// SetVLogLevel() / VLogLevel()
//
// The verbose level of the library: VLOG(n) records are written when
// n <= level. 0 at start (VLOG(0) is on, VLOG(1) is off).
void SetVLogLevel(int level);
int VLogLevel();

// VLogSite
//
// The cached verbose level of one source file. Its level starts uninitialised
// and is read from the library's level on first use and after every
// SetVLogLevel().
class VLogSite {
 public:
  explicit constexpr VLogSite(const char* file) : file_(file) {}
  VLogSite(const VLogSite&) = delete;
  VLogSite& operator=(const VLogSite&) = delete;

  bool IsEnabled(int level);
  const char* file() const { return file_; }

 private:
  const char* file_;
  int level_ = 0;
  unsigned epoch_ = 0;  // 0: uninitialised; else the level generation read
};

// Fatal stack-trace hook
//
// After a fatal record has been written, its failure stack trace is printed to
// standard error and then the installed hook (if any) gets the same addresses
// and a text sink that writes to standard error.
using TextSink = void (*)(const char* text, void* arg);
using StackTraceHook = void (*)(void* const* pcs, int depth, TextSink sink, void* arg);
void SetStackTraceHook(StackTraceHook hook);

}  // namespace base::log

// ---------------------------------------------------------------------------
// Implementation details of the macros.
// ---------------------------------------------------------------------------

#define BASE_LOG_SEVERITY_INFO ::absl::LogSeverity::kInfo
#define BASE_LOG_SEVERITY_WARNING ::absl::LogSeverity::kWarning
#define BASE_LOG_SEVERITY_ERROR ::absl::LogSeverity::kError
#define BASE_LOG_SEVERITY_FATAL ::absl::LogSeverity::kFatal

namespace base::log_internal {

class LogMessage {
 public:
  LogMessage(const char* file, int line, absl::LogSeverity severity,
             int verbosity = log::kNoVerbosity);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 protected:
  void Flush();

  const char* file_;
  int line_;
  absl::LogSeverity severity_;
  int verbosity_;
  std::string text_;
  OStringStream stream_{&text_};
};

class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  // A failed check: the text starts with "Check failed: " and `condition`.
  LogMessageFatal(const char* file, int line, std::string_view condition);
  // A failed CHECK_op: takes ownership of the operands' text.
  LogMessageFatal(const char* file, int line, std::string* check_result);
  [[noreturn]] ~LogMessageFatal();
};

// Lets a stream expression stand where a void expression is needed; binds more
// loosely than << and more tightly than ?:.
struct Voidify {
  void operator&(const std::ostream&) const {}
};

template <typename T>
inline void MakeCheckOpValueString(std::ostream& os, const T& v) {
  os << v;
}
void MakeCheckOpValueString(std::ostream& os, char v);
void MakeCheckOpValueString(std::ostream& os, signed char v);
void MakeCheckOpValueString(std::ostream& os, unsigned char v);
void MakeCheckOpValueString(std::ostream& os, std::nullptr_t v);


template <typename A, typename B>
std::string* MakeCheckOpString(const A& a, const B& b, const char* exprtext) {
  auto* text = new std::string(exprtext);
  OStringStream os(text);
  os << " (";
  MakeCheckOpValueString(os, a);
  os << " vs. ";
  MakeCheckOpValueString(os, b);
  os << ")";
  return text;
}

// Integers of different signedness compare by value (-1 < 0u holds).
template <typename T>
inline constexpr bool kIsPlainInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
    !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

#define BASE_DEFINE_CHECK_OP_IMPL(name, op, cmp)                                         \
  template <typename A, typename B>                                                      \
  inline std::string* name##Impl(const A& a, const B& b, const char* exprtext) {        \
    bool ok;                                                                             \
    if constexpr (kIsPlainInteger<A> && kIsPlainInteger<B>) {                            \
      ok = std::cmp(a, b);                                                               \
    } else {                                                                             \
      ok = (a op b);                                                                     \
    }                                                                                    \
    if (ABSL_PREDICT_TRUE(ok)) return nullptr;                                           \
    return MakeCheckOpString(a, b, exprtext);                                            \
  }
BASE_DEFINE_CHECK_OP_IMPL(Check_EQ, ==, cmp_equal)
BASE_DEFINE_CHECK_OP_IMPL(Check_NE, !=, cmp_not_equal)
BASE_DEFINE_CHECK_OP_IMPL(Check_LE, <=, cmp_less_equal)
BASE_DEFINE_CHECK_OP_IMPL(Check_LT, <, cmp_less)
BASE_DEFINE_CHECK_OP_IMPL(Check_GE, >=, cmp_greater_equal)
BASE_DEFINE_CHECK_OP_IMPL(Check_GT, >, cmp_greater)
#undef BASE_DEFINE_CHECK_OP_IMPL

// Fills `pcs` with the return addresses of the calling thread's stack, at most
// `max_depth`, leaving out the innermost `skip` frames besides this function's
// own; returns how many were written. Works without frame pointers.
int CaptureStack(void** pcs, int max_depth, int skip);

// Writes the symbolized frames, one "    @ <address>  <symbol>" line each,
// piece by piece through `sink`; takes no heap memory.
void WriteStackTrace(void* const* pcs, int depth, log::TextSink sink, void* arg);

// The raw logger: formats into a buffer on the stack (longer texts are cut)
// and writes through the platform log. A fatal record aborts the process.
void RawLog(absl::LogSeverity severity, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace base::log_internal

#define BASE_LOG_INTERNAL_STREAM_INFO \
  ::base::log_internal::LogMessage(__FILE__, __LINE__, BASE_LOG_SEVERITY_INFO).stream()
#define BASE_LOG_INTERNAL_STREAM_WARNING \
  ::base::log_internal::LogMessage(__FILE__, __LINE__, BASE_LOG_SEVERITY_WARNING).stream()
#define BASE_LOG_INTERNAL_STREAM_ERROR \
  ::base::log_internal::LogMessage(__FILE__, __LINE__, BASE_LOG_SEVERITY_ERROR).stream()
#define BASE_LOG_INTERNAL_STREAM_FATAL \
  ::base::log_internal::LogMessageFatal(__FILE__, __LINE__).stream()

#define LOG(severity) BASE_LOG_INTERNAL_STREAM_##severity

#define LOG_IF(severity, condition) \
  !(condition) ? (void)0 : ::base::log_internal::Voidify() & LOG(severity)

#define VLOG_IS_ON(level)                                      \
  ([](int base_vlog_level) {                                   \
    static ::base::log::VLogSite base_vlog_site(__FILE__);     \
    return base_vlog_site.IsEnabled(base_vlog_level);          \
  }(level))

#define VLOG(level)                                                       \
  !VLOG_IS_ON(level) ? (void)0                                            \
                     : ::base::log_internal::Voidify() &                  \
                           ::base::log_internal::LogMessage(              \
                               __FILE__, __LINE__, BASE_LOG_SEVERITY_INFO, (level)) \
                               .stream()

#define CHECK(condition)                                          \
  ABSL_PREDICT_TRUE(condition)                                    \
  ? (void)0                                                       \
  : ::base::log_internal::Voidify() &                             \
        ::base::log_internal::LogMessageFatal(__FILE__, __LINE__, #condition).stream()

#define BASE_CHECK_OP(name, op, a, b)                                                  \
  while (::std::string* base_check_result =                                            \
             ::base::log_internal::Check_##name##Impl((a), (b), #a " " #op " " #b))    \
  ::base::log_internal::LogMessageFatal(__FILE__, __LINE__, base_check_result).stream()

#define CHECK_EQ(a, b) BASE_CHECK_OP(EQ, ==, a, b)
#define CHECK_NE(a, b) BASE_CHECK_OP(NE, !=, a, b)
#define CHECK_LE(a, b) BASE_CHECK_OP(LE, <=, a, b)
#define CHECK_LT(a, b) BASE_CHECK_OP(LT, <, a, b)
#define CHECK_GE(a, b) BASE_CHECK_OP(GE, >=, a, b)
#define CHECK_GT(a, b) BASE_CHECK_OP(GT, >, a, b)

#ifdef NDEBUG
#define BASE_DCHECK_DISCARD(check) \
  while (false) check
#define DCHECK(condition) BASE_DCHECK_DISCARD(CHECK(condition))
#define DCHECK_EQ(a, b) BASE_DCHECK_DISCARD(CHECK_EQ(a, b))
#define DCHECK_NE(a, b) BASE_DCHECK_DISCARD(CHECK_NE(a, b))
#define DCHECK_LE(a, b) BASE_DCHECK_DISCARD(CHECK_LE(a, b))
#define DCHECK_LT(a, b) BASE_DCHECK_DISCARD(CHECK_LT(a, b))
#define DCHECK_GE(a, b) BASE_DCHECK_DISCARD(CHECK_GE(a, b))
#define DCHECK_GT(a, b) BASE_DCHECK_DISCARD(CHECK_GT(a, b))
#else
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#define DCHECK_LE(a, b) CHECK_LE(a, b)
#define DCHECK_LT(a, b) CHECK_LT(a, b)
#define DCHECK_GE(a, b) CHECK_GE(a, b)
#define DCHECK_GT(a, b) CHECK_GT(a, b)
#endif

#define RAW_LOG(severity, ...) \
  ::base::log_internal::RawLog(BASE_LOG_SEVERITY_##severity, __FILE__, __LINE__, __VA_ARGS__)

#define RAW_CHECK(condition, message)                                    \
  do {                                                                   \
    if (ABSL_PREDICT_FALSE(!(condition))) {                              \
      RAW_LOG(FATAL, "Check %s failed: %s", #condition, message);        \
    }                                                                    \
  } while (false)
