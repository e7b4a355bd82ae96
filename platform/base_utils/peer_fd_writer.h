// platform/base_utils/peer_fd_writer.h
//
// PeerFdWriter: writes into a descriptor that another process handed over (the
// output of a dump or a shell command), so that the process on the other side
// can neither end this one nor hold the writing thread:
// - no SIGPIPE: a reader that has gone is a failed write like any other, and a
//   SIGPIPE that such a write raised is taken back before the write returns;
// - no unbounded wait: while the peer takes nothing, the writer waits for it
//   with poll, but only until a deadline;
// - the peer's flags stay as they are: the open file description is shared with
//   the peer, so O_NONBLOCK is never set on it. A pipe is written through a
//   non-blocking description of its own (opened again through /proc/self/fd), a
//   socket with MSG_DONTWAIT, a regular file as it is (it never waits for a
//   reader). Anything else is written on the peer's description, each piece
//   after poll said there is room: a pipe that cannot be opened again in
//   pieces no larger than a writable pipe takes at once, a terminal or another
//   device one byte at a time, since room for one byte is all its poll
//   promises (a larger piece could wait for a reader of a nearly full terminal).
// What went wrong is told apart: the reader has gone, the deadline passed, the
// descriptor is not one open for writing, or another error of the write.
//
// Example:
//   PeerFdWriter writer(fd);
//   size_t written = 0;
//   switch (writer.Write(text.data(), text.size(), now + 2s, &written)) {
//     case PeerWriteResult::kDone: ...          // written == text.size()
//     case PeerWriteResult::kTimedOut: ...      // the first `written` bytes went
//     case PeerWriteResult::kReaderGone: ...
//     default: ... strerror(writer.error())
//   }
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace platform::base {

// What one PeerFdWriter::Write() came to.
enum class PeerWriteResult {
  kDone,           // every byte was taken
  kReaderGone,     // the reading end has closed (a pipe or socket nobody can read)
  kTimedOut,       // the peer took too little before the deadline
  kBadDescriptor,  // not an open descriptor, or not one open for writing
  kFailed,         // another failure of the write (error() says which)
};

class PeerFdWriter {
 public:
  // Looks at what `fd` is; `fd` stays the caller's and must outlive the writer.
  explicit PeerFdWriter(int fd);
  ~PeerFdWriter();
  PeerFdWriter(const PeerFdWriter&) = delete;
  PeerFdWriter& operator=(const PeerFdWriter&) = delete;

  // OnFirstWait()
  //
  // `on_wait` runs once, the first time the peer takes no more bytes at once and
  // the writer is about to wait for it (inside Write(), on its thread).
  void OnFirstWait(std::function<void()> on_wait) { _onWait = std::move(on_wait); }

  // Write()
  //
  // Writes all `size` bytes of `data`, waiting for the peer until `deadline` at
  // most (bytes that the peer takes at once are written even past it). Sets
  // `*written`, when given, to the number of bytes the peer took, whatever the
  // result: on kTimedOut the peer holds that much of `data`.
  PeerWriteResult Write(const void* data, size_t size, std::chrono::steady_clock::time_point deadline,
                        size_t* written = nullptr);

  // The errno value behind the last kBadDescriptor or kFailed result.
  int error() const { return _error; }

 private:
  // Waits until the descriptor takes bytes again: kDone, or why it never will.
  // `refused`: the last write took nothing (EAGAIN).
  PeerWriteResult waitForRoom(std::chrono::steady_clock::time_point deadline, bool refused);

  int _target = -1;  // where the bytes go: the peer's descriptor or `_own`
  int _own = -1;     // a pipe's own non-blocking description, closed at the end
  bool _socket = false;
  // Set for a description of the peer's: each write waits for room first and
  // takes at most this many bytes (0: no wait, the whole rest).
  size_t _piece = 0;
  PeerWriteResult _opened = PeerWriteResult::kDone;  // what every Write() answers when not kDone
  int _error = 0;
  std::function<void()> _onWait;
};

}  // namespace platform::base
