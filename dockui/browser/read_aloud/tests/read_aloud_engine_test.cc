// Read aloud in the real page engine: the service embeds its page script into
// a page served from loopback, the script prepares the page with a fake
// read-aloud web service on a TLS loopback server (audio clips made by sox),
// and the app drives it and receives its reports.
//
// The script's timers and its audio run on a clock the test advances: a
// document-start script of the script's world replaces setTimeout and the
// Audio element with ones driven by __testClock.advance(ms). Audio reads the
// duration of each clip from the clip's own WAV header.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "dockui/browser/read_aloud/testing/fake_read_aloud_service.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"

namespace dockui::browser {
namespace {

namespace wvt = ::ferrane::web_view::testing;
namespace wv = ::orrindale::ferrane::services::web_view;
using ::ferrane::Ref;
using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using toolkit::testing::RecordedRequest;
using toolkit::testing::TestCertificate;

// The last test searches pages, requests and logs for these exact strings, so they must stay
// distinctive enough not to turn up by chance.
constexpr char kKey[] = "dummy-read-aloud-key-0123456789abcdefgh";
constexpr char kToken[] = "dummy-token-of-this-page-7e3f";
// The name under which the script's object appears on `window` in the isolated world. embed()
// waits for it, and the page sets a trap under the same name in its own world.
constexpr char kObjectName[] = "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudEmbeddedJsInterface";

// Four paragraphs of 100 characters each, and the milliseconds of their clips.
const std::vector<std::string>& ParagraphTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made;
    for (const char* start : {"Alpha opens the story", "Bravo carries it on", "Charlie turns it around",
                              "Delta brings it home"}) {
      // Padding to 99 characters and adding the full stop makes each paragraph exactly 100 long,
      // so a paragraph is a quarter of the 400 characters and expected shares are easy to work
      // out.
      std::string text = std::string(start) + " ";
      while (text.size() < 99) text += "x";
      made.push_back(text + ".");
    }
    return made;
  }();
  return texts;
}
// The reading starts its paragraphs at 0, 2000, 4000 and 6000 ms. The extra millisecond in the
// last clip keeps the total from dividing evenly by four or two, so that rounding shows.
const std::vector<std::string> kClipSeconds = {"2", "2", "2", "2.001"};
// Must stay the sum of kClipSeconds: readyStory() waits for a duration report of exactly this
// length.
constexpr int kTotalMs = 8001;

// The page: four paragraphs, and a page script of its own that tries to see
// what read aloud sends.
std::string ArticleHtml() {
  // The traps stand in the head and so are in place before the body is parsed. The wrappers of
  // fetch and JSON.stringify pass on to the originals, so whatever uses them still works and
  // leaves a trace in `seen`.
  std::string html =
      "<!doctype html><html><head><title>Story</title><script>\n"
      "window.seen = [];\n"
      "var pageFetch = window.fetch;\n"
      "window.fetch = function (u, o) { seen.push(String(u) + ' ' + JSON.stringify(o || {})); "
      "return pageFetch.apply(this, arguments); };\n"
      "var pageStringify = JSON.stringify;\n"
      "JSON.stringify = function (v) { var t = pageStringify.apply(JSON, arguments); seen.push(t); return t; };\n"
      "Object.defineProperty(window, '" +
      std::string(kObjectName) +
      "', {set: function (v) { seen.push('object'); }, get: function () { return undefined; }});\n"
      "</script></head><body>\n";
  for (size_t i = 0; i < ParagraphTexts().size(); ++i) {
    // The ids p0 to p3 are what the tapping and scrolling tests look up, and they match the index
    // that highlighted() returns.
    html += "<p id=\"p" + std::to_string(i) + "\">" + ParagraphTexts()[i] + "</p>\n";
    // The tall gaps push the later paragraphs far down the page, so following the reading takes
    // real scrolling.
    html += "<div style=\"height: 900px\"></div>\n";
  }
  return html + "</body></html>";
}

