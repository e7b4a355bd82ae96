// The browser controller's read aloud: the rules of its controls, the
// eligibility check of a page, the preparation, the player's controls, the
// read-aloud service's reports and the view's time-out while reading.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dockui/browser/controller/read_aloud_rules.h"

#include "dockui/browser/controller/tests/read_aloud_fixture.h"
#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::browser {
namespace {

// ---------------------------------------------------------------------------
// The rules without a controller.

TEST(PlaybackRateCycle, StepsThroughTheRatesAndWrapsFromTheFastest) {
  struct Case {
    double from;
    double to;
  };
  const std::vector<Case> cases = {
      {1.0, 1.25}, {1.25, 1.5}, {1.5, 1.75}, {1.75, 2.0}, {2.0, 0.75}, {0.75, 1.0},
      {0.5, 0.75}, {0.0, 0.75}, {1.1, 1.25}, {1.99, 2.0}, {3.0, 0.75}, {0.74, 0.75},
  };
  for (const Case& c : cases) EXPECT_EQ(NextPlaybackRate(c.from), c.to) << "from " << c.from;
}

TEST(SeekRounding, RoundsMillisecondsToWholeSecondsHalvesAwayFromZero) {
  struct Case {
    int32_t ms;
    int64_t seconds;
  };
  const std::vector<Case> cases = {
      {1500, 2}, {1499, 1}, {0, 0}, {499, 0}, {500, 1}, {-500, -1}, {-499, 0}, {-1500, -2}, {2147483647, 2147484},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeekPositionOf(c.ms), std::chrono::seconds(c.seconds)) << c.ms << " ms";
  }
}

TEST(ResumeRule, TheReadingHasEndedWhenPositionAndDurationShareTheirWholeSeconds) {
  EXPECT_FALSE(ReadingHasEnded(41999, 42000));
  EXPECT_TRUE(ReadingHasEnded(42500, 42900));
  EXPECT_TRUE(ReadingHasEnded(0, 0));
  EXPECT_FALSE(ReadingHasEnded(0, 999 + 1));
}

// An absolute folder given by the build (appended to a reserved buffer: g++ 12
// warns falsely on copies of long literals).
std::string Root(const char* folder) {
  std::string root;
  root.reserve(std::char_traits<char>::length(folder));
  root.append(folder);
  return root;
}

::dockui::protocol::testing::ProtocTool Protoc() {
  auto roots = ::dockui::protocol::testing::ProtocTool::dockuiRoots();
  roots.push_back(Root(AUTHENTICATED_HTTP_PROTO_ROOT));
  roots.push_back(Root(HTTP_PROTO_ROOT));
  return ::dockui::protocol::testing::ProtocTool(roots);
}

class CheckRequestTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::properties::Set(kReadAloudHostProperty, ""); }
};

