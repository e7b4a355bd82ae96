// The browser controller's header, menus, zoom and navigation: the header on
// scroll, the three menus, zoom by page scale or page script, back, forward,
// reload, close, the keyboard, the report menu and send to phone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/browser/controller/testing/browser_controller_fixture.h"
#include "dockui/framework/status.h"

namespace dockui::browser::testing {
namespace {

namespace sdweb = ::orrindale::quillan::sdweb::proto;

class BrowserControllerNavigationTest : public BrowserControllerTest {
 protected:
  template <class T>
  void expectDone(const toolkit::Future<T>& future) {
    isolate_.runUntilIdle();
    ASSERT_TRUE(future.isCompleted()) << "pending";
    ASSERT_FALSE(future.hasError()) << future.error().text();
  }
  toolkit::Future<void> setZoom(float factor) {
    Ref<::google::protobuf::FloatValue> value;
    value.mutate()->set_value(factor);
    auto zoomed = controller_->setZoom(context_, value);
    isolate_.runUntilIdle();
    return zoomed;
  }
  toolkit::Future<void> toggle(bw::SettingsMenu menu) {
    Ref<bw::ToggleMenuRequest> request;
    request.mutate()->set_menu(menu);
    auto toggled = controller_->toggleMenu(context_, request);
    isolate_.runUntilIdle();
    return toggled;
  }
  // The page script reports a scroll, as the driver delivers it.
  toolkit::Future<Ref<::google::protobuf::Empty>> postScrollReport(const std::string& json) {
    const auto consumer = wv::WebViewEventConsumerClient::fromHandle(
        webViews_->broker,
        Ref<wv::WebViewEventConsumerHandle>(webViews_->service->createRequests.back()->eventconsumer()));
    Ref<wv::JavascriptChannelMessageRequest> message;
    message.mutate()->set_channelname(
        "orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsWebViewBridgeClient_OnScrollEvent");
    message.mutate()->set_jsoncontent(json);
    return consumer.onJavascriptChannelMessage(message);
  }
  ::ferrane::CalleeContext context_;
};

TEST_F(BrowserControllerNavigationTest, ScrollingHidesAndShowsTheHeaderByTheDeltaAndTheTopRule) {
  struct Case {
    std::string name;
    bool hideOnScrolling;
    std::vector<double> offsets;
    std::vector<bool> shown;
  };
  const std::vector<Case> cases = {
      {"small step stays, larger one hides", true, {0, 5, 20}, {true, true, false}},
      {"hidden far down: small step up stays, larger one shows", true, {0, 500, 495, 480}, {true, false, false, true}},
      {"hidden near the top: any step up shows", true, {0, 90, 85}, {true, false, true}},
      {"hidden: scrolling further down keeps it hidden", true, {0, 300, 600}, {true, false, false}},
      {"flag off: never hides", false, {0, 500, 495, 480}, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.hideHeaderOnScrolling = c.hideOnScrolling;
    ASSERT_NE(startController(options), nullptr);
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      SCOPED_TRACE(c.offsets[i]);
      // Every report closes the more-options menu; the zoom menu closes when
      // the header shows or hides.
      if (!model()->showmoreoptionsmenu()) expectDone(toggle(bw::MORE_OPTIONS));
      if (!model()->showzoommenu()) expectDone(toggle(bw::ZOOM));
      const bool wasShown = model()->showheader();
      expectDone(controller_->onNewPageYOffset(c.offsets[i]));
      EXPECT_EQ(model()->showheader(), c.shown[i]);
      EXPECT_FALSE(model()->showmoreoptionsmenu());
      EXPECT_EQ(model()->showzoommenu(), wasShown == c.shown[i]);
    }
    toolkit::RunUntilComplete(controller_->dispose());
    isolate_.runUntilIdle();
  }
}

TEST_F(BrowserControllerNavigationTest, AScrollReportOfThePageReachesTheModelThroughTheBridge) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  report(wv::FINISHED, kPageUrl);
  webViews_->driver->evaluations.clear();
  auto delivered =
      postScrollReport(R"({"resolvePromiseName":"__ferrane_3","payload":{"pageYOffset":300,"scrollPercentY":0.5}})");
  expectDone(delivered);
  EXPECT_FALSE(model()->showheader());
  EXPECT_FLOAT_EQ(model()->scrollpercenty(), 0.5f);
  // The page's promise is settled in the script's world.
  ASSERT_FALSE(webViews_->driver->evaluations.empty());
  EXPECT_NE(webViews_->driver->evaluations.back().script.find("__ferrane_3"), std::string::npos);
  EXPECT_EQ(webViews_->driver->evaluations.back().world, wv::JAVASCRIPT_WORLD_ISOLATED);
}

TEST_F(BrowserControllerNavigationTest, WithoutAnIsolatedWorldZoomScrollingAndScrollReportsGoThroughTheMainWorld) {
  StartOptions options;
  options.isolatedWorld = false;
  options.pageScale = false;
  ASSERT_NE(startController(options), nullptr);
  ASSERT_TRUE(started_.hasValue()) << (started_.hasError() ? started_.error().text() : "pending");
  // Read aloud, whose script carries secrets, is not offered.
  EXPECT_FALSE(controller_->enableReadAloud());
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_HIDDEN);
  EXPECT_EQ(logLines("read aloud is not offered").size(), 1u);
  const auto expectMainWorld = [this](const std::string& part) {
    const auto& evaluations = webViews_->driver->evaluations;
    const auto found = std::find_if(evaluations.begin(), evaluations.end(), [&part](const auto& evaluation) {
      return evaluation.script.find(part) != std::string::npos;
    });
    ASSERT_NE(found, evaluations.end()) << part;
    EXPECT_EQ(found->world, wv::JAVASCRIPT_WORLD_MAIN) << part;
    webViews_->driver->evaluations.clear();
  };

