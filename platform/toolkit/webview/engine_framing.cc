#include "platform/toolkit/webview/engine_framing.h"

#include <cstring>
#include <utility>

namespace toolkit::webview::internal {

bool MessageFramer::append(const char* data, size_t size, const MessageCallback& onMessage) {
  const char* at = data;
  const char* const end = data + size;
  while (at < end) {
    const auto* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<size_t>(end - at)));
    if (nul == nullptr) {
      pending_.append(at, static_cast<size_t>(end - at));
      break;
    }
    pending_.append(at, static_cast<size_t>(nul - at));
    if (pending_.size() > maxMessageBytes_) return false;
    std::string message = std::move(pending_);
    pending_.clear();
    onMessage(std::move(message));
    at = nul + 1;
  }
  return pending_.size() <= maxMessageBytes_;
}

}  // namespace toolkit::webview::internal
