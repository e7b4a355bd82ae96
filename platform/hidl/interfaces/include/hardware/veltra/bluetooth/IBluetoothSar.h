// The vendor transmit-power capping interface, versions 1.0 and 1.1, and the
// vendor channel-avoidance interface 1.0.
#pragma once

#include <cstdint>

#include "platform/hidl/hidl_support.h"

namespace hardware::veltra::bluetooth {

namespace sar::V1_0 {

using platform::hidl::Return;
using platform::hidl::sp;

// The base version has a single cap. SarStub serves it together with 1.1, telling them apart by
// dynamic_cast.
class IBluetoothSar : public virtual platform::hidl::IBase {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "hardware.veltra.bluetooth.sar@1.0::IBluetoothSar";
  std::string interfaceDescriptor() const override { return kDescriptor; }
  // The cap crosses the process boundary as one signed byte, so negative values survive.
  virtual Return<void> setBluetoothTxPowerCap(int8_t cap) = 0;

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

}  // namespace sar::V1_0

namespace sar::V1_1 {

using platform::hidl::hidl_array;
using platform::hidl::Return;
using platform::hidl::sp;

// Inherits the single cap of 1.0 and adds finer ones, whose transaction codes follow the inherited
// one.
class IBluetoothSar : public V1_0::IBluetoothSar {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "hardware.veltra.bluetooth.sar@1.1::IBluetoothSar";
  std::string interfaceDescriptor() const override { return kDescriptor; }
  // The three caps are sent as three bytes in parameter order. Swapping parameters on one side
  // only would go unnoticed, since they all have the same type.
  virtual Return<void> setBluetoothTechBasedTxPowerCap(int8_t br, int8_t edr, int8_t ble) = 0;
  // The array sizes are part of the wire format: 3 + 3 + 6 = 12 elements are sent without any
  // lengths, so both sides must agree on them.
  virtual Return<void> setBluetoothModeBasedTxPowerCap(const hidl_array<int8_t, 3>& chain0,
                                                       const hidl_array<int8_t, 3>& chain1,
                                                       const hidl_array<int8_t, 6>& beamforming) = 0;

  // Returns null when no service of this version is registered under the instance name.
  static sp<IBluetoothSar> getService(const std::string& instance = "default");
  platform::hidl::status_t registerAsService(const std::string& instance = "default");

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

}  // namespace sar::V1_1

namespace bt_channel_avoidance::V1_0 {

using platform::hidl::hidl_array;
using platform::hidl::Return;
using platform::hidl::sp;

// Stands apart from the transmit-power interfaces, with its own descriptor, stub and transaction
// numbering that starts again at 1.
class IBTChannelAvoidance : public virtual platform::hidl::IBase {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "hardware.veltra.bluetooth.bt_channel_avoidance@1.0::IBTChannelAvoidance";
  std::string interfaceDescriptor() const override { return kDescriptor; }
  // Sends the whole map, exactly ten bytes, in each call; there is no form for a partial update.
  virtual Return<void> setBluetoothChannelStatus(const hidl_array<uint8_t, 10>& channel_map) = 0;

  static sp<IBTChannelAvoidance> getService(const std::string& instance = "default");
  platform::hidl::status_t registerAsService(const std::string& instance = "default");

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

}  // namespace bt_channel_avoidance::V1_0

}  // namespace hardware::veltra::bluetooth
