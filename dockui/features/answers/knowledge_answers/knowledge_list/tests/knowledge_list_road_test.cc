// The knowledge list card through the whole app: the host sends
// "ui.SHOW_NATIVE_LIST_CARD" with five books whose covers a loopback server
// serves, the carousel shows, a screen navigation to the right moves it a
// page, and the same list without pictures shows as the vertical list.
#include <gtest/gtest.h>

#include "dockui/features/answers/knowledge_answers/knowledge_list/carousel_item.h"
#include "dockui/features/answers/knowledge_answers/knowledge_list/list_views.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/status.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "dockui/features/testing/pictures.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ScreenNavigationArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace ui = ::orrindale::api::core_types::ui;

class KnowledgeListRoadTest : public features::testing::FeatureRoadTest {
 protected:
  ::orrindale::api::ClientOp ShowListCard(const ShowListCardArgs& args) {
    ::orrindale::api::ClientOp op;
    op.set_clientopname("ui.SHOW_NATIVE_LIST_CARD");
    auto* arg = op.mutable_args()->add_arg();
    arg->set_key("args");
    arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.ShowListCardArgs");
    arg->mutable_value()->set_protobufdata(args.SerializeAsString());
    return op;
  }
  // Five novels; with `server`, each has a cover it serves.
  ShowListCardArgs Novels(toolkit::testing::LoopbackServer* server) {
    static const char* kTitles[] = {"Dune", "Emma", "Ulysses", "Beloved", "Middlemarch"};
    static const char* kColours[] = {"#1A73E8-#A142F4", "#E8710A-#F9AB00", "#188038-#12B5CB", "#D93025-#F439A0",
                                     "#5F6368-#DADCE0"};
    ShowListCardArgs args;
    args.set_title("Novels");
    args.set_subtitle("Classics");
    for (int i = 0; i < 5; ++i) {
      auto* item = args.add_items();
      item->set_title(kTitles[i]);
      item->set_subtitle("Novel");
      item->set_entitytoken(std::string("tok-") + kTitles[i]);
      item->mutable_knowledgeentitytypeinfo()->set_knowledgeentitytype(ui::KNOWLEDGE_ENTITY_TYPE_BOOK);
      if (server != nullptr) {
        const std::string path = "/cover" + std::to_string(i) + ".png";
        server->route("GET", path,
                      toolkit::testing::Answer{
                          .headers = {{"Content-Type", "image/png"}},
                          .chunks = {features::testing::GradientPng("road_cover" + std::to_string(i), kColours[i], 200, 300)}});
        item->mutable_image()->set_sourceurl(server->url(path));
        item->mutable_image()->set_width(200);
        item->mutable_image()->set_height(300);
      }
    }
    return args;
  }
  void waitForCovers() {
    ASSERT_TRUE(waitReal([&] {
      binding_.pump();
      return find(ByType<presenter::TLImageItem>()).size() >= 5 &&
             find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    settle();
  }
};

TEST_F(KnowledgeListRoadTest, TheCarouselShowsMovesAPageAndAListWithoutPicturesShowsVertically) {
  auto& server = loopbackServer("covers");
  std::string message;
  const auto code = sendClientOp(ShowListCard(Novels(&server)), &message);
  EXPECT_TRUE(code == ResponseCode::OK || code == ResponseCode::IGNORE) << code << ": " << message;
  ASSERT_TRUE(waitForRequests(server, 5));
  waitForCovers();
  ASSERT_EQ(find(ByType<HorizontalListView>()).size(), 1u);
  EXPECT_TRUE(matchesGolden("knowledge_list_road_carousel"));
  const double first = globalRect(ByText("Dune")).left;

  // A page to the right is more than five cards have: the carousel goes to its
  // end, the last card fully in view.
  ASSERT_TRUE(navigate(ScreenNavigationArgs::SCROLL_RIGHT));
  const double shift = first - globalRect(ByText("Dune")).left;
  EXPECT_NEAR(shift, 5 * 240 + 4 * 24 + 2 * 44 - 1280, 1);
  EXPECT_TRUE(matchesGolden("knowledge_list_road_carousel_page"));
  // Away from its start, BACK scrolls the carousel back instead of leaving it.
  // The carousel's page scroll puts the card it goes to 20 px from the edge.
  ASSERT_TRUE(navigate(ScreenNavigationArgs::BACK));
  EXPECT_NEAR(globalRect(ByText("Dune")).left, 20, 1) << "the first card leads again";

  const auto again = sendClientOp(ShowListCard(Novels(nullptr)), &message);
  EXPECT_TRUE(again == ResponseCode::OK || again == ResponseCode::IGNORE) << again << ": " << message;
  settle();
  EXPECT_TRUE(find(ByType<HorizontalListView>()).empty());
  ASSERT_EQ(find(ByType<VerticalListView>()).size(), 1u);
  EXPECT_EQ(find(ByText("Middlemarch")).size(), 1u);
  EXPECT_TRUE(matchesGolden("knowledge_list_road_vertical"));
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
