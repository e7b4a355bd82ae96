// platform/binder/peer_fd.h
//
// Writing to a descriptor that a peer handed over in a call (the output of a
// dump or a shell command). The peer decides what is behind it: a pipe it never
// reads, a pipe whose reader has gone, a socket, a file. WriteToPeerFd() never
// raises SIGPIPE and never waits past its deadline for the peer to take the
// bytes, so a thread that others wait on (a connection's reader, a pool thread)
// is held at most that long; the descriptor's own flags, which the peer shares,
// are left as they are. It is one write of a PeerFdWriter
// (platform/base_utils/peer_fd_writer.h) with a deadline of its own.
//
// Example:
//   binder_status_t dump(int fd, const char** args, uint32_t numArgs) override {
//     const std::string text = State();
//     return WriteToPeerFd(fd, text.data(), text.size()) == OK ? STATUS_OK : STATUS_UNKNOWN_ERROR;
//   }
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/binder/status.h"

namespace platform::binder {

// How long one write to a peer's descriptor may wait in all for the peer.
inline constexpr std::chrono::milliseconds kPeerWriteDeadline{2000};

// WriteToPeerFd()
//
// Writes all `size` bytes of `data` to `fd`, waiting at most `deadline` in all.
// Returns OK; DEAD_OBJECT when the reading end has closed; TIMED_OUT when the
// peer took too little before the deadline (what it took stays written);
// BAD_VALUE for a descriptor that is not open for writing; UNKNOWN_ERROR for
// another failure of the write.
status_t WriteToPeerFd(int fd, const void* data, size_t size,
                       std::chrono::milliseconds deadline = kPeerWriteDeadline);

}  // namespace platform::binder