TEST_F(CheckRequestTest, PostsTheJsonBodyWithTheKeyHeaderAndNoAuthorizationToTheConfiguredHost) {
  platform::properties::Set(kReadAloudHostProperty, "voice.test:8443");
  auto request = ReadAloudCheckRequest("https://news.test/a?b=\"c\"", "tok-1", "key-39");

  EXPECT_EQ(request->http().body(),
            R"({"url":"https://news.test/a?b=\"c\"","allowSpeculation":false,"authorizationInfo":{"token":"tok-1"}})");
  EXPECT_EQ(Protoc().decode("orrindale.ferrane.tidelantern.system.services.authenticated_http.AuthenticatedHttpRequest",
                          request->SerializeAsString(),
                          {"orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.proto"}),
            "http {\n"
            "  method: POST\n"
            "  url: \"https://voice.test:8443/v1:checkUrl\"\n"
            "  headers {\n"
            "    name: \"X-Vrtk-Api-Key\"\n"
            "    value: \"key-39\"\n"
            "  }\n"
            "  bodyContentType: \"application/json\"\n"
            "  body: \"{\\\"url\\\":\\\"https://news.test/a?b=\\\\\\\"c\\\\\\\"\\\",\\\"allowSpeculation\\\":false,"
            "\\\"authorizationInfo\\\":{\\\"token\\\":\\\"tok-1\\\"}}\"\n"
            "}\n"
            "authMode: NO_AUTH_HEADER\n");
}

TEST_F(CheckRequestTest, WithoutASettingTheDefaultHostIsAsked) {
  std::string expected = Root("https://");
  expected.append(kDefaultReadAloudHost).append("/v1:checkUrl");
  EXPECT_EQ(ReadAloudCheckUrl(), expected);
}

TEST(CheckAnswer, ReadsIsSupportedOrItsAbsence) {
  EXPECT_EQ(ReadIsSupported(R"({"isSupported": true})"), std::optional<bool>(true));
  EXPECT_EQ(ReadIsSupported(R"({"isSupported":false,"other":1})"), std::optional<bool>(false));
  EXPECT_EQ(ReadIsSupported("{}"), std::nullopt);
}

TEST(CheckAnswer, BodiesThatAreNotJsonAreFormatErrorsAndOtherShapesTypeErrors) {
  struct Case {
    std::string body;
    toolkit::ErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"", toolkit::ErrorKind::kFormat},
      {"not json", toolkit::ErrorKind::kFormat},
      {"{\"isSupported\": tr", toolkit::ErrorKind::kFormat},
      {"{\"isSupported\": \"\xff\"}", toolkit::ErrorKind::kFormat},
      {"[true]", toolkit::ErrorKind::kType},
      {"true", toolkit::ErrorKind::kType},
      {R"({"isSupported": "true"})", toolkit::ErrorKind::kType},
      {R"({"isSupported": null})", toolkit::ErrorKind::kType},
      {R"({"isSupported": 1})", toolkit::ErrorKind::kType},
  };
  for (const Case& c : cases) {
    try {
      ReadIsSupported(c.body);
      ADD_FAILURE() << "accepted " << c.body;
    } catch (const toolkit::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.body << ": " << e.toString();
    }
  }
}

}  // namespace

namespace testing {
namespace {

// ---------------------------------------------------------------------------
// Preparation and the eligibility check.

TEST_F(ReadAloudControlTest, TheCheckPostsTheJsonBodyWithTheKeyHeaderThroughTheHostWithoutAuthorization) {
  loadPage();
  report(wv::FINISHED, kPageUrl);
  expectDone(prepare());
  ASSERT_EQ(authenticatedHttp_->requests.size(), 1u);
  const auto& request = authenticatedHttp_->requests[0];
  EXPECT_EQ(request.http().body(), std::string(R"({"url":")") + kPageUrl +
                                       R"(","allowSpeculation":false,"authorizationInfo":{"token":"token-of-the-page"}})");
  std::string expected = Root("http {\n  method: POST\n  url: \"https://");
  expected.append(kDefaultReadAloudHost)
      .append("/v1:checkUrl\"\n  headers {\n    name: \"X-Vrtk-Api-Key\"\n    value: \"")
      .append(kApiKey)
      .append("\"\n  }\n  bodyContentType: \"application/json\"\n");
  const std::string decoded =
      Protoc().decode("orrindale.ferrane.tidelantern.system.services.authenticated_http.AuthenticatedHttpRequest",
                      request.SerializeAsString(),
                      {"orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.proto"});
  EXPECT_EQ(decoded.substr(0, expected.size()), expected);
  EXPECT_NE(decoded.find("\nauthMode: NO_AUTH_HEADER\n"), std::string::npos) << decoded;
}

TEST_F(ReadAloudControlTest, ASupportedPageGetsReadyOnlyOnceItHasFinishedLoading) {
  loadPage();
  auto prepared = prepare();
  EXPECT_EQ(authenticatedHttp_->requests.size(), 1u);
  EXPECT_FALSE(prepared.isCompleted());
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_GRAYED_OUT);
  EXPECT_TRUE(pageCalls().empty());