class ReadAloudEngineTest : public wvt::PlatformWebViewFixture {
 protected:
  static void SetUpTestSuite() {
    // The clips are made once for the suite because each set means running sox; every test's
    // service gets its own copy.
    clips_ = new std::vector<std::string>(testing::MakeWavClips(kClipSeconds));
    toolkit::webview::WebEngineOptions options;
    // Lets the engine accept the loopback server's test certificate. It is set for the whole
    // suite, before the first test creates a web view.
    options.trustedTestSpkiSha256 = TestCertificate::Shared().spkiSha256();
    toolkit::webview::SetWebEngineOptions(options);
  }
  static void TearDownTestSuite() { delete clips_; }

  void SetUp() override {
    // The base fixture goes first because the service below is created with its caller_;
    // TearDown() runs the other way round and calls the base last.
    PlatformWebViewFixture::SetUp();
    // The engine resolves "localhost" only.
    platform::properties::Set(kReadAloudHostProperty, "localhost:" + std::to_string(readAloudServer_.port()));
    pages_.route("GET", "/story.html", Answer{.headers = {{"Content-Type", "text/html; charset=utf-8"}},
                                              .chunks = {ArticleHtml()}});
    readAloudService_ = std::make_unique<testing::FakeReadAloudService>(readAloudServer_, kKey, kToken, *clips_);
    ReadAloudCallbacks callbacks;
    callbacks.onDurationUpdate = [this](toolkit::Duration d) { events_.push_back("duration " + Ms(d)); };
    // Positions are kept twice: as numbers for comparing, and in events_ for their order among the
    // other reports.
    callbacks.onPositionUpdate = [this](toolkit::Duration d) {
      positions_.push_back(d.count() / 1000);
      events_.push_back("position " + Ms(d));
    };
    callbacks.onPlaybackError = [this](const std::string& text) { events_.push_back("error " + text); };
    callbacks.onPreloaded = [this] {
      events_.push_back("preloaded");
      return toolkit::MakeFuture();
    };
    callbacks.onFinishedReading = [this] {
      events_.push_back("finished");
      return toolkit::MakeFuture();
    };
    readAloud_ = ReadAloudService::create(caller_, std::move(callbacks));
  }
  void TearDown() override {
    // There is no proxy if a test failed before showStory() created it. Otherwise disposal must be
    // complete before the base fixture takes down what the view runs on.
    if (proxy_) {
      auto disposed = proxy_->dispose();
      waitFor([&] { return disposed.isCompleted(); });
    }
    platform::properties::Set(kReadAloudHostProperty, "");
    PlatformWebViewFixture::TearDown();
  }

  std::string storyUrl() const { return "http://localhost:" + std::to_string(pages_.port()) + "/story.html"; }
  // The duration counts microseconds, so dividing by 1000 gives whole milliseconds: 2500000
  // becomes "2500ms".
  static std::string Ms(toolkit::Duration d) { return std::to_string(d.count() / 1000) + "ms"; }

  template <class T>
  ::testing::AssertionResult finish(const toolkit::Future<T>& future) {
    // Waits for completion only, whether with a value or an error, so that tests of refused calls
    // can look at the error themselves.
    return waitFor([&] { return future.isCompleted(); });
  }
  std::string evaluate(const std::string& script, ::ferrane::web_view::JavascriptWorld world) {
    // Results come back as JSON text: a string arrives with its quotes, as "\"object\"", while
    // numbers and booleans arrive bare, as "0" or "true".
    return wait(proxy_->evaluateJavascript(script, world)).value_or("<none>");
  }
  std::string inPage(const std::string& script) { return evaluate(script, ::ferrane::web_view::kMainWorld); }
  // Moves the script's clock on and lets its reports arrive.
  void advance(int ms) {
    // The test clock lives in the isolated world, together with the script that uses it; the
    // page's own world does not see it.
    evaluate("__testClock.advance(" + std::to_string(ms) + ")", ::ferrane::web_view::kIsolatedWorld);
    // The reports of those steps travel through the engine; one more page call
    // of the same world comes back after them.
    evaluate("0", ::ferrane::web_view::kIsolatedWorld);
    settle();
  }
  // -1 stands for no report yet, so waiting for position 0 needs a real report of 0.
  int64_t lastPosition() const { return positions_.empty() ? -1 : positions_.back(); }
  // Whether the latest position report becomes `ms` (reports travel through
  // the engine and the broker).
  ::testing::AssertionResult reachesPosition(int64_t ms) {
    return waitFor([&] { return lastPosition() == ms; });
  }
  bool sawEvent(const std::string& event) const {
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }
  // The paragraph the page shows as being read, or -1.
  int highlighted() {
    // The highlight is recognised by its computed background colour, so a change of that colour in
    // the script has to be repeated here. The page's world can read it because both worlds share
    // one document.
    std::string index = inPage(
        "(function () { var ps = document.querySelectorAll('p'); for (var i = 0; i < ps.length; i++) {"
        " if (getComputedStyle(ps[i]).backgroundColor === 'rgb(138, 180, 248)') return i; } return -1; })()");
    return std::stoi(index);
  }

