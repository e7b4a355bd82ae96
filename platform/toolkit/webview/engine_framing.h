// platform/toolkit/webview/engine_framing.h
//
// MessageFramer: splits the engine's output into its NUL-ended messages. Bytes
// go in as they are read, in pieces of any size; each message they complete
// goes to the callback, in order. Only the new bytes are searched for the end
// of a message (what is pending is known to hold none), so framing one large
// message read in many pieces costs time linear in its size.
//
// Two bounds apply. Any message past maxMessageBytes breaks the stream (an
// answer to a command is never that large). An event (a message whose first
// kHeadBytes show a JSON object whose first member is "method": what the
// engine reports on its own, a page's channel messages and console text
// among them) past maxEventBytes, when that is the smaller bound, is skipped:
// its bytes are read and dropped up to its NUL, never more than
// maxEventBytes of it kept, and the stream goes on with the next message.
//
// Example:
//   MessageFramer framer(1 << 20);
//   framer.append("{\"id\":1}\0{\"id", 12, print);  // prints {"id":1}
//   framer.append("\":2}\0", 5, print);             // prints {"id":2}
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace toolkit::webview::internal {

// Whether `text`, the start of a message, shows an event: a JSON object whose
// first member is "method". The engine writes an event's "method" first and
// an answer's "id" first; what follows (parameters, results) is what a page
// can shape, the start is the engine's own.
bool StartsAsEvent(std::string_view text);
// The method an event's start names ("" when `head` ends before it does).
std::string EventMethod(std::string_view head);

class MessageFramer {
 public:
  struct Limits {
    size_t maxMessageBytes;  // a message past it (its NUL not counted) breaks the stream
    size_t maxEventBytes = std::numeric_limits<size_t>::max();  // an event past it is skipped
  };
  using MessageCallback = std::function<void(std::string message)>;
  // A skipped event: how long it was and its first bytes (kHeadBytes at most).
  using SkipCallback = std::function<void(size_t bytes, std::string_view head)>;
  static constexpr size_t kHeadBytes = 96;

  explicit MessageFramer(size_t maxMessageBytes) : MessageFramer(Limits{.maxMessageBytes = maxMessageBytes}) {}
  explicit MessageFramer(Limits limits) : limits_(limits) {}

  // Takes `size` bytes, hands each message they complete to `onMessage` and
  // reports each event they complete skipping to `onSkipped`. False once the
  // unfinished message has grown past the limit: the stream is broken, and
  // nothing more should be appended.
  bool append(const char* data, size_t size, const MessageCallback& onMessage,
              const SkipCallback& onSkipped = nullptr);

  // The bytes of the unfinished message that are kept (none of one skipped).
  size_t pendingBytes() const { return pending_.size(); }

 private:
  // Whether the unfinished message, `n` more bytes of it at `more` taken, is
  // an event past its bound; if so, skipping it begins.
  bool startSkipping(const char* more, size_t n);

  Limits limits_;
  std::string pending_;
  // Whether the unfinished message has been looked at for being an event.
  bool startChecked_ = false;
  // The event being skipped: the bytes it has had so far and its start.
  bool skipping_ = false;
  size_t skipped_ = 0;
  std::string skippedHead_;
};

}  // namespace toolkit::webview::internal
