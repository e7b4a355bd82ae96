// Services by name and the thread pool: the transport's own (platform/binder),
// in its binder context.
#include <chrono>
#include <string>

#include "platform/binder_ndk/internal.h"
#include "platform/binder_ndk/service.h"

namespace {

namespace transport = platform::binder;
using platform::binder_ndk::FromTransport;

}  // namespace

binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance) {
  if (binder == nullptr || instance == nullptr) return EX_ILLEGAL_ARGUMENT;
  // The transport's specific error is not passed on: any result other than OK becomes
  // EX_ILLEGAL_STATE.
  return transport::addService(instance, binder->transportBinder()) == transport::OK ? EX_NONE : EX_ILLEGAL_STATE;
}

AIBinder* AServiceManager_checkService(const char* instance) {
  if (instance == nullptr) return nullptr;
  // A failed lookup gives null, since FromTransport maps null to null. Otherwise the caller holds
  // a strong reference to release.
  return FromTransport(transport::getService(instance));
}

AIBinder* AServiceManager_getService(const char* instance) {
  if (instance == nullptr) return nullptr;
  // Bounds the wait at five seconds, so callers must handle null.
  return FromTransport(transport::waitForService(instance, std::chrono::seconds(5)));
}

AIBinder* AServiceManager_waitForService(const char* instance) {
  if (instance == nullptr) return nullptr;
  // Retries in waits of up to one second until a binder arrives, so for a non-null name this
  // blocks as long as the service is absent and does not return null.
  for (;;) {
    if (AIBinder* binder = FromTransport(transport::waitForService(instance, std::chrono::seconds(1)))) return binder;
  }
}

const char* AServiceManager_lastLookupError() {
  // Thread-local storage keeps the text alive after the return without sharing it between threads.
  // The pointer holds until the same thread calls this again.
  thread_local std::string error;
  error = transport::lastLookupError();
  return error.c_str();
}

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
  transport::setThreadPoolMaxThreadCount(numThreads);
  // The result is constant and says nothing about whether the transport applied the count.
  return true;
}

void ABinderProcess_startThreadPool() { transport::startThreadPool(); }
void ABinderProcess_joinThreadPool() { transport::joinThreadPool(); }
void ABinderProcess_stopThreadPool() { transport::stopThreadPool(); }
