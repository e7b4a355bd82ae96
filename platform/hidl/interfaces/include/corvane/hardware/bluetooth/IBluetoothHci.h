// The Bluetooth HCI interface, versions 1.0 and 1.1, and its callbacks. Packets are
// byte vectors without the H4 packet-type byte.
#pragma once

#include <cstdint>

#include "platform/hidl/hidl_support.h"

namespace corvane::hardware::bluetooth {

namespace V1_0 {

using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::sp;

// The numbers are the wire format: the proxy casts the value to int32_t and the stub casts it back
// without a range check, so renumbering breaks peers and an unlisted number reaches the callback
// as it is.
enum class Status : int32_t { SUCCESS = 0, TRANSPORT_ERROR = 1, INITIALIZATION_ERROR = 2, UNKNOWN = 3 };

// Implemented by the client and called by the service, the reverse of IBluetoothHci. The object
// travels to the service as a binder in initialize().
class IBluetoothHciCallbacks : public virtual platform::hidl::IBase {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "corvane.hardware.bluetooth@1.0::IBluetoothHciCallbacks";
  // Gives the interface behind a binder. For the binder of an object in this process that is the
  // object itself, not a proxy.
  static sp<IBluetoothHciCallbacks> fromBinder(const sp<platform::binder::IBinder>& binder);
  std::string interfaceDescriptor() const override { return kDescriptor; }

  virtual Return<void> initializationComplete(Status status) = 0;
  virtual Return<void> hciEventReceived(const hidl_vec<uint8_t>& event) = 0;
  virtual Return<void> aclDataReceived(const hidl_vec<uint8_t>& data) = 0;
  virtual Return<void> scoDataReceived(const hidl_vec<uint8_t>& data) = 0;

 protected:
  // A local implementation is wrapped in a stub here, while a proxy overrides this with
  // ProxyBase's version.
  sp<platform::binder::IBinder> makeBinder() override;
};

class IBluetoothHci : public virtual platform::hidl::IBase {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "corvane.hardware.bluetooth@1.0::IBluetoothHci";
  static sp<IBluetoothHci> fromBinder(const sp<platform::binder::IBinder>& binder);
  std::string interfaceDescriptor() const override { return kDescriptor; }

  // Hands over the object that receives events and data from then on. A null callback is sent as a
  // null binder.
  virtual Return<void> initialize(const sp<IBluetoothHciCallbacks>& callback) = 0;
  virtual Return<void> sendHciCommand(const hidl_vec<uint8_t>& command) = 0;
  virtual Return<void> sendAclData(const hidl_vec<uint8_t>& data) = 0;
  virtual Return<void> sendScoData(const hidl_vec<uint8_t>& data) = 0;
  virtual Return<void> close() = 0;

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

}  // namespace V1_0

namespace V1_1 {

using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::sp;

// Because this derives from the 1.0 callbacks, one object can serve both initialize() and
// initialize_1_1(). The stub finds out by dynamic_cast whether isoDataReceived() exists.
class IBluetoothHciCallbacks : public V1_0::IBluetoothHciCallbacks {
 public:
  class Proxy;
  // Hides the 1.0 constant, so makeBinder() of this class names version 1.1.
  static constexpr const char* kDescriptor = "corvane.hardware.bluetooth@1.1::IBluetoothHciCallbacks";
  static sp<IBluetoothHciCallbacks> fromBinder(const sp<platform::binder::IBinder>& binder);
  std::string interfaceDescriptor() const override { return kDescriptor; }

  virtual Return<void> isoDataReceived(const hidl_vec<uint8_t>& data) = 0;

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

class IBluetoothHci : public V1_0::IBluetoothHci {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "corvane.hardware.bluetooth@1.1::IBluetoothHci";
  static sp<IBluetoothHci> fromBinder(const sp<platform::binder::IBinder>& binder);
  std::string interfaceDescriptor() const override { return kDescriptor; }

  // Has its own name and transaction code instead of overloading initialize(), so a 1.0 service
  // answers it with UNKNOWN_TRANSACTION.
  virtual Return<void> initialize_1_1(const sp<IBluetoothHciCallbacks>& callback) = 0;
  virtual Return<void> sendIsoData(const hidl_vec<uint8_t>& data) = 0;

  // Looks the service up under the 1.1 descriptor. The result is null when nothing is registered,
  // so test it before use.
  static sp<IBluetoothHci> getService(const std::string& instance = "default");
  platform::hidl::status_t registerAsService(const std::string& instance = "default");

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

}  // namespace V1_1

}  // namespace corvane::hardware::bluetooth
