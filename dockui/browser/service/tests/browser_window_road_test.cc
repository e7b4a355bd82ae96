// The browser window through the whole app on the real page engine: the host
// shows a knowledge entity whose description links to an article on a TLS
// loopback server; a tap on the link asks the browser window agent to open
// it, and the browser view shows the page under its header. The host's applet
// "browser_window" then zooms the page and hands over the page's read-aloud
// token; the header's button then reads the page aloud under the player
// overlay. Closing the view sends one feedback query as the machine, after
// which the applet finds no window.
//
// The header names the page's authority, whose port changes with each run:
// the goldens cover the title with the header's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/browser/controller/testing/browser_road.h"
#include <cairo.h>

#include "dockui/browser/read_aloud/player_overlay.h"
#include "dockui/browser/view/browser_view.h"
#include "dockui/client/portals.h"
#include "dockui/browser/read_aloud/testing/fake_read_aloud_service.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/quillan/sdweb/proto.pb.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser {
namespace {

namespace sdweb = ::orrindale::quillan::sdweb::proto;
namespace wv = ::orrindale::ferrane::services::web_view;
using ViewHandle = ::orrindale::ferrane::client::core::portals::ViewHandle;
using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ui::ShowKnowledgeEntityArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

constexpr char kSourceName[] = "Harbour Almanac";

// The client operation `name` with one argument "args" packing `args`.
::orrindale::api::ClientOp PackedOp(const std::string& name, const google::protobuf::Message& args) {
  ::orrindale::api::ClientOp op;
  op.set_clientopname(name);
  auto* arg = op.mutable_args()->add_arg();
  arg->set_key("args");
  arg->mutable_value()->set_protobuftype(args.GetDescriptor()->full_name());
  arg->mutable_value()->set_protobufdata(args.SerializeAsString());
  return op;
}

// A place without pictures whose description credits the article.
ShowKnowledgeEntityArgs Harbour(const std::string& articleUrl) {
  ShowKnowledgeEntityArgs args;
  args.set_title("Old Harbour");
  args.set_subtitle("Lighthouse and quay");
  args.set_entitytoken("old-harbour");
  auto* lit = args.add_properties();
  lit->set_name("First lit");
  lit->add_textvalues("1841");
  auto* credit = args.add_descriptionattributions();
  credit->set_sourcename(kSourceName);
  credit->set_sourceurl(articleUrl);
  return args;
}

// The rich text whose whole text is `text` (a linked attribution is a span).
toolkit::testing::Finder RichTextOf(std::string text) {
  return {[text](const toolkit::Element& e) {
            const auto* rich = dynamic_cast<const toolkit::RichText*>(&e.component());
            return rich != nullptr && rich->args().text->toPlainText() == text;
          },
          "rich text " + text};
}

class BrowserWindowRoadTest : public testing::BrowserRoadTest {
 protected:
  // The browser view's screen on display; null while none shows.
  const BrowserWidget* browserScreen() const {
    const auto found = find(ByType<BrowserWidget>());
    if (found.empty()) return nullptr;
    return &static_cast<const BrowserWidget&>(found.front()->component());
  }
  bool screenShows(const std::function<bool(const bw::BrowserModel&)>& done) {
    return waitEngine([&] {
      const BrowserWidget* screen = browserScreen();
      return screen != nullptr && done(*screen->model());
    });
  }
  // Runs until the screen shows `color` at (`x`, `y`) from the page's latest
  // snapshot: the engine's own frame of the state a golden then shows (the
  // web view paints the snapshot the engine took after its last change).
  bool enginePainted(double x, double y, toolkit::Color color) {
    return waitEngine([&] { return renderRoot().pixel(x, y) == color; });
  }
  // The heading's blue, painted by the engine at `y` under the header.
  bool pagePaintedAt(double y) { return enginePainted(640, y, kHeadingBlue); }

