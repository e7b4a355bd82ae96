/*
 * Builds Status values and renders them, and bare transport results, as text. Each factory fills
 * only the fields of its own kind of failure, and the exception code tells which of them count.
 */
#include "platform/binder/status.h"

namespace platform::binder {

std::string statusToString(status_t status) {
  switch (status) {
    case OK: return "OK";
    case UNKNOWN_ERROR: return "UNKNOWN_ERROR";
    case BAD_VALUE: return "BAD_VALUE";
    case BAD_TYPE: return "BAD_TYPE";
    case NOT_ENOUGH_DATA: return "NOT_ENOUGH_DATA";
    case DEAD_OBJECT: return "DEAD_OBJECT";
    case NAME_NOT_FOUND: return "NAME_NOT_FOUND";
    case UNKNOWN_TRANSACTION: return "UNKNOWN_TRANSACTION";
    case FAILED_TRANSACTION: return "FAILED_TRANSACTION";
    case INVALID_OPERATION: return "INVALID_OPERATION";
    case CONNECTION_LIMIT: return "CONNECTION_LIMIT";
    case TIMED_OUT: return "TIMED_OUT";
    // A value outside the enum keeps its number: -5 gives "status -5".
    default: return "status " + std::to_string(status);
  }
}

Status Status::fromExceptionCode(int32_t exception, std::string message) {
  Status status;
  // Stored as given, so EX_NONE with a message yields a status that isOk() and still carries the
  // text.
  status._exception = exception;
  status._message = std::move(message);
  return status;
}

Status Status::fromServiceSpecificError(int32_t error, std::string message) {
  Status status;
  status._exception = EX_SERVICE_SPECIFIC;
  status._serviceSpecific = error;
  status._message = std::move(message);
  return status;
}

Status Status::fromStatusT(status_t transaction) {
  Status status;
  // Without this, wrapping OK would give a failed status, since isOk() looks only at the exception
  // code.
  if (transaction == OK) return status;
  status._exception = EX_TRANSACTION_FAILED;
  status._transaction = transaction;
  return status;
}

std::string Status::getDescription() const {
  if (isOk()) return "No error";
  // Returns early because fromStatusT() sets no message: DEAD_OBJECT reads "STATUS_DEAD_OBJECT".
  if (_exception == EX_TRANSACTION_FAILED) return "STATUS_" + statusToString(_transaction);
  std::string text = "Status(" + std::to_string(_exception) + ")";
  if (_exception == EX_SERVICE_SPECIFIC) text = "Status(-8, EX_SERVICE_SPECIFIC)";
  // For example, exception -3 with message "bad" ends up as "Status(-3): 'bad'".
  text += ": '";
  if (_exception == EX_SERVICE_SPECIFIC) text += std::to_string(_serviceSpecific) + ": ";
  return text + _message + "'";
}

}  // namespace platform::binder
