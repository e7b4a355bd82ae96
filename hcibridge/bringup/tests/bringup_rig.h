// A device under a temporary root with the controller simulator on the serial
// line: rfkill switches, sleep-control files, the device-tree address and a patch
// folder. Bring() runs Prepare, the transport and Initialize as the service does.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bringup/bttolv_protocol.h"
#include "controller_sim.h"
#include "hci/async_fd_watcher.h"
#include "hci/hci_flow_control.h"
#include "platform/properties.h"
#include "platform/testing/scoped_device_root.h"

namespace corvane::hardware::bluetooth::testing {

using Bytes = std::vector<uint8_t>;

// A patch record: opcode, length, parameters.
inline void AppendRecord(std::string& patch, uint16_t opcode, const Bytes& params) {
  patch += static_cast<char>(opcode & 0xFF);
  patch += static_cast<char>(opcode >> 8);
  patch += static_cast<char>(params.size());
  patch.append(params.begin(), params.end());
}

// Three write records (20, 0 and 255 parameter bytes), without a launch record.
inline std::string DefaultPatch() {
  std::string patch;
  Bytes twenty(20), full(255, 0xA5);
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(i);
  AppendRecord(patch, 0xFC4C, twenty);
  AppendRecord(patch, 0xFC4C, {});
  AppendRecord(patch, 0xFC4C, full);
  return patch;
}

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

class Rig {
 public:
  explicit Rig(hcibridge_tools::ControllerSim::Options options = {}, bool with_sim = true)
      : sim(std::move(options)) {
    platform::properties::Reset();
    BtTolvProtocol::GetInstacne()->local_name.clear();
    root.WriteFile("/sys/class/rfkill/rfkill0/type", "wlan\n");
    root.WriteFile("/sys/class/rfkill/rfkill0/state", "1");
    root.WriteFile("/sys/class/rfkill/rfkill1/type", "bluetooth\n");
    root.WriteFile("/sys/class/rfkill/rfkill1/state", "0");
    root.WriteFile("/proc/bluetooth/sleep/lpm", "");
    root.WriteFile("/proc/bluetooth/sleep/btwrite", "");
    root.WriteFile("/proc/device-tree/chosen/config/bt_addr", "00:11:22:33:44:55\n");
    root.WriteFile("/vendor/firmware/tolv/BTFW.hcd", DefaultPatch());
    root.MakeDirs("/data/vendor/ssrdump/coredump");
    root.MakeDirs("/dev");
    if (with_sim && sim.Open()) {
      symlink(sim.slave_path().c_str(), root.Path("/dev/ttySAC18").c_str());
      sim.Start();
    }
  }
  ~Rig() {
    TakeDown();
    sim.Stop();
    platform::properties::Reset();
  }

  // Prepare and the transport; returns the descriptor.
  int Open() {
    int fd = BtTolvProtocol::GetInstacne()->Prepare();
    flow = std::make_unique<hci::HciFlowControl>(
        fd, [this](const Bytes& e) { to_stack.push_back(e); }, [](const Bytes&) {}, [](const Bytes&) {},
        [](const Bytes&) {});
    watcher.WatchFdForNonBlockingReads(fd, [this](int fd) { flow->OnDataReady(fd); });
    return fd;
  }

  bool Bring() {
    Open();
    return BtTolvProtocol::GetInstacne()->Initialize(flow.get());
  }

  // The service's close order: watcher, shutdown, transport.
  void TakeDown() {
    watcher.StopWatchingFileDescriptors();
    BtTolvProtocol::GetInstacne()->Shutdown();
    flow.reset();
  }

  platform::testing::ScopedDeviceRoot root;
  hcibridge_tools::ControllerSim sim;
  async::AsyncFdWatcher watcher;
  std::unique_ptr<hci::HciFlowControl> flow;
  std::vector<Bytes> to_stack;  // receive thread only
};

}  // namespace corvane::hardware::bluetooth::testing
