// platform/binder_ndk/interface.h
//
// C++ helpers over the C-style binder API, in namespace ndk, for interface code:
// - ScopedAStatus, SpAIBinder, ScopedAIBinder_Weak, ScopedFileDescriptor,
//   ScopedAIBinder_DeathRecipient: owners of the C handles (move-only, except
//   SpAIBinder which counts references).
// - SharedRefBase: objects owned through std::shared_ptr, made with make<T>().
// - ICInterface: the base of every interface: asBinder, isRemote, dump and
//   handleShellCommand (the last two do nothing and report STATUS_OK unless
//   overridden). A local binder made for an interface object holds a strong
//   reference to it as its user data.
// - BnCInterface<I>: the stub base; its binder is made by createBinder() on the
//   first asBinder() and kept through a weak reference, so it lives as long as
//   someone (a proxy in another process, a caller) holds it.
// - BpCInterface<I>: the proxy base; holds the remote binder.
// - Parcel helpers for strings, descriptors, binders and parcelables (each
//   parcelable behind a presence marker int32 1) and vectors of parcelables, and
//   AParcel_writeData/AParcel_readData: one overload per kind of call argument
//   (bool, int32, int64, int32-backed enum, string, descriptor, binder,
//   interface, parcelable, vector of parcelables).
//
// Example:
//   class Foo : public BnFoo { ... };
//   std::shared_ptr<Foo> foo = ndk::SharedRefBase::make<Foo>();
//   ndk::SpAIBinder binder = foo->asBinder();   // same binder while it lives
#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/binder_ndk/ibinder.h"
#include "platform/binder_ndk/parcel.h"
#include "platform/binder_ndk/status.h"

namespace ndk {

class ScopedAStatus {
 public:
  ScopedAStatus() : ScopedAStatus(AStatus_newOk()) {}
  explicit ScopedAStatus(AStatus* status) : _status(status) {}
  ScopedAStatus(ScopedAStatus&& other) noexcept : _status(std::exchange(other._status, nullptr)) {}
  ScopedAStatus& operator=(ScopedAStatus&& other) noexcept;
  ~ScopedAStatus();

  static ScopedAStatus ok() { return ScopedAStatus(AStatus_newOk()); }
  static ScopedAStatus fromStatus(binder_status_t status) { return ScopedAStatus(AStatus_fromStatus(status)); }
  static ScopedAStatus fromExceptionCode(binder_exception_t exception) {
    return ScopedAStatus(AStatus_fromExceptionCode(exception));
  }
  static ScopedAStatus fromExceptionCodeWithMessage(binder_exception_t exception, const char* message) {
    return ScopedAStatus(AStatus_fromExceptionCodeWithMessage(exception, message));
  }
  static ScopedAStatus fromServiceSpecificError(int32_t error) {
    return ScopedAStatus(AStatus_fromServiceSpecificError(error));
  }
  static ScopedAStatus fromServiceSpecificErrorWithMessage(int32_t error, const char* message) {
    return ScopedAStatus(AStatus_fromServiceSpecificErrorWithMessage(error, message));
  }

  AStatus* get() const { return _status; }
  // For functions that hand out a new status through an AStatus** (the old one is freed).
  AStatus** getR();
  bool isOk() const { return AStatus_isOk(_status); }
  binder_exception_t getExceptionCode() const { return AStatus_getExceptionCode(_status); }
  int32_t getServiceSpecificError() const { return AStatus_getServiceSpecificError(_status); }
  binder_status_t getStatus() const { return AStatus_getStatus(_status); }
  const char* getMessage() const { return AStatus_getMessage(_status); }
  std::string getDescription() const;

 private:
  AStatus* _status;
};

class SpAIBinder {
 public:
  SpAIBinder() = default;
  // Takes over one strong reference of `binder`.
  explicit SpAIBinder(AIBinder* binder) : _binder(binder) {}
  SpAIBinder(const SpAIBinder& other);
  SpAIBinder(SpAIBinder&& other) noexcept : _binder(std::exchange(other._binder, nullptr)) {}
  SpAIBinder& operator=(SpAIBinder other) noexcept {
    std::swap(_binder, other._binder);
    return *this;
  }
  ~SpAIBinder();

