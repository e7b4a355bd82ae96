/*
 * Drives impressions, visibility changes and interactions through VELoggingService and
 * VEEventHandler and checks the events that come out. Impressions gather for an 800 ms window and
 * leave as a tree in one event; later changes leave as events that point back to it through a
 * parent id and grafts. An interaction does not wait for the window: it sends what is pending and
 * then itself. Time is virtual, so a test must advance the isolate or log an interaction before it
 * sees events. The fixture's tests capture events in memory, while the last test sends them
 * through the transport and the channel and has protoc read the bytes.
 */
#include "dockui/visualelements/ve_event_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dockui/visualelements/transport.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "testing/systest/child.h"

namespace dockui::visualelements {
namespace {

class EventHandlerTest : public ::testing::Test {
 protected:
  EventHandlerTest() {
    std::vector<std::unique_ptr<EventHandler>> handlers;
    handlers.push_back(std::make_unique<VEEventHandler>(
        [this](const logs::ClientVisualElementsProto& event, const ExtensionDictionary&) {
          // Stores a copy and completes at once, so sent_ lists the events in the order in which
          // the handler sent them.
          sent_.push_back(event);
          return toolkit::MakeFuture();
        }));
    service_ = std::make_shared<VELoggingService>(std::move(handlers));
  }
  // The creation time is read from the virtual clock at the call, not when the window closes. A
  // null parent makes a top element.
  NodeRef impress(int id, const NodeRef& parent, bool visible = true, std::vector<ExtensionEntry> entries = {}) {
    return service_->impress(VEData{VisualElementType(id), ExtensionDictionary::fromEntries(entries)},
                             clock_->wallMicros(), parent, visible);
  }

