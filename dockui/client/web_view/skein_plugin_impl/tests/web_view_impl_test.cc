// The driver of platform web views, called over the broker, with the web view
// shown through a portal on the scripted page engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"

namespace ferrane::web_view::testing {
namespace {

using toolkit::webview::testing::RecordedCall;
using Empty = Ref<google::protobuf::Empty>;

Ref<google::protobuf::StringValue> Text(const std::string& value) {
  Ref<google::protobuf::StringValue> text;
  text.mutate()->set_value(value);
  return text;
}

// The main world is the default, so only tests of the isolated world name one.
Ref<wv::EvalJavascriptRequest> Script(const std::string& script, wv::JavascriptWorld world = wv::JAVASCRIPT_WORLD_MAIN) {
  Ref<wv::EvalJavascriptRequest> request;
  request.mutate()->set_javascript(script);
  request.mutate()->set_world(world);
  return request;
}

Ref<wv::UpdateAutoMediaPlaybackPolicyRequest> Policy(wv::AutoMediaPlaybackPolicy policy) {
  Ref<wv::UpdateAutoMediaPlaybackPolicyRequest> request;
  request.mutate()->set_policy(policy);
  return request;
}

// The world in which the recorded evaluations and channels are expected when a request asks for
// JAVASCRIPT_WORLD_ISOLATED. It is built from the same name constant, so that they compare equal.
const pw::ScriptWorld kIsolated = pw::ScriptWorld::Isolated(kIsolatedWorldName);

// Tests call the driver over the broker, settle, and then look at what the scripted engine
// recorded. The engine keeps one list of calls for all pages, and each new platform web view gets
// the next page number, starting with 0.
class WebViewDriverTest : public PlatformWebViewTest {
 protected:
  // The initial media policy of the platform web view shown now.
  pw::AutoMediaPlaybackPolicy shownPolicy() {
    auto found = find(toolkit::testing::ByType<pw::PlatformWebView>());
    EXPECT_EQ(found.size(), 1u);
    // An ASSERT can't be used in a function that returns a value, so this guards the access below.
    // The policy returned here has no meaning, as the test has failed already.
    if (found.empty()) return pw::AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes;
    // The finder matched by this type, which is what makes the downcast valid.
    return static_cast<const pw::PlatformWebView&>(found[0]->component()).params().initialMediaPlaybackPolicy;
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    // Gives entries such as "0 loadUrl", so that a test can compare the order and the receiving
    // page at once, without the arguments.
    for (const RecordedCall& call : engine_->calls()) names.push_back(std::to_string(call.page) + " " + call.method);
    return names;
  }
};

// All ten calls are sent before the isolate runs, so the recorded list also proves that they keep
// their order. The page's answers are set up first.
TEST_F(WebViewDriverTest, EachDriverMethodReachesThePlatformWebViewAndAnswersWithItsResult) {
  auto driver = showWebView(request());
  auto& page = engine_->page(0);
  page.setTitle("Groceries");
  // Back is possible and forward is not. The different values would reveal the two queries being
  // swapped.
  page.setHistory(true, false);
  page.answerEvaluation("document.title", "\"Groceries\"");
  page.answerEvaluation("window.secret", "42");

  auto loaded = driver.loadUrl(Text("https://example.test/a"));
  auto reloaded = driver.reload();
  auto back = driver.goBack();
  auto forward = driver.goForward();
  auto canBack = driver.canGoBack();
  auto canForward = driver.canGoForward();
  auto title = driver.getTitle();
  auto main = driver.evaluateJavascript(Script("document.title"));
  auto isolated = driver.evaluateJavascript(Script("window.secret", wv::JAVASCRIPT_WORLD_ISOLATED));
  auto sized = driver.provideSizeHint(Ref<wv::ProvideSizeHintRequest>());
  settle();

  for (const auto* done : {&loaded, &reloaded, &back, &forward, &sized}) EXPECT_TRUE(done->hasValue());
  EXPECT_TRUE(canBack.value()->status());
  EXPECT_FALSE(canForward.value()->status());
  EXPECT_EQ(title.value()->value(), "Groceries");
  EXPECT_EQ(main.value()->value(), "\"Groceries\"");
  // The answer was set for this script text, so the value shows that the text arrived unchanged.
  // The world is checked in the recorded call below.
  EXPECT_EQ(isolated.value()->value(), "42");
  // In arrival order; the size hint changes nothing.
  EXPECT_EQ(engine_->calls(),
            (std::vector<RecordedCall>{{0, "loadUrl", {"https://example.test/a"}, std::nullopt},
                                       {0, "reload", {}, std::nullopt},
                                       {0, "goBack", {}, std::nullopt},
                                       {0, "goForward", {}, std::nullopt},
                                       {0, "canGoBack", {}, std::nullopt},
                                       {0, "canGoForward", {}, std::nullopt},
                                       {0, "getTitle", {}, std::nullopt},
                                       {0, "evaluateJavascript", {"document.title"}, pw::ScriptWorld::Page()},
                                       {0, "evaluateJavascript", {"window.secret"}, kIsolated}}));
}

// Holds back the creation of the page, so that the driver exists while there is nothing yet to run
// its calls on.
TEST_F(WebViewDriverTest, CallsBeforeThePlatformWebViewExistsWaitAndRunInArrivalOrder) {
  // Has to come before the view is pumped, because the page would otherwise be created at once and
  // no call would have to wait.
  engine_->holdCreations();
  handle_ = create(request());
  pumpView(handle_);
  // `this->` is needed because the new variable `driver` already hides the method of that name in
  // its own initializer.
  auto driver = this->driver(handle_);
  auto loaded = driver.loadUrl(Text("https://example.test/early"));
  auto evaluated = driver.evaluateJavascript(Script("1+1"));
  auto reloaded = driver.reload();
  settle();
  EXPECT_FALSE(loaded.isCompleted());
  EXPECT_TRUE(engine_->calls().empty());

  // The URL is the current one already: an error for it counts as soon as the page exists.
  std::vector<std::string> states;
  // The subscription lives as long as this host. The callback refers to the local `states`, so the
  // host is disposed at the end, while that vector still exists.
  auto host = LifecycleHost::manualLifecycle();
  auto subscribed = driver.subscribeToLoadingStatusChannel(
      [&states](const Ref<wv::LoadingStatus>& s) {
        states.push_back(wv::LoadingState_Name(s->state()) + " " + s->url());
        return toolkit::MakeFuture();
      },
      host);
  engine_->releaseCreations();
  settle();
  EXPECT_EQ(methods(), (std::vector<std::string>{"0 loadUrl", "0 evaluateJavascript", "0 reload"}));
  EXPECT_TRUE(loaded.hasValue() && evaluated.hasValue() && reloaded.hasValue());
  // No page event came before this one, so the URL can be known as the current one only from the
  // waiting loadUrl() call.
  engine_->page(0).resourceError({.errorCode = -2, .description = "gone", .failingUrl = "https://example.test/early"});
  settle();
  EXPECT_EQ(states, std::vector<std::string>{"FAILED https://example.test/early"});
  toolkit::RunUntilComplete(host->dispose());
}

// The driver belongs to the web view and not to the page: it stays usable while the page is gone,
// and its waiting call goes to the page that comes next.
TEST_F(WebViewDriverTest, AfterThePlatformWebViewLeavesTheTreeCallsWaitForTheNextOne) {
  auto driver = showWebView(request());
  // Replacing the portal takes the platform web view out of the tree, which closes its page. The
  // web view itself isn't disposed, so `handle_` remains valid.
  pumpView(toolkit::SizedBox::Shrink());
  EXPECT_TRUE(engine_->page(0).closed());
  auto loaded = driver.loadUrl(Text("https://example.test/later"));
  settle();
  EXPECT_FALSE(loaded.isCompleted());

  pumpView(handle_);
  ASSERT_EQ(engine_->pageCount(), 2u);
  EXPECT_TRUE(loaded.hasValue()) << ErrorText(loaded);
  // The call ran once and on page 1. An entry for page 0 would mean that it had gone to the closed
  // page.
  EXPECT_EQ(methods(), std::vector<std::string>{"1 loadUrl"});
}

// One web view with JavaScript off serves all the refusals. The calls are sent together, so a
// refused one must not keep the others from being answered.
TEST_F(WebViewDriverTest, RefusedCallsFailWithTheirCodeAndText) {
  auto driver = showWebView(request([](wv::CreateRequest& r) { r.mutable_settings()->set_enablejavascript(false); }));
  Ref<wv::AddJavascriptChannelsRequest> channels;
  channels.mutate()->add_javascriptchannels()->set_name("Late");
  std::vector<std::pair<std::string, toolkit::Future<Empty>>> calls = {
      {"12 UnsupportedError: setPageScale is not supported", driver.setPageScale(Ref<wv::PageScaleRequest>())},
      {"12 UnsupportedError: Skein-plugin-based implementation does not support adding Javascript channels after page load.",
       driver.addJavascriptChannels(channels)},
      {"3 ArgumentError: Missing scheme in URL string: \"example.test/page\"", driver.loadUrl(Text("example.test/page"))},
      {"3 ArgumentError: Unknown AutoMediaPlaybackPolicy: AUTO_MEDIA_PLAYBACK_POLICY_UNSPECIFIED",
       driver.updateAutoMediaPlaybackPolicy(Policy(wv::AUTO_MEDIA_PLAYBACK_POLICY_UNSPECIFIED))},
  };
  auto title = driver.getTitle();
  auto evaluated = driver.evaluateJavascript(Script("1"));
  settle();
  for (const auto& [expected, call] : calls) {
    std::string text = ErrorText(call);
    // Only the beginning is compared, up to the length of the expected text, as the error text may
    // go on after it.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
  }
  // The scripted page was given no title, so this fails for lack of one and not because the method
  // is unsupported.
  EXPECT_EQ(ErrorText(title).substr(0, 2), "9 ") << "no title: " << ErrorText(title);
  EXPECT_EQ(ErrorText(evaluated).substr(0, 2), "9 ") << "JavaScript is off: " << ErrorText(evaluated);
  // The refused policy update must leave the shown element as it was built.
  EXPECT_EQ(shownPolicy(), pw::AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes);
}

// An update changes the element that is shown but not the settings of the web view. Once the view
// is taken down and shown again, the policy comes from the settings: require, then always allow,
// then require.
TEST_F(WebViewDriverTest, APolicyUpdateHoldsUntilTheNextBuildRestoresTheSettingsPolicy) {
  auto driver = showWebView(request([](wv::CreateRequest& r) {
    r.mutable_settings()->set_automediaplaybackpolicy(wv::REQUIRE_USER_ACTION_FOR_ALL_MEDIA_TYPES);
  }));
  EXPECT_EQ(shownPolicy(), pw::AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes);
  auto updated = driver.updateAutoMediaPlaybackPolicy(Policy(wv::ALWAYS_ALLOW));
  settle();
  ASSERT_TRUE(updated.hasValue());
  // Read from the element in the tree, so the update has to have caused a new build and not just a
  // successful answer.
  EXPECT_EQ(shownPolicy(), pw::AutoMediaPlaybackPolicy::kAlwaysAllow);

  pumpView(toolkit::SizedBox::Shrink());
  pumpView(handle_);
  EXPECT_EQ(shownPolicy(), pw::AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes);
  EXPECT_TRUE(buildErrors().empty());
}

TEST_F(WebViewDriverTest, TheElementIsBuiltFromTheRequestAndTheUserAgentOverride) {
  // Completed before the web view is made, so that the override is in place when the element is
  // built.
  toolkit::RunUntilComplete(debugService().setDefaultUserAgentOverride(Text("Dock/1.0")));
  showWebView(request([](wv::CreateRequest& r) {
    auto* channel = r.add_javascriptchannels();
    channel->set_name("Bridge");
    channel->set_world(wv::JAVASCRIPT_WORLD_ISOLATED);
    // This channel names no world and is expected in the page's own world below.
    r.add_javascriptchannels()->set_name("Page");
  }));
  ASSERT_EQ(engine_->builds().size(), 1u);
  const auto& settings = engine_->builds()[0].settings;
  EXPECT_EQ(settings.javascriptMode, pw::JavascriptMode::kUnrestricted);
  EXPECT_EQ(settings.channels, (std::vector<pw::ChannelSpec>{{"Bridge", kIsolated}, {"Page", pw::ScriptWorld::Page()}}));
  // The request didn't ask for interception, so the engine must not be told to ask about
  // navigations at all.
  EXPECT_FALSE(settings.hasNavigationDelegate);
  EXPECT_EQ(settings.userAgent, std::optional<std::string>("Dock/1.0"));
  EXPECT_TRUE(settings.zoomEnabled);
  EXPECT_FALSE(settings.gestureNavigationEnabled || settings.debuggingEnabled || settings.allowsInlineMediaPlayback);
  EXPECT_TRUE(engine_->builds()[0].initialCookies.empty());
  EXPECT_FALSE(engine_->builds()[0].initialUrl.has_value());

  // A channel counts only in its own world; its messages reach the consumer.
  auto& page = engine_->page(0);
  page.channelMessage("Bridge", "{\"a\":1}", {.world = kIsolated});
  page.channelMessage("Bridge", "from the page", {.world = pw::ScriptWorld::Page()});
  page.channelMessage("Page", "[2]");
  settle();
  // Three messages were sent and two arrive. The second had a known channel name but came from the
  // wrong world, so it is dropped without reaching the consumer.
  EXPECT_EQ(consumer_->messages, (std::vector<std::string>{"Bridge: {\"a\":1}", "Page: [2]"}));
}

// Five page events must give three states. Of the three errors only the last one names the URL
// that was loaded.
TEST_F(WebViewDriverTest, PageEventsPublishLoadingStatesAndOnlyErrorsOfTheCurrentUrlFail) {
  auto driver = showWebView(request());
  std::vector<std::string> states;
  auto host = LifecycleHost::manualLifecycle();
  toolkit::RunUntilComplete(driver.subscribeToLoadingStatusChannel(
      [&states](const Ref<wv::LoadingStatus>& s) {
        // A status without a URL would show as " -", which keeps it apart from one whose URL is
        // set but empty.
        std::string text = wv::LoadingState_Name(s->state()) + (s->has_url() ? " " + s->url() : " -");
        if (s->has_error()) text += " " + wv::LoadingErrorReason_Name(s->error().reason()) + " " + s->error().message();
        states.push_back(text);
        return toolkit::MakeFuture();
      },
      host));
  toolkit::RunUntilComplete(driver.loadUrl(Text("https://example.test/")));
  auto& page = engine_->page(0);
  page.pageStarted("https://example.test/");
  page.pageFinished("https://example.test/");
  page.resourceError({.errorCode = -6, .description = "refused", .domain = "net",
                      .errorType = pw::WebResourceErrorType::kConnect, .failingUrl = "https://other.test/"});
  // This error names no URL, so it can't be matched with the current one and is not published.
  page.resourceError({.errorCode = -6, .description = "refused", .errorType = pw::WebResourceErrorType::kConnect});
  page.resourceError({.errorCode = -105, .description = "no such host", .domain = "net",
                      .errorType = pw::WebResourceErrorType::kHostLookup, .failingUrl = "https://example.test/"});
  settle();
  EXPECT_EQ(states, (std::vector<std::string>{
                        "LOADING https://example.test/", "FINISHED https://example.test/",
                        "FAILED https://example.test/ HOST_LOOKUP no such host (net: -105)"}));
  toolkit::RunUntilComplete(host->dispose());
}

TEST(LoadingErrors, EveryErrorTypeHasItsReasonAndTheMessageNamesDomainAndCode) {
  using T = pw::WebResourceErrorType;
  // Pairs each error type with its reason, and a missing type with the unspecified reason. A type
  // added to the mapping needs its row here, since the loop checks only what the table lists.
  const std::vector<std::pair<std::optional<T>, wv::LoadingErrorReason>> table = {
      {T::kAuthentication, wv::AUTHENTICATION},
      {T::kBadUrl, wv::BAD_URL},
      {T::kConnect, wv::CONNECT},
      {T::kFailedSslHandshake, wv::FAILED_SSL_HANDSHAKE},
      {T::kFile, wv::FILE},
      {T::kFileNotFound, wv::FILE_NOT_FOUND},
      {T::kHostLookup, wv::HOST_LOOKUP},
      {T::kIo, wv::IO},
      {T::kProxyAuthentication, wv::PROXY_AUTHENTICATION},
      {T::kRedirectLoop, wv::REDIRECT_LOOP},
      {T::kTimeout, wv::TIMEOUT},
      {T::kTooManyRequests, wv::TOO_MANY_REQUESTS},
      {T::kUnknown, wv::UNKNOWN},
      {T::kUnsafeResource, wv::UNSAFE_RESOURCE},
      {T::kUnsupportedAuthScheme, wv::UNSUPPORTED_AUTH_SCHEME},
      {T::kUnsupportedScheme, wv::UNSUPPORTED_SCHEME},
      {T::kWebContentProcessTerminated, wv::WEB_CONTENT_PROCESS_TERMINATED},
      {T::kWebViewInvalidated, wv::WEB_VIEW_INVALIDATED},
      {T::kJavaScriptExceptionOccurred, wv::JAVASCRIPT_EXCEPTION_OCCURRED},
      {T::kJavaScriptResultTypeIsUnsupported, wv::JAVASCRIPT_RESULT_TYPE_IS_UNSUPPORTED},
      {std::nullopt, wv::LOADING_ERROR_REASON_UNSPECIFIED},
  };
  for (const auto& [type, reason] : table) {
    SCOPED_TRACE(wv::LoadingErrorReason_Name(reason));
    EXPECT_EQ(ToLoadingError({.errorCode = 1, .errorType = type}).reason(), reason);
  }
  // The domain goes before the code in the parentheses, as in "(net: -2)". Without a domain the
  // code stands alone, as in "(404)".
  EXPECT_EQ(ToLoadingError({.errorCode = -2, .description = "Lookup failed", .domain = "net"}).message(),
            "Lookup failed (net: -2)");
  EXPECT_EQ(ToLoadingError({.errorCode = 404, .description = "Not found"}).message(), "Not found (404)");
  // A domain that is set but empty isn't a missing one: the colon stays, and the empty description
  // leaves the leading space.
  EXPECT_EQ(ToLoadingError({.errorCode = 0, .description = "", .domain = ""}).message(), " (: 0)");
}

// Only an explicit PREVENT stops a navigation. An unspecified decision and a failing consumer both
// let it go ahead, and both leave a severe log record.
TEST_F(WebViewDriverTest, NavigationsAreAskedOnlyWithInterceptionAndEveryFailureGoesAhead) {
  auto decision = [](wv::NavigationDecision d) {
    // The decision is captured by value because the returned function is called long after
    // `decision` has returned.
    return [d](const wv::NavigationRequest&) {
      Ref<wv::NavigationResponse> response;
      response.mutate()->set_decision(d);
      return toolkit::MakeFuture(response);
    };
  };
  struct Case {
    std::string name;
    std::function<toolkit::Future<Ref<wv::NavigationResponse>>(const wv::NavigationRequest&)> decide;
    pw::NavigationDecision expected;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"navigate", decision(wv::NAVIGATE), pw::NavigationDecision::kNavigate, false},
      {"prevent", decision(wv::PREVENT), pw::NavigationDecision::kPrevent, false},
      {"unspecified", decision(wv::NAVIGATION_DECISION_UNSPECIFIED), pw::NavigationDecision::kNavigate, true},
      {"failure",
       [](const wv::NavigationRequest&) {
         return toolkit::Future<Ref<wv::NavigationResponse>>::Failed(toolkit::StateError("consumer broke"));
       },
       pw::NavigationDecision::kNavigate, true},
  };
  // One web view serves all the cases. Just the consumer's `decide` changes, which works because
  // it is looked up anew at each navigation.
  showWebView(request([](wv::CreateRequest& r) { r.set_shouldinterceptnavigation(true); }));
  EXPECT_TRUE(engine_->builds()[0].settings.hasNavigationDelegate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    consumer_->decide = c.decide;
    // Cleared so that the check below sees exactly one question for this case.
    consumer_->navigations.clear();
    // Made anew for each case, so a record from an earlier failure can't count for a later one.
    toolkit::ScopedLogCapture capture;
    auto decided = engine_->page(0).navigationRequest("https://example.test/" + c.name, false);
    settle();
    ASSERT_TRUE(decided.hasValue());
    EXPECT_EQ(decided.value(), c.expected);
    EXPECT_EQ(consumer_->navigations, std::vector<std::string>{"https://example.test/" + c.name + " sub"});
    bool logged = false;
    for (const auto& record : capture.records()) {
      // The record must also carry the error itself, because the message is the same for an
      // unspecified decision and for a failure.
      logged |= record.loggerName == "web_view_impl" && record.level == toolkit::Level::kSevere &&
                record.message == "Exception in the NavigationInterceptor" && record.error.has_value();
    }
    EXPECT_EQ(logged, c.logged);
  }
}

// The counterpart of the test above: the engine gets its answer to navigate, and the consumer is
// never called.
TEST_F(WebViewDriverTest, WithoutInterceptionNoNavigationIsAsked) {
  showWebView(request());
  auto decided = engine_->page(0).navigationRequest("https://example.test/next");
  settle();
  EXPECT_EQ(decided.value(), pw::NavigationDecision::kNavigate);
  EXPECT_TRUE(consumer_->navigations.empty());
}

// A web view is disposed after the view that showed it went (or before any
// did): there is no page, so the cache is cleared without one, then the
// cookies, and the disposal ends.
TEST_F(WebViewDriverTest, AnIncognitoWebViewOffTheScreenIsDisposedWithoutAPageAndItsCacheCleared) {
  for (bool shownBefore : {true, false}) {
    SCOPED_TRACE(shownBefore ? "left the screen" : "never shown");
    auto made = create(request([](wv::CreateRequest& r) { r.mutable_settings()->set_incognitomode(true); }));
    if (shownBefore) pumpView(made);
    // Getting a driver doesn't require a shown view, so this also works for the web view that
    // never had a page.
    auto drive = driver(made);
    pumpView(toolkit::SizedBox::Shrink());
    // The engine's list grows over both rounds, so only the calls after this point belong to the
    // disposal.
    size_t before = engine_->calls().size();
    auto disposed = drive.requestDispose();
    settle();
    ASSERT_TRUE(disposed.hasValue()) << ErrorText(disposed);
    std::vector<std::string> after;
    for (size_t i = before; i < engine_->calls().size(); ++i) after.push_back(engine_->calls()[i].method);
    EXPECT_EQ(after, (std::vector<std::string>{"clearCache", "clearCookies"}));
    // The scripted engine records -1 for a call made without a page.
    for (size_t i = before; i < engine_->calls().size(); ++i) EXPECT_EQ(engine_->calls()[i].page, -1) << "page-less";
    EXPECT_EQ(webViews_->webViewCount(), 0u);
  }
}

// Here the web view is still on the screen when it is disposed, unlike in the test above. The
// second round shows that a web view that isn't incognito leaves the cache and cookies alone.
TEST_F(WebViewDriverTest, DisposalClearsIncognitoDataFirstAndForgetsTheWebView) {
  for (bool incognito : {true, false}) {
    SCOPED_TRACE(incognito ? "incognito" : "not incognito");
    auto driver =
        showWebView(request([incognito](wv::CreateRequest& r) { r.mutable_settings()->set_incognitomode(incognito); }));
    size_t before = engine_->calls().size();
    toolkit::ScopedLogCapture capture;
    auto disposed = driver.requestDispose();
    settle();
    ASSERT_TRUE(disposed.hasValue()) << ErrorText(disposed);
    std::vector<std::string> after;
    for (size_t i = before; i < engine_->calls().size(); ++i) after.push_back(engine_->calls()[i].method);
    const std::vector<std::string> cleared = {"clearCache", "clearCookies"};
    EXPECT_EQ(after, incognito ? cleared : std::vector<std::string>());
    EXPECT_EQ(capture.lines().size() >= 1 && capture.lines()[0] ==
                                                  "INFO web_view_impl Incognito mode: clearing cache and cookie storage",
              incognito);
    EXPECT_EQ(webViews_->webViewCount(), 0u);

    // Calls the service directly, because the driver() helper expects an answer and would fail the
    // test on the error wanted here.
    Ref<wv::GetDriverRequest> again;
    *again.mutate()->mutable_viewhandle() = *handle_;
    auto answered = service().getDriver(again);
    settle();
    // Only the start is compared, as the text of the handle follows.
    EXPECT_EQ(ErrorText(answered).rfind("3 ArgumentError: No controller known for viewHandle=[", 0), 0u)
        << ErrorText(answered);
    // Takes the disposed web view out of the tree before the next round shows a new one.
    pumpView(toolkit::SizedBox::Shrink());
  }
}

// The template argument selects between hiding the whole script and showing its beginning. In the
// second form the text before the parenthesis stays, and the length counts the full script:
// `initPlayer(` has 11 characters, the arguments with their comma and space 22, and the closing
// parenthesis 1, which makes 34.
TEST(ScriptLogText, NeverShowsTheArgumentsOfAScript) {
  const std::string script = "initPlayer(\"key-123\", \"token-456\")";
  EXPECT_EQ(ScriptLogTextFor<false>(script), "`[REDACTED]`");
  EXPECT_EQ(ScriptLogTextFor<true>(script), "`PII(initPlayer)` (34 characters)");
  EXPECT_EQ(ScriptLogTextFor<true>("document.title"), "`PII(document.title)` (14 characters)");
}

TEST_F(WebViewDriverTest, EvaluationsAreLoggedWithoutTheScript) {
  auto driver = showWebView(request());
  // Started after the web view is shown, so that the evaluation's line is the first one captured.
  toolkit::ScopedLogCapture capture;
  toolkit::RunUntilComplete(driver.evaluateJavascript(Script("initPlayer(\"key\")")));
  ASSERT_FALSE(capture.lines().empty());
  // Compares with ScriptLogText() and not with a fixed text, so the test holds whichever of the
  // two forms is in use.
  EXPECT_EQ(capture.lines()[0], "INFO web_view_impl Evaluating javascript: " + ScriptLogText("initPlayer(\"key\")"));
  // Guards the argument itself, independently of the helper: if ScriptLogText() began to print
  // arguments, the comparison above would still pass, but this would fail.
  EXPECT_EQ(capture.lines()[0].find("key"), std::string::npos);
}

}  // namespace
}  // namespace ferrane::web_view::testing
