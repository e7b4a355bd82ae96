// The utilities page script in the real page engine, on pages a loopback
// server serves: zoom, scroll to an element and the scroll reports, through
// the web view the browser makes (script, stub and channel in the isolated
// world) down to the bridge and a recording listener. The script's timers run
// on a clock the test advances: a document-start script of the isolated world
// replaces setTimeout and clearTimeout there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dockui/browser/controller/browser_window_utils.h"
#include "dockui/client/web_view/testing/fake_channel_dispatcher.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "dockui/browser/controller/tests/recording_listener.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"

namespace dockui::browser {
namespace {

namespace wv = ::orrindale::ferrane::services::web_view;
using ::ferrane::Ref;
using ::ferrane::web_view::kIsolatedWorld;
using ::ferrane::web_view::kMainWorld;
using ::ferrane::web_view::WebViewProxy;
using ::ferrane::web_view::WebViewProxyImpl;
using ::ferrane::web_view::testing::FakeChannelDispatcher;
using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using Accessor = bw::BrowserWindowUtilsEmbeddedJsServiceAccessor;

// The isolated world's timers on a clock of the test: __testClock.advance(ms)
// runs the timers due by then, in order.
constexpr char kClockScript[] = R"(
(function () {
  var now = 0, nextId = 1, timers = {};
  window.setTimeout = function (callback, delay) {
    var id = nextId++;
    timers[id] = {at: now + (delay || 0), callback: callback};
    return id;
  };
  window.clearTimeout = function (id) { delete timers[id]; };
  window.__testClock = {
    pending: function () { return Object.keys(timers).length; },
    advance: function (ms) {
      var until = now + ms;
      for (;;) {
        var due = null;
        Object.keys(timers).forEach(function (id) {
          if (timers[id].at <= until && (due === null || timers[id].at < timers[due].at)) due = id;
        });
        if (due === null) break;
        var timer = timers[due];
        delete timers[due];
        now = timer.at;
        timer.callback();
      }
      now = until;
      return now;
    },
  };
})();
)";

Answer Html(std::string body) {
  return Answer{.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .chunks = {std::move(body)}};
}

constexpr char kTallPage[] =
    "<!doctype html><html><head><style>body { margin: 0 }</style></head><body>"
    "<div style=\"height: 3000px\">top</div><h2 id=\"section\">Section</h2><div style=\"height: 3000px\"></div>"
    "<script>window.scrollEvents = 0; addEventListener('scroll', function () { scrollEvents++; });</script>"
    "</body></html>";
constexpr char kShortPage[] = "<!doctype html><html><body style=\"margin: 0\"><p>short</p></body></html>";

class BrowserWindowUtilsEngineTest : public ::ferrane::web_view::testing::PlatformWebViewFixture {
 protected:
  void SetUp() override {
    PlatformWebViewFixture::SetUp();
    bridge_ = BrowserWindowUtilsWebViewBridgeImpl::create(caller_, listener_);
  }
  void TearDown() override {
    if (proxy_) {
      auto disposed = proxy_->dispose();
      waitFor([&] { return disposed.isCompleted(); });
    }
    PlatformWebViewFixture::TearDown();
  }

  std::string evaluate(const std::string& script, ::ferrane::web_view::JavascriptWorld world = kMainWorld) {
    return wait(proxy_->evaluateJavascript(script, world)).value_or("<none>");
  }
  bw::BrowserWindowUtilsWebViewBridgeClient bridgeClient() const {
    return bw::BrowserWindowUtilsWebViewBridgeClient::fromHandle(caller_, bridge_->handle());
  }

  // The browser's web view: the script bundle at creation, shown through a
  // portal, with the test clock in the isolated world of every document.
  template <class T>
  void showWebView(std::shared_ptr<::ferrane::web_view::EmbeddedJavascript<T>> script) {
    ::ferrane::web_view::WebViewFactory factory(caller_, service());
    Ref<wv::WebViewSettings> settings;
    settings.mutate()->set_enablejavascript(true);
    settings.mutate()->set_enablepinchtozoom(true);
    settings.mutate()->set_incognitomode(true);
    proxy_ = wait(factory.createTrustedWebView<T>(settings, std::move(script)));
    ASSERT_NE(proxy_, nullptr);
    ASSERT_TRUE(proxy_->supportsIsolatedWorld());
    pumpView(proxy_->viewHandle());
    auto view = hostView<::ferrane::web_view::WebViewImpl>(proxy_->viewHandle());
    ASSERT_NE(view, nullptr);
    auto controller = wait(view->platformController());
    wait(controller.addDocumentStartScript(
        kClockScript, toolkit::webview::ScriptWorld::Isolated(::ferrane::web_view::kIsolatedWorldName)));
  }
  void showBrowserWebView() {
    showWebView<Accessor>(createEmbeddedJs(bridgeClient()));
    accessor_ = std::dynamic_pointer_cast<WebViewProxyImpl<Accessor>>(proxy_)->serviceAccessor();
    ASSERT_NE(accessor_, nullptr);
  }

