// bringup/bluetooth_address.h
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
#include <optional>
#include <string>

namespace corvane::hardware::bluetooth::hci {

class HciFlowControl;

// How long the controller has to answer the address command.
inline constexpr std::chrono::seconds kBdAddressTimeout{2};

// ParseBdAddress()
//
// The six address bytes in controller order (byte 0 is the last pair of the text)
// from "xx:xx:xx:xx:xx:xx" or "xxxxxxxxxxxx" (leading blanks skipped, trailing text
// ignored); nothing when neither form gives six fields.
std::optional<std::array<uint8_t, 6>> ParseBdAddress(const std::string& text);

bool ApplyProvisionBDAddress(HciFlowControl* flow);

}  // namespace corvane::hardware::bluetooth::hci
