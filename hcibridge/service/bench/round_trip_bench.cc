// Command round trip: the stack (this process) through hcibridge (its own
// process) and the controller simulator back to the stack, against the same
// command written straight to the simulator's pty and its answer read back.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "../tests/service_process.h"

namespace {

using corvane::hardware::bluetooth::testing::ServiceProcess;
using corvane::hardware::bluetooth::testing::StackCallbacks;
namespace V1_1 = corvane::hardware::bluetooth::V1_1;

const std::vector<uint8_t> kReadVersion = {0x01, 0x10, 0x00};

void BM_StackToControllerRoundTrip(benchmark::State& state) {
  ServiceProcess service;
  auto hci = service.Connect();
  auto stack = platform::hidl::make<StackCallbacks>();
  if (!hci || (hci->initialize_1_1(stack), stack->WaitFor(stack->statuses, 1).empty())) {
    state.SkipWithError("the service did not come up");
    return;
  }
  size_t answered = 0;
  for (auto _ : state) {
    hci->sendHciCommand(kReadVersion);
    stack->WaitFor(stack->events, ++answered);
  }
  hci->close();
}
BENCHMARK(BM_StackToControllerRoundTrip)->UseRealTime()->MinTime(1.0);

void BM_StackToControllerRoundTrip_Baseline(benchmark::State& state) {
  hcibridge_tools::SimulatedDevice device;
  int fd = open(device.sim.slave_path().c_str(), O_RDWR | O_NOCTTY);
  termios raw;
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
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

}  // namespace
