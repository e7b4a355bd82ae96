// Helpers of the transport tests: a packet-preserving socket pair, so that every
// gathered write of the transmit queue arrives as one record.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::hardware::bluetooth::hci::testing {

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
  std::optional<std::vector<uint8_t>> Next(int timeout_ms = 2000) {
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
