// Shared by the debug tests: events built with their length byte, and a flow
// control on a packet-preserving socket pair whose stack side is recorded.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hcibridge/hci/hci_flow_control.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug::testing {

using Bytes = std::vector<uint8_t>;

// A vendor-specific event: 0xFF, the parameter length, then `params`.
inline Bytes VendorEvent(const Bytes& params) {
  Bytes event(params.size() + 2);
  event[0] = 0xFF;
  event[1] = static_cast<uint8_t>(params.size());
  std::copy(params.begin(), params.end(), event.begin() + 2);
  return event;
}

// A quality report of `length` bytes (sub-event 0x58, report `id`), the rest zero.
inline Bytes QualityReport(uint8_t id, size_t length) {
  Bytes params(length - 2, 0);
  params[0] = 0x58;
  params[1] = id;
  return VendorEvent(params);
}

class StackSide {
 public:
  StackSide() {
    int fds[2];
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
    _service = fds[0];
    _controller = fds[1];
    flow = std::make_unique<hci::HciFlowControl>(
        _service, [](const Bytes&) {}, [](const Bytes&) {}, [](const Bytes&) {}, [](const Bytes&) {});
  }
  ~StackSide() {
    flow.reset();
    close(_service);
    close(_controller);
  }
  // Runs the event path; true when the stack got the event.
  bool Deliver(const Bytes& event) {
    bool delivered = false;
    flow->OnHciEventReady(event, [&](const Bytes&) { delivered = true; });
    return delivered;
  }
  std::unique_ptr<hci::HciFlowControl> flow;

 private:
  int _service = -1;
  int _controller = -1;
};

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug::testing
