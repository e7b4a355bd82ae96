// Helpers of the transport tests: a packet-preserving socket pair, so that every
// gathered write of the transmit queue arrives as one record.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::hardware::bluetooth::hci::testing {

// How long a test waits for what it expects: only a hang takes this long.
inline constexpr int kHangGuardMs = 30000;

// Waits until `done()` holds; false after `guard_ms`.
template <typename Done>
bool WaitUntil(Done done, int guard_ms = kHangGuardMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits until thread `tid` of this process sleeps in one of `syscalls` (a write
// blocked on a full transport, a poll waiting for one); false after `guard_ms`.
inline bool WaitUntilBlockedIn(const std::atomic<pid_t>& tid, std::initializer_list<long> syscalls,
                               int guard_ms = kHangGuardMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (tid != 0) {
      // "<number> <arguments...>" while blocked in a call, "running" otherwise.
      std::ifstream in("/proc/self/task/" + std::to_string(tid.load()) + "/syscall");
      long number = -1;
      if (in >> number) {
        for (long wanted : syscalls) {
          if (number == wanted) return true;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline bool WaitUntilBlockedInWrite(const std::atomic<pid_t>& tid) { return WaitUntilBlockedIn(tid, {SYS_writev}); }

inline bool WaitUntilBlockedInPoll(const std::atomic<pid_t>& tid) {
  return WaitUntilBlockedIn(tid, {
#ifdef SYS_poll
                                     SYS_poll,
#endif
                                     SYS_ppoll});
}

// Waits until some thread of this process other than the calling one sleeps in
// a poll (the transmit thread waiting for a full transport); false after the guard.
inline bool WaitUntilAnotherThreadBlockedInPoll(int guard_ms = kHangGuardMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
  const pid_t self = gettid();
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (task.path().filename() == std::to_string(self)) continue;
      std::ifstream in(task.path() / "syscall");
      long number = -1;
      if (!(in >> number)) continue;
#ifdef SYS_poll
      if (number == SYS_poll) return true;
#endif
      if (number == SYS_ppoll) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class RecordPair {
 public:
  RecordPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
      service = fds[0];
      controller = fds[1];
    }
  }
  ~RecordPair() {
    if (service >= 0) close(service);
    if (controller >= 0) close(controller);
  }
  RecordPair(const RecordPair&) = delete;
  RecordPair& operator=(const RecordPair&) = delete;

  // The next record written by the service side, or nothing within `timeout_ms`.
  std::optional<std::vector<uint8_t>> Next(int timeout_ms = kHangGuardMs) {
    pollfd p{controller, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    std::vector<uint8_t> buffer(70000);
    ssize_t n = recv(controller, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }

  // Fills the service side's send buffer so that the next write blocks.
  void FillServiceSide() {
    std::vector<uint8_t> filler(4096, 0xEE);
    while (send(service, filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
    }
  }

  int service = -1;
  int controller = -1;
};

}  // namespace corvane::hardware::bluetooth::hci::testing
