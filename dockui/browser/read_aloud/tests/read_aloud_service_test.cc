// The read-aloud service over a scripted page: the page calls it makes, the
// preloaded gate in front of play and getDuration, the bridge reports through
// the four-channel dispatcher, and the embedded script with its configuration.
#include "dockui/browser/read_aloud/read_aloud_service.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dockui/client/web_view/testing/fake_javascript_executor.h"
#include "dockui/client/web_view/web_view_proxy.h"
#include "dockui/framework/status.h"
#include "dockui/client/web_view/testing/fake_web_views.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser {
namespace {

using ::ferrane::Ref;
using ::ferrane::web_view::JavascriptExecutor;
using ::ferrane::web_view::testing::FakeJavascriptExecutor;

// The page object as the service must spell it. Expected scripts below are this text followed by a
// method call with one JSON argument, for example window["..."].pause({}).
constexpr char kObject[] = "window[\"orrindale_ferrane_tidelantern_system_browser_window_ReadAloudEmbeddedJsInterface\"]";
// Channel names use underscores where the interface ids have dots. The dispatcher matches the
// whole name, so a bare method name or a shorter prefix is an unknown channel.
constexpr char kChannelPrefix[] = "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_";
// The key and the token are distinctive on purpose: they are matched verbatim in the initPlayer
// call and searched for in the captured log, where a common word could match by accident.
constexpr char kKey[] = "dummy-read-aloud-key-0123456789abcdefgh";
constexpr char kToken[] = "dummy-token-of-the-page";

std::string Channel(const std::string& method) { return kChannelPrefix + method; }

// Wires a real service and its real embedded script to a fake page executor. Commands leave
// through the service and show up in the fake's scripts. Reports enter through the script's
// channel dispatcher and show up in events_. Both directions are asynchronous, so the isolate has
// to run before a result can be checked.
class ReadAloudServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::ferrane::IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:browser_window"));
    // The callbacks flatten their reports into strings in one list, so a test can compare kind,
    // value and order in a single expectation.
    ReadAloudCallbacks callbacks;
    callbacks.onDurationUpdate = [this](toolkit::Duration d) { events_.push_back("duration " + Ms(d)); };
    callbacks.onPositionUpdate = [this](toolkit::Duration d) { events_.push_back("position " + Ms(d)); };
    callbacks.onPlaybackError = [this](const std::string& text) { events_.push_back("error " + text); };
    // This callback and onFinishedReading return a future, unlike the other three. Returning a
    // plain MakeFuture() keeps the answer to the page from waiting on the test.
    callbacks.onPreloaded = [this] {
      events_.push_back("preloaded");
      return toolkit::MakeFuture();
    };
    callbacks.onFinishedReading = [this] {
      events_.push_back("finished");
      return toolkit::MakeFuture();
    };
    // The service must exist before the script: the script's bridge client is built from the
    // service's handle, and that is how page reports find their way back to these callbacks.
    service_ = ReadAloudService::create(broker_, std::move(callbacks));
    script_ = createEmbeddedJs(bw::ReadAloudWebViewBridgeClient::fromHandle(broker_, service_->handle()));
  }
  // A static call that takes no broker, so the state it clears is not owned by the fixture.
  // Without it, the root broker of one test would still be registered when the next SetUp creates
  // its own.
  void TearDown() override { ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // The duration's count is in microseconds, so 1500 ms is a count of 1500000 and prints as
  // "1500ms". Anything below a millisecond is cut off.
  static std::string Ms(toolkit::Duration d) { return std::to_string(d.count() / 1000) + "ms"; }

  // Calls the script's accessor factory by hand with the fake executor, so no web view has to be
  // built for the service to have a page to talk to.
  std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor> newPage(const std::shared_ptr<FakeJavascriptExecutor>& page) {
    return script_->serviceAccessorFactory()(broker_, page);
  }
  // Completes init but sends no preloaded report, so play and getDuration still wait afterwards.
  // The ASSERT leaves only this helper; the calling test goes on after a failure here.
  void initOn(const std::shared_ptr<FakeJavascriptExecutor>& page) {
    auto done = service_->init(newPage(page), kKey, kToken, "https://news.example/story");
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.hasValue()) << (done.hasError() ? done.error().text() : "pending");
  }
  // A message of the page on `method`'s channel, through the dispatcher.
  toolkit::Future<::ferrane::web_view::JavascriptChannelMessageResponse> post(const std::string& channel,
                                                                             const std::string& json) {
    auto answered = script_->channelDispatcher()->callMethod(channel, json);
    // Runs all work the message has set off, not just the answer. A play that was waiting for the
    // preloaded report has therefore reached the page by the time post() returns.
    isolate_.runUntilIdle();
    return answered;
  }
  // Opens the gate of the latest init. The report carries nothing that identifies a page, so it
  // cannot be aimed at an earlier one.
  void preloaded() {
    auto answered = post(Channel("OnPreloaded"), R"({"resolvePromiseName":"__ferrane_0","payload":{}})");
    ASSERT_TRUE(answered.hasValue()) << answered.error().text();
  }
  // Gives a printable text for a future in any state, so it can be streamed into an expectation
  // that may fail while the future is still pending. A toolkit error yields its bare message;
  // other errors yield the wrapper's text.
  template <class T>
  static std::string ErrorText(const toolkit::Future<T>& future) {
    if (!future.hasError()) return future.isCompleted() ? "no error" : "pending";
    if (const auto* e = toolkit::ErrorAs<toolkit::Error>(future.error().error)) return e->message();
    return future.error().text();
  }

  // Declared first so that it is destroyed last: the brokers, service and script below are
  // released while their isolate still exists. The virtual clock keeps the tests independent of
  // real time.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> broker_;
  std::shared_ptr<ReadAloudService> service_;
  std::shared_ptr<ReadAloudEmbeddedJavascript> script_;
  std::vector<std::string> events_;
};

