// The browser controller's start and life: the start model, the web view it
// makes, the report reasons in the view's app context, the accessibility
// subscription, the calls through its interface, and what its disposal ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/browser/controller/testing/browser_controller_fixture.h"
#include "re2/re2.h"

namespace dockui::browser::testing {
namespace {

namespace ve = ::logs::proto::visual_element;

// Adds a way to push accessibility states and a way to read back the report titles. The
// controller, the fake web views and the logs come from the base fixture and carry over between
// several starts in one test, so tests clear what they count.
class BrowserControllerStartTest : public BrowserControllerTest {
 protected:
  // Completes the publish first and then runs the isolate until idle, so that subscribers have had
  // their turn before the caller reads the model.
  void publishScreenReader(bool on) {
    Ref<liborrindale::AccessibilityState> state;
    state.mutate()->mutable_a11yoptions()->set_lectornenabled(on);
    toolkit::RunUntilComplete(accessibilityStates_->publish(state));
    isolate_.runUntilIdle();
  }
  // The report-reason lists of the browser view's app context.
  std::vector<std::vector<std::string>> reportLists() {
    // One inner vector for each matching list: reasons appended twice would show as two entries,
    // which a flat vector of titles would not tell apart from one longer list.
    std::vector<std::vector<std::string>> lists;
    const auto attributes = browserAttributes();
    for (const auto& context : attributes.appcontextparams().appcontext()) {
      for (const auto& list : context.displaycontext().displayitemlists()) {
        if (list.listtitle() != kReportMenuListTitle) continue;
        std::vector<std::string> titles;
        for (const auto& item : list.displayitems()) titles.push_back(item.title());
        lists.push_back(titles);
      }
    }
    return lists;
  }
};

// Each row starts its own controller. The read-aloud icon depends on the authenticated HTTP
// service and the zoom icon on the page scale, so the second and third rows each take away one of
// them and expect the other icon unchanged.
TEST_F(BrowserControllerStartTest, TheStartModelFollowsTheServicesAndTheWebView) {
  struct Case {
    std::string name;
    bool authenticatedHttp;
    bool pageScale;
    bw::MenuIconState readAloud;
    bw::MenuIconState zoom;
  };
  const std::vector<Case> cases = {
      {"read aloud, page scale", true, true, bw::ICON_GRAYED_OUT, bw::ICON_READY},
      {"no authenticated HTTP", false, true, bw::ICON_HIDDEN, bw::ICON_READY},
      {"no page scale of its own", true, false, bw::ICON_GRAYED_OUT, bw::ICON_GRAYED_OUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.authenticatedHttp = c.authenticatedHttp;
    options.pageScale = c.pageScale;
    options.source = ve::TidelanternBrowserWindowVisualElementMetadata::UNKNOWN_SOURCE;
    auto controller = startController(options);
    ASSERT_NE(controller, nullptr);
    // The error text is read only when there is an error; a start that has neither value nor error
    // prints "pending" instead.
    ASSERT_TRUE(started_.hasValue()) << (started_.hasError() ? started_.error().text() : "pending");
    const auto m = model();
    EXPECT_TRUE(::ferrane::MessageEquals(m->webviewhandle(), *controller->webViewProxy()->viewHandle()));
    EXPECT_EQ(m->url(), kPageUrl);
    EXPECT_EQ(m->initialurl(), kPageUrl);
    EXPECT_TRUE(m->showheader());
    EXPECT_FLOAT_EQ(m->zoomlevel(), 1.0f);
    EXPECT_EQ(m->zoomiconstate(), c.zoom);
    EXPECT_EQ(m->readaloud().readaloudiconstate(), c.readAloud);
    EXPECT_EQ(m->readaloud().playbackstatus(), bw::ReadAloudSubmodel::IDLE);
    EXPECT_EQ(m->readaloud().playeroverlaystatus(), bw::ReadAloudSubmodel::HIDDEN);
    EXPECT_FALSE(m->readaloud().disableminimization());
    // Checks presence rather than value, since an unset position would also read as a default
    // number.
    EXPECT_FALSE(m->readaloud().has_positionms());
    EXPECT_TRUE(m->userfar());
    EXPECT_FALSE(m->has_assistivelayer());
    // The page scale of its own starts at 100 %.
    EXPECT_EQ(driverCalls("SetPageScale"), c.pageScale ? 1u : 0u);
    // Follows the HTTP service alone: in the third row it is true although the zoom icon is grayed
    // out.
    EXPECT_EQ(controller->enableReadAloud(), c.authenticatedHttp);
    EXPECT_EQ(controller->defaultAppFlowTag().key(), ::orrindale::api::TOUCH_INTERACTION_ID);
    // A version 4 UUID is random, so only its form can be checked: lower-case hex in groups of 8,
    // 4, 4, 4 and 12, with 4 as the version digit and 8, 9, a or b leading the fourth group.
    EXPECT_TRUE(RE2::FullMatch(controller->defaultAppFlowTag().value(),
                               "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))
        << controller->defaultAppFlowTag().value();
    toolkit::RunUntilComplete(controller->dispose());
    isolate_.runUntilIdle();
    // Cleared after the disposal, so that each row counts its own driver calls. With the calls of
    // the first row kept, the second would count 2 of SetPageScale instead of 1, and the third,
    // which expects 0, would fail too.
    webViews_->driver->calls.clear();
  }
}

TEST_F(BrowserControllerStartTest, TheWebViewIsMadeWithBothPageScriptsChannelsInTheIsolatedWorld) {
  ASSERT_NE(startController(), nullptr);
  ASSERT_TRUE(started_.hasValue());
  // Also guards the index below: without a request there is no first element to read.
  ASSERT_EQ(webViews_->service->createRequests.size(), 1u);
  const auto& request = *webViews_->service->createRequests[0];
  EXPECT_TRUE(request.settings().enablejavascript());
  EXPECT_TRUE(request.settings().enablepinchtozoom());
  EXPECT_TRUE(request.settings().incognitomode());
  std::vector<std::string> channels;
  for (const auto& channel : request.javascriptchannels()) {
    channels.push_back(channel.name());
    EXPECT_EQ(channel.world(), wv::JAVASCRIPT_WORLD_ISOLATED) << channel.name();
  }
  // Compared as whole vectors, so the order counts as well as the names: the scroll channel comes
  // first, then the four of read aloud. An extra channel fails the test just like a missing one.
  const std::vector<std::string> expected = {
      "orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsWebViewBridgeClient_OnScrollEvent",
      "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_OnPlaybackUpdate",
      "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_OnPlaybackError",
      "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_OnPreloaded",
      "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_OnFinishedReading",
  };
  EXPECT_EQ(channels, expected);
  // Without an embedding callback the history navigation embeds nothing again.
  EXPECT_FALSE(controller_->webViewProxy()->serviceAccessor() == nullptr);

  // The read-aloud script goes into the page later without channels of its own.
  auto embedded = controller_->embedReadAloudScript();
  isolate_.runUntilIdle();
  ASSERT_TRUE(embedded.hasValue()) << (embedded.hasError() ? embedded.error().text() : "pending");
  EXPECT_NE(embedded.value(), nullptr);
  // All channels were part of the creation request, so embedding the script later must not
  // register any through the driver.
  EXPECT_EQ(driverCalls("AddJavascriptChannels"), 0u);
}

// The two rows break the start in different ways, one by a missing helper and one by a driver call
// that fails. Both expect the same end: an error, a model without the handle, and one dispose
// request for the web view.
TEST_F(BrowserControllerStartTest, AFailedStepFailsTheStartBeforeAnyModelAndEndsWhatItMade) {
  struct Case {
    std::string name;
    bool helper;
    std::string failing;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no send-to-phone helper", false, "", "sendToPhoneHelper"},
      {"page scale refused", true, "SetPageScale", "SetPageScale failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The failing set and the recorded calls belong to the driver, which the rows share. Without
    // the reset, the dispose request of the first row would be counted in the second.
    webViews_->driver->failing.clear();
    // An empty name means that no driver call is to fail; that row fails by its missing helper
    // instead.
    if (!c.failing.empty()) webViews_->driver->failing.insert(c.failing);
    webViews_->driver->calls.clear();
    StartOptions options;
    options.sendToPhoneHelper = c.helper;
    auto controller = startController(options);
    // A failed start still hands back the controller; the failure shows in started_, and the
    // controller is needed below to see that its disposal began.
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(started_.hasError());
    // Looks for a part of the text, so wording around the expected cause does not matter.
    EXPECT_NE(started_.error().text().find(c.error), std::string::npos) << started_.error().text();
    // No start model: the view never got the web view's handle.
    EXPECT_FALSE(model()->has_webviewhandle());
    EXPECT_TRUE(controller->isDisposalStarted());
    EXPECT_EQ(driverCalls("RequestDispose"), 1u);
  }
}

// Starts twice: first with the default attributes, which gain one list of four reasons, then with
// attributes that already hold a list of the same title.
TEST_F(BrowserControllerStartTest, TheReportReasonsAreAppendedOnceAndKeptWhenPresent) {
  ASSERT_NE(startController(), nullptr);
  const std::vector<std::vector<std::string>> appended = {
      {"Hateful or abusive content", "Harmful or dangerous images", "Promotes terrorism", "Questionable source"}};
  EXPECT_EQ(reportLists(), appended);
  toolkit::RunUntilComplete(controller_->dispose());
  isolate_.runUntilIdle();

  // Attributes whose app context already has the list stay as they are.
  activity::proto::ActivityViewAttributes attributes;
  auto* list = attributes.mutable_appcontextparams()->add_appcontext()->mutable_displaycontext()->add_displayitemlists();
  list->set_listtitle(kReportMenuListTitle);
  // The reason differs from the four appended ones, so the test shows that a list counts as
  // present by its title, whatever it contains.
  list->add_displayitems()->set_title("Own reason");
  StartOptions options;
  options.attributes = attributes;
  // Cleared so that the one log line expected below can only come from the second start.
  logs_.clear();
  ASSERT_NE(startController(options), nullptr);
  const std::vector<std::vector<std::string>> kept = {{"Own reason"}};
  EXPECT_EQ(reportLists(), kept);
  EXPECT_EQ(logLines("Report reasons already exist in AppContextParams").size(), 1u);
}

TEST_F(BrowserControllerStartTest, TheScreenReaderKeepsTheOverlayFromMinimisingOnlyWithReadAloud) {
  ASSERT_NE(startController(), nullptr);
  // Publishes both directions, because a controller that set the flag and left it set would pass
  // the first check alone.
  publishScreenReader(true);
  EXPECT_TRUE(model()->readaloud().disableminimization());
  publishScreenReader(false);
  EXPECT_FALSE(model()->readaloud().disableminimization());
  EXPECT_EQ(logLines("Screen reader on. Disable minimization").size(), 1u);
  EXPECT_EQ(logLines("Screen reader off. Enable minimization").size(), 1u);
  toolkit::RunUntilComplete(controller_->dispose());
  isolate_.runUntilIdle();

  // Without the authenticated HTTP service nothing subscribes.
  StartOptions options;
  options.authenticatedHttp = false;
  ASSERT_NE(startController(options), nullptr);
  publishScreenReader(true);
  EXPECT_FALSE(model()->readaloud().disableminimization());
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_HIDDEN);
}

// The missing isolated world costs only read aloud: the start itself still has to succeed, with
// the icon hidden and the flag false.
TEST_F(BrowserControllerStartTest, AWebViewWithoutIsolatedWorldsOffersNoReadAloudWithOneWarning) {
  StartOptions options;
  options.isolatedWorld = false;
  ASSERT_NE(startController(options), nullptr);
  ASSERT_TRUE(started_.hasValue()) << (started_.hasError() ? started_.error().text() : "pending");
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_HIDDEN);
  EXPECT_FALSE(controller_->enableReadAloud());
  EXPECT_EQ(logLines("read aloud is not offered").size(), 1u);
}

TEST_F(BrowserControllerStartTest, DisposalLogsTheCloseOnceAndEndsTheWebViewTheHelperAndTheBridge) {
  ASSERT_NE(startController(), nullptr);
  // The bridge and the client are taken before the close, because the checks at the end need them
  // after the controller is gone: one to see that it was disposed, the other to call through a
  // handle that no longer leads anywhere.
  auto bridge = controller_->webViewBridge();
  const auto readAloud = bw::ReadAloudWebViewBridgeClient::fromHandle(feature_, controller_->readAloudService()->handle());
  // Drops the events logged during the start, so the count of one below is about the close.
  logging_->flowEvents.clear();
  // Closing removes the view, whose proxy disposes the controller.
  ::ferrane::CalleeContext context;
  auto closed = controller_->close(context);
  isolate_.runUntilIdle();
  ASSERT_TRUE(closed.hasValue()) << (closed.hasError() ? closed.error().text() : "pending");
  EXPECT_TRUE(controller_->isDisposed());
  // A second disposal on top of the one the close caused. The single close event and the single
  // RequestDispose below show that it repeats nothing.
  toolkit::RunUntilComplete(controller_->dispose());
  isolate_.runUntilIdle();

  ASSERT_EQ(logging_->flowEvents.size(), 1u);
  const auto& event = logging_->flowEvents[0];
  EXPECT_EQ(event.flowevent(), FlowEvent::RILK_WEBVIEW_CLOSED);
  ASSERT_EQ(event.tags_size(), 1);
  // The event carries the tag made at the start, which is still readable after the disposal.
  EXPECT_TRUE(::ferrane::MessageEquals(event.tags(0), controller_->defaultAppFlowTag()));
  // An exact comparison works because the clock is virtual; it holds as long as nothing before the
  // close advances it.
  EXPECT_EQ(event.timestampmicroseconds(), toolkit::VirtualClock::kDefaultWallOrigin);
  EXPECT_EQ(event.metadata().rilkwebview().webviewtype(), ::orrindale_client::logs::RilkWebviewDetail::BROWSER_WINDOW);
  EXPECT_FALSE(event.metadata().rilkwebview().has_domainname());
  EXPECT_EQ(driverCalls("RequestDispose"), 1u);
  EXPECT_TRUE(helper_->isDisposed());
  EXPECT_TRUE(bridge->isDisposed());
  EXPECT_TRUE(shownAttributes().empty());
  // The read-aloud service has left the broker: a call through its handle
  // finds nobody.
  auto call = readAloud.onPreloaded();
  isolate_.runUntilIdle();
  ASSERT_TRUE(call.hasError());
  // The cast yields null for an error of another type, so it is asserted before the code is read.
  const auto* status = toolkit::ErrorAs<::ferrane::StatusException>(call.error().error);
  ASSERT_NE(status, nullptr) << call.error().text();
  EXPECT_EQ(status->code(), util::task::NOT_FOUND) << call.error().text();
}

// The controller is made but not started. Reading a field that the start fills in has to throw
// rather than return a default that a caller could take for a real setting; the casts to void
// discard the value, since only the throw matters.
TEST_F(BrowserControllerStartTest, TheSetOnceFieldsAreAnErrorBeforeTheStart) {
  StartOptions options;
  options.start = false;
  auto controller = startController(options);
  ASSERT_NE(controller, nullptr);
  EXPECT_THROW((void)controller->enableReadAloud(), toolkit::StateError);
  EXPECT_THROW((void)controller->hideHeaderOnScrolling(), toolkit::StateError);
  EXPECT_THROW((void)controller->voxmereApiKey(), toolkit::StateError);
  EXPECT_THROW((void)controller->defaultAppFlowTag(), toolkit::StateError);
}

}  // namespace
}  // namespace dockui::browser::testing
