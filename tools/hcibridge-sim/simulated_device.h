// simulated_device.h
//
// SimulatedDevice: a device under a temporary root for hcibridge's tests: the
// rfkill switches, the sleep-control files, the device-tree address, a patch
// folder with a generated patch, the crash folders, and the controller simulator
// on a pseudo-terminal linked as the serial device "/dev/ttySAC18".
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "tools/hcibridge-sim/controller_sim.h"
#include "platform/device/testing/scoped_device_root.h"

namespace hcibridge_tools {

// A patch record: opcode, length, parameters.
inline void AppendRecord(std::string& patch, uint16_t opcode, const std::vector<uint8_t>& params) {
  patch += static_cast<char>(opcode & 0xFF);
  patch += static_cast<char>(opcode >> 8);
  patch += static_cast<char>(params.size());
  patch.append(params.begin(), params.end());
}

// Three write records (20, 0 and 255 parameter bytes), without a launch record.
inline std::string DefaultPatch() {
  std::string patch;
  std::vector<uint8_t> twenty(20), full(255, 0xA5);
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(i);
  AppendRecord(patch, 0xFC4C, twenty);
  AppendRecord(patch, 0xFC4C, {});
  AppendRecord(patch, 0xFC4C, full);
  return patch;
}

class SimulatedDevice {
 public:
  explicit SimulatedDevice(ControllerSim::Options options = {}, bool with_sim = true) : sim(std::move(options)) {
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
      if (symlink(sim.slave_path().c_str(), root.Path("/dev/ttySAC18").c_str()) == 0) sim.Start();
    }
  }
  ~SimulatedDevice() { sim.Stop(); }

  platform::device::testing::ScopedDeviceRoot root;
  ControllerSim sim;
};

}  // namespace hcibridge_tools