  // Serves `html` at `path` and loads it; the script reports the page's first
  // position once it is in.
  void loadPage(const std::string& path, const std::string& html) {
    server_.route("GET", path, Html(html));
    Ref<wv::WebContent> content;
    content.mutate()->set_url(local(path));
    auto loaded = wait(proxy_->loadContent(content));
    ASSERT_EQ(loaded->status(), wv::LoadContentStatusScope::FINISHED);
    ASSERT_TRUE(waitFor([&] { return !listener_->calls.empty(); })) << "no first report from " << path;
  }
  // The engine resolves "localhost" only.
  std::string local(const std::string& path) const {
    return "http://localhost:" + std::to_string(server_.port()) + path;
  }

  void setZoom(float factor) {
    Ref<google::protobuf::FloatValue> request;
    request.mutate()->set_value(factor);
    wait(accessor_->client().setZoom(request));
  }
  // The root's computed transform, the inline maximum widths of root and
  // body, and the root's inline transform origin, as one JSON text.
  std::string zoomState() {
    return evaluate(
        "JSON.stringify([getComputedStyle(document.documentElement).transform,"
        " document.documentElement.style.maxWidth, document.body.style.maxWidth,"
        " document.documentElement.style.transformOrigin])");
  }
  // Scrolls the page as its user would and waits for that scroll's offset report.
  void scrollPageTo(int offset) {
    const size_t before = listener_->calls.size();
    evaluate("window.scrollTo(0, " + std::to_string(offset) + "); 0");
    ASSERT_TRUE(waitFor([&] { return listener_->calls.size() > before; })) << "no report of the scroll to " << offset;
  }

  LoopbackServer server_;
  std::shared_ptr<testing::RecordingListener> listener_ = std::make_shared<testing::RecordingListener>();
  std::shared_ptr<BrowserWindowUtilsWebViewBridgeImpl> bridge_;
  std::shared_ptr<WebViewProxy> proxy_;
  std::shared_ptr<Accessor> accessor_;
};

// A dispatcher of no channel, which fails any message.
std::shared_ptr<FakeChannelDispatcher> NoChannels() {
  auto dispatcher = std::make_shared<FakeChannelDispatcher>();
  dispatcher->failWith = "no channels";
  return dispatcher;
}

// JSON text of a string.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TEST_F(BrowserWindowUtilsEngineTest, TheFirstReportCarriesOffsetAndFractionUnlessThePageFitsTheWindow) {
  showBrowserWebView();
  loadPage("/tall", kTallPage);
  ASSERT_TRUE(waitFor([&] { return listener_->calls.size() >= 2; }));
  EXPECT_EQ(listener_->calls, (std::vector<std::string>{"offset 0", "fraction 0"}));

  listener_->calls.clear();
  loadPage("/short", kShortPage);
  // Nothing else is on its way: the fraction of a page that fits is not a number.
  EXPECT_EQ(evaluate("1"), "1");
  settle();
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"offset 0"});

  // What the page's own scripts, and those of its frames, see of the script
  // and its channel: nothing, so they can neither call it nor post reports.
  listener_->calls.clear();
  loadPage("/framed", "<!doctype html><html><body><iframe src=\"/short\"></iframe></body></html>");
  ASSERT_TRUE(waitFor(
      [&] { return evaluate("frames.length === 1 && frames[0].document.readyState") == Quoted("complete"); }));
  const std::string pageObject =
      "'orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsEmbeddedJsInterface'";
  const std::string channel =
      "'orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsWebViewBridgeClient_OnScrollEvent'";
  EXPECT_EQ(evaluate("typeof window[" + pageObject + "]"), Quoted("undefined"));
  EXPECT_EQ(evaluate("typeof window[" + channel + "]"), Quoted("undefined"));
  EXPECT_EQ(evaluate("typeof frames[0][" + channel + "]"), Quoted("undefined"));
  EXPECT_EQ(evaluate("typeof window[" + pageObject + "]", kIsolatedWorld), Quoted("object"));
  EXPECT_EQ(evaluate("typeof window[" + channel + "]", kIsolatedWorld), Quoted("object"));
}