  std::shared_ptr<toolkit::VirtualClock> clock_ = std::make_shared<toolkit::VirtualClock>();
  // Declared before service_, so the service is destroyed while its isolate still exists.
  toolkit::Isolate isolate_{clock_};
  std::shared_ptr<VELoggingService> service_;
  std::vector<logs::ClientVisualElementsProto> sent_;
};

TEST_F(EventHandlerTest, ConnectedImpressionsOfOneWindowShareOneEvent) {
  NodeRef top = impress(144445, nullptr);
  std::vector<NodeRef> children;
  for (int id : {11, 12, 13}) children.push_back(impress(id, top));
  // 799 ms and then 1 ms pin the window at exactly 800 ms. All four impressions were made at the
  // same virtual instant, so they share its start.
  isolate_.advance(toolkit::Milliseconds(799));
  EXPECT_TRUE(sent_.empty());
  isolate_.advance(toolkit::Milliseconds(1));
  ASSERT_EQ(sent_.size(), 1u);
  const auto& event = sent_[0];
  ASSERT_EQ(event.visualelements_size(), 4);
  EXPECT_EQ(event.visualelements(0).uitype(), 144445);
  // containsElements holds positions in this event's own element list, not element types: the top
  // element is at 0 and its children at 1, 2 and 3.
  EXPECT_EQ(std::vector<int>(event.visualelements(0).containselements().begin(),
                             event.visualelements(0).containselements().end()),
            (std::vector<int>{1, 2, 3}));
  // The clock counts microseconds and the field milliseconds, hence the division. The top element
  // carries the timestamp, and the children sent with it do not repeat it.
  EXPECT_EQ(event.visualelements(0).GetExtension(logs::coreVeMetadata).timestamp().clientwallclocktimestamp(),
            toolkit::VirtualClock::kDefaultWallOrigin / 1000);
  EXPECT_FALSE(event.visualelements(1).HasExtension(logs::coreVeMetadata));
  // Nothing was sent before this tree, so there is no event for it to attach to and it needs
  // neither a parent id nor grafts.
  EXPECT_FALSE(event.has_parenteventid());
  EXPECT_FALSE(event.has_grafts());
  EXPECT_EQ(event.eventid().base().SerializeAsString(), EventIdSupplier::defaultInstance().base().SerializeAsString());
}

TEST_F(EventHandlerTest, ChildrenUnderAnElementSentEarlierGetInsertGrafts) {
  NodeRef top = impress(1, nullptr);
  isolate_.advance(toolkit::Milliseconds(800));
  ASSERT_EQ(sent_.size(), 1u);
  NodeRef a = impress(2, top);
  NodeRef b = impress(3, top);
  isolate_.advance(toolkit::Milliseconds(800));
  // The new siblings are linked only through a parent that has already been sent, so they do not
  // form one tree. Each gets its own event, which makes 1 + 2 = 3.
  ASSERT_EQ(sent_.size(), 3u);
  for (int i : {1, 2}) {
    const auto& event = sent_[i];
    EXPECT_EQ(event.visualelements_size(), 1);
    EXPECT_EQ(event.parenteventid().SerializeAsString(), sent_[0].eventid().SerializeAsString());
    ASSERT_EQ(event.grafts().graft_size(), 1);
    EXPECT_EQ(event.grafts().graft(0).type(), logs::VisualElementGraft::INSERT);
    // The target is the parent's place in the first event: index 0 and type 1.
    EXPECT_EQ(event.grafts().graft(0).target().rootve().veindex(), 0);
    EXPECT_EQ(event.grafts().graft(0).target().rootve().vetype(), 1);
    // Ancestry names the parent's type only, because the inserted element is in the event itself.
    ASSERT_EQ(event.requestcontext().ancestry_size(), 1);
    EXPECT_EQ(event.requestcontext().ancestry(0).uitype(), 1);
  }
}

TEST_F(EventHandlerTest, VisibilityChangesBecomeGraftsOnlyAfterTheImpressionIsWritten) {
  NodeRef top = impress(1, nullptr);
  NodeRef child = impress(2, top);
  // The child is hidden and shown again while its impression is still pending. The impression can
  // state the final visibility itself, so the changes need no event of their own.
  service_->setVisibility(child, false);
  service_->setVisibility(child, true);
  isolate_.advance(toolkit::Milliseconds(800));
  ASSERT_EQ(sent_.size(), 1u);  // no graft for the change before writing

  // Disposing a written element is reported like hiding it. The target index of 1 is the child's
  // position in the first event, after its parent at 0.
  service_->dispose(child);
  isolate_.advance(toolkit::Milliseconds(800));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].grafts().graft(0).type(), logs::VisualElementGraft::HIDE);
  EXPECT_EQ(sent_[1].grafts().graft(0).target().rootve().veindex(), 1);

  // A child disposed with its parent: only the parent's graft.
  NodeRef top2 = impress(3, nullptr);
  NodeRef child2 = impress(4, top2);
  isolate_.advance(toolkit::Milliseconds(800));
  sent_.clear();
  // The child is disposed first, so its own hide is already noted when the parent goes. It must
  // still be left out, because hiding the parent covers everything below it.
  service_->dispose(child2);
  service_->dispose(top2);
  isolate_.advance(toolkit::Milliseconds(800));
  ASSERT_EQ(sent_.size(), 1u);
  // Type 3 is top2, so the one graft that remains is the parent's, not the child's.
  EXPECT_EQ(sent_[0].grafts().graft(0).target().rootve().vetype(), 3);
}

