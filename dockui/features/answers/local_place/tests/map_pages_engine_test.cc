// The map and street-view pages in the real page engine, served by a
// loopback server together with a stand-in of the maps script (which records
// what the page asks of it) and of the font host.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "dockui/features/answers/immersive_map/map_url.h"
#include "dockui/features/answers/local_place/map_page.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"

namespace dockui::features::answers::local_place {
namespace {

using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using toolkit::webview::PlatformWebView;
using toolkit::webview::WebViewController;

// Bounds one wait, not a whole test: showPage alone can go through three such waits.
constexpr toolkit::Duration kLimit = toolkit::Seconds(60);

// Records the map, marker, bounds and panorama the page makes, and calls the
// page's callback as the maps script does once it has loaded.
constexpr char kMapsScript[] = R"(
window.made = {};
var query = new URLSearchParams(document.currentScript.src.split('?')[1]);
made.key = query.get('key');
var maps = {
  Map: function(element, options) {
    made.element = element.id; made.options = options;
    this.fitBounds = function(bounds) { made.fitted = bounds.points; };
  },
  Marker: function(options) { made.marker = options.position; },
  LatLngBounds: function() { this.points = []; this.extend = function(p) { this.points.push(p); }; },
  StreetViewPanorama: function(element, options) { made.element = element.id; made.pano = options.position; },
};
window[query.get('callback')]();
made.done = true;
)";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error; a page made from it has no maps script, so the mistake shows up as showPage
// running into its limit.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names the charset in the header so that texts are decoded as UTF-8, and sends the whole body as
// a single chunk.
Answer Text(std::string type, std::string body) {
  return Answer{.headers = {{"Content-Type", type + "; charset=utf-8"}}, .chunks = {std::move(body)}};
}

// One server plays every host the pages talk to, and one web view lasts for a whole test: the
// first showPage creates it and later calls load another address into it.
class MapPagesEngineTest : public toolkit::testing::WidgetTest {
 protected:
  // The script and stylesheet routes must exist before the first page loads, because a page asks
  // for them while it is loading.
  void SetUp() override {
    server_.route("GET", "/maps/api/js", Text("text/javascript", kMapsScript));
    server_.route("GET", "/css", Text("text/css", ""));
    // The plain http addresses are written straight into the struct. MapPageSettingsFromDeployment
    // would refuse them, as it accepts https hosts only.
    settings_.fontHost = local("");
    settings_.mapsScriptHost = local("");
    settings_.mapsApiKey = "test-key_1";
  }

  // The engine resolves "localhost" only.
  std::string local(const std::string& path) const {
    return "http://localhost:" + std::to_string(server_.port()) + path;
  }

  // Serves `page` at `path`, shows it and waits until the maps script ran.
  void showPage(const std::string& path, std::string page) {
    // The route has to be added before loadUrl asks for it.
    server_.route("GET", path, Text("text/html", std::move(page)));
    // An empty controller_ means that no web view was shown yet. The controller arrives through a
    // callback, so the isolate has to run before it can be used.
    if (!controller_) {
      show(toolkit::Make<PlatformWebView>(PlatformWebView::Params{
          .onWebViewCreated = [this](WebViewController c) { controller_.emplace(c); },
          .javascriptMode = toolkit::webview::JavascriptMode::kUnrestricted,
      }));
      ASSERT_TRUE(isolate_.runUntil([&] { return controller_.has_value(); }, kLimit));
    }
    auto loading = controller_->loadUrl(local(path));
    // A failed ASSERT leaves showPage only; the calling test goes on to its own checks.
    ASSERT_TRUE(isolate_.runUntil([&] { return loading.isCompleted(); }, kLimit));
    ASSERT_FALSE(loading.hasError()) << loading.error().text();
    // A completed load does not by itself show that the maps script ran to its end, so the flag
    // set on the script's last line is polled. The double negation gives false, not undefined,
    // while the object does not exist yet.
    ASSERT_TRUE(isolate_.runUntil([&] { return eval("!!(window.made && made.done)") == "true"; }, kLimit))
        << path << " never ran the maps script";
  }

  // The JSON text of `script`'s value in the page.
  std::string eval(const std::string& script) {
    // A timeout or a script error comes back as empty text. That cannot be mistaken for an empty
    // JavaScript string, whose JSON text is two quote characters.
    auto value = controller_->evaluateJavascript(script);
    if (!isolate_.runUntil([&] { return value.isCompleted(); }, kLimit) || value.hasError()) return "";
    return value.value();
  }
  // Empty text is not valid JSON, so a failed evaluation makes parse throw and cannot pass as a
  // null value.
  nlohmann::json evalJson(const std::string& script) { return nlohmann::json::parse(eval(script)); }

