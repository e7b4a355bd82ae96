// The simulated device with the bring-up on it: Bring() runs Prepare, the
// transport and Initialize as the service does.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hcibridge/bringup/bttolv_protocol.h"
#include "tools/hcibridge-sim/simulated_device.h"
#include "hcibridge/hci/async_fd_watcher.h"
#include "hcibridge/hci/hci_flow_control.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"

namespace corvane::hardware::bluetooth::testing {

using Bytes = std::vector<uint8_t>;

using hcibridge_tools::AppendRecord;
using hcibridge_tools::DefaultPatch;

using SimOptions = hcibridge_tools::ControllerSim::Options;

inline SimOptions Silent() {
  SimOptions options;
  options.silent = true;
  return options;
}
inline SimOptions SilentOn(uint16_t opcode) {
  SimOptions options;
  options.silent_opcodes.insert(opcode);
  return options;
}
// For tests that send a command on its own, outside the bring-up order.
inline SimOptions Unordered() {
  SimOptions options;
  options.check_sequence = false;
  return options;
}
inline SimOptions ErrorOn(uint16_t opcode, uint8_t status) {
  SimOptions options;
  options.error_status[opcode] = status;
  return options;
}

// Owns the simulated device, the flow control and the watcher, but drives the process-wide
// BtTolvProtocol, so two rigs must not be alive at once. root and sim refer into device, which is
// therefore declared first.
class Rig {
 public:
  explicit Rig(hcibridge_tools::ControllerSim::Options options = {}, bool with_sim = true)
      : device(std::move(options), with_sim), root(device.root), sim(device.sim) {
    // Properties and local_name outlive a rig; clearing them keeps one test's values out of the
    // next.
    platform::properties::Reset();
    BtTolvProtocol::GetInstacne()->local_name.clear();
  }
  ~Rig() {
    // Also runs after a test has called TakeDown itself, so the teardown must bear a second call,
    // with flow already null.
    TakeDown();
    platform::properties::Reset();
  }

  // Prepare and the transport; returns the descriptor.
  int Open() {
    int fd = BtTolvProtocol::GetInstacne()->Prepare();
    flow = std::make_unique<hci::HciFlowControl>(
        fd, [this](const Bytes& e) { to_stack.push_back(e); }, [](const Bytes&) {}, [](const Bytes&) {},
        [](const Bytes&) {});
    // The callback reads through flow and captures this: flow must exist before watching starts,
    // and the rig must stay at its address.
    watcher.WatchFdForNonBlockingReads(fd, [this](int fd) { flow->OnDataReady(fd); });
    return fd;
  }

  bool Bring() {
    Open();
    return BtTolvProtocol::GetInstacne()->Initialize(flow.get());
  }

  // The service's close order: watcher, transport (its transmit thread), then the
  // shutdown that closes the descriptor.
  void TakeDown() {
    // Stopped first because its callback dereferences flow, which the next line destroys.
    watcher.StopWatchingFileDescriptors();
    flow.reset();
    BtTolvProtocol::GetInstacne()->Shutdown();
  }

  hcibridge_tools::SimulatedDevice device;
  platform::device::testing::ScopedDeviceRoot& root;
  hcibridge_tools::ControllerSim& sim;
  async::AsyncFdWatcher watcher;
  std::unique_ptr<hci::HciFlowControl> flow;
  std::vector<Bytes> to_stack;  // receive thread only
};

}  // namespace corvane::hardware::bluetooth::testing
