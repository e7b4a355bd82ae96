// The media browse card through the whole app: the host sends
// "ui.SHOW_MEDIA_BROWSE" with a carousel of eight items whose pictures come
// from a loopback server; a tap on an item reaches the host as a touch query
// under the tap's interaction id; then a VERTICAL list of the same items.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "dockui/features/cards/media_browse/media_browse_card.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_input.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::media_browse {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ui::ShowMediaBrowseArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using features::testing::SolidPng;

class MediaBrowseRoadTest : public features::testing::FeatureRoadTest {
 protected:
  ::orrindale::api::ClientOp ShowMediaBrowse(const ShowMediaBrowseArgs& args) {
    ::orrindale::api::ClientOp op;
    op.set_clientopname("ui.SHOW_MEDIA_BROWSE");
    auto* arg = op.mutable_args()->add_arg();
    arg->set_key("args");
    arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.ShowMediaBrowseArgs");
    arg->mutable_value()->set_protobufdata(args.SerializeAsString());
    return op;
  }
  // Sends `args` and waits until `pictures` requests in all have reached the
  // server and every picture shows.
  void showCard(const ShowMediaBrowseArgs& args, toolkit::testing::LoopbackServer& server, size_t pictures) {
    std::string message;
    EXPECT_EQ(sendClientOp(ShowMediaBrowse(args), &message), ResponseCode::IGNORE) << message;
    ASSERT_TRUE(waitForRequests(server, pictures));
    // Frames move the virtual clock only every 50 ms of real time while the
    // pictures load.
    auto lastFrame = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitReal([&] {
      if (std::chrono::steady_clock::now() - lastFrame < std::chrono::milliseconds(50)) return false;
      lastFrame = std::chrono::steady_clock::now();
      binding_.pump();
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    advance(toolkit::Milliseconds(400));  // past the pictures' fade-in
  }
};

TEST_F(MediaBrowseRoadTest, TheHostsCarouselAndListShowAndATapReachesTheHost) {
  auto& server = loopbackServer("pictures");
  const char* colours[] = {"/red.png", "/green.png", "/blue.png", "/amber.png"};
  const uint32_t values[] = {0xFFD93025, 0xFF188038, 0xFF1A73E8, 0xFFF9AB00};
  for (int i = 0; i < 4; ++i) {
    server.route("GET", colours[i],
                 toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(values[i]), colours[i] + 1)}});
  }
  ShowMediaBrowseArgs args;
  args.set_title("Trending films");
  const char* titles[] = {"Northern Lights", "The Long Road", "Harbour", "Glass City",
                          "Quiet Hours",     "Small Wonders", "Tides",   "Last Light"};
  for (int i = 0; i < 8; ++i) {
    auto* item = args.add_items();
    item->set_title(titles[i]);
    item->set_formattedmetadata(std::to_string(2016 + i) + " · Drama");
    item->set_formattedduration(std::to_string(90 + i) + " min");
    item->mutable_image()->set_sourceurl(server.url(colours[i % 4]));
  }
  args.mutable_items(0)->add_mediabadge()->set_badgetype(::orrindale::api::core_types::MediaBadge::LIVE);

  showCard(args, server, 4);
  EXPECT_EQ(find(ByType<MediaBrowseCarousel>()).size(), 1u);
  EXPECT_EQ(find(ByText("Trending films")).size(), 1u);
  EXPECT_TRUE(matchesGolden("media_browse_road_carousel"));

  tapAt(ByText("The Long Road"));
  advance(toolkit::Milliseconds(600));
  const auto queries = hostRequests<::orrindale::api::SendVoicelessInteractionRequest>(
      shell::kFeaturesMethodChannel, "executeVoicelessInteraction");
  ASSERT_EQ(queries.size(), 1u);
  const auto& input = queries[0].interaction().fromclient().clientinput();
  EXPECT_EQ(input.clientinputname(), "ui.LIST_ITEM_SELECTION");
  ::orrindale::api::client_input::ListItemSelectionInput selection;
  ASSERT_TRUE(selection.ParseFromString(input.params().at("list_item_selection_input").protobufdata()));
  ASSERT_EQ(selection.offsets_size(), 1);
  EXPECT_EQ(selection.offsets(0), 1);
  EXPECT_EQ(queries[0].options().touchinteractionid().size(), 36u);

  args.set_uistyle(ShowMediaBrowseArgs::VERTICAL);
  args.set_title("Trending films, as a list");
  showCard(args, server, 0);  // the pictures may come from the image cache
  EXPECT_EQ(find(ByType<MediaBrowseList>()).size(), 1u);
  EXPECT_TRUE(matchesGolden("media_browse_road_vertical"));
}

}  // namespace
}  // namespace dockui::features::cards::media_browse
