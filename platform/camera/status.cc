/*
 * Carries error results as a code with a message, and builds such results piece by piece. A Status
 * holds its code and text in a shared immutable record that exists for errors alone, so copies are
 * cheap. A StatusBuilder starts from a status and a source location, collects streamed text in a
 * record of its own, and becomes a Status when converted. Conversion joins the collected text to
 * the original message and keeps the code. An OK builder ignores what is streamed into it.
 */
#include "cadmo/status.h"

#include <sstream>

namespace cadmo {

std::string_view StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::kOk: return "OK";
    case StatusCode::kCancelled: return "CANCELLED";
    case StatusCode::kUnknown: return "UNKNOWN";
    case StatusCode::kInvalidArgument: return "INVALID_ARGUMENT";
    case StatusCode::kDeadlineExceeded: return "DEADLINE_EXCEEDED";
    case StatusCode::kNotFound: return "NOT_FOUND";
    case StatusCode::kAlreadyExists: return "ALREADY_EXISTS";
    case StatusCode::kPermissionDenied: return "PERMISSION_DENIED";
    case StatusCode::kResourceExhausted: return "RESOURCE_EXHAUSTED";
    case StatusCode::kFailedPrecondition: return "FAILED_PRECONDITION";
    case StatusCode::kAborted: return "ABORTED";
    case StatusCode::kOutOfRange: return "OUT_OF_RANGE";
    case StatusCode::kUnimplemented: return "UNIMPLEMENTED";
    case StatusCode::kInternal: return "INTERNAL";
    case StatusCode::kUnavailable: return "UNAVAILABLE";
    case StatusCode::kDataLoss: return "DATA_LOSS";
    case StatusCode::kUnauthenticated: return "UNAUTHENTICATED";
  }
  // Reached when the value matches no enumerator, for example an integer cast to StatusCode.
  return "UNKNOWN";
}

// An OK code leaves `rep_` unset and drops the message, so every OK status looks the same.
Status::Status(StatusCode code, std::string_view message) {
  if (code != StatusCode::kOk) rep_ = std::make_shared<const Rep>(Rep{code, std::string(message)});
}

// The message is left out for OK; an error with an empty message still ends in ": ".
std::string Status::ToString() const {
  if (ok()) return "OK";
  std::string out(StatusCodeName(code()));
  out += ": ";
  out += message();
  return out;
}

std::ostream& operator<<(std::ostream& os, const Status& status) { return os << status.ToString(); }

Status InvalidArgumentError(std::string_view m) { return Status(StatusCode::kInvalidArgument, m); }
Status NotFoundError(std::string_view m) { return Status(StatusCode::kNotFound, m); }
Status InternalError(std::string_view m) { return Status(StatusCode::kInternal, m); }
Status FailedPreconditionError(std::string_view m) { return Status(StatusCode::kFailedPrecondition, m); }
Status UnimplementedError(std::string_view m) { return Status(StatusCode::kUnimplemented, m); }
Status DeadlineExceededError(std::string_view m) { return Status(StatusCode::kDeadlineExceeded, m); }

// The text record is owned by one builder, so it is cloned; text streamed into the copy later does
// not show up in the original.
StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : status_(other.status_),
      location_(other.location_),
      rep_(other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr) {}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
  if (this != &other) {
    status_ = other.status_;
    location_ = other.location_;
    rep_ = other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr;
  }
  return *this;
}

// The record is created on the first append. On an OK status it is never created here, so
// conversion takes the short path and returns the status as it is.
StatusBuilder& StatusBuilder::operator<<(std::string_view text) {
  if (status_.ok()) return *this;
  if (!rep_) rep_ = std::make_unique<Rep>();
  rep_->text.append(text);
  return *this;
}

StatusBuilder& StatusBuilder::operator<<(Duration duration) {
  return *this << std::string_view(cadmo::FormatDuration(duration));
}

StatusBuilder& StatusBuilder::operator<<(const Status& status) {
  // The temporary string lives until the full expression ends, by which time its text has been
  // appended.
  return *this << std::string_view(status.ToString());
}

// Leaves the builder intact, so it can be converted again or extended with more text.
StatusBuilder::operator Status() const& {
  if (!rep_) return status_;
  StatusBuilder copy(*this);
  return CreateStatusAndConditionallyLog(copy.status_, copy.location_, copy.rep_->text);
}

// For an expiring builder: without added text the status is moved out, so the builder should not
// be read afterwards.
StatusBuilder::operator Status() && {
  if (!rep_) return std::move(status_);
  return CreateStatusAndConditionallyLog(status_, location_, rep_->text);
}

// Appends the builder's text to the status message. "bad" with the text "frame 7" gives "bad;
// frame 7"; if either part is empty, the separator is omitted.
Status StatusBuilder::CreateStatusAndConditionallyLog(const Status& status, SourceLocation,
                                                      const std::string& extra) {
  if (status.ok()) return status;
  std::string message(status.message());
  if (!message.empty() && !extra.empty()) message += "; ";
  message += extra;
  return Status(status.code(), message);
}

// The factories start with an empty message, so the streamed text becomes the whole message.
StatusBuilder InvalidArgumentErrorBuilder(SourceLocation l) { return StatusBuilder(StatusCode::kInvalidArgument, l); }
StatusBuilder NotFoundErrorBuilder(SourceLocation l) { return StatusBuilder(StatusCode::kNotFound, l); }
StatusBuilder InternalErrorBuilder(SourceLocation l) { return StatusBuilder(StatusCode::kInternal, l); }
StatusBuilder FailedPreconditionErrorBuilder(SourceLocation l) { return StatusBuilder(StatusCode::kFailedPrecondition, l); }
StatusBuilder DeadlineExceededErrorBuilder(SourceLocation l) { return StatusBuilder(StatusCode::kDeadlineExceeded, l); }
StatusBuilder UnimplementedErrorBuilder(SourceLocation l) { return StatusBuilder(StatusCode::kUnimplemented, l); }

}  // namespace cadmo