  report(wv::FINISHED, kPageUrl);
  expectDone(prepared);
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_READY);
  // The script in the page, allowed to play, set up with key, token and page.
  const std::vector<std::string> calls = {std::string(".initPlayer({\"voxmereApiKey\":\"") + kApiKey +
                                          "\",\"url\":\"" + kPageUrl +
                                          "\",\"token\":\"token-of-the-page\",\"preprocessingTimeoutSecs\":6})"};
  EXPECT_EQ(pageCalls(), calls);
  EXPECT_EQ(driverCalls("UpdateAutoMediaPlaybackPolicy"), 2u);  // the page's start, then read aloud
  EXPECT_TRUE(clientEvents().empty() || clientEvents() == std::vector<int>{ClientEventType::LIBORRINDALE_BROWSER_WEBVIEW_NAVIGATION});
}

TEST_F(ReadAloudControlTest, AnswersOtherThanSupportedLeaveTheButtonGrayedWithTheirLines) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool failureEvent;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"false", 200, R"({"isSupported": false})", true, "URL is not supported"},
      {"empty object", 200, "{}", true,
       "WARNING browser_window Error fetching Voxmere CheckUrl response with status: {}"},
      // An error page is not read as an answer, whatever it holds.
      {"error status", 503, R"({"isSupported": true})", true, "WARNING browser_window HTTP error: 503"},
      {"not JSON", 200, "<html>", false, "WARNING browser_window Failed to send Voxmere CheckUrl request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.status, c.body);
    loadPage();
    logging_->events.clear();
    logs_.clear();
    report(wv::FINISHED, kPageUrl);
    expectDone(prepare());
    EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_GRAYED_OUT);
    EXPECT_TRUE(pageCalls().empty());
    EXPECT_EQ(clientEvents(), c.failureEvent ? std::vector<int>{ClientEventType::LIBORRINDALE_BROWSER_VOXMERE_CHECK_URL_FAILURE}
                                             : std::vector<int>{});
    EXPECT_EQ(logLines(c.line).size(), 1u) << ::testing::PrintToString(logs_.lines());
    EXPECT_TRUE(logLines("Error fetching").empty() || c.body == "{}");
    // Every answer but a supported one drops the preparation with this line.
    EXPECT_EQ(logLines("INFO browser_window URL is not supported for Voxmere read-aloud: [REDACTED].").size(), 1u);
    toolkit::RunUntilComplete(controller_->dispose());
    controller_ = nullptr;
  }
}

TEST_F(ReadAloudControlTest, AnAnswerOfTheWrongShapeFailsThePreparation) {
  for (const std::string body : {"[true]", R"({"isSupported": "yes"})"}) {
    answer(200, body);
    loadPage();
    report(wv::FINISHED, kPageUrl);
    auto prepared = prepare();
    ASSERT_TRUE(prepared.hasError()) << body;
    EXPECT_EQ(toolkit::ErrorKindOf(prepared.error().error), toolkit::ErrorKind::kType) << body;
    EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_GRAYED_OUT);
    toolkit::RunUntilComplete(controller_->dispose());
    controller_ = nullptr;
  }
}

TEST_F(ReadAloudControlTest, PreparationsThatCannotApplyAreDroppedWithTheirWarningsAndSendNothing) {
  struct Case {
    const char* name;
    bool authenticatedHttp;
    std::string url;
    std::string token;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"read aloud off", false, kPageUrl, kToken,
       "WARNING browser_window Read Aloud is not enabled, ClientOp should not have been received."},
      {"another page", true, "https://other.example.org/", kToken,
       "WARNING browser_window Loading URL [[REDACTED]] does not match URL from ClientOp [[REDACTED]]"},
      {"no token", true, kPageUrl, "", "WARNING browser_window Voxmere token cannot be empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.authenticatedHttp = c.authenticatedHttp;
    loadPage(options);
    report(wv::FINISHED, kPageUrl);
    logs_.clear();
    expectDone(prepare(c.url, c.token));
    EXPECT_TRUE(authenticatedHttp_->requests.empty());
    EXPECT_EQ(logLines(c.line).size(), 1u) << ::testing::PrintToString(logs_.lines());
    EXPECT_TRUE(pageCalls().empty());
    toolkit::RunUntilComplete(controller_->dispose());
    controller_ = nullptr;
  }
}

TEST_F(ReadAloudControlTest, AFailedSendAnswersNotSupported) {
  loadPage();
  report(wv::FINISHED, kPageUrl);
  authenticatedHttp_->fail = true;
  expectDone(prepare());
  EXPECT_EQ(logLines("WARNING browser_window Failed to send Voxmere CheckUrl request").size(), 1u);
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_GRAYED_OUT);
}

TEST_F(ReadAloudControlTest, APreparationOutlivedByItsPageSetsNothingUpOnTheNextPage) {
  struct Case {
    const char* name;
    bool checkHeld;          // the page moves on while the check is awaited, else while the load is
    std::string nextUrl;
  };
  const std::vector<Case> cases = {
      {"another page during the check", true, "https://other.example.org/next"},
      {"the same page again during the check", true, kPageUrl},
      {"another page during the load", false, "https://other.example.org/next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    authenticatedHttp_->hold = c.checkHeld;
    authenticatedHttp_->held.clear();
    webViews_->driver->evaluations.clear();
    loadPage();
    auto prepared = prepare();
    EXPECT_FALSE(prepared.isCompleted());
    logs_.clear();
    report(wv::LOADING, c.nextUrl);
    if (c.checkHeld) {
      ASSERT_EQ(authenticatedHttp_->held.size(), 1u);
      authenticatedHttp_->held[0].complete(Ref<http::AuthenticatedHttpResponse>(authenticatedHttp_->answer));
      isolate_.runUntilIdle();
    }
    expectDone(prepared);
    report(wv::FINISHED, c.nextUrl);
    EXPECT_EQ(model()->url(), c.nextUrl);
    EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_GRAYED_OUT);
    EXPECT_TRUE(pageCalls().empty());
    EXPECT_EQ(logLines("WARNING browser_window Page changed to [[REDACTED]] while preparing read aloud for "
                       "[[REDACTED]], dropping the preparation")
                  .size(),
              1u)
        << ::testing::PrintToString(logs_.lines());

    // The next page's own preparation still sets read aloud up, with its URL.
    authenticatedHttp_->hold = false;
    expectDone(prepare(c.nextUrl, "token-of-the-next-page"));
    EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_READY);
    const std::vector<std::string> calls = {std::string(".initPlayer({\"voxmereApiKey\":\"") + kApiKey +
                                            "\",\"url\":\"" + c.nextUrl +
                                            "\",\"token\":\"token-of-the-next-page\",\"preprocessingTimeoutSecs\":6})"};
    EXPECT_EQ(pageCalls(), calls);
    toolkit::RunUntilComplete(controller_->dispose());
    controller_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// The player's controls.

TEST_F(ReadAloudControlTest, ToggleStartsOrStopsByTheStatusAndTheOverlay) {
  readyPage();
  expectDone(toggle());
  EXPECT_EQ(pageCalls(), (std::vector<std::string>{".play({})", ".setPlaybackRate({\"playbackRate\":1})"}));
  EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::PLAYING);
  EXPECT_EQ(model()->readaloud().playeroverlaystatus(), ReadAloudSubmodel::EXPANDED);
  EXPECT_EQ(browserAttributes().timeoutoption(), activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);

  struct Case {
    ReadAloudSubmodel::PlaybackStatus status;
    ReadAloudSubmodel::PlayerOverlayStatus overlay;
    std::vector<std::string> calls;
  };
  const std::vector<Case> stops = {
      {ReadAloudSubmodel::PLAYING, ReadAloudSubmodel::EXPANDED, {".pause({})"}},
      {ReadAloudSubmodel::PAUSED, ReadAloudSubmodel::EXPANDED, {".pause({})"}},
      {ReadAloudSubmodel::PLAYING, ReadAloudSubmodel::HIDDEN, {".pause({})"}},
      {ReadAloudSubmodel::IDLE, ReadAloudSubmodel::MINIMIZED, {".pause({})"}},
  };
  for (const Case& c : stops) {
    SCOPED_TRACE(ReadAloudSubmodel::PlaybackStatus_Name(c.status) + " " +
                 ReadAloudSubmodel::PlayerOverlayStatus_Name(c.overlay));
    setReadAloud(c.status, c.overlay);
    webViews_->driver->evaluations.clear();
    expectDone(toggle());
    EXPECT_EQ(pageCalls(), c.calls);
    EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::IDLE);
    EXPECT_EQ(model()->readaloud().playeroverlaystatus(), ReadAloudSubmodel::HIDDEN);
  }
  // A paused reading with the overlay hidden goes on where it was.
  setReadAloud(ReadAloudSubmodel::PAUSED, ReadAloudSubmodel::HIDDEN);
  webViews_->driver->evaluations.clear();
  expectDone(toggle());
  EXPECT_EQ(pageCalls(), (std::vector<std::string>{".resume({})", ".setPlaybackRate({\"playbackRate\":1})"}));
  EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::PLAYING);
}

