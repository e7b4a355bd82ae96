// The place answers through the whole app: the host sends
// "ui.SHOW_LOCAL_PLACE_LIST" with four restaurants whose photos a loopback
// server serves, the carousel shows and a screen navigation moves it; a tap on
// the second card opens its detail page, whose slideshow starts with the
// card's picture and slides the next photo in 20 s later; the rating's icon
// opens the about-ratings dialog; then the host sends "ui.SHOW_LOCAL_PLACE"
// for a place with a map image and a street view only.
#include <gtest/gtest.h>

#include <cctype>
#include <typeinfo>

#include "dockui/features/answers/local_place/screens/place_detail_page.h"
#include "dockui/features/answers/local_place/screens/place_list_page.h"
#include "dockui/features/answers/local_place/screens/slideshow.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/framework/broker.h"
#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "dockui/features/testing/pictures.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::local_place {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ScreenNavigationArgs;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

using features::testing::GradientPng;

// What `finder` matches on the detail page (the list stays below it).
toolkit::testing::Finder OnDetailPage(toolkit::testing::Finder finder) {
  return {[finder](const toolkit::Element& e) {
            if (!finder.matches(e)) return false;
            for (const toolkit::Element* up = e.parent(); up; up = up->parent()) {
              if (toolkit::testing::HasComponentType<PlaceDetailWidget>(*up)) return true;
            }
            return false;
          },
          finder.description + " on the detail page"};
}

toolkit::testing::Finder AboutRatingsIcon() {
  return {[](const toolkit::Element& e) {
            const auto* icon = dynamic_cast<const toolkit::Icon*>(&e.component());
            return icon && icon->args().icon.codePoint == 0xE88E;
          },
          "the about-ratings icon"};
}

class PlaceRoadTest : public features::testing::FeatureRoadTest {
 protected:
  template <class Args>
  ::orrindale::api::ClientOp Op(const std::string& name, const Args& args) {
    ::orrindale::api::ClientOp op;
    op.set_clientopname(name);
    auto* arg = op.mutable_args()->add_arg();
    arg->set_key("args");
    arg->mutable_value()->set_protobuftype(Args::descriptor()->full_name());
    arg->mutable_value()->set_protobufdata(args.SerializeAsString());
    return op;
  }
  void expectShown(const ::orrindale::api::ClientOp& op) {
    std::string message;
    const auto code = sendClientOp(op, &message);
    EXPECT_TRUE(code == ResponseCode::OK || code == ResponseCode::IGNORE) << code << ": " << message;
  }
  // A picture the loopback server serves; its address.
  std::string picture(const std::string& name, const std::string& colours, int width, int height) {
    auto& server = loopbackServer("photos");
    const std::string path = "/" + name + ".png";
    server.route("GET", path,
                 toolkit::testing::Answer{.headers = {{"Content-Type", "image/png"}},
                                          .chunks = {GradientPng("place_road_" + name, colours, width, height)}});
    return server.url(path);
  }
  PlaceArgs restaurant(const std::string& name, const std::vector<std::string>& colours) {
    PlaceArgs p;
    p.set_name(name);
    p.set_featureid("fid-" + name);
    p.set_categoricaltype(PlaceArgs::DINING);
    p.set_category("Bakery");
    p.set_pricelevel("$$");
    p.set_distance("1.2 km");
    p.set_rating(4.5);
    p.set_numreviews(1234);
    p.mutable_address()->set_formattedaddress("600 Guerrero St");
    p.mutable_detailedopeninghours()->mutable_currentstatus()->set_rawtext("Open now");
    for (size_t i = 0; i < colours.size(); ++i) {
      std::string id;
      for (char c : name) id += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '_';
      auto* image = p.add_imageitems()->mutable_image();
      image->set_sourceurl(picture(id + std::to_string(i), colours[i], 448, 250));
      image->set_width(448);
      image->set_height(250);
    }
    return p;
  }
  // Frames enough for a new page to build, without waiting for it to settle:
  // its pictures' placeholders pulse until the loopback server's answers
  // arrive in real time, so a settle here could run out of frames first.
  void showPage() { advance(toolkit::Milliseconds(500)); }
  SlideshowWidgetState& slideshow() {
    return static_cast<SlideshowWidgetState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<SlideshowWidget>())).state());
  }
};

