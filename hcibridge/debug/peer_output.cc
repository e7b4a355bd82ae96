/*
 * Sends dump text to another process through one PeerFdWriter and keeps the first failure as text,
 * which doubles as the given-up state that makes each later Write() return false at once.
 */
#include "hcibridge/debug/peer_output.h"

#include <cstring>

#include "platform/base_utils/stringprintf.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {

using platform::base::PeerWriteResult;

PeerOutput::PeerOutput(int fd, std::chrono::steady_clock::time_point deadline) : _writer(fd), _deadline(deadline) {}

bool PeerOutput::Write(std::string_view text) {
  if (gave_up()) return false;
  size_t taken = 0;
  const PeerWriteResult result = _writer.Write(text.data(), text.size(), _deadline, &taken);
  // Added before the result is looked at, so written() also counts what the reader took of a write
  // that then failed.
  _written += taken;
  switch (result) {
    case PeerWriteResult::kDone:
      return true;
    case PeerWriteResult::kReaderGone:
      _failure = "the reader has gone";
      break;
    case PeerWriteResult::kTimedOut:
      _failure = "the reader took no more before the deadline";
      break;
    case PeerWriteResult::kBadDescriptor:
    case PeerWriteResult::kFailed:
      _failure = platform::base::StringPrintf("%s (%d)", strerror(_writer.error()), _writer.error());
      break;
  }
  return false;
}

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
