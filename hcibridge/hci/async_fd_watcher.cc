/*
 * Waits in poll on a private pipe and the watched descriptors, and runs the callback of each one
 * that becomes readable. Registration fills a map under the mutex and starts the thread; stopping
 * clears the running flag, writes to the pipe to end the wait, joins, and then forgets the map.
 */
#include "hcibridge/hci/async_fd_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/base_utils/logging.h"

namespace corvane::hardware::bluetooth::async {

AsyncFdWatcher::~AsyncFdWatcher() { StopWatchingFileDescriptors(); }

int AsyncFdWatcher::WatchFdForNonBlockingReads(int fd, const ReadCallback& on_read_fd_ready_callback) {
  if (fd < 0) return -1;
  {
    std::lock_guard<std::mutex> lock(_watchMutex);
    _watched[fd] = on_read_fd_ready_callback;
  }
  // The callback is stored before the start, so a new thread finds it in its first wait.
  return tryStartThread();
}

int AsyncFdWatcher::StopWatchingFileDescriptors() {
  stopThread();
  return 0;
}

int AsyncFdWatcher::tryStartThread() {
  // The exchange lets one of several concurrent callers create the pipe and thread; the others
  // return 0.
  if (_running.exchange(true)) return 0;
  if (pipe2(_notificationPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    _notificationPipe[0] = _notificationPipe[1] = -1;
    _running = false;
    std::lock_guard<std::mutex> lock(_watchMutex);
    _watched.clear();
    return -1;
  }
  try {
    _thread = std::thread([this] { ThreadRoutine(); });
  } catch (const std::system_error& e) {
    BASE_LOG(FATAL) << "tryStartThread: unable to create the reader thread: " << e.what();
  }
  return 0;
}

void AsyncFdWatcher::stopThread() {
  // A repeated stop ends here, so the pipe is not closed twice. The flag is cleared before the
  // write: the woken thread must find it false.
  if (!_running.exchange(false)) return;
  uint8_t zero = 0;
  while (write(_notificationPipe[1], &zero, 1) < 0 && errno == EINTR) {
  }
  if (_thread.joinable()) {
    if (_thread.get_id() == std::this_thread::get_id()) {
      _thread.detach();
    } else {
      _thread.join();
    }
  }
  {
    // Taken after the join, since the reader thread needs this mutex to finish its round.
    std::lock_guard<std::mutex> lock(_watchMutex);
    _watched.clear();
  }
  close(_notificationPipe[0]);
  close(_notificationPipe[1]);
  _notificationPipe[0] = _notificationPipe[1] = -1;
}

void AsyncFdWatcher::ThreadRoutine() {
  sched_param param{};
  param.sched_priority = 1;
  int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  if (rc != 0) {
    platform::base::LogPrintf(platform::log::Priority::kError, nullptr,
                              "%s unable to set SCHED_FIFO for pid %d, tid %d, error %s", __func__,
                              getpid(), static_cast<int>(syscall(SYS_gettid)), strerror(rc));
  }

  const int pipe_fd = _notificationPipe[0];
  std::vector<pollfd> fds;
  while (_running) {
    fds.clear();
    fds.push_back(pollfd{pipe_fd, POLLIN, 0});
    {
      // Copies the descriptors so that the mutex is free during the unbounded wait.
      std::lock_guard<std::mutex> lock(_watchMutex);
      for (const auto& [fd, callback] : _watched) fds.push_back(pollfd{fd, POLLIN, 0});
    }
    int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0) continue;

    if (fds[0].revents != 0) {
      uint8_t byte;
      while (read(pipe_fd, &byte, 1) < 0 && errno == EINTR) {
      }
      // Rechecks the running flag first. Descriptors ready in this round are not lost, as poll
      // reports them again.
      continue;
    }

    std::lock_guard<std::mutex> lock(_watchMutex);
    for (size_t i = 1; i < fds.size(); ++i) {
      // Hang-up and error count as readable: the reader learns of them from read().
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      // Looked up again because the map may have changed during the wait.
      auto it = _watched.find(fds[i].fd);
      if (it != _watched.end() && it->second) it->second(fds[i].fd);
    }
  }
}

}  // namespace corvane::hardware::bluetooth::async
