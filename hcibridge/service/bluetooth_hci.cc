/*
 * Carries HCI packets between a Bluetooth stack's callbacks and the transport that owns the
 * controller's line. Both initialize calls end in initialize_impl, which prepares the descriptor,
 * builds the transport around callbacks into the stack, runs the bring-up and only then publishes
 * the transport in hci_handle. Sends check a packet's size against its header, then use hci_handle
 * under _transportMutex; while it is null they drop the packet silently. close, called by the
 * stack or by the death recipient, stops whatever feeds on the transport before destroying it, and
 * shuts the bring-up down last.
 */
#include "hcibridge/service/bluetooth_hci.h"

#include <unistd.h>

#include "hcibridge/bringup/bluetooth_address.h"
#include "hcibridge/bringup/bttolv_protocol.h"
#include "hcibridge/debug/bluetooth_bqr.h"
#include "hcibridge/debug/debug_central.h"
#include "hcibridge/extensions/bluetooth_sar.h"
#include "hcibridge/extensions/bt_channel_avoidance.h"
#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux {
namespace {

constexpr const char* kTag = "bthal.tolvbtlinux";
// Warnings about packets that are dropped or refused come at most this often.
constexpr auto kPacketWarningInterval = std::chrono::seconds(5);

using platform::base::LogPrintf;
using platform::base::StringPrintf;
using platform::log::Priority;
using Sar = ::hardware::veltra::bluetooth::sar::V1_1::implementation::BluetoothSar;
using ChannelAvoidance = ::hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation::BTChannelAvoidance;

debug::DebugCentral& Central() { return debug::DebugCentral::Get(); }

// The data paths pass plain numbers: 4, 6 and 8 for ACL, SCO and ISO data sent, and 10, 12, 14 and
// 16 for events, ACL, SCO and ISO data delivered. The cast is unchecked, so these must stay in
// step with debug::AnchorType.
debug::AnchorType Kind(uint8_t kind) { return static_cast<debug::AnchorType>(kind); }

// A failed callback is logged but not passed on, so the caller carries on either way. With
// `record` set the failure also goes into the debug records; the refusals that come before the
// transport exists leave it unset.
void ReportInitialization(const sp<V1_0::IBluetoothHciCallbacks>& cb, V1_0::Status status, bool record) {
  if (cb->initializationComplete(status).isOk()) return;
  LogPrintf(Priority::kError, kTag, "VendorInterface -> Unable to call initializationComplete(ERR)");
  if (record) {
    // Recorded as from initialize_impl, which calls this.
    Central().UpdateRecord(debug::AnchorType::kInitializationCompleteFailure,
                           StringPrintf("%s: Unable to call initializationComplete(ERR)", "initialize_impl"));
  }
}

// The size a packet of `type` must have by its header, or 0 when it is too short
// to hold the header.
size_t SizeByHeader(hci::HciPacketType type, const hidl_vec<uint8_t>& packet) {
  // Little-endian length at bytes 2 and 3: FD 03 gives 0x03FD, 1021. It reads without a check, so
  // each use below tests for four bytes first.
  auto field16 = [&packet] { return static_cast<size_t>(packet[2] | (packet[3] << 8)); };
  switch (type) {
    case hci::HciPacketType::kCommand:
    // Two bytes and a one-byte length precede the payload: the command 01 10 00 gives 3 + 0 = 3.
    case hci::HciPacketType::kScoData: return packet.size() < 3 ? 0 : 3 + packet[2];
    case hci::HciPacketType::kAclData: return packet.size() < 4 ? 0 : 4 + field16();
    // Only the low 14 bits of the ISO field are the length. A field of 0x4010 counts as 0x0010, so
    // the packet must have 4 + 16 = 20 bytes.
    case hci::HciPacketType::kIsoData: return packet.size() < 4 ? 0 : 4 + (field16() & 0x3FFF);
    default: return 0;
  }
}

}  // namespace

// The check and the update share one lock, so two threads cannot both pass for the same interval.
// A suppressed call leaves _last alone: with 5 seconds, calls at 0, 3 and 6 seconds give true,
// false, true, and the next can pass at 11.
bool WarningLimiter::Due() {
  std::lock_guard<std::mutex> lock(_mutex);
  auto now = std::chrono::steady_clock::now();
  if (_said && now - _last < _interval) return false;
  _said = true;
  _last = now;
  return true;
}

void BluetoothDeathRecipient::serviceDied(uint64_t, platform::hidl::IBase*) {
  LogPrintf(Priority::kError, kTag, "BluetoothDeathRecipient::serviceDied - Bluetooth service died");
  // Must be set before close, whose _unlink reads it to skip unlinking from a stack that is gone.
  died = true;
  _hci->close();
}

