// platform/base_utils/testing/peer_ends.h
//
// Descriptors for the tests of writers into a peer's descriptor: the end that
// the writer is handed, and what reached the far side once that end is closed.
//
// Example:
//   PeerEnd end = PipeReadByAThread();
//   Write(end.fd, "dump");
//   close(end.fd);
//   end.received();  // "dump"
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform::base::testing {

struct PeerEnd {
  int fd = -1;  // -1 when the end could not be made
  // Once `fd` (and every copy of it) is closed: what reached the far side.
  std::function<std::string()> received = [] { return std::string(); };
};

// DrainAndClose()
//
// What is in `fd` now, read without waiting for more; `fd` is closed.
std::string DrainAndClose(int fd);

// ReadOnAThread()
//
// Reads `fd` on a thread of its own until its end (or until `most` bytes came),
// then closes it; the function returned joins the thread and answers what it read.
std::function<std::string()> ReadOnAThread(int fd, size_t most = std::string::npos);

// The write end of a pipe that another thread reads to its end.
PeerEnd PipeReadByAThread();
// The write end of a pipe that nobody reads; received() takes what the pipe holds.
PeerEnd PipeNobodyReads();
// A regular file (in memory); received() reads it from its start.
PeerEnd RegularFile();

}  // namespace platform::base::testing
