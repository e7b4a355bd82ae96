// hcibridge/extensions/bt_channel_avoidance.h
//
// BTChannelAvoidance: the channel-avoidance service. A 10-byte channel map becomes
// the Set AFH Host Channel Classification command 0x0C3F, sent while Bluetooth is
// enabled; the Command Complete of its own command is kept from the stack.
//
// Example (enabled):
//   BTChannelAvoidance ca;
//   ca.setBluetoothChannelStatus(map);  // 3F 0C 0A, then the ten map bytes
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hardware/veltra/bluetooth/IBluetoothSar.h"
#include "hcibridge/hci/hci_flow_control.h"

namespace hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation {

using corvane::hardware::bluetooth::hci::HciEventWatcher;
using corvane::hardware::bluetooth::hci::HciFlowControl;
using platform::hidl::hidl_array;
using platform::hidl::Return;

class BTChannelAvoidance : public IBTChannelAvoidance, public HciEventWatcher {
 public:
  BTChannelAvoidance();
  ~BTChannelAvoidance() override = default;

  Return<void> setBluetoothChannelStatus(const hidl_array<uint8_t, 10>& channel_map) override;

  bool OnEventReceive(const std::vector<uint8_t>& event) override;

  static void OnBluetoothEnabled(HciFlowControl* transport);
  static void OnBluetoothDisabled();

 private:
  static BTChannelAvoidance& watcher();

  static HciFlowControl* _transport;
};

}  // namespace hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation
