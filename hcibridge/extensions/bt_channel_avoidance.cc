/*
 * Wraps a ten-byte channel map in one HCI command and consumes the completion that answers it. As
 * the transport pointer is static, all service objects share it, and a single lasting watcher
 * instance owns the commands. A map set while no transport is attached is logged and dropped, so
 * the caller has to set it again after OnBluetoothEnabled().
 */
#include "hcibridge/extensions/bt_channel_avoidance.h"

#include "platform/base_utils/logging.h"

namespace hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation {
namespace {

constexpr const char* kTag = "bthal.channel_avoidance";

using corvane::hardware::bluetooth::hci::kCommandComplete;
using corvane::hardware::bluetooth::hci::PacketText;
using platform::base::LogPrintf;
using platform::log::Priority;

}  // namespace

HciFlowControl* BTChannelAvoidance::_transport = nullptr;

BTChannelAvoidance::BTChannelAvoidance() : HciEventWatcher(kTag, kCommandComplete, 0x0C3F) {}

// The same instance must be registered and named as sender, since OnEventReceive() compares the
// owner with its own address.
BTChannelAvoidance& BTChannelAvoidance::watcher() {
  static BTChannelAvoidance* instance = new BTChannelAvoidance();
  return *instance;
}

Return<void> BTChannelAvoidance::setBluetoothChannelStatus(const hidl_array<uint8_t, 10>& channel_map) {
  std::string map_text = PacketText(channel_map.data(), channel_map.size());
  if (_transport == nullptr) {
    LogPrintf(Priority::kWarn, kTag, "%s: Unable to set channel map <%s>", __func__, map_text.c_str());
    return platform::hidl::Void();
  }
  LogPrintf(Priority::kInfo, kTag, "%s: Channel Map <%s>", __func__, map_text.c_str());
  // Opcode 0x0C3F with its low byte first, then the length 0A for the ten map bytes. The map
  // follows unchanged, which makes 13 bytes in all.
  std::vector<uint8_t> command = {0x3F, 0x0C, 0x0A};
  command.insert(command.end(), channel_map.begin(), channel_map.end());
  _transport->SendOwned(&watcher(), command.data(), command.size());
  return platform::hidl::Void();
}

bool BTChannelAvoidance::OnEventReceive(const std::vector<uint8_t>& event) {
  // Byte 5 is the status of a Command Complete event; a shorter event is logged as a failure.
  bool ok = event.size() >= 6 && event[5] == 0;
  LogPrintf(ok ? Priority::kInfo : Priority::kWarn, kTag, "%s: Recv %s VSE <%s>", __func__,
            ok ? "Success" : "Failure", PacketText(event).c_str());
  return _transport != nullptr && _transport->completion_owner() == this;
}

void BTChannelAvoidance::OnBluetoothEnabled(HciFlowControl* transport) {
  LogPrintf(Priority::kDebug, kTag, "%s", __func__);
  _transport = transport;
  if (_transport == nullptr) return;
  _transport->TrackCommandOwners(0x0C3F);
  _transport->RegisterEventWatcher(&watcher());
}

// Needs the transport to be alive still, and does nothing when none is attached.
void BTChannelAvoidance::OnBluetoothDisabled() {
  LogPrintf(Priority::kDebug, kTag, "%s", __func__);
  if (_transport == nullptr) return;
  _transport->UnregisterEventWatcher(&watcher());
  _transport = nullptr;
}

}  // namespace hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation
