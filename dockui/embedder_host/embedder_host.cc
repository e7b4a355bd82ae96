/*
 * Pairs each message that crosses the C boundary with its answer. An app message gets an id and an
 * entry in open_, and the entry leaves by whichever comes first, the host's reply() or expire()
 * from its timer. Host messages go the other way through SendToApp(), which keeps no entry and
 * leaves the answer to a closure.
 */
#include "dockui/embedder_host/embedder_host.h"

#include <chrono>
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

EmbedderHost::~EmbedderHost() {
  // Each timer's callback holds a raw `this`, so none may fire after destruction. Replies still
  // open are dropped uncalled.
  for (auto& [id, open] : open_) open.timeLimit.cancel();
}

void EmbedderHost::onMessage(const std::string& channel, std::optional<toolkit::Bytes> message, Reply reply) {
  onFallibleMessage(channel, std::move(message), std::move(reply), nullptr);
}

void EmbedderHost::onFallibleMessage(const std::string& channel, std::optional<toolkit::Bytes> message, Reply reply,
                                     Failure fail) {
  const int64_t id = nextReply_++;
  toolkit::Timer timeLimit = toolkit::Timer::Run(kHostReplyTimeLimit, [this, id] { expire(id); });
  // Stored before the host hears the id, so a host that calls reply() from inside its callback
  // already finds the entry.
  open_.emplace(id, Open{channel, std::move(reply), std::move(fail), std::move(timeLimit)});
  onMessage_(host_, channel.c_str(), DataOf(message), message ? message->size() : 0, id);
}

void EmbedderHost::reply(int64_t id, const uint8_t* data, size_t size) {
  auto found = open_.find(id);
  if (found == open_.end()) return;
  // Taken out of the map before the closure runs, so a closure that sends again or a repeated
  // answer meets no half-finished entry.
  Open open = std::move(found->second);
  open_.erase(found);
  open.timeLimit.cancel();
  open.reply(MessageOf(data, size));
}

void EmbedderHost::expire(int64_t id) {
  auto found = open_.find(id);
  if (found == open_.end()) return;
  Open open = std::move(found->second);
  open_.erase(found);
  if (!open.fail) {
    open.reply(std::nullopt);
    return;
  }
  open.fail(toolkit::AsyncError::Of(toolkit::TimeoutException(
      "The host did not answer on \"" + open.channel + "\" within " +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kHostReplyTimeLimit).count()) + " ms")));
}

int SendToApp(const char* channel, const uint8_t* data, size_t size, dockui_reply_fn onReply, void* context) {
  if (channel == nullptr) {
    toolkit::Logger::Get("embedder").severe("dockui_send refused: the message names no channel.");
    return -1;
  }
  // The closure keeps `context` as a bare pointer: its target must stay alive until the app's
  // reply comes.
  toolkit::PlatformMessenger::ForCurrentIsolate().deliverFromHost(
      channel, MessageOf(data, size), [onReply, context](std::optional<toolkit::Bytes> reply) {
        if (onReply != nullptr) onReply(context, DataOf(reply), reply ? reply->size() : 0);
      });
  return 0;
}

}  // namespace dockui::embedder_host