TEST_F(EventHandlerTest, VisibilityChangesOfManyElementsInOneWindowAreQueuedInTime) {
  // A page of 500,000 logged elements hides them all, each twice, within one
  // window: one HIDE graft each. Each change looked for its element among the
  // changes already queued, which took minutes.
  constexpr int kElements = 500000;
  // The tree is built and sent before the child run starts, so the deadline covers only the
  // visibility changes and their checks.
  NodeRef top = impress(1, nullptr);
  std::vector<NodeRef> children;
  for (int i = 0; i < kElements; ++i) children.push_back(impress(2, top));
  isolate_.advance(toolkit::Milliseconds(800));
  ASSERT_EQ(sent_.size(), 1u);
  sent_.clear();
  // The checks run inside the child and report through the returned number: 2 for a wrong count of
  // events, 3 for a wrong graft, 0 for success. The deadline turns a run that has become too slow
  // into a failure instead of a long wait.
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        // The second round asks for the state the elements already have in the queue, so it must
        // not add any events: 1,000,000 calls still give 500,000 grafts.
        for (int round = 0; round < 2; ++round) {
          for (const NodeRef& node : children) service_->setVisibility(node, false);
        }
        isolate_.advance(toolkit::Milliseconds(800));
        if (sent_.size() != size_t{kElements}) return 2;
        for (int i = 0; i < kElements; ++i) {
          const auto& grafts = sent_[i].grafts();
          // The top element holds index 0, so the child made in step i is at i + 1. The comparison
          // also fixes the order: events follow the order in which the elements were first
          // changed.
          if (grafts.graft_size() != 1 || grafts.graft(0).type() != logs::VisualElementGraft::HIDE ||
              grafts.graft(0).target().rootve().veindex() != i + 1) {
            return 3;
          }
        }
        return 0;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_FALSE(child.timed_out) << child.Describe();
  EXPECT_TRUE(child.ok()) << child.Describe();
}

TEST_F(EventHandlerTest, InteractionsFlushFirstAndPointBackToTheirElement) {
  NodeRef top = impress(1, nullptr, true, {ExtensionEntry(dedupeKeyExtension(), int64_t{99})});
  NodeRef child = impress(7, top, false, commonExtensions(5));
  Interaction tap(logs::TAP, std::nullopt, ExtensionDictionary(), absl::FromUnixMicros(clock_->wallMicros()));
  auto id = service_->logInteraction(child, tap);
  // The clock has not moved. logInteraction sent the pending impressions itself and then the
  // interaction, so the event that the interaction names as its parent has already gone out.
  ASSERT_EQ(sent_.size(), 2u);
  const auto& impression = sent_[0];
  EXPECT_EQ(impression.visualelements(0).GetExtension(logs::dedupeKey), 99);
  // An explicit key such as the 99 above is written as given. The one from commonExtensions(5)
  // puts the element type in the upper 32 bits and the argument in the lower: (7 << 32) + 5 =
  // 30064771077.
  EXPECT_EQ(impression.visualelements(1).GetExtension(logs::dedupeKey), (int64_t{7} << 32) + 5);
  EXPECT_EQ(impression.visualelements(1).visible(), logs::VisualElementLiteProto::VISIBILITY_HIDDEN);
  const auto& interaction = sent_[1];
  EXPECT_EQ(interaction.parenteventid().SerializeAsString(), impression.eventid().SerializeAsString());
  // Index and type locate the tapped element inside the parent event, where the top element is 0
  // and the child 1.
  EXPECT_EQ(interaction.requestcontext().veindex(), 1);
  EXPECT_EQ(interaction.requestcontext().uitype(), 7);
  EXPECT_EQ(interaction.requestcontext().primaryuseraction(), logs::TAP);
  // Two entries, because for an interaction the ancestry runs from the top element down to and
  // including the tapped one.
  EXPECT_EQ(interaction.requestcontext().ancestry_size(), 2);
  EXPECT_EQ(interaction.eventid().clientcounter(), impression.eventid().clientcounter() + 1);
  ASSERT_EQ(id.size(), 1u);
}

TEST(EventIdSupplier, CountsFromZeroOnOneBase) {
  // The base time comes from the current isolate's clock, so an isolate must exist before the
  // supplier is used.
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  EventIdSupplier supplier;
  auto first = supplier.next();
  auto second = supplier.next();
  // An unset counter would also read as 0, so its presence is checked separately.
  EXPECT_TRUE(first.has_clientcounter());
  EXPECT_EQ(first.clientcounter(), 0);
  EXPECT_EQ(second.clientcounter(), 1);
  EXPECT_EQ(first.base().timeusec(), toolkit::VirtualClock::kDefaultWallOrigin);
  // The base stays fixed for one supplier, and only the counter tells its ids apart.
  EXPECT_EQ(first.base().SerializeAsString(), second.base().SerializeAsString());
}

