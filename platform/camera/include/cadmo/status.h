// cadmo/status.h
//
// The camera base library's status values:
//  - Status: OK, or a canonical code with a message; copies share one body.
//  - StatusOr<T>: a status and, when it is OK, a value.
//  - SourceLocation: a line and a relative source path without extension, given
//    by the caller as constants (never the compiler's __FILE__): the published
//    location of the error, its line written PublishedLine(n) (cadmo/log.h).
//  - StatusBuilder: an error under construction that collects extra text.
//
// Example:
//   cadmo::Status s = cadmo::NotFoundErrorBuilder({56, "cadmo/utils/map_helpers"})
//                     << "key: " << "7" << " not found in map";
//   s.code();     // StatusCode::kNotFound
//   s.message();  // "key: 7 not found in map"
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "cadmo/time.h"

namespace cadmo {

// Canonical codes with their usual numbers.
enum class StatusCode : int {
  kOk = 0,
  kCancelled = 1,
  kUnknown = 2,
  kInvalidArgument = 3,
  kDeadlineExceeded = 4,
  kNotFound = 5,
  kAlreadyExists = 6,
  kPermissionDenied = 7,
  kResourceExhausted = 8,
  kFailedPrecondition = 9,
  kAborted = 10,
  kOutOfRange = 11,
  kUnimplemented = 12,
  kInternal = 13,
  kUnavailable = 14,
  kDataLoss = 15,
  kUnauthenticated = 16,
};

// The code's name, for example "NOT_FOUND".
std::string_view StatusCodeName(StatusCode code);

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(StatusCode code, std::string_view message);

  bool ok() const { return rep_ == nullptr; }
  StatusCode code() const { return rep_ ? rep_->code : StatusCode::kOk; }
  std::string_view message() const { return rep_ ? std::string_view(rep_->message) : ""; }
  // "OK", or the code's name, ": " and the message.
  std::string ToString() const;
  // Makes dropping a status explicit.
  void IgnoreError() const {}

  friend bool operator==(const Status& a, const Status& b) {
    return a.code() == b.code() && a.message() == b.message();
  }

 private:
  struct Rep {
    StatusCode code;
    std::string message;
  };
  std::shared_ptr<const Rep> rep_;
};

std::ostream& operator<<(std::ostream& os, const Status& status);

inline Status OkStatus() { return Status(); }
Status InvalidArgumentError(std::string_view message);
Status NotFoundError(std::string_view message);
Status InternalError(std::string_view message);
Status FailedPreconditionError(std::string_view message);
Status UnimplementedError(std::string_view message);
Status DeadlineExceededError(std::string_view message);

// StatusOr<T>
//
// A value or an error. Made from an OK status (no value), it holds an internal
// error instead, so a failed result never reads as OK.
template <typename T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(const Status& status) : status_(status) { Guard(); }  // NOLINT: implicit by design
  StatusOr(Status&& status) : status_(std::move(status)) { Guard(); }  // NOLINT
  StatusOr(const T& value) : value_(value) {}  // NOLINT
  StatusOr(T&& value) : value_(std::move(value)) {}  // NOLINT

  bool ok() const { return status_.ok(); }
  const Status& status() const& { return status_; }
  Status status() && { return std::move(status_); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const& { return *value_; }
  T& operator*() & { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }

 private:
  void Guard() {
    if (status_.ok()) status_ = Status(StatusCode::kInternal, "OK status given to a failed StatusOr");
  }
  Status status_;
  std::optional<T> value_;
};

// Where an error was made: a line and a relative source path without extension.
struct SourceLocation {
  uint32_t line = 0;
  const char* file_name = "";
};

// StatusBuilder
//
// An error under construction. Appending to an OK builder does nothing; the extra
// text is kept in a Rep that is made on the first append. Converting gives the
// status with the base message followed by the extra text; a builder that got no
// text converts to its status unchanged.
class [[nodiscard]] StatusBuilder {
 public:
  StatusBuilder(const Status& status, SourceLocation location) : status_(status), location_(location) {}
  StatusBuilder(StatusCode code, SourceLocation location) : status_(code, ""), location_(location) {}
  StatusBuilder(const StatusBuilder& other);
  StatusBuilder& operator=(const StatusBuilder& other);
  StatusBuilder(StatusBuilder&&) = default;
  StatusBuilder& operator=(StatusBuilder&&) = default;
  ~StatusBuilder() = default;

  StatusBuilder& operator<<(std::string_view text);
  StatusBuilder& operator<<(const char* text) { return *this << std::string_view(text); }
  StatusBuilder& operator<<(const std::string& text) { return *this << std::string_view(text); }
  StatusBuilder& operator<<(Duration duration);
  StatusBuilder& operator<<(const Status& status);

  operator Status() const&;  // NOLINT: converts where a Status is returned
  operator Status() &&;      // NOLINT

  template <typename T>
  operator StatusOr<T>() const& {  // NOLINT
    return StatusOr<T>(static_cast<Status>(*this));
  }
  template <typename T>
  operator StatusOr<T>() && {  // NOLINT
    return StatusOr<T>(static_cast<Status>(std::move(*this)));
  }

  const SourceLocation& location() const { return location_; }
  // Whether any text was appended (the Rep exists).
  bool has_rep() const { return rep_ != nullptr; }

  // Makes the final status from the code, the base message and the extra text.
  // No caller of this library asks for a log line, so none is written.
  static Status CreateStatusAndConditionallyLog(const Status& status, SourceLocation location,
                                                const std::string& extra);

 private:
  struct Rep {
    int log_settings[3] = {0, 0, 0};
    std::string text;
    int trailing = 0;
  };
  Status status_;
  SourceLocation location_;
  std::unique_ptr<Rep> rep_;
};

StatusBuilder InvalidArgumentErrorBuilder(SourceLocation location);
StatusBuilder NotFoundErrorBuilder(SourceLocation location);
StatusBuilder InternalErrorBuilder(SourceLocation location);
StatusBuilder FailedPreconditionErrorBuilder(SourceLocation location);
StatusBuilder DeadlineExceededErrorBuilder(SourceLocation location);
StatusBuilder UnimplementedErrorBuilder(SourceLocation location);

namespace status_macro_internal {
// Wraps a failed status at a return site and gives it back unchanged.
class StatusAdaptorForMacros {
 public:
  StatusAdaptorForMacros(Status status, SourceLocation location)
      : builder_(std::move(status), location) {}
  bool ok() const { return static_cast<Status>(builder_).ok(); }
  StatusBuilder&& Consume() { return std::move(builder_); }

 private:
  StatusBuilder builder_;
};
}  // namespace status_macro_internal

}  // namespace cadmo

// CADMO_RETURN_IF_ERROR(expr, line, file): returns the failed status of expr,
// unchanged, recording the return site.
#define CADMO_RETURN_IF_ERROR(expr, line, file)                                           \
  do {                                                                                    \
    ::cadmo::status_macro_internal::StatusAdaptorForMacros cadmo_adaptor_((expr),         \
                                                                   {(line), (file)});     \
    if (!cadmo_adaptor_.ok()) return cadmo_adaptor_.Consume();                            \
  } while (false)
