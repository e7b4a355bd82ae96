#include "hcibridge/debug/peer_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base_utils/stringprintf.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {
namespace {

// Keeps SIGPIPE from the calling thread while it writes: a write to a pipe or
// socket whose reader has gone raises it at this thread, and the default action
// would end the process. A SIGPIPE raised meanwhile is taken back before the
// thread's mask is restored, unless one was already waiting for the thread.
class ScopedSigpipeBlock {
 public:
  ScopedSigpipeBlock() {
    sigemptyset(&_pipe);
    sigaddset(&_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &_pipe, &_old);
    sigset_t pending;
    _wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~ScopedSigpipeBlock() {
    if (_raised && !_wasPending) {
      const timespec now{0, 0};
      while (sigtimedwait(&_pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &_old, nullptr);
  }
  // A write failed with EPIPE: it raised SIGPIPE.
  void Raised() { _raised = true; }

 private:
  sigset_t _pipe;
  sigset_t _old;
  bool _wasPending = false;
  bool _raised = false;
};

}  // namespace

PeerOutput::PeerOutput(int fd, std::chrono::steady_clock::time_point deadline) : _fd(fd), _deadline(deadline) {
  // Non-blocking for as long as this output writes: the peer's description is
  // shared with the peer, so the flag it had is put back at the end.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) _flags = flags;
}

PeerOutput::~PeerOutput() {
  if (_flags >= 0) fcntl(_fd, F_SETFL, _flags);
}

bool PeerOutput::Write(std::string_view text) {
  if (gave_up()) return false;
  ScopedSigpipeBlock no_sigpipe;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(_fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      _written += static_cast<size_t>(n);
      continue;
    }
    const int error = n < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (!waitForPeer()) return false;
      continue;
    }
    if (error == EPIPE) {
      no_sigpipe.Raised();
      _failure = "the reader has gone";
    } else {
      _failure = platform::base::StringPrintf("%s (%d)", strerror(error), error);
    }
    return false;
  }
  return true;
}

bool PeerOutput::waitForPeer() {
  if (_onWait) {
    std::function<void()> on_wait = std::move(_onWait);
    _onWait = nullptr;
    on_wait();
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      _failure = "the reader took no more before the deadline";
      return false;
    }
    pollfd ready{_fd, POLLOUT, 0};
    const int n = poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 60 * 1000)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      _failure = platform::base::StringPrintf("%s (%d)", strerror(error), error);
      return false;
    }
    // Writable, or an error or hang-up that the next write reports.
    if (n > 0) return true;
  }
}

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
