// What every interface and parcelable of the package does the same way: the
// size-prefixed framing of parcelables, the proxy's call sequence (with the
// default implementation as fallback), the stub's dispatch of one call, and the
// text form of records.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>

#include "platform/binder_ndk/interface.h"

namespace aidl::vendor::veltra::wifi_ext::internal {

// writeSized()
//
// Writes an int32 placeholder, the fields in order, then the size of the whole
// record (from the placeholder to the end) over the placeholder. The first
// failing write ends it with its code.
template <typename... Fields>
binder_status_t writeSized(AParcel* parcel, const Fields&... fields) {
  const int32_t start = AParcel_getDataPosition(parcel);
  binder_status_t status = AParcel_writeInt32(parcel, 0);
  ((status = status == STATUS_OK ? ::ndk::AParcel_writeData(parcel, fields) : status), ...);
  if (status != STATUS_OK) return status;
  const int32_t end = AParcel_getDataPosition(parcel);
  AParcel_setDataPosition(parcel, start);
  AParcel_writeInt32(parcel, end - start);
  AParcel_setDataPosition(parcel, end);
  return STATUS_OK;
}

// readSized()
//
// Reads the size, then each field while the bytes read since the start have not
// reached it, and moves to the end of the declared size.
template <typename... Fields>
binder_status_t readSized(const AParcel* parcel, Fields&... fields) {
  const int32_t start = AParcel_getDataPosition(parcel);
  int32_t size = 0;
  binder_status_t status = AParcel_readInt32(parcel, &size);
  if (status != STATUS_OK) return status;
  if (size < 4 || start > std::numeric_limits<int32_t>::max() - size) return STATUS_BAD_VALUE;
  auto read = [&](auto& field) {
    if (status != STATUS_OK || AParcel_getDataPosition(parcel) - start >= size) return;
    status = ::ndk::AParcel_readData(parcel, &field);
  };
  (read(fields), ...);
  if (status != STATUS_OK) return status;
  AParcel_setDataPosition(parcel, start + size);
  return STATUS_OK;
}

// The text form of a record: "Name{a: 1, b: true}".
class Describer {
 public:
  explicit Describer(const char* name) : _text(std::string(name) + "{") {}

  template <typename T>
  Describer& field(const char* name, const T& value) {
    if (_text.back() != '{') _text += ", ";
    _text += std::string(name) + ": " + text(value);
    return *this;
  }
  std::string done() const { return _text + "}"; }

 private:
  static std::string text(bool value) { return value ? "true" : "false"; }
  static std::string text(int32_t value) { return std::to_string(value); }
  static std::string text(const std::string& value) { return value; }
  static std::string text(const ::ndk::ScopedFileDescriptor& value) { return "fd " + std::to_string(value.get()); }