TEST_F(ReadAloudServiceTest, EachCommandEvaluatesItsExactPageCall) {
  auto page = std::make_shared<FakeJavascriptExecutor>();
  initOn(page);
  // Compares the whole list, so init must make exactly one call. The key order is part of the
  // comparison, and the timeout of 6 is the service's own value, since initOn passes none.
  EXPECT_EQ(page->scripts, std::vector<std::string>{std::string(kObject) +
                                                    ".initPlayer({\"voxmereApiKey\":\"" + kKey +
                                                    "\",\"url\":\"https://news.example/story\",\"token\":\"" +
                                                    kToken + "\",\"preprocessingTimeoutSecs\":6})"});
  // The two play cases at the end of the table would stay pending without this report. The other
  // commands do not need it.
  preloaded();
  ReadAloudSnippet snippet;
  snippet.set_start("First words");
  // The quotes inside the text check that the snippet is escaped as JSON rather than pasted into
  // the script: they must arrive as \" in the call.
  snippet.set_end("last \"quoted\" words");
  struct Case {
    std::function<toolkit::Future<void>()> command;
    std::string call;
  };
  // Absolute positions are cut to whole seconds, not rounded: 90900 ms gives 90 and 1900 ms gives
  // 1. Rewind and fast-forward share the page's seek method and differ in sign, so a rewind of 10
  // s is sent as relativeTimeSecs -10.
  const std::vector<Case> cases = {
      {[&] { return service_->pause(); }, ".pause({})"},
      {[&] { return service_->resume(); }, ".resume({})"},
      {[&] { return service_->seekTo(toolkit::Milliseconds(90900)); }, ".seek({\"absoluteTimeSecs\":90})"},
      {[&] { return service_->seekTo(toolkit::Milliseconds(1900)); }, ".seek({\"absoluteTimeSecs\":1})"},
      // The start is a position too: it is sent, not left out.
      {[&] { return service_->seekTo(toolkit::Seconds(0)); }, ".seek({\"absoluteTimeSecs\":0})"},
      // A position before the start seeks to the start, not to 4294967291 s.
      {[&] { return service_->seekTo(toolkit::Seconds(-5)); }, ".seek({\"absoluteTimeSecs\":0})"},
      {[&] { return service_->rewind(toolkit::Seconds(10)); }, ".seek({\"relativeTimeSecs\":-10})"},
      {[&] { return service_->fastForward(toolkit::Seconds(30)); }, ".seek({\"relativeTimeSecs\":30})"},
      {[&] { return service_->setPlaybackRate(1.5); }, ".setPlaybackRate({\"playbackRate\":1.5})"},
      {[&] { return service_->play(std::nullopt); }, ".play({})"},
      {[&] { return service_->play(snippet); },
       ".play({\"snippet\":{\"start\":\"First words\",\"end\":\"last \\\"quoted\\\" words\"}})"},
  };
  for (const Case& c : cases) {
    // Emptied before each command, so the equality below also proves that the command made one
    // call and no more.
    page->scripts.clear();
    auto done = c.command();
    isolate_.runUntilIdle();
    EXPECT_TRUE(done.hasValue()) << c.call << ": " << ErrorText(done);
    EXPECT_EQ(page->scripts, std::vector<std::string>{kObject + c.call});
  }
}

