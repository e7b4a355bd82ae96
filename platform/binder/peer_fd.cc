/*
 * Turns the outcome of one PeerFdWriter write into a transport status, so callers never handle the
 * writer's own enum.
 */
#include "platform/binder/peer_fd.h"

#include "platform/base_utils/peer_fd_writer.h"

namespace platform::binder {

status_t WriteToPeerFd(int fd, const void* data, size_t size, std::chrono::milliseconds deadline) {
  // Fixed once on the steady clock, so a change of wall time neither stretches nor shortens the
  // wait.
  const auto end = std::chrono::steady_clock::now() + deadline;
  base::PeerFdWriter writer(fd);
  switch (writer.Write(data, size, end)) {
    case base::PeerWriteResult::kDone:
      return OK;
    case base::PeerWriteResult::kReaderGone:
      return DEAD_OBJECT;
    case base::PeerWriteResult::kTimedOut:
      return TIMED_OUT;
    case base::PeerWriteResult::kBadDescriptor:
      return BAD_VALUE;
    case base::PeerWriteResult::kFailed:
      break;
  }
  return UNKNOWN_ERROR;
}

}  // namespace platform::binder
