// platform/hidl/hidl_support.h
//
// What hcibridge uses of the HIDL runtime, on top of the binder stand-in: vectors,
// arrays, strings and handles; return values whose failure is visible; the base
// interface with debug and death links; service registration under an instance
// name; the hardware-binder thread pool. Interfaces cross processes as binders: a
// local object becomes a stub answering its interface's transactions, and a
// binder received from another process becomes a proxy of the interface.
//
// Example:
//   configureRpcThreadpool(1, true);
//   service->registerAsService("default");   // IFoo::registerAsService
//   joinRpcThreadpool();                     // serves calls until stopRpcThreadpool()
//   // elsewhere
//   sp<IFoo> foo = IFoo::getService("default");
//   Return<void> r = foo->bar();
//   if (!r.isOk()) Log(r.description());    // "DEAD_OBJECT" when the service died
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/binder/binder.h"
#include "platform/binder/interface.h"

namespace platform::hidl {

using binder::make;
using binder::sp;
using binder::status_t;

template <typename T>
class hidl_vec : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  hidl_vec() = default;
  hidl_vec(const std::vector<T>& other) : std::vector<T>(other) {}
  hidl_vec(std::vector<T>&& other) : std::vector<T>(std::move(other)) {}
  void setToExternal(T* data, size_t size) { this->assign(data, data + size); }
};

template <typename T, size_t N>
class hidl_array : public std::array<T, N> {
 public:
  hidl_array() : std::array<T, N>{} {}
  hidl_array(const std::array<T, N>& other) : std::array<T, N>(other) {}
  hidl_array(const T* data) { std::copy(data, data + N, this->begin()); }
  // Up to N values; the rest are zero.
  hidl_array(std::initializer_list<T> values) : std::array<T, N>{} {
    std::copy(values.begin(), values.begin() + std::min(values.size(), N), this->begin());
  }
};

using hidl_string = std::string;

// hidl_handle: file descriptors handed to a call. A received handle's descriptors
// belong to the call's parcel and are valid for the duration of the call.
class hidl_handle {
 public:
  hidl_handle() = default;
  explicit hidl_handle(std::vector<int> fds) : _fds(std::move(fds)) {}
  const std::vector<int>& fds() const { return _fds; }
  bool empty() const { return _fds.empty(); }

 private:
  std::vector<int> _fds;
};

// Return<T>: the result of a call, or the transport failure that stopped it.
class ReturnStatus {
 public:
  ReturnStatus() = default;
  explicit ReturnStatus(status_t status) : _status(status) {}
  bool isOk() const { return _status == binder::OK; }
  bool isDeadObject() const { return _status == binder::DEAD_OBJECT; }
  status_t status() const { return _status; }
  std::string description() const { return binder::statusToString(_status); }

 private:
  status_t _status = binder::OK;
};

template <typename T>
class Return : public ReturnStatus {
 public:
  Return(T value) : _value(std::move(value)) {}
  static Return fromStatus(status_t status) { return Return(T{}, status); }
  operator T() const { return _value; }
  T withDefault(T fallback) const { return isOk() ? _value : fallback; }

 private:
  Return(T value, status_t status) : ReturnStatus(status), _value(std::move(value)) {}
  T _value;
};

template <>
class Return<void> : public ReturnStatus {
 public:
  Return() = default;
  static Return fromStatus(status_t status) { return Return(status); }

 private:
  explicit Return(status_t status) : ReturnStatus(status) {}
};

inline Return<void> Void() { return Return<void>(); }

class IBase;

class hidl_death_recipient : public virtual binder::RefBase {
 public:
  // The object's process has gone; `who` is the proxy that was linked.
  virtual void serviceDied(uint64_t cookie, IBase* who) = 0;
};

// Transactions every interface answers.
enum : uint32_t {
  kDebugTransaction = 0x0F000001,
};

class IBase : public virtual binder::IInterface {
 public:
  virtual ~IBase() = default;
  virtual std::string interfaceDescriptor() const = 0;

  // Writes debug output to the first descriptor of `fd`; the default writes nothing.
  virtual Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options);
  // Death links: only remote objects can die; a local one answers false.
  virtual Return<bool> linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie);
  virtual Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient);
};

// The proxy side of every interface: the remote binder, death links and debug.
class ProxyBase : public virtual IBase, public binder::ProxyInterface {
 public:
  explicit ProxyBase(sp<binder::IBinder> remote) : binder::ProxyInterface(std::move(remote)) {}
  bool isRemote() const override { return true; }
  Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) override;
  Return<bool> linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) override;
  Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient) override;

 protected:
  sp<binder::IBinder> makeBinder() override { return remote(); }
  // Runs `code`; a transport failure becomes the Return's status.
  status_t call(uint32_t code, const binder::Parcel& data, binder::Parcel* reply) const;
  // Runs `code` with one byte vector as its only argument.
  Return<void> callWithBytes(uint32_t code, const hidl_vec<uint8_t>& bytes) const;

 private:
  std::mutex _linksMutex;
  std::vector<std::pair<sp<hidl_death_recipient>, sp<binder::DeathRecipient>>> _links;
};

// The stub side: answers the base transactions and hands the rest to `dispatch`.
class StubBase : public binder::LocalStub {
 public:
  StubBase(const std::string& descriptor, IBase* impl) : binder::LocalStub(descriptor, impl) {}

 protected:
  status_t onTransact(uint32_t code, const binder::Parcel& data, binder::Parcel* reply, uint32_t flags) override;
  virtual status_t dispatch(uint32_t code, const binder::Parcel& data, binder::Parcel* reply) = 0;
};

// fromBinder()
//
// The interface object behind `binder`: the local object itself, or a new proxy.
template <typename Interface>
sp<Interface> fromBinder(const sp<binder::IBinder>& binder) {
  return binder::interfaceFromBinder<Interface>(binder);
}

// registerService() / getService()
//
// Publish or find `object` under "<descriptor>/<instance>" on the hardware binder.
status_t registerService(const sp<IBase>& object, const std::string& instance);
sp<binder::IBinder> getServiceBinder(const std::string& descriptor, const std::string& instance);

// Marshalling helpers of the interface code.
status_t writeVec(binder::Parcel& parcel, const hidl_vec<uint8_t>& value);
status_t readVec(const binder::Parcel& parcel, hidl_vec<uint8_t>* value);

void configureRpcThreadpool(size_t max_threads, bool caller_will_join);
void joinRpcThreadpool();
// Makes joinRpcThreadpool() return (tests; the service never calls it).
void stopRpcThreadpool();

}  // namespace platform::hidl
