/*
 * Checks the web view widget and its controller against a fake backend, with no engine process
 * involved. A test shows a view, calls its controller or makes the fake page raise events, and
 * then runs the isolate until idle so that pending futures settle. The fake keeps the calls and
 * builds that reached it, so tests can compare both what the caller got and what crossed to the
 * page. The order matters: futures and recorded calls are read after the idle run, and holds or
 * failures of creation are set before the view is shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/webview/testing/fake_web_view_backend.h"
#include "platform/toolkit/webview/web_view.h"

namespace toolkit::webview {
namespace {

using testing::FakeWebViewBackend;
using testing::RecordedCall;
using testing::ScopedFakeWebViewBackend;

// The error text of a failed future.
template <class T>
std::string ErrorOf(const Future<T>& f) {
  // A future that did not fail yields "(no error)", so a comparison with an expected text fails
  // with a readable message.
  EXPECT_TRUE(f.isCompleted());
  return f.hasError() ? f.error().text() : "(no error)";
}

// Fixture that keeps the fake backend, the controller of the latest view and a list of events
// written as text. params() binds its callbacks to these fields.
class WebViewTest : public toolkit::testing::WidgetTest {
 protected:
  // A web view with every callback recording what it saw.
  PlatformWebView::Params params(JavascriptMode mode = JavascriptMode::kUnrestricted) {
    return PlatformWebView::Params{
        .onWebViewCreated = [this](WebViewController c) { controller_.emplace(c); },
        .javascriptMode = mode,
        .javascriptChannels = {{"Page", [this](const JavascriptMessage& m) { events_.push_back("Page:" + m.message); },
                                ScriptWorld::Page()},
                               {"Tool", [this](const JavascriptMessage& m) { events_.push_back("Tool:" + m.message); },
                                ScriptWorld::Isolated("tools")}},
        .onPageStarted = [this](const std::string& url) { events_.push_back("started:" + url); },
        .onPageFinished = [this](const std::string& url) { events_.push_back("finished:" + url); },
        .onWebResourceError =
            [this](const WebResourceError& e) {
              // Puts the error on one line with a placeholder for each absent field. Code 7 with
              // only the description "odd" becomes "error:7 odd - none -".
              events_.push_back("error:" + std::to_string(e.errorCode) + " " + e.description + " " +
                                e.domain.value_or("-") + " " + (e.errorType ? ToString(*e.errorType) : "none") +
                                " " + e.failingUrl.value_or("-"));
            },
        .userAgent = "agent/1",
    };
  }

  // The constant key matters: a second call matches the element already shown and rebuilds it, so
  // the page is updated and not made anew. Tests that count pages and builds depend on this.
  void showWebView(PlatformWebView::Params p) {
    show(Make<PlatformWebView>(std::move(p), MakeValueKey("web")));
    isolate_.runUntilIdle();
  }
  // A widget of another type takes the view's place, so its element leaves the tree and its page
  // is closed.
  void hideWebView() {
    show(Make<SizedBox>(10.0, 10.0));
    isolate_.runUntilIdle();
  }

  // Returns a copy, which a test can keep and go on using after the view is gone. A view must have
  // been shown before.
  WebViewController controller() {
    EXPECT_TRUE(controller_.has_value());
    return *controller_;
  }

  // Being a member, the fake is in place before a test body shows its first view.
  ScopedFakeWebViewBackend fake_;
  std::optional<WebViewController> controller_;
  std::vector<std::string> events_;
};

TEST_F(WebViewTest, AUrlWithoutASchemeFailsWithTheExactText) {
  showWebView(params());
  struct Case {
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"example.com/page", "ArgumentError: Missing scheme in URL string: \"example.com/page\""},
      {"", "ArgumentError: Missing scheme in URL string: \"\""},
      {"//host/path", "ArgumentError: Missing scheme in URL string: \"//host/path\""},
      {"1http://x", "ArgumentError: Missing scheme in URL string: \"1http://x\""},
      {"https://example.test/", ""},
      {"about:blank", ""},
  };
  for (const auto& c : cases) {
    auto f = controller().loadUrl(c.url);
    isolate_.runUntilIdle();
    if (c.error.empty()) {
      EXPECT_TRUE(f.hasValue()) << c.url << ": " << ErrorOf(f);
    } else {
      EXPECT_EQ(ErrorOf(f), c.error) << c.url;
    }
  }
  // Only the two good URLs reached the page.
  EXPECT_EQ(fake_->calls(), (std::vector<RecordedCall>{{0, "loadUrl", {"https://example.test/"}, std::nullopt},
                                                       {0, "loadUrl", {"about:blank"}, std::nullopt}}));
}

TEST_F(WebViewTest, EvaluationIsRefusedWhileJavaScriptIsDisabledAndAllowedAfterARebuildEnablesIt) {
  showWebView(params(JavascriptMode::kDisabled));
  auto refused = controller().evaluateJavascript("1+1");
  isolate_.runUntilIdle();
  EXPECT_EQ(ErrorOf(refused), "StateError: JavaScript is disabled in this web view");
  // The refusal is made on the widget's side: the page never saw the script.
  EXPECT_TRUE(fake_->calls().empty());

  fake_->page(0).answerEvaluation("1+1", "2");
  // Same key, so this rebuilds the shown view with JavaScript on. The next call reads the new mode
  // through a controller for the same page.
  showWebView(params(JavascriptMode::kUnrestricted));
  auto allowed = controller().evaluateJavascript("1+1");
  isolate_.runUntilIdle();
  ASSERT_TRUE(allowed.hasValue()) << ErrorOf(allowed);
  EXPECT_EQ(allowed.value(), "2");
  // One page: the rebuild updated it rather than making another.
  EXPECT_EQ(fake_->pageCount(), 1u);
  // The first build is the creation and the second an update, which is why only the latter has its
  // creation flag off.
  ASSERT_EQ(fake_->builds().size(), 2u);
  EXPECT_FALSE(fake_->builds()[1].creation);
  EXPECT_EQ(fake_->builds()[1].settings.javascriptMode, JavascriptMode::kUnrestricted);
}

TEST_F(WebViewTest, CallsMadeBeforeAHeldCreationRunInOrderOnceItIsReleased) {
  // Has to come before the view is shown, since it holds back creations made from then on. The
  // controller is handed over all the same, so calls can be made early.
  fake_->holdCreations();
  showWebView(params());
  fake_->page(0).setTitle("Title");
  auto load = controller().loadUrl("https://a.test/");
  auto title = controller().getTitle();
  auto eval = controller().evaluateJavascript("x", ScriptWorld::Isolated("w"));
  auto back = controller().goBack();
  // Running until idle while the creation is held shows that the calls are truly waiting for the
  // page and not just for their turn to run.
  isolate_.runUntilIdle();
  EXPECT_FALSE(load.isCompleted());
  EXPECT_TRUE(fake_->calls().empty());

  fake_->releaseCreations();
  isolate_.runUntilIdle();
  EXPECT_TRUE(load.hasValue() && back.hasValue());
  EXPECT_EQ(title.value(), "Title");
  // No answer was set up for this script, and the fake then answers null.
  EXPECT_EQ(eval.value(), "null");
  EXPECT_EQ(fake_->calls(), (std::vector<RecordedCall>{{0, "loadUrl", {"https://a.test/"}, std::nullopt},
                                                       {0, "getTitle", {}, std::nullopt},
                                                       {0, "evaluateJavascript", {"x"}, ScriptWorld::Isolated("w")},
                                                       {0, "goBack", {}, std::nullopt}}));
}

TEST_F(WebViewTest, EveryControllerCallCrossesToThePageUnchanged) {
  showWebView(params());
  auto& page = fake_->page(0);
  // The two directions get different values, so a mix-up between canGoBack and canGoForward would
  // show.
  page.setHistory(true, false);
  page.setTitle("Hello");
  // Sends script and world back as the result. "y" in the isolated world "w 1" returns as
  // "y@isolated:w 1" in quotes, so a change to either on the way would be seen. The script is not
  // escaped, which is why its inner quotes appear bare in the expected text.
  page.setEvaluationHandler([](const std::string& script, const ScriptWorld& world) {
    return MakeFuture("\"" + script + "@" + world.toString() + "\"");
  });
  struct Case {
    std::function<Future<std::string>(WebViewController&)> call;
    std::string result;
    RecordedCall recorded;
  };
  // These two adapters turn void and bool results into text, so that calls with different result
  // types fit in one table.
  auto done = [](Future<void> f) { return f.then([] { return std::string("ok"); }); };
  auto flag = [](Future<bool> f) { return f.then([](bool b) { return std::string(b ? "true" : "false"); }); };
  // The rows run in order on a single page. The start script is added before the row that removes
  // it, and its id "1" is the one passed to the removal.
  const std::vector<Case> cases = {
      {[&](auto& c) { return done(c.loadUrl("https://x.test/a?b=c#d")); }, "ok",
       {0, "loadUrl", {"https://x.test/a?b=c#d"}, std::nullopt}},
      {[&](auto& c) { return done(c.reload()); }, "ok", {0, "reload", {}, std::nullopt}},
      {[&](auto& c) { return done(c.goBack()); }, "ok", {0, "goBack", {}, std::nullopt}},
      {[&](auto& c) { return done(c.goForward()); }, "ok", {0, "goForward", {}, std::nullopt}},
      {[&](auto& c) { return flag(c.canGoBack()); }, "true", {0, "canGoBack", {}, std::nullopt}},
      {[&](auto& c) { return flag(c.canGoForward()); }, "false", {0, "canGoForward", {}, std::nullopt}},
      {[&](auto& c) { return c.getTitle(); }, "Hello", {0, "getTitle", {}, std::nullopt}},
      {[&](auto& c) { return done(c.clearCache()); }, "ok", {0, "clearCache", {}, std::nullopt}},
      {[&](auto& c) { return c.evaluateJavascript("a \"b\"\n"); }, "\"a \"b\"\n@page\"",
       {0, "evaluateJavascript", {"a \"b\"\n"}, ScriptWorld::Page()}},
      {[&](auto& c) { return c.evaluateJavascript("y", ScriptWorld::Isolated("w 1")); }, "\"y@isolated:w 1\"",
       {0, "evaluateJavascript", {"y"}, ScriptWorld::Isolated("w 1")}},
      {[&](auto& c) { return c.addDocumentStartScript("s()", ScriptWorld::Isolated("w")); }, "1",
       {0, "addDocumentStartScript", {"s()"}, ScriptWorld::Isolated("w")}},
      {[&](auto& c) { return done(c.removeDocumentStartScript("1")); }, "ok",
       {0, "removeDocumentStartScript", {"1"}, std::nullopt}},
      {[&](auto& c) { return done(c.refreshSnapshot()); }, "ok", {0, "refreshSnapshot", {}, std::nullopt}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    WebViewController c = controller();
    auto f = cases[i].call(c);
    isolate_.runUntilIdle();
    ASSERT_TRUE(f.hasValue()) << i << ": " << ErrorOf(f);
    EXPECT_EQ(f.value(), cases[i].result) << i;
    // Exactly one new entry per row: a call that crossed twice, or not at all, stops the test
    // here.
    ASSERT_EQ(fake_->calls().size(), i + 1);
    EXPECT_EQ(fake_->calls()[i], cases[i].recorded) << i;
  }
}

TEST_F(WebViewTest, PageEventsReachTheCallbacksAndChannelsOnlyFromTheirWorldsTopFrame) {
  showWebView(params());
  auto& page = fake_->page(0);
  page.pageStarted("https://a.test/");
  page.resourceError({.errorCode = -105,
                      .description = "net::ERR_NAME_NOT_RESOLVED",
                      .domain = "net",
                      .errorType = WebResourceErrorType::kHostLookup,
                      .failingUrl = "https://a.test/"});
  // An error with only a code and a description must still arrive, with its optional fields
  // absent.
  page.resourceError({.errorCode = 7, .description = "odd"});
  page.pageFinished("https://a.test/");
  struct Message {
    std::string channel;
    ScriptWorld world;
    bool topFrame;
  };
  // A message is delivered only if the channel name, the script world and the top frame all match.
  // Each failing row breaks just one of these.
  const std::vector<Message> messages = {
      {"Page", ScriptWorld::Page(), true},                // arrives
      {"Page", ScriptWorld::Page(), false},               // from an iframe
      {"Page", ScriptWorld::Isolated("tools"), true},     // another world
      {"Tool", ScriptWorld::Isolated("tools"), true},     // arrives
      {"Tool", ScriptWorld::Isolated("other"), true},     // another isolated world
      {"Tool", ScriptWorld::Page(), true},                // the page's world
      {"Missing", ScriptWorld::Page(), true},             // no such channel
  };
  for (size_t i = 0; i < messages.size(); ++i) {
    // The row's index is the message text, so the expected "m0" and "m3" tell which rows got
    // through.
    page.channelMessage(messages[i].channel, "m" + std::to_string(i), {messages[i].world, messages[i].topFrame});
  }
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "started:https://a.test/",
                         "error:-105 net::ERR_NAME_NOT_RESOLVED net hostLookup https://a.test/",
                         "error:7 odd - none -",
                         "finished:https://a.test/",
                         "Page:m0",
                         "Tool:m3",
                     }));
}

TEST_F(WebViewTest, TheNavigationDelegateDecidesAndAFailingOneLetsTheNavigationGo) {
  std::vector<NavigationRequest> asked;
  int mode = 0;  // 0: prevent, 1: navigate, 2: fail
  auto p = params();
  // The delegate reads `mode` by reference, so the loop below changes its behaviour without
  // another rebuild.
  p.navigationDelegate = [&](const NavigationRequest& request) {
    asked.push_back(request);
    if (mode == 2) return Future<NavigationDecision>::Failed(StateError("delegate broke"));
    return MakeFuture(mode == 0 ? NavigationDecision::kPrevent : NavigationDecision::kNavigate);
  };
  showWebView(p);
  EXPECT_TRUE(fake_->builds()[0].settings.hasNavigationDelegate);
  auto& page = fake_->page(0);
  std::vector<NavigationDecision> decisions;
  for (mode = 0; mode < 3; ++mode) {
    // The second argument is true for modes 0 and 2 and false for mode 1, which lets the list of
    // requests show that the frame flag is passed on unchanged.
    auto d = page.navigationRequest("https://n.test/" + std::to_string(mode), mode != 1);
    isolate_.runUntilIdle();
    // The failed delegate in mode 2 still produces a decision, kNavigate, so a broken delegate
    // does not block the page.
    decisions.push_back(d.value());
  }
  EXPECT_EQ(decisions, (std::vector<NavigationDecision>{NavigationDecision::kPrevent, NavigationDecision::kNavigate,
                                                        NavigationDecision::kNavigate}));
  EXPECT_EQ(asked, (std::vector<NavigationRequest>{
                       {"https://n.test/0", true}, {"https://n.test/1", false}, {"https://n.test/2", true}}));

  // Without a delegate every navigation goes ahead and the page is told so.
  showWebView(params());
  EXPECT_FALSE(fake_->builds().back().settings.hasNavigationDelegate);
  auto d = page.navigationRequest("https://n.test/free");
  isolate_.runUntilIdle();
  EXPECT_EQ(d.value(), NavigationDecision::kNavigate);
  // Still three: after the rebuild the former delegate is no longer consulted.
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(WebViewTest, ARebuildUpdatesSettingsWhileCreationParametersApplyOnce) {
  auto p = params();
  p.initialUrl = "https://first.test/";
  p.initialCookies = {{"k", "v", "first.test", "/"}};
  p.initialMediaPlaybackPolicy = AutoMediaPlaybackPolicy::kAlwaysAllow;
  showWebView(p);
  // Changes both kinds of parameters. JavaScript mode, user agent and channels are settings and
  // must reach the page; the initial URL and the playback policy belong to creation and must have
  // no effect now.
  auto q = params(JavascriptMode::kDisabled);
  q.userAgent = "agent/2";
  // Removes the last channel, which is Tool.
  q.javascriptChannels.pop_back();
  q.initialUrl = "https://second.test/";
  q.initialMediaPlaybackPolicy = AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes;
  showWebView(q);
  showWebView(q);  // nothing changed: no update

  // Three shows give two builds: one creation and one update. The third show had equal settings
  // and sent nothing.
  ASSERT_EQ(fake_->builds().size(), 2u);
  const auto& created = fake_->builds()[0];
  EXPECT_TRUE(created.creation);
  EXPECT_EQ(created.initialUrl, "https://first.test/");
  EXPECT_EQ(created.initialCookies, (std::vector<WebViewCookie>{{"k", "v", "first.test", "/"}}));
  EXPECT_EQ(created.initialMediaPlaybackPolicy, AutoMediaPlaybackPolicy::kAlwaysAllow);
  EXPECT_EQ(created.settings.channels, (std::vector<ChannelSpec>{{"Page", ScriptWorld::Page()},
                                                                 {"Tool", ScriptWorld::Isolated("tools")}}));
  const auto& updated = fake_->builds()[1];
  EXPECT_FALSE(updated.creation);
  EXPECT_EQ(updated.settings.javascriptMode, JavascriptMode::kDisabled);
  EXPECT_EQ(updated.settings.userAgent, "agent/2");
  EXPECT_EQ(updated.settings.channels, (std::vector<ChannelSpec>{{"Page", ScriptWorld::Page()}}));
  EXPECT_EQ(fake_->pageCount(), 1u);
  // The removed channel no longer delivers; new callbacks are the ones used.
  fake_->page(0).channelMessage("Tool", "late", {ScriptWorld::Isolated("tools"), true});
  // Nothing was recorded at all: the late message was dropped, and neither build raised a page
  // event.
  EXPECT_TRUE(events_.empty());
}

TEST_F(WebViewTest, CallsFailWithAStateErrorAfterTheElementLeftTheTreeOrWhenThePageCouldNotBeMade) {
  showWebView(params());
  // The copy is taken while the view exists and used after it has left the tree.
  WebViewController c = controller();
  hideWebView();
  EXPECT_TRUE(fake_->page(0).closed());
  auto load = c.loadUrl("https://a.test/");
  auto eval = c.evaluateJavascript("1");
  isolate_.runUntilIdle();
  EXPECT_EQ(ErrorOf(load), "StateError: The web view was removed from the element tree");
  EXPECT_EQ(ErrorOf(eval), "StateError: The web view was removed from the element tree");

  // A creation that fails still hands the controller over; each call names why.
  controller_.reset();
  // Set before the view is shown, because it applies to creations still to come.
  fake_->failNextCreations(AsyncError::Of(StateError("engine gone: last words")));
  showWebView(params());
  auto title = controller().getTitle();
  isolate_.runUntilIdle();
  // The outer StateError says what failed and the inner one, with its own prefix, says why. Both
  // have to stay in the text.
  EXPECT_EQ(ErrorOf(title), "StateError: The web view's page could not be made: StateError: engine gone: last words");
}

TEST_F(WebViewTest, TitlesMustBeNonEmptyAndCookieClearingAnswersWhetherAnyExisted) {
  showWebView(params());
  // A missing title and an empty one are treated alike: both fail the call, so a caller never
  // receives an empty title.
  for (std::optional<std::string> title : {std::optional<std::string>(), std::optional<std::string>("")}) {
    fake_->page(0).setTitle(title);
    auto f = controller().getTitle();
    isolate_.runUntilIdle();
    EXPECT_EQ(ErrorOf(f), "StateError: The page has no title");
  }
  fake_->setHasCookies(true);
  // Both clearings are started before either has run. They are answered in order, so the first
  // takes the cookies and the second finds none.
  auto first = WebViewCookieManager::clearCookies();
  auto second = WebViewCookieManager::clearCookies();
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.value());
  EXPECT_FALSE(second.value());
}

TEST_F(WebViewTest, TheCacheIsClearedWithoutAPageAfterTheElementLeftTheTree) {
  showWebView(params());
  show(SizedBox::Shrink());
  isolate_.runUntilIdle();
  auto cleared = WebViewCacheManager::clearCache();
  isolate_.runUntilIdle();
  EXPECT_TRUE(cleared.hasValue());
  // Page index -1 stands for a call made without a page, even though page 0 existed earlier in the
  // test.
  EXPECT_EQ(fake_->calls(), (std::vector<RecordedCall>{{-1, "clearCache", {}, std::nullopt}}));
}

TEST_F(WebViewTest, TheElementFillsItsSpacePaintsTheSnapshotAndSendsTapsAsClicks) {
  // A device pixel ratio of 2 keeps logical and physical coordinates apart, so code that confuses
  // them fails the checks below.
  setWindow({400, 300}, 2.0);
  int tapsBelow = 0;
  show(Make<Stack>(Stack::Args{.children = {
      GestureDetector::Make({.onTap = [&] { ++tapsBelow; }, .behavior = HitTestBehavior::kOpaque,
                             .child = SizedBox::Expand()}),
      Make<Positioned>(Positioned::Args{.left = 20, .top = 10, .width = 100, .height = 50,
                                        .child = Make<PlatformWebView>(params())}),
  }}));
  isolate_.runUntilIdle();
  auto& page = fake_->page(0);
  EXPECT_EQ(page.size(), Size(100, 50));
  EXPECT_EQ(page.devicePixelRatio(), 2.0);

  // 200 by 100 is the view's 100 by 50 logical size in physical pixels, so the snapshot fits
  // without scaling.
  Image red(200, 100);
  red.fill(Color(0xFFFF0000));
  page.setSnapshot(std::move(red));
  binding_.pump();
  Image frame = binding_.renderImage(Color(0xFFFFFFFF));
  // The view's centre is (20 + 50, 10 + 25) = (70, 35) in logical units, doubled for the frame.
  // The point (10, 5) lies outside the view and stays white.
  EXPECT_EQ(frame.pixel(2 * 70, 2 * 35), Color(0xFFFF0000));
  EXPECT_EQ(frame.pixel(2 * 10, 2 * 5), Color(0xFFFFFFFF));

  binding_.tap({30, 20});
  // The click is relative to the view and stays in logical units: (30, 20) less (20, 10) is (10,
  // 10), not doubled.
  EXPECT_EQ(page.clicks(), std::vector<Offset>{Offset(10, 10)});
  EXPECT_EQ(tapsBelow, 0);
}

TEST_F(WebViewTest, TheSurfaceBasedSwitchIsRecordedOnly) {
  PlatformWebView::useSurfaceBasedWebView(true);
  EXPECT_TRUE(PlatformWebView::surfaceBasedWebView());
  showWebView(params());
  EXPECT_EQ(fake_->pageCount(), 1u);
  // The switch is static and would stay on for later tests.
  PlatformWebView::useSurfaceBasedWebView(false);
}

}  // namespace
}  // namespace toolkit::webview
