// Fuzzes the packetizer with arbitrary bytes and cuts, and every complete event
// through the event parsers (credits, vendor events, quality reports, crash-dump
// handlers). Byte 0 picks the packet type, byte 1 the read size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "debug/bluetooth_bqr.h"
#include "debug/debug_central.h"
#include "hci/hci_flow_control.h"
#include "hci/hci_packetizer.h"
#include "platform/device_path.h"
#include "platform/log.h"

namespace {

using corvane::hardware::bluetooth::hci::HciPacketizer;
using corvane::hardware::bluetooth::hci::HciPacketType;
namespace debug = corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug;
namespace bqr = corvane::hardware::bluetooth::V1_1::tolvbtlinux::bqr;

void ParseEvent(const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> event = packet;
  // The opcode reader ends the process for command events too short to hold one;
  // that is its contract, so only events it accepts are passed.
  bool command_event = event[0] == 0x0E || event[0] == 0x0F || event[0] == 0x19;
  size_t need = event[0] == 0x0E ? 5 : event[0] == 0x0F ? 6 : 4;
  if (!command_event || event.size() >= need) {
    corvane::hardware::bluetooth::hci::hci_event_extract_command_opcode(event);
  }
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
  char dir[] = "/tmp/hcifuzz.XXXXXX";
  if (mkdtemp(dir) != nullptr) platform::device::SetRoot(dir);  // crash folders stay absent
  platform::log::SetSink([](platform::log::Priority, std::string_view, std::string_view) {});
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
  return 0;
}
