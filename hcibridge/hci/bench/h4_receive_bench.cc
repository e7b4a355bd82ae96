// Receive throughput of 1021-byte ACL packets through a pseudo-terminal: the H4
// receive path against a plain read loop on the same pty and the same bytes.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "hci/h4_protocol.h"
#include "sysbench/goals.h"

namespace {

using corvane::hardware::bluetooth::hci::H4Protocol;

constexpr size_t kPayload = 1021;
constexpr int kPacketsPerRound = 256;

struct Pty {
  Pty() {
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  int master = -1;
  int slave = -1;
};

std::vector<uint8_t> Stream() {
  std::vector<uint8_t> packet = {0x02, 0x01, 0x20, static_cast<uint8_t>(kPayload & 0xFF),
                                 static_cast<uint8_t>(kPayload >> 8)};
  packet.resize(5 + kPayload, 0x5A);
  std::vector<uint8_t> stream;
  for (int i = 0; i < kPacketsPerRound; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
  return stream;
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0) at += static_cast<size_t>(n);
  }
}

void BM_H4ReceiveAcl(benchmark::State& state) {
  Pty pty;
  const std::vector<uint8_t> stream = Stream();
  int packets = 0;
  auto none = [](const std::vector<uint8_t>&) {};
  H4Protocol h4(none, [&](const std::vector<uint8_t>&) { ++packets; }, none, none);
  for (auto _ : state) {
    packets = 0;
    std::thread writer([&] { WriteAll(pty.master, stream); });
    while (packets < kPacketsPerRound) h4.OnDataReady(pty.slave);
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_H4ReceiveAcl)->UseRealTime();
SYS_BENCHMARK_GOAL(BM_H4ReceiveAcl, sysbench::RatioAtMost(1.1));

void BM_H4ReceiveAcl_Baseline(benchmark::State& state) {
  Pty pty;
  const std::vector<uint8_t> stream = Stream();
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    std::thread writer([&] { WriteAll(pty.master, stream); });
    size_t got = 0;
    while (got < stream.size()) {
      ssize_t n = read(pty.slave, buffer.data(), buffer.size());
      if (n > 0) got += static_cast<size_t>(n);
    }
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_H4ReceiveAcl_Baseline)->UseRealTime();

}  // namespace
