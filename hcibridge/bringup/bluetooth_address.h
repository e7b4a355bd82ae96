// hcibridge/bringup/bluetooth_address.h
//
// ApplyProvisionBDAddress(): gives the controller its public device address, read
// from the device tree ("/proc/device-tree/chosen/config/bt_addr") or else the
// property "ro.vendor.bluetooth.evb_bdaddr", with the vendor command 0xFC01. A
// device without a readable address does not run: the process ends.
//
// Example (address text "00:11:22:33:44:55"):
//   ApplyProvisionBDAddress(flow);  // sends 01 FC 06 55 44 33 22 11 00; true on status 0
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "hcibridge/hci/hci_flow_control.h"

namespace corvane::hardware::bluetooth::hci {

// How long the controller has to answer the address command.
inline constexpr std::chrono::seconds kBdAddressTimeout{2};

// ParseBdAddress()
//
// The six address bytes in controller order (byte 0 is the last pair of the text)
// from "xx:xx:xx:xx:xx:xx" or "xxxxxxxxxxxx" (leading blanks skipped, trailing text
// ignored); nothing when neither form gives six fields.
std::optional<std::array<uint8_t, 6>> ParseBdAddress(const std::string& text);

bool ApplyProvisionBDAddress(HciFlowControl* flow);

// BluetoothAddress
//
// The watcher of the address command's Command Complete, registered with `flow`
// for its lifetime. The first event it sees answers the future: true for status 0.
// An event is consumed only while `expecting` is set (the command went out), which
// it clears. Receive thread only, apart from future().
class BluetoothAddress : public HciEventWatcher {
 public:
  explicit BluetoothAddress(HciFlowControl* flow);
  ~BluetoothAddress() override;

  bool OnEventReceive(const std::vector<uint8_t>& event) override;

  std::future<bool> future() { return _result.get_future(); }

  std::array<uint8_t, 6> address{};
  bool expecting = false;  // set before the command goes out; the receive thread clears it

 private:
  std::promise<bool> _result;
  bool _answered = false;
  HciFlowControl* _flow;
};

}  // namespace corvane::hardware::bluetooth::hci
