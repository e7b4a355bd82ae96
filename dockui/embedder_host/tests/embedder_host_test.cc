// The embedder's end of the messenger against the isolate's real messenger:
// absent and present-empty messages stay apart in both directions.
#include "dockui/embedder_host/embedder_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::embedder_host {
namespace {

// What one call across the C boundary carried.
struct Seen {
  bool present = false;
  std::string bytes;
  bool operator==(const Seen&) const = default;
};

Seen SeenOf(const uint8_t* data, size_t size) {
  if (data == nullptr) return {};
  return {true, std::string(reinterpret_cast<const char*>(data), size)};
}

std::optional<toolkit::Bytes> Message(const Seen& seen) {
  if (!seen.present) return std::nullopt;
  return toolkit::Bytes(seen.bytes.begin(), seen.bytes.end());
}

struct Host {
  std::vector<Seen> messages;
  std::vector<int64_t> ids;
  static void OnMessage(void* host, const char* channel, const uint8_t* data, size_t size, int64_t id) {
    auto* self = static_cast<Host*>(host);
    EXPECT_STREQ(channel, "ch");
    self->messages.push_back(SeenOf(data, size));
    self->ids.push_back(id);
  }
};

void OnReply(void* context, const uint8_t* data, size_t size) {
  static_cast<std::vector<Seen>*>(context)->push_back(SeenOf(data, size));
}

class EmbedderHostTest : public ::testing::Test {
 protected:
  void SetUp() override { messenger().attachHost(&endpoint_); }
  void TearDown() override { messenger().attachHost(nullptr); }
  static toolkit::PlatformMessenger& messenger() { return toolkit::PlatformMessenger::ForCurrentIsolate(); }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  Host host_;
  EmbedderHost endpoint_{&host_, &Host::OnMessage};
};

const Seen kCases[] = {{false, ""}, {true, ""}, {true, std::string("\0a", 2)}};

TEST_F(EmbedderHostTest, AppMessagesAndHostRepliesKeepAbsentAndEmptyApart) {
  for (const Seen& sent : kCases) {
    for (const Seen& answer : kCases) {
      SCOPED_TRACE(testing::Message() << "message " << sent.present << "/" << sent.bytes.size() << ", reply "
                                      << answer.present << "/" << answer.bytes.size());
      host_.messages.clear();
      host_.ids.clear();
      auto reply = messenger().send("ch", Message(sent));
      isolate_.runUntilIdle();
      ASSERT_EQ(host_.messages, std::vector<Seen>{sent});
      endpoint_.reply(host_.ids[0], answer.present ? reinterpret_cast<const uint8_t*>(answer.bytes.data()) : nullptr,
                      answer.bytes.size());
      // A second answer to the same message is dropped.
      endpoint_.reply(host_.ids[0], nullptr, 0);
      isolate_.runUntilIdle();
      ASSERT_TRUE(reply.isCompleted());
      EXPECT_EQ(reply.value(), Message(answer));
    }
  }
}

TEST_F(EmbedderHostTest, HostMessagesAndAppRepliesKeepAbsentAndEmptyApart) {
  for (const Seen& sent : kCases) {
    for (const Seen& answer : kCases) {
      std::vector<Seen> received, replies;
      messenger().setMessageHandler("ch", [&received, answer](std::optional<toolkit::Bytes> message) {
        received.push_back(message ? Seen{true, std::string(message->begin(), message->end())} : Seen{});
        return toolkit::MakeFuture(Message(answer));
      });
      // An empty string's data() is not null: the present empty message.
      const uint8_t* data = sent.present ? reinterpret_cast<const uint8_t*>(sent.bytes.data()) : nullptr;
      EXPECT_EQ(SendToApp("ch", data, sent.bytes.size(), &OnReply, &replies), 0);
      isolate_.runUntilIdle();
      EXPECT_EQ(received, std::vector<Seen>{sent});
      EXPECT_EQ(replies, std::vector<Seen>{answer});
    }
  }
  // Without a handler the app's reply is absent.
  messenger().setMessageHandler("ch", nullptr);
  std::vector<Seen> replies;
  EXPECT_EQ(SendToApp("ch", reinterpret_cast<const uint8_t*>("x"), 1, &OnReply, &replies), 0);
  isolate_.runUntilIdle();
  EXPECT_EQ(replies, std::vector<Seen>{Seen{}});
}

// A host that stops answering: each app message fails with a time-out once
// its time limit has passed on the app's clock, and the embedder lets go of
// it; an answer that comes later is dropped. A caller with a limit of its
// own, started with the message, sees its own time-out first.
TEST_F(EmbedderHostTest, MessagesTheHostNeverAnswersTimeOutAndAreLetGo) {
  constexpr int kMessages = 1000;
  std::vector<toolkit::Future<std::optional<toolkit::Bytes>>> sent;
  for (int i = 0; i < kMessages; ++i) sent.push_back(messenger().send("ch", toolkit::Bytes{uint8_t(i)}));
  bool ownTimeOut = false;
  auto handled = messenger().send("ch", std::nullopt).timeout(kHostReplyTimeLimit, [&ownTimeOut] {
    ownTimeOut = true;
    return toolkit::MakeFuture(std::optional<toolkit::Bytes>());
  });
  isolate_.runUntilIdle();
  ASSERT_EQ(host_.ids.size(), size_t{kMessages + 1});
  EXPECT_EQ(endpoint_.openMessageCount(), size_t{kMessages + 1});

  isolate_.advance(kHostReplyTimeLimit - toolkit::Milliseconds(1));
  EXPECT_FALSE(sent.front().isCompleted());
  EXPECT_FALSE(sent.back().isCompleted());
  EXPECT_EQ(endpoint_.openMessageCount(), size_t{kMessages + 1});

  isolate_.advance(toolkit::Milliseconds(1));
  EXPECT_EQ(endpoint_.openMessageCount(), 0u);
  for (const auto& message : sent) {
    ASSERT_TRUE(message.isCompleted() && message.hasError());
    ASSERT_NE(toolkit::ErrorAs<toolkit::TimeoutException>(message.error().error), nullptr) << message.error().text();
  }
  EXPECT_EQ(toolkit::ErrorAs<toolkit::TimeoutException>(sent[0].error().error)->message(),
            "The host did not answer on \"ch\" within 10000 ms");
  ASSERT_TRUE(handled.isCompleted() && handled.hasValue());
  EXPECT_TRUE(ownTimeOut);

  // Too late: dropped.
  endpoint_.reply(host_.ids[0], reinterpret_cast<const uint8_t*>("x"), 1);
  isolate_.runUntilIdle();
  EXPECT_TRUE(sent[0].hasError());
  // A host that answers in time is unaffected, and its message is let go too.
  auto answered = messenger().send("ch", std::nullopt);
  isolate_.runUntilIdle();
  isolate_.advance(kHostReplyTimeLimit - toolkit::Milliseconds(1));
  endpoint_.reply(host_.ids.back(), reinterpret_cast<const uint8_t*>("y"), 1);
  isolate_.advance(kHostReplyTimeLimit);
  ASSERT_TRUE(answered.isCompleted() && answered.hasValue());
  EXPECT_EQ(answered.value(), toolkit::Bytes{'y'});
  EXPECT_EQ(endpoint_.openMessageCount(), 0u);
}

TEST_F(EmbedderHostTest, AMessageWithoutChannelIsRefusedWithAReason) {
  bool handled = false;
  messenger().setMessageHandler("", [&handled](std::optional<toolkit::Bytes> message) {
    handled = true;
    return toolkit::MakeFuture(message);
  });
  toolkit::ScopedLogCapture capture;
  std::vector<Seen> replies;
  EXPECT_EQ(SendToApp(nullptr, reinterpret_cast<const uint8_t*>("x"), 1, &OnReply, &replies), -1);
  isolate_.runUntilIdle();
  EXPECT_FALSE(handled);
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"SEVERE embedder dockui_send refused: the message names no channel."});
}

}  // namespace
}  // namespace dockui::embedder_host
