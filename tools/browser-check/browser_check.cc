// browser_check <out_dir> <asset_dir> <page.html>: the browser window's own
// pages at 1280 × 800 in the light and the dark theme, for a person to look
// at: the blocked-site page as it shows while family settings turn websites
// off (<out_dir>/browser_blocked_{light,dark}.png), the report menu
// (report_menu_{light,dark}.png) and the confirmation of a report of a page
// that promotes terrorism (report_confirm_{light,dark}.png), and the browser
// screen around a loaded page: its header (browser_window_page_*), zoomed to
// 125 % with the zoom menu open (browser_window_zoom_*) and reading aloud with
// the player overlay up (browser_window_read_aloud_*). Pictures are read from
// <asset_dir> (the app's gathered assets).
//
// The page area shows <page.html> as the page engine paints it, through the
// screen's own portal: zoomed by the browser window's page script, and
// highlighted by the read-aloud page script playing its first paragraph (its
// web service and audio answered inside the page, so that nothing leaves the
// machine). The page comes to the engine from a loopback server, as the engine
// shows no local files. Without the engine the tool says so in one line and the page
// area stays empty.
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "dockui/browser/controller/browser_window_utils.h"
#include "dockui/browser/pages/browser_blocked_view.h"
#include "dockui/browser/pages/report_views.h"
#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "dockui/browser/view/browser_view.h"
#include "dockui/client/portals.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "orrindale/ferrane/client/core/impl/impl.pb.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

namespace presenter = dockui::presenter;
namespace portals = ::orrindale::ferrane::client::core::portals;
using toolkit::webview::ScriptWorld;
using toolkit::webview::WebViewController;

// Every wait on the engine is bounded, generously for a loaded machine.
constexpr toolkit::Duration kEngineLimit = toolkit::Seconds(60);
// The world the app's page scripts run in: the page's document, not its globals.
const ScriptWorld kScriptWorld = ScriptWorld::Isolated("browser_check");
// Where the read-aloud page script reports that the page is prepared.
constexpr char kReadAloudPreloadedChannel[] =
    "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_OnPreloaded";

// Shows every view handle as one web view of the page engine loading `url`:
// the page the screen's portal asks for.
class PageService final : public ferrane::client::PortalServiceInternal {
 public:
  explicit PageService(std::string url) : url_(std::move(url)) {}
  bool supports(const ferrane::Ref<portals::ViewHandle>&) override { return true; }
  toolkit::ComponentRef buildPortalWidget(const ferrane::Ref<portals::ViewHandle>&) override {
    namespace wv = toolkit::webview;
    return toolkit::Make<wv::PlatformWebView>(wv::PlatformWebView::Params{
        .onWebViewCreated = [this](WebViewController c) { controller.emplace(c); },
        .javascriptMode = wv::JavascriptMode::kUnrestricted,
        .javascriptChannels = {{kReadAloudPreloadedChannel, [this](const wv::JavascriptMessage&) { preloaded = true; },
                                kScriptWorld}},
        .onPageFinished = [this](const std::string&) { finished = true; },
        .onWebResourceError = [this](const wv::WebResourceError& e) { error = e.description; },
        .initialUrl = url_});
  }
  void setRoot(const std::shared_ptr<PortalServiceInternal>&) override {}

  std::optional<WebViewController> controller;
  bool finished = false;
  bool preloaded = false;  // the read-aloud page script has the service's answer
  std::optional<std::string> error;

 private:
  std::string url_;
};

// Runs `script` in the page scripts' world; false (with a message) when the
// page did not answer or the script threw.
bool Evaluate(toolkit::Isolate& isolate, const WebViewController& page, const std::string& script) {
  auto answer = page.evaluateJavascript(script, kScriptWorld);
  if (!isolate.runUntil([&] { return answer.isCompleted(); }, kEngineLimit)) {
    std::fprintf(stderr, "browser_check: the page did not answer a script\n");
    return false;
  }
  if (answer.hasError()) {
    std::fprintf(stderr, "browser_check: a page script failed: %s\n", answer.error().text().c_str());
    return false;
  }
  return true;
}

// What the page area shows: the bundled page at `url`, brought into the
// screen's state by `ready` once it has loaded.
struct PageArea {
  std::string url;
  std::function<bool(toolkit::Isolate&, const PageService&, const WebViewController&)> ready;
};

// Renders the page that `page` makes in `mode` to `path`, the page area
// filled from `area` when given; false (with a message) on failure.
bool Render(const std::function<toolkit::ComponentRef()>& page, const ferrane::Ref<presenter::TLThemeMode>& mode,
            const std::string& path, const std::optional<PageArea>& area) {
  bool ok = true;
  {
    toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
    toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
    toolkit::Binding::InstanceScope instance(binding);
    // No controller: the buttons are drawn as they are, and nothing listens.
    toolkit::ComponentRef root = toolkit::Make<presenter::InheritedTheme>(presenter::TLTheme(mode), page());
    std::shared_ptr<PageService> pages;
    if (area) {
      pages = std::make_shared<PageService>(area->url);
      root = toolkit::Make<ferrane::client::PortalHostInternal>(pages, std::move(root));
    }
    binding.attachRoot(std::move(root));
    binding.pump();
    if (pages) {
      if (!isolate.runUntil([&] { return pages->finished || pages->error.has_value(); }, kEngineLimit) ||
          !pages->finished) {
        std::fprintf(stderr, "browser_check: %s did not load: %s\n", area->url.c_str(),
                     pages->error.value_or("no answer from the page engine").c_str());
        ok = false;
      }
      ok = ok && area->ready(isolate, *pages, *pages->controller);
      if (ok) {
        auto painted = pages->controller->refreshSnapshot();
        ok = isolate.runUntil([&] { return painted.isCompleted(); }, kEngineLimit) && !painted.hasError();
        if (!ok) std::fprintf(stderr, "browser_check: the page engine painted no page\n");
      }
    }
    // Let the picture load and the buttons' enable fades finish.
    for (int frame = 0; ok && frame < 60; ++frame) {
      isolate.runUntilIdle();
      binding.pump(toolkit::Milliseconds(16));
    }
    try {
      if (ok) binding.renderImage(toolkit::Color(0xFFFFFFFF)).writePng(path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "browser_check: %s\n", e.what());
      ok = false;
    }
  }
  // Each screen has an isolate of its own, and the engine serves one at a time.
  if (area) toolkit::webview::ShutDownWebEngine();
  if (ok) std::printf("wrote %s\n", path.c_str());
  return ok;
}

// The browser window's page script: zooms the page as the header's zoom menu does.
bool Zoom(toolkit::Isolate& isolate, const WebViewController& page, double factor) {
  return Evaluate(isolate, page, std::string(dockui::browser::BrowserWindowUtilsScriptSource())) &&
         Evaluate(isolate, page,
                  "window.orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsEmbeddedJsInterface"
                  ".setZoom(" + std::to_string(factor) + ")");
}

// The read-aloud page script, playing the page from its first paragraph. Its
// web service is answered inside the script's world (each paragraph's text
// comes back as it was sent) and its audio never finishes loading, so the
// player holds at the first paragraph, highlighted, as it does while that
// paragraph's audio is on its way.
constexpr char kReadAloudStandIns[] = R"JS(
window.fetch = function (url, init) {
  var body = JSON.parse(init.body);
  if (String(url).endsWith('/v1/readaloud:prepare')) {
    var paragraphs = body.paragraphs.map(function (text, i) { return {text: text, audioId: 'clip-' + i}; });
    return Promise.resolve(new Response(JSON.stringify({paragraphs: paragraphs, estimatedDuration: {seconds: 200}}),
                                        {status: 200, headers: {'Content-Type': 'application/json'}}));
  }
  return new Promise(function () {});
};
)JS";
constexpr char kReadAloudObject[] = "window.orrindale_ferrane_tidelantern_system_browser_window_ReadAloudEmbeddedJsInterface";

bool ReadAloud(toolkit::Isolate& isolate, const PageService& pages, const WebViewController& page) {
  const std::string script = dockui::browser::ReadAloudScriptSource() + "({serviceUrl: 'https://read-aloud.invalid'});";
  if (!Evaluate(isolate, page, kReadAloudStandIns) || !Evaluate(isolate, page, script) ||
      !Evaluate(isolate, page,
                std::string(kReadAloudObject) +
                    ".initPlayer({url: 'https://www.example.com/harbour/lights', token: 'check', voxmereApiKey: 'check'})")) {
    return false;
  }
  // The player is ready once the service's answer is in: it reports so on its channel.
  if (!isolate.runUntil([&] { return pages.preloaded; }, kEngineLimit)) {
    std::fprintf(stderr, "browser_check: the read-aloud page script never became ready\n");
    return false;
  }
  return Evaluate(isolate, page, std::string(kReadAloudObject) + ".play({})");
}

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;

