// Receive cost of 1021-byte ACL packets read from a pseudo-terminal: the H4
// receive path against a plain read loop on the same pty and the same bytes.
//
// The benchmark thread writes the stream into the pty itself, one piece at a
// time (cut across packets, as a serial line cuts them), waits until the
// reading end holds the whole piece, and then reads it: one OnDataReady, or
// one read. Only that read, with what the receive path does with the bytes, is
// timed (manual time: the sum of the reads of an iteration). The write and the
// wait are not: passing the bytes to the reading end is the kernel's work (a
// worker thread, then a wake-up of the reader), and on a busy machine that wait
// varies from run to run far more than either receive loop costs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "hcibridge/hci/h4_protocol.h"
#include "testing/sysbench/goals.h"

namespace {

using corvane::hardware::bluetooth::hci::H4Protocol;

constexpr size_t kPayload = 1021;
constexpr size_t kPacket = 5 + kPayload;
constexpr size_t kPacketsPerRound = 256;
// Less than the pty's line buffer (4096 bytes) holds, so that the reading end
// takes a piece whole.
constexpr size_t kPiece = 2000;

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
  packet.resize(kPacket, 0x5A);
  std::vector<uint8_t> stream;
  for (size_t i = 0; i < kPacketsPerRound; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
  return stream;
}

void WriteAll(int fd, const uint8_t* bytes, size_t length) {
  size_t at = 0;
  while (at < length) {
    ssize_t n = write(fd, bytes + at, length - at);
    if (n > 0) at += static_cast<size_t>(n);
  }
}

// Waits until `fd` holds at least `bytes` to read.
void WaitReadable(int fd, size_t bytes) {
  for (;;) {
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) == 0 && static_cast<size_t>(available) >= bytes) return;
    if (available == 0) {
      pollfd readable{fd, POLLIN, 0};
      poll(&readable, 1, -1);
    } else {
      sched_yield();  // the rest of the piece is on its way
    }
  }
}

// Writes the stream piece by piece; once the reading end holds a piece,
// `read_piece()` reads it. A read takes all there is, so every read finds just
// the piece written before it. Only the reads are timed: the iteration's time
// is their sum.
template <class ReadPiece>
void Transfer(benchmark::State& state, const Pty& pty, const std::vector<uint8_t>& stream, ReadPiece read_piece) {
  std::chrono::steady_clock::duration reading{};
  for (size_t at = 0; at < stream.size(); at += kPiece) {
    size_t piece = std::min(kPiece, stream.size() - at);
    WriteAll(pty.master, stream.data() + at, piece);
    WaitReadable(pty.slave, piece);
    auto start = std::chrono::steady_clock::now();
    read_piece();
    reading += std::chrono::steady_clock::now() - start;
  }
  state.SetIterationTime(std::chrono::duration<double>(reading).count());
}

void BM_H4ReceiveAcl(benchmark::State& state) {
  Pty pty;
  const std::vector<uint8_t> stream = Stream();
  size_t packets = 0;
  auto none = [](const std::vector<uint8_t>&) {};
  H4Protocol h4(none, [&](const std::vector<uint8_t>&) { ++packets; }, none, none);
  for (auto _ : state) {
    packets = 0;
    Transfer(state, pty, stream, [&] { h4.OnDataReady(pty.slave); });
    if (packets != kPacketsPerRound) state.SkipWithError("packets went missing");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_H4ReceiveAcl)->UseManualTime()->Apply(sysbench::Interleaved);
SYS_BENCHMARK_GOAL(BM_H4ReceiveAcl, sysbench::RatioAtMost(1.1));

void BM_H4ReceiveAcl_Baseline(benchmark::State& state) {
  Pty pty;
  const std::vector<uint8_t> stream = Stream();
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    size_t got = 0;
    Transfer(state, pty, stream, [&] {
      ssize_t n = read(pty.slave, buffer.data(), buffer.size());
      if (n > 0) got += static_cast<size_t>(n);
    });
    if (got != stream.size()) state.SkipWithError("bytes went missing");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_H4ReceiveAcl_Baseline)->UseManualTime()->Apply(sysbench::Interleaved);

}  // namespace
