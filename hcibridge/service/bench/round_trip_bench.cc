// The stack (this process) through hcibridge (its own process) to the controller
// simulator and back, each against the same line without the service:
// - a command round trip, against the same command written straight to the
//   simulator's pty and its answer read back;
// - 1021-byte ACL packets from the controller up to the stack, against a plain
//   read loop on the same pty.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include <benchmark/benchmark.h>

#include "hcibridge/service/tests/service_process.h"

namespace {

using corvane::hardware::bluetooth::testing::ServiceProcess;
using corvane::hardware::bluetooth::testing::StackCallbacks;
namespace V1_1 = corvane::hardware::bluetooth::V1_1;

const std::vector<uint8_t> kReadVersion = {0x01, 0x10, 0x00};

// The service, initialized with `stack` as its stack; null (and the benchmark
// skipped) when it does not come up.
platform::hidl::sp<V1_1::IBluetoothHci> Initialized(ServiceProcess& service,
                                                    const platform::hidl::sp<StackCallbacks>& stack,
                                                    benchmark::State& state) {
  auto hci = service.Connect();
  if (!hci || (hci->initialize_1_1(stack), stack->WaitFor(stack->statuses, 1).empty())) {
    state.SkipWithError("the service did not come up");
    return nullptr;
  }
  return hci;
}

void BM_StackToControllerRoundTrip(benchmark::State& state) {
  ServiceProcess service;
  auto stack = platform::hidl::make<StackCallbacks>();
  auto hci = Initialized(service, stack, state);
  if (!hci) return;
  for (auto _ : state) {
    hci->sendHciCommand(kReadVersion);
    if (stack->WaitFor(stack->events, 1).empty()) {
      state.SkipWithError("no answer");
      break;
    }
  }
  hci->close();
}
BENCHMARK(BM_StackToControllerRoundTrip)->UseRealTime()->MinTime(1.0);

// The simulator's pty opened raw, as the service opens it.
int OpenRaw(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  termios raw;
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  return fd;
}

void BM_StackToControllerRoundTrip_Baseline(benchmark::State& state) {
  hcibridge_tools::SimulatedDevice device;
  int fd = OpenRaw(device.sim.slave_path());
  // The simulator wants a reset first.
  const uint8_t reset[] = {0x01, 0x03, 0x0C, 0x00};
  uint8_t buffer[64];
  if (write(fd, reset, sizeof(reset)) != sizeof(reset) || read(fd, buffer, sizeof(buffer)) <= 0) {
    state.SkipWithError("no simulator");
    return;
  }
  const uint8_t command[] = {0x01, 0x01, 0x10, 0x00};
  for (auto _ : state) {
    if (write(fd, command, sizeof(command)) != sizeof(command)) break;
    size_t got = 0;
    while (got < 15) {  // 04 0E 0C ... : 15 bytes
      ssize_t n = read(fd, buffer + got, sizeof(buffer) - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
}
BENCHMARK(BM_StackToControllerRoundTrip_Baseline)->UseRealTime()->MinTime(1.0);

constexpr size_t kAclPayload = 1021;
constexpr int kAclPerRound = 64;

std::vector<uint8_t> AclPacket() {
  std::vector<uint8_t> packet = {0x01, 0x20, static_cast<uint8_t>(kAclPayload & 0xFF),
                                 static_cast<uint8_t>(kAclPayload >> 8)};
  packet.resize(4 + kAclPayload, 0x5A);
  return packet;
}

// The simulator sends a round of ACL packets from its own thread, as a controller
// would, while the stack takes them.
void SendRound(hcibridge_tools::ControllerSim& sim, const std::vector<uint8_t>& packet) {
  for (int i = 0; i < kAclPerRound; ++i) sim.Send(0x02, packet);
}

void BM_ControllerToStackAcl(benchmark::State& state) {
  ServiceProcess service;
  auto stack = platform::hidl::make<StackCallbacks>();
  auto hci = Initialized(service, stack, state);
  if (!hci) return;
  const std::vector<uint8_t> packet = AclPacket();
  for (auto _ : state) {
    std::thread sender(SendRound, std::ref(service.device.sim), std::cref(packet));
    const size_t got = stack->WaitFor(stack->acl, kAclPerRound).size();
    sender.join();
    if (got != kAclPerRound) {
      state.SkipWithError("packets lost");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAclPerRound * (packet.size() + 1));
  hci->close();
}
BENCHMARK(BM_ControllerToStackAcl)->UseRealTime()->MinTime(1.0);

void BM_ControllerToStackAcl_Baseline(benchmark::State& state) {
  hcibridge_tools::SimulatedDevice device;
  int fd = OpenRaw(device.sim.slave_path());
  const std::vector<uint8_t> packet = AclPacket();
  const size_t round = kAclPerRound * (packet.size() + 1);
  std::vector<uint8_t> buffer(64 * 1024);
  for (auto _ : state) {
    std::thread sender(SendRound, std::ref(device.sim), std::cref(packet));
    size_t got = 0;
    while (got < round) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    sender.join();
    if (got != round) {
      state.SkipWithError("bytes lost");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(round));
  close(fd);
}
BENCHMARK(BM_ControllerToStackAcl_Baseline)->UseRealTime()->MinTime(1.0);

}  // namespace