// The bytes that reach the host's logging plug-in, read back by protoc: a later
// window with an inserted child, a hidden and a shown element, then a tap.
TEST(EventHandlerOnTheWire, ProtocReadsTheGraftsAndTheInteractionAsSent) {
  constexpr const char* kChannel = "test/ledgerly";
  auto clock = std::make_shared<toolkit::VirtualClock>();
  toolkit::Isolate isolate(clock);
  toolkit::testing::FakeNativeHost host;
  host.answerMethod(kChannel, "log", toolkit::testing::HostReply::Success());
  MethodChannelLedgerly platform(kChannel);
  LedgerlyLogger logger(&platform);
  auto accountKey = ExtensionKey<SSOIdentity>::create(ExtensionKey<SSOIdentity>::lastValueWins(),
                                                      [](const SSOIdentity& a) { return a.email; });
  // Each lambda below refers to an object declared above it: the handler to the transport, the
  // transport to the logger. Locals are destroyed in reverse, so this order keeps each one alive
  // for as long as it is used.
  auto transport = Transport<SSOIdentity>::build(accountKey, [&logger](const TransportEvent<SSOIdentity>& event) {
    return logger.log(logs::TidelanternHomeScreenData(), event.clientVisualElements().SerializeAsString(), 0);
  });
  std::vector<std::unique_ptr<EventHandler>> handlers;
  handlers.push_back(std::make_unique<VEEventHandler>(
      [&transport](const logs::ClientVisualElementsProto& event, const ExtensionDictionary& extensions) {
        return transport.send(event, extensions);
      }));
  auto service = std::make_shared<VELoggingService>(std::move(handlers));
  auto impress = [&](int id, const NodeRef& parent, bool visible) {
    return service->impress(VEData{VisualElementType(id), ExtensionDictionary()}, clock->wallMicros(), parent, visible);
  };

  NodeRef top = impress(1, nullptr, true);
  NodeRef shown = impress(2, top, false);
  NodeRef hidden = impress(3, top, true);
  // Closes the first window and fixes the positions used by the later grafts: top 0, shown 1,
  // hidden 2.
  isolate.advance(toolkit::Milliseconds(800));
  // Moves the clock on with nothing pending, so that changeMicros differs from the creation time
  // and a mix-up of the two shows in the text.
  isolate.advance(toolkit::Milliseconds(200));
  const int64_t changeMicros = clock->wallMicros();
  // Two visibility changes and one new impression wait in the same window. The tap then sends all
  // of them, with no further time passing.
  service->setVisibility(hidden, false);
  service->setVisibility(shown, true);
  NodeRef inserted = impress(4, top, true);
  Interaction tap(logs::TAP, std::nullopt, ExtensionDictionary(), absl::FromUnixMicros(changeMicros));
  service->logInteraction(inserted, tap);
  // Lets the channel calls reach the host before its records are read.
  isolate.runUntilIdle();

  std::vector<std::string> decoded;
  dockui::protocol::testing::ProtocTool protoc;
  for (const auto& call : host.calls(kChannel)) {
    for (const auto& [key, value] : call.arguments.as<toolkit::EncodableMap>()) {
      // The argument map also carries the log source, the account and other entries; only the
      // serialized event is decoded.
      if (key != toolkit::EncodableValue("clientVisualElements")) continue;
      const auto& bytes = value.as<toolkit::Bytes>();
      decoded.push_back(protoc.decode("logs.ClientVisualElementsProto", std::string(bytes.begin(), bytes.end()),
                                      {"logs.proto"}));
    }
  }
  // One event for the first tree, one for the insertion, two for the visibility changes and one
  // for the tap. ASSERT is needed because the entries are indexed below.
  ASSERT_EQ(decoded.size(), 5u);

  // Every id shares the supplier's base; the counters run on from the first event.
  const ClientEventIdMessage firstId = EventIdSupplier::defaultInstance().next();
  // Asking for this id uses up a counter too, and the five events took the five before it.
  // Counting back avoids assuming that the shared supplier started at 0 in this test.
  const int64_t first = firstId.clientcounter() - 5;
  // Written for use inside an id message, which explains the uneven indentation. The two zeros are
  // printed because those fields are set, even though their values are zero.
  const std::string base = "base {\n    timeUsec: " + std::to_string(firstId.base().timeusec()) +
                           "\n    serverIp: 0\n    processId: 0\n  }\n";
  auto id = [&](const char* field, int64_t counter) {
    return std::string(field) + " {\n  " + base + "  clientCounter: " + std::to_string(counter) + "\n}\n";
  };
  // Indents each line of a block so that it can be placed deeper in another. The text must end
  // with a newline, as the output of id() does, because each step moves on from the newline it
  // finds.
  auto nested = [](std::string text, const std::string& indent) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      out += indent + text.substr(at, end - at + 1);
      at = end + 1;
    }
    return out;
  };
  // A graft's target: the element's index and type, then the event that holds it.
  auto target = [&](int index, int type) {
    return "    target {\n      rootVe {\n        veIndex: " + std::to_string(index) + "\n        veType: " +
           std::to_string(type) + "\n      }\n" + nested(id("clientEvent", first), "      ") + "    }\n";
  };
  // Takes microseconds and prints whole milliseconds, matching the field in the element's
  // metadata.
  auto created = [](int64_t micros) {
    return "  [logs.coreVeMetadata] {\n    timestamp {\n      clientWallClockTimestamp: " +
           std::to_string(micros / 1000) + "\n    }\n  }\n";
  };
  // A visibility event has no elements of its own, only a target in the first event and the time
  // of the change. That time stays in microseconds, unlike the timestamp in created().
  auto visibilityGraft = [&](int64_t counter, int index, int type, const char* graft) {
    return id("eventId", counter) + id("parentEventId", first) + "grafts {\n  graft {\n" + target(index, type) +
           "    type: " + graft + "\n    graftTimeUsec: " + std::to_string(changeMicros) + "\n  }\n}\n";
  };

  // Elements 1 and 3 print no visible line, because visibility is written only when it differs
  // from the default; element 2 was impressed hidden and shows it.
  EXPECT_EQ(decoded[0], id("eventId", first) + "visualElements {\n  uiType: 1\n  containsElements: 1\n" +
                            "  containsElements: 2\n" + created(toolkit::VirtualClock::kDefaultWallOrigin) + "}\n" +
                            "visualElements {\n  uiType: 2\n  visible: VISIBILITY_HIDDEN\n}\n" +
                            "visualElements {\n  uiType: 3\n}\n");
  // The insertion goes out ahead of the visibility changes, although it was made after them. Its
  // graft points at the top element, index 0 and type 1, and carries no graft time.
  EXPECT_EQ(decoded[1], id("eventId", first + 1) + "visualElements {\n  uiType: 4\n" + created(changeMicros) +
                            "}\n" + id("parentEventId", first) + "requestContext {\n  ancestry {\n    uiType: 1\n" +
                            "  }\n}\ngrafts {\n  graft {\n" + target(0, 1) + "    type: INSERT\n  }\n}\n");
  // The grafts follow the order of the calls: first the element at index 2 with type 3 is hidden,
  // then the one at index 1 with type 2 is shown.
  EXPECT_EQ(decoded[2], visibilityGraft(first + 2, 2, 3, "HIDE"));
  EXPECT_EQ(decoded[3], visibilityGraft(first + 3, 1, 2, "SHOW"));
  // The tap refers to the inserted element, index 0 of its own event.
  EXPECT_EQ(decoded[4], id("eventId", first + 4) + id("parentEventId", first + 1) +
                            "requestContext {\n  uiType: 4\n  veIndex: 0\n  primaryUserAction: 4\n" +
                            "  ancestry {\n    uiType: 1\n  }\n  ancestry {\n    uiType: 4\n  }\n" +
                            "  clientInteractionMetadata {\n    [logs.coreInteractionMetadata] {\n" +
                            "      timestamp {\n        clientWallClockTimestamp: " +
                            std::to_string(changeMicros / 1000) + "\n      }\n    }\n  }\n}\n");
}

}  // namespace
}  // namespace dockui::visualelements
