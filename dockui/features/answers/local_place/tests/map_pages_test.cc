/*
 * Builds the map and street-view page bodies from assets fetched through the toolkit service, with
 * two different services behind the name agent:skein. One fixture provides a fake whose assets the
 * tests write themselves, for short templates and missing assets. The other provides the real
 * service over this folder's page assets, to show that the shipped templates and the fill code
 * agree. In both, a client made for agent:places is handed to the page builders, whose futures the
 * tests then run to completion.
 */
#include "dockui/features/answers/local_place/map_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/client/testing/fake_skein_service.h"
#include "dockui/client/skein_service.h"
#include "platform/toolkit/localization/asset_bundle.h"

namespace dockui::features::answers::local_place {
namespace {

namespace skein = ::orrindale::ferrane::services::skein_service::proto;
using StringRef = ::ferrane::Ref<google::protobuf::StringValue>;
using ::ferrane::client::testing::FakeSkeinService;

// Sets the key alone; the hosts keep the defaults of MapPageSettings.
MapPageSettings Settings() {
  MapPageSettings settings;
  settings.mapsApiKey = "KEY";
  return settings;
}

class MapPagesTest : public shell::testing::AgentsTest {
 protected:
  // The fake is provided before it holds any asset. The tests write to it afterwards through the
  // same shared pointer.
  void SetUp() override { provide("agent:skein", skein::SkeinServiceDescriptor::instance(), skein_); }
  void TearDown() override { endAgents(); }
  skein::SkeinServiceClient client() { return skein::SkeinServiceClient(agent("agent:places")); }

  std::shared_ptr<FakeSkeinService> skein_ = std::make_shared<FakeSkeinService>();
};

TEST_F(MapPagesTest, BothPagesComeFromTheirAssetsFilled) {
  // The two pages mark their placeholders differently: the map page with HTML comments, the
  // street-view page with double underscores. Each template has to use the style of its own
  // builder.
  skein_->assets[kMapPageAsset] = "<p><!--PLACE_NAME--></p><i><!--OVERLAY_VISIBILITY--></i><!--ASSIGN_VARIABLES-->";
  skein_->assets[kStreetViewPageAsset] = "<p>__PLACE_NAME__</p>__ASSIGN_VARIABLES__k=__MAPS_API_KEY__";
  MapModel model;
  model.name = "A<B";
  model.center = MapLocation{1, 2.5};
  // The model has no address, and the name alone turns the visibility to visible.
  EXPECT_EQ(toolkit::RunUntilComplete(htmlBodyForMaps(client(), model, Settings())),
            "<p>A&lt;B</p><i>visible</i>center={lat:1.0,lng:2.5};\n");
  EXPECT_EQ(toolkit::RunUntilComplete(htmlBodyForStreetView(client(), model, Settings())),
            "<p>A&lt;B</p>center={lat:1.0,lng:2.5};\nk=KEY");
}

TEST_F(MapPagesTest, AMissingAssetFailsThePage) {
  // No asset was added, so the builder's request has nothing to find.
  auto page = htmlBodyForMaps(client(), MapModel{}, Settings());
  isolate_.runUntilIdle();
  // Asserting completion first tells a page that never finishes from one that fails.
  ASSERT_TRUE(page.isCompleted());
  EXPECT_TRUE(page.hasError());
  auto street = htmlBodyForStreetView(client(), MapModel{}, Settings());
  isolate_.runUntilIdle();
  ASSERT_TRUE(street.isCompleted());
  EXPECT_TRUE(street.hasError());
}

// The app's asset bundle, over this folder's page assets, behind the real
// toolkit service.
class AppAssetsTest : public shell::testing::AgentsTest {
 protected:
  void SetUp() override {
    // The asset folder is a static setting of the bundle that outlives the test, so the earlier
    // value is kept for TearDown to put back.
    previousFolder_ = toolkit::RootAssetBundle::AssetFolder();
    toolkit::RootAssetBundle::SetAssetFolder(LOCAL_PLACE_ASSET_FOLDER);
    provide("agent:skein", skein::SkeinServiceDescriptor::instance(),
            ::ferrane::client::SkeinServiceImpl::create(toolkit::RootAssetBundle::Instance(), window_));
  }
  void TearDown() override {
    // The agents end first, so that the service is no longer in use when the folder changes back.
    endAgents();
    toolkit::RootAssetBundle::SetAssetFolder(previousFolder_);
  }
  skein::SkeinServiceClient client() { return skein::SkeinServiceClient(agent("agent:places")); }