  AIBinder* get() const { return _binder; }
  // Releases the held reference and takes over `binder`'s.
  void set(AIBinder* binder) { *this = SpAIBinder(binder); }
  AIBinder** getR();
  bool operator==(const SpAIBinder& other) const { return _binder == other._binder; }

 private:
  AIBinder* _binder = nullptr;
};

class ScopedAIBinder_Weak {
 public:
  ScopedAIBinder_Weak() = default;
  explicit ScopedAIBinder_Weak(AIBinder_Weak* weak) : _weak(weak) {}
  ScopedAIBinder_Weak(ScopedAIBinder_Weak&& other) noexcept : _weak(std::exchange(other._weak, nullptr)) {}
  ScopedAIBinder_Weak& operator=(ScopedAIBinder_Weak&& other) noexcept;
  ~ScopedAIBinder_Weak() { AIBinder_Weak_delete(_weak); }

  AIBinder_Weak* get() const { return _weak; }
  // A strong reference while the binder lives, else empty.
  SpAIBinder promote() const { return SpAIBinder(AIBinder_Weak_promote(_weak)); }

 private:
  AIBinder_Weak* _weak = nullptr;
};

class ScopedFileDescriptor {
 public:
  ScopedFileDescriptor() = default;
  explicit ScopedFileDescriptor(int fd) : _fd(fd) {}
  ScopedFileDescriptor(ScopedFileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  ScopedFileDescriptor& operator=(ScopedFileDescriptor&& other) noexcept {
    set(std::exchange(other._fd, -1));
    return *this;
  }
  ~ScopedFileDescriptor() { set(-1); }

  int get() const { return _fd; }
  // Closes the descriptor held (a failing close is logged) and takes `fd`.
  void set(int fd);
  int release() { return std::exchange(_fd, -1); }
  bool operator==(const ScopedFileDescriptor& other) const { return _fd == other._fd; }

 private:
  int _fd = -1;
};

class ScopedAIBinder_DeathRecipient {
 public:
  ScopedAIBinder_DeathRecipient() = default;
  explicit ScopedAIBinder_DeathRecipient(AIBinder_DeathRecipient* recipient) : _recipient(recipient) {}
  ScopedAIBinder_DeathRecipient(ScopedAIBinder_DeathRecipient&& other) noexcept
      : _recipient(std::exchange(other._recipient, nullptr)) {}
  ScopedAIBinder_DeathRecipient& operator=(ScopedAIBinder_DeathRecipient&& other) noexcept;
  ~ScopedAIBinder_DeathRecipient() { AIBinder_DeathRecipient_delete(_recipient); }

  AIBinder_DeathRecipient* get() const { return _recipient; }

 private:
  AIBinder_DeathRecipient* _recipient = nullptr;
};

class SharedRefBase : public std::enable_shared_from_this<SharedRefBase> {
 public:
  virtual ~SharedRefBase() = default;

  template <typename T = SharedRefBase>
  std::shared_ptr<T> ref() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

  template <typename T, typename... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }
};

class ICInterface : public SharedRefBase {
 public:
  virtual SpAIBinder asBinder() = 0;
  virtual bool isRemote() = 0;
  virtual binder_status_t dump(int /*fd*/, const char** /*args*/, uint32_t /*numArgs*/) { return STATUS_OK; }
  virtual binder_status_t handleShellCommand(int /*in*/, int /*out*/, int /*err*/, const char** /*argv*/,
                                             uint32_t /*argc*/) {
    return STATUS_OK;
  }

  // ICInterface::defineClass()
  //
  // The binder class of an interface: binders made with an interface object as
  // their argument keep it as user data; the dump and shell-command hooks forward
  // to it (set only when the class was defined).
  static AIBinder_Class* defineClass(const char* descriptor, AIBinder_Class_onTransact onTransact);

