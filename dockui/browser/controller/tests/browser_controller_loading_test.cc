// The browser controller's page loading: loading-status reports turned into
// the model, the display context, the start-of-page and end-of-page work and
// their events, and the per-page reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/browser/controller/testing/browser_controller_fixture.h"
#include "orrindale/api/client_input.pb.h"

namespace dockui::browser::testing {
namespace {

// A different page from kPageUrl, so expectations can tell the reported page from the one loaded
// at the start.
constexpr char kOther[] = "https://other.example.org/next";

class BrowserControllerLoadingTest : public BrowserControllerTest {
 protected:
  // An assistive layer as the voice service would leave it on the page.
  void showAssistiveLayer() {
    // The layer is written straight into the model through the view proxy, without the
    // controller's own update path. The ready icon is set too, so that a page reset has something
    // visible to undo.
    auto changed = controller_->viewProxy()->setModel([](BrowserModel& m) {
      m.mutable_assistivelayer()->mutable_assistivelayerdata()->set_displayedtext("Help");
      m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_READY);
    });
    isolate_.runUntilIdle();
  }
  std::vector<int> clientEvents() const {
    std::vector<int> names;
    for (const auto& event : logging_->events) names.push_back(event.liborrindalelogevent().eventname());
    return names;
  }
};

// One LOADING and one FINISHED report make up one page load. Each piece of start-of-page work is
// counted over both reports, so running it again at the end would show as a second entry.
TEST_F(BrowserControllerLoadingTest, ALoadedPageRunsTheStartOfPageWorkOnceThenTheEnd) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  EXPECT_EQ(webViews_->driver->loadedUrls, std::vector<std::string>{kPageUrl});
  EXPECT_EQ(browserAttributes().display().uri(), kPageUrl);
  // Drops the flow events of the start and the subscription; the expected list then holds only
  // those of the reported page.
  logging_->flowEvents.clear();

  report(wv::LOADING, kOther);
  EXPECT_EQ(model()->loadingstate(), wv::LOADING);
  EXPECT_EQ(model()->url(), kOther);
  EXPECT_EQ(browserAttributes().display().uri(), kOther);
  report(wv::FINISHED, kOther);

  EXPECT_EQ(model()->loadingstate(), wv::FINISHED);
  const std::vector<std::string> flow = {"RILK_WEBVIEW_TAPPED other.example.org",
                                         "RILK_WEBVIEW_NEW_PAGE_SUCCESS other.example.org"};
  EXPECT_EQ(logging_->flowLines(), flow);
  EXPECT_EQ(clientEvents(), std::vector<int>{ClientEventType::LIBORRINDALE_BROWSER_WEBVIEW_NAVIGATION});
  // The interceptors saw the page once, with the page before as referrer.
  const std::vector<std::pair<std::string, std::string>> asked = {{kOther, kPageUrl}};
  EXPECT_EQ(interceptor_->asked, asked);
  // The read-aloud token is asked for the page with a machine query.
  ASSERT_EQ(execution_->machineQueries.size(), 1u);
  const auto& input = execution_->machineQueries[0].clientinput();
  ASSERT_TRUE(input.params().contains("intent_input"));
  // Protobuf stores string fields as plain bytes, so the URL can be found in the serialized
  // payload without parsing it.
  EXPECT_NE(input.params().at("intent_input").protobufdata().find(kOther), std::string::npos);
  EXPECT_EQ(driverCalls("UpdateAutoMediaPlaybackPolicy"), 1u);
  EXPECT_EQ(logLines("sending ClientInput to get Read Aloud token.").size(), 1u);
}

// A LOADING report with another one still open ends the earlier page first. The cancellation
// carries the host of the page that replaced it, second.example, and comes before that page's own
// tapped event.
TEST_F(BrowserControllerLoadingTest, APageStartedBeforeTheLastFinishedLogsTheCancellationWithTheNewHost) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  logging_->flowEvents.clear();
  report(wv::LOADING, "https://first.example/a");
  report(wv::LOADING, "https://second.example/b");
  const std::vector<std::string> flow = {"RILK_WEBVIEW_TAPPED first.example", "RILK_WEBVIEW_NEW_PAGE_CANCELLED second.example",
                                         "RILK_WEBVIEW_TAPPED second.example"};
  EXPECT_EQ(logging_->flowLines(), flow);
}