BluetoothHci::BluetoothHci() : _lengthWarning(kPacketWarningInterval) {
  _deathRecipient = platform::hidl::make<BluetoothDeathRecipient>(sp<IBluetoothHci>(this));
  _activityWatcher = platform::hidl::make<activitywatcher::ControllerActivityWatcher>(sp<IBluetoothHci>(this));
  _activityWatcher->initialize();
}

Return<void> BluetoothHci::initialize(const sp<V1_0::IBluetoothHciCallbacks>& cb) {
  // With no 1.1 callback, ISO data from the controller is dropped later in on_iso.
  initialize_impl(cb, nullptr);
  return platform::hidl::Void();
}

Return<void> BluetoothHci::initialize_1_1(const sp<V1_1::IBluetoothHciCallbacks>& cb) {
  initialize_impl(cb, cb);
  return platform::hidl::Void();
}

void BluetoothHci::initialize_impl(const sp<V1_0::IBluetoothHciCallbacks>& cb,
                                   const sp<V1_1::IBluetoothHciCallbacks>& cb_1_1) {
  LogPrintf(Priority::kInfo, kTag, "BluetoothHci::initialize()");
  debug::DebugAnchor anchor(debug::AnchorType::kInitialize, "initialize_impl", Central());
  // Without a callback there is nobody to report to, so this is the one refusal that only logs.
  if (!cb) {
    LogPrintf(Priority::kError, kTag, "cb == nullptr! -> Unable to call initializationComplete(ERR)");
    return;
  }
  // hci_handle stays set until close, so a second initialize is refused and the running transport
  // is left untouched.
  if (hci_handle) {
    LogPrintf(Priority::kError, kTag, "hci_handle != nullptr! -> Double attempt to initialize the HAL");
    ReportInitialization(cb, V1_0::Status::INITIALIZATION_ERROR, false);
    return;
  }

  Central().event_sink = [cb](const std::vector<uint8_t>& event) { cb->hciEventReceived(event); };

  BtTolvProtocol* bringup = BtTolvProtocol::GetInstacne();
  int fd = bringup->Prepare();
  if (fd < 0) {
    ReportInitialization(cb, V1_0::Status::INITIALIZATION_ERROR, false);
    return;
  }

  // Each delivery callback holds its own reference to the stack's callback object. A delivery that
  // fails is logged and the packet is not retried.
  auto on_event = [cb](const std::vector<uint8_t>& packet) {
    debug::DebugAnchor delivery(Kind(10), StringPrintf("cb->hciEventReceived: %zu bytes", packet.size()), Central());
    if (!cb->hciEventReceived(packet).isOk()) LogPrintf(Priority::kWarn, kTag, "Unable to callback hciEvent to Stack");
  };
  auto on_acl = [cb](const std::vector<uint8_t>& packet) {
    debug::DebugAnchor delivery(Kind(12), StringPrintf("cb->aclDataReceived: %zu bytes", packet.size()), Central());
    if (!cb->aclDataReceived(packet).isOk()) LogPrintf(Priority::kWarn, kTag, "Unable to callback aclData to Stack");
  };
  auto on_sco = [cb](const std::vector<uint8_t>& packet) {
    debug::DebugAnchor delivery(Kind(14), StringPrintf("cb->scoDataReceived: %zu bytes", packet.size()), Central());
    if (!cb->scoDataReceived(packet).isOk()) LogPrintf(Priority::kWarn, kTag, "Unable to callback scoData to Stack");
  };
  // A WarningLimiter holds a mutex and cannot be copied, so the lambda captures a shared pointer;
  // copies of the lambda then share one interval.
  auto iso_warning = std::make_shared<WarningLimiter>(kPacketWarningInterval);
  auto on_iso = [cb_1_1, iso_warning](const std::vector<uint8_t>& packet) {
    if (!cb_1_1) {
      // A stack of interface 1.0 has no callback for ISO data.
      if (iso_warning->Due()) {
        LogPrintf(Priority::kWarn, kTag, "ISO data of %zu bytes dropped: the stack has no 1.1 callback", packet.size());
      }
      return;
    }
    debug::DebugAnchor delivery(Kind(16), StringPrintf("cb->isoDataReceived: %zu bytes", packet.size()), Central());
    if (!cb_1_1->isoDataReceived(packet).isOk()) {
      LogPrintf(Priority::kWarn, kTag, "Unable to callback isoData to Stack");
    }
  };
  auto flow = std::make_unique<hci::HciFlowControl>(fd, on_event, on_acl, on_sco, on_iso);
  // The raw pointer stays valid when `flow` is moved into hci_handle, since the move changes the
  // owner and not the object. It is good only until that owner is reset.
  hci::HciFlowControl* transport = flow.get();
  // Reading starts before bringup->Initialize, so that what the controller sends during the
  // bring-up can reach the transport.
  _fdWatcher.WatchFdForNonBlockingReads(fd, [transport](int fd) { transport->OnDataReady(fd); });
  Central().StartMonitor(transport);

  if (!bringup->Initialize(transport)) {
    // The watcher and the monitor were given the raw transport pointer, so both stop before
    // flow.reset() destroys it. hci_handle is still null here, which lets a later initialize try
    // again.
    _fdWatcher.StopWatchingFileDescriptors();
    Central().StopMonitor();
    flow.reset();
    ReportInitialization(cb, V1_0::Status::INITIALIZATION_ERROR, true);
    return;
  }

  Central().UpdateRecord(debug::AnchorType::kControllerReady,
                         StringPrintf("%s: BT TOLV controller is ready", __func__));
  {
    // From here sends reach the controller; until now they found a null handle and were dropped.
    std::lock_guard<std::mutex> lock(_transportMutex);
    hci_handle = std::move(flow);
  }
  // The recipient is reused for each stack. Left true from an earlier death, the flag would make
  // close skip the unlink for this one.
  _deathRecipient->died = false;
  // A link call that itself fails counts as not watched.
  const bool watched = cb->linkToDeath(_deathRecipient, 0).withDefault(false);
  // Captures cb, so that close can unlink without the class keeping the stack's callback in a
  // field.
  _unlink = [cb](sp<BluetoothDeathRecipient>& recipient) {
    if (recipient->died) {
      LogPrintf(Priority::kInfo, kTag, "Skipping unlink call, service died.");
      Central().UpdateRecord(debug::AnchorType::kUnlinkSkipped,
                             StringPrintf("%s: Skipping unlink call, service died", "operator()"));
      return;
    }
    cb->unlinkToDeath(recipient);
  };
  if (!watched && cb->isRemote()) {
    // A remote stack that cannot be watched has died during its initialization:
    // no death notice would ever close this transport, and every stack started
    // after it would be refused. It is closed as the notice would close it.
    LogPrintf(Priority::kError, kTag, "%s: the stack died during its initialization, closing", __func__);
    _deathRecipient->died = true;
    close();
    return;
  }
  // Runs before SUCCESS is reported, so the call has been made by the time the stack hears that it
  // may start.
  hci::ApplyProvisionBDAddress(transport);
  ReportInitialization(cb, V1_0::Status::SUCCESS, true);
  ChannelAvoidance::OnBluetoothEnabled(transport);
  Sar::OnBluetoothEnabled(transport);
  transport->RegisterEventWatcher(_activityWatcher.get());
  // A watcher that does not start is not fatal: the stack has already been told SUCCESS, and the
  // service runs on without it.
  if (!_activityWatcher->startWatcher()) {
    LogPrintf(Priority::kError, kTag, "ActivityWatcher registering failure");
    Central().UpdateRecord(debug::AnchorType::kActivityWatcherFailure,
                           StringPrintf("%s: ActivityWatcher registering failure", __func__));
  }
  LogPrintf(Priority::kInfo, kTag, "BluetoothHci::initialize() completed");
}

