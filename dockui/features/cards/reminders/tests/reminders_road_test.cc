// The reminders end to end: the app under the fake host gets
// "ui.REMINDERS_DISPLAY" as the host sends it and shows the tabbed list, the
// detail page above it and the creation page, each against its golden.
#include <gtest/gtest.h>

#include <string>

#include "dockui/features/testing/feature_road.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "proto_text.h"

namespace dockui::features::reminders {
namespace {

using ::dockui::testing::ParseText;
using ::orrindale::api::ResponseCode;
using RemindersDisplayArgs = ::orrindale::api::client_op::ui::RemindersDisplayArgs;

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

TEST_F(RemindersRoadTest, TheListThenTheDetailPageThenTheCreationPage) {
  // The handler answers the default result, which the dispatcher reports as IGNORE.
  EXPECT_EQ(show(kAllReminders), ResponseCode::IGNORE);
  EXPECT_TRUE(matchesGolden("reminders_road_tabbed_list"));
  EXPECT_EQ(show(kSingleReminder), ResponseCode::IGNORE);
  EXPECT_TRUE(matchesGolden("reminders_road_detail_page"));
  EXPECT_EQ(show(kCreation), ResponseCode::IGNORE);
  EXPECT_TRUE(matchesGolden("reminders_road_creation_page"));
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::features::reminders