  LoopbackServer server_;
  std::optional<WebViewController> controller_;
  MapPageSettings settings_;
};

// The overlay's texts and its computed visibility.
constexpr char kOverlay[] =
    "({name: document.getElementById('name').textContent,"
    " address: document.getElementById('address').textContent,"
    " visibility: getComputedStyle(document.getElementById('overlay')).visibility})";

TEST_F(MapPagesEngineTest, BothMapPagesShowTheEscapedTextsAndTheOverlayOnlyWithOne) {
  struct Case {
    const char* label;
    std::optional<std::string> name;
    std::optional<std::string> address;
    const char* visibility;
  };
  // An empty name without an address must hide the overlay just as two missing texts do.
  const Case cases[] = {
      {"both", std::string("Fish & <Chips> \"Quay\" 'n' more"), std::string("1 <Harbour> Road"), "visible"},
      {"address only", std::nullopt, std::string("1 Harbour Road"), "visible"},
      {"empty name, no address", std::string(""), std::nullopt, "hidden"},
      {"neither", std::nullopt, std::nullopt, "hidden"},
  };
  const std::optional<MapLocation> center = MapLocation{51.5, -0.125};
  const std::string asset = ReadFile(LOCAL_PLACE_ASSET_FOLDER "/assets/immersive_maps.html");
  int page = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The settings go into the raw asset first, then the place's texts, and the frame goes around
    // the result last.
    const std::string assetPage = FullHtml(
        FillMapPage(FillPageSettings(asset, settings_), c.name, c.address, MapAssignVariables(center, {}, {})),
        settings_.fontHost);
    // MapHtml takes the address before the center and the name after it, while FillMapPage takes
    // the name first. Missing texts are passed as empty strings, which must give the same page
    // behaviour.
    const std::string embeddedPage = immersive_map::MapHtml(c.address.value_or(""), center, c.name.value_or(""),
                                                            std::nullopt, std::nullopt, settings_);
    for (const std::string& html : {assetPage, embeddedPage}) {
      // Four cases with two pages each use the paths /page0 to /page7. A path of its own keeps a
      // page from being confused with one loaded earlier.
      showPage("/page" + std::to_string(page++), html);
      const auto overlay = evalJson(kOverlay);
      // textContent decodes entities and leaves out HTML comments. An escaped name therefore reads
      // back exactly as given, and an unfilled name placeholder, being a comment, reads as empty.
      EXPECT_EQ(overlay["name"], c.name.value_or(""));
      EXPECT_EQ(overlay["address"], c.address.value_or(""));
      EXPECT_EQ(overlay["visibility"], c.visibility);
      // Both sides are compared as parsed JSON, so the order of the keys and the spacing do not
      // matter.
      EXPECT_EQ(evalJson("made.options"),
                nlohmann::json::parse(R"({"center":{"lat":51.5,"lng":-0.125},"zoom":12,"zoomControl":false,)"
                                      R"("mapTypeControl":false,"streetViewControl":false})"));
      EXPECT_EQ(evalJson("made.key"), "test-key_1");
      EXPECT_EQ(evalJson("made.element"), "map");
    }
  }
}

TEST_F(MapPagesEngineTest, TheMapFitsBothCornersOnlyWhenItHasBoth) {
  const std::string asset = ReadFile(LOCAL_PLACE_ASSET_FOLDER "/assets/immersive_maps.html");
  const MapLocation center{1, 2}, northEast{1.5, 2.5}, southWest{0.5, 1.5};
  struct Case {
    std::optional<MapLocation> southWest;
    const char* fitted;
  };
  const Case cases[] = {{southWest, R"([{"lat":1.5,"lng":2.5},{"lat":0.5,"lng":1.5}])"}, {std::nullopt, "null"}};
  int page = 0;
  for (const auto& c : cases) {
    const std::string html = FullHtml(
        FillMapPage(FillPageSettings(asset, settings_), std::string("Place"), std::nullopt,
                    MapAssignVariables(center, northEast, c.southWest)),
        settings_.fontHost);
    showPage("/corners" + std::to_string(page++), html);
    // undefined has no JSON form, so a map that was never fitted is turned into null before the
    // comparison.
    EXPECT_EQ(eval("made.fitted === undefined ? null : made.fitted"), c.fitted);
    // The initial zoom is passed in both cases, also when the bounds are fitted afterwards.
    EXPECT_EQ(eval("made.options.zoom"), "12");
  }
}

TEST_F(MapPagesEngineTest, TheStreetViewShowsThePanoramaAtTheCenterUnderTheNameOrNoTitle) {
  const std::string asset = ReadFile(LOCAL_PLACE_ASSET_FOLDER "/assets/immersive_street_view.html");
  MapModel model;
  model.name = "<Quay> & \"Pier\"";
  model.center = MapLocation{51.5, -0.125};
  // Unlike the map test, the whole model goes into the fill function, which takes the name, the
  // center and the key from its arguments.
  showPage("/street", FullHtml(FillStreetViewPage(FillPageSettings(asset, settings_), model, settings_.mapsApiKey),
                               settings_.fontHost));
  EXPECT_EQ(evalJson("document.getElementById('name').textContent"), *model.name);
  EXPECT_EQ(evalJson("getComputedStyle(document.getElementById('title')).visibility"), "visible");
  EXPECT_EQ(evalJson("made.pano"), nlohmann::json::parse(R"({"lat":51.5,"lng":-0.125})"));
  EXPECT_EQ(evalJson("made.key"), "test-key_1");

  // Only the name goes away; the center stays in the model, so the second page must hide its title
  // and still make the same panorama.
  model.name.reset();
  showPage("/street-unnamed",
           FullHtml(FillStreetViewPage(FillPageSettings(asset, settings_), model, settings_.mapsApiKey),
                    settings_.fontHost));
  EXPECT_EQ(evalJson("getComputedStyle(document.getElementById('title')).visibility"), "hidden");
  EXPECT_EQ(evalJson("made.pano"), nlohmann::json::parse(R"({"lat":51.5,"lng":-0.125})"));
}

}  // namespace
}  // namespace dockui::features::answers::local_place

// The tests run through the engine's own runner and not through the stock gtest main, since they
// need a live page engine.
int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