Return<void> BluetoothHci::close() {
  Central().UpdateRecord(debug::AnchorType::kClose, "close");
  LogPrintf(Priority::kInfo, kTag, "BluetoothHci::close()");
  // Empty until an initialize has got as far as linking to the stack, so a close before that
  // passes over it.
  if (_unlink) _unlink(_deathRecipient);
  if (!_activityWatcher->stopWatcher()) LogPrintf(Priority::kError, kTag, "ActivityWatcher unregistering failure");
  // Needs the transport alive, so it comes before the reset below.
  if (hci_handle) hci_handle->UnregisterEventWatcher(_activityWatcher.get());
  ChannelAvoidance::OnBluetoothDisabled();
  Sar::OnBluetoothDisabled();
  bqr::BtBqrEnergyRecoder::GetInstacne()->Clear();
  Central().StopMonitor();
  // The read callback holds a raw transport pointer, so watching must end before hci_handle is
  // reset.
  _fdWatcher.StopWatchingFileDescriptors();
  // The transmit thread ends with the transport, before the descriptor it writes
  // to is closed (and its number possibly reused).
  {
    std::lock_guard<std::mutex> lock(_transportMutex);
    hci_handle.reset();
  }
  BtTolvProtocol::GetInstacne()->Shutdown();
  return platform::hidl::Void();
}

