#include "platform/base_utils/peer_fd_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform::base {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps SIGPIPE from the calling thread while it writes: a write to a pipe whose
// reader has gone raises it at this thread, and its default action would end the
// process. The SIGPIPE such a write raised is taken back before the thread's
// mask is restored, unless one was already waiting for the thread (that one is
// not ours to take).
class ScopedNoSigpipe {
 public:
  ScopedNoSigpipe() {
    sigemptyset(&_pipe);
    sigaddset(&_pipe, SIGPIPE);
    _blocked = pthread_sigmask(SIG_BLOCK, &_pipe, &_old) == 0;
    sigset_t pending;
    _wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~ScopedNoSigpipe() {
    if (!_blocked) return;
    if (_raised && !_wasPending) {
      const timespec now{0, 0};
      while (sigtimedwait(&_pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &_old, nullptr);
  }
  ScopedNoSigpipe(const ScopedNoSigpipe&) = delete;
  ScopedNoSigpipe& operator=(const ScopedNoSigpipe&) = delete;

  // A write failed with EPIPE: it raised SIGPIPE.
  void Raised() { _raised = true; }

 private:
  sigset_t _pipe;
  sigset_t _old;
  bool _blocked = false;
  bool _wasPending = false;
  bool _raised = false;
};

PeerWriteResult FromErrno(int error) {
  switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ENXIO:  // a pipe opened for writing with no reader left
      return PeerWriteResult::kReaderGone;
    case EBADF:
    case EINVAL:
      return PeerWriteResult::kBadDescriptor;
    default:
      return PeerWriteResult::kFailed;
  }
}

// What poll's answer for a descriptor asked for POLLOUT means for the next
// write; `error` is set for a descriptor that is not open.
PeerWriteResult FromRevents(short revents, int* error) {
  if ((revents & POLLNVAL) != 0) {
    *error = EBADF;
    return PeerWriteResult::kBadDescriptor;
  }
  if ((revents & POLLOUT) != 0) return PeerWriteResult::kDone;
  return PeerWriteResult::kReaderGone;  // an error or the end, with no room
}

}  // namespace

PeerFdWriter::PeerFdWriter(int fd) : _target(fd) {
  struct stat info;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fstat(fd, &info) != 0) {
    _error = errno;
    _opened = PeerWriteResult::kBadDescriptor;
    return;
  }
  // Checked here because a pipe's read end, opened again below for writing,
  // would take the bytes.
  if ((flags & O_ACCMODE) == O_RDONLY) {
    _error = EBADF;
    _opened = PeerWriteResult::kBadDescriptor;
    return;
  }
  if (S_ISSOCK(info.st_mode)) {
    _socket = true;
    return;
  }
  if (S_ISREG(info.st_mode)) return;
  if (S_ISFIFO(info.st_mode)) {
    // A description of the pipe's own, which does not wait: neither a full pipe
    // nor another writer of the peer's can hold this thread then.
    char path[32];
    snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    _own = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (_own >= 0) {
      _target = _own;
      return;
    }
    if (errno == ENXIO) {
      _error = ENXIO;
      _opened = PeerWriteResult::kReaderGone;
      return;
    }
    // Kept on the peer's description, which may wait: a pipe with room takes a
    // piece of PIPE_BUF bytes at once.
    _piece = PIPE_BUF;
    return;
  }
  // A terminal or another device, on the peer's description: its poll says only
  // that one byte fits.
  _piece = 1;
}

PeerFdWriter::~PeerFdWriter() {
  if (_own >= 0) close(_own);
}

PeerWriteResult PeerFdWriter::Write(const void* data, size_t size, Clock::time_point deadline, size_t* written) {
  size_t done = 0;
  PeerWriteResult result = _opened;
  if (result == PeerWriteResult::kDone) {
    ScopedNoSigpipe no_sigpipe;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (done < size && result == PeerWriteResult::kDone) {
      if (_piece != 0 && (result = waitForRoom(deadline, /*refused=*/false)) != PeerWriteResult::kDone) break;
      const size_t piece = _piece != 0 ? std::min(size - done, _piece) : size - done;
      const ssize_t n = _socket ? send(_target, bytes + done, piece, MSG_NOSIGNAL | MSG_DONTWAIT)
                                : write(_target, bytes + done, piece);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      const int error = n < 0 ? errno : EIO;  // a write that took nothing and said nothing
      if (error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        result = waitForRoom(deadline, /*refused=*/true);
        continue;
      }
      if (error == EPIPE && !_socket) no_sigpipe.Raised();
      _error = error;
      result = FromErrno(error);
    }
  }
  if (written != nullptr) *written = done;
  return result;
}

PeerWriteResult PeerFdWriter::waitForRoom(Clock::time_point deadline, bool refused) {
  pollfd state{_target, POLLOUT, 0};
  // Room at once needs no deadline: what the peer takes at once is written. After
  // a refused write the deadline is looked at first, so that a device that says
  // it has room and then refuses the bytes cannot keep the writer past it.
  if (!refused && poll(&state, 1, 0) > 0) return FromRevents(state.revents, &_error);
  if (_onWait) {
    std::function<void()> on_wait = std::move(_onWait);
    _onWait = nullptr;
    on_wait();
  }
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return PeerWriteResult::kTimedOut;
    state.revents = 0;
    const int ready = poll(&state, 1, static_cast<int>(std::min<int64_t>(left, 60 * 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      _error = errno;
      return PeerWriteResult::kFailed;
    }
    if (ready > 0) return FromRevents(state.revents, &_error);
  }
}

}  // namespace platform::base
