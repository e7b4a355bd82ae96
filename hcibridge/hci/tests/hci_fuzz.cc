// Fuzzes the packetizer with arbitrary bytes and cuts, and every complete event
// through the event parsers (credits, vendor events, quality reports, crash-dump
// handlers) and through the flow control's event path to its watchers: the
// activity watcher, the power-cap and channel-avoidance services, the bring-up's
// command waiter and the address command's watcher. Each event goes once as it
// is and once addressed to one of the watchers (as a Command Complete of its
// opcode, with at least one credit), with the watchers' state (own command
// outstanding, query pending, answer expected) taken from the event's bytes.
// Byte 0 picks the packet type, byte 1 the read size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hcibridge/activity/controller_activity_watcher.h"
#include "hcibridge/bringup/bluetooth_address.h"
#include "hcibridge/bringup/bttolv_protocol.h"
#include "hcibridge/debug/bluetooth_bqr.h"
#include "hcibridge/debug/debug_central.h"
#include "hcibridge/extensions/bluetooth_sar.h"
#include "hcibridge/extensions/bt_channel_avoidance.h"
#include "hcibridge/hci/hci_flow_control.h"
#include "hcibridge/hci/hci_packetizer.h"
#include "platform/device/device_path.h"
#include "platform/log/log.h"
#include "testing/systest/temp_dir.h"

namespace {

using corvane::hardware::bluetooth::BttolvEventWatcher;
using corvane::hardware::bluetooth::activitywatcher::ControllerActivityWatcher;
using corvane::hardware::bluetooth::hci::BluetoothAddress;
using corvane::hardware::bluetooth::hci::HciFlowControl;
using corvane::hardware::bluetooth::hci::HciPacketizer;
using corvane::hardware::bluetooth::hci::HciPacketType;
using hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation::BTChannelAvoidance;
using hardware::veltra::bluetooth::sar::V1_1::implementation::BluetoothSar;
namespace debug = corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug;
namespace bqr = corvane::hardware::bluetooth::V1_1::tolvbtlinux::bqr;

constexpr uint16_t kBringupOpcode = 0x0C03;  // the bring-up's reset

// The opcode reader ends the process for command events too short to hold one;
// that is its contract, so only events it accepts are passed to it.
bool OpcodeReadable(const std::vector<uint8_t>& event) {
  bool command_event = event[0] == 0x0E || event[0] == 0x0F || event[0] == 0x19;
  size_t need = event[0] == 0x0E ? 5 : event[0] == 0x0F ? 6 : 4;
  return !command_event || event.size() >= need;
}

// One connection's flow control, writing to /dev/null, with the services that
// watch it; made once, like the service's own.
struct Watched {
  Watched() : flow(open("/dev/null", O_WRONLY | O_CLOEXEC), [](const std::vector<uint8_t>&) {},
                   [](const std::vector<uint8_t>&) {}, [](const std::vector<uint8_t>&) {},
                   [](const std::vector<uint8_t>&) {}) {
    BluetoothSar::OnBluetoothEnabled(&flow);
    BTChannelAvoidance::OnBluetoothEnabled(&flow);
    activity = platform::binder::make<ControllerActivityWatcher>(nullptr);
    flow.RegisterEventWatcher(activity.get());
  }
  HciFlowControl flow;
  platform::binder::sp<ControllerActivityWatcher> activity;
  platform::hidl::sp<BluetoothSar> sar = platform::hidl::make<BluetoothSar>();
  platform::hidl::sp<BTChannelAvoidance> channel_avoidance = platform::hidl::make<BTChannelAvoidance>();
};

Watched& Watchers() {
  static Watched* watched = new Watched();
  return *watched;
}

void Deliver(const std::vector<uint8_t>& event) {
  // The event path's contract: a whole event (its length byte counts the rest).
  if (event.size() < 2 || static_cast<size_t>(event[1]) + 2 != event.size() || !OpcodeReadable(event)) return;
  Watchers().flow.OnHciEventReady(event, [](const std::vector<uint8_t>&) {});
}

void WatchEvent(const std::vector<uint8_t>& event) {
  Watched& w = Watchers();
  BttolvEventWatcher bringup(kBringupOpcode);
  w.flow.RegisterEventWatcher(&bringup);
  BluetoothAddress address(&w.flow);  // registers itself
  Deliver(event);
  if (event.size() >= 5) {
    // The credit byte, which no watcher reads, picks the watcher; byte 5 (the
    // status of a Command Complete) sets their state.
    constexpr uint16_t kOpcodes[] = {0xFD59, 0xFF00, 0x0C3F, 0xFC01, kBringupOpcode};
    const uint16_t opcode = kOpcodes[event[2] % std::size(kOpcodes)];
    const uint8_t state = event.size() > 5 ? event[5] : 0;
    std::vector<uint8_t> addressed = event;
    addressed[0] = 0x0E;
    addressed[2] = std::max<uint8_t>(addressed[2], 1);
    addressed[3] = static_cast<uint8_t>(opcode & 0xFF);
    addressed[4] = static_cast<uint8_t>(opcode >> 8);
    // An answer to the service's own command, or to the stack's.
    if (opcode == 0xFF00 && (state & 1) != 0) w.sar->setBluetoothTxPowerCap(static_cast<int8_t>(state));
    if (opcode == 0x0C3F && (state & 1) != 0) w.channel_avoidance->setBluetoothChannelStatus({});
    w.activity->query_pending = (state & 2) != 0;
    address.expecting = (state & 4) != 0;
    Deliver(addressed);
  }
  w.flow.UnregisterEventWatcher(&bringup);
}

void ParseEvent(const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> event = packet;
  if (OpcodeReadable(event)) corvane::hardware::bluetooth::hci::hci_event_extract_command_opcode(event);
  WatchEvent(event);
  debug::DebugCentral& central = debug::DebugCentral::Get();
  central.handle_hardware_error_event(event);
  event[0] = 0xFF;
  central.handle_vendor_specific_event(event);
  if (event.size() > 2) event[2] = 0x58;
  central.handle_vendor_specific_event(event);
  bqr::ParseLinkQualityRelatedEvt(event);
  bqr::ParseVendorSpecificTraceEvt(event);
  bqr::ParseA2dpHidLatencyMeasurement(event);
  bqr::BtBqrEnergyRecoder::GetInstacne()->ParseBqrEnergyMonitorEvt(event);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static bool done = false;  // libFuzzer calls this; the corpus replay does not
  if (done) return 0;
  done = true;
  // An empty device root for the process, removed at exit: crash folders stay absent.
  static const systest::TempDir root("hcifuzz");
  platform::device::SetRoot(root.path());
  platform::log::SetSink([](platform::log::Priority, std::string_view, std::string_view) {});
  Watchers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)initialized;
  if (size < 2) return 0;
  const HciPacketType type = static_cast<HciPacketType>(0x02 + data[0] % 4);
  const size_t chunk = 1 + data[1];
  data += 2;
  size -= 2;

  HciPacketizer* packetizer = nullptr;
  HciPacketizer p([&] {
    const std::vector<uint8_t>& packet = packetizer->GetPacket();
    if (type == HciPacketType::kEvent) ParseEvent(packet);
  });
  packetizer = &p;
  size_t offset = 0;
  while (offset < size) {
    size_t n = std::min(chunk, size - offset);
    size_t taken = 0;
    while (taken < n) taken += p.OnDataReady(type, data + offset + taken, n - taken);
    offset += n;
  }
  // The records of this input go, so that inputs do not pile records up for the
  // next (and each input is checked for leaks of its own alone).
  debug::DebugCentral::Get().ResetForTesting();
  return 0;
}