  static constexpr toolkit::Color kHeadingBlue{0xFF1A73E8};
  // The page script's highlight of the paragraph being read.
  static constexpr toolkit::Color kReadingHighlight{0xFF8AB4F8};
  // The screen with the header's title covered by the header's own colour.
  ::testing::AssertionResult matchesGoldenWithoutTitle(const std::string& name) {
    toolkit::Image screen = renderRoot();
    const toolkit::Color header = screen.pixel(300, 10);
    cairo_t* cr = cairo_create(screen.surface());
    cairo_set_source_rgba(cr, header.red() / 255.0, header.green() / 255.0, header.blue() / 255.0,
                          header.alpha() / 255.0);
    cairo_rectangle(cr, 320, 8, 640, kFullHeaderHeight - 16);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(screen.surface());
    return toolkit::testing::MatchesGolden(screen, name, 2);
  }
  // How often the log took `line` ("<LEVEL> <logger> <message>").
  long logged(const std::string& line) const {
    const auto lines = log_.lines();
    return std::count(lines.begin(), lines.end(), line);
  }
  ResponseCode::Status steer(const sdweb::BrowserWindowAppletData& data, std::string* message) {
    return invokeApplet("browser_window", data, message);
  }
  // Runs `script` in the page scripts' world of the page on screen, through
  // the driver of the app's web view that the portal shows.
  void inScriptWorld(const std::string& script) {
    std::optional<::ferrane::Ref<ViewHandle>> page;
    for (toolkit::Element* element : find(ByType<::ferrane::client::Portal>())) {
      const auto& handle = static_cast<const ::ferrane::client::Portal&>(element->component()).viewHandle();
      if (handle->DebugString().find("WebViewImpl") != std::string::npos) page = handle;
    }
    ASSERT_TRUE(page.has_value()) << "no web view on screen";
    ::ferrane::Ref<wv::GetDriverRequest> get;
    *get.mutate()->mutable_viewhandle() = **page;
    auto driver = wv::WebViewsServiceClient(window_).getDriver(get);
    ASSERT_TRUE(waitEngine([&] { return driver.isCompleted(); }));
    ASSERT_TRUE(driver.hasValue()) << driver.error().text();
    ::ferrane::Ref<wv::EvalJavascriptRequest> eval;
    eval.mutate()->set_javascript(script);
    eval.mutate()->set_world(wv::JAVASCRIPT_WORLD_ISOLATED);
    auto answered = wv::WebViewDriverClient::fromHandle(
                        window_, ::ferrane::Ref<wv::WebViewDriverHandle>::Frozen(driver.value()->handle()))
                        .evaluateJavascript(eval);
    ASSERT_TRUE(waitEngine([&] { return answered.isCompleted(); }));
    ASSERT_FALSE(answered.hasError()) << answered.error().text();
  }