Return<void> BluetoothHci::sendHciCommand(const hidl_vec<uint8_t>& packet) {
  // The anchor text below reads the first two bytes, so a short packet has to be turned away
  // before it. Unlike the size check that follows, this message is not rate-limited.
  if (packet.size() < 3) {
    LogPrintf(Priority::kError, kTag, "%s: command of %zu bytes is shorter than its header, refused", __func__,
              packet.size());
    return platform::hidl::Void();
  }
  if (!sizeMatchesHeader(hci::HciPacketType::kCommand, "sendHciCommand", packet)) return platform::hidl::Void();
  // The opcode is little-endian, so its bytes are printed swapped, and the size counts the packet
  // type byte too: 01 10 00 shows as 0x1001 - 4 bytes.
  debug::DebugAnchor anchor(
      debug::AnchorType::kSendHciCommand,
      StringPrintf("%s: 0x%02hhX%02hhX - %zu bytes", __func__, packet[1], packet[0], packet.size() + 1),
      Central());
  hci::PacketReadyCallback tell_stack;
  std::vector<uint8_t> refusal;
  {
    std::lock_guard<std::mutex> lock(_transportMutex);
    if (!hci_handle) return platform::hidl::Void();
    const hci::Queued queued =
        debug::DebugCentral::IsControllerDebugDumpOpcode(packet)
            ? hci_handle->SendNoAck(hci::HciPacketType::kCommand, packet.data(), packet.size())
            : hci_handle->Send(hci::HciPacketType::kCommand, packet.data(), packet.size());
    if (queued == hci::Queued::kRefusedFull) {
      // Both the answer and the receiver are copied out under the lock, so that the call after it
      // does not touch hci_handle, which may be gone by then.
      refusal = hci_handle->QueueFullStatus(packet.data(), packet.size());
      tell_stack = hci_handle->event_receiver();
    }
  }
  // A command the full transmit queue refused is answered as the controller
  // would answer it, outside the lock: the stack's callback may send again.
  if (tell_stack) tell_stack(refusal);
  return platform::hidl::Void();
}

void BluetoothHci::sendDataPacket(hci::HciPacketType type, const char* name, uint8_t anchor_kind,
                                  const hidl_vec<uint8_t>& data) {
  if (!sizeMatchesHeader(type, name, data)) return;
  debug::DebugAnchor anchor(Kind(anchor_kind), StringPrintf("%s: %zu bytes", name, data.size() + 1), Central());
  // Held across Send, so close has to wait before it can destroy the transport. The result of Send
  // is not used: data, unlike a command, gets no answer from here.
  std::lock_guard<std::mutex> lock(_transportMutex);
  if (hci_handle) hci_handle->Send(type, data.data(), data.size());
}

bool BluetoothHci::sizeMatchesHeader(hci::HciPacketType type, const char* name, const hidl_vec<uint8_t>& packet) {
  // A packet the controller would frame differently than it was meant would
  // leave the line out of step for everything after it.
  const size_t expected = SizeByHeader(type, packet);
  // The sizes must be equal, so missing and surplus bytes are both refused: an ACL header
  // announcing 1021 bytes needs a packet of exactly 1025. The test against 0 matters for an empty
  // packet, whose size would otherwise match the "too short" result.
  if (expected != 0 && expected == packet.size()) return true;
  // One limiter serves all packet types, so a refused SCO packet can silence the warning for an
  // ACL packet soon after. The refusal itself still happens.
  if (_lengthWarning.Due()) {
    if (expected == 0) {
      LogPrintf(Priority::kError, kTag, "%s: packet of %zu bytes is shorter than its header, refused", name,
                packet.size());
    } else {
      LogPrintf(Priority::kError, kTag, "%s: packet of %zu bytes disagrees with the %zu bytes of its header, refused",
                name, packet.size(), expected);
    }
  }
  return false;
}

Return<void> BluetoothHci::sendAclData(const hidl_vec<uint8_t>& data) {
  sendDataPacket(hci::HciPacketType::kAclData, "sendAclData", 4, data);
  return platform::hidl::Void();
}

Return<void> BluetoothHci::sendScoData(const hidl_vec<uint8_t>& data) {
  sendDataPacket(hci::HciPacketType::kScoData, "sendScoData", 6, data);
  return platform::hidl::Void();
}

Return<void> BluetoothHci::sendIsoData(const hidl_vec<uint8_t>& data) {
  sendDataPacket(hci::HciPacketType::kIsoData, "sendIsoData", 8, data);
  return platform::hidl::Void();
}

Return<void> BluetoothHci::debug(const hidl_handle& fd, const hidl_vec<hidl_string>&) {
  // A handle without descriptors gives nowhere to write. Otherwise only the first descriptor is
  // used, and the options are ignored.
  if (fd.empty()) return platform::hidl::Void();
  // Written (and flushed) on a thread of its own, so that a caller that does not
  // read holds no thread of this service.
  Central().ServeDump(fd.fds()[0]);
  return platform::hidl::Void();
}

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux
