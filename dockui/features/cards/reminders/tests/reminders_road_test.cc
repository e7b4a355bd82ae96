// The reminders end to end: the app under the fake host gets
// "ui.REMINDERS_DISPLAY" as the host sends it and shows the tabbed list, the
// detail page above it and the creation page, each against its golden in both
// themes; a card's button hides the card at once and its touch query reaches
// the host.
#include <gtest/gtest.h>

#include <string>

#include "dockui/features/cards/reminders/reminder_card.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::reminders {
namespace {

using ::dockui::protocol::testing::ParseText;
using ::orrindale::api::ResponseCode;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// The virtual clock starts at 2024-01-01 00:00 UTC.
constexpr char kAllReminders[] = R"pb(
  dataIntent: DATA_INTENT_FEATURE
  allReminders {
    featureTitle: "Reminders"
    tabs { label: "Upcoming" reminderIds: "r1" reminderIds: "r2" reminderIds: "r3" }
    tabs { label: "Repeating" reminderIds: "r2" }
    tabs { label: "Done" reminderIds: "r4" }
    reminders {
      reminder {
        id: "r1" content: "Buy oat milk on the way home" time { description: "Today, 5:00 PM" }
        creationTime { date { year: 2023 month: 12 day: 31 } timeOfDay { hour: 23 minute: 55 } }
      }
      actionChips { chipType: CHIP_TYPE_MARK_AS_DONE interactiveElement { clientInput { clientInputName: "done r1" } } }
    }
    reminders {
      reminder {
        id: "r2" content: "Put the bins out" recurrence { description: "Every Monday" }
        creationTime { date { year: 2023 month: 12 day: 29 } }
      }
      actionChips { chipType: CHIP_TYPE_MARK_AS_DONE }
    }
    reminders {
      reminder {
        id: "r3" content: "Call the plumber about the kitchen tap" location { location { address: "12 Elm Street" } }
        lastUpdatedTime { date { year: 2023 month: 12 day: 31 } timeOfDay { hour: 21 } }
      }
      actionChips { chipType: CHIP_TYPE_MARK_AS_DONE }
    }
    reminders {
      reminder { id: "r4" content: "Pick up the parcel" isDone: true creationTime { date { year: 2023 month: 12 day: 1 } } }
      actionChips { chipType: CHIP_TYPE_DELETE }
    }
    createInteractiveElement { clientInput { clientInputName: "create reminder" } }
  })pb";

constexpr char kSingleReminder[] = R"pb(
  dataIntent: DATA_INTENT_FEATURE
  singleReminder {
    featureTitle: "Reminder"
    reminder {
      id: "r1" content: "Buy oat milk on the way home" time { description: "Today, 5:00 PM" }
      creationTime { date { year: 2023 month: 12 day: 31 } timeOfDay { hour: 23 minute: 55 } }
    }
    actionChips { chipType: CHIP_TYPE_CHANGE_TIME }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE interactiveElement { clientInput { clientInputName: "done r1" } } }
    actionChips { chipType: CHIP_TYPE_DELETE }
  })pb";

constexpr char kCreation[] = R"pb(
  dataIntent: DATA_INTENT_FEATURE
  createReminder { title: "" prompt: "" })pb";

class RemindersRoadTest : public testing::FeatureRoadTest {
 protected:
  void useTheme(const presenter::TLTheme& theme) {
    for (toolkit::Element* scope : find(ByType<presenter::ThemeScope>())) {
      static_cast<const presenter::ThemeScope&>(scope->component()).provider()->setValue(theme);
    }
    settle();
  }
  // The screen in both themes against "<name>_light" and "<name>_dark".
  void expectGoldens(const std::string& name) {
    useTheme(presenter::TLTheme(presenter::lightThemeMode()));
    EXPECT_TRUE(matchesGolden(name + "_light"));
    useTheme(presenter::TLTheme(presenter::darkThemeMode()));
    EXPECT_TRUE(matchesGolden(name + "_dark"));
  }
  ResponseCode::Status show(const std::string& text) {
    orrindale::api::ClientOp op;
    op.set_clientopname("ui.REMINDERS_DISPLAY");
    auto* arg = op.mutable_args()->add_arg();
    arg->set_key("reminders_display_args");
    arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.RemindersDisplayArgs");
    arg->mutable_value()->set_protobufdata(ParseText<RemindersDisplayArgs>(text).SerializeAsString());
    std::string message;
    const ResponseCode::Status status = sendClientOp(op, &message);
    EXPECT_TRUE(message.empty()) << message;
    settle();
    return status;
  }
};

// One app run: the app's visual-element logger keeps the first app's method
// channel for the whole process, so a second app in one test program must not
// log a tap.
TEST_F(RemindersRoadTest, TheListThenTheDetailPageThenTheCreationPage) {
  // The handler answers the default result, which the dispatcher reports as IGNORE.
  EXPECT_EQ(show(kAllReminders), ResponseCode::IGNORE);
  EXPECT_EQ(find(ByText("Upcoming (3)")).size(), 1u);
  expectGoldens("reminders_road_tabbed_list");

  // A card's button hides the card at once and its query reaches the host.
  const auto buttons = find(ByType<FooterButton>());
  ASSERT_FALSE(buttons.empty());
  const toolkit::Offset at = globalRect(*buttons[0]).center();
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, at, isolate_.now()));
  advance(toolkit::Milliseconds(50));
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, at, isolate_.now()));
  advance(toolkit::Milliseconds(600));
  EXPECT_EQ(find(ByText("Buy oat milk on the way home")).size(), 0u);
  EXPECT_EQ(find(ByText("Upcoming (2)")).size(), 1u);
  const auto queries = hostRequests<::orrindale::api::SendVoicelessInteractionRequest>(
      shell::kFeaturesMethodChannel, "executeVoicelessInteraction");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].interaction().fromclient().clientinput().clientinputname(), "done r1");
  EXPECT_TRUE(queries[0].options().triggerparams().prefernotts());

  // The detail page above the list, then the creation page in its place.
  EXPECT_EQ(show(kSingleReminder), ResponseCode::IGNORE);
  expectGoldens("reminders_road_detail_page");
  EXPECT_EQ(show(kCreation), ResponseCode::IGNORE);
  EXPECT_EQ(find(ByText("New Reminder")).size(), 1u);
  expectGoldens("reminders_road_creation_page");
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::features::cards::reminders