TEST_F(BrowserWindowUtilsEngineTest, EveryScrollEventReportsItsOffsetAndTheFractionFollowsTheLastAfter200Ms) {
  showBrowserWebView();
  loadPage("/tall", kTallPage);
  ASSERT_TRUE(waitFor([&] { return listener_->calls.size() >= 2; }));
  listener_->calls.clear();

  for (int offset : {100, 250, 400}) scrollPageTo(offset);
  EXPECT_EQ(listener_->calls, (std::vector<std::string>{"offset 100", "offset 250", "offset 400"}));
  EXPECT_EQ(evaluate("scrollEvents"), "3") << "one report per scroll event";
  EXPECT_EQ(evaluate("__testClock.pending()", kIsolatedWorld), "1") << "each event replaced the pending fraction";

  evaluate("__testClock.advance(199)", kIsolatedWorld);
  EXPECT_EQ(evaluate("1"), "1");
  settle();
  EXPECT_EQ(listener_->calls.size(), 3u) << "no fraction before the pause is over";

  const double expected = std::stod(evaluate(
      "400 / (Math.max(document.body.scrollHeight, document.body.offsetHeight,"
      " document.documentElement.clientHeight, document.documentElement.scrollHeight,"
      " document.documentElement.offsetHeight) - innerHeight)"));
  evaluate("__testClock.advance(1)", kIsolatedWorld);
  ASSERT_TRUE(waitFor([&] { return listener_->calls.size() == 4; }));
  EXPECT_EQ(listener_->calls.back(), "fraction " + testing::RecordingListener::Text(expected));
  EXPECT_GT(expected, 0.05);
  EXPECT_LT(expected, 0.1);

  evaluate("__testClock.advance(1000)", kIsolatedWorld);
  EXPECT_EQ(evaluate("1"), "1");
  settle();
  EXPECT_EQ(listener_->calls.size(), 4u) << "one fraction per pause";
}

TEST_F(BrowserWindowUtilsEngineTest, SetZoomScalesThePageToFitTheWindowAndOneTakesItAway) {
  const std::string kUnzoomed = Quoted(R"([\"none\",\"\",\"\",\"\"])");
  showBrowserWebView();
  loadPage("/plain", kTallPage);
  EXPECT_EQ(zoomState(), kUnzoomed);

  setZoom(1.5f);
  EXPECT_EQ(evaluate("getComputedStyle(document.documentElement).transform"), Quoted("matrix(1.5, 0, 0, 1.5, 0, 0)"));
  EXPECT_EQ(evaluate("getComputedStyle(document.documentElement).transformOrigin"), Quoted("0px 0px"));
  // 100 / 1.5 vw on both, as the engine writes the value back.
  for (const char* element : {"documentElement", "body"}) {
    const std::string width = evaluate(std::string("document.") + element + ".style.maxWidth");
    ASSERT_GE(width.size(), 5u) << element;
    EXPECT_EQ(width.substr(width.size() - 3), "vw\"") << element << ": " << width;
    EXPECT_NEAR(std::stod(width.substr(1)), 100.0 / 1.5, 1e-3) << element << ": " << width;
  }

  setZoom(1.0f);
  EXPECT_EQ(zoomState(), kUnzoomed);

  // A factor of 0 leaves the page as it is.
  setZoom(1.25f);
  const std::string before = zoomState();
  setZoom(0.0f);
  EXPECT_EQ(zoomState(), before);
}

