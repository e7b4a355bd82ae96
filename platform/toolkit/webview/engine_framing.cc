/*
 * Cuts a byte stream at its NULs while holding at most one unfinished message. append walks each
 * read piece by piece: bytes go to pending_, or are only counted once startSkipping has found that
 * the message is an oversized event. At a NUL the message or the skip report is handed out and the
 * per-message state is reset. The small scanner at the top recognises events from their first
 * bytes without parsing the JSON.
 */
#include "platform/toolkit/webview/engine_framing.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace toolkit::webview::internal {

namespace {

// Skips JSON whitespace from `at`.
size_t SkipSpace(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// Where the value of an event's leading "method" member starts, or npos.
size_t MethodValueAt(std::string_view text) {
  constexpr std::string_view kKey = "\"method\"";
  size_t at = SkipSpace(text, 0);
  if (at >= text.size() || text[at] != '{') return std::string_view::npos;
  at = SkipSpace(text, at + 1);
  if (text.substr(at, kKey.size()) != kKey) return std::string_view::npos;
  at = SkipSpace(text, at + kKey.size());
  if (at >= text.size() || text[at] != ':') return std::string_view::npos;
  return SkipSpace(text, at + 1);
}

}  // namespace

bool StartsAsEvent(std::string_view text) { return MethodValueAt(text) != std::string_view::npos; }

std::string EventMethod(std::string_view head) {
  size_t at = MethodValueAt(head);
  // The npos of a missing method is never below head.size(), so this test covers it too. A name
  // holding a backslash gives "" because escapes are not decoded.
  if (at >= head.size() || head[at] != '"') return {};
  const size_t end = head.find_first_of("\"\\", at + 1);
  if (end == std::string_view::npos || head[end] != '"') return {};
  return std::string(head.substr(at + 1, end - at - 1));
}

bool MessageFramer::startSkipping(const char* more, size_t n) {
  if (startChecked_ || limits_.maxEventBytes >= limits_.maxMessageBytes ||
      pending_.size() + n <= limits_.maxEventBytes) {
    return false;
  }
  // Past the event bound a message is looked at once: an event is never kept
  // past it, and from here on only its length and its start are.
  startChecked_ = true;
  // The start may straddle two reads: with 10 bytes pending and 200 new ones, it takes those 10
  // and the next 86, making 96.
  std::string start = pending_.substr(0, kHeadBytes);
  start.append(more, std::min(n, kHeadBytes - start.size()));
  if (!StartsAsEvent(start)) return false;
  skipping_ = true;
  // The current n bytes are counted here, so append must not add them again for this piece.
  skipped_ = pending_.size() + n;
  skippedHead_ = std::move(start);
  // Swapping with a temporary releases the buffer, whereas clear() could keep its capacity.
  std::string().swap(pending_);
  return true;
}

bool MessageFramer::append(const char* data, size_t size, const MessageCallback& onMessage,
                           const SkipCallback& onSkipped) {
  const char* at = data;
  const char* const end = data + size;
  while (at < end) {
    const auto* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<size_t>(end - at)));
    const size_t n = static_cast<size_t>((nul != nullptr ? nul : end) - at);
    if (skipping_) {
      skipped_ += n;
    } else if (!startSkipping(at, n)) {
      pending_.append(at, n);
      // Tested before the NUL is acted on, so a complete message that is too long is refused as
      // well; one of exactly maxMessageBytes passes.
      if (pending_.size() > limits_.maxMessageBytes) return false;
    }
    if (nul == nullptr) break;
    startChecked_ = false;
    if (skipping_) {
      skipping_ = false;
      // The head is a view of skippedHead_, which the next skip overwrites, so a callback that
      // keeps it needs a copy.
      if (onSkipped) onSkipped(skipped_, skippedHead_);
    } else {
      // A moved-from string has unspecified contents, hence the clear before the next message. Two
      // NULs in a row deliver an empty message.
      std::string message = std::move(pending_);
      pending_.clear();
      onMessage(std::move(message));
    }
    at = nul + 1;
  }
  return true;
}

}  // namespace toolkit::webview::internal