  toolkit::Window window_{{1280, 800}, 1.0};
  std::string previousFolder_;
};

// What `xmllint --html` says of `page`; empty when it is clean.
std::string HtmlComplaints(const std::string& page) {
  const systest::ToolResult lint = systest::RunTool({"xmllint", "--html", "--noout", "-"}, page);
  std::string complaints = lint.out + lint.err;
  // A run that fails without printing anything would otherwise return empty text and look like a
  // clean page.
  if (!lint.ok()) complaints += "(xmllint failed)";
  return complaints;
}

TEST_F(AppAssetsTest, BothPagesComeFromTheAppsAssetsWithEveryPlaceholderFilledAndWellFormed) {
  MapModel model;
  model.name = "Fish & <Chips>";
  model.address = "1 Harbour Road";
  // Every field the pages can show is set, because a missing text leaves its placeholder standing
  // and would fail the search below.
  model.center = MapLocation{51.5, -0.125};
  model.northEast = MapLocation{51.6, -0.1};
  model.southWest = MapLocation{51.4, -0.2};
  const std::string map = toolkit::RunUntilComplete(htmlBodyForMaps(client(), model, Settings()));
  const std::string street = toolkit::RunUntilComplete(htmlBodyForStreetView(client(), model, Settings()));
  for (const std::string& body : {map, street}) {
    // Both placeholder styles are searched for in both bodies, so a placeholder written in the
    // wrong style for its page is found too.
    for (const char* placeholder : {"<!--PLACE_NAME-->", "<!--PLACE_ADDRESS-->", "<!--OVERLAY_VISIBILITY-->",
                                    "<!--ASSIGN_VARIABLES-->", "__PLACE_NAME__", "__ASSIGN_VARIABLES__",
                                    "__MAPS_API_KEY__", "__MAPS_SCRIPT_HOST__", "__FONT_HOST__"}) {
      EXPECT_EQ(body.find(placeholder), std::string::npos) << placeholder;
    }
    EXPECT_NE(body.find("Fish &amp; &lt;Chips&gt;"), std::string::npos);
    EXPECT_NE(body.find("center={lat:51.5,lng:-0.125};"), std::string::npos);
    EXPECT_NE(body.find("'KEY'"), std::string::npos);
    // The builders return a body without its frame, so the frame is added before xmllint sees the
    // page.
    EXPECT_EQ(HtmlComplaints(FullHtml(body, "https://fonts.example.test")), "");
  }
  // The corners and the overlay are checked on the map page alone.
  EXPECT_NE(map.find("southWest={lat:51.4,lng:-0.2};"), std::string::npos);
  EXPECT_NE(map.find("visibility: visible;"), std::string::npos);
}

TEST_F(AppAssetsTest, WithoutTheAssetsBothPageBuildersFailWithTheMissingAsset) {
  const systest::TempDir empty("no_place_assets");
  // Replaces the folder chosen in SetUp; TearDown still restores the one from before the test. The
  // empty folder exists until the test returns, after both builders have run.
  toolkit::RootAssetBundle::SetAssetFolder(empty.path());
  auto map = htmlBodyForMaps(client(), MapModel{}, Settings());
  auto street = htmlBodyForStreetView(client(), MapModel{}, Settings());
  isolate_.runUntilIdle();
  ASSERT_TRUE(map.isCompleted() && street.isCompleted());
  ASSERT_TRUE(map.hasError() && street.hasError());
  // The message names the asset asked for, which shows that each builder failed on its own page
  // and not on a shared step.
  EXPECT_NE(map.error().text().find("Unable to load asset: \"assets/immersive_maps.html\""), std::string::npos)
      << map.error().text();
  EXPECT_NE(street.error().text().find("assets/immersive_street_view.html"), std::string::npos)
      << street.error().text();
}

}  // namespace
}  // namespace dockui::features::answers::local_place
