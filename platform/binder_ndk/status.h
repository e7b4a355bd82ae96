// platform/binder_ndk/status.h
//
// The C-style binder API, part 1: result codes and status objects.
//
// - binder_status_t: the result of a transport or parcel operation (STATUS_OK,
//   STATUS_BAD_VALUE, STATUS_UNKNOWN_TRANSACTION, STATUS_UNEXPECTED_NULL, ...).
//   The values are those of the shared transport (platform/binder/status.h).
// - binder_exception_t: the exception code of a call's status (EX_NONE,
//   EX_SERVICE_SPECIFIC, EX_TRANSACTION_FAILED, ...).
// - AStatus: what every interface call returns: an exception code, a
//   service-specific error code and a message, or a transport failure
//   (EX_TRANSACTION_FAILED carrying a binder_status_t). Owned by the caller and
//   freed with AStatus_delete.
//
// Example:
//   AStatus* s = AStatus_fromServiceSpecificErrorWithMessage(5, "busy");
//   AStatus_isOk(s);                      // false
//   AStatus_getExceptionCode(s);          // EX_SERVICE_SPECIFIC
//   AStatus_getServiceSpecificError(s);   // 5
//   AStatus_delete(s);
#pragma once

#include <cstdint>

#include "platform/binder/status.h"

extern "C" {

typedef int32_t binder_status_t;
typedef int32_t binder_exception_t;

// The values are the transport's, so its results pass through unchanged.
enum {
  STATUS_OK = platform::binder::OK,
  STATUS_UNKNOWN_ERROR = platform::binder::UNKNOWN_ERROR,
  STATUS_NO_MEMORY = -12,
  STATUS_INVALID_OPERATION = platform::binder::INVALID_OPERATION,
  STATUS_BAD_VALUE = platform::binder::BAD_VALUE,
  STATUS_BAD_TYPE = platform::binder::BAD_TYPE,
  STATUS_NAME_NOT_FOUND = platform::binder::NAME_NOT_FOUND,
  STATUS_PERMISSION_DENIED = -1,
  STATUS_NO_INIT = -19,
  STATUS_ALREADY_EXISTS = -17,
  STATUS_DEAD_OBJECT = platform::binder::DEAD_OBJECT,
  STATUS_FAILED_TRANSACTION = platform::binder::FAILED_TRANSACTION,
  STATUS_BAD_INDEX = -75,
  STATUS_NOT_ENOUGH_DATA = platform::binder::NOT_ENOUGH_DATA,
  STATUS_WOULD_BLOCK = -11,
  STATUS_TIMED_OUT = -110,
  STATUS_UNKNOWN_TRANSACTION = platform::binder::UNKNOWN_TRANSACTION,
  STATUS_FDS_NOT_ALLOWED = INT32_MIN + 7,
  STATUS_UNEXPECTED_NULL = INT32_MIN + 8,
};

enum {
  EX_NONE = platform::binder::Status::EX_NONE,
  EX_SECURITY = platform::binder::Status::EX_SECURITY,
  EX_BAD_PARCELABLE = platform::binder::Status::EX_BAD_PARCELABLE,
  EX_ILLEGAL_ARGUMENT = platform::binder::Status::EX_ILLEGAL_ARGUMENT,
  EX_NULL_POINTER = platform::binder::Status::EX_NULL_POINTER,
  EX_ILLEGAL_STATE = platform::binder::Status::EX_ILLEGAL_STATE,
  EX_NETWORK_MAIN_THREAD = -6,
  EX_UNSUPPORTED_OPERATION = platform::binder::Status::EX_UNSUPPORTED_OPERATION,
  EX_SERVICE_SPECIFIC = platform::binder::Status::EX_SERVICE_SPECIFIC,
  EX_PARCELABLE = -9,
  EX_TRANSACTION_FAILED = platform::binder::Status::EX_TRANSACTION_FAILED,
};

struct AStatus;
typedef struct AStatus AStatus;

AStatus* AStatus_newOk();
AStatus* AStatus_fromExceptionCode(binder_exception_t exception);
AStatus* AStatus_fromExceptionCodeWithMessage(binder_exception_t exception, const char* message);
AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific);
AStatus* AStatus_fromServiceSpecificErrorWithMessage(int32_t serviceSpecific, const char* message);
// AStatus_fromStatus()
//
// A transport result as a status: OK for STATUS_OK, otherwise
// EX_TRANSACTION_FAILED carrying `status`.
AStatus* AStatus_fromStatus(binder_status_t status);

bool AStatus_isOk(const AStatus* status);
binder_exception_t AStatus_getExceptionCode(const AStatus* status);
// 0 unless the exception is EX_SERVICE_SPECIFIC.
int32_t AStatus_getServiceSpecificError(const AStatus* status);
// STATUS_OK unless the exception is EX_TRANSACTION_FAILED.
binder_status_t AStatus_getStatus(const AStatus* status);
// Never null; "" when there is no message. Valid while the status lives.
const char* AStatus_getMessage(const AStatus* status);
// A readable form, e.g. "Status(-8, EX_SERVICE_SPECIFIC): '5: busy'".
// Free it with AStatus_deleteDescription.
const char* AStatus_getDescription(const AStatus* status);
void AStatus_deleteDescription(const char* description);
void AStatus_delete(AStatus* status);

}  // extern "C"
