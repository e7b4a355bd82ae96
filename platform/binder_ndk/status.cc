/*
 * Makes, reads and frees the status objects that interface calls return. The factories with
 * something to report end in Make, and a plain new AStatus stands for success. The getters look at
 * the exception code first, so a service-specific code or a transport result is reported just
 * under the exception it belongs to. The description borrows its wording from the transport's own
 * Status class.
 */
#include <cstring>
#include <string>

#include "platform/binder_ndk/internal.h"
#include "platform/binder/status.h"
#include "platform/binder_ndk/status.h"

namespace {

AStatus* Make(binder_exception_t exception, int32_t specific, binder_status_t status, const char* message) {
  auto* result = new AStatus;
  result->exception = exception;
  result->serviceSpecific = specific;
  result->status = status;
  if (message != nullptr) result->message = message;
  return result;
}

}  // namespace

AStatus* AStatus_newOk() { return new AStatus; }

AStatus* AStatus_fromExceptionCode(binder_exception_t exception) {
  return AStatus_fromExceptionCodeWithMessage(exception, nullptr);
}

AStatus* AStatus_fromExceptionCodeWithMessage(binder_exception_t exception, const char* message) {
  // A transport failure without a transport code still reads as a failure.
  if (exception == EX_TRANSACTION_FAILED) return Make(exception, 0, STATUS_FAILED_TRANSACTION, message);
  return Make(exception, 0, STATUS_OK, message);
}

AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific) {
  return AStatus_fromServiceSpecificErrorWithMessage(serviceSpecific, nullptr);
}

AStatus* AStatus_fromServiceSpecificErrorWithMessage(int32_t serviceSpecific, const char* message) {
  return Make(EX_SERVICE_SPECIFIC, serviceSpecific, STATUS_OK, message);
}

// STATUS_OK must branch off first: passed to Make it would read as a failed call.
// STATUS_DEAD_OBJECT, for example, becomes EX_TRANSACTION_FAILED carrying STATUS_DEAD_OBJECT.
AStatus* AStatus_fromStatus(binder_status_t status) {
  if (status == STATUS_OK) return AStatus_newOk();
  return Make(EX_TRANSACTION_FAILED, 0, status, nullptr);
}

bool AStatus_isOk(const AStatus* status) { return status->exception == EX_NONE; }
binder_exception_t AStatus_getExceptionCode(const AStatus* status) { return status->exception; }

// A service may itself use 0 as its error code, so a 0 from here does not prove success; check the
// exception code.
int32_t AStatus_getServiceSpecificError(const AStatus* status) {
  return status->exception == EX_SERVICE_SPECIFIC ? status->serviceSpecific : 0;
}

binder_status_t AStatus_getStatus(const AStatus* status) {
  return status->exception == EX_TRANSACTION_FAILED ? status->status : STATUS_OK;
}

const char* AStatus_getMessage(const AStatus* status) { return status->message.c_str(); }

const char* AStatus_getDescription(const AStatus* status) {
  platform::binder::Status described;
  switch (status->exception) {
    case EX_NONE: break;
    case EX_SERVICE_SPECIFIC:
      described = platform::binder::Status::fromServiceSpecificError(status->serviceSpecific, status->message);
      break;
    case EX_TRANSACTION_FAILED: described = platform::binder::Status::fromStatusT(status->status); break;
    default: described = platform::binder::Status::fromExceptionCode(status->exception, status->message);
  }
  // The text belongs to a local object that ends with this function, so the caller gets a heap
  // copy.
  return strdup(described.getDescription().c_str());
}

// strdup allocates with malloc, hence free and not delete.
void AStatus_deleteDescription(const char* description) { free(const_cast<char*>(description)); }
void AStatus_delete(AStatus* status) { delete status; }
