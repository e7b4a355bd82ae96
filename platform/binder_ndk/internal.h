// The objects behind the C-style handles, shared by the stand-in's sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/binder/binder.h"
#include "platform/binder/parcel.h"
#include "platform/binder_ndk/ibinder.h"

namespace platform::binder_ndk {

inline constexpr const char* kLogTag = "binder_ndk";

// Transactions every local binder of this layer answers besides the class's own.
enum : uint32_t {
  kPingTransaction = 0x5F504E47,       // '_PNG'
  kDumpTransaction = 0x5F444D50,       // '_DMP'
  kShellTransaction = 0x5F434D44,      // '_CMD'
  kStabilityTransaction = 0x5F535442,  // '_STB'
};

class ABBinder;

// Where weak references look for their binder; cleared when the binder goes.
// The count is reached through `refs`, never through `binder`, so a promotion
// racing the binder's destruction touches no part of it that is being torn down.
struct WeakCell {
  std::mutex mutex;
  AIBinder* binder;
  const platform::binder::RefBase* refs;
};

}  // namespace platform::binder_ndk

struct AStatus {
  binder_exception_t exception = EX_NONE;
  int32_t serviceSpecific = 0;
  binder_status_t status = STATUS_OK;
  std::string message;
};

struct AIBinder_Class {
  std::string descriptor;
  AIBinder_Class_onCreate onCreate;
  AIBinder_Class_onDestroy onDestroy;
  AIBinder_Class_onTransact onTransact;
  AIBinder_onDump onDump = nullptr;
  AIBinder_handleShellCommand handleShellCommand = nullptr;
};

struct AIBinder : public virtual platform::binder::RefBase {
  AIBinder();
  ~AIBinder() override;

  virtual platform::binder_ndk::ABBinder* asLocal() { return nullptr; }
  // The object the transport carries for this binder.
  virtual platform::binder::sp<platform::binder::IBinder> transportBinder() = 0;
  virtual bool associateClass(const AIBinder_Class* clazz) = 0;
  virtual bool isVendorStable() = 0;

  const AIBinder_Class* getClass() const { return _class.load(std::memory_order_acquire); }
  const std::shared_ptr<platform::binder_ndk::WeakCell>& weakCell() const { return _weak; }

 protected:
  std::atomic<const AIBinder_Class*> _class{nullptr};

 private:
  std::shared_ptr<platform::binder_ndk::WeakCell> _weak;
};

// A parcel of this layer: it reads and writes at its own data position over the
// transport's parcel, which carries the bytes, binder objects and descriptors.
struct AParcel {
  // A parcel of its own (created, a request or a reply).
  AParcel();
  // A view of a transport parcel during a dispatch: `in` to read, `out` to write.
  AParcel(const platform::binder::Parcel* in, platform::binder::Parcel* out) : in(in), out(out) {}

  std::unique_ptr<platform::binder::Parcel> owned;
  const platform::binder::Parcel* in = nullptr;
  platform::binder::Parcel* out = nullptr;
  mutable size_t position = 0;
  // The binder a request was prepared for.
  const AIBinder* target = nullptr;
};

namespace platform::binder_ndk {

// A binder of this layer for an object the transport delivered (one strong
// reference for the caller; null for null).
AIBinder* FromTransport(const platform::binder::sp<platform::binder::IBinder>& binder);

// Reads a non-null string (STATUS_UNEXPECTED_NULL for a null one).
binder_status_t ReadStdString(const AParcel* parcel, std::string* value);

}  // namespace platform::binder_ndk