TEST_F(PlaceRoadTest, FromTheCarouselToADetailPageAndAPlaceWithAMapAndAStreetView) {
  PlaceListArgs list;
  list.set_answertype(PlaceListArgs::CATEGORICAL);
  const std::vector<std::pair<std::string, std::vector<std::string>>> places = {
      {"Tartine Bakery", {"#F9AB00-#E37400", "#FDD663-#F9AB00"}},
      {"Arsicault Bakery", {"#1A73E8-#174EA6", "#A142F4-#681DA8", "#12B5CB-#098591"}},
      {"Jane on Larkin", {"#34A853-#0D652D"}},
      {"Mister Jiu's", {"#EA4335-#A50E0E"}}};
  for (const auto& [name, colours] : places) *list.add_items()->mutable_place() = restaurant(name, colours);
  expectShown(Op("ui.SHOW_LOCAL_PLACE_LIST", list));
  ASSERT_TRUE(waitForPictures());
  ASSERT_EQ(find(ByType<PlaceListWidget>()).size(), 1u);
  ASSERT_EQ(find(ByType<PlaceCarouselItem>()).size(), 4u);
  EXPECT_TRUE(matchesGolden("place_road_list"));

  // SCROLL_RIGHT moves the carousel on.
  const double first = globalRect(ByKey(toolkit::MakeValueKey("place_title_0"))).left;
  ASSERT_TRUE(navigate(ScreenNavigationArgs::SCROLL_RIGHT));
  EXPECT_LT(globalRect(ByKey(toolkit::MakeValueKey("place_title_0"))).left, first - 100);

  // The second card opens its detail page, the card's picture standing for the first photo.
  tapAt(ByKey(toolkit::MakeValueKey("place_title_1")));
  showPage();
  ASSERT_TRUE(waitForPictures());
  ASSERT_EQ(find(ByType<PlaceDetailWidget>()).size(), 1u);
  EXPECT_EQ(find(OnDetailPage(ByText("Arsicault Bakery"))).size(), 1u);
  const std::string cardPicture = slideshow().heroUrl();
  EXPECT_NE(cardPicture.find("arsicault_bakery0"), std::string::npos) << cardPicture;
  advance(toolkit::Seconds(2));
  EXPECT_TRUE(matchesGolden("place_road_detail"));

  // 20 s later the second photo has slid in.
  advance(toolkit::Seconds(20));
  settle();
  EXPECT_EQ(slideshow().currentImageIndex(), 1);
  EXPECT_TRUE(slideshow().heroUrl().empty());
  EXPECT_NE(slideshow().currentImageUrl().find("arsicault_bakery1"), std::string::npos);

  // The rating's icon opens the about-ratings dialog; "Ok" closes it.
  tapAt(OnDetailPage(AboutRatingsIcon()));
  settle();
  ASSERT_EQ(find(ByText("Learn more")).size(), 1u);
  tapAt(ByText("Ok"));
  settle();
  EXPECT_TRUE(find(ByText("Learn more")).empty());

  // A place without photos, with a map image and a street view.
  PlaceArgs museum;
  museum.set_name("Mission Dolores Museum");
  museum.set_featureid("fid-museum");
  museum.set_category("Museum");
  museum.set_distance("0.8 km");
  museum.mutable_address()->set_formattedaddress("3321 16th St");
  museum.set_description("The oldest surviving building in the city, with its garden cemetery.");
  museum.mutable_maplocationimage()->set_sourceurl(picture("map", "#CEEAD6-#81C995", 444, 344));
  museum.mutable_streetviewparams()->mutable_panothumbnail()->set_sourceurl(picture("pano", "#AECBFA-#669DF6", 210, 344));
  expectShown(Op("ui.SHOW_LOCAL_PLACE", museum));
  showPage();
  ASSERT_TRUE(waitForPictures());
  advance(toolkit::Seconds(2));
  ASSERT_EQ(find(ByType<PlaceDetailWidget>()).size(), 1u);
  EXPECT_EQ(find(OnDetailPage(ByText("Mission Dolores Museum"))).size(), 1u);
  EXPECT_TRUE(find(ByType<SlideshowWidget>()).empty());
  EXPECT_EQ(find(ByType<presenter::internal::ImageHolder>()).size(), 2u);
  EXPECT_TRUE(matchesGolden("place_road_map_and_street_view"));
  for (const std::string& error : uncaught_) ADD_FAILURE() << error;
}

}  // namespace
}  // namespace dockui::features::answers::local_place
