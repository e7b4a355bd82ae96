#include "dockui/visualelements/ve_event_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/toolkit/clock.h"

namespace dockui::visualelements {
namespace {

class EventHandlerTest : public ::testing::Test {
 protected:
  EventHandlerTest() {
    std::vector<std::unique_ptr<EventHandler>> handlers;
    handlers.push_back(std::make_unique<VEEventHandler>(
        [this](const logs::ClientVisualElementsProto& event, const ExtensionDictionary&) {
          sent_.push_back(event);
          return toolkit::MakeFuture();
        }));
    service_ = std::make_shared<VELoggingService>(std::move(handlers));
  }
  NodeRef impress(int id, const NodeRef& parent, bool visible = true, std::vector<ExtensionEntry> entries = {}) {
    return service_->impress(VEData{VisualElementType(id), ExtensionDictionary::fromEntries(entries)},
                             clock_->wallMicros(), parent, visible);
  }

  std::shared_ptr<toolkit::VirtualClock> clock_ = std::make_shared<toolkit::VirtualClock>();
  toolkit::Isolate isolate_{clock_};
  std::shared_ptr<VELoggingService> service_;
  std::vector<logs::ClientVisualElementsProto> sent_;
};

TEST_F(EventHandlerTest, ConnectedImpressionsOfOneWindowShareOneEvent) {
  NodeRef top = impress(144445, nullptr);
  std::vector<NodeRef> children;
  for (int id : {11, 12, 13}) children.push_back(impress(id, top));
  isolate_.advance(toolkit::Milliseconds(799));
  EXPECT_TRUE(sent_.empty());
  isolate_.advance(toolkit::Milliseconds(1));
  ASSERT_EQ(sent_.size(), 1u);
  const auto& event = sent_[0];
  ASSERT_EQ(event.visualelements_size(), 4);
  EXPECT_EQ(event.visualelements(0).uitype(), 144445);
  EXPECT_EQ(std::vector<int>(event.visualelements(0).containselements().begin(),
                             event.visualelements(0).containselements().end()),
            (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(event.visualelements(0).GetExtension(logs::coreVeMetadata).timestamp().clientwallclocktimestamp(),
            toolkit::VirtualClock::kDefaultWallOrigin / 1000);
  EXPECT_FALSE(event.visualelements(1).HasExtension(logs::coreVeMetadata));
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
  ASSERT_EQ(sent_.size(), 3u);
  for (int i : {1, 2}) {
    const auto& event = sent_[i];
    EXPECT_EQ(event.visualelements_size(), 1);
    EXPECT_EQ(event.parenteventid().SerializeAsString(), sent_[0].eventid().SerializeAsString());
    ASSERT_EQ(event.grafts().graft_size(), 1);
    EXPECT_EQ(event.grafts().graft(0).type(), logs::VisualElementGraft::INSERT);
    EXPECT_EQ(event.grafts().graft(0).target().rootve().veindex(), 0);
    EXPECT_EQ(event.grafts().graft(0).target().rootve().vetype(), 1);
    ASSERT_EQ(event.requestcontext().ancestry_size(), 1);
    EXPECT_EQ(event.requestcontext().ancestry(0).uitype(), 1);
  }
}

TEST_F(EventHandlerTest, VisibilityChangesBecomeGraftsOnlyAfterTheImpressionIsWritten) {
  NodeRef top = impress(1, nullptr);
  NodeRef child = impress(2, top);
  service_->setVisibility(child, false);
  service_->setVisibility(child, true);
  isolate_.advance(toolkit::Milliseconds(800));
  ASSERT_EQ(sent_.size(), 1u);  // no graft for the change before writing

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
  service_->dispose(child2);
  service_->dispose(top2);
  isolate_.advance(toolkit::Milliseconds(800));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].grafts().graft(0).target().rootve().vetype(), 3);
}

TEST_F(EventHandlerTest, InteractionsFlushFirstAndPointBackToTheirElement) {
  NodeRef top = impress(1, nullptr, true, {ExtensionEntry(dedupeKeyExtension(), int64_t{99})});
  NodeRef child = impress(7, top, false, commonExtensions(5));
  Interaction tap(logs::TAP, std::nullopt, ExtensionDictionary(), absl::FromUnixMicros(clock_->wallMicros()));
  auto id = service_->logInteraction(child, tap);
  ASSERT_EQ(sent_.size(), 2u);
  const auto& impression = sent_[0];
  EXPECT_EQ(impression.visualelements(0).GetExtension(logs::dedupeKey), 99);
  EXPECT_EQ(impression.visualelements(1).GetExtension(logs::dedupeKey), (int64_t{7} << 32) + 5);
  EXPECT_EQ(impression.visualelements(1).visible(), logs::VisualElementLiteProto::VISIBILITY_HIDDEN);
  const auto& interaction = sent_[1];
  EXPECT_EQ(interaction.parenteventid().SerializeAsString(), impression.eventid().SerializeAsString());
  EXPECT_EQ(interaction.requestcontext().veindex(), 1);
  EXPECT_EQ(interaction.requestcontext().uitype(), 7);
  EXPECT_EQ(interaction.requestcontext().primaryuseraction(), logs::TAP);
  EXPECT_EQ(interaction.requestcontext().ancestry_size(), 2);
  EXPECT_EQ(interaction.eventid().clientcounter(), impression.eventid().clientcounter() + 1);
  ASSERT_EQ(id.size(), 1u);
}

TEST(EventIdSupplier, CountsFromZeroOnOneBase) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  EventIdSupplier supplier;
  auto first = supplier.next();
  auto second = supplier.next();
  EXPECT_TRUE(first.has_clientcounter());
  EXPECT_EQ(first.clientcounter(), 0);
  EXPECT_EQ(second.clientcounter(), 1);
  EXPECT_EQ(first.base().timeusec(), toolkit::VirtualClock::kDefaultWallOrigin);
  EXPECT_EQ(first.base().SerializeAsString(), second.base().SerializeAsString());
}

}  // namespace
}  // namespace dockui::visualelements