TEST_F(ReadAloudServiceTest, GetDurationAnswersThePagesMilliseconds) {
  auto page = std::make_shared<FakeJavascriptExecutor>();
  initOn(page);
  preloaded();
  page->scripts.clear();
  // Queued before the request, because the fake answers from this list while the isolate runs. The
  // page's answer is an object, and 125250 must come back in full, without the cut to seconds that
  // seeking makes.
  page->answers.push_back("{\"durationMs\":125250}");
  auto whole = service_->getDuration(std::nullopt);
  isolate_.runUntilIdle();
  ASSERT_TRUE(whole.hasValue()) << ErrorText(whole);
  EXPECT_EQ(whole.value(), toolkit::Milliseconds(125250));
  EXPECT_EQ(page->scripts, std::vector<std::string>{std::string(kObject) + ".getDuration({})"});

  ReadAloudSnippet snippet;
  snippet.set_start("a");
  snippet.set_end("b");
  page->answers.push_back("{\"durationMs\":4}");
  auto part = service_->getDuration(snippet);
  isolate_.runUntilIdle();
  ASSERT_TRUE(part.hasValue()) << ErrorText(part);
  EXPECT_EQ(part.value(), toolkit::Milliseconds(4));
  // Only the last script is compared, as the list still holds the first getDuration call.
  EXPECT_EQ(page->scripts.back(), std::string(kObject) + ".getDuration({\"snippet\":{\"start\":\"a\",\"end\":\"b\"}})");

  // No result (a disposed web view), text that is not JSON, a result of another
  // form, and a failed evaluation all reach the caller.
  for (std::optional<std::string> answer : std::vector<std::optional<std::string>>{
           std::nullopt, std::string("{durationMs"), std::string("{\"durationMs\":\"long\"}")}) {
    // One bad answer per round. The future must end with an error in each case instead of staying
    // pending or giving a zero duration.
    page->answers.push_back(answer);
    auto failed = service_->getDuration(std::nullopt);
    isolate_.runUntilIdle();
    EXPECT_TRUE(failed.hasError()) << answer.value_or("<none>");
  }
  // Here the evaluation itself fails rather than giving an odd answer, and the page's own text
  // must survive in the error the caller sees.
  page->failWith = "page object missing";
  auto failed = service_->getDuration(std::nullopt);
  isolate_.runUntilIdle();
  EXPECT_NE(ErrorText(failed).find("page object missing"), std::string::npos) << ErrorText(failed);
}

