// platform/toolkit/webview/engine_framing.h
//
// MessageFramer: splits the engine's output into its NUL-ended messages. Bytes
// go in as they are read, in pieces of any size; each message they complete
// goes to the callback, in order. Only the new bytes are searched for the end
// of a message (what is pending is known to hold none), so framing one large
// message read in many pieces costs time linear in its size.
//
// Example:
//   MessageFramer framer(1 << 20);
//   framer.append("{\"id\":1}\0{\"id", 12, print);  // prints {"id":1}
//   framer.append("\":2}\0", 5, print);             // prints {"id":2}
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace toolkit::webview::internal {

class MessageFramer {
 public:
  using MessageCallback = std::function<void(std::string message)>;

  // A message longer than `maxMessageBytes` (its NUL not counted) breaks the stream.
  explicit MessageFramer(size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

  // Takes `size` bytes and hands each message they complete to `onMessage`.
  // False once the unfinished message has grown past the limit: the stream is
  // broken, and nothing more should be appended.
  bool append(const char* data, size_t size, const MessageCallback& onMessage);

  // The bytes of the unfinished message.
  size_t pendingBytes() const { return pending_.size(); }

 private:
  size_t maxMessageBytes_;
  std::string pending_;
};

}  // namespace toolkit::webview::internal
