/*
 * Turns three forms of power-cap request into the same twelve-cap vendor command and handles the
 * completion that comes back. The transport pointer is static, so every service object shares it,
 * while one separate long-lived instance owns the sent commands and watches for their completions.
 * OnBluetoothEnabled() has to supply a transport first; until then, and again after
 * OnBluetoothDisabled(), a request is logged and dropped, not kept for later.
 */
#include "hcibridge/extensions/bluetooth_sar.h"

#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"

namespace hardware::veltra::bluetooth::sar::V1_1::implementation {
namespace {

constexpr const char* kTag = "bthal.sar";
// The warning in scopeCap() spells out 80 as text, so the two must change together.
constexpr int8_t kMaxCap = 80;

using corvane::hardware::bluetooth::hci::kCommandComplete;
using platform::base::LogPrintf;
using platform::base::StringPrintf;
using platform::log::Priority;

std::string CapsText(int8_t br, int8_t edr, int8_t ble) { return StringPrintf("<br=%d, edr=%d, ble=%d>", br, edr, ble); }
// Reads three values in the order br, edr, ble, so the pointer must have at least three left. The
// beamforming array is printed by passing its start and then its start plus 3.
std::string CapsText(const int8_t* caps) { return CapsText(caps[0], caps[1], caps[2]); }

}  // namespace

// Null means there is nothing to send through. No lock guards it.
HciFlowControl* BluetoothSar::_transport = nullptr;

// Both limits pass unchanged and without a warning: 80 stays 80 and 0 stays 0, while 100 becomes
// 80 and -5 becomes 0.
int8_t scopeCap(int8_t cap) {
  if (cap > kMaxCap) {
    LogPrintf(Priority::kWarn, kTag, "%s: cap %d is greater than 80, set to 80", __func__, cap);
    return kMaxCap;
  }
  if (cap < 0) {
    LogPrintf(Priority::kWarn, kTag, "%s: cap %d is smaller than 0, set to 0", __func__, cap);
    return 0;
  }
  return cap;
}

std::vector<uint8_t> buildCommand(const std::array<int8_t, 3>& chain0, const std::array<int8_t, 3>& chain1,
                                  const std::array<int8_t, 6>& beamforming) {
  // The opcode goes low byte first, so 00 FF is 0xFF00. 0F is the parameter length: the three
  // fixed bytes after it plus 3 + 3 + 6 caps make 15. A change in the number of caps must change
  // this byte too.
  std::vector<uint8_t> command = {0x00, 0xFF, 0x0F, 0x01, 0x02, 0x00};
  for (int8_t cap : chain0) command.push_back(static_cast<uint8_t>(scopeCap(cap)));
  for (int8_t cap : chain1) command.push_back(static_cast<uint8_t>(scopeCap(cap)));
  for (int8_t cap : beamforming) command.push_back(static_cast<uint8_t>(scopeCap(cap)));
  return command;
}

// Every service object is built as a watcher for this opcode, but only the one from watcher() is
// ever registered. The opcode must match the one in buildCommand().
BluetoothSar::BluetoothSar() : HciEventWatcher(kTag, kCommandComplete, 0xFF00) {}

// Never deleted, so the pointer given to the transport stays valid whichever service objects come
// and go.
BluetoothSar& BluetoothSar::watcher() {
  static BluetoothSar* instance = new BluetoothSar();
  return *instance;
}

// Needs a non-null transport, which each setter checks first. The command is sent in the name of
// watcher(), not of the calling object, so that OnEventReceive() can recognise its owner.
void BluetoothSar::send(const std::vector<uint8_t>& command) {
  _transport->SendOwned(&watcher(), command.data(), command.size());
}

Return<void> BluetoothSar::setBluetoothTxPowerCap(int8_t cap) {
  if (_transport == nullptr) {
    LogPrintf(Priority::kWarn, kTag, "%s: Unable to set power cap %d", __func__, cap);
    return platform::hidl::Void();
  }
  // Logs the cap as requested, before clamping: a call with 100 logs 100 here, and the warnings
  // for 80 follow from buildCommand().
  LogPrintf(Priority::kInfo, kTag, "%s: Cap=%d", __func__, cap);
  send(buildCommand({cap, cap, cap}, {cap, cap, cap}, {cap, cap, cap, cap, cap, cap}));
  return platform::hidl::Void();
}

Return<void> BluetoothSar::setBluetoothTechBasedTxPowerCap(int8_t br, int8_t edr, int8_t ble) {
  if (_transport == nullptr) {
    LogPrintf(Priority::kWarn, kTag, "%s: Unable to set power cap %s", __func__,
              CapsText(br, edr, ble).c_str());
    return platform::hidl::Void();
  }
  LogPrintf(Priority::kInfo, kTag, "%s: %s", __func__, CapsText(br, edr, ble).c_str());
  // The triple fills all four groups, so (100, -5, 20) is sent as 80, 0, 20 four times over.
  send(buildCommand({br, edr, ble}, {br, edr, ble}, {br, edr, ble, br, edr, ble}));
  return platform::hidl::Void();
}

Return<void> BluetoothSar::setBluetoothModeBasedTxPowerCap(const hidl_array<int8_t, 3>& chain0,
                                                           const hidl_array<int8_t, 3>& chain1,
                                                           const hidl_array<int8_t, 6>& beamforming) {
  if (_transport == nullptr) {
    LogPrintf(Priority::kWarn, kTag, "%s: Unable to set power cap Chain 0:%s, Chain 1:%sBeamforming: Chain 0:%s, Chain 1:%s",
              __func__, CapsText(chain0.data()).c_str(), CapsText(chain1.data()).c_str(),
              CapsText(beamforming.data()).c_str(), CapsText(beamforming.data() + 3).c_str());
    return platform::hidl::Void();
  }
  // Beamforming holds two triples, the first for chain 0 and the second for chain 1.
  LogPrintf(Priority::kInfo, kTag,
            "%s: Chain 0 Power Cap:%s, Chain 1 Power Cap:%s, Beamforming Power Cap Chain 0: %s, Chain 1:%s",
            __func__, CapsText(chain0.data()).c_str(), CapsText(chain1.data()).c_str(),
            CapsText(beamforming.data()).c_str(), CapsText(beamforming.data() + 3).c_str());
  send(buildCommand(chain0, chain1, beamforming));
  return platform::hidl::Void();
}

bool BluetoothSar::OnEventReceive(const std::vector<uint8_t>& event) {
  // In a Command Complete event the opcode sits at bytes 3 and 4 and the status at byte 5, where 0
  // is success. An event too short to hold a status counts as a failure. The result only affects
  // the log, not whether the event is consumed.
  bool ok = event.size() >= 6 && event[5] == 0;
  LogPrintf(ok ? Priority::kInfo : Priority::kWarn, kTag, "%s: Recv %s VSE <%s>", __func__,
            ok ? "Success" : "Failure", corvane::hardware::bluetooth::hci::PacketText(event).c_str());
  // Consumed only when it answers this service's own command.
  return _transport != nullptr && _transport->completion_owner() == this;
}

void BluetoothSar::OnBluetoothEnabled(HciFlowControl* transport) {
  LogPrintf(Priority::kDebug, kTag, "%s", __func__);
  // Stored before the check, so a null transport also replaces an earlier one and makes the
  // setters drop their requests.
  _transport = transport;
  if (_transport == nullptr) return;
  // OnEventReceive() relies on completion_owner(), so owners are tracked for the same opcode that
  // the commands carry.
  _transport->TrackCommandOwners(0xFF00);
  _transport->RegisterEventWatcher(&watcher());
}

// Must run while the transport still exists, because it is used here to unregister the watcher. A
// second call finds null and does nothing.
void BluetoothSar::OnBluetoothDisabled() {
  LogPrintf(Priority::kDebug, kTag, "%s", __func__);
  if (_transport == nullptr) return;
  _transport->UnregisterEventWatcher(&watcher());
  _transport = nullptr;
}

}  // namespace hardware::veltra::bluetooth::sar::V1_1::implementation