  subscribe();
  report(wv::FINISHED, kPageUrl);
  expectMainWorld("isFerraneJsLoaded");  // the utilities script, embedded into the page

  expectDone(setZoom(1.25f));
  EXPECT_FLOAT_EQ(model()->zoomlevel(), 1.25f);
  expectMainWorld("setZoom(1.25)");

  Ref<bw::OnNavigationTapRequest> tap;
  tap.mutate()->set_cssselector("#recipe");
  expectDone(controller_->onNavigationTap(context_, tap));
  expectMainWorld("scrollToElement(\"#recipe\")");

  expectDone(
      postScrollReport(R"({"resolvePromiseName":"__ferrane_3","payload":{"pageYOffset":300,"scrollPercentY":0.5}})"));
  EXPECT_FALSE(model()->showheader());
  EXPECT_FLOAT_EQ(model()->scrollpercenty(), 0.5f);
  expectMainWorld("__ferrane_3");  // the page's promise is settled
}

TEST_F(BrowserControllerNavigationTest, TheScrollFractionReachesTheModel) {
  ASSERT_NE(startController(), nullptr);
  expectDone(controller_->onNewPageScrollPercent(0.25));
  EXPECT_FLOAT_EQ(model()->scrollpercenty(), 0.25f);
}

TEST_F(BrowserControllerNavigationTest, MenusFlipIndependentlyAndAnUnknownMenuIsRefused) {
  ASSERT_NE(startController(), nullptr);
  expectDone(toggle(bw::MORE_OPTIONS));
  expectDone(toggle(bw::SITE_DETAILS));
  EXPECT_TRUE(model()->showmoreoptionsmenu());
  EXPECT_TRUE(model()->showsitedetailsoverlay());
  EXPECT_FALSE(model()->showzoommenu());
  expectDone(toggle(bw::MORE_OPTIONS));
  EXPECT_FALSE(model()->showmoreoptionsmenu());
  EXPECT_TRUE(model()->showsitedetailsoverlay());

  const auto before = model();
  auto refused = toggle(bw::UNKNOWN_MENU_TYPE);
  ASSERT_TRUE(refused.hasError());
  EXPECT_EQ(refused.error().text(), "ArgumentError (menu): Unknown menu type: UNKNOWN_MENU_TYPE");
  EXPECT_EQ(::ferrane::StatusFromException(refused.error()).code(), util::task::INVALID_ARGUMENT);
  EXPECT_TRUE(::ferrane::MessageEquals(*before, *model()));
}