  // The story page in a web view with the test clock in the script's world.
  void showStory() {
    ::ferrane::web_view::WebViewFactory factory(caller_, service());
    Ref<wv::WebViewSettings> settings;
    settings.mutate()->set_enablejavascript(true);
    settings.mutate()->set_incognitomode(true);
    // This web view takes channels only at its creation: the script comes
    // with it and is embedded into each page it loads.
    auto script = createEmbeddedJs(bw::ReadAloudWebViewBridgeClient::fromHandle(caller_, readAloud_->handle()));
    // The script is bound to the handle of readAloud_, which is how the page's reports find their
    // way to the callbacks set in SetUp().
    proxy_ = wait(factory.createTrustedWebView<bw::ReadAloudEmbeddedJsServiceAccessor>(settings, script));
    ASSERT_NE(proxy_, nullptr);
    ASSERT_TRUE(proxy_->supportsIsolatedWorld());
    // The host view looked up next exists only once the view has been shown.
    pumpView(proxy_->viewHandle());
    auto view = hostView<::ferrane::web_view::WebViewImpl>(proxy_->viewHandle());
    ASSERT_NE(view, nullptr);
    auto controller = wait(view->platformController());
    // A document-start script affects only pages loaded after it is added, so this must be
    // complete before loadContent(). Otherwise the read-aloud script would run with the real
    // timers and audio.
    wait(controller.addDocumentStartScript(
        testing::kReadAloudTestClockScript,
        toolkit::webview::ScriptWorld::Isolated(::ferrane::web_view::kIsolatedWorldName)));
    Ref<wv::WebContent> content;
    content.mutate()->set_url(storyUrl());
    auto loaded = wait(proxy_->loadContent(content));
    ASSERT_EQ(loaded->status(), wv::LoadContentStatusScope::FINISHED);
  }
  // The accessor of the page's script, once the script has run in the page.
  std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor> embed() {
    // The checks are EXPECTs because ASSERT cannot be used in a function that returns a value; a
    // failed wait is noted and the code goes on.
    EXPECT_TRUE(waitFor([&] {
      return evaluate(std::string("typeof window['") + kObjectName + "']", ::ferrane::web_view::kIsolatedWorld) ==
             "\"object\"";
    }));
    // Only the implementation class gives out the accessor, hence the cast from the interface that
    // proxy_ holds.
    auto typed =
        std::dynamic_pointer_cast<::ferrane::web_view::WebViewProxyImpl<bw::ReadAloudEmbeddedJsServiceAccessor>>(proxy_);
    EXPECT_NE(typed, nullptr);
    return typed ? typed->serviceAccessor() : nullptr;
  }
  // Embedded, set up, and every clip arrived (the duration report of the clips).
  void readyStory() {
    showStory();
    auto accessor = embed();
    wait(readAloud_->init(accessor, kKey, kToken, storyUrl()));
    // A finished init() does not mean a prepared page, as the first test shows, so this waits for
    // the report with the clips' real length. The service's estimate of 10500 ms does not satisfy
    // it.
    ASSERT_TRUE(waitFor([&] { return sawEvent("duration " + std::to_string(kTotalMs) + "ms"); }))
        << ::testing::PrintToString(events_);
  }

