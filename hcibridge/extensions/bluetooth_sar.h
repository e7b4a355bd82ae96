// hcibridge/extensions/bluetooth_sar.h
//
// BluetoothSar: the transmit-power capping service. Each call becomes one vendor
// command 0xFF00 with twelve caps clamped to 0..80, sent while Bluetooth is enabled;
// the Command Complete of its own command is kept from the stack.
//
// Example (enabled):
//   BluetoothSar sar;
//   sar.setBluetoothTxPowerCap(100);  // 00 FF 0F 01 02 00, then twelve times 80
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hardware/veltra/bluetooth/IBluetoothSar.h"
#include "hcibridge/hci/hci_flow_control.h"

namespace hardware::veltra::bluetooth::sar::V1_1::implementation {

using corvane::hardware::bluetooth::hci::HciEventWatcher;
using platform::hidl::hidl_array;
using platform::hidl::Return;
using corvane::hardware::bluetooth::hci::HciFlowControl;

// scopeCap()
//
// `cap` clamped to 0..80, with a warning when it had to be.
int8_t scopeCap(int8_t cap);

// buildCommand()
//
// The 18-byte power-cap command.
std::vector<uint8_t> buildCommand(const std::array<int8_t, 3>& chain0, const std::array<int8_t, 3>& chain1,
                                  const std::array<int8_t, 6>& beamforming);

class BluetoothSar : public IBluetoothSar, public HciEventWatcher {
 public:
  BluetoothSar();
  ~BluetoothSar() override = default;

  Return<void> setBluetoothTxPowerCap(int8_t cap) override;
  Return<void> setBluetoothTechBasedTxPowerCap(int8_t br, int8_t edr, int8_t ble) override;
  Return<void> setBluetoothModeBasedTxPowerCap(const hidl_array<int8_t, 3>& chain0, const hidl_array<int8_t, 3>& chain1,
                                               const hidl_array<int8_t, 6>& beamforming) override;

  bool OnEventReceive(const std::vector<uint8_t>& event) override;

  // Bluetooth on and off (class-wide; main thread).
  static void OnBluetoothEnabled(HciFlowControl* transport);
  static void OnBluetoothDisabled();

 private:
  static BluetoothSar& watcher();
  static void send(const std::vector<uint8_t>& command);

  static HciFlowControl* _transport;
};

}  // namespace hardware::veltra::bluetooth::sar::V1_1::implementation
