// platform/binder/testing/raw_wire.h
//
// The binder stand-in's wire as a peer writes it by hand, for tests and test
// peers that speak it badly or out of turn: the message header, its kinds, and
// one record sent with a descriptor beside it.
//
// Example:
//   WireHeader hello{kWireHello, 0, 0, 0, 0, 0, 0, 1};
//   SendRaw(calls, &hello, sizeof(hello), reply_end);
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::binder::testing {

struct WireHeader {
  uint32_t kind, seq, handle, code, flags;
  int32_t status;
  uint32_t objects, fds;
};
enum : uint32_t {
  kWireCall = 1,
  kWireReply = 2,
  kWireHello = 3,
  kWireWelcome = 4,
  kWireRefused = 5,
  kWireBodyInFile = 0x100,
};

// Sends `length` bytes as one record on `fd`, with `pass_fd` beside it when it
// is not negative. Whether all of it went.
bool SendRaw(int fd, const void* bytes, size_t length, int pass_fd = -1);

}  // namespace platform::binder::testing
