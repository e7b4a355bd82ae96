// The in-memory network link: exchanges while the link is down, sends, and the
// tool's replies.
#include "v9a_coordinator/communication_manager.h"

#include <gtest/gtest.h>

namespace v9a_coordinator {
namespace {

// A message with the two operations the exchange uses.
struct FakeMessage {
  // Holds the payload as plain text, so a test can tell at once whose version of the message it is
  // looking at.
  std::string value;
  std::string SerializeAsString() const { return value; }
  // "bad" does not parse and leaves a partial value behind.
  bool ParseFromString(const std::string& s) {
    // Overwriting value even on failure mimics a half-finished parse. If the exchange parsed
    // straight into the caller's message, "partial" would show up there.
    value = s == "bad" ? "partial" : s;
    return s != "bad";
  }
  void Clear() { value.clear(); }
  FakeMessage* New() const { return new FakeMessage; }
  void CopyFrom(const FakeMessage& other) { value = other.value; }
};

class LinkTest : public ::testing::Test {
 protected:
  // GetSharedInstance() hands every test the same manager, so connection state, sent records and
  // undelivered tool updates would otherwise carry over. Resetting on both sides keeps a test
  // independent of whatever ran before it.
  void SetUp() override { manager()->ResetForTesting(); }
  void TearDown() override { manager()->ResetForTesting(); }
  CommunicationManager* manager() { return CommunicationManager::GetSharedInstance(); }
};

TEST_F(LinkTest, ADownLinkSendsNothingAndLeavesTheMessage) {
  FakeMessage m{"local"};
  EXPECT_FALSE(manager()->SendRecv("f", 1, "fn", 16, "[x]", 42, &m, 0, 0, true));
  EXPECT_EQ(m.value, "local");
  EXPECT_TRUE(manager()->SentForTesting().empty());
}

TEST_F(LinkTest, AnExchangeSendsAndThenPicksUpTheToolsReply) {
  manager()->SetConnectedForTesting(true);
  FakeMessage m{"local"};
  // False although the message does go out: the result tells whether a tool update was picked up,
  // not whether the send worked.
  EXPECT_FALSE(manager()->SendRecv("ispture/v9agui/v9agui_tuning_controller", 140, "fn", 16, "[x]",
                                   42, &m, 7, 0, true));
  auto sent = manager()->SentForTesting();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, "local");
  EXPECT_EQ(sent[0].data_type, 9u);
  EXPECT_EQ(sent[0].frame_number, 7);
  EXPECT_EQ(sent[0].class_value, 16u);

  // The update is matched by 42, the tag also passed to SendRecv. The next call names another file
  // and line and still receives it.
  manager()->DeliverFromTool(42, "edited");
  EXPECT_TRUE(manager()->SendRecv("f", 1, "fn", 16, "[x]", 42, &m, 8, 0, true));
  EXPECT_EQ(m.value, "edited");
  // The update is consumed once.
  m.value = "local";
  EXPECT_FALSE(manager()->SendRecv("f", 1, "fn", 16, "[x]", 42, &m, 9, 0, true));
  EXPECT_EQ(m.value, "local");
}

TEST_F(LinkTest, TheThreadPoolIsConfiguredThroughItsInstance) {
  // The test compares against the earlier count because the pool's instance may already have been
  // configured in this process.
  const int before = ThreadPoolManager::Instance()->ConfigureCountForTesting();
  ThreadPoolManager::Instance()->Configure();
  EXPECT_EQ(ThreadPoolManager::Instance()->ConfigureCountForTesting(), before + 1);
}

TEST_F(LinkTest, APayloadThatDoesNotParseLeavesTheMessageWhole) {
  manager()->SetConnectedForTesting(true);
  FakeMessage m{"local"};
  manager()->DeliverFromTool(42, "bad");
  // An unparsable update still counts as picked up, so the call returns true while m keeps "local"
  // instead of "partial". The next delivery then works normally.
  EXPECT_TRUE(manager()->SendRecv("f", 1, "fn", 16, "[x]", 42, &m, 0, 0, true));
  EXPECT_EQ(m.value, "local");
  manager()->DeliverFromTool(42, "tool");
  EXPECT_TRUE(manager()->SendRecv("f", 1, "fn", 16, "[x]", 42, &m, 0, 0, true));
  EXPECT_EQ(m.value, "tool");
  ASSERT_TRUE(manager()->FindTagHeader(42).has_value());
  // Picking up an update clears its flag but keeps the tag's entry; tag 43 was never used, so it
  // has none.
  EXPECT_FALSE(manager()->FindTagHeader(42)->updated);
  EXPECT_FALSE(manager()->FindTagHeader(43).has_value());
}

}  // namespace
}  // namespace v9a_coordinator