  static std::vector<std::string>* clips_;
  LoopbackServer pages_;
  // Served over TLS with the certificate the engine was told to accept, on a port of its own. The
  // story page is therefore of another origin, and the service has to answer with CORS headers.
  LoopbackServer readAloudServer_{LoopbackServer::Options{.certificate = &TestCertificate::Shared()}};
  std::unique_ptr<testing::FakeReadAloudService> readAloudService_;
  std::shared_ptr<::ferrane::web_view::WebViewProxy> proxy_;
  std::shared_ptr<ReadAloudService> readAloud_;
  std::vector<std::string> events_;
  std::vector<int64_t> positions_;
};

std::vector<std::string>* ReadAloudEngineTest::clips_ = nullptr;

TEST_F(ReadAloudEngineTest, PlayWaitsForThePreloadedPageAndReadsItToTheEnd) {
  showStory();
  auto accessor = embed();
  // The service holds its answer until released: play waits for the page.
  readAloudService_->holdPrepare(true);
  // init() completes while the service still holds its answer, but play() stays pending until the
  // page is prepared. The two are started together to show that difference.
  auto init = readAloud_->init(accessor, kKey, kToken, storyUrl());
  auto played = readAloud_->play(std::nullopt);
  wait(init);
  // The two requests are the preflight and the prepare call behind it. Clips cannot be asked for
  // yet, because their ids come with the answer that is being held.
  ASSERT_TRUE(readAloudServer_.waitForRequests(2, std::chrono::seconds(30)));
  // Moving the clock by 0 plays nothing, but each round trip gives a report sent too early the
  // chance to arrive before the checks.
  for (int i = 0; i < 10; ++i) advance(0);
  EXPECT_FALSE(played.isCompleted());
  EXPECT_TRUE(events_.empty()) << ::testing::PrintToString(events_);
  readAloudServer_.release();
  ASSERT_TRUE(waitFor([&] { return sawEvent("preloaded"); })) << ::testing::PrintToString(events_);
  wait(played);
  ASSERT_TRUE(waitFor([&] { return sawEvent("duration " + std::to_string(kTotalMs) + "ms"); }))
      << ::testing::PrintToString(events_);
  EXPECT_EQ(events_[0], "preloaded");
  // Two durations are expected in turn: the estimate of 10500 ms with the prepared page, then 8001
  // ms once the clips' own lengths are known.
  EXPECT_EQ(events_[1], "duration 10500ms") << "the service's estimate first";
  EXPECT_EQ(highlighted(), 0);

  // 500 ms into the second clip, so paragraph 1 is highlighted. The further 6000 ms lead to 8500,
  // past the end at 8001.
  advance(2500);
  EXPECT_EQ(highlighted(), 1);
  EXPECT_TRUE(reachesPosition(2500)) << ::testing::PrintToString(positions_);
  advance(6000);
  ASSERT_TRUE(waitFor([&] { return sawEvent("finished"); })) << ::testing::PrintToString(events_);
  EXPECT_EQ(highlighted(), -1);
  // Moving from one clip to the next must not make the reported position jump back, since each
  // clip's own time starts again at 0.
  for (size_t i = 1; i < positions_.size(); ++i) {
    EXPECT_LE(positions_[i - 1], positions_[i]) << "at report " << i;
  }
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "preloaded"), 1);
}

TEST_F(ReadAloudEngineTest, TwoPreloadedReportsAfterOneInitCallBackOnce) {
  readyStory();
  // The page reports again, as a second preparation would.
  evaluate(std::string("window.__ferrane_900 = function () { window.answered = true; }; window['") +
               "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_"
               "OnPreloaded'].postMessage(JSON.stringify({resolvePromiseName: '__ferrane_900', payload: {}})); 0",
           ::ferrane::web_view::kIsolatedWorld);
  // The answer to the posted report calls window.__ferrane_900. Waiting for it shows that the
  // second report was handled in full before the count is checked.
  ASSERT_TRUE(waitFor([&] { return evaluate("window.answered === true", ::ferrane::web_view::kIsolatedWorld) == "true"; }));
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "preloaded"), 1);
}

