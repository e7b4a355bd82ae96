// The image search through the whole app: the host sends "ui.SHOW_IMAGES"
// with eight web images from a loopback server and gets OK; the results
// carousel shows, a host NEXT scrolls it, a tap on the third card opens the
// detail list at that image, whose related images come from a TLS loopback
// back end (the app's HTTP agent loaded over a module whose clients trust its
// test certificate) and show on the page; the list takes the next NEXT, and the visit
// link opens the browser window with the image search as its source.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dockui/client/http/testing/trusting_http_agent.h"
#include "dockui/features/cards/image_search/detail_list_view.h"
#include "dockui/features/cards/image_search/detail_page.h"
#include "dockui/features/cards/image_search/image_carousel.h"
#include "dockui/features/cards/image_search/related_images.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::image_search {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ScreenNavigationArgs;
using ::orrindale::api::client_op::ui::ShowImagesArgs;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using features::testing::SolidPng;

// Three related images for the back end's answer, encoded by protoc; their
// pictures come from `server` (plain HTTP).
std::string RelatedAnswer(toolkit::testing::LoopbackServer& server) {
  const uint32_t colours[] = {0xFF8E24AA, 0xFF00ACC1, 0xFFF4511E};
  std::string text = "imageGroup { ";
  for (int i = 0; i < 3; ++i) {
    const std::string id = "rel" + std::to_string(i);
    const std::string path = "/" + id + ".png";
    server.route("GET", path,
                 toolkit::testing::Answer{.chunks = {SolidPng(300, 200, toolkit::Color(colours[i]), id + ".png")}});
    text += "image { uniqueId: \"" + id + "\" originalImage { url: \"" + server.url(path) +
            "\" width: 300 height: 200 } thumbnail { url: \"" + server.url(path) +
            "\" width: 300 height: 200 } [zorvet.common.images.ResultInfo.result] { referrerDocId: \"ref-" + id +
            "\" imageSourceUrl: \"https://related" + std::to_string(i) + ".example/\" pageTitle: \"Related fox " +
            std::to_string(i) + "\" siteTitle: \"related" + std::to_string(i) + ".example\" } } ";
  }
  static auto* protoc = new dockui::protocol::testing::ProtocTool();
  return protoc->encode("zorvet.plugins.images.related.RelatedImagesResponse", text + "}",
                        {"zorvet/plugins/images/related.proto", "zorvet/plugins/images.proto"});
}

class ImageSearchRoadTest : public features::testing::FeatureRoadTest {
 protected:
  void SetUp() override {
    // The app's HTTP services trust the related back end's test certificate.
    replacedAgents_[ferrane::http::vantle_io::agentId().id()] = [](const std::shared_ptr<ferrane::Broker>& broker) {
      return ferrane::http::testing::TrustingHttpAgentEntries(
          broker, toolkit::testing::TestCertificate::Shared().certificateFile());
    };
    FeatureRoadTest::SetUp();
  }
  // Eight results, their thumbnails served by the loopback server.
  ::orrindale::api::ClientOp ShowImages() {
    auto& server = loopbackServer("pictures");
    const uint32_t colours[] = {0xFF1A73E8, 0xFF34A853, 0xFFFBBC04, 0xFFEA4335};
    const std::pair<int, int> sizes[] = {{300, 200}, {200, 300}, {400, 200}, {240, 240}};
    ShowImagesArgs args;
    args.set_resulttype(ShowImagesArgs::WEB_SEARCH);
    for (int i = 0; i < 8; ++i) {
      const auto [w, h] = sizes[i % 4];
      const std::string name = "/result" + std::to_string(i) + ".png";
      server.route("GET", name,
                   toolkit::testing::Answer{.chunks = {SolidPng(w, h, toolkit::Color(colours[i % 4]), name.substr(1))}});
      auto* item = args.add_images();
      item->mutable_imageid()->set_encrypteddocid("doc" + std::to_string(i));
      item->mutable_thumbnail()->set_sourceurl(server.url(name));
      item->mutable_thumbnail()->set_width(w);
      item->mutable_thumbnail()->set_height(h);
      *item->mutable_image() = item->thumbnail();
      item->mutable_attribution()->set_sourcename("site" + std::to_string(i) + ".example");
      item->mutable_attribution()->set_sourcetitle("Red fox number " + std::to_string(i));
      item->mutable_attribution()->set_sourceurl("https://site" + std::to_string(i) + ".example/fox");
    }
    ::orrindale::api::ClientOp op;
    op.set_clientopname("ui.SHOW_IMAGES");
    auto* arg = op.mutable_args()->add_arg();
    arg->set_key("args");
    arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.ShowImagesArgs");
    arg->mutable_value()->set_protobufdata(args.SerializeAsString());
    return op;
  }
  void TearDown() override {
    ImageSearchSettings::set(ImageSearchSettings());
    FeatureRoadTest::TearDown();
  }
  bool logged(const std::string& text) const {
    for (const auto& record : logs_.records()) {
      if (record.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The number of related images on the built page of `docid` (-1: no such page).
  int relatedImagesOfPage(const std::string& docid) {
    for (toolkit::Element* element : find(ByType<ImageSearchDetailPage>())) {
      const auto& page = static_cast<const ImageSearchDetailPage&>(element->component()).args().page;
      if (page.primaryimage().data().imageid().encrypteddocid() == docid) return page.relatedimagelist().images_size();
    }
    return -1;
  }
  double carouselOffset() {
    auto cards = find(ByType<ImageSearchItemWidget>());
    if (cards.empty()) return -1;
    toolkit::ScrollPosition* position = toolkit::Scrollable::PositionOf(*cards.front());
    return position ? position->pixels() : -1;
  }
  toolkit::ScopedLogCapture logs_;
  toolkit::testing::LoopbackServer related_{
      toolkit::testing::LoopbackServer::Options{.certificate = &toolkit::testing::TestCertificate::Shared()}};
};

TEST_F(ImageSearchRoadTest, TheHostsResultsShowScrollAndOpenTheTappedImagesDetail) {
  ImageSearchSettings settings;
  settings.relatedImagesHost = "127.0.0.1:" + std::to_string(related_.port());
  ImageSearchSettings::set(settings);
  related_.route("GET", "/async/imgrel",
                 toolkit::testing::Answer{.chunks = {RelatedAnswer(loopbackServer("pictures"))}});
  std::string message;
  EXPECT_EQ(sendClientOp(ShowImages(), &message), ResponseCode::OK) << message;
  settle();
  ASSERT_TRUE(waitForPictures());
  EXPECT_FALSE(find(ByKey(toolkit::MakeValueKey("ImageSearchItem0"))).empty());
  EXPECT_TRUE(matchesGolden("image_search_road_results"));

  // NEXT moves the carousel by nine tenths of the screen.
  EXPECT_EQ(carouselOffset(), 0);
  ASSERT_TRUE(navigate(ScreenNavigationArgs::NEXT));
  EXPECT_EQ(carouselOffset(), 1152);
  ASSERT_TRUE(navigate(ScreenNavigationArgs::PREVIOUS));
  EXPECT_EQ(carouselOffset(), 0);

  // The third card opens the detail list at that image.
  tapAt(ByKey(toolkit::MakeValueKey("ImageSearchItem2")));
  advance(toolkit::Milliseconds(500));
  settle();
  advance(toolkit::Milliseconds(500));
  EXPECT_FALSE(find(ByType<DetailListPages>()).empty());

  // The page asks the related-images back end (a loopback server, so nothing
  // leaves the machine) for its image and shows the three it answers
  // in its related carousel.
  ASSERT_TRUE(waitForRequests(related_, 1));
  ASSERT_TRUE(waitReal([&] {
    binding_.pump();
    return relatedImagesOfPage("doc2") == 3;
  })) << "the shown page never got its related images";
  ASSERT_TRUE(waitReal([&] {
    binding_.pump();
    int asked = 0;
    for (const auto& request : loopbackServer("pictures").requests()) asked += request.path().rfind("/rel", 0) == 0;
    return asked >= 3;
  })) << "the related pictures were never asked for";
  ASSERT_TRUE(waitForPictures());
  for (const char* title : {"Related fox 0", "Related fox 1", "Related fox 2"}) {
    EXPECT_FALSE(find(ByText(title)).empty()) << title;
  }
  EXPECT_FALSE(logged("failed to fetch related images"));
  // Only the shown page and the neighbours the page view builds ask (a page
  // rebuilt while its first fetch runs may ask again).
  bool askedForTheShownImage = false;
  for (const auto& request : related_.requests()) {
    SCOPED_TRACE(request.target);
    askedForTheShownImage |= request.target.find("imgdet:doc2,") != std::string::npos;
    EXPECT_TRUE(request.target.find("imgdet:doc1,") != std::string::npos ||
                request.target.find("imgdet:doc2,") != std::string::npos ||
                request.target.find("imgdet:doc3,") != std::string::npos);
  }
  EXPECT_TRUE(askedForTheShownImage);
  EXPECT_TRUE(matchesGolden("image_search_road_detail"));

  // The detail list on top takes the host's NEXT: it pages to the next image
  // and reports the page it shows, which moves the results carousel under it
  // to that image.
  EXPECT_EQ(carouselOffset(), 0);
  ASSERT_TRUE(navigate(ScreenNavigationArgs::NEXT));
  EXPECT_FALSE(find(ByType<DetailListPages>()).empty());
  EXPECT_FALSE(find(ByText("Red fox number 3")).empty());
  EXPECT_EQ(carouselOffset(), 1080);

  // The attribution link reaches the deployment's browser window service,
  // which reads the image search as the request's source and stacks its
  // browser on the detail list (the test host has no native web view, so the
  // window closes again and its failure is only logged).
  tapAt(ByText("Visit: site3.example"));
  settle();
  EXPECT_TRUE(logged("open url request is from: IMAGE_SEARCH"));
  EXPECT_TRUE(
      logged("stacked surfaces: [SearchResultsControllerImpl, DetailListControllerImpl, BrowserControllerImpl]"));
  EXPECT_TRUE(logged("The browser window did not open"));
}

}  // namespace
}  // namespace dockui::features::cards::image_search
