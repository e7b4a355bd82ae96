// hcibridge/debug/peer_output.h
//
// PeerOutput: writes a dump section by section into a descriptor that another
// process handed over (the debug call's), through one PeerFdWriter
// (platform/base_utils/peer_fd_writer.h), so that the process on the other side
// can neither end this one nor hold the writer:
// - no SIGPIPE: a reader that has gone is a failed write like any other;
// - the writes never block: while the peer takes nothing, the writer waits for
//   it, but only until one deadline for the whole output, and then gives up;
// - once given up, every later write is refused at once.
// The descriptor's status flags, which the peer shares, are never changed.
//
// Example:
//   PeerOutput out(fd, std::chrono::steady_clock::now() + kDumpWriteDeadline);
//   out.OnFirstWait([&] { caller_may_go_on(); });  // the peer made it wait
//   if (!out.Write(section)) ...                    // given up: skip the rest
//   out.failure()                                   // "the reader has gone" ...
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base_utils/peer_fd_writer.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {

class PeerOutput {
 public:
  PeerOutput(int fd, std::chrono::steady_clock::time_point deadline);
  PeerOutput(const PeerOutput&) = delete;
  PeerOutput& operator=(const PeerOutput&) = delete;

  // OnFirstWait()
  //
  // `on_wait` runs once, the first time the peer takes no more bytes at once.
  void OnFirstWait(std::function<void()> on_wait) { _writer.OnFirstWait(std::move(on_wait)); }

  // Write()
  //
  // Writes all of `text`, waiting for the peer until the deadline at most. False
  // when the output has given up, now or before (nothing more is written then).
  bool Write(std::string_view text);

  size_t written() const { return _written; }
  bool gave_up() const { return !_failure.empty(); }
  // Why it gave up ("" while it has not).
  const std::string& failure() const { return _failure; }

 private:
  platform::base::PeerFdWriter _writer;
  std::chrono::steady_clock::time_point _deadline;
  size_t _written = 0;
  std::string _failure;
};

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