TEST_F(ReadAloudServiceTest, CommandsBeforeTheFirstInitFailAndReachNoPage) {
  // play and getDuration are not in this list because they behave differently: a play asked for
  // before init waits for a page and is cancelled by the first init, whereas these commands fail
  // at once.
  const std::vector<std::function<toolkit::Future<void>()>> commands = {
      [&] { return service_->pause(); },
      [&] { return service_->resume(); },
      [&] { return service_->seekTo(toolkit::Seconds(3)); },
      [&] { return service_->fastForward(toolkit::Seconds(3)); },
      [&] { return service_->rewind(toolkit::Seconds(3)); },
      [&] { return service_->setPlaybackRate(2.0); },
  };
  for (const auto& command : commands) {
    auto done = command();
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.hasError());
    // The type matters to callers: a missing init is a StateError, not the cancelled status that a
    // waiting play gets when its page is replaced.
    EXPECT_NE(toolkit::ErrorAs<toolkit::StateError>(done.error().error), nullptr) << done.error().text();
  }
}

TEST_F(ReadAloudServiceTest, PlayAndGetDurationWaitForThePagesPreloadedReport) {
  auto page = std::make_shared<FakeJavascriptExecutor>();
  initOn(page);
  // Drops the initPlayer call, so an empty list below means that neither waiting command has
  // reached the page.
  page->scripts.clear();
  auto played = service_->play(std::nullopt);
  auto duration = service_->getDuration(std::nullopt);
  isolate_.runUntilIdle();
  EXPECT_FALSE(played.isCompleted());
  EXPECT_FALSE(duration.isCompleted());
  EXPECT_TRUE(page->scripts.empty());
  // Commands without the gate go out at once.
  auto paused = service_->pause();
  isolate_.runUntilIdle();
  EXPECT_TRUE(paused.hasValue());
  EXPECT_EQ(page->scripts, std::vector<std::string>{std::string(kObject) + ".pause({})"});

  // Answers are used up in the order of evaluation. play goes first and takes "null"; without that
  // entry it would use up the duration meant for getDuration.
  page->answers.push_back("null");
  page->answers.push_back("{\"durationMs\":9000}");
  preloaded();
  EXPECT_TRUE(played.hasValue()) << ErrorText(played);
  ASSERT_TRUE(duration.hasValue()) << ErrorText(duration);
  EXPECT_EQ(duration.value(), toolkit::Seconds(9));
  // The three calls are pause, which went out at once, then play and getDuration in the order they
  // were asked for.
  EXPECT_EQ(page->scripts.size(), 3u);
  EXPECT_EQ(page->scripts[1], std::string(kObject) + ".play({})");
  EXPECT_EQ(events_, std::vector<std::string>{"preloaded"});
}

TEST_F(ReadAloudServiceTest, APlayCancelledWhileItWaitsForThePageNeverPlays) {
  auto page = std::make_shared<FakeJavascriptExecutor>();
  initOn(page);
  page->scripts.clear();
  auto cancelled = service_->play(std::nullopt);
  // Lets the first play get as far as waiting, so that the cancel below has something to act on.
  isolate_.runUntilIdle();
  // Ends only the plays waiting at this moment. It leaves no lasting mark, so a play asked for
  // later, even before the page has loaded, still goes out.
  service_->cancelWaitingPlays();
  auto later = service_->play(std::nullopt);  // asked after the cancel: it plays
  page->answers.push_back("null");
  preloaded();
  ASSERT_TRUE(cancelled.isCompleted() && cancelled.hasError());
  EXPECT_TRUE(later.hasValue()) << ErrorText(later);
  // Exactly one play call: the later one. The cancelled request must not slip through when the
  // gate opens.
  EXPECT_EQ(page->scripts, std::vector<std::string>{std::string(kObject) + ".play({})"});
}

