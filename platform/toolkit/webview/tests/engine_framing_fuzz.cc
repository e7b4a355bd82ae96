// Any bytes, cut into any reads, frame into the messages a plain split at each
// NUL gives, less the events past their bound, which are reported skipped
// instead: no message holds a NUL or is longer than the limit, and the
// messages and skipped events, each with its NUL, and the pending rest are
// exactly the bytes taken. Once the limit is passed the stream reads as broken
// and nothing more is appended.
//
// The first byte sets the message limit, the second whether events have a
// bound of their own (its high bit) and that bound, the third the cut
// pattern; the rest is the engine's output, read in pieces of 1 to 16 bytes
// chosen from it. An event bound is at least kHeadBytes (the start that tells
// an event) and below the message limit, as the reader's are.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "platform/toolkit/webview/engine_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using toolkit::webview::internal::MessageFramer;
  using toolkit::webview::internal::StartsAsEvent;
  if (size < 3) return 0;
  const bool eventsBounded = (data[1] & 0x80) != 0;
  const size_t eventLimit =
      eventsBounded ? MessageFramer::kHeadBytes + (data[1] & 0x3F) : std::numeric_limits<size_t>::max();
  const size_t limit = eventsBounded ? eventLimit + 1 + data[0] : data[0];
  uint32_t cuts = data[2] | 0x100u;
  const std::string_view stream(reinterpret_cast<const char*>(data + 3), size - 3);

  // Whether the text starting at `at` of `taken`, `length` bytes long, is an
  // event past its bound.
  auto skippable = [&](std::string_view taken, size_t at, size_t length) {
    return eventsBounded && length > eventLimit && StartsAsEvent(taken.substr(at, MessageFramer::kHeadBytes));
  };

  MessageFramer framer({.maxMessageBytes = limit, .maxEventBytes = eventLimit});
  std::string taken;    // the bytes appended so far
  size_t consumed = 0;  // of them, those of the messages and events ended so far, with their NULs
  bool broken = false;
  for (size_t at = 0; at < stream.size() && !broken;) {
    const size_t n = std::min<size_t>(1 + (cuts & 0xF), stream.size() - at);
    cuts = cuts * 1103515245u + 12345u;
    const std::string_view read = stream.substr(at, n);
    taken.append(read);
    at += n;
    broken = !framer.append(
        read.data(), read.size(),
        [&](std::string message) {
          if (message.find('\0') != std::string::npos || message.size() > limit) std::abort();
          if (taken.compare(consumed, message.size(), message) != 0 || taken[consumed + message.size()] != '\0') {
            std::abort();
          }
          if (skippable(taken, consumed, message.size())) std::abort();
          consumed += message.size() + 1;
        },
        [&](size_t bytes, std::string_view head) {
          if (consumed + bytes >= taken.size() || taken[consumed + bytes] != '\0') std::abort();
          if (taken.find('\0', consumed) != consumed + bytes) std::abort();
          if (!skippable(taken, consumed, bytes)) std::abort();
          if (head != std::string_view(taken).substr(consumed, MessageFramer::kHeadBytes)) std::abort();
          consumed += bytes + 1;
        });
  }
  // The rest after the last message or event: up to its NUL, if it has one.
  const size_t next = taken.find('\0', consumed);
  const size_t rest = (next == std::string::npos ? taken.size() : next) - consumed;
  if (broken) {
    // The stream broke at a message past the limit that is no event.
    if (rest <= limit || skippable(taken, consumed, rest)) std::abort();
  } else {
    if (next != std::string::npos) std::abort();
    const size_t kept = skippable(taken, consumed, rest) ? 0 : rest;
    if (framer.pendingBytes() != kept || kept > limit) std::abort();
  }
  return 0;
}
