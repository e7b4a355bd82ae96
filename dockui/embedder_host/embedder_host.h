// dockui/embedder_host/embedder_host.h
//
// The embedder's end of the platform messenger, as the C entry points of
// dockui/embedder.h use it: app messages go to the host's callback and host
// replies back, host messages go to the app and the app's replies back to the
// host's callback. Across the C boundary a message is a pointer and a size: a
// null pointer is an absent message, a non-null pointer with size 0 the present
// empty message (an empty VorelMessage, say), in both directions.
//
// An app message the host leaves unanswered for kHostReplyTimeLimit fails in
// the app with a TimeoutException (DEADLINE_EXCEEDED across the broker), the
// error of a host method call that times out, and its reply closure goes: a
// host that stops answering holds no more than the messages of the last ten
// seconds. A later answer to it is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dockui/embedder.h"
#include "platform/toolkit/channels/binary_messenger.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::embedder_host {

// Where a message's bytes start for the C side: null for an absent message,
// never null for a present one (also when it is empty).
const uint8_t* DataOf(const std::optional<toolkit::Bytes>& message);

// The message a C caller passes: absent for a null `data`, else `size` bytes.
std::optional<toolkit::Bytes> MessageOf(const uint8_t* data, size_t size);

// How long an app message waits for the host's answer: the time limit of a
// host method call. The call's own limit starts first, so a caller that
// handles its time-out itself still does.
inline constexpr toolkit::Duration kHostReplyTimeLimit = toolkit::Seconds(10);

class EmbedderHost final : public toolkit::HostEndpoint {
 public:
  EmbedderHost(void* host, dockui_host_message_fn onMessage) : host_(host), onMessage_(onMessage) {}
  ~EmbedderHost() override;
  EmbedderHost(const EmbedderHost&) = delete;
  EmbedderHost& operator=(const EmbedderHost&) = delete;

  // Without a way to fail it, a message left unanswered gets the absent reply.
  void onMessage(const std::string& channel, std::optional<toolkit::Bytes> message, Reply reply) override;
  void onFallibleMessage(const std::string& channel, std::optional<toolkit::Bytes> message, Reply reply,
                         Failure fail) override;
  // The host's answer to the app message `id`; an answer to no open message
  // (or a second answer, or one after the time limit) is dropped.
  void reply(int64_t id, const uint8_t* data, size_t size);

  // The app messages waiting for the host's answer.
  size_t openMessageCount() const { return open_.size(); }

 private:
  struct Open {
    std::string channel;
    Reply reply;
    Failure fail;
    toolkit::Timer timeLimit;
  };
  void expire(int64_t id);

  void* host_;
  dockui_host_message_fn onMessage_;
  int64_t nextReply_ = 1;
  std::map<int64_t, Open> open_;
};

// A host message on `channel` to the app of the current isolate; the app's
// reply goes to `onReply` (when given). 0 when delivered, -1 when refused (a
// null channel), with the reason logged on "embedder".
int SendToApp(const char* channel, const uint8_t* data, size_t size, dockui_reply_fn onReply, void* context);

}  // namespace dockui::embedder_host
