// hcibridge started as its own process on a simulated device, with this test
// process as the Bluetooth stack.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/hardware/bluetooth/IBluetoothHci.h"
#include "tools/hcibridge-sim/simulated_device.h"

namespace corvane::hardware::bluetooth::testing {

using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::sp;
using platform::hidl::Void;

// Starts `program` with DEVICE_ROOT set; its standard output and error go to `log`.
inline pid_t Spawn(const std::string& program, const std::string& device_root, const std::string& log,
                   const std::vector<std::string>& args = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DEVICE_ROOT", device_root.c_str(), 1);
    FILE* out = fopen(log.c_str(), "w");
    if (out != nullptr) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How long a test waits for what it expects: only a hang takes this long.
inline constexpr int kHangGuardMs = 30000;

// Waits until `done()` holds; false after the hang guard.
template <typename Done>
bool WaitUntil(Done done, int timeout_ms = kHangGuardMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The stack's callbacks, recorded.
class StackCallbacks : public V1_1::IBluetoothHciCallbacks {
 public:
  Return<void> initializationComplete(V1_0::Status status) override {
    return Note(statuses, static_cast<int>(status));
  }
  Return<void> hciEventReceived(const hidl_vec<uint8_t>& event) override { return Note(events, event); }
  Return<void> aclDataReceived(const hidl_vec<uint8_t>& data) override { return Note(acl, data); }
  Return<void> scoDataReceived(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> isoDataReceived(const hidl_vec<uint8_t>& data) override { return Note(iso, data); }

  // Waits until `pick` holds at least `count` items, then takes the oldest `count`
  // out of it and returns them (fewer on timeout): each wait sees only what arrived
  // after the items the previous wait took.
  template <typename T>
  std::vector<T> WaitFor(std::vector<T>& pick, size_t count, int timeout_ms = kHangGuardMs) {
    std::unique_lock<std::mutex> lock(mutex);
    wanted = count;
    changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return pick.size() >= count; });
    wanted = 0;
    const size_t taken = std::min(count, pick.size());
    std::vector<T> matched(std::make_move_iterator(pick.begin()), std::make_move_iterator(pick.begin() + taken));
    pick.erase(pick.begin(), pick.begin() + taken);
    return matched;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> statuses;
  std::vector<std::vector<uint8_t>> events, acl, iso;

 private:
  // A waiter is woken only once what it waits for may be there, not for every item.
  void Arrived(size_t size) {
    if (size >= wanted) changed.notify_all();
  }

  size_t wanted = 0;
  template <typename T, typename V>
  Return<void> Note(std::vector<T>& into, const V& value) {
    std::lock_guard<std::mutex> lock(mutex);
    into.push_back(T(value.begin(), value.end()));
    Arrived(into.size());
    return Void();
  }
  Return<void> Note(std::vector<int>& into, int value) {
    std::lock_guard<std::mutex> lock(mutex);
    into.push_back(value);
    Arrived(into.size());
    return Void();
  }
};

class ServiceProcess {
 public:
  explicit ServiceProcess(hcibridge_tools::ControllerSim::Options options = {}) : device(std::move(options)) {
    log = device.root.Path("/hcibridge.log");
    pid = Spawn(HCIBRIDGE_PATH, device.root.Path("/"), log);
  }
  ~ServiceProcess() { Kill(); }

  sp<V1_1::IBluetoothHci> Connect() {
    sp<V1_1::IBluetoothHci> hci;
    WaitUntil([&] { return (hci = V1_1::IBluetoothHci::getService()) != nullptr; });
    return hci;
  }

  // Waits until the service's log holds `text`.
  bool WaitForLog(const std::string& text, int timeout_ms = kHangGuardMs) {
    return WaitUntil([&] { return ReadText(log).find(text) != std::string::npos; }, timeout_ms);
  }

  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  hcibridge_tools::SimulatedDevice device;
  std::string log;
  pid_t pid = -1;
};

}  // namespace corvane::hardware::bluetooth::testing
