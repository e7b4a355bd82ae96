/*
 * Drives HciFlowControl from both sides: events go in as if from the controller, and packets sent
 * through it are read back from the RecordPair whose service it writes to. Events grant the
 * command credits that waiting commands need, and pass the registered watchers before they reach
 * the stack's callback, here a list. A watcher that consumes an event keeps it from that list, but
 * not from other matching watchers. Much of this is checked through the exact log lines, and
 * malformed events must end the process, which is tried in forked children.
 */
#include "hcibridge/hci/hci_flow_control.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/debug/debug_central.h"
#include "hcibridge/hci/tests/hci_test_util.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Optional;
using Bytes = std::vector<uint8_t>;
using testing::RecordPair;

// Keeps every event it is shown and gives the same answer each time: true consumes the event,
// false lets it go on to the stack.
class TestWatcher : public HciEventWatcher {
 public:
  TestWatcher(std::string name, uint8_t code, uint16_t opcode, bool consume)
      : HciEventWatcher(std::move(name), code, opcode), _consume(consume) {}
  bool OnEventReceive(const Bytes& event) override {
    seen.push_back(event);
    return _consume;
  }
  std::vector<Bytes> seen;

 private:
  bool _consume;
};

// The members are built in the order they are declared, so `pair` exists before `flow` is given
// its service, and both it and the list outlive `flow`. Of the four receive callbacks only the one
// for events collects anything.
class FlowControlTest : public ::testing::Test {
 protected:
  FlowControlTest()
      : flow(pair.service, [this](const Bytes& e) { to_stack.push_back(e); }, [](const Bytes&) {},
             [](const Bytes&) {}, [](const Bytes&) {}) {}
  // Lets the tag's verbose lines through, which the tests compare word for word.
  void SetUp() override { platform::properties::Set("log.tag.bthal.flowcontrol", "V"); }
  void TearDown() override { platform::properties::Reset(); }

  void Event(const Bytes& event) {
    flow.OnHciEventReady(event, [this](const Bytes& e) { to_stack.push_back(e); });
  }

  RecordPair pair;
  std::vector<Bytes> to_stack;
  HciFlowControl flow;
};

// Command Complete: code, length 4, credits 1, opcode 0x0C03 with its low byte first, status 0.
const Bytes kCompleteReset = {0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00};
const Bytes kCompleteAfh = {0x0E, 0x04, 0x01, 0x3F, 0x0C, 0x00};
const Bytes kHardwareError = {0x10, 0x01, 0x05};

TEST(PacketText, CountInBracketsThenDecimalBytesInBraces) {
  EXPECT_EQ(PacketText(Bytes{0x0E, 0x01, 0x05}), "[3]{14, 1, 5}");
  EXPECT_EQ(PacketText(Bytes{}), "[0]{}");
}

// Where the opcode starts depends on the event: after the credits in 0x0E (byte 3), after status
// and credits in 0x0F (byte 4), and right after the length in 0x19 (byte 2). An event that carries
// none gives 0.
TEST(HciEventOpcode, OffsetsByEventCode) {
  EXPECT_EQ(hci_event_extract_command_opcode(kCompleteReset), 0x0C03);
  EXPECT_EQ(hci_event_extract_command_opcode(Bytes{0x0F, 0x04, 0x00, 0x01, 0x59, 0xFD}), 0xFD59);
  EXPECT_EQ(hci_event_extract_command_opcode(Bytes{0x19, 0x03, 0x01, 0xFC, 0x00}), 0xFC01);
  EXPECT_EQ(hci_event_extract_command_opcode(kHardwareError), 0);
}

TEST_F(FlowControlTest, CreditsByEventKindWithTheirLogLines) {
  platform::log::CaptureSink capture;
  Event(kCompleteReset);
  Event(Bytes{0x0E, 0x04, 0x00, 0x14, 0x0C, 0x00});  // grants nothing
  Event(Bytes{0x19, 0x03, 0x14, 0x0C, 0x00});        // loopback: one credit
  Event(kHardwareError);
  auto texts = capture.Texts("bthal.flowcontrol");
  EXPECT_THAT(texts, Contains("creditUpdate: HCI Event 0xe Opcode 0xc03 credits 1 <[6]{14, 4, 1, 3, 12, 0}>"));
  EXPECT_THAT(texts, Contains("creditUpdate: No credit received HCI Event 0x0e Opcode 0x0c14"));
  EXPECT_THAT(texts, Contains("creditUpdate: HCI Event 0x19 Opcode 0xc14 credits 1 <[5]{25, 3, 20, 12, 0}>"));
  EXPECT_THAT(texts, Contains("creditUpdate: HCI Event 0x10 Opcode 0 credits 0 <[3]{16, 1, 5}>"));
  EXPECT_THAT(texts, Contains("hciEventWatched: HCI Event 0x10 Opcode 0x0000 unhandled <[3]{16, 1, 5}>"));
  // The hardware error brings no credits either, but it is no answer to a command, so just the
  // Command Complete with a zero credit count logs this line.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.find("No credit") != std::string::npos; }), 1);
  EXPECT_EQ(to_stack.size(), 4u) << "every event reaches the stack without watchers";
}