  std::string _text;
};

struct ParcelDeleter {
  void operator()(AParcel* parcel) const { AParcel_delete(parcel); }
};
using ScopedParcel = std::unique_ptr<AParcel, ParcelDeleter>;

// For calls without a result.
struct NoResult {};
inline constexpr NoResult* kNoResult = nullptr;

// proxyCall()
//
// One call through a proxy: prepares the request, writes `args` in order and
// transacts with `flags`. When the remote lacks the call (STATUS_UNKNOWN_TRANSACTION)
// and `defaultImpl()` gives an implementation, its answer to the same call is
// returned. Otherwise a failed transaction becomes a status of its code; a
// one-way call reads nothing more. A two-way call reads the status header, which
// is returned unchanged when it is not OK, and then the result, if the call has
// one (and sets `*fromRemote` when it read it).
template <typename I, typename Method, typename Result, typename... Args>
::ndk::ScopedAStatus proxyCall(const ::ndk::SpAIBinder& binder, transaction_code_t code, binder_flags_t flags,
                               std::shared_ptr<I> (*defaultImpl)(), Method method, Result* result, bool* fromRemote,
                               const Args&... args) {
  AParcel* in = nullptr;
  binder_status_t status = AIBinder_prepareTransaction(binder.get(), &in);
  ScopedParcel request(in);
  ((status = status == STATUS_OK ? ::ndk::AParcel_writeData(request.get(), args) : status), ...);
  if (status != STATUS_OK) return ::ndk::ScopedAStatus::fromStatus(status);

  in = request.release();
  AParcel* out = nullptr;
  status = AIBinder_transact(binder.get(), code, &in, &out, flags);
  ScopedParcel reply(out);
  if (status == STATUS_UNKNOWN_TRANSACTION) {
    if (std::shared_ptr<I> fallback = defaultImpl()) {
      if constexpr (std::is_same_v<Result, NoResult>) {
        return (fallback.get()->*method)(args...);
      } else {
        return (fallback.get()->*method)(args..., result);
      }
    }
  }
  if (status != STATUS_OK || (flags & FLAG_ONEWAY) != 0) return ::ndk::ScopedAStatus::fromStatus(status);

  ::ndk::ScopedAStatus answer;
  status = AParcel_readStatusHeader(reply.get(), answer.getR());
  if (status != STATUS_OK) return ::ndk::ScopedAStatus::fromStatus(status);
  if (!answer.isOk()) return answer;
  if constexpr (!std::is_same_v<Result, NoResult>) {
    status = ::ndk::AParcel_readData(reply.get(), result);
    if (status != STATUS_OK) return ::ndk::ScopedAStatus::fromStatus(status);
    if (fromRemote != nullptr) *fromRemote = true;
  }
  return answer;
}

// stubCall()
//
// One incoming call without a result: reads the arguments in order into locals
// that start at zero, false, empty or null (a read failure ends the dispatch with
// its code), calls the implementation and writes the status header it returned.
// A one-way call writes nothing, drops the status and ends with STATUS_OK.
template <typename I, typename... Params>
binder_status_t stubCall(I* impl, ::ndk::ScopedAStatus (I::*method)(Params...), const AParcel* in, AParcel* out,
                         bool oneway) {
  std::tuple<std::remove_cvref_t<Params>...> args{};
  binder_status_t status = std::apply(
      [in](auto&... arg) {
        binder_status_t read = STATUS_OK;
        ((read = read == STATUS_OK ? ::ndk::AParcel_readData(in, &arg) : read), ...);
        return read;
      },
      args);
  if (status != STATUS_OK) return status;
  ::ndk::ScopedAStatus answer = std::apply([&](auto&... arg) { return (impl->*method)(arg...); }, args);
  if (oneway) return STATUS_OK;
  return AParcel_writeStatusHeader(out, answer.get());
}

// The stub's answer to a call with a result: the status header, then the result
// when the status is OK.
template <typename T>
binder_status_t writeAnswer(AParcel* out, const ::ndk::ScopedAStatus& answer, const T& result) {
  binder_status_t status = AParcel_writeStatusHeader(out, answer.get());
  if (status != STATUS_OK || !answer.isOk()) return status;
  return ::ndk::AParcel_writeData(out, result);
}

// The class-wide default implementation of an interface, read and replaced
// atomically so that callers on several threads may race a replacement.
template <typename I>
class DefaultImpl {
 public:
  std::shared_ptr<I> get() const { return std::atomic_load(&_impl); }
  bool set(const std::shared_ptr<I>& impl) {
    if (!impl) return false;
    std::atomic_store(&_impl, impl);
    return true;
  }

 private:
  std::shared_ptr<I> _impl;
};

// What every interface I of the package does with binders: I::fromBinder,
// I::writeToParcel and I::readFromParcel forward here.
template <typename I>
std::shared_ptr<I> fromBinder(const ::ndk::SpAIBinder& binder, const AIBinder_Class* clazz) {
  if (!AIBinder_associateClass(binder.get(), clazz)) return nullptr;
  // The service object itself when the binder is one of this process's.
  if (std::shared_ptr<::ndk::ICInterface> local = ::ndk::ICInterface::asInterface(binder.get())) {
    return std::static_pointer_cast<I>(local);
  }
  return ::ndk::SharedRefBase::make<typename I::BpType>(binder);
}

template <typename I>
binder_status_t writeInterface(AParcel* parcel, const std::shared_ptr<I>& instance) {
  return AParcel_writeStrongBinder(parcel, instance ? instance->asBinder().get() : nullptr);
}

template <typename I>
binder_status_t readInterface(const AParcel* parcel, std::shared_ptr<I>* instance) {
  ::ndk::SpAIBinder binder;
  if (binder_status_t status = ::ndk::AParcel_readNullableStrongBinder(parcel, &binder); status != STATUS_OK) {
    return status;
  }
  *instance = I::fromBinder(binder);
  return STATUS_OK;
}

// The proxy's getInterfaceVersion: the cached value, else one transaction whose
// answer is cached (not the default implementation's).
template <typename I>
::ndk::ScopedAStatus cachedVersion(const ::ndk::SpAIBinder& binder, std::atomic<int32_t>& cache, int32_t* version) {
  if (int32_t cached = cache.load(std::memory_order_acquire); cached != -1) {
    *version = cached;
    return ::ndk::ScopedAStatus::ok();
  }
  bool fromRemote = false;
  ::ndk::ScopedAStatus status = proxyCall(binder, I::TRANSACTION_getInterfaceVersion, I::FLAGS, &I::getDefaultImpl,
                                          &I::getInterfaceVersion, version, &fromRemote);
  if (fromRemote) cache.store(*version, std::memory_order_release);
  return status;
}

// The proxy's getInterfaceHash, under the proxy's mutex for its whole run.
template <typename I>
::ndk::ScopedAStatus cachedHash(const ::ndk::SpAIBinder& binder, std::mutex& mutex, std::string& cache,
                                std::string* hash) {
  std::lock_guard<std::mutex> lock(mutex);
  if (cache != "-1") {
    *hash = cache;
    return ::ndk::ScopedAStatus::ok();
  }
  bool fromRemote = false;
  ::ndk::ScopedAStatus status = proxyCall(binder, I::TRANSACTION_getInterfaceHash, I::FLAGS, &I::getDefaultImpl,
                                          &I::getInterfaceHash, hash, &fromRemote);
  if (fromRemote) cache = *hash;
  return status;
}

// The stub's answers to the two meta transactions: the interface's constants,
// never the implementation's own getInterfaceVersion and getInterfaceHash.
template <typename I>
binder_status_t answerMeta(transaction_code_t code, AParcel* out) {
  ::ndk::ScopedAStatus ok = ::ndk::ScopedAStatus::ok();
  if (code == I::TRANSACTION_getInterfaceVersion) return writeAnswer(out, ok, I::version);
  if (code == I::TRANSACTION_getInterfaceHash) return writeAnswer(out, ok, I::hash);
  return STATUS_UNKNOWN_TRANSACTION;
}

// The binder of a stub object: a new binder of the interface's class with the
// object as user data, marked vendor-stable.
inline ::ndk::SpAIBinder createStubBinder(const AIBinder_Class* clazz, ::ndk::ICInterface* object) {
  AIBinder* binder = AIBinder_new(clazz, object);
  AIBinder_markVendorStability(binder);
  return ::ndk::SpAIBinder(binder);
}

// What a default implementation answers to a call.
inline ::ndk::ScopedAStatus unknownTransaction() {
  return ::ndk::ScopedAStatus::fromStatus(STATUS_UNKNOWN_TRANSACTION);
}

}  // namespace aidl::vendor::veltra::wifi_ext::internal

