// base/status/status_builder.h
//
// StatusBuilder: returns or passes on an error status with the source location
// of the returning site, optionally with extra text streamed into the message
// and a (rate-limited) log record. A builder made from an OK status allocates
// nothing and converts to OK, whatever is streamed into it.
//
// This header defines:
//   - base::StatusBuilder
//   - BASE_STATUS_BUILDER(status): a builder at this file and line
//   - RETURN_IF_ERROR(expr) << ...: returns a failed status (with this site
//     added to its trace) from the enclosing function
//   - ASSIGN_OR_RETURN(lhs, expr): assigns the value of an absl::StatusOr<T>,
//     or returns its failed status with this site added (no streamed text)
//
// Example:
//   absl::Status Load(const std::string& path) {
//     RETURN_IF_ERROR(Open(path)) << "loading " << path;
//     // Open() failing with NOT_FOUND "no file" returns
//     // NOT_FOUND "no file; loading /x", trace entry load.cc:<line>
//     ASSIGN_OR_RETURN(int size, Size(path));
//     if (size == 0) {
//       return BASE_STATUS_BUILDER(absl::DataLossError("empty file")).LogEveryN(absl::LogSeverity::kWarning, 100);
//     }
//     return absl::OkStatus();
//   }
//
// Join styles of the streamed text T with the message M:
//   annotate (default): "M; T" (T alone when M is empty)
//   SetAppend():        "MT"
//   SetPrepend():       "TM"
// Logging (at conversion, after the join): Log(severity), VLog(level),
// LogEveryN(severity, n) (the 1st, (n+1)th, ... conversion at one file and
// line; n == 0: only the 1st), LogEvery(severity, period) (at most once per
// period per file and line). The record holds FormatStatus() of the result.
#pragma once

#include <memory>
#include <ostream>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "base/log/log.h"

namespace base {

class StatusBuilder {
 public:
  // `file` must have static storage duration (use __FILE__); an empty file
  // name adds no trace entry.
  StatusBuilder(const absl::Status& status, int line, const char* file);
  StatusBuilder(absl::Status&& status, int line, const char* file);
  StatusBuilder(StatusBuilder&& other) noexcept;
  StatusBuilder& operator=(StatusBuilder&& other) noexcept;
  StatusBuilder(const StatusBuilder&) = delete;
  StatusBuilder& operator=(const StatusBuilder&) = delete;
  ~StatusBuilder();

  // Whether the builder was made from an OK status.
  bool ok() const { return rep_ == nullptr; }

  // Appends the value's text to the extra message (ignored when ok()).
  template <typename T>
  StatusBuilder& operator<<(const T& value) & {
    if (std::ostream* stream = Stream()) *stream << value;
    return *this;
  }
  template <typename T>
  StatusBuilder&& operator<<(const T& value) && {
    return std::move(*this << value);
  }

  // Join styles (see the header comment).
  StatusBuilder& SetAnnotate() &;
  StatusBuilder& SetAppend() &;
  StatusBuilder& SetPrepend() &;
  StatusBuilder&& SetAnnotate() && { return std::move(SetAnnotate()); }
  StatusBuilder&& SetAppend() && { return std::move(SetAppend()); }
  StatusBuilder&& SetPrepend() && { return std::move(SetPrepend()); }

  // Logging modes (see the header comment). Severities below INFO log as
  // INFO, above FATAL as ERROR; FATAL ends the process after logging.
  StatusBuilder& Log(absl::LogSeverity severity) &;
  StatusBuilder& VLog(int verbose_level) &;
  StatusBuilder& LogEveryN(absl::LogSeverity severity, int n) &;
  StatusBuilder& LogEvery(absl::LogSeverity severity, absl::Duration period) &;
  StatusBuilder&& Log(absl::LogSeverity severity) && { return std::move(Log(severity)); }
  StatusBuilder&& VLog(int verbose_level) && { return std::move(VLog(verbose_level)); }
  StatusBuilder&& LogEveryN(absl::LogSeverity severity, int n) && {
    return std::move(LogEveryN(severity, n));
  }
  StatusBuilder&& LogEvery(absl::LogSeverity severity, absl::Duration period) && {
    return std::move(LogEvery(severity, period));
  }

  // Also sends the record to `sink`; with `additional` false only to `sink`.
  StatusBuilder& SetSink(log::LogSink* sink, bool additional = true) &;
  StatusBuilder&& SetSink(log::LogSink* sink, bool additional = true) && {
    return std::move(SetSink(sink, additional));
  }

  // Appends the current stack trace to the log record.
  StatusBuilder& EmitStackTrace() &;
  StatusBuilder&& EmitStackTrace() && { return std::move(EmitStackTrace()); }

  // Consumes the builder: joins the text, logs, appends this site to the trace.
  operator absl::Status() &&;  // NOLINT: conversion is the point
  template <typename T>
  operator absl::StatusOr<T>() && {  // NOLINT
    return absl::StatusOr<T>(static_cast<absl::Status>(std::move(*this)));
  }
  absl::Status Build() && { return static_cast<absl::Status>(std::move(*this)); }

 private:
  struct Rep;
  std::ostream* Stream();

  int line_;
  const char* file_;
  std::unique_ptr<Rep> rep_;  // absent for an OK status
};

namespace status_internal {

// The clock of the every-period limit; tests install a fake one. Returns the
// previous clock (nullptr means absl::Now).
using ClockFn = absl::Time (*)();
ClockFn SetStatusBuilderClockForTesting(ClockFn clock);

}  // namespace status_internal
}  // namespace base

#define BASE_STATUS_BUILDER(status) ::base::StatusBuilder((status), __LINE__, __FILE__)

#define BASE_STATUS_CONCAT_INNER(a, b) a##b
#define BASE_STATUS_CONCAT(a, b) BASE_STATUS_CONCAT_INNER(a, b)

// A loop whose body returns: one statement, safe under an unbraced if/else.
#define RETURN_IF_ERROR(expr)                                                          \
  for (::absl::Status base_return_status = (expr); ABSL_PREDICT_FALSE(!base_return_status.ok());) \
  return ::base::StatusBuilder(::std::move(base_return_status), __LINE__, __FILE__)

#define ASSIGN_OR_RETURN(lhs, rexpr) \
  BASE_ASSIGN_OR_RETURN_IMPL(BASE_STATUS_CONCAT(base_status_or_, __LINE__), lhs, rexpr)

#define BASE_ASSIGN_OR_RETURN_IMPL(var, lhs, rexpr)                                   \
  auto var = (rexpr);                                                                 \
  if (ABSL_PREDICT_FALSE(!var.ok()))                                                  \
    return ::base::StatusBuilder(::std::move(var).status(), __LINE__, __FILE__);      \
  lhs = ::std::move(var).value()