  // The interface object of a local binder made by defineClass's class, else null.
  static std::shared_ptr<ICInterface> asInterface(AIBinder* binder);
};

template <typename INTERFACE>
class BnCInterface : public INTERFACE {
 public:
  SpAIBinder asBinder() final {
    std::lock_guard<std::mutex> lock(_mutex);
    SpAIBinder binder = _weak.promote();
    if (binder.get() == nullptr) {
      binder = createBinder();
      _weak = ScopedAIBinder_Weak(AIBinder_Weak_new(binder.get()));
    }
    return binder;
  }
  bool isRemote() final { return false; }

 protected:
  // A new binder of the interface's class with this object as its user data.
  virtual SpAIBinder createBinder() = 0;

 private:
  std::mutex _mutex;
  ScopedAIBinder_Weak _weak;
};

template <typename INTERFACE>
class BpCInterface : public INTERFACE {
 public:
  explicit BpCInterface(const SpAIBinder& binder) : _binder(binder) {}
  SpAIBinder asBinder() final { return _binder; }
  bool isRemote() final { return AIBinder_isRemote(_binder.get()); }
  binder_status_t dump(int fd, const char** args, uint32_t numArgs) override {
    return AIBinder_dump(_binder.get(), fd, args, numArgs);
  }

 private:
  SpAIBinder _binder;
};

// Parcel helpers.

binder_status_t AParcel_writeString(AParcel* parcel, const std::string& value);
// A null string is refused with STATUS_UNEXPECTED_NULL.
binder_status_t AParcel_readString(const AParcel* parcel, std::string* value);

binder_status_t AParcel_writeNullableStrongBinder(AParcel* parcel, const SpAIBinder& binder);
binder_status_t AParcel_readNullableStrongBinder(const AParcel* parcel, SpAIBinder* binder);

// A descriptor below 0 is not written: the error is logged and the write fails
// with STATUS_UNEXPECTED_NULL.
binder_status_t AParcel_writeRequiredParcelFileDescriptor(AParcel* parcel, const ScopedFileDescriptor& fd);
// A null descriptor fails with STATUS_UNEXPECTED_NULL; otherwise `fd` takes over
// the received copy (closing what it held).
binder_status_t AParcel_readRequiredParcelFileDescriptor(const AParcel* parcel, ScopedFileDescriptor* fd);

// A non-null parcelable: the presence marker 1, then the parcelable's encoding.
template <typename P>
binder_status_t AParcel_writeParcelable(AParcel* parcel, const P& value) {
  if (binder_status_t status = AParcel_writeInt32(parcel, 1); status != STATUS_OK) return status;
  return value.writeToParcel(parcel);
}

// A marker of 0 (a null parcelable) fails with STATUS_UNEXPECTED_NULL.
template <typename P>
binder_status_t AParcel_readParcelable(const AParcel* parcel, P* value) {
  int32_t present;
  if (binder_status_t status = AParcel_readInt32(parcel, &present); status != STATUS_OK) return status;
  if (present == 0) return STATUS_UNEXPECTED_NULL;
  return value->readFromParcel(parcel);
}

// A vector of parcelables: the element count, then each element as above.
template <typename P>
binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<P>& values) {
  auto writer = [](AParcel* p, const void* data, size_t index) {
    return AParcel_writeParcelable(p, (*static_cast<const std::vector<P>*>(data))[index]);
  };
  return AParcel_writeParcelableArray(parcel, &values, static_cast<int32_t>(values.size()), writer);
}

// A null vector (count -1) is refused with STATUS_UNEXPECTED_NULL; a count larger
// than the bytes left can hold is refused with STATUS_BAD_VALUE before the
// vector is resized.
template <typename P>
binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<P>* values) {
  auto allocator = [](void* data, int32_t length) {
    if (length < 0) return false;
    static_cast<std::vector<P>*>(data)->resize(static_cast<size_t>(length));
    return true;
  };
  auto reader = [](const AParcel* p, void* data, size_t index) {
    return AParcel_readParcelable(p, &(*static_cast<std::vector<P>*>(data))[index]);
  };
  return AParcel_readParcelableArray(parcel, values, allocator, reader);
}