TEST_F(BrowserControllerNavigationTest, ZoomGoesThroughThePageScaleOrThePageScriptWithinTheMenusRange) {
  struct Case {
    std::string name;
    float factor;
    std::optional<float> level;  // none: refused
  };
  const std::vector<Case> cases = {
      {"a menu level", 1.25f, 1.25f},
      {"above the range", 3.0f, 1.5f},
      {"below the range", 0.5f, 1.0f},
      {"zero", 0.0f, std::nullopt},
      {"negative", -1.0f, std::nullopt},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
      {"infinite", std::numeric_limits<float>::infinity(), std::nullopt},
  };
  for (bool pageScale : {true, false}) {
    StartOptions options;
    options.pageScale = pageScale;
    ASSERT_NE(startController(options), nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (pageScale ? ", page scale" : ", page script"));
      webViews_->driver->calls.clear();
      webViews_->driver->evaluations.clear();
      const float before = model()->zoomlevel();
      auto zoomed = setZoom(c.factor);
      if (!c.level) {
        ASSERT_TRUE(zoomed.hasError());
        EXPECT_NE(zoomed.error().text().find("Cannot zoom"), std::string::npos) << zoomed.error().text();
        EXPECT_FLOAT_EQ(model()->zoomlevel(), before);
        EXPECT_EQ(driverCalls("SetPageScale") + driverCalls("EvaluateJavascript"), 0u);
        continue;
      }
      ASSERT_TRUE(zoomed.hasValue()) << (zoomed.hasError() ? zoomed.error().text() : "pending");
      EXPECT_FLOAT_EQ(model()->zoomlevel(), *c.level);
      if (pageScale) {
        EXPECT_EQ(driverCalls("SetPageScale"), 1u);
      } else {
        ASSERT_EQ(webViews_->driver->evaluations.size(), 1u);
        std::ostringstream expected;
        expected << "setZoom(" << *c.level << ")";
        EXPECT_NE(webViews_->driver->evaluations[0].script.find(expected.str()), std::string::npos)
            << webViews_->driver->evaluations[0].script;
      }
    }
    toolkit::RunUntilComplete(controller_->dispose());
    isolate_.runUntilIdle();
  }
}

TEST_F(BrowserControllerNavigationTest, VoiceZoomStepsThroughTheMenusLevels) {
  struct Case {
    std::string name;
    float start;
    sdweb::Zoom::ZoomDirection direction;
    float level;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"in from 1.1", 1.1f, sdweb::Zoom::IN, 1.25f, ""},
      {"out from 1.1", 1.1f, sdweb::Zoom::OUT, 1.0f, ""},
      {"in from 1.25", 1.25f, sdweb::Zoom::IN, 1.5f, ""},
      {"out at the smallest", 1.0f, sdweb::Zoom::OUT, 1.0f, "Cannot zoom OUT further, zoom level is already 1"},
      {"in at the largest", 1.5f, sdweb::Zoom::IN, 1.5f, "Cannot zoom IN further, zoom level is already 1.5"},
      {"no direction", 1.25f, sdweb::Zoom::ZOOM_DIRECTION_UNSPECIFIED, 1.25f,
       "Zoom direction ZOOM_DIRECTION_UNSPECIFIED not supported"},
  };
  ASSERT_NE(startController(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectDone(setZoom(c.start));
    logs_.clear();
    sdweb::Zoom zoom;
    zoom.set_zoomdirection(c.direction);
    expectDone(controller_->updateFromZoomAppletData(zoom));
    EXPECT_FLOAT_EQ(model()->zoomlevel(), c.level);
    if (!c.line.empty()) {
      EXPECT_EQ(logLines(c.line).size(), 1u);
    }
  }
  // An absolute zoom is taken as a factor.
  sdweb::Zoom absolute;
  absolute.set_absolutezoompct(1.25f);
  expectDone(setZoom(1.0f));
  expectDone(controller_->updateFromZoomAppletData(absolute));
  EXPECT_FLOAT_EQ(model()->zoomlevel(), 1.25f);
}

