// The visual punt through the whole app: the host sends
// "ui_native.SHOW_VOICE_DISAMBIGUATION_CARD" with a punt whose picture comes
// from a loopback server; the dispatcher answers and the punt shows.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "dockui/features/testing/feature_road.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op.pb.h"
#include "platform/toolkit/painting/testing/image_testing.h"

namespace dockui::features::cards::visual_punt {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ShowVoiceDisambiguationCardArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using features::testing::SolidPng;

// Uses the road fixture as it is. The client operation goes in as the host would send it, the
// dispatcher's answer is checked, and then the test waits for the picture's request and its
// loading before it compares the screen.
class VisualPuntRoadTest : public features::testing::FeatureRoadTest {};

TEST_F(VisualPuntRoadTest, TheHostsDisambiguationCardShowsThePuntWithItsPicture) {
  auto& server = loopbackServer("pictures");
  server.route("GET", "/photo.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "photo.png")}});
  ShowVoiceDisambiguationCardArgs args;
  args.mutable_visualpunt()->set_secondarytext("Sorry, I can't do that here");
  args.mutable_visualpunt()->set_primarytext("Try it on your phone");
  args.mutable_visualpunt()->mutable_image()->set_sourceurl(server.url("/photo.png"));
  ::orrindale::api::ClientOp op;
  op.set_clientopname("ui_native.SHOW_VOICE_DISAMBIGUATION_CARD");
  auto* arg = op.mutable_args()->add_arg();
  arg->set_key("args");
  // The bytes do not describe themselves; this name says which message they hold.
  arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ShowVoiceDisambiguationCardArgs");
  arg->mutable_value()->set_protobufdata(args.SerializeAsString());

  std::string message;
  // IGNORE is the answer expected when the card is shown; the message is printed only if another
  // code comes back.
  EXPECT_EQ(sendClientOp(op, &message), ResponseCode::IGNORE) << message;
  // Comes before the wait for the placeholder to go. Until the punt is built there is no
  // placeholder, and that wait would end at once with nothing shown.
  ASSERT_TRUE(waitForRequests(server, 1));
  // Frames move the virtual clock while the picture loads in real time.
  auto lastFrame = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitReal([&] {
    // Draws at most one frame per 50 ms of real time, so repeated polling during a slow load does
    // not run the virtual clock far ahead.
    if (std::chrono::steady_clock::now() - lastFrame < std::chrono::milliseconds(50)) return false;
    lastFrame = std::chrono::steady_clock::now();
    binding_.pump();
    return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
  }));
  advance(toolkit::Milliseconds(400));  // past the picture's fade-in
  EXPECT_EQ(find(ByText("Try it on your phone")).size(), 1u);
  EXPECT_EQ(find(ByText("Sorry, I can't do that here")).size(), 1u);
  EXPECT_TRUE(matchesGolden("visual_punt_road"));
}

}  // namespace
}  // namespace dockui::features::cards::visual_punt
