/*
 * Gives the C binder handles their C++ owners' release and transfer steps, and ties interface
 * objects to local binders. A class defined here stores a shared pointer to the interface object
 * as the binder's user data, and its dump and shell-command hooks reach the object through that
 * data. The parcel helpers at the end delegate to the C calls and hand over received handles only
 * after a successful read.
 */
#include "platform/binder_ndk/interface.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/binder_ndk/internal.h"
#include "platform/log/log.h"

namespace ndk {

ScopedAStatus& ScopedAStatus::operator=(ScopedAStatus&& other) noexcept {
  // Without this check a self-move would delete the status and then keep the dangling pointer.
  if (this != &other) {
    if (_status != nullptr) AStatus_delete(_status);
    _status = std::exchange(other._status, nullptr);
  }
  return *this;
}

ScopedAStatus::~ScopedAStatus() {
  if (_status != nullptr) AStatus_delete(_status);
}

AStatus** ScopedAStatus::getR() {
  if (_status != nullptr) AStatus_delete(_status);
  // Nulled so that a callee which writes nothing leaves no pointer to the freed status.
  _status = nullptr;
  return &_status;
}

std::string ScopedAStatus::getDescription() const {
  const char* text = AStatus_getDescription(_status);
  std::string description = text;
  AStatus_deleteDescription(text);
  return description;
}

SpAIBinder::SpAIBinder(const SpAIBinder& other) : _binder(other._binder) {
  if (_binder != nullptr) AIBinder_incStrong(_binder);
}

SpAIBinder::~SpAIBinder() {
  if (_binder != nullptr) AIBinder_decStrong(_binder);
}

// Drops the held reference first, because the callee overwrites the raw pointer and the old
// reference would leak. Whatever is written is then owned here.
AIBinder** SpAIBinder::getR() {
  set(nullptr);
  return &_binder;
}

ScopedAIBinder_Weak& ScopedAIBinder_Weak::operator=(ScopedAIBinder_Weak&& other) noexcept {
  if (this != &other) {
    AIBinder_Weak_delete(_weak);
    _weak = std::exchange(other._weak, nullptr);
  }
  return *this;
}

ScopedAIBinder_DeathRecipient& ScopedAIBinder_DeathRecipient::operator=(
    ScopedAIBinder_DeathRecipient&& other) noexcept {
  if (this != &other) {
    AIBinder_DeathRecipient_delete(_recipient);
    _recipient = std::exchange(other._recipient, nullptr);
  }
  return *this;
}

void ScopedFileDescriptor::set(int fd) {
  if (_fd >= 0 && close(_fd) != 0) {
    // Saved at once, since later library calls may change errno. The new descriptor is stored even
    // when the close fails, and the close is not retried.
    const int error = errno;
    platform::log::Printf(platform::log::Priority::kError, platform::binder_ndk::kLogTag, "Could not close FD %d: %s",
                          _fd, strerror(error));
  }
  _fd = fd;
}

namespace {

// The user data of an interface's local binder: a strong reference to the object.
struct ICInterfaceData {
  // Forms no ownership cycle, because the stub base keeps only a weak reference to its binder.
  std::shared_ptr<ICInterface> interface;

  static ICInterface* Of(AIBinder* binder) {
    return static_cast<ICInterfaceData*>(AIBinder_getUserData(binder))->interface.get();
  }
  static void* onCreate(void* args) {
    // The argument must have been converted to ICInterface* before becoming void*, as no pointer
    // adjustment happens here. The object must already be owned by a shared_ptr, or
    // shared_from_this throws.
    return new ICInterfaceData{static_cast<ICInterface*>(args)->ref<ICInterface>()};
  }
  static void onDestroy(void* data) { delete static_cast<ICInterfaceData*>(data); }
  static binder_status_t onDump(AIBinder* binder, int fd, const char** args, uint32_t numArgs) {
    return Of(binder)->dump(fd, args, numArgs);
  }
  static binder_status_t handleShellCommand(AIBinder* binder, int in, int out, int err, const char** args,
                                            uint32_t numArgs) {
    return Of(binder)->handleShellCommand(in, out, err, args, numArgs);
  }
};

}  // namespace

AIBinder_Class* ICInterface::defineClass(const char* descriptor, AIBinder_Class_onTransact onTransact) {
  AIBinder_Class* clazz =
      AIBinder_Class_define(descriptor, ICInterfaceData::onCreate, ICInterfaceData::onDestroy, onTransact);
  if (clazz == nullptr) return nullptr;
  AIBinder_Class_setOnDump(clazz, ICInterfaceData::onDump);
  AIBinder_Class_setHandleShellCommand(clazz, ICInterfaceData::handleShellCommand);
  return clazz;
}

// The cast is unchecked, so a binder with user data must come from a class made by defineClass. A
// remote binder has none and yields null.
std::shared_ptr<ICInterface> ICInterface::asInterface(AIBinder* binder) {
  if (binder == nullptr) return nullptr;
  void* data = AIBinder_getUserData(binder);
  if (data == nullptr) return nullptr;
  return static_cast<ICInterfaceData*>(data)->interface;
}

binder_status_t AParcel_writeString(AParcel* parcel, const std::string& value) {
  // Passing the size keeps embedded NULs: "a\0b" is written with length 3.
  return ::AParcel_writeString(parcel, value.data(), static_cast<int32_t>(value.size()));
}

binder_status_t AParcel_readString(const AParcel* parcel, std::string* value) {
  return platform::binder_ndk::ReadStdString(parcel, value);
}

binder_status_t AParcel_writeNullableStrongBinder(AParcel* parcel, const SpAIBinder& binder) {
  return AParcel_writeStrongBinder(parcel, binder.get());
}

binder_status_t AParcel_readNullableStrongBinder(const AParcel* parcel, SpAIBinder* binder) {
  AIBinder* read = nullptr;
  if (binder_status_t status = AParcel_readStrongBinder(parcel, &read); status != STATUS_OK) return status;
  // Adopts the reference the read returned, without another increment. A null binder empties the
  // holder and still counts as success.
  binder->set(read);
  return STATUS_OK;
}

binder_status_t AParcel_writeRequiredParcelFileDescriptor(AParcel* parcel, const ScopedFileDescriptor& fd) {
  if (fd.get() < 0) {
    platform::log::Write(platform::log::Priority::kError, platform::binder_ndk::kLogTag,
                         "AParcel_writeRequiredParcelFileDescriptor: a -1 file descriptor was passed where a "
                         "descriptor may not be null");
    return STATUS_UNEXPECTED_NULL;
  }
  return AParcel_writeParcelFileDescriptor(parcel, fd.get());
}

binder_status_t AParcel_readRequiredParcelFileDescriptor(const AParcel* parcel, ScopedFileDescriptor* fd) {
  int read = -1;
  if (binder_status_t status = AParcel_readParcelFileDescriptor(parcel, &read); status != STATUS_OK) return status;
  // A null descriptor reads successfully as a negative value, so it is rejected separately; the
  // caller's descriptor stays untouched.
  if (read < 0) return STATUS_UNEXPECTED_NULL;
  fd->set(read);
  return STATUS_OK;
}

}  // namespace ndk
