// platform/binder_ndk/service.h
//
// The C-style binder API, part 4: services by name and the thread pool.
//
// A service is published under a name as a Unix-domain socket file in the device
// folder "/dev/binderfs/" (under the device root, see platform/device/device_path.h);
// clients connect to it by the same name. There is no manager process: the
// socket file is the registration. Incoming transactions and death
// notifications run on the process's binder thread pool.
//
// Example:
//   // service process
//   AServiceManager_addService(binder, "vendor.foo");
//   ABinderProcess_joinThreadPool();
//   // client process
//   AIBinder* foo = AServiceManager_waitForService("vendor.foo");
#pragma once

#include <cstdint>

#include "platform/binder_ndk/ibinder.h"

extern "C" {

// AServiceManager_addService()
//
// Publishes `binder` (a local one) under `instance`. EX_NONE, or
// EX_ILLEGAL_ARGUMENT for a null binder or name, or EX_ILLEGAL_STATE when the
// socket cannot be made.
binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance);
// The service if it is published now, else null; never waits.
AIBinder* AServiceManager_checkService(const char* instance);
// Waits up to 5 seconds for the service.
AIBinder* AServiceManager_getService(const char* instance);
// Waits until the service is published.
AIBinder* AServiceManager_waitForService(const char* instance);
// Stand-in extension: why the calling thread's last look-up above found no
// service ("the service NAME is not running", "the service NAME is at its
// connection limit: ..."), or "" after one that found it.
const char* AServiceManager_lastLookupError();

// How many threads ABinderProcess_startThreadPool starts (at least 1).
bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads);
void ABinderProcess_startThreadPool();
// Makes the caller a thread of the pool until ABinderProcess_stopThreadPool.
void ABinderProcess_joinThreadPool();
// Stand-in extension: ends the pool's threads and returns joined callers from
// ABinderProcess_joinThreadPool, so tests and tools can shut down in order.
void ABinderProcess_stopThreadPool();

}  // extern "C"