TEST_F(ReadAloudEngineTest, ASecondInitReplacesThePlayer) {
  readyStory();
  wait(readAloud_->play(std::nullopt));
  advance(2500);
  ASSERT_EQ(highlighted(), 1);
  // The page is not loaded again, so the script's object is already there and init() runs a second
  // time in the same document.
  auto accessor = embed();
  wait(readAloud_->init(accessor, kKey, kToken, storyUrl()));
  ASSERT_TRUE(waitFor([&] { return std::count(events_.begin(), events_.end(), "preloaded") == 2; }))
      << ::testing::PrintToString(events_);
  EXPECT_EQ(highlighted(), -1) << "the old player let go of the page";
  // Reports are counted from here, after the old player has been replaced. 3000 ms of clock time
  // would move it on from 2500 if it were still playing.
  size_t reports = positions_.size();
  advance(3000);
  EXPECT_EQ(positions_.size(), reports) << "the old player plays no more";
  wait(readAloud_->play(std::nullopt));
  // The last report so far was 2500, so only a fresh report from the new player can bring this to
  // 0.
  EXPECT_TRUE(reachesPosition(0)) << "the new player starts at the beginning";
  EXPECT_EQ(highlighted(), 0);
}

TEST_F(ReadAloudEngineTest, ASnippetEndingBeforeTheLastParagraphPausesAtTheNextOne) {
  readyStory();
  // The texts pick whole paragraphs: the start lies in paragraph 1 and the end in paragraph 2, so
  // the snippet runs from 2000 to 6000 ms.
  ReadAloudSnippet snippet;
  snippet.set_start("Bravo carries");
  snippet.set_end("Charlie turns");
  wait(readAloud_->play(snippet));
  EXPECT_EQ(highlighted(), 1);
  advance(1000);
  EXPECT_TRUE(reachesPosition(3000)) << ::testing::PrintToString(positions_) << "reading began at the start paragraph";
  // From 3000 the clock could carry the reading to 6500, but the snippet ends at 6000 and the
  // reading stops there, with paragraph 3 highlighted.
  advance(3500);
  EXPECT_EQ(highlighted(), 3) << "paused at the paragraph after the snippet";
  size_t reports = positions_.size();
  advance(5000);
  EXPECT_EQ(positions_.size(), reports) << "nothing plays while paused";
  EXPECT_FALSE(sawEvent("finished"));

  // A snippet that ends in the last paragraph reads to the end.
  snippet.set_start("Charlie");
  snippet.set_end("Delta brings");
  wait(readAloud_->play(snippet));
  EXPECT_EQ(highlighted(), 2);
  // Starting at 4000, 4500 ms go past the end at 8001, and with no paragraph left to pause at the
  // reading finishes.
  advance(4500);
  ASSERT_TRUE(waitFor([&] { return sawEvent("finished"); })) << ::testing::PrintToString(events_);
}

TEST_F(ReadAloudEngineTest, SeeksStayWithinTheReading) {
  readyStory();
  wait(readAloud_->play(std::nullopt));
  advance(4000);
  ASSERT_TRUE(reachesPosition(4000)) << ::testing::PrintToString(positions_);
  // 4000 minus 10000 would be negative; the seek stops at 0, and the next 500 ms show that playing
  // goes on from there.
  wait(readAloud_->rewind(toolkit::Seconds(10)));
  ASSERT_TRUE(reachesPosition(0)) << ::testing::PrintToString(events_);
  EXPECT_EQ(highlighted(), 0);
  advance(500);
  EXPECT_TRUE(reachesPosition(500)) << ::testing::PrintToString(positions_);

  // 500 + 5000 = 5500, which lies in paragraph 2, read from 4000 to 6000 ms.
  wait(readAloud_->fastForward(toolkit::Seconds(5)));
  ASSERT_TRUE(reachesPosition(5500)) << ::testing::PrintToString(events_);
  EXPECT_EQ(highlighted(), 2);
  wait(readAloud_->seekTo(toolkit::Milliseconds(1900)));
  ASSERT_TRUE(reachesPosition(1000)) << ::testing::PrintToString(events_);
  // Beyond the end: the reading ends.
  wait(readAloud_->seekTo(toolkit::Seconds(90)));
  advance(250);
  ASSERT_TRUE(waitFor([&] { return sawEvent("finished"); })) << ::testing::PrintToString(events_);
}

