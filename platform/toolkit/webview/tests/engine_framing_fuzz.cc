// Any bytes, cut into any reads, frame into the messages a plain split at each
// NUL gives: none of them holds a NUL or is longer than the limit, and the
// messages, each with its NUL, and the pending rest are exactly the bytes
// taken. Once the limit is passed the stream reads as broken and nothing
// more is appended.
//
// The first byte sets the limit (0-255), the second the cut pattern; the rest
// is the engine's output, read in pieces of 1 to 16 bytes chosen from it.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/toolkit/webview/engine_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using toolkit::webview::internal::MessageFramer;
  if (size < 2) return 0;
  const size_t limit = data[0];
  uint32_t cuts = data[1] | 0x100u;
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  MessageFramer framer(limit);
  std::string taken;   // the bytes appended so far
  std::string rebuilt; // every message with its NUL
  bool broken = false;
  for (size_t at = 0; at < stream.size() && !broken;) {
    const size_t n = std::min<size_t>(1 + (cuts & 0xF), stream.size() - at);
    cuts = cuts * 1103515245u + 12345u;
    const std::string_view read = stream.substr(at, n);
    taken.append(read);
    at += n;
    broken = !framer.append(read.data(), read.size(), [&](std::string message) {
      if (message.find('\0') != std::string::npos || message.size() > limit) std::abort();
      rebuilt += message;
      rebuilt.push_back('\0');
    });
  }
  // The messages are the split of what was taken, in order.
  if (taken.compare(0, rebuilt.size(), rebuilt) != 0) std::abort();
  if (broken) {
    // The stream broke at a message past the limit: the first NUL-free stretch
    // after the last message is longer than the limit.
    const size_t next = taken.find('\0', rebuilt.size());
    const size_t length = (next == std::string::npos ? taken.size() : next) - rebuilt.size();
    if (length <= limit) std::abort();
  } else {
    const size_t pending = taken.size() - rebuilt.size();
    if (framer.pendingBytes() != pending || pending > limit) std::abort();
    if (taken.find('\0', rebuilt.size()) != std::string::npos) std::abort();
  }
  return 0;
}
