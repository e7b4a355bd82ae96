// hcibridge/hci/async_fd_watcher.h
//
// AsyncFdWatcher: one reader thread (real-time FIFO priority 1 where allowed) that
// waits until watched descriptors are readable and calls their callbacks, in
// ascending descriptor order, with the watch mutex held.
//
// Example:
//   AsyncFdWatcher watcher;
//   watcher.WatchFdForNonBlockingReads(fd, [](int fd) { Drain(fd); });
//   ...
//   watcher.StopWatchingFileDescriptors();  // thread ended, descriptors forgotten
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace corvane::hardware::bluetooth::async {

class AsyncFdWatcher {
 public:
  using ReadCallback = std::function<void(int)>;

  AsyncFdWatcher() = default;
  // Stops the reader thread if the owner did not.
  ~AsyncFdWatcher();
  AsyncFdWatcher(const AsyncFdWatcher&) = delete;
  AsyncFdWatcher& operator=(const AsyncFdWatcher&) = delete;

  // WatchFdForNonBlockingReads()
  //
  // Sets (or replaces) the callback of `fd`, then starts the reader thread if it is
  // not running. Returns 0; -1 for a negative descriptor or when the notification
  // pipe cannot be created (nothing is read then). The wait uses poll, so any
  // descriptor number is served.
  int WatchFdForNonBlockingReads(int fd, const ReadCallback& on_read_fd_ready_callback);

  // StopWatchingFileDescriptors()
  //
  // Stops the reader thread (waits for it, unless called from it) and forgets all
  // descriptors. Returns 0.
  int StopWatchingFileDescriptors();

 private:
  int tryStartThread();
  void stopThread();
  void ThreadRoutine();

  std::atomic_bool _running{false};
  std::thread _thread;
  std::mutex _watchMutex;
  std::map<int, ReadCallback> _watched;
  int _notificationPipe[2] = {-1, -1};
};

}  // namespace corvane::hardware::bluetooth::async