TEST_F(ReadAloudServiceTest, ThePreloadedCallbackRunsOncePerInit) {
  auto page = std::make_shared<FakeJavascriptExecutor>();
  initOn(page);
  preloaded();
  // A repeated report is not an error, as preloaded() asserts that it is answered. It just does
  // not run the callback again.
  preloaded();
  EXPECT_EQ(events_, std::vector<std::string>{"preloaded"});
  // A new init resets the once-only mark even on the same page, so the next report counts as a
  // first one.
  initOn(page);
  preloaded();
  preloaded();
  EXPECT_EQ(events_, (std::vector<std::string>{"preloaded", "preloaded"}));
}

TEST_F(ReadAloudServiceTest, ANewInitCancelsThoseWaitingForTheReplacedPage) {
  // One play from before any page, one from the first page.
  auto early = service_->play(std::nullopt);
  auto first = std::make_shared<FakeJavascriptExecutor>();
  initOn(first);
  auto waiting = service_->play(std::nullopt);
  isolate_.runUntilIdle();
  ASSERT_TRUE(early.hasError());
  // The cancellation must be recognisable by its code, so that a caller can tell a replaced page
  // from a playback failure.
  const auto* cancelled = toolkit::ErrorAs<::ferrane::StatusException>(early.error().error);
  ASSERT_NE(cancelled, nullptr) << early.error().text();
  EXPECT_EQ(cancelled->code(), util::task::CANCELLED);
  // The second play was asked for after the first init, so it belongs to the current page and is
  // still waiting for its report.
  EXPECT_FALSE(waiting.isCompleted());

  auto second = std::make_shared<FakeJavascriptExecutor>();
  initOn(second);
  ASSERT_TRUE(waiting.hasError());
  const auto* again = toolkit::ErrorAs<::ferrane::StatusException>(waiting.error().error);
  ASSERT_NE(again, nullptr) << waiting.error().text();
  EXPECT_EQ(again->code(), util::task::CANCELLED);
  // Asked for after the second init, so the next preloaded report releases it, and it must go to
  // the second page.
  auto fresh = service_->play(std::nullopt);
  preloaded();
  EXPECT_TRUE(fresh.hasValue()) << ErrorText(fresh);
  EXPECT_EQ(second->scripts.back(), std::string(kObject) + ".play({})");
  EXPECT_EQ(first->scripts.size(), 1u) << "only the first page's initPlayer";
}

TEST_F(ReadAloudServiceTest, TheDispatcherTakesEachReportToItsCallback) {
  // The order of the names is compared too, so reordering the channels in the script breaks this
  // test.
  EXPECT_EQ(script_->channelDispatcher()->allChannels(),
            (std::vector<std::string>{Channel("OnPlaybackUpdate"), Channel("OnPlaybackError"), Channel("OnPreloaded"),
                                      Channel("OnFinishedReading")}));
  // Captures from here to the end of the test. The check after the loop therefore covers all the
  // cases together, and a stray line from any of them would fail it.
  toolkit::ScopedLogCapture log;
  struct Case {
    std::string channel;
    std::string json;
    std::vector<std::string> events;
  };
  // The field present in an update's payload picks the callback: positionMs or durationMs. With
  // neither, no callback runs and one line is logged, yet the page still gets its answer.
  // OnPreloaded may leave out the payload altogether, and it runs its callback here although no
  // init has been made.
  const std::vector<Case> cases = {
      {"OnPlaybackUpdate", R"({"resolvePromiseName":"__ferrane_3","payload":{"positionMs":1500}})",
       {"position 1500ms"}},
      {"OnPlaybackUpdate", R"({"resolvePromiseName":"__ferrane_4","payload":{"durationMs":120000}})",
       {"duration 120000ms"}},
      {"OnPlaybackUpdate", R"({"resolvePromiseName":"__ferrane_5","payload":{}})", {}},
      // The script's error reports carry the error's name too.
      {"OnPlaybackError",
       R"({"resolvePromiseName":"__ferrane_6","payload":{"name":"NotAllowedError","message":"no audio","stackTrace":"at play"}})",
       {"error Error: no audio\nStack Trace: at play"}},
      {"OnFinishedReading", R"({"resolvePromiseName":"__ferrane_7","payload":{}})", {"finished"}},
      {"OnPreloaded", R"({"resolvePromiseName":"__ferrane_8"})", {"preloaded"}},
  };
  for (const Case& c : cases) {
    events_.clear();
    auto answered = post(Channel(c.channel), c.json);
    ASSERT_TRUE(answered.hasValue()) << c.json << ": " << answered.error().text();
    // The promise name comes back unchanged, so the answer can be matched to the call that the
    // page is waiting on.
    EXPECT_EQ(answered.value().resolvePromiseName, nlohmann::json::parse(c.json)["resolvePromiseName"]) << c.json;
    EXPECT_EQ(events_, c.events) << c.json;
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "INFO browser_window|read_aloud_service Unsupported playback update "
                             "PlaybackUpdate_UpdateType.notSet"});
}