// A loaded https page with every header button ready, changed by `change`;
// the page area shows the page of the view handle when `withPage`.
toolkit::ComponentRef BrowserScreen(const std::function<void(bw::BrowserModel&)>& change, bool withPage) {
  ferrane::Ref<bw::BrowserModel> model;
  bw::BrowserModel& m = *model.mutate();
  if (withPage) {
    namespace impl = ::orrindale::ferrane::client::core::impl;
    m.mutable_webviewhandle()->MutableExtension(impl::SkeinViewHandle::skeinViewHandle)->set_typedescriptor(
        "browser_check.page");
  }
  m.set_url("https://www.example.com/harbour/lights");
  m.set_title("Harbour lights");
  m.set_showheader(true);
  m.set_cangoback(true);
  m.set_zoomlevel(1.0f);
  m.set_zoomiconstate(bw::ICON_READY);
  m.set_loadingstate(::orrindale::ferrane::services::web_view::FINISHED);
  m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_READY);
  m.mutable_readaloud()->set_playbackstatus(bw::ReadAloudSubmodel::IDLE);
  change(m);
  model.freeze();
  return dockui::browser::buildBrowserScreen(model, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: browser_check <out_dir> <asset_dir> <page.html>\n");
    return 2;
  }
  toolkit::RootAssetBundle::SetAssetFolder(argv[2]);
  const std::string out = argv[1];
  std::ifstream pageFile(argv[3], std::ios::binary);
  std::stringstream html;
  html << pageFile.rdbuf();
  if (!pageFile || html.str().empty()) {
    std::fprintf(stderr, "browser_check: no page at %s\n", argv[3]);
    return 2;
  }
  const bool engine = !toolkit::webview::WebEngineBinary().empty();
  if (!engine) {
    std::printf("browser_check: chromium-headless-shell not found: the browser window screens show no page\n");
  }
  // The engine shows no local files: the page comes from a loopback server.
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/harbour/lights",
               toolkit::testing::Answer{.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .chunks = {html.str()}});
  // The engine resolves no host but localhost.
  const std::string pageUrl = "http://localhost:" + std::to_string(server.port()) + "/harbour/lights";
  namespace bp = dockui::browser::pages;
  using Ready = std::function<bool(toolkit::Isolate&, const PageService&, const WebViewController&)>;
  struct Page {
    std::string name;
    std::function<toolkit::ComponentRef(bool withPage)> make;
    Ready ready;  // set for the screens around the loaded page
  };
  const Ready loaded = [](toolkit::Isolate&, const PageService&, const WebViewController&) { return true; };
  const Page pages[] = {
      {"browser_blocked", [](bool) { return toolkit::Make<bp::BrowserBlockedWidget>(nullptr); }, nullptr},
      {"report_menu", [](bool) { return toolkit::Make<bp::ReportMenuWidget>(nullptr); }, nullptr},
      {"report_confirm",
       [](bool) {
         return toolkit::Make<bp::ReportConfirmWidget>(nullptr,
                                                          ::logs::proto::orrindale::smart_display_web::PROMOTES_TERRORISM);
       },
       nullptr},
      {"browser_window_page", [](bool withPage) { return BrowserScreen([](bw::BrowserModel&) {}, withPage); }, loaded},
      {"browser_window_zoom",
       [](bool withPage) {
         return BrowserScreen(
             [](bw::BrowserModel& m) {
               m.set_zoomlevel(1.25f);
               m.set_showzoommenu(true);
             },
             withPage);
       },
       [](toolkit::Isolate& isolate, const PageService&, const WebViewController& page) {
         return Zoom(isolate, page, 1.25);
       }},
      {"browser_window_read_aloud",
       [](bool withPage) {
         return BrowserScreen(
             [](bw::BrowserModel& m) {
               bw::ReadAloudSubmodel* readAloud = m.mutable_readaloud();
               readAloud->set_playbackstatus(bw::ReadAloudSubmodel::PLAYING);
               readAloud->set_playeroverlaystatus(bw::ReadAloudSubmodel::EXPANDED);
               readAloud->set_ispreloaded(true);
               readAloud->set_disableminimization(true);
               readAloud->set_positionms(75000);
               readAloud->set_durationms(200000);
               readAloud->set_playbackrate(1.0f);
             },
             withPage);
       },
       ReadAloud},
  };
  bool ok = true;
  for (const auto& page : pages) {
    const bool withPage = engine && page.ready != nullptr;
    const auto make = [&page, withPage] { return page.make(withPage); };
    std::optional<PageArea> area;
    if (withPage) area = PageArea{pageUrl, page.ready};
    ok = Render(make, presenter::lightThemeMode(), out + "/" + page.name + "_light.png", area) && ok;
    ok = Render(make, presenter::darkThemeMode(), out + "/" + page.name + "_dark.png", area) && ok;
  }
  return ok ? 0 : 1;
}