TEST_F(BrowserControllerLoadingTest, ReportsAreHandledOneAtATimeInTheirOrder) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  logging_->flowEvents.clear();
  interceptor_->asked.clear();
  // The interceptors take a while; the FINISHED report arrives meanwhile.
  interceptor_->delay = toolkit::Milliseconds(50);
  // The reports are built and published by hand so that both are queued before the clock moves.
  // The FINISHED one then arrives while the first is still held up by the interceptor's 50 ms.
  Ref<wv::LoadingStatus> loading;
  loading.mutate()->set_state(wv::LOADING);
  loading.mutate()->set_url(kOther);
  Ref<wv::LoadingStatus> finished;
  finished.mutate()->set_state(wv::FINISHED);
  finished.mutate()->set_url(kOther);
  auto first = webViews_->driver->statuses->publish(loading);
  auto second = webViews_->driver->statuses->publish(finished);
  // Ample time for the delayed interceptor, so both publications must have completed afterwards.
  isolate_.advance(toolkit::Milliseconds(500));
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.isCompleted() && second.isCompleted());
  const std::vector<std::string> flow = {"RILK_WEBVIEW_TAPPED other.example.org",
                                         "RILK_WEBVIEW_NEW_PAGE_SUCCESS other.example.org"};
  EXPECT_EQ(logging_->flowLines(), flow);
  // If FINISHED were handled during the delay, the page would not yet count as started and its
  // start-of-page work would run a second time.
  EXPECT_EQ(interceptor_->asked.size(), 1u) << "the start-of-page work ran more than once";
  EXPECT_EQ(model()->loadingstate(), wv::FINISHED);
}

// Turning off authenticated HTTP removes just the token query; the interceptors are still asked
// about the page.
TEST_F(BrowserControllerLoadingTest, WithoutReadAloudNoTokenIsAskedFor) {
  StartOptions options;
  options.authenticatedHttp = false;
  ASSERT_NE(startController(options), nullptr);
  subscribe();
  report(wv::LOADING, kOther);
  EXPECT_TRUE(execution_->machineQueries.empty());
  EXPECT_EQ(interceptor_->asked.size(), 1u);
}

TEST_F(BrowserControllerLoadingTest, AnErrorReasonLastsUntilTheNextReport) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  report(wv::FAILED, kOther, wv::HOST_LOOKUP);
  EXPECT_EQ(model()->loadingerrorreason(), wv::HOST_LOOKUP);
  EXPECT_EQ(model()->loadingstate(), wv::FAILED);
  report(wv::LOADING, kOther);
  EXPECT_EQ(model()->loadingerrorreason(), wv::LOADING_ERROR_REASON_UNSPECIFIED);
  // The reason is reset by writing the unspecified value, not by clearing the field, so presence
  // stays true and cannot be used to detect an error.
  EXPECT_TRUE(model()->has_loadingerrorreason());
}