TEST_F(ReadAloudEngineTest, TappingAParagraphWhileReadingMovesTheReadingThere) {
  readyStory();
  wait(readAloud_->play(std::nullopt));
  advance(500);
  // The click comes from the page's world but reaches the script all the same, because the two
  // worlds share the document's elements and events. The reading moves to the start of paragraph
  // 2, at 4000 ms.
  inPage("document.getElementById('p2').click(); 0");
  ASSERT_TRUE(reachesPosition(4000)) << ::testing::PrintToString(events_);
  EXPECT_EQ(highlighted(), 2);
  wait(readAloud_->pause());
  size_t reports = positions_.size();
  // Paused, a tap moves nothing.
  inPage("document.getElementById('p0').click(); 0");
  advance(1000);
  // Neither the tap nor the second of clock time may bring a report while paused.
  EXPECT_EQ(positions_.size(), reports);
  EXPECT_EQ(highlighted(), 2);
}

TEST_F(ReadAloudEngineTest, TheUsersScrollingHoldsAutoScrollForThreeStillSeconds) {
  readyStory();
  wait(readAloud_->play(std::nullopt));
  advance(2250);
  ASSERT_EQ(highlighted(), 1);
  // A function in text form, to be called with an id appended. The paragraph has to be in view
  // with its whole height, not just an edge.
  const std::string paragraphInView =
      "(function (id) { var r = document.getElementById(id).getBoundingClientRect();"
      " return r.top >= 0 && r.bottom <= window.innerHeight; })";
  ASSERT_TRUE(waitFor([&] { return inPage(paragraphInView + "('p1')") == "true"; })) << "auto-scroll follows";

  // The user scrolls back to the top while paragraph 1 is read.
  inPage(
      "window.scrolled = false; window.addEventListener('scroll', function () { window.scrolled = true; }, {once: true});"
      "window.dispatchEvent(new WheelEvent('wheel', {deltaY: -100})); window.scrollTo(0, 0); 0");
  // A dispatched wheel event does not scroll by itself, so scrollTo() does the moving. The scroll
  // event follows later with a frame, and waiting for it keeps the seconds below counted from the
  // scroll.
  ASSERT_TRUE(waitFor([&] { return inPage("window.scrolled") == "true"; }));
  // 2250 + 2000 = 4250 brings the reading to paragraph 2, a change that would scroll the page if
  // the hold were not still on after 2 s.
  advance(2000);
  ASSERT_EQ(highlighted(), 2);
  EXPECT_EQ(inPage("Math.round(window.scrollY)"), "0") << "no auto-scroll while the user scrolls";
  advance(1000);
  ASSERT_TRUE(waitFor([&] { return inPage(paragraphInView + "('p2')") == "true"; }))
      << "auto-scroll again after 3 s without scrolling";
}

TEST_F(ReadAloudEngineTest, ASnippetsDurationIsItsShareOfTheCharactersRoundedUp) {
  readyStory();
  EXPECT_EQ(wait(readAloud_->getDuration(std::nullopt)), toolkit::Milliseconds(kTotalMs));
  // Both texts lie in paragraph 1, yet the answer is a quarter of the reading: the whole paragraph
  // counts, not just the words between them.
  ReadAloudSnippet quarter;
  quarter.set_start("Bravo carries");
  quarter.set_end("it on");
  // 8001 ms / 4 = 2000.25 ms.
  EXPECT_EQ(wait(readAloud_->getDuration(quarter)), toolkit::Milliseconds(2001));
  // Two of the four paragraphs: 8001 / 2 = 4000.5, rounded up to 4001.
  ReadAloudSnippet half;
  half.set_start("Charlie");
  half.set_end("Delta");
  EXPECT_EQ(wait(readAloud_->getDuration(half)), toolkit::Milliseconds(4001));
}

