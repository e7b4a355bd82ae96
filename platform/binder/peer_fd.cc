#include "platform/binder/peer_fd.h"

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

namespace platform::binder {
namespace {

// SIGPIPE blocked on this thread while it lives: a write to a closed pipe then
// fails with EPIPE instead of ending the process, and the signal it raised (sent
// to this thread) is taken off before the old mask comes back.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigemptyset(&_pipe);
    sigaddset(&_pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    _wasPending = sigismember(&pending, SIGPIPE) == 1;
    _blocked = pthread_sigmask(SIG_BLOCK, &_pipe, &_old) == 0;
  }
  ~NoSigpipe() {
    if (!_blocked) return;
    sigset_t pending;
    sigpending(&pending);
    if (!_wasPending && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      while (sigtimedwait(&_pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &_old, nullptr);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  sigset_t _pipe;
  sigset_t _old;
  bool _wasPending = false;
  bool _blocked = false;
};

status_t FromErrno(int error) {
  switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ENXIO:  // a pipe opened for writing with no reader left
      return DEAD_OBJECT;
    case EBADF:
    case EINVAL:
      return BAD_VALUE;
    default:
      return UNKNOWN_ERROR;
  }
}

}  // namespace

status_t WriteToPeerFd(int fd, const void* data, size_t size, std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + deadline;
  struct stat info;
  if (fstat(fd, &info) != 0) return BAD_VALUE;
  const bool socket = S_ISSOCK(info.st_mode);
  // A pipe gets a description of its own that does not wait, so that neither a
  // full pipe nor another writer of the peer's can hold this thread; the peer's
  // description keeps its flags.
  int own = -1;
  if (S_ISFIFO(info.st_mode)) {
    char path[32];
    snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    own = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0 && errno == ENXIO) return DEAD_OBJECT;
  }
  const int target = own >= 0 ? own : fd;
  // Writes on the peer's own description may wait: each waits for room first
  // and is no larger than a writable pipe takes at once.
  const bool may_wait = own < 0 && !socket;
  NoSigpipe no_sigpipe;
  // Waits until `target` takes bytes, or the deadline passes.
  auto room = [&]() -> status_t {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return TIMED_OUT;
      pollfd state{target, POLLOUT, 0};
      const int ready = poll(&state, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return TIMED_OUT;
      if (ready < 0 || (state.revents & POLLNVAL) != 0) return BAD_VALUE;
      if ((state.revents & POLLOUT) != 0) return OK;
      return DEAD_OBJECT;  // an error or the end with no room
    }
  };
  const auto* bytes = static_cast<const uint8_t*>(data);
  status_t result = OK;
  while (size > 0 && result == OK) {
    if (may_wait && (result = room()) != OK) break;
    const size_t chunk = may_wait ? std::min<size_t>(size, PIPE_BUF) : size;
    const ssize_t n = socket ? send(target, bytes, chunk, MSG_NOSIGNAL | MSG_DONTWAIT) : write(target, bytes, chunk);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      result = room();
    } else if (n < 0 && errno != EINTR) {
      result = FromErrno(errno);
    } else if (n == 0) {
      result = UNKNOWN_ERROR;  // took nothing and said nothing
    }
  }
  if (own >= 0) close(own);
  return result;
}

}  // namespace platform::binder
