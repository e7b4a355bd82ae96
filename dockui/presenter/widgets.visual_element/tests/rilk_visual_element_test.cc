/*
 * Checks which extensions reach the inner marker and what the tap functions log, using a mounted
 * component tree and a fake event handler. Mounting an element runs its child builder, which
 * stores the controller in the fixture; the tap tests therefore call shownEntries first, even
 * though they ignore its result. Logged interactions come back through the handler as lines in
 * taps_, and the tests compare these with the ids that the actions or elements received.
 */
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/visualelements/testing/fake_event_handler.h"
#include "logs.pb.h"
#include "logs/proto/visual_element/rilk_logging_data.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

namespace ve = dockui::visualelements;
namespace ve_proto = logs::proto::visual_element;
using liborrindale_context = orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext;
using toolkit::ComponentRef;
using toolkit::Make;

// One line per entry: "theme LIGHT_THEME", "impression event=e kelth=k", "index 3", "other".
std::string describe(const ve::ExtensionEntry& entry) {
  if (const auto* element = entry.valueFor(*ve::visualElementLiteProtoExtension())) {
    // The parts are joined without a separator, which suits extensionsFor putting the theme and
    // the impression into separate entries. Merged into one entry they would read "theme
    // LIGHT_THEMEimpression" and match no expected line.
    std::string text;
    if (element->HasExtension(ve_proto::rilkLoggingData)) {
      text += std::string("theme ") + (element->GetExtension(ve_proto::rilkLoggingData).thememode() == 0
                                           ? "LIGHT_THEME"
                                           : "DARK_THEME");
    }
    if (element->HasExtension(logs::rilkImpressionLoggingData)) {
      const auto& data = element->GetExtension(logs::rilkImpressionLoggingData);
      text += "impression";
      if (data.has_orrindaleservereventid()) text += " event=" + data.orrindaleservereventid();
      if (data.has_kelthrequestid()) text += " kelth=" + data.kelthrequestid();
      // Marks an impression that carries more than the two ids, so that a test fails if the kit
      // starts to fill in one of these fields.
      if (data.has_touchinteractionid() || data.has_timestampoverridemicros() || data.has_isappflowendevent()) {
        text += " (more)";
      }
    }
    return text.empty() ? "element" : text;
  }
  if (const auto* index = entry.valueFor(*ve::elementIndexExtension())) return "index " + std::to_string(*index);
  return "other";
}

// Keeps the order of the entries, so comparing the lines also checks that the kit's entries come
// first.
std::vector<std::string> describeAll(const std::vector<ve::ExtensionEntry>& entries) {
  std::vector<std::string> lines;
  for (const auto& entry : entries) lines.push_back(describe(entry));
  return lines;
}

// Fixture with a logging service whose single handler writes to taps_, and helpers that mount a
// marker below that service.
class RilkVisualElementTest : public toolkit::testing::WidgetTest {
 protected:
  RilkVisualElementTest() {
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    // Records each interaction's touch id, in order.
    handlers.push_back(std::make_unique<ve::testing::FakeEventHandler>(
        [this](const ve::NodeRef&, const ve::Interaction& interaction) {
          const auto* metadata = interaction.extensions().find(ve::interactionMetadataExtension());
          // An interaction without metadata still leaves a line, so a lost id shows up as a
          // mismatch rather than as a missing tap.
          std::string id = metadata == nullptr
                               ? "<none>"
                               : metadata->GetExtension(logs::rilkInteractionLoggingData).touchinteractionid();
          taps_.push_back((interaction.userAction() == logs::TAP ? "tap " : "other ") + id);
        }));
    service_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
  }

  // The extensions the inner marker was built with.
  std::vector<std::string> shownEntries(ComponentRef element, const std::optional<TLTheme>& theme) {
    ComponentRef root = Make<ve::VELoggingServiceProvider>(service_, element);
    // Without a theme no InheritedTheme is mounted at all, which is what makes the element leave
    // out its theme entry.
    if (theme) root = Make<InheritedTheme>(*theme, root);
    show(Make<toolkit::Center>(root));
    // Looks for the inner VisualElement that RilkVisualElement builds, since its arguments hold
    // the combined list and not just the caller's part.
    auto& marker = findOne(toolkit::testing::ByType<ve::VisualElement>());
    return describeAll(static_cast<const ve::VisualElement&>(marker.component()).args().extensions);
  }
  ComponentRef element(std::optional<liborrindale_context> context, std::vector<ve::ExtensionEntry> extra = {}) {
    return Make<RilkVisualElement>(ve::VisualElementType(7),
                                   RilkVisualElement::Args{.childBuilder =
                                                               [this](const ve::VisualElementController& c) {
                                                                 // The builder is how a test gets hold of the
                                                                 // controller; until an element has been built,
                                                                 // controller_ is merely default-constructed.
                                                                 controller_ = c;
                                                                 return Make<toolkit::SizedBox>(20.0, 20.0);
                                                               },
                                                           .clientOpContext = std::move(context),
                                                           .extensions = std::move(extra)});
  }

  std::vector<std::string> taps_;
  std::shared_ptr<ve::VELoggingService> service_;
  ve::VisualElementController controller_;
};

