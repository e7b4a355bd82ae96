/*
 * Gives the controller its public address during bring-up and waits for the outcome.
 * ApplyProvisionBDAddress reads the address text, parses it into controller order and sends it,
 * while a BluetoothAddress on its stack watches for the answer and passes the status back through
 * a future. The watcher is registered before the command goes out and unregistered on return.
 */
#include "hcibridge/bringup/bluetooth_address.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <utility>
#include <vector>

#include "hcibridge/hci/hci_flow_control.h"
#include "platform/base_utils/logging.h"
#include "platform/device/device_path.h"
#include "platform/properties/properties.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

constexpr const char* kTag = "bthal.bdaddress";
constexpr const char* kDeviceTreePath = "/proc/device-tree/chosen/config/bt_addr";
constexpr const char* kAddressProperty = "ro.vendor.bluetooth.evb_bdaddr";

using platform::base::LogPrintf;
using platform::log::Priority;

std::string ReadAddressText() {
  // The property is consulted only when the tree file cannot be opened. An empty first line gives
  // empty text, which the caller treats as no address.
  std::ifstream tree(platform::device::Resolve(kDeviceTreePath));
  if (tree.is_open()) {
    std::string line;
    std::getline(tree, line);
    return line;
  }
  return platform::properties::Get(kAddressProperty, "");
}

}  // namespace

BluetoothAddress::BluetoothAddress(HciFlowControl* flow)
    : HciEventWatcher(kTag, kCommandComplete, 0xFC01), _flow(flow) {
  _flow->RegisterEventWatcher(this);
}

BluetoothAddress::~BluetoothAddress() { _flow->UnregisterEventWatcher(this); }

bool BluetoothAddress::OnEventReceive(const std::vector<uint8_t>& event) {
  bool ok = event.size() >= 6 && event[5] == 0;
  LogPrintf(ok ? Priority::kInfo : Priority::kWarn, kTag, "%s: Recv %s VSE <%s>", __func__,
            ok ? "Success" : "Failure", PacketText(event).c_str());
  // A promise takes one value; a second set_value would throw on the receive thread.
  if (!_answered) {
    _answered = true;
    _result.set_value(ok);
  }
  return std::exchange(expecting, false);
}

std::optional<std::array<uint8_t, 6>> ParseBdAddress(const std::string& text) {
  unsigned char b[6];
  char rest;
  const char* forms[] = {"%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx%1c", "%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%1c"};
  for (const char* form : forms) {
    // Trailing text makes the count 7, hence ">= 6". For "001122334455" the first form stops at
    // the missing colon with 1 field and the second gives 6.
    if (sscanf(text.c_str(), form, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &rest) >= 6) {
      return std::array<uint8_t, 6>{b[5], b[4], b[3], b[2], b[1], b[0]};
    }
  }
  return std::nullopt;
}

bool ApplyProvisionBDAddress(HciFlowControl* flow) {
  BluetoothAddress watcher(flow);
  std::future<bool> result = watcher.future();
  std::string text = ReadAddressText();
  std::optional<std::array<uint8_t, 6>> parsed = text.empty() ? std::nullopt : ParseBdAddress(text);
  if (!parsed) BASE_LOG_TAG(FATAL, kTag) << "Provision: Can't fetch the provisioning BDA";
  watcher.address = *parsed;
  const auto& a = watcher.address;
  // Its texts name the steps, "Provision" and "Apply", not this function.
  LogPrintf(Priority::kInfo, kTag, "%s: BDADDR <%02x:%02x:%02x:%02x:%02x:%02x>", "Provision", a[0], a[1], a[2], a[3],
            a[4], a[5]);

  // Opcode 0xFC01 low byte first, then the length 6 and the address.
  std::vector<uint8_t> command = {0x01, 0xFC, 0x06, a[0], a[1], a[2], a[3], a[4], a[5]};
  // Set before Send, since the answer can arrive on the receive thread before Send returns.
  watcher.expecting = true;
  LogPrintf(Priority::kDebug, kTag, "%s: Send VSC <%s>", "Apply", PacketText(command).c_str());
  flow->Send(HciPacketType::kCommand, command.data(), command.size());
  // A controller that never answers would hold initialization forever: the wait is
  // bounded like every other bring-up command.
  if (result.wait_for(kBdAddressTimeout) != std::future_status::ready) {
    LogPrintf(Priority::kError, kTag, "%s: No answer to the address command within %lld s", "Apply",
              static_cast<long long>(kBdAddressTimeout.count()));
    return false;
  }
  return result.get();
}

}  // namespace corvane::hardware::bluetooth::hci