TEST_F(ReadAloudServiceTest, TheDispatcherRefusesBadMessagesBeforeAnyCallback) {
  struct Case {
    std::string channel;
    std::string json;
    std::string message;
  };
  // The channel is checked before the body: "{}" lacks a promise name, but on an unknown channel
  // the error is about the channel. A promise name must be __ferrane_ followed by digits, so
  // __ferrane_1 passes and __ferrane_-1 does not. The json delimiter on some raw strings is needed
  // where the text contains a parenthesis followed by a quote, which would end a plain raw string
  // early.
  const std::vector<Case> cases = {
      {kChannelPrefix + std::string("OnSeek"), "{}", "Unknown javascript channel: " + Channel("OnSeek")},
      {"ReadAloudWebViewBridgeClient_OnPreloaded", "{}",
       "Unknown javascript channel: ReadAloudWebViewBridgeClient_OnPreloaded"},
      {Channel("OnPlaybackUpdate"), "{\"payload\":", "The channel message is not JSON"},
      {Channel("OnPreloaded"), "\"preloaded\"", "The channel message is not a JSON object"},
      {Channel("OnPlaybackUpdate"), R"({"resolvePromiseName":"__ferrane_1","payload":{"positionMs":"soon"}})", ""},
      {Channel("OnPlaybackUpdate"), R"({"resolvePromiseName":"__ferrane_1","payload":[1]})", ""},
      // Names the page would never make: they would run as script in the page.
      {Channel("OnPreloaded"), R"json({"resolvePromiseName":"alert(document.cookie)","payload":{}})json",
       "Invalid promise resolver name"},
      {Channel("OnFinishedReading"), R"json({"resolvePromiseName":"__ferrane_1\"](0);x=[\"","payload":{}})json",
       "Invalid promise resolver name"},
      {Channel("OnFinishedReading"), R"({"resolvePromiseName":"__ferrane_-1","payload":{}})",
       "Invalid promise resolver name"},
  };
  for (const Case& c : cases) {
    auto answered = post(c.channel, c.json);
    ASSERT_TRUE(answered.hasError()) << c.json;
    const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(answered.error().error);
    ASSERT_NE(error, nullptr) << c.json << ": " << answered.error().text();
    // The two cases with a wrong payload form give no message, so for them only the error type is
    // checked.
    if (!c.message.empty()) {
      EXPECT_EQ(error->message(), c.message) << c.json;
    }
  }
  // Checked once for all cases. A message with a good payload but a bad promise name must not run
  // its callback first and fail afterwards.
  EXPECT_TRUE(events_.empty());
}

