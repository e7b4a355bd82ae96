/*
 * Validates each wake-lock call, then passes it to one recorder that appends to a mutex-guarded
 * list and, if possible, to a file; no table of held locks is kept.
 */
#include "platform/wakelock/wakelock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/device/device_path.h"

namespace platform::wakelock {
namespace {

// Never destroyed: singletons that release their locks from their own static
// destructors still record into them at exit.
std::mutex& EventsMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<Event>& EventList() {
  static auto* events = new std::vector<Event>;
  return *events;
}

void Record(bool acquire, const char* id) {
  {
    // Guards only the list; the inner scope ends before the file I/O, so readers of the list never
    // wait on it.
    std::lock_guard<std::mutex> lock(EventsMutex());
    EventList().push_back(Event{acquire, id});
  }
  std::string path = device::Resolve(acquire ? "/sys/power/wake_lock" : "/sys/power/wake_unlock");
  // Without O_CREAT a missing file stays missing, and the call still counts as recorded.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  std::string line = std::string(id) + "\n";
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

}  // namespace

int acquire_wake_lock(int lock, const char* id) {
  if (id == nullptr || *id == '\0' || (lock != PARTIAL_WAKE_LOCK && lock != FULL_WAKE_LOCK)) {
    errno = EINVAL;
    return -1;
  }
  Record(true, id);
  return 0;
}

int release_wake_lock(const char* id) {
  // A name that was never acquired passes too, and is recorded.
  if (id == nullptr || *id == '\0') {
    errno = EINVAL;
    return -1;
  }
  Record(false, id);
  return 0;
}

std::vector<Event> Events() {
  std::lock_guard<std::mutex> lock(EventsMutex());
  // Copied before the lock is released.
  return EventList();
}

void ClearEvents() {
  std::lock_guard<std::mutex> lock(EventsMutex());
  EventList().clear();
}

}  // namespace platform::wakelock