TEST_F(BrowserWindowUtilsEngineTest, APageThatLaysItselfOutIsNeverZoomed) {
  struct Case {
    const char* label;
    const char* style;
  };
  const Case cases[] = {
      {"the body's maximum width", "body { max-width: 800px }"},
      {"the root's maximum width", "html { max-width: 90% }"},
      {"the root's transform", "html { transform: translateX(0) }"},
  };
  showBrowserWebView();
  int page = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    listener_->calls.clear();
    loadPage("/own" + std::to_string(page++),
             std::string("<!doctype html><html><head><style id=\"own\">") + c.style +
                 "</style></head><body><p>laid out</p></body></html>");
    const std::string own = zoomState();
    setZoom(1.25f);
    EXPECT_EQ(zoomState(), own);
    // The first decision holds for the page's life, also once its style is gone.
    evaluate("document.getElementById('own').remove(); 0");
    setZoom(1.5f);
    EXPECT_EQ(evaluate("getComputedStyle(document.documentElement).transform"), Quoted("none"));
    EXPECT_EQ(evaluate("document.body.style.maxWidth + document.documentElement.style.maxWidth"), Quoted(""));
  }
}

TEST_F(BrowserWindowUtilsEngineTest, AZoomWhileThePageLoadsTakesEffectAtItsLoadEvent) {
  // The script embedded into the page while it still loads: the page waits
  // for a script the server holds back.
  showWebView<::ferrane::web_view::testing::NoAccessor>(nullptr);
  server_.route("GET", "/held.js", Answer{.headers = {{"Content-Type", "text/javascript"}}, .chunks = {"0;"},
                                          .hold = true});
  server_.route("GET", "/loading",
                Html("<!doctype html><html><head><script src=\"/held.js\"></script></head>"
                     "<body><p>loading</p></body></html>"));
  Ref<wv::WebContent> content;
  content.mutate()->set_url(local("/loading"));
  auto loaded = proxy_->loadContent(content);
  ASSERT_TRUE(waitFor([&] {
    auto requests = server_.requests();
    return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.path() == "/held.js"; });
  }));
  // This web view takes channels only at its creation: the bundle goes in
  // without its channel, and its first report finds none.
  BrowserWindowUtilsScript script(std::string(BrowserWindowUtilsScriptSource()), Accessor::factory,
                                  NoChannels(), kIsolatedWorld);
  auto embedded = wait(proxy_->embedJavascriptOnce(script));
  ASSERT_NE(embedded, nullptr);
  accessor_ = embedded;
  EXPECT_EQ(evaluate("document.readyState"), Quoted("loading"));

  setZoom(1.5f);
  EXPECT_EQ(evaluate("getComputedStyle(document.documentElement).transform"), Quoted("none"));
  server_.release();
  EXPECT_EQ(wait(loaded)->status(), wv::LoadContentStatusScope::FINISHED);
  ASSERT_TRUE(waitFor([&] { return evaluate("document.readyState") == Quoted("complete"); }));
  EXPECT_EQ(evaluate("getComputedStyle(document.documentElement).transform"), Quoted("matrix(1.5, 0, 0, 1.5, 0, 0)"));
}

TEST_F(BrowserWindowUtilsEngineTest, ScrollToElementBringsTheFirstMatchToTheTopAndANoMatchDoesNothing) {
  showBrowserWebView();
  loadPage("/tall", kTallPage);
  auto scrollTo = [&](const std::string& selector) {
    Ref<google::protobuf::StringValue> request;
    request.mutate()->set_value(selector);
    return accessor_->client().scrollToElement(request);
  };

  // No match: answered all the same, and the page stays where it is.
  auto none = scrollTo("#no-such-chip");
  ASSERT_TRUE(waitFor([&] { return none.isCompleted(); }));
  EXPECT_TRUE(none.hasValue()) << none.error().text();
  EXPECT_EQ(evaluate("scrollY"), "0");

  auto found = scrollTo("h2, #section");
  ASSERT_TRUE(waitFor([&] { return found.isCompleted(); }));
  EXPECT_TRUE(found.hasValue()) << found.error().text();
  // (+ 0 turns a top of -0 into 0, which JSON can carry.)
  EXPECT_EQ(evaluate("Math.round(document.getElementById('section').getBoundingClientRect().top) + 0"), "0");
  EXPECT_EQ(evaluate("scrollY === document.getElementById('section').offsetTop && scrollY > 3000"), "true");

  // A selector that is not CSS fails the call with the page's error.
  auto bad = scrollTo("h2[");
  ASSERT_TRUE(waitFor([&] { return bad.isCompleted(); }));
  EXPECT_TRUE(bad.hasError());
}

}  // namespace
}  // namespace dockui::browser

int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