TEST_F(ReadAloudControlTest, ASecondTapWhileThePagePreloadsStopsThePlayThatWaits) {
  loadPage();
  report(wv::FINISHED, kPageUrl);
  expectDone(prepare());
  webViews_->driver->evaluations.clear();
  const auto timeoutBefore = browserAttributes().timeoutoption();
  toolkit::Future<void> first = toggle();  // waits for the page to preload
  EXPECT_FALSE(first.isCompleted());
  EXPECT_EQ(model()->readaloud().playeroverlaystatus(), ReadAloudSubmodel::EXPANDED);
  expectDone(toggle());  // stops and hides the player
  EXPECT_EQ(model()->readaloud().playeroverlaystatus(), ReadAloudSubmodel::HIDDEN);
  post("OnPreloaded", "{}");
  isolate_.runUntilIdle();
  expectDone(first);
  EXPECT_EQ(pageCalls(), (std::vector<std::string>{".pause({})"})) << "nothing plays behind the hidden player";
  EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::IDLE);
  EXPECT_EQ(model()->readaloud().playeroverlaystatus(), ReadAloudSubmodel::HIDDEN);
  EXPECT_EQ(browserAttributes().timeoutoption(), timeoutBefore);

  // A later tap plays at once on the preloaded page.
  webViews_->driver->evaluations.clear();
  expectDone(toggle());
  EXPECT_EQ(pageCalls(), (std::vector<std::string>{".play({})", ".setPlaybackRate({\"playbackRate\":1})"}));
  EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::PLAYING);
}

TEST_F(ReadAloudControlTest, ASnippetWithoutAnAssistiveLayerIsRefusedWithASevereLine) {
  readyPage();
  sdweb::ReadAloud request;
  request.mutable_snippet()->set_start("First");
  expectDone(toggle(request));
  EXPECT_TRUE(pageCalls().empty());
  EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::IDLE);
  EXPECT_EQ(logLines("SEVERE browser_window Should never receive read aloud snippet requests if assistive layer "
                     "does not exist.")
                .size(),
            1u);
}

