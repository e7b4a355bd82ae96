/*
 * Builds descriptors for a writer under test, each paired with a function that later collects what
 * arrived. Pipes are read by a thread or drained afterwards; the file is read through a second
 * descriptor. The threaded pipe reaches its end only when the write end is closed.
 */
#include "platform/base_utils/testing/peer_ends.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

namespace platform::base::testing {

std::string DrainAndClose(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) got.append(buffer, static_cast<size_t>(n));
  close(fd);
  return got;
}

std::function<std::string()> ReadOnAThread(int fd, size_t most) {
  auto got = std::make_shared<std::string>();
  auto reader = std::make_shared<std::thread>([fd, most, got] {
    char buffer[4096];
    ssize_t n;
    // The size is checked before each read, so the result can pass `most`: with 5000 and full
    // reads of 4096, it holds 8192 bytes.
    while (got->size() < most && (n = read(fd, buffer, sizeof(buffer))) > 0) {
      got->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  });
  // std::function needs a copyable callable and std::thread is not one, hence the shared pointer.
  // Call this once, since a second join() throws.
  return [reader, got] {
    reader->join();
    return *got;
  };
}

PeerEnd PipeReadByAThread() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return {.fd = ends[1], .received = ReadOnAThread(ends[0])};
}

PeerEnd PipeNobodyReads() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return {.fd = ends[1], .received = [read_end = ends[0]] { return DrainAndClose(read_end); }};
}

PeerEnd RegularFile() {
  const int file = memfd_create("peer_file", MFD_CLOEXEC);
  if (file < 0) return {};
  // A description of its own, so that its offset is not the writer's.
  char path[32];
  snprintf(path, sizeof(path), "/proc/self/fd/%d", file);
  const int probe = open(path, O_RDONLY | O_CLOEXEC);
  if (probe < 0) {
    close(file);
    return {};
  }
  return {.fd = file, .received = [probe] { return DrainAndClose(probe); }};
}

}  // namespace platform::base::testing
