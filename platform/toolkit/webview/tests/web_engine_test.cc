/*
 * Runs web views against a real engine process, with pages served by a loopback HTTP server, and
 * checks what comes back through callbacks and futures. A test routes its pages first, then shows
 * a view and takes the controller that view hands over, then loads a page and waits in real time
 * for its finished event. View callbacks write into the fixture's event and error lists, which the
 * waits poll. The engine process is shared by the views and outlives them, so tests that need
 * another engine program or other options shut it down before and after.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/wait_for.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"

namespace toolkit::webview {
namespace {

using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;

// Every wait on the engine is bounded, generously for a loaded machine.
constexpr Duration kLimit = Seconds(60);

// Builds a page answer with the content type in front of any extra header lines. `extra` is taken
// by value, so the insertion changes this function's copy alone, and the body goes out as a single
// chunk.
Answer Html(std::string body, toolkit::testing::HeaderLines extra = {}) {
  extra.insert(extra.begin(), {"Content-Type", "text/html; charset=utf-8"});
  return Answer{.headers = extra, .chunks = {std::move(body)}};
}

// A port on 127.0.0.1 that nothing listens on.
int RefusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the kernel to pick a free one at bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Reads back the port the kernel chose. The socket is closed without ever having listened, so a
  // connection to that port is refused at once instead of hanging.
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Fixture that owns the page server and collects what the view reports. The callbacks built by
// params() write into its fields through `this`, so a view made from them must not outlive the
// fixture.
class WebEngineTest : public toolkit::testing::WidgetTest {
 protected:
  // Gives a view two channels in different script worlds: Echo, which names no world and is heard
  // from the page's own scripts, and Tool, which lives in the isolated world "tools". Messages are
  // stored with the channel name in front, so 42 sent through Echo becomes the event "Echo:42".
  PlatformWebView::Params params(JavascriptMode mode = JavascriptMode::kUnrestricted) {
    return PlatformWebView::Params{
        .onWebViewCreated = [this](WebViewController c) { controller_.emplace(c); },
        .javascriptMode = mode,
        .javascriptChannels = {{"Echo", [this](const JavascriptMessage& m) { record("Echo:" + m.message); }},
                               {"Tool", [this](const JavascriptMessage& m) { record("Tool:" + m.message); },
                                ScriptWorld::Isolated("tools")}},
        .onPageStarted = [this](const std::string& url) { record("started:" + url); },
        .onPageFinished = [this](const std::string& url) { record("finished:" + url); },
        .onWebResourceError = [this](const WebResourceError& e) { errors_.push_back(e); },
        .userAgent = "toolkit-test-agent/1.0",
    };
  }

  // Pages are loaded from "localhost": the engine resolves no other name, and
  // maps even address literals to nothing.
  std::string local(const std::string& path) const { return "http://localhost:" + std::to_string(server_.port()) + path; }

  void record(std::string event) { events_.push_back(std::move(event)); }

  // Empties controller_ first, so the wait ends on the new view's controller and not on one left
  // from before. It needs a view that is really created: a test that already has one up replaces
  // it with a SizedBox first, because a rebuild in place keeps the existing page.
  WebViewController showWebView(PlatformWebView::Params p) {
    controller_.reset();
    show(Make<PlatformWebView>(std::move(p)));
    EXPECT_TRUE(waitFor([&] { return controller_.has_value(); }));
    return *controller_;
  }

  // Runs the isolate in real time until `done` holds (kLimit at most).
  ::testing::AssertionResult waitFor(const std::function<bool()>& done) {
    return toolkit::testing::WaitFor(done, kLimit);
  }
  // Looks through everything recorded so far, not just recent events. A test that returns to a URL
  // must clear events_ beforehand, or the earlier visit satisfies the search.
  bool sawEvent(const std::string& event) {
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }

  // Waits for `future` and returns its value (rethrowing its error).
  template <class T>
  const auto& wait(const Future<T>& future) {
    // Suits calls that should succeed. Where a test expects an error it uses waitFor with
    // isCompleted() and then looks at hasError(), since value() would throw here.
    EXPECT_TRUE(waitFor([&] { return future.isCompleted(); })) << "no answer within the limit";
    return future.value();
  }
  // Loads `url` through the controller and waits until the page finished.
  void load(WebViewController& c, const std::string& url) {
    // Waits twice, because the loadUrl future completing does not mean the page has finished. The
    // ASSERT leaves this helper only, so the calling test carries on after a timeout with the
    // failure recorded.
    wait(c.loadUrl(url));
    ASSERT_TRUE(waitFor([&] { return sawEvent("finished:" + url); })) << url;
  }

  LoopbackServer server_;
  // Empty until onWebViewCreated runs; showWebView() and several tests wait on exactly that
  // change.
  std::optional<WebViewController> controller_;
  // Page events and channel messages share this list in order of arrival, which lets tests compare
  // sequences as well as presence.
  std::vector<std::string> events_;
  std::vector<WebResourceError> errors_;
};

// Follows one page from request to title, then uses that same page to check how script results are
// turned into JSON text.
TEST_F(WebEngineTest, APageLoadsWithItsEventsTitleAndUserAgentAndEvaluatesToJsonText) {
  server_.route("GET", "/page", Html("<title>Hello page</title><p>hi</p>"));
  auto c = showWebView(params());
  const std::string url = local("/page");
  load(c, url);
  EXPECT_TRUE(sawEvent("started:" + url));
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(wait(c.getTitle()), "Hello page");
  ASSERT_TRUE(server_.waitForRequests(1, std::chrono::seconds(60)));
  EXPECT_EQ(server_.requests()[0].header("User-Agent"), "toolkit-test-agent/1.0");

  struct Case {
    std::string script;
    std::string json;
  };
  // Values without a JSON form of their own (undefined, NaN, a function) come back as null. A
  // promise is not awaited: it is written as an object without properties, hence {} and not 3. In
  // the string case the real quotes and newline return escaped inside the JSON quotes.
  const std::vector<Case> cases = {
      {"1+1", "2"},
      {"'say \"hi\"\\n'", "\"say \\\"hi\\\"\\n\""},
      {"undefined", "null"},
      {"({a: [1, 'x', true, null]})", "{\"a\":[1,\"x\",true,null]}"},
      {"NaN", "null"},
      {"() => 1", "null"},
      {"0.5", "0.5"},
      {"Promise.resolve(3)", "{}"},
  };
  for (const auto& k : cases) {
    auto f = c.evaluateJavascript(k.script);
    EXPECT_EQ(wait(f), k.json) << k.script;
  }
  // A script that throws must complete the future with an error, so the test waits for completion
  // alone and then searches the text for the exception's name and message.
  auto thrown = c.evaluateJavascript("throw new Error('boom')");
  EXPECT_TRUE(waitFor([&] { return thrown.isCompleted(); }));
  ASSERT_TRUE(thrown.hasError());
  EXPECT_NE(thrown.error().text().find("JavaScriptException: Error: boom"), std::string::npos) << thrown.error().text();
}

// Checks three kinds of separation on one page: globals between script worlds, channels between
// worlds and frames, and start scripts before page scripts.
TEST_F(WebEngineTest, WorldsKeepTheirGlobalsChannelsHearTheirTopFrameAndStartScriptsRunFirst) {
  server_.route("GET", "/frame", Html("<script>Echo.postMessage('from-iframe')</script>"));
  // The page appends to window.order if it exists and creates it otherwise. A start script that
  // ran late would assign ['start'] over the page's entry and leave ["start"], so the expected
  // ["start","page"] proves the order.
  server_.route("GET", "/worlds",
                Html("<script>window.pageGlobal = 1; (window.order = window.order || []).push('page');"
                     "Echo.postMessage('from-top');</script><iframe src='/frame'></iframe>"));
  server_.route("GET", "/again", Html("<script>(window.order = window.order || []).push('again')</script>"));
  auto c = showWebView(params());
  // Both start scripts are registered before the load because they act on documents that begin
  // afterwards. The second runs in the isolated world, and its global must stay invisible to the
  // page.
  wait(c.addDocumentStartScript("window.order = ['start'];"));
  wait(c.addDocumentStartScript("window.isolatedStart = 'yes';", ScriptWorld::Isolated("tools")));
  load(c, local("/worlds"));
  // The second request is the iframe's. Waiting for it makes sure the frame was really fetched
  // before the test concludes that its message was not delivered.
  ASSERT_TRUE(server_.waitForRequests(2, std::chrono::seconds(60)));
  EXPECT_EQ(wait(c.evaluateJavascript("window.order")), "[\"start\",\"page\"]");

  const ScriptWorld tools = ScriptWorld::Isolated("tools");
  EXPECT_EQ(wait(c.evaluateJavascript("window.isolatedStart", tools)), "\"yes\"");
  // The value of the last expression is the answer, so this line sets a global in the isolated
  // world and, in the same call, shows that the page's global cannot be seen from there.
  EXPECT_EQ(wait(c.evaluateJavascript("window.isoGlobal = 5; typeof window.pageGlobal", tools)), "\"undefined\"");
  EXPECT_EQ(wait(c.evaluateJavascript("typeof window.isoGlobal")), "\"undefined\"");
  EXPECT_EQ(wait(c.evaluateJavascript("typeof window.isolatedStart")), "\"undefined\"");
  EXPECT_EQ(wait(c.evaluateJavascript("typeof Tool")), "\"undefined\"");
  EXPECT_EQ(wait(c.evaluateJavascript("typeof Tool", ScriptWorld::Isolated("other"))), "\"undefined\"");
  wait(c.evaluateJavascript("Tool.postMessage('from-tools'); 0", tools));
  // The number 42 arrives as the text "42". This message is sent last and serves as a marker: once
  // it is heard, the comparison below can show which earlier messages came through and in what
  // order.
  wait(c.evaluateJavascript("Echo.postMessage(42); 0"));
  ASSERT_TRUE(waitFor([&] { return sawEvent("Echo:42"); }));
  std::vector<std::string> messages;
  for (const auto& e : events_) {
    // rfind with position 0 matches only at the start of the string, so this keeps channel
    // messages and leaves out the started and finished events.
    if (e.rfind("Echo:", 0) == 0 || e.rfind("Tool:", 0) == 0) messages.push_back(e);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"Echo:from-top", "Tool:from-tools", "Echo:42"}));

  // A second navigation runs the start script again, before the page's own.
  load(c, local("/again"));
  // The new document has a new window, so "page" from the first document is gone while "start" is
  // back.
  EXPECT_EQ(wait(c.evaluateJavascript("window.order")), "[\"start\",\"again\"]");
}

TEST_F(WebEngineTest, TheDelegateIsAskedForNavigationsThePageStartsOnly) {
  server_.route("GET", "/links", Html("<a id='go' href='/target'>go</a><iframe src='/sub'></iframe>"));
  server_.route("GET", "/sub", Html("sub"));
  server_.route("GET", "/target", Html("target"));
  std::vector<NavigationRequest> asked;
  auto p = params();
  // Records each question and refuses just the link's target. The answer is a future, so the
  // navigation is held until the delegate has decided.
  p.navigationDelegate = [&](const NavigationRequest& request) {
    asked.push_back(request);
    bool prevent = request.url.find("/target") != std::string::npos;
    return MakeFuture(prevent ? NavigationDecision::kPrevent : NavigationDecision::kNavigate);
  };
  auto c = showWebView(p);
  const std::string links = local("/links");
  load(c, links);
  ASSERT_TRUE(server_.waitForRequests(2, std::chrono::seconds(60)));
  // The click makes the page itself start a navigation of its top frame. The trailing 0 gives the
  // script a plain result to return.
  wait(c.evaluateJavascript("document.getElementById('go').click(); 0"));
  ASSERT_TRUE(waitFor([&] { return asked.size() >= 2; }));
  // The page loaded through loadUrl is missing from the list, because the app asked for it. The
  // iframe's load counts as started by the page and carries false; the link carries true for the
  // top frame.
  EXPECT_EQ(asked, (std::vector<NavigationRequest>{{local("/sub"), false}, {local("/target"), true}}));
  // The prevented page was never fetched, nothing failed, and the page stayed.
  EXPECT_EQ(wait(c.evaluateJavascript("location.href")), "\"" + links + "\"");
  for (const auto& r : server_.requests()) EXPECT_NE(r.path(), "/target");
  EXPECT_TRUE(errors_.empty());
}

// Drives one view through several failing loads and checks that each failure is reported through
// the error callback with all its fields.
TEST_F(WebEngineTest, LoadingErrorsCarryTheirTypeCodeAndFailingUrl) {
  auto c = showWebView(params());
  struct Case {
    std::string url;
    int code;
    WebResourceErrorType type;
    std::string description;
  };
  // Each case fails at a different stage: the connection is refused, the name cannot be resolved
  // (the .invalid domain is reserved for that), or the scheme is not served at all. The port for
  // the first is picked while the table is built.
  const std::vector<Case> cases = {
      {"http://localhost:" + std::to_string(RefusedPort()) + "/x", -102, WebResourceErrorType::kConnect,
       "net::ERR_CONNECTION_REFUSED"},
      {"http://no-such-host.invalid/", -105, WebResourceErrorType::kHostLookup, "net::ERR_NAME_NOT_RESOLVED"},
      {"file:///etc/hostname", -302, WebResourceErrorType::kUnsupportedScheme, "net::ERR_UNKNOWN_URL_SCHEME"},
  };
  for (const auto& k : cases) {
    // Cleared for each case so that errors_[0] belongs to this URL. The loadUrl future itself
    // completes without an error even though the page fails to load; the failure comes separately
    // through the callback.
    errors_.clear();
    wait(c.loadUrl(k.url));
    ASSERT_TRUE(waitFor([&] { return !errors_.empty(); })) << k.url;
    const WebResourceError& e = errors_[0];
    EXPECT_EQ(e.errorCode, k.code) << k.url;
    EXPECT_EQ(e.errorType, k.type) << k.url;
    EXPECT_EQ(e.description, k.description) << k.url;
    EXPECT_EQ(e.domain, "net") << k.url;
    EXPECT_EQ(e.failingUrl, k.url) << k.url;
  }
}

// Uses one view throughout: two pages build up a history, the first also sets a cookie, and a
// rebuild at the end turns JavaScript off.
TEST_F(WebEngineTest, HistoryCookiesAndDisabledJavaScript) {
  server_.route("GET", "/a", Html("<title>A</title>a", {{"Set-Cookie", "flavour=plain; Path=/"}}));
  server_.route("GET", "/b", Html("<title>B</title>b"));
  server_.route("GET", "/script", Html("<title>static</title><script>document.title = 'ran'</script>"));
  auto c = showWebView(params());
  const std::string a = local("/a"), b = local("/b");
  load(c, a);
  // With one page loaded there is nothing to go back to; whatever the view held before that load
  // does not count as history.
  EXPECT_FALSE(wait(c.canGoBack()));
  load(c, b);
  EXPECT_TRUE(wait(c.canGoBack()));
  EXPECT_FALSE(wait(c.canGoForward()));
  // "finished:" for page A is already in the list from its first load, so without this the wait
  // after goBack() would end at once and the title could still be B.
  events_.clear();
  wait(c.goBack());
  ASSERT_TRUE(waitFor([&] { return sawEvent("finished:" + a); }));
  EXPECT_EQ(wait(c.getTitle()), "A");
  EXPECT_TRUE(wait(c.canGoForward()));
  wait(c.goForward());
  ASSERT_TRUE(waitFor([&] { return sawEvent("finished:" + b); }));
  EXPECT_EQ(wait(c.getTitle()), "B");

  // The first clearing finds the cookie set by /a and answers true. The second finds none and
  // answers false.
  EXPECT_TRUE(wait(WebViewCookieManager::clearCookies()));
  EXPECT_FALSE(wait(WebViewCookieManager::clearCookies()));

  // A rebuild that disables JavaScript: the page's script no longer runs.
  show(Make<PlatformWebView>(params(JavascriptMode::kDisabled)));
  // Lets the rebuilt settings reach the page before the next load. The controller `c` stays usable
  // because the rebuild keeps the same page.
  isolate_.runUntilIdle();
  load(c, local("/script"));
  EXPECT_EQ(wait(c.getTitle()), "static");
}

// The shared cache is cleared without a page: a script the first page cached
// is fetched again by the page shown after the clearing.
TEST_F(WebEngineTest, TheCacheClearedWithoutAPageIsEmptyForTheNextPage) {
  // An hour of max-age lets the cache serve the script again without asking the server, so the
  // request count shows whether the cache was used.
  server_.route("GET", "/cached.js",
                Answer{.headers = {{"Content-Type", "text/javascript"}, {"Cache-Control", "public, max-age=3600"}},
                       .chunks = {"document.title = 'ran';"}});
  // Each page has its own URL, so load() cannot be satisfied by the finished event of an earlier
  // one.
  for (const char* path : {"/one", "/two", "/three"}) {
    server_.route("GET", path, Html("<title>static</title><script src='/cached.js'></script>"));
  }
  // Counts requests for the script by adding each comparison as 0 or 1.
  auto scripts = [&] {
    size_t n = 0;
    for (const auto& r : server_.requests()) n += r.path() == "/cached.js";
    return n;
  };
  auto c = showWebView(params());
  load(c, local("/one"));
  load(c, local("/two"));
  EXPECT_EQ(scripts(), 1u) << "the second page takes the script from the cache";
  // Takes the view down so that the clearing happens with no page present, which is the case under
  // test.
  show(SizedBox::Shrink());
  isolate_.runUntilIdle();
  wait(WebViewCacheManager::clearCache());
  c = showWebView(params());
  load(c, local("/three"));
  // The title changes from "static" only if the script ran, so this shows that the refetched copy
  // was delivered and used.
  EXPECT_EQ(wait(c.getTitle()), "ran");
  EXPECT_EQ(scripts(), 2u) << "fetched again after the clearing";
}

// The history asked for the moment a page starts (while the new document
// takes over the page) answers for that page instead of failing.
TEST_F(WebEngineTest, HistoryAskedAsEachPageStartsAnswersForThatPage) {
  server_.route("GET", "/a", Html("<title>A</title>a"));
  server_.route("GET", "/b", Html("<title>B</title>b"));
  std::vector<Future<bool>> asked;
  PlatformWebView::Params p = params();
  // Replaces the fixture's callback and must still record the event, because load() relies on
  // events_. The question is asked from inside the callback, but its answer is collected later,
  // since the future cannot complete while this code is running.
  p.onPageStarted = [this, &asked](const std::string& url) {
    record("started:" + url);
    if (controller_) asked.push_back(controller_->canGoBack());
  };
  auto c = showWebView(std::move(p));
  load(c, local("/a"));
  load(c, local("/b"));
  ASSERT_EQ(asked.size(), 2u);
  ASSERT_TRUE(waitFor([&] { return asked[0].isCompleted() && asked[1].isCompleted(); }));
  ASSERT_FALSE(asked[0].hasError()) << asked[0].error().text();
  ASSERT_FALSE(asked[1].hasError()) << asked[1].error().text();
  // The first page has nothing behind it and the second has the first, so the answers are false
  // and then true. An answer taken from the old document would make the second one false.
  EXPECT_FALSE(asked[0].value());
  EXPECT_TRUE(asked[1].value());
}

TEST_F(WebEngineTest, ARedPagePaintsItsAreaRedAndATapClicksThePage) {
  server_.route("GET", "/red", Html("<body style='margin:0;background:#ff0000'></body>"));
  // The view covers x from 50 to 250 and y from 40 to 160. The pixel checks and the tap below rely
  // on these numbers.
  show(Make<Stack>(Stack::Args{.children = {
      Make<Positioned>(Positioned::Args{.left = 50, .top = 40, .width = 200, .height = 120,
                                        .child = Make<PlatformWebView>(params())}),
  }}));
  ASSERT_TRUE(waitFor([&] { return controller_.has_value(); }));
  auto c = *controller_;
  load(c, local("/red"));
  // The frame is painted from a snapshot of the page, so it has to be refreshed first and the
  // widget tree pumped afterwards, or the image could show an older state.
  wait(c.refreshSnapshot());
  binding_.pump();
  Image frame = binding_.renderImage(Color(0xFFFFFFFF));
  // Saves the frame for inspection when an output directory is set; the checks do not depend on
  // it.
  if (const char* out = std::getenv("SYS_TEST_OUT_DIR")) {
    std::filesystem::create_directories(out);
    frame.writePng(std::string(out) + "/red_page.png");
  }
  // (150, 100) is the centre of the view and (52, 42) lies two pixels inside its corner. (20, 20)
  // and (300, 200) fall outside it and must keep the white background.
  EXPECT_EQ(frame.pixel(150, 100), Color(0xFFFF0000));
  EXPECT_EQ(frame.pixel(52, 42), Color(0xFFFF0000));
  EXPECT_EQ(frame.pixel(20, 20), Color(0xFFFFFFFF));
  EXPECT_EQ(frame.pixel(300, 200), Color(0xFFFFFFFF));

  // A tap on the view reaches the page as a click at the same place.
  wait(c.evaluateJavascript("document.onclick = (e) => Echo.postMessage(e.clientX + ',' + e.clientY); 0"));
  // Page coordinates start at the view's corner: (60, 50) less (50, 40) gives (10, 10).
  binding_.tap({60, 50});
  ASSERT_TRUE(waitFor([&] { return sawEvent("Echo:10,10"); }));
}

// Two views share one engine process, so a single kill has to be reported to both, each through
// its own callback.
TEST_F(WebEngineTest, AKilledEngineReportsTerminationToEachPageAndTheNextWebViewStartsAFreshOne) {
  server_.route("GET", "/p", Html("p"));
  std::vector<WebResourceError> second;
  auto p2 = params();
  p2.onWebResourceError = [&](const WebResourceError& e) { second.push_back(e); };
  std::optional<WebViewController> c2;
  p2.onWebViewCreated = [&](WebViewController c) { c2.emplace(c); };
  show(Make<Column>(Column::Args{.children = {Make<Expanded>(Make<PlatformWebView>(params())),
                                               Make<Expanded>(Make<PlatformWebView>(p2))}}));
  ASSERT_TRUE(waitFor([&] { return controller_ && c2; }));
  auto c = *controller_;
  load(c, local("/p"));
  const int pid = WebEnginePidForTesting();
  ASSERT_GT(pid, 0);
  // SIGKILL cannot be caught, so the engine ends without a word and its death must be noticed from
  // outside.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(waitFor([&] { return !errors_.empty() && !second.empty(); }));
  EXPECT_EQ(errors_[0].errorType, WebResourceErrorType::kWebContentProcessTerminated);
  EXPECT_EQ(second[0].errorType, WebResourceErrorType::kWebContentProcessTerminated);
  // A call on a controller whose page died has to complete with an error instead of staying open.
  auto afterDeath = c.evaluateJavascript("1");
  EXPECT_TRUE(waitFor([&] { return afterDeath.isCompleted(); }));
  EXPECT_TRUE(afterDeath.hasError());

  show(Make<SizedBox>(1.0, 1.0));
  auto fresh = showWebView(params());
  EXPECT_EQ(wait(fresh.evaluateJavascript("1+1")), "2");
  // A different process id shows that the new view got a new engine.
  EXPECT_NE(WebEnginePidForTesting(), pid);
}

TEST_F(WebEngineTest, AnEngineThatCannotStartFailsEveryCallNamingTheCause) {
  // An engine that is already running would be reused, and the program named below would then not
  // be started.
  ShutDownWebEngine();
  const std::string script = std::string(std::getenv("SYS_TEST_OUT_DIR") ? std::getenv("SYS_TEST_OUT_DIR") : "/tmp") +
                             "/broken-engine.sh";
  std::filesystem::create_directories(std::filesystem::path(script).parent_path());
  {
    // The stream lives in its own block so that the script is written out and closed before it is
    // run; a file still open for writing may not be executable.
    std::ofstream out(script);
    out << "#!/bin/sh\necho 'engine: cannot open display' >&2\nexit 3\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("TOOLKIT_WEB_ENGINE", script.c_str(), 1);
  auto c = showWebView(params());
  auto f = c.loadUrl("http://localhost:1/");
  EXPECT_TRUE(waitFor([&] { return f.isCompleted(); }));
  // Unset before the first ASSERT, which could leave the test early and pass the broken engine on
  // to the next one.
  unsetenv("TOOLKIT_WEB_ENGINE");
  ASSERT_TRUE(f.hasError());
  const std::string text = f.error().text();
  // The text must begin with the page failure and also carry the cause: the exit status 3 and the
  // line the script wrote to standard error.
  EXPECT_EQ(text.rfind("StateError: The web view's page could not be made", 0), 0u) << text;
  EXPECT_NE(text.find("exited with status 3"), std::string::npos) << text;
  EXPECT_NE(text.find("engine: cannot open display"), std::string::npos) << text;
}

// Loads the same HTTPS page twice, first without and then with the certificate's key hash in the
// engine options, restarting the engine in between.
TEST_F(WebEngineTest, OnlyTheTestCertificateNamedByItsKeyHashIsTrusted) {
  const auto& certificate = toolkit::testing::TestCertificate::Shared();
  LoopbackServer tls(LoopbackServer::Options{.certificate = &certificate});
  tls.route("GET", "/secure", Html("<title>Secure</title>"));
  const std::string url = "https://localhost:" + std::to_string(tls.port()) + "/secure";

  // Without the hash the unknown authority fails the handshake.
  ShutDownWebEngine();
  SetWebEngineOptions({});
  auto c = showWebView(params());
  wait(c.loadUrl(url));
  ASSERT_TRUE(waitFor([&] { return !errors_.empty(); }));
  EXPECT_EQ(errors_[0].errorType, WebResourceErrorType::kFailedSslHandshake);
  EXPECT_EQ(errors_[0].errorCode, -202);
  EXPECT_EQ(errors_[0].failingUrl, url);

  // With it the page loads.
  show(Make<SizedBox>(1.0, 1.0));
  ShutDownWebEngine();
  SetWebEngineOptions({.trustedTestSpkiSha256 = certificate.spkiSha256(), .publicTestEndpoints = {}});
  // Drops the handshake error of the first half, so that the final check for no errors speaks for
  // the trusted load alone.
  errors_.clear();
  auto trusted = showWebView(params());
  load(trusted, url);
  EXPECT_EQ(wait(trusted.getTitle()), "Secure");
  EXPECT_TRUE(errors_.empty());
  // Ends the engine that accepts the test certificate and resets the options, so later tests start
  // from the defaults.
  ShutDownWebEngine();
  SetWebEngineOptions({});
}

TEST_F(WebEngineTest, MalformedEngineMessagesAreDroppedAndAnEngineErrorReachesTheCaller) {
  ShutDownWebEngine();
  // SYS_TEST_SOURCE_DIR must be set, because it is read without a fallback.
  const std::string engine = std::string(std::getenv("SYS_TEST_SOURCE_DIR")) + "/testdata/scripted_engine.py";
  setenv("TOOLKIT_WEB_ENGINE", engine.c_str(), 1);
  auto c = showWebView(params());
  auto f = c.getTitle();
  // Clearing cookies needs no page, so it succeeds on the same engine whose refusal to create a
  // page makes getTitle() fail.
  auto cookies = WebViewCookieManager::clearCookies();
  EXPECT_TRUE(waitFor([&] { return f.isCompleted() && cookies.isCompleted(); }));
  unsetenv("TOOLKIT_WEB_ENGINE");
  // The engine started despite the junk before its version answer; its
  // refusal to make a page reaches the caller with its text.
  ASSERT_TRUE(f.hasError());
  EXPECT_NE(f.error().text().find("Target.createTarget failed: no targets here"), std::string::npos)
      << f.error().text();
  EXPECT_FALSE(cookies.value());
  ShutDownWebEngine();
}

// The stand-in engine that leaves the named commands unanswered ("*": every
// one) runs for the web views made while this lives; the engine is ended when
// it goes.
class UnansweringEngine {
 public:
  explicit UnansweringEngine(const std::string& unanswered) {
    // Any running engine goes first, so that the next view starts the program named here with the
    // variables set below.
    ShutDownWebEngine();
    const std::string engine = std::string(std::getenv("SYS_TEST_SOURCE_DIR")) + "/testdata/unanswering_engine.py";
    setenv("TOOLKIT_WEB_ENGINE", engine.c_str(), 1);
    leaveUnanswered(unanswered);
  }
  ~UnansweringEngine() {
    // The engine is ended before its variables are removed, so the next view starts the regular
    // one.
    ShutDownWebEngine();
    unsetenv("TOOLKIT_WEB_ENGINE");
    unsetenv("UNANSWERED_ENGINE_COMMANDS");
  }
  // For engines started from now on.
  void leaveUnanswered(const std::string& unanswered) { setenv("UNANSWERED_ENGINE_COMMANDS", unanswered.c_str(), 1); }
};

// The engine's command limit, shortened while this lives.
class ShortCommandLimit {
 public:
  // The setter returns the limit it replaces, which is kept and put back at the end of the scope,
  // even when an ASSERT leaves the test early.
  ShortCommandLimit() : previous_(SetWebEngineCommandLimitForTesting(std::chrono::seconds(1))) {}
  ~ShortCommandLimit() { SetWebEngineCommandLimitForTesting(previous_); }

 private:
  std::chrono::milliseconds previous_;
};

TEST_F(WebEngineTest, ACommandLeftUnansweredFailsAtItsDeadlineNamingItAndTheEngineGoesOn) {
  UnansweringEngine engine("Runtime.evaluate");
  auto c = showWebView(params());
  {
    // The one-second limit covers only the call that is meant to hang; the checks after this block
    // run under the usual limit.
    ShortCommandLimit limit;
    auto hung = c.evaluateJavascript("1+1");
    ASSERT_TRUE(waitFor([&] { return hung.isCompleted(); })) << "the call waits for the engine's answer forever";
    ASSERT_TRUE(hung.hasError());
    EXPECT_NE(hung.error().text().find("StateError: The web engine did not answer Runtime.evaluate within 1 s"),
              std::string::npos)
        << hung.error().text();
  }
  // The engine still serves the page's other commands...
  const int pid = WebEnginePidForTesting();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(wait(c.getTitle()), "Still here");

  // ...and it ends, and a fresh one starts, as usual.
  show(Make<SizedBox>(1.0, 1.0));
  ShutDownWebEngine();
  // -1 is the answer while no engine runs.
  EXPECT_EQ(WebEnginePidForTesting(), -1);
  engine.leaveUnanswered("");
  auto fresh = showWebView(params());
  EXPECT_EQ(wait(fresh.evaluateJavascript("1+1")), "2");
  EXPECT_NE(WebEnginePidForTesting(), pid);
}

// An app slow over a page's messages is behind the engine: the answers to its
// commands wait behind those messages (in the engine, while its pipe is not
// read) and are not late for that.
TEST_F(WebEngineTest, AnswersThatWaitBehindMessagesTheAppIsSlowToTakeAreNotLate) {
  server_.route("GET", "/flood", Html("<title>flood</title>"));
  constexpr size_t kMessages = 60;  // of 1 MiB, twice what may wait for the app
  size_t received = 0;
  auto p = params();
  p.javascriptChannels.push_back({"Flood", [&](const JavascriptMessage&) {
                                    ++received;
                                    // Sixty messages at 100 ms each take at least 6 s, well past
                                    // the 1 s limit. If time spent behind these messages counted,
                                    // both evaluations would fail.
                                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                  }});
  auto c = showWebView(p);
  load(c, local("/flood"));
  ShortCommandLimit limit;
  // Each message is 1 << 20 = 1,048,576 characters long. The script's own result follows all of
  // its messages, and the second evaluation queues behind the first.
  auto flood = c.evaluateJavascript("const text = 'x'.repeat(1 << 20); for (let i = 0; i < " +
                                    std::to_string(kMessages) + "; ++i) Flood.postMessage(text); 'posted'");
  auto after = c.evaluateJavascript("1+1");
  // 60 MiB through the engine and the app's channel: on a busy machine under a
  // sanitizer that takes a while, so the wait for it is longer than the rest's.
  ASSERT_TRUE(toolkit::testing::WaitFor([&] { return flood.isCompleted() && after.isCompleted(); },
                                        std::chrono::minutes(5)));
  EXPECT_EQ(received, kMessages);
  ASSERT_FALSE(flood.hasError()) << flood.error().text();
  ASSERT_FALSE(after.hasError()) << after.error().text();
  EXPECT_EQ(flood.value(), "\"posted\"");
  EXPECT_EQ(after.value(), "2");
}

TEST_F(WebEngineTest, AnEngineThatNeverAnswersIsEndedAtTheDeadlineAndTheNextWebViewStartsAFreshOne) {
  UnansweringEngine engine("*");
  {
    ShortCommandLimit limit;
    auto c = showWebView(params());
    auto f = c.loadUrl("http://localhost:1/");
    ASSERT_TRUE(waitFor([&] { return f.isCompleted(); })) << "the call waits for the engine's answer forever";
    ASSERT_TRUE(f.hasError());
    const std::string text = f.error().text();
    EXPECT_NE(text.find("The web engine could not start"), std::string::npos) << text;
    // The start already stalls on the version question, so the error names the failed start and,
    // inside it, the command that went unanswered.
    EXPECT_NE(text.find("The web engine did not answer Browser.getVersion within 1 s"), std::string::npos) << text;
  }
  // The silent process is ended at the deadline and not kept for the next view, which therefore
  // gets a new one.
  EXPECT_EQ(WebEnginePidForTesting(), -1);

  engine.leaveUnanswered("");
  show(Make<SizedBox>(1.0, 1.0));
  auto fresh = showWebView(params());
  EXPECT_EQ(wait(fresh.evaluateJavascript("1+1")), "2");
  EXPECT_GT(WebEnginePidForTesting(), 0);
}

}  // namespace
}  // namespace toolkit::webview

// The engine test runner takes the command line, and its result becomes the exit status.
int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