TEST_F(ReadAloudControlTest, TheResumeRuleStartsOverOnlyWhenTheWholeSecondsMeet) {
  readyPage();
  struct Case {
    int32_t position;
    int32_t duration;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {41999, 42000, {".resume({})"}},
      {42500, 42900, {".seek({\"absoluteTimeSecs\":0})", ".resume({})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    expectDone(controller_->onReadAloudTimePositionUpdate(toolkit::Milliseconds(c.position)));
    expectDone(controller_->onReadAloudDurationUpdate(toolkit::Milliseconds(c.duration)));
    webViews_->driver->evaluations.clear();
    expectDone(controller_->resume(context_));
    EXPECT_EQ(pageCalls(), c.calls);
    EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::PLAYING);
  }
}

TEST_F(ReadAloudControlTest, SeekingRoundsToWholeSecondsAndShowsTheExactPosition) {
  readyPage();
  for (const auto& [ms, call] : std::vector<std::pair<int32_t, std::string>>{
           {1500, ".seek({\"absoluteTimeSecs\":2})"}, {1499, ".seek({\"absoluteTimeSecs\":1})"}}) {
    webViews_->driver->evaluations.clear();
    expectDone(controller_->setPlaybackPosition(context_, Int(ms)));
    EXPECT_EQ(pageCalls(), std::vector<std::string>{call});
    EXPECT_EQ(model()->readaloud().positionms(), ms);
  }
  // Rewind and fast-forward go to the page and change nothing shown.
  webViews_->driver->evaluations.clear();
  const Ref<BrowserModel> before = model();
  expectDone(controller_->rewind(context_, Int(10)));
  expectDone(controller_->fastForward(context_, Int(30)));
  EXPECT_EQ(pageCalls(), (std::vector<std::string>{".seek({\"relativeTimeSecs\":-10})", ".seek({\"relativeTimeSecs\":30})"}));
  EXPECT_TRUE(::ferrane::MessageEquals(*before, *model()));
}

TEST_F(ReadAloudControlTest, TheRateCyclesFromNormalAndFromBelowTheSlowest) {
  readyPage();
  std::vector<double> answered;
  for (int i = 0; i < 5; ++i) {
    auto rate = controller_->incrementPlaybackRate(context_);
    expectDone(rate);
    answered.push_back(rate.value()->value());
    EXPECT_FLOAT_EQ(model()->readaloud().playbackrate(), static_cast<float>(answered.back()));
  }
  EXPECT_EQ(answered, (std::vector<double>{1.25, 1.5, 1.75, 2.0, 0.75}));
  EXPECT_EQ(pageCalls().back(), ".setPlaybackRate({\"playbackRate\":0.75})");

  setModel([](BrowserModel& m) { m.mutable_readaloud()->set_playbackrate(0.5f); });
  auto rate = controller_->incrementPlaybackRate(context_);
  expectDone(rate);
  EXPECT_EQ(rate.value()->value(), 0.75);
}

TEST_F(ReadAloudControlTest, AFailingPageCallFailsTheControlAndChangesNothingAfterIt) {
  readyPage();
  webViews_->driver->failing.insert("EvaluateJavascript");
  auto toggled = toggle();
  EXPECT_TRUE(toggled.hasError());
  EXPECT_NE(model()->readaloud().playbackstatus(), ReadAloudSubmodel::PLAYING);
  auto rate = controller_->incrementPlaybackRate(context_);
  isolate_.runUntilIdle();
  EXPECT_TRUE(rate.hasError());
  EXPECT_FLOAT_EQ(model()->readaloud().playbackrate(), 1.0f);
}

// ---------------------------------------------------------------------------
// The read-aloud service's reports and the view's time-out.

TEST_F(ReadAloudControlTest, TheScriptsReportsReachTheModel) {
  readyPage();
  EXPECT_TRUE(model()->readaloud().ispreloaded());
  post("OnPlaybackUpdate", R"({"positionMs":1999})");
  post("OnPlaybackUpdate", R"({"durationMs":120000})");
  EXPECT_EQ(model()->readaloud().positionms(), 1999);
  EXPECT_EQ(model()->readaloud().durationms(), 120000);
  expectDone(controller_->onReadAloudDurationUpdate(std::chrono::microseconds(4999)));
  EXPECT_EQ(model()->readaloud().durationms(), 4);

  expectDone(toggle());
  post("OnFinishedReading", "{}");
  EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::PAUSED);
  EXPECT_FALSE(browserAttributes().has_timeoutoption() &&
               browserAttributes().timeoutoption() == activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);

  logging_->events.clear();
  post("OnPlaybackError", R"({"message":"no audio","stackTrace":"at play"})");
  EXPECT_EQ(clientEvents(), std::vector<int>{ClientEventType::LIBORRINDALE_BROWSER_VOXMERE_PLAYBACK_ERROR});
  EXPECT_EQ(logLines("WARNING browser_window Error: no audio").size(), 1u);
}