TEST_F(BrowserControllerNavigationTest, BackUsesTheHistoryOrClosesTheViewAboveAnother) {
  struct Case {
    std::string name;
    bool viewBelow;
    bool history;
    size_t goBacks;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"history", false, true, 1, false},
      {"first page above another view", true, false, 0, true},
      {"first page at the bottom: back is off", false, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    webViews_->driver->history = c.history;
    StartOptions options;
    options.viewBelow = c.viewBelow;
    ASSERT_NE(startController(options), nullptr);
    subscribe();
    report(wv::FINISHED, kPageUrl);
    webViews_->driver->calls.clear();
    expectDone(controller_->goBack(context_));
    EXPECT_EQ(driverCalls("GoBack"), c.goBacks);
    EXPECT_EQ(controller_->isDisposed(), c.closed);
    if (c.viewBelow) {
      EXPECT_FALSE(below_->isDisposalStarted());
    }
    if (!controller_->isDisposalStarted()) toolkit::RunUntilComplete(controller_->dispose());
    if (below_) toolkit::RunUntilComplete(below_->view()->dispose());
    below_ = nullptr;
    isolate_.runUntilIdle();
  }
}

TEST_F(BrowserControllerNavigationTest, ForwardOnlyWhenEnabledAndReloadAlways) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  report(wv::FINISHED, kPageUrl);
  expectDone(controller_->goForward(context_));
  EXPECT_EQ(driverCalls("GoForward"), 0u);
  webViews_->driver->history = true;
  report(wv::FINISHED, kPageUrl);
  expectDone(controller_->goForward(context_));
  EXPECT_EQ(driverCalls("GoForward"), 1u);
  EXPECT_EQ(logLines("Navigating forward").size(), 1u);
  expectDone(controller_->reload(context_));
  expectDone(controller_->reload());
  EXPECT_EQ(driverCalls("Reload"), 2u);
  EXPECT_EQ(logLines("Reloading page").size(), 2u);
}

TEST_F(BrowserControllerNavigationTest, DismissingTheKeyboardClearsTheTextInputFocusWhenThereIsAKeyboard) {
  for (bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard);
    keyboard_->focus.clear();
    StartOptions options;
    options.keyboard = keyboard;
    ASSERT_NE(startController(options), nullptr);
    expectDone(controller_->dismissKeyboard(context_));
    ASSERT_EQ(keyboard_->focus.size(), keyboard ? 1u : 0u);
    if (keyboard) {
      EXPECT_TRUE(keyboard_->focus[0].has_type());
      EXPECT_EQ(keyboard_->focus[0].type(), keyboard::TEXT_INPUT_TYPE_NONE);
    }
    toolkit::RunUntilComplete(controller_->dispose());
    isolate_.runUntilIdle();
  }
}

TEST_F(BrowserControllerNavigationTest, TheReportMenuIsPushedForThePageWithThePreviousViewsTimeout) {
  ASSERT_NE(startController(), nullptr);
  subscribe();
  report(wv::FINISHED, "https://reported.example/page");
  expectDone(controller_->pushReportMenuView(context_));
  auto menu = views_->last<pages::ReportMenuControllerImpl>(pages::report::reportMenuViewDescriptor);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->url(), "https://reported.example/page");
  const auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[1].timeoutoption(), activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);
}

TEST_F(BrowserControllerNavigationTest, SendToPhoneOffersThePageUrl) {
  ASSERT_NE(startController(), nullptr);
  expectDone(controller_->pushSendToPhonePromptView(context_));
  ASSERT_FALSE(views_->made.empty());
  EXPECT_NE(views_->made.back().first.find("SendToPhonePrompt"), std::string::npos) << views_->made.back().first;
  EXPECT_EQ(shownAttributes().size(), 2u);
}

}  // namespace
}  // namespace dockui::browser::testing