TEST_F(RilkVisualElementTest, TheKitsEntriesComeBeforeTheCallersAndOnlyWhenTheyHoldSomething) {
  liborrindale_context full;
  full.set_requestloggingeventid("event-1");
  full.set_kelthrequestid("kelth-1");
  // Set beside the two real ids to show that the conversation id does not reach the impression:
  // describe would add " (more)" or the comparison would stay at the two ids.
  full.set_conversationid("not logged");
  liborrindale_context kelthOnly;
  kelthOnly.set_kelthrequestid("kelth-2");
  // This context is present but has neither id, so it must give the same result as no context.
  liborrindale_context conversationOnly;
  conversationOnly.set_conversationid("c");
  struct Case {
    std::string name;
    std::optional<TLTheme> theme;
    std::optional<liborrindale_context> context;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases = {
      {"nothing", std::nullopt, std::nullopt, {"index 3"}},
      {"default context", std::nullopt, liborrindale_context(), {"index 3"}},
      {"context without ids", std::nullopt, conversationOnly, {"index 3"}},
      {"only kelth", std::nullopt, kelthOnly, {"impression kelth=kelth-2", "index 3"}},
      {"light", TLTheme(lightThemeMode()), full,
       {"theme LIGHT_THEME", "impression event=event-1 kelth=kelth-1", "index 3"}},
      {"dark", TLTheme(darkThemeMode()), std::nullopt, {"theme DARK_THEME", "index 3"}},
  };
  for (const auto& c : cases) {
    // Stands in for the caller's own extension. It is expected last in every case, and alone when
    // the kit has nothing to add.
    auto extra = ve::ExtensionEntry(ve::elementIndexExtension(), 3);
    EXPECT_EQ(shownEntries(element(c.context, {extra}), c.theme), c.expected) << c.name;
    // Replaces the tree between cases, so that the next one mounts a new marker instead of
    // updating the previous one.
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(RilkVisualElementTest, EachTapIsLoggedWithAFreshIdBeforeItsActionStarts) {
  shownEntries(element(std::nullopt), std::nullopt);
  std::vector<std::string> given;
  // A value that neither pass expects, so an action that was not run cannot satisfy the check
  // below.
  size_t loggedAtStart = 99;
  for (int i = 0; i < 2; ++i) {
    auto done = logTapWithInteractionId(controller_, [&](const std::string& id) {
      // Read inside the action, the count shows the order: it is 1 in the first pass and 2 in the
      // second only if the tap was logged before the action began.
      loggedAtStart = taps_.size();
      given.push_back(id);
      return toolkit::MakeFuture();
    });
    EXPECT_EQ(loggedAtStart, size_t(i + 1));
    EXPECT_TRUE(done.isCompleted());
  }
  ASSERT_EQ(given.size(), 2u);
  EXPECT_NE(given[0], given[1]);
  // The ids in the log are the ones handed to the actions, in the same order.
  EXPECT_EQ(taps_, (std::vector<std::string>{"tap " + given[0], "tap " + given[1]}));
}

TEST_F(RilkVisualElementTest, TheTapFutureFollowsTheAction) {
  shownEntries(element(std::nullopt), std::nullopt);
  // Keeps the action pending, so the test can look at the state between logging the tap and
  // finishing the action.
  toolkit::Completer<void> action;
  auto done = logTapWithInteractionId(controller_, [&](const std::string&) { return action.future(); });
  // The tap is logged although the action has not finished, and the returned future is still open.
  EXPECT_EQ(taps_.size(), 1u);
  EXPECT_FALSE(done.isCompleted());
  action.completeError(toolkit::AsyncError::Of(toolkit::StateError("action broke")));
  // Lets pending callbacks run, so that the action's error has reached the returned future before
  // it is examined.
  isolate_.runUntilIdle();
  ASSERT_TRUE(done.hasError());
  EXPECT_NE(done.error().text().find("action broke"), std::string::npos);
}

TEST_F(RilkVisualElementTest, AnInteractiveElementGetsTheTapsIdUnlessItIsFrozen) {
  shownEntries(element(std::nullopt), std::nullopt);
  std::vector<std::string> warnings;
  auto listener = toolkit::Logger::addListener([&](const toolkit::LogRecord& record) {
    // Filters by logger name, so unrelated log records cannot disturb the exact comparison at the
    // end.
    if (record.loggerName == kLoggingWithInteractionIdLogger) warnings.push_back(record.message);
  });
  // A default-constructed reference is writable here and takes the id, in contrast to the frozen
  // one below.
  ferrane::Ref<orrindale::api::core_types::InteractiveElement> open;
  orrindale::api::core_types::InteractiveElement old;
  old.set_interactionloggingid("old-id");
  auto frozen = ferrane::Ref<orrindale::api::core_types::InteractiveElement>::Frozen(old);
  int actions = 0;
  auto count = [&] {
    ++actions;
    return toolkit::MakeFuture();
  };
  RunUntilComplete(logInteractiveElementTap(controller_, open, count));
  RunUntilComplete(logInteractiveElementTap(controller_, frozen, count));
  // The listener holds a reference to the local warnings, and a failed ASSERT leaves the test at
  // once, so it has to be removed before the first ASSERT.
  toolkit::Logger::removeListener(listener);
  EXPECT_EQ(actions, 2);
  ASSERT_EQ(taps_.size(), 2u);
  EXPECT_EQ(taps_[0], "tap " + open->interactionloggingid());
  EXPECT_EQ(frozen->interactionloggingid(), "old-id");
  // The tap on the frozen element is logged under a new id, not under the one the element already
  // holds.
  EXPECT_NE(taps_[1], "tap old-id");
  // Exactly one warning is expected from the two taps, which also shows that the writable element
  // caused none.
  EXPECT_EQ(warnings, std::vector<std::string>{"A frozen or null InteractiveElement was used with "
                                               "logInteractiveElementTap, so the logging ID was not attached."});
}

}  // namespace
}  // namespace dockui::presenter