// Back is enabled by web history or by a view underneath, whichever is there. Forward depends on
// web history alone, so the last case expects back without forward.
TEST_F(BrowserControllerLoadingTest, BackIsEnabledAboveAnotherViewEvenOnTheFirstPage) {
  struct Case {
    std::string name;
    bool viewBelow;
    bool history;
    bool canGoBack;
  };
  const std::vector<Case> cases = {
      {"bottom view, no history", false, false, false},
      {"bottom view, history", false, true, true},
      {"view below, no history", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.viewBelow = c.viewBelow;
    webViews_->driver->history = c.history;
    ASSERT_NE(startController(options), nullptr);
    subscribe();
    report(wv::LOADING, kOther);
    EXPECT_EQ(model()->cangoback(), c.canGoBack);
    EXPECT_EQ(model()->cangoforward(), c.history);
    // The controller goes first, then the view below it if the case made one, so that the next
    // case starts with neither.
    toolkit::RunUntilComplete(controller_->dispose());
    if (below_) toolkit::RunUntilComplete(below_->view()->dispose());
    below_ = nullptr;
    isolate_.runUntilIdle();
  }
}

// The level 1.25 is set once, before the reports. Without a page scale of its own the web view
// falls back to 1.0 on the new page, and the button waits for FINISHED. With one, 1.25 lasts
// through all three reports and the button is ready already while loading. A failed page greys the
// button out in both cases.
TEST_F(BrowserControllerLoadingTest, TheZoomButtonAndLevelFollowThePageScaleOfTheWebView) {
  struct Step {
    wv::LoadingState state;
    float zoom;
    bw::MenuIconState icon;
  };
  struct Case {
    std::string name;
    bool pageScale;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"no page scale of its own",
       false,
       {{wv::LOADING, 1.0f, bw::ICON_GRAYED_OUT}, {wv::FINISHED, 1.0f, bw::ICON_READY},
        {wv::FAILED, 1.0f, bw::ICON_GRAYED_OUT}}},
      {"page scale of its own",
       true,
       {{wv::LOADING, 1.25f, bw::ICON_READY}, {wv::FINISHED, 1.25f, bw::ICON_READY},
        {wv::FAILED, 1.25f, bw::ICON_GRAYED_OUT}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.pageScale = c.pageScale;
    ASSERT_NE(startController(options), nullptr);
    subscribe();
    ::ferrane::CalleeContext context;
    Ref<::google::protobuf::FloatValue> zoom;
    zoom.mutate()->set_value(1.25f);
    auto zoomed = controller_->setZoom(context, zoom);
    isolate_.runUntilIdle();
    ASSERT_TRUE(zoomed.hasValue()) << (zoomed.hasError() ? zoomed.error().text() : "pending");
    for (const auto& step : c.steps) {
      SCOPED_TRACE(wv::LoadingState_Name(step.state));
      report(step.state, kOther);
      EXPECT_FLOAT_EQ(model()->zoomlevel(), step.zoom);
      EXPECT_EQ(model()->zoomiconstate(), step.icon);
    }
    toolkit::RunUntilComplete(controller_->dispose());
    isolate_.runUntilIdle();
  }
}

TEST_F(BrowserControllerLoadingTest, AFinishedPageGetsTheZoomAgainThroughThePageScript) {
  StartOptions options;
  options.pageScale = false;
  ASSERT_NE(startController(options), nullptr);
  subscribe();
  // Scripts run during the start are dropped, so the single zoom call counted below belongs to
  // this page load.
  webViews_->driver->evaluations.clear();
  report(wv::LOADING, kOther);
  report(wv::FINISHED, kOther);
  size_t zooms = 0;
  for (const auto& evaluation : webViews_->driver->evaluations) {
    // 1 is the level a page has when nobody zoomed. It is sent even so, once per finished page,
    // and in the isolated world instead of the page's own.
    if (evaluation.script.find("setZoom(1)") != std::string::npos) {
      ++zooms;
      EXPECT_EQ(evaluation.world, wv::JAVASCRIPT_WORLD_ISOLATED);
    }
  }
  EXPECT_EQ(zooms, 1u);
}

TEST_F(BrowserControllerLoadingTest, ANewPageClearsTheAssistiveLayerShowsTheHeaderAndFinishedPagesNameTheLayer) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  report(wv::LOADING, kOther);
  report(wv::FINISHED, kOther);
  showAssistiveLayer();
  // A title report reaches the model and the layer.
  webViews_->driver->title = "Story";
  // The page had already finished, so a further FINISHED report counts as a new page start. That
  // is why it clears the layer that was just shown.
  report(wv::FINISHED, kOther);
  EXPECT_EQ(model()->title(), "Story");
  // The report started the page again (nothing was loading), so the layer is gone.
  EXPECT_FALSE(model()->has_assistivelayer());

  // A FAILED report for the page that is loading keeps the layer; the title
  // it brings (the title channel republishes on loading events) reaches both.
  report(wv::LOADING, kOther);
  // Shown only after the LOADING report, which would have cleared it. The FAILED report then ends
  // the same page and starts no new one, so the layer stays and takes over the title.
  showAssistiveLayer();
  webViews_->driver->title = "Story, updated";
  report(wv::FAILED, kOther);
  EXPECT_EQ(model()->title(), "Story, updated");
  ASSERT_TRUE(model()->has_assistivelayer());
  EXPECT_EQ(model()->assistivelayer().title(), "Story, updated");
  EXPECT_TRUE(model()->showheader());
}

TEST_F(BrowserControllerLoadingTest, AStatusUrlThatDoesNotParseStillResetsThePage) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  report(wv::LOADING, kOther);
  report(wv::FINISHED, kOther);
  showAssistiveLayer();
  logging_->flowEvents.clear();
  // The bracket of the address is never closed, so no host can be read from it. The reset still
  // runs, and the tapped event is logged with an empty host, which leaves the trailing space in
  // the expected line.
  report(wv::LOADING, "http://[::1");
  EXPECT_FALSE(model()->has_assistivelayer());
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_GRAYED_OUT);
  EXPECT_EQ(logging_->flowLines(), std::vector<std::string>{"RILK_WEBVIEW_TAPPED "});
}

TEST_F(BrowserControllerLoadingTest, AFailingInterceptorFailsOneReportAndTheNextIsHandled) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  interceptor_->fail = true;
  logging_->flowEvents.clear();
  report(wv::LOADING, kOther);
  // The tapped event comes after the interceptors, so their failure keeps it from being logged.
  // The error itself ends up in the log.
  EXPECT_TRUE(logging_->flowEvents.empty());
  EXPECT_EQ(logLines("Handling the loading status failed").size(), 1u);
  interceptor_->fail = false;
  report(wv::LOADING, "https://third.example/");
  // There is no cancellation before this event: the page whose handling failed does not count as
  // one still loading.
  EXPECT_EQ(logging_->flowLines(), std::vector<std::string>{"RILK_WEBVIEW_TAPPED third.example"});
}

TEST_F(BrowserControllerLoadingTest, AReusedWindowTakesTheNewUrlAndSourceThenLoadsIt) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  // The reset only puts the new address into the model, as both initial and current URL. Loading
  // is a separate call that follows it, and that one reaches the web view and the display context.
  auto reset = controller_->resetControllerModelForReloading(
      kOther, ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::UNKNOWN_SOURCE);
  isolate_.runUntilIdle();
  ASSERT_TRUE(reset.hasValue());
  EXPECT_EQ(model()->initialurl(), kOther);
  EXPECT_EQ(model()->url(), kOther);
  auto loading = controller_->loadContent(kOther);
  isolate_.runUntilIdle();
  ASSERT_TRUE(loading.hasValue());
  EXPECT_EQ(webViews_->driver->loadedUrls.back(), kOther);
  EXPECT_EQ(browserAttributes().display().uri(), kOther);
}

}  // namespace
}  // namespace dockui::browser::testing