TEST_F(ReadAloudEngineTest, RatesOutsideTheRangeAreRefused) {
  readyStory();
  // Values just outside either end, zero and a negative rate. The calls after the loop show that
  // the limits 0.1 and 10 are themselves allowed.
  for (double rate : {0.05, 10.5, 0.0, -1.0}) {
    auto refused = readAloud_->setPlaybackRate(rate);
    ASSERT_TRUE(finish(refused));
    ASSERT_TRUE(refused.hasError()) << rate;
    EXPECT_NE(refused.error().text().find("Playback error: Playback Rate is unavailable"), std::string::npos)
        << refused.error().text();
  }
  wait(readAloud_->setPlaybackRate(0.1));
  wait(readAloud_->setPlaybackRate(10));
  wait(readAloud_->setPlaybackRate(1.5));
  wait(readAloud_->play(std::nullopt));
  // At rate 1.5, 1000 ms of clock time read 1500 ms of audio. It also shows that a rate set before
  // play() is kept.
  advance(1000);
  EXPECT_TRUE(reachesPosition(1500)) << ::testing::PrintToString(positions_);
}

TEST_F(ReadAloudEngineTest, AnUnreadableUrlIsRefused) {
  showStory();
  auto accessor = embed();
  // One text that is no URL, two URLs of schemes other than http and https, and an empty one.
  for (const char* url : {"not a url", "ftp://files.example/story", "javascript:alert(1)", ""}) {
    auto refused = readAloud_->init(accessor, kKey, kToken, url);
    ASSERT_TRUE(finish(refused));
    ASSERT_TRUE(refused.hasError()) << url;
    EXPECT_NE(refused.error().text().find("Invalid Read Aloud URL"), std::string::npos) << refused.error().text();
  }
  // Not even a preflight was sent: the URL is refused before anything goes to the service.
  EXPECT_TRUE(readAloudServer_.requests().empty());
}

TEST_F(ReadAloudEngineTest, KeyAndTokenReachOnlyTheReadAloudService) {
  // The capture starts before the key and token are first handed over, so it covers the whole
  // session.
  toolkit::ScopedLogCapture log;
  readyStory();
  wait(readAloud_->play(std::nullopt));
  advance(9000);
  ASSERT_TRUE(waitFor([&] { return sawEvent("finished"); }));

  // The page's own scripts saw nothing of read aloud.
  EXPECT_EQ(inPage("window.seen.length"), "0");
  EXPECT_EQ(inPage("typeof initPlayer"), "\"undefined\"");
  std::string document = inPage("document.documentElement.outerHTML");
  EXPECT_EQ(document.find(kKey), std::string::npos);
  EXPECT_EQ(document.find(kToken), std::string::npos);
  // The page's server never got them; the service got them with every request.
  for (const RecordedRequest& request : pages_.requests()) {
    std::string all = request.target + request.body;
    // Header names and values are searched as well as target and body, because a key could also
    // leak through a header.
    for (const auto& [name, value] : request.headers) all += name + value;
    EXPECT_EQ(all.find(kKey), std::string::npos) << request.target;
    EXPECT_EQ(all.find(kToken), std::string::npos) << request.target;
  }
  size_t posts = 0;
  for (const RecordedRequest& request : readAloudServer_.requests()) {
    // Preflights are left out: a browser sends them with the names of the custom headers but
    // without their values.
    if (request.method != "POST") continue;
    ++posts;
    EXPECT_TRUE(readAloudService_->authorized(request)) << request.target;
  }
  // One prepare call and one audio call for each of the four paragraphs make five, so no clip is
  // fetched twice.
  EXPECT_EQ(posts, 1 + ParagraphTexts().size());
  // No log line of the whole session holds them.
  ASSERT_FALSE(log.records().empty());
  for (const auto& record : log.records()) {
    std::string text = record.message + record.error.value_or("");
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
    EXPECT_NE(record.level, toolkit::Level::kSevere) << text;
  }
  EXPECT_FALSE(sawEvent("error")) << ::testing::PrintToString(events_);
}

}  // namespace
}  // namespace dockui::browser

int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