// The first command takes the one credit free at the start, so the second must wait; the 100 ms
// without a packet show that it does. The Command Status then frees it and its credit is spent at
// once. What follows goes out with no credit left: ACL data needs none, nor does a command given
// to SendNoAck().
TEST_F(FlowControlTest, CreditsFromEventsReleaseWaitingCommands) {
  const Bytes a = {0x03, 0x0C, 0x00}, b = {0x14, 0x0C, 0x00};
  flow.Send(HciPacketType::kCommand, a.data(), a.size());
  flow.Send(HciPacketType::kCommand, b.data(), b.size());
  EXPECT_THAT(pair.Next(), Optional(Bytes{0x01, 0x03, 0x0C, 0x00}));
  EXPECT_EQ(pair.Next(100), std::nullopt);
  Event(Bytes{0x0F, 0x04, 0x00, 0x01, 0x03, 0x0C});  // Command Status grants 1 (byte 3)
  EXPECT_THAT(pair.Next(), Optional(Bytes{0x01, 0x14, 0x0C, 0x00}));
  const Bytes acl = {0x01, 0x00, 0x00, 0x00};
  flow.Send(HciPacketType::kAclData, acl.data(), acl.size());
  EXPECT_THAT(pair.Next(), Optional(Bytes{0x02, 0x01, 0x00, 0x00, 0x00}));
  flow.SendNoAck(HciPacketType::kCommand, a.data(), a.size());
  EXPECT_THAT(pair.Next(), Optional(Bytes{0x01, 0x03, 0x0C, 0x00}));
}

TEST_F(FlowControlTest, WatchersMatchByCodeAndOpcodeAndAllMatchingOnesSeeTheEvent) {
  platform::log::CaptureSink capture;
  // Opcode 0 matches every opcode of the event code, so these two see both Command Complete
  // events, while `afh` sees only the one for 0x0C3F.
  TestWatcher any_a("any_a", 0x0E, 0, false), any_b("any_b", 0x0E, 0, true);
  TestWatcher afh("afh", 0x0E, 0x0C3F, true);
  TestWatcher hw("hw", 0x10, 0x1234, false);  // opcode ignored for non-command events
  for (HciEventWatcher* w : {static_cast<HciEventWatcher*>(&any_a), static_cast<HciEventWatcher*>(&any_b),
                             static_cast<HciEventWatcher*>(&afh), static_cast<HciEventWatcher*>(&hw)}) {
    flow.RegisterEventWatcher(w);
  }
  // Were it entered twice, `any_a` would see each event twice and the exact lists below would
  // fail.
  flow.RegisterEventWatcher(&any_a);  // once only
  Event(kCompleteReset);
  Event(kCompleteAfh);
  Event(kHardwareError);
  EXPECT_THAT(any_a.seen, ElementsAre(kCompleteReset, kCompleteAfh));
  EXPECT_THAT(any_b.seen, ElementsAre(kCompleteReset, kCompleteAfh));
  EXPECT_THAT(afh.seen, ElementsAre(kCompleteAfh));
  EXPECT_THAT(hw.seen, ElementsAre(kHardwareError));
  EXPECT_THAT(to_stack, ElementsAre(kHardwareError)) << "consumed events stay away from the stack";
  auto texts = capture.Texts("bthal.flowcontrol");
  EXPECT_THAT(texts, Contains("hciEventWatched: HCI Event 0x0e Opcode 0x0c03 Length 6 unhandled by any_a"));
  EXPECT_THAT(texts, Contains("hciEventWatched: HCI Event 0x0e Opcode 0x0c03 Length 6 handled by any_b"));
  EXPECT_THAT(texts, Contains("OnHciEventReady: HCI Event <[6]{14, 4, 1, 63, 12, 0}> handled"));

  flow.UnregisterEventWatcher(&any_b);
  flow.UnregisterEventWatcher(&any_b);  // not registered: nothing changes
  // With `any_b` gone, the one watcher left that matches is `any_a`, which does not consume, so
  // the event now reaches the stack as its second.
  Event(kCompleteReset);
  EXPECT_EQ(any_a.seen.size(), 3u);
  EXPECT_EQ(to_stack.size(), 2u);
  // The watchers are locals and go away before the fixture's `flow`, which was given their
  // addresses, so they are taken out first.
  for (HciEventWatcher* w : {static_cast<HciEventWatcher*>(&any_a), static_cast<HciEventWatcher*>(&afh),
                             static_cast<HciEventWatcher*>(&hw)}) {
    flow.UnregisterEventWatcher(w);
  }
}

class FlowControlDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    root.MakeDirs("/data/vendor/ssrdump/coredump");
  }
  platform::device::testing::ScopedDeviceRoot root;
};

// The first two fail on length: one byte has no length field, and a length of 5 is followed by
// only four bytes. The other two have a correct length but end before the opcode is complete: 0x0E
// needs bytes 3 and 4, 0x0F bytes 4 and 5.
TEST_F(FlowControlDeath, MalformedEventsEndTheProcessWithReason0x82) {
  struct Case {
    Bytes event;
    std::string text;
  } cases[] = {
      {{0x0E}, "Invalid / un-reassembled HCI event: [1]{14}"},
      {{0x0E, 0x05, 0x01, 0x03, 0x0C, 0x00}, "Invalid / un-reassembled HCI event: [6]{14, 5, 1, 3, 12, 0}"},
      {{0x0E, 0x02, 0x01, 0x03}, "Invalid HCI event: [4]{14, 2, 1, 3}"},
      {{0x0F, 0x03, 0x00, 0x01, 0x03}, "Invalid HCI event: [5]{15, 3, 0, 1, 3}"},
  };
  for (const Case& c : cases) {
    auto run = [&] {
      // Built inside the lambda, and so in the child: a fork carries over only the calling thread,
      // and threads started before it would not run there.
      RecordPair pair;
      HciFlowControl flow(pair.service, [](const Bytes&) {}, [](const Bytes&) {}, [](const Bytes&) {},
                          [](const Bytes&) {});
      flow.OnHciEventReady(c.event, [](const Bytes&) {});
    };
    // 130 is the reason 0x82 in decimal.
    EXPECT_DEATH(run(), HasSubstr("vendor error code 130, extra info: " + c.text));
  }
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::hci
