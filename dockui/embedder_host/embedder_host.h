// dockui/embedder_host/embedder_host.h
//
// The embedder's end of the platform messenger, as the C entry points of
// dockui/embedder.h use it: app messages go to the host's callback and host
// replies back, host messages go to the app and the app's replies back to the
// host's callback. Across the C boundary a message is a pointer and a size: a
// null pointer is an absent message, a non-null pointer with size 0 the present
// empty message (an empty VorelMessage, say), in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dockui/embedder.h"
#include "platform/toolkit/channels/binary_messenger.h"

namespace dockui::embedder_host {

// Where a message's bytes start for the C side: null for an absent message,
// never null for a present one (also when it is empty).
const uint8_t* DataOf(const std::optional<toolkit::Bytes>& message);

// The message a C caller passes: absent for a null `data`, else `size` bytes.
std::optional<toolkit::Bytes> MessageOf(const uint8_t* data, size_t size);

class EmbedderHost final : public toolkit::HostEndpoint {
 public:
  EmbedderHost(void* host, dockui_host_message_fn onMessage) : host_(host), onMessage_(onMessage) {}

  void onMessage(const std::string& channel, std::optional<toolkit::Bytes> message, Reply reply) override;
  // The host's answer to the app message `id`; an answer to no open message
  // (or a second answer) is dropped.
  void reply(int64_t id, const uint8_t* data, size_t size);

 private:
  void* host_;
  dockui_host_message_fn onMessage_;
  int64_t nextReply_ = 1;
  std::map<int64_t, Reply> pending_;
};

// A host message on `channel` to the app of the current isolate; the app's
// reply goes to `onReply` (when given). 0 when delivered, -1 when refused (a
// null channel), with the reason logged on "embedder".
int SendToApp(const char* channel, const uint8_t* data, size_t size, dockui_reply_fn onReply, void* context);

}  // namespace dockui::embedder_host