  toolkit::ScopedLogCapture log_;
};

TEST_F(BrowserWindowRoadTest, AnAttributionOpensThePageWhichTheAppletZoomsAndClosingAsksForFeedbackOnce) {
  std::string message;
  const auto shown = sendClientOp(PackedOp("ui.SHOW_KNOWLEDGE_ENTITY", Harbour(articleUrl())), &message);
  EXPECT_TRUE(shown == ResponseCode::OK || shown == ResponseCode::IGNORE) << shown << " " << message;
  settle();
  ASSERT_EQ(find(RichTextOf(kSourceName)).size(), 1u) << "the linked attribution is not on screen";
  EXPECT_EQ(browserScreen(), nullptr);

  // The tap asks the browser window agent for the page (KNOWLEDGE_ANSWERS);
  // the browser view shows it and the engine paints it under the header.
  tapAt(RichTextOf(kSourceName));
  ASSERT_TRUE(screenShows([&](const bw::BrowserModel& m) {
    return m.url() == articleUrl() && m.loadingstate() == ::orrindale::ferrane::services::web_view::FINISHED;
  })) << "the browser view never finished the article";
  ASSERT_TRUE(pagePaintedAt(kFullHeaderHeight + 20)) << "the engine never painted the article under the header";
  EXPECT_EQ(renderRoot().pixel(640, 20), renderRoot().pixel(1270, 20)) << "the header is plain above the page";
  EXPECT_EQ(find(ByText(headerDomain(articleUrl()))).size(), 1u) << "the header names the page's authority";
  // The header's back arrow animates to its enabled look once the page can go back.
  settle();
  EXPECT_TRUE(matchesGoldenWithoutTitle("browser_window_road_page"));

  // The applet zooms the open window one step: 125 % in the header. (The
  // applet's handler sets no code: 17.)
  sdweb::BrowserWindowAppletData zoom;
  zoom.mutable_zoom()->set_zoomdirection(sdweb::Zoom::IN);
  EXPECT_EQ(steer(zoom, &message), ResponseCode::IGNORE) << message;
  ASSERT_TRUE(screenShows([](const bw::BrowserModel& m) { return m.zoomlevel() == 1.25f; }));
  ASSERT_TRUE(waitEngine([&] { return find(ByText("125%")).size() == 1u; })) << "the header shows no 125 %";
  // The engine paints the scaled page a little later: its banner reaches
  // further down, blue where the text began.
  ASSERT_TRUE(pagePaintedAt(230)) << "the engine never painted the zoomed page";
  settle();
  EXPECT_TRUE(matchesGoldenWithoutTitle("browser_window_road_zoomed"));

  // The applet hands over the page's token: the check goes through the host
  // to the read-aloud service and the header's button becomes ready. A tap
  // on it shows the player overlay while the page script plays the service's
  // sox-made clips (on the clock of the script's world).
  inScriptWorld(testing::kReadAloudTestClockScript);
  sdweb::BrowserWindowAppletData prepare;
  prepare.mutable_preparereadaloud()->set_url(articleUrl());
  prepare.mutable_preparereadaloud()->set_readaloudtoken(kToken);
  EXPECT_EQ(steer(prepare, &message), ResponseCode::IGNORE) << message;
  ASSERT_TRUE(screenShows([](const bw::BrowserModel& m) {
    return m.readaloud().readaloudiconstate() == bw::ICON_READY && m.readaloud().ispreloaded();
  })) << "read aloud never became ready";
  EXPECT_EQ(readAloudRequests("/v1:checkUrl").size(), 1u);
  settle();
  tapAt(toolkit::testing::ByKey(toolkit::MakeValueKey(std::string(kReadAloudOptionKey))));
  ASSERT_TRUE(screenShows([](const bw::BrowserModel& m) {
    return m.readaloud().playbackstatus() == bw::ReadAloudSubmodel::PLAYING &&
           m.readaloud().playeroverlaystatus() == bw::ReadAloudSubmodel::EXPANDED;
  })) << "the tap did not start reading";
  // The overlay before the script's clock moves: the three 2 s clips, at 0:00.
  ASSERT_TRUE(screenShows([](const bw::BrowserModel& m) { return m.readaloud().durationms() == 6000; }));
  // The model plays before the engine has painted the first paragraph's
  // highlight: the golden waits for the engine's frame with it (right of the
  // paragraph's text, above the overlay).
  ASSERT_TRUE(enginePainted(1100, 285, kReadingHighlight)) << "the engine never painted the reading's highlight";
  settle();
  EXPECT_TRUE(matchesGoldenWithoutTitle("browser_window_road_read_aloud"));
  inScriptWorld("__testClock.advance(2500)");
  ASSERT_TRUE(screenShows([](const bw::BrowserModel& m) { return m.readaloud().positionms() >= 2000; }))
      << "the reading made no progress";
  EXPECT_EQ(find(ByType<read_aloud::PlayerOverlayWidget>()).size(), 1u);

  // Closing the view: one feedback query, run as the machine (such queries
  // stay inside the app: the host connection sends only the user's); the
  // applet then finds no window.
  const std::shared_ptr<bw::BrowserControllerClient> controller = browserScreen()->controller();
  ASSERT_NE(controller, nullptr);
  auto closed = controller->close();
  ASSERT_TRUE(waitEngine([&] { return closed.isCompleted() && browserScreen() == nullptr; }))
      << "the browser view stayed";
  EXPECT_FALSE(closed.hasError()) << closed.error().text();
  const std::string feedback = "INFO browser_window sending ClientInput to request CSAT feedback.";
  ASSERT_TRUE(waitEngine([&] { return logged(feedback) > 0; })) << "no feedback query";
  advance(toolkit::Seconds(1));
  EXPECT_EQ(logged(feedback), 1);
  sdweb::BrowserWindowAppletData reload;
  reload.mutable_reload();
  EXPECT_EQ(steer(reload, &message), ResponseCode::FAILED_PRECONDITION);
  EXPECT_EQ(message, "Browser window is not open.");
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::browser

int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