TEST_F(ReadAloudControlTest, TheViewsOwnTimeoutIsSavedOnceAndPutBack) {
  struct Case {
    const char* name;
    std::optional<activity::proto::ActivityViewAttributes> attributes;
    std::string line;
  };
  activity::proto::ActivityViewAttributes timeout;
  timeout.mutable_timeout()->set_seconds(30);
  activity::proto::ActivityViewAttributes option;
  option.set_timeoutoption(activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_ACTIVITY_MODE);
  const std::vector<Case> cases = {
      {"timeout", timeout, "INFO browser_window Initial timeout: seconds: 30"},
      {"option", option, "INFO browser_window Initial timeout option: INFER_TIMEOUT_FROM_ACTIVITY_MODE"},
      {"neither", activity::proto::ActivityViewAttributes(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.attributes = c.attributes;
    readyPage(options);
    const activity::proto::ActivityViewAttributes own = browserAttributes();
    logs_.clear();
    expectDone(controller_->pause(context_));
    EXPECT_EQ(logLines("INFO browser_window Timeout has not been disabled, doing nothing.").size(), 1u);
    EXPECT_EQ(browserAttributes().SerializeAsString(), own.SerializeAsString());

    expectDone(toggle());  // paused, hidden: resumes
    EXPECT_EQ(browserAttributes().timeoutoption(), activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
    expectDone(controller_->pause(context_));
    expectDone(controller_->resume(context_));
    expectDone(toggle());  // stops
    if (!c.line.empty()) {
      EXPECT_EQ(logLines(c.line).size(), 1u) << ::testing::PrintToString(logs_.lines());
    }
    EXPECT_EQ(logLines("Initial timeout").size(), c.line.empty() ? 0u : 1u);
    EXPECT_EQ(logLines("INFO browser_window Enabling activity timeout").size(), 2u);
    // Back to the view's own: a view without one is not left without time-out.
    EXPECT_EQ(browserAttributes().timeout().SerializeAsString(), own.timeout().SerializeAsString());
    EXPECT_EQ(browserAttributes().timeoutoption(), own.timeoutoption());
    EXPECT_EQ(browserAttributes().has_timeoutoption(), own.has_timeoutoption());
    toolkit::RunUntilComplete(controller_->dispose());
    controller_ = nullptr;
  }
}

TEST_F(ReadAloudControlTest, ReadAloudVoiceCommandsAreOnlyLogged) {
  readyPage();
  sdweb::ReadAloud command;
  command.set_seektextstart("Chapter");
  const Ref<BrowserModel> before = model();
  expectDone(controller_->updateFromReadAloudAppletData(command));
  EXPECT_EQ(logLines("INFO browser_window Received seekTextStart: \"Chapter\" but read aloud voice commands are not "
                     "enabled")
                .size(),
            1u);
  EXPECT_TRUE(pageCalls().empty());
  EXPECT_TRUE(::ferrane::MessageEquals(*before, *model()));
}

}  // namespace
}  // namespace testing
}  // namespace dockui::browser
