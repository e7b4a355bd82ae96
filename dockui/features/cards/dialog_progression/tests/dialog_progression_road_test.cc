// The dialog progression card through the whole app: the host sends three
// PROMPT turns of "ui.SHOW_DIALOG_PROGRESSION", then COMPLETE with a banner
// from a loopback server; one card follows them and the completed screen is
// captured at 2.55 s.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "dockui/features/testing/feature_road.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op.pb.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::dialog_progression {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ShowDialogProgressionArgs;
using toolkit::testing::ByText;
using features::testing::SolidPng;

// The loopback server, the virtual clock and the golden check come from the base fixture; this
// class adds only the way a turn is packed.
class DialogProgressionRoadTest : public features::testing::FeatureRoadTest {
 protected:
  // Takes the arguments in protobuf text format, so a test can join a state, a title and a list of
  // entries as plain strings before they are parsed.
  void sendTurn(const std::string& text) {
    ::orrindale::api::ClientOp op;
    op.set_clientopname("ui.SHOW_DIALOG_PROGRESSION");
    auto* arg = op.mutable_args()->add_arg();
    arg->set_key("args");
    arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ShowDialogProgressionArgs");
    // The message travels as serialized bytes beside its full type name, so a field name that the
    // text parser does not know fails here and not in the app.
    arg->mutable_value()->set_protobufdata(dockui::protocol::testing::ParseText<ShowDialogProgressionArgs>(text).SerializeAsString());
    std::string message;
    EXPECT_EQ(sendClientOp(op, &message), ResponseCode::IGNORE) << message;
  }
};

TEST_F(DialogProgressionRoadTest, ThreePromptTurnsThenCompletionShowOneCardWithItsBanner) {
  auto& server = loopbackServer("banner");
  server.route("GET", "/banner.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "banner.png")}});
  const std::string entries[] = {
      R"pb(dialogEntry { icon: "AlarmTime" placeholder: "What time?" }
           dialogEntry { icon: "AlarmLabel" placeholder: "Label?" })pb",
      R"pb(dialogEntry { icon: "AlarmTime" textContent: "7:00 AM" }
           dialogEntry { icon: "AlarmLabel" placeholder: "Label?" })pb",
      R"pb(dialogEntry { icon: "AlarmTime" textContent: "7:00 AM" }
           dialogEntry { icon: "AlarmLabel" textContent: "Wake up" })pb"};
  for (const std::string& turn : entries) {
    // Text format needs no separators beyond white space, so the space after the title is enough
    // to join the entries to it.
    sendTurn("state: PROMPT dialogTitle: \"New alarm\" " + turn);
    // A row's text change has settled by 550 ms in the view test, so after 600 ms each turn starts
    // from rows at rest.
    advance(toolkit::Milliseconds(600));
  }
  // Only the third turn carries this text, so one match shows that the last entries reached the
  // screen, and reached it once.
  EXPECT_EQ(find(ByText("Wake up")).size(), 1u);
  sendTurn("state: COMPLETE dialogTitle: \"Alarm set\" bannerUrl: \"" + server.url("/banner.png") + "\" " + entries[2]);
  // The request must have arrived before the wait below makes sense; without it the golden would
  // be compared with a card that has no banner picture.
  ASSERT_TRUE(waitForRequests(server, 1));
  // Frames move the virtual clock while the banner loads in real time.
  const auto start = std::chrono::steady_clock::now();
  // The condition pumps a frame at each poll and holds only after 300 ms of real time, so a
  // picture that arrives meanwhile can enter the tree.
  ASSERT_TRUE(waitReal([&] {
    binding_.pump();
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
  }));
  // This comes on top of the frames pumped above and takes the completion past 1950 ms, where the
  // view test still finds the title grey.
  advance(toolkit::Milliseconds(2550));
  EXPECT_EQ(find(ByText("Alarm set")).size(), 1u);
  EXPECT_TRUE(matchesGolden("dialog_progression_road"));
}

}  // namespace
}  // namespace dockui::features::cards::dialog_progression