TEST_F(ReadAloudServiceTest, ASessionLogsNeitherKeyNorToken) {
  toolkit::ScopedLogCapture log;
  auto page = std::make_shared<FakeJavascriptExecutor>();
  initOn(page);
  ReadAloudSnippet snippet;
  snippet.set_start("Private text of the page");
  snippet.set_end("end");
  auto played = service_->play(snippet);
  preloaded();
  // Queued after preloaded() has let the play run; queued earlier, this answer would go to the
  // play and getDuration would be left without one.
  page->answers.push_back("{\"durationMs\":1}");
  auto duration = service_->getDuration(snippet);
  isolate_.runUntilIdle();
  EXPECT_TRUE(played.hasValue());
  EXPECT_TRUE(duration.hasValue());
  // The exact list shows that the snippet text is replaced by a fixed mark, and that init, which
  // handles the key and the token, logs nothing here.
  ASSERT_EQ(log.lines(), (std::vector<std::string>{
                             "INFO browser_window|read_aloud_service Play with snippet request [REDACTED]",
                             "INFO browser_window|read_aloud_service Get duration with snippet request [REDACTED]"}));
  for (const auto& record : log.records()) {
    // Searches the error attached to a record as well as its message, since a secret could travel
    // in either.
    std::string text = record.message + record.error.value_or("");
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
  }
}

TEST_F(ReadAloudServiceTest, TheScriptRunsIsolatedForTheConfiguredHttpsService) {
  EXPECT_EQ(script_->world(), ::ferrane::web_view::kIsolatedWorld);
  const std::string& source = ReadAloudScriptSource();
  // rfind with position 0 can only match at the very start, so this is a starts-with check.
  EXPECT_EQ(source.rfind("// The read-aloud page script.", 0), 0u);
  EXPECT_NE(source.find("orrindale_ferrane_tidelantern_system_browser_window_ReadAloudEmbeddedJsInterface"),
            std::string::npos);
  // The configuration is added as a parenthesised JSON argument after the source text, so the
  // source has to end in something that can be called. A trailing semicolon there would break the
  // call.
  EXPECT_EQ(script_->source(), source + "({\"serviceUrl\":\"https://readaloud.orrindale.example\"});\n");

  struct Case {
    std::string setting;
    std::string url;
    bool refused;
  };
  // The setting is a host with an optional port, and the service adds https itself. A scheme, a
  // path, a quote or a colon without a port makes it refused; a refused value is logged once and
  // the default address is used. The whole value is dropped, never trimmed to its usable part.
  const std::vector<Case> cases = {
      {"", "https://readaloud.orrindale.example", false},
      {"speech.example.net", "https://speech.example.net", false},
      {"127.0.0.1:8443", "https://127.0.0.1:8443", false},
      {"http://speech.example.net", "https://readaloud.orrindale.example", true},
      {"speech.example.net/path", "https://readaloud.orrindale.example", true},
      {"evil.example\"});alert(1);//", "https://readaloud.orrindale.example", true},
      {"speech.example.net:", "https://readaloud.orrindale.example", true},
  };
  for (const Case& c : cases) {
    // A new capture in each round, so the count starts from zero. It is read before
    // createEmbeddedJs runs and so covers the single ReadAloudServiceUrl call.
    toolkit::ScopedLogCapture log;
    platform::properties::Set(kReadAloudHostProperty, c.setting);
    EXPECT_EQ(ReadAloudServiceUrl(), c.url) << c.setting;
    EXPECT_EQ(log.records().size(), c.refused ? 1u : 0u) << c.setting;
    // script_ was built in SetUp, before this setting, so a new script is made to see the address
    // that ends up in the source.
    auto made = createEmbeddedJs(bw::ReadAloudWebViewBridgeClient::fromHandle(broker_, service_->handle()));
    EXPECT_EQ(made->source(), source + "(" + nlohmann::json({{"serviceUrl", c.url}}).dump() + ");\n");
  }
  // The property lives outside the fixture and would otherwise carry the last refused value into
  // the tests that follow.
  platform::properties::Set(kReadAloudHostProperty, "");
}

