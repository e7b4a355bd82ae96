// platform/binder/status.h
//
// Transport results (status_t) and the status object a binder call returns: an
// exception code, a service-specific error and a message.
//
// Example:
//   Status s = Status::fromServiceSpecificError(5, "busy");
//   s.isOk()            // false
//   s.getDescription()  // "Status(-8, EX_SERVICE_SPECIFIC): '5: busy'"
#pragma once

#include <cstdint>
#include <string>

namespace platform::binder {

using status_t = int32_t;
enum : status_t {
  OK = 0,
  UNKNOWN_ERROR = INT32_MIN,
  BAD_VALUE = -22,
  BAD_TYPE = -2147483647,
  NOT_ENOUGH_DATA = -61,
  DEAD_OBJECT = -32,
  NAME_NOT_FOUND = -2,
  UNKNOWN_TRANSACTION = -74,
  FAILED_TRANSACTION = -2147483646,
  INVALID_OPERATION = -38,
  TIMED_OUT = -110,
  // A service refused a connection for want of room (-EUSERS).
  CONNECTION_LIMIT = -87,
};

// The text of a transport result ("OK", "DEAD_OBJECT", ...).
std::string statusToString(status_t status);

class Status {
 public:
  enum Exception : int32_t {
    EX_NONE = 0,
    EX_SECURITY = -1,
    EX_BAD_PARCELABLE = -2,
    EX_ILLEGAL_ARGUMENT = -3,
    EX_NULL_POINTER = -4,
    EX_ILLEGAL_STATE = -5,
    EX_UNSUPPORTED_OPERATION = -7,
    EX_SERVICE_SPECIFIC = -8,
    EX_TRANSACTION_FAILED = -129,
  };

  Status() = default;
  static Status ok() { return Status(); }
  static Status fromExceptionCode(int32_t exception, std::string message = "");
  static Status fromServiceSpecificError(int32_t error, std::string message = "");
  // A transport failure: EX_TRANSACTION_FAILED carrying the status_t.
  static Status fromStatusT(status_t status);

  bool isOk() const { return _exception == EX_NONE; }
  int32_t exceptionCode() const { return _exception; }
  int32_t serviceSpecificErrorCode() const { return _serviceSpecific; }
  status_t transactionError() const { return _transaction; }
  const std::string& message() const { return _message; }
  std::string getDescription() const;

 private:
  int32_t _exception = EX_NONE;
  int32_t _serviceSpecific = 0;
  status_t _transaction = OK;
  std::string _message;
};

}  // namespace platform::binder
