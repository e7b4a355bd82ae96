// platform/binder_ndk/status.h
//
// The C-style binder API, part 1: result codes and status objects.
//
// - binder_status_t: the result of a transport or parcel operation (STATUS_OK,
//   STATUS_BAD_VALUE, STATUS_UNKNOWN_TRANSACTION, STATUS_UNEXPECTED_NULL, ...).
//   The values are those of the underlying transport (platform/binder/status.h).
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

extern "C" {

typedef int32_t binder_status_t;
typedef int32_t binder_exception_t;

enum {
  STATUS_OK = 0,
  STATUS_UNKNOWN_ERROR = INT32_MIN,
  STATUS_NO_MEMORY = -12,
  STATUS_INVALID_OPERATION = -38,
  STATUS_BAD_VALUE = -22,
  STATUS_BAD_TYPE = INT32_MIN + 1,
  STATUS_NAME_NOT_FOUND = -2,
  STATUS_PERMISSION_DENIED = -1,
  STATUS_NO_INIT = -19,
  STATUS_ALREADY_EXISTS = -17,
  STATUS_DEAD_OBJECT = -32,
  STATUS_FAILED_TRANSACTION = INT32_MIN + 2,
  STATUS_BAD_INDEX = -75,
  STATUS_NOT_ENOUGH_DATA = -61,
  STATUS_WOULD_BLOCK = -11,
  STATUS_TIMED_OUT = -110,
  STATUS_UNKNOWN_TRANSACTION = -74,
  STATUS_FDS_NOT_ALLOWED = INT32_MIN + 7,
  STATUS_UNEXPECTED_NULL = INT32_MIN + 8,
};

enum {
  EX_NONE = 0,
  EX_SECURITY = -1,
  EX_BAD_PARCELABLE = -2,
  EX_ILLEGAL_ARGUMENT = -3,
  EX_NULL_POINTER = -4,
  EX_ILLEGAL_STATE = -5,
  EX_NETWORK_MAIN_THREAD = -6,
  EX_UNSUPPORTED_OPERATION = -7,
  EX_SERVICE_SPECIFIC = -8,
  EX_PARCELABLE = -9,
  EX_TRANSACTION_FAILED = -129,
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