// WIFI_EXT_DEFINE_COMMON()
//
// The members every interface of the package defines alike: its static
// functions, the proxy's constructor and caches, the stub's binder and constant
// version and hash, and what the default implementation answers besides its
// calls. Used in the interface's own source, inside the package namespace, after
// the file's `gClass` (the binder class) and `gDefault` (the class-wide default).
#define WIFI_EXT_DEFINE_COMMON(I, Bp, Bn, Default)                                                        \
  std::shared_ptr<I> I::fromBinder(const ::ndk::SpAIBinder& binder) {                                     \
    return internal::fromBinder<I>(binder, gClass);                                                       \
  }                                                                                                       \
  binder_status_t I::writeToParcel(AParcel* parcel, const std::shared_ptr<I>& instance) {                 \
    return internal::writeInterface(parcel, instance);                                                    \
  }                                                                                                       \
  binder_status_t I::readFromParcel(const AParcel* parcel, std::shared_ptr<I>* instance) {                \
    return internal::readInterface(parcel, instance);                                                     \
  }                                                                                                       \
  bool I::setDefaultImpl(const std::shared_ptr<I>& impl) { return gDefault.set(impl); }                   \
  std::shared_ptr<I> I::getDefaultImpl() { return gDefault.get(); }                                       \
                                                                                                          \
  Bp::Bp(const ::ndk::SpAIBinder& binder) : BpCInterface(binder) {}                                       \
  Bp::~Bp() = default;                                                                                    \
  ::ndk::ScopedAStatus Bp::getInterfaceVersion(int32_t* _aidl_return) {                                   \
    return internal::cachedVersion<I>(asBinder(), _aidl_cached_version, _aidl_return);                    \
  }                                                                                                       \
  ::ndk::ScopedAStatus Bp::getInterfaceHash(std::string* _aidl_return) {                                  \
    return internal::cachedHash<I>(asBinder(), _aidl_cached_hash_mutex, _aidl_cached_hash, _aidl_return); \
  }                                                                                                       \
                                                                                                          \
  Bn::Bn() = default;                                                                                     \
  Bn::~Bn() = default;                                                                                    \
  ::ndk::SpAIBinder Bn::createBinder() { return internal::createStubBinder(gClass, this); }               \
  ::ndk::ScopedAStatus Bn::getInterfaceVersion(int32_t* _aidl_return) {                                   \
    *_aidl_return = I::version;                                                                           \
    return ::ndk::ScopedAStatus::ok();                                                                    \
  }                                                                                                       \
  ::ndk::ScopedAStatus Bn::getInterfaceHash(std::string* _aidl_return) {                                  \
    *_aidl_return = I::hash;                                                                              \
    return ::ndk::ScopedAStatus::ok();                                                                    \
  }                                                                                                       \
                                                                                                          \
  ::ndk::ScopedAStatus Default::getInterfaceVersion(int32_t* _aidl_return) {                              \
    *_aidl_return = 0;                                                                                    \
    return ::ndk::ScopedAStatus::ok();                                                                    \
  }                                                                                                       \
  ::ndk::ScopedAStatus Default::getInterfaceHash(std::string* _aidl_return) {                             \
    *_aidl_return = "";                                                                                   \
    return ::ndk::ScopedAStatus::ok();                                                                    \
  }                                                                                                       \
  ::ndk::SpAIBinder Default::asBinder() { return ::ndk::SpAIBinder(); }                                   \
  bool Default::isRemote() { return false; }
