// The map of a place in the real page engine, across the whole app: the host
// shows a place, the detail view's controller is asked for the map, and the
// map page is painted by the engine. The maps script comes from a TLS
// loopback server (the engine trusts the test certificate's key only): a
// small stand-in that draws a marker in the middle of the map. When the
// page's engine goes away the page shows the reason; the next map shows the
// page again.
#include <gtest/gtest.h>

#include <string>

#include "dockui/features/answers/local_place/map_settings.h"
#include "dockui/features/answers/local_place/views/place_views.h"
#include "dockui/visualelements/web_content_flags.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "dockui/features/answers/knowledge_answers/tests/road_helpers.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using toolkit::testing::LoopbackServer;
using toolkit::testing::TestCertificate;

constexpr char kMapsKey[] = "road-key-7";
constexpr toolkit::Duration kEngineLimit = toolkit::Seconds(60);

// The maps script's stand-in: a map that paints the whole page pale green and
// a marker, a red disc 40 px across at the middle of the page, then the
// page's callback.
constexpr char kMapsScript[] = R"(
var query = new URLSearchParams(document.currentScript.src.split('?')[1]);
window.maps = {
  Map: function(element, options) {
    element.style.background = '#CEEAD6';
    this.element = element;
    this.fitBounds = function() {};
  },
  Marker: function(options) {
    var marker = document.createElement('div');
    marker.id = 'marker';
    marker.style.cssText = 'position:absolute;left:620px;top:380px;width:40px;height:40px;' +
                           'border-radius:20px;background:#D93025';
    options.map.element.appendChild(marker);
  },
  LatLngBounds: function() { this.extend = function() {}; },
};
window[query.get('callback')]();
)";

ShowLocalPlaceArgs Harbour() {
  ShowLocalPlaceArgs place;
  place.set_featureid("harbour-cafe");
  place.set_name("Harbour Cafe");
  place.set_category("Cafe");
  place.mutable_address()->set_formattedaddress("1 Quay Road");
  place.mutable_coordinates()->set_latitude(51.5);
  place.mutable_coordinates()->set_longitude(-0.125);
  return place;
}

class PlaceMapEngineRoadTest : public testing::KnowledgeRoadTest {
 protected:
  void SetUp() override {
    maps_.route("GET", "/maps/api/js",
                toolkit::testing::Answer{.headers = {{"Content-Type", "text/javascript; charset=utf-8"}},
                                         .chunks = {kMapsScript}});
    maps_.route("GET", "/css", toolkit::testing::Answer{.headers = {{"Content-Type", "text/css"}}, .chunks = {""}});
    // The engine resolves "localhost" only; the certificate names it.
    const std::string host = "https://localhost:" + std::to_string(maps_.port());
    platform::properties::Set(local_place::kMapsScriptHostProperty, host);
    platform::properties::Set(local_place::kMapsFontHostProperty, host);
    platform::properties::Set(local_place::kMapsApiKeyProperty, kMapsKey);
    // The maps host stands in for one on the internet: the engine trusts its
    // certificate by key and counts it as a public address (the page, HTML
    // text, has no secure origin and may not load from loopback addresses).
    toolkit::webview::SetWebEngineOptions({.trustedTestSpkiSha256 = TestCertificate::Shared().spkiSha256(),
                                           .publicTestEndpoints = {"127.0.0.1:" + std::to_string(maps_.port())}});
    KnowledgeRoadTest::SetUp();
    // The fake host offers no web views of its own: the app's own, painted by
    // the engine, serve the pages.
    namespace experiments = ::orrindale::ferrane::tidelantern::system::services::experiments;
    ferrane::Ref<experiments::RilkFlags> flags;
    (*flags.mutate()->mutable_flags())[visualelements::WebContentFlags::useJavaCorvaneImplementation().name()]
        .set_boolvalue(false);
    auto broker = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(
        ferrane::MakeAgentProvider("agent:knowledge_road.experiments"));
    auto overridden = experiments::RilkExperimentsServiceClient(broker).overrideRilkFlags(flags);
    settle();
    ASSERT_TRUE(overridden.isCompleted() && !overridden.hasError());
  }

  // Asks the detail view's controller for the map of `place`.
  void showMap(const ShowLocalPlaceArgs& place) {
    const auto details = viewsOnScreen<local_place::PlaceDetailView>();
    ASSERT_FALSE(details.empty());
    ASSERT_NE(details.back()->controller(), nullptr);
    auto asked = details.back()->controller()->showImmersiveMap(ferrane::Ref<ShowLocalPlaceArgs>(place));
    ASSERT_TRUE(waitReal([&] { return asked.isCompleted(); }, kEngineLimit));
    ASSERT_FALSE(asked.hasError()) << asked.error().text();
    settle();
  }

  // Runs until the screen shows the engine's painting of the marker (the web
  // view paints its page's latest snapshot).
  bool waitForMarker() {
    return waitEngine([&] { return renderRoot().pixel(640, 400) == toolkit::Color(0xFFD93025); });
  }

  size_t scriptRequests() const {
    size_t count = 0;
    for (const auto& request : maps_.requests()) count += request.path() == "/maps/api/js";
    return count;
  }

  LoopbackServer maps_{LoopbackServer::Options{.certificate = &TestCertificate::Shared()}};
};

TEST_F(PlaceMapEngineRoadTest, TheMapPagePaintedByTheEngineShowsItsErrorWhenTheEngineGoesAndThenAgain) {
  const ShowLocalPlaceArgs place = Harbour();
  sendOk(testing::PackedOp("ui.SHOW_LOCAL_PLACE", place));
  ASSERT_EQ(viewsOnScreen<local_place::PlaceDetailView>().size(), 1u);

  showMap(place);
  ASSERT_EQ(viewsOnScreen<local_place::HtmlView>().size(), 1u);
  ASSERT_TRUE(waitForMarker()) << "the engine never painted the map's marker";
  settle();
  ASSERT_EQ(scriptRequests(), 1u);
  for (const auto& request : maps_.requests()) {
    if (request.path() != "/maps/api/js") continue;
    EXPECT_NE(request.target.find(std::string("key=") + kMapsKey + "&"), std::string::npos) << request.target;
    EXPECT_NE(request.target.find("callback=initMap"), std::string::npos) << request.target;
  }
  EXPECT_EQ(activities().stacked, (std::vector<std::string>{"PlaceDetailViewControllerImpl", "HtmlViewControllerImpl"}));
  EXPECT_TRUE(matchesGolden("place_map_engine_road_map"));

  // The page's engine goes away: the page reports the failure and its reason shows.
  toolkit::webview::ShutDownWebEngine();
  ASSERT_TRUE(waitEngine([&] { return !find(ByText("Web content process terminated")).empty(); }))
      << "the failed page shows no reason";
  settle();
  EXPECT_NE(renderRoot().pixel(640, 400), toolkit::Color(0xFFD93025)) << "the error covers the dead page";
  EXPECT_TRUE(matchesGolden("place_map_engine_road_error"));

  // The next map starts a fresh engine and shows the page again.
  showMap(place);
  ASSERT_TRUE(waitForMarker()) << "the next map was not painted";
  settle();
  EXPECT_EQ(scriptRequests(), 2u);
  EXPECT_TRUE(matchesGolden("place_map_engine_road_map"));
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers

int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
