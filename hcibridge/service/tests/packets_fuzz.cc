// Fuzzes the packets the Bluetooth stack hands the service: any bytes, as
// commands, ACL, SCO and ISO data, through the service's send calls and its
// transport onto the line of a simulated controller. After each input a marker
// command must reach the controller whole and no framing fault may show: a packet
// that reached the line out of step with its header aborts.
//
// Input: records of [kind byte][length, 2 bytes little-endian][bytes]; the kind
// picks the call (command, ACL, SCO, ISO).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "hcibridge/service/bluetooth_hci.h"
#include "tools/hcibridge-sim/simulated_device.h"

namespace {

namespace bt = corvane::hardware::bluetooth;
using bt::V1_1::tolvbtlinux::BluetoothHci;
using hcibridge_tools::ControllerSim;
using hcibridge_tools::SimulatedDevice;
using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::sp;
using platform::hidl::Void;

class Stack : public bt::V1_1::IBluetoothHciCallbacks {
 public:
  Return<void> initializationComplete(bt::V1_0::Status status) override {
    std::lock_guard<std::mutex> lock(mutex);
    initialized = status == bt::V1_0::Status::SUCCESS ? 1 : -1;
    changed.notify_all();
    return Void();
  }
  Return<void> hciEventReceived(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> aclDataReceived(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> scoDataReceived(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> isoDataReceived(const hidl_vec<uint8_t>&) override { return Void(); }

  std::mutex mutex;
  std::condition_variable changed;
  int initialized = 0;
};

// The marker: a reset whose parameters number the input.
struct Marker {
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t seen = 0;
};

SimulatedDevice* g_device = nullptr;
sp<BluetoothHci> g_hci;
Marker* g_marker = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static bool done = false;  // libFuzzer calls this; the corpus replay does not
  if (done) return 0;
  done = true;
  platform::log::SetSink([](platform::log::Priority, std::string_view, std::string_view) {});
  ControllerSim::Options options;
  options.check_sequence = false;  // the stack may send any command in any order
  g_device = new SimulatedDevice(options);
  g_marker = new Marker;
  g_device->sim.SetCommandObserver([](const ControllerSim::Command& command) {
    if (command.opcode != 0x0C03 || command.params.size() != 4) return;
    std::lock_guard<std::mutex> lock(g_marker->mutex);
    g_marker->seen = command.params[0] | (command.params[1] << 8) | (command.params[2] << 16) |
                     (static_cast<uint32_t>(command.params[3]) << 24);
    g_marker->changed.notify_all();
  });
  g_hci = platform::hidl::make<BluetoothHci>();
  sp<Stack> stack = platform::hidl::make<Stack>();
  g_hci->initialize_1_1(stack);
  std::unique_lock<std::mutex> lock(stack->mutex);
  stack->changed.wait_for(lock, std::chrono::seconds(10), [&] { return stack->initialized != 0; });
  if (stack->initialized != 1) {
    fprintf(stderr, "the service did not come up on the simulated controller\n");
    abort();
  }
  // Closed at exit before the bring-up's own static teardown, which closes the line
  // under a transport still running otherwise. Like the service, the process then
  // ends without the teardown of static state: the activity watcher's provider
  // look-up still runs on its thread.
  atexit([] {
    g_hci->close();
    g_device->sim.Stop();
    fflush(nullptr);
    _exit(0);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)initialized;
  static uint32_t input = 0;
  ++input;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t kind = data[at] % 4;
    size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    hidl_vec<uint8_t> packet(std::vector<uint8_t>(data + at, data + at + length));
    at += length;
    switch (kind) {
      case 0: g_hci->sendHciCommand(packet); break;
      case 1: g_hci->sendAclData(packet); break;
      case 2: g_hci->sendScoData(packet); break;
      default: g_hci->sendIsoData(packet); break;
    }
  }
  const std::vector<uint8_t> marker = {0x03, 0x0C, 0x04, static_cast<uint8_t>(input), static_cast<uint8_t>(input >> 8),
                                       static_cast<uint8_t>(input >> 16), static_cast<uint8_t>(input >> 24)};
  g_hci->sendHciCommand(hidl_vec<uint8_t>(marker));
  {
    std::unique_lock<std::mutex> lock(g_marker->mutex);
    if (!g_marker->changed.wait_for(lock, std::chrono::seconds(5), [] { return g_marker->seen == input; })) {
      fprintf(stderr, "the marker command of input %u never reached the controller whole\n", input);
      abort();
    }
  }
  std::vector<std::string> violations = g_device->sim.Violations();
  if (!violations.empty()) {
    fprintf(stderr, "the controller saw: %s\n", violations[0].c_str());
    abort();
  }
  g_device->sim.ClearRecords();
  return 0;
}