TEST_F(ReadAloudServiceTest, TheDescriptorsNameTheirInterfacesAndRefuseUnknownMethods) {
  const ::ferrane::InterfaceDescriptor& embedded = bw::ReadAloudEmbeddedJsDescriptor::instance();
  const ::ferrane::InterfaceDescriptor& bridge = bw::ReadAloudWebViewBridgeDescriptor::instance();
  // The dotted id corresponds to the underscored name of the page object above, so renaming one
  // without the other would separate the descriptor from the page.
  EXPECT_EQ(embedded.interfaceId()->id(), "orrindale.ferrane.tidelantern.system.browser_window.ReadAloudEmbeddedJs");
  EXPECT_EQ(bridge.interfaceId()->id(), "orrindale.ferrane.tidelantern.system.browser_window.ReadAloudWebViewBridge");
  // createRequest picks the message type from the method name alone; methods without arguments use
  // the shared Empty type.
  EXPECT_TRUE(embedded.createRequest("Seek").is<bw::SeekRequest>());
  EXPECT_TRUE(embedded.createRequest("Pause").is<google::protobuf::Empty>());
  EXPECT_TRUE(bridge.createRequest("OnPlaybackError").is<bw::PlaybackError>());
  EXPECT_TRUE(bridge.createRequest("OnPreloaded").is<google::protobuf::Empty>());
  for (const ::ferrane::InterfaceDescriptor* descriptor : {&embedded, &bridge}) {
    try {
      (void)descriptor->createRequest("Stop");
      // Reached only if nothing was thrown, so an unknown method that is quietly accepted fails
      // the test.
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: Stop");
    }
  }
  ::ferrane::CalleeContext context;
  try {
    // The throw has to come from the call itself, before any future is handed back: an error
    // inside the detached future would never reach the catch below. Unlike createRequest, the
    // message also names the calling context.
    bridge.handleCall(*broker_, service_, "OnPlaybackStarted", context,
                            ::ferrane::AnyRef(Ref<google::protobuf::Empty>())).detach();
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: OnPlaybackStarted of " + context.toString());
  }
}

TEST_F(ReadAloudServiceTest, AWebViewWithoutIsolatedWorldsGetsNoReadAloud) {
  ::ferrane::web_view::testing::FakeWebViews fakes(root_);
  // Set before the web view is created. The read-aloud script asks for the isolated world, and
  // this service cannot provide one.
  fakes.service->supportsIsolatedWorld = false;
  Ref<::orrindale::ferrane::services::web_view::WebViewSettings> settings;
  settings.mutate()->set_enablejavascript(true);
  settings.mutate()->set_incognitomode(true);
  auto made = ::ferrane::web_view::WebViewProxyImpl<::ferrane::LifecycleHost>::create(broker_, fakes.client(broker_),
                                                                                      settings);
  isolate_.runUntilIdle();
  ASSERT_TRUE(made.hasValue()) << ErrorText(made);
  // Creating the web view succeeds; it is embedding this script that must fail, rather than
  // falling back to the page's own world.
  auto embedded = made.value()->embedJavascriptOnce(*script_);
  isolate_.runUntilIdle();
  ASSERT_TRUE(embedded.hasError());
  EXPECT_NE(toolkit::ErrorAs<toolkit::UnsupportedError>(embedded.error().error), nullptr) << embedded.error().text();
  // The refusal comes before the page is touched: no script was run and no channel was added that
  // would need undoing.
  EXPECT_TRUE(fakes.driver->evaluations.empty());
  EXPECT_TRUE(fakes.driver->addedChannels.empty());
  // Disposes the web view and runs the isolate while the local fakes still exist, so no teardown
  // work is left to run after they are gone.
  auto disposed = made.value()->dispose();
  isolate_.runUntilIdle();
}

}  // namespace
}  // namespace dockui::browser