// Argument marshalling by type, for interface code.

template <typename P>
concept Parcelable = requires(P& value, const P& constant, AParcel* out, const AParcel* in) {
  { constant.writeToParcel(out) } -> std::same_as<binder_status_t>;
  { value.readFromParcel(in) } -> std::same_as<binder_status_t>;
};

template <typename E>
concept Int32Enum = std::is_enum_v<E> && sizeof(E) == sizeof(int32_t);

inline binder_status_t AParcel_writeData(AParcel* parcel, bool value) { return AParcel_writeBool(parcel, value); }
inline binder_status_t AParcel_writeData(AParcel* parcel, int32_t value) { return AParcel_writeInt32(parcel, value); }
inline binder_status_t AParcel_writeData(AParcel* parcel, int64_t value) { return AParcel_writeInt64(parcel, value); }
inline binder_status_t AParcel_writeData(AParcel* parcel, const std::string& value) {
  return AParcel_writeString(parcel, value);
}
inline binder_status_t AParcel_writeData(AParcel* parcel, const ScopedFileDescriptor& value) {
  return AParcel_writeRequiredParcelFileDescriptor(parcel, value);
}
inline binder_status_t AParcel_writeData(AParcel* parcel, const SpAIBinder& value) {
  return AParcel_writeNullableStrongBinder(parcel, value);
}
template <Int32Enum E>
binder_status_t AParcel_writeData(AParcel* parcel, E value) {
  return AParcel_writeInt32(parcel, static_cast<int32_t>(value));
}
// An interface travels as its binder (null for an empty pointer).
template <typename I>
  requires std::derived_from<I, ICInterface>
binder_status_t AParcel_writeData(AParcel* parcel, const std::shared_ptr<I>& value) {
  return I::writeToParcel(parcel, value);
}
template <Parcelable P>
binder_status_t AParcel_writeData(AParcel* parcel, const P& value) {
  return AParcel_writeParcelable(parcel, value);
}
template <Parcelable P>
binder_status_t AParcel_writeData(AParcel* parcel, const std::vector<P>& value) {
  return AParcel_writeVector(parcel, value);
}

inline binder_status_t AParcel_readData(const AParcel* parcel, bool* value) { return AParcel_readBool(parcel, value); }
inline binder_status_t AParcel_readData(const AParcel* parcel, int32_t* value) {
  return AParcel_readInt32(parcel, value);
}
inline binder_status_t AParcel_readData(const AParcel* parcel, int64_t* value) {
  return AParcel_readInt64(parcel, value);
}
inline binder_status_t AParcel_readData(const AParcel* parcel, std::string* value) {
  return AParcel_readString(parcel, value);
}
inline binder_status_t AParcel_readData(const AParcel* parcel, ScopedFileDescriptor* value) {
  return AParcel_readRequiredParcelFileDescriptor(parcel, value);
}
inline binder_status_t AParcel_readData(const AParcel* parcel, SpAIBinder* value) {
  return AParcel_readNullableStrongBinder(parcel, value);
}
// No range check: any int32 is taken as the enum's value.
template <Int32Enum E>
binder_status_t AParcel_readData(const AParcel* parcel, E* value) {
  int32_t raw;
  if (binder_status_t status = AParcel_readInt32(parcel, &raw); status != STATUS_OK) return status;
  *value = static_cast<E>(raw);
  return STATUS_OK;
}
template <typename I>
  requires std::derived_from<I, ICInterface>
binder_status_t AParcel_readData(const AParcel* parcel, std::shared_ptr<I>* value) {
  return I::readFromParcel(parcel, value);
}
template <Parcelable P>
binder_status_t AParcel_readData(const AParcel* parcel, P* value) {
  return AParcel_readParcelable(parcel, value);
}
template <Parcelable P>
binder_status_t AParcel_readData(const AParcel* parcel, std::vector<P>* value) {
  return AParcel_readVector(parcel, value);
}

}  // namespace ndk
