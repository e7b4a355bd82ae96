#include "dockui/embedder_host/embedder_host.h"

#include <utility>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::embedder_host {

namespace {

// What a present empty message points at: the C side reads no byte of it.
constexpr uint8_t kNoBytes[1] = {0};

}  // namespace

const uint8_t* DataOf(const std::optional<toolkit::Bytes>& message) {
  if (!message) return nullptr;
  // An empty vector's data() may be null, which the host would take as absent.
  return message->empty() ? kNoBytes : message->data();
}

std::optional<toolkit::Bytes> MessageOf(const uint8_t* data, size_t size) {
  if (data == nullptr) return std::nullopt;
  return toolkit::Bytes(data, data + size);
}

void EmbedderHost::onMessage(const std::string& channel, std::optional<toolkit::Bytes> message, Reply reply) {
  const int64_t id = nextReply_++;
  pending_[id] = std::move(reply);
  onMessage_(host_, channel.c_str(), DataOf(message), message ? message->size() : 0, id);
}

void EmbedderHost::reply(int64_t id, const uint8_t* data, size_t size) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  Reply reply = std::move(found->second);
  pending_.erase(found);
  reply(MessageOf(data, size));
}

int SendToApp(const char* channel, const uint8_t* data, size_t size, dockui_reply_fn onReply, void* context) {
  if (channel == nullptr) {
    toolkit::Logger::Get("embedder").severe("dockui_send refused: the message names no channel.");
    return -1;
  }
  toolkit::PlatformMessenger::ForCurrentIsolate().deliverFromHost(
      channel, MessageOf(data, size), [onReply, context](std::optional<toolkit::Bytes> reply) {
        if (onReply != nullptr) onReply(context, DataOf(reply), reply ? reply->size() : 0);
      });
  return 0;
}

}  // namespace dockui::embedder_host
