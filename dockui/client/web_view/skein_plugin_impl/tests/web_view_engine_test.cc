// A feature's web view end to end in the real engine: the proxy's page
// loading, scripts and script worlds through the web-views service and the
// platform web view. No network: pages are data: and blob: URLs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dockui/client/web_view/testing/fake_channel_dispatcher.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"

namespace ferrane::web_view::testing {
namespace {

using ::ferrane::web_view::testing::FakeChannelDispatcher;

// The name appears three times and must agree: here, as the channel the dispatcher offers, and as
// `window.ConsoleRecorder` in the script below.
constexpr char kRecorder[] = "ConsoleRecorder";

// Posts every console.log line of every new document on the recorder channel
// (lines logged before the channel exists wait for it).
constexpr char kConsoleRecorderScript[] =
    "(function () {\n"
    "  var pending = [];\n"
    "  function flush() {\n"
    "    if (!window.ConsoleRecorder) return false;\n"
    "    while (pending.length) window.ConsoleRecorder.postMessage(pending.shift());\n"
    "    return true;\n"
    "  }\n"
    "  var log = console.log;\n"
    "  console.log = function () {\n"
    "    pending.push(Array.prototype.map.call(arguments, String).join(' '));\n"
    "    if (!flush()) setTimeout(flush, 0);\n"
    "    return log.apply(console, arguments);\n"
    "  };\n"
    "})();";

// The page script's channel: records what the page logs.
std::shared_ptr<FakeChannelDispatcher> ConsoleDispatcher() {
  auto dispatcher = std::make_shared<FakeChannelDispatcher>();
  dispatcher->channels = {kRecorder};
  return dispatcher;
}

// showProxy() comes first in each test, then load(), then evaluate(), which all go through
// `proxy_`. The engine works in real time, so each answer is awaited with wait() or waitFor() and
// not read after a single settle().
class WebViewEngineTest : public PlatformWebViewFixture {
 protected:
  void TearDown() override {
    if (proxy_) {
      // The disposal needs the brokers and the isolate, so it has to finish before the base class
      // takes them down. `proxy_` is null when showProxy() failed early.
      auto disposed = proxy_->dispose();
      waitFor([&] { return disposed.isCompleted(); });
    }
    PlatformWebViewFixture::TearDown();
  }

  std::string evaluate(const std::string& script, JavascriptWorld world = kMainWorld) {
    return wait(proxy_->evaluateJavascript(script, world)).value_or("<none>");
  }

  // A proxy made by the factory over the web-views service, shown through a
  // portal, with the console recorder on every new document.
  void showProxy(std::shared_ptr<EmbeddedJavascript<NoAccessor>> script) {
    WebViewFactory factory(caller_, service());
    Ref<wv::WebViewSettings> settings;
    settings.mutate()->set_enablejavascript(true);
    settings.mutate()->set_incognitomode(true);
    // ASSERT_NE needs a function that returns void, so the proxy is handed over through the member
    // and not returned.
    proxy_ = wait(factory.createTrustedWebView<NoAccessor>(settings, std::move(script)));
    ASSERT_NE(proxy_, nullptr);
    // The view has to be shown before its controller is awaited, because the platform web view
    // comes into being only when its element is built.
    pumpView(proxy_->viewHandle());
    auto view = hostView<WebViewImpl>(proxy_->viewHandle());
    ASSERT_NE(view, nullptr);
    auto controller = wait(view->platformController());
    wait(controller.addDocumentStartScript(kConsoleRecorderScript));
  }
  // `console_` reaches the page only by way of this script. A test that calls showProxy(nullptr)
  // therefore has no recorder channel and can't check log lines.
  std::shared_ptr<EmbeddedJavascript<NoAccessor>> pageScript(const std::string& source) {
    return std::make_shared<EmbeddedJavascriptImpl<NoAccessor>>(
        source, [](std::shared_ptr<Broker>, std::shared_ptr<JavascriptExecutor>) { return std::make_shared<NoAccessor>(); },
        console_);
  }
  // `fill` chooses the source, either HTML text or a URL. A load that fails or gets no answer
  // fails the test in wait().
  Ref<wv::LoadContentResponse> load(const std::function<void(wv::WebContent&)> fill) {
    Ref<wv::WebContent> content;
    fill(*content.mutate());
    return wait(proxy_->loadContent(content));
  }

  std::shared_ptr<FakeChannelDispatcher> console_ = ConsoleDispatcher();
  std::shared_ptr<WebViewProxy> proxy_;
};

// Loads a text that doesn't fit one chunk, then checks both the text the page shows and the chunk
// sizes it logged.
TEST_F(WebViewEngineTest, LargeHtmlArrivesWholeThroughTheChunkingPage) {
  showProxy(pageScript("window.embedded = true;"));
  // 98001 characters: two full chunks and one more, with text beyond ASCII.
  const std::string prefix = "<p id=\"t\">";
  const std::string suffix = "</p>";
  std::string text;
  const std::string pattern = "Grüße, café ☕ — ";  // 16 characters
  size_t characters = 0;
  // The total less the 10 characters of the prefix and the 4 of the suffix leaves 97987. The
  // pattern fits 6124 times, which makes 97984, and three "x" fill the rest.
  const size_t textCharacters = 98001 - 10 - 4;
  while (characters + 16 <= textCharacters) {
    text += pattern;
    // Counted by hand because `text.size()` gives bytes: one pattern has 16 characters but 23
    // bytes in UTF-8.
    characters += 16;
  }
  while (characters < textCharacters) {
    text += "x";
    ++characters;
  }
  auto loaded = load([&](wv::WebContent& c) { c.set_sourcehtml(prefix + text + suffix); });
  EXPECT_EQ(loaded->status(), wv::LoadContentStatusScope::FINISHED);
  std::string shown = evaluate("document.getElementById('t').textContent");
  // The expected value is the text in JSON quotes. The pattern has no quote, backslash or control
  // character, so nothing in it needs escaping.
  const std::string expected = "\"" + text + "\"";
  // Finds the first differing byte, so that a failure prints a short excerpt in place of two texts
  // of some 140 kB each.
  size_t same = 0;
  while (same < shown.size() && same < expected.size() && shown[same] == expected[same]) ++same;
  EXPECT_TRUE(shown == expected) << "shown " << shown.size() << " bytes, expected " << expected.size()
                                 << ", first difference at byte " << same << ": "
                                 << shown.substr(same > 8 ? same - 8 : 0, 24);
  EXPECT_EQ(evaluate("window.embedded === true"), "true");

  ASSERT_TRUE(waitFor([&] { return console_->messages.size() >= 6; }));
  const auto& lines = console_->messages;
  EXPECT_EQ(lines[0], "Setting up the Ferrane HTML chunking API.");
  // The anchor script and the wrapped page script arrive as chunks of their own ahead of the HTML,
  // hence the two sizes before the 49000s.
  const std::string wrapper = "<script>" + WebViewProxyCore::EmbeddingWrapper("window.embedded = true;") + "</script>";
  EXPECT_EQ(lines[1], "Added a chunk of size " + std::to_string(WebViewProxyCore::AnchorScript().size()));
  EXPECT_EQ(lines[2], "Added a chunk of size " + std::to_string(wrapper.size()));
  EXPECT_EQ(lines[3], "Added a chunk of size 49000");
  EXPECT_EQ(lines[4], "Added a chunk of size 49000");
  // 98001 = 49000 + 49000 + 1, so the last chunk is just the final ">". The sizes are counted in
  // characters; by bytes the text would need more chunks.
  EXPECT_EQ(lines[5], "Added a chunk of size 1");
  ASSERT_GE(lines.size(), 7u);
  // rfind() from position 0 can match only at the start, so this tests for the prefix alone. The
  // rest of a blob URL differs from run to run.
  EXPECT_EQ(lines[6].rfind("blob:", 0), 0u) << lines[6];
}

// The 5000-pixel block puts the target far below the link, so a scroll is visible in `scrollY`,
// while a real fragment navigation would show up in `location.hash`.
TEST_F(WebViewEngineTest, TheAnchorScriptScrollsToTheTargetInsteadOfNavigating) {
  showProxy(pageScript("window.embedded = true;"));
  auto loaded = load([](wv::WebContent& c) {
    c.set_sourcehtml(
        "<a id=\"link\" href=\"#target\">go</a><div style=\"height: 5000px\"></div><div id=\"target\">here</div>");
  });
  EXPECT_EQ(loaded->status(), wv::LoadContentStatusScope::FINISHED);
  EXPECT_EQ(evaluate("window.scrollY"), "0");
  evaluate("document.getElementById('link').click()");
  ASSERT_TRUE(waitFor([&] {
    return std::find(console_->messages.begin(), console_->messages.end(), "Intercepted #target") != console_->messages.end();
  })) << "the recorder lines: " << console_->messages.size();
  EXPECT_NE(evaluate("window.scrollY"), "0");
  EXPECT_EQ(evaluate("location.hash"), "\"\"") << "the default action was prevented";
}

TEST_F(WebViewEngineTest, TheEmbeddingWrapperMarksThePageAndCallsItsHook) {
  // Counts its runs instead of setting a flag, so that a second injection into the same document
  // would show as 2.
  showProxy(pageScript("window.embeddedRuns = (window.embeddedRuns || 0) + 1;"));
  auto loaded = load([](wv::WebContent& c) {
    c.set_url("data:text/html,<script>window.onFerraneJsLoaded = function () { window.hooked = true; };</script>");
  });
  EXPECT_EQ(loaded->status(), wv::LoadContentStatusScope::FINISHED);
  // Polled, because the finished load alone doesn't prove that the wrapper has run. The checks
  // below rely on this wait.
  ASSERT_TRUE(waitFor([&] { return evaluate("window.isFerraneJsLoaded === true") == "true"; }));
  EXPECT_EQ(evaluate("window.hooked === true"), "true");
  EXPECT_EQ(evaluate("window.embeddedRuns"), "1");
}

TEST_F(WebViewEngineTest, AnIsolatedWorldsVariablesAreHiddenFromThePage) {
  showProxy(nullptr);
  auto loaded = load([](wv::WebContent& c) { c.set_sourcehtml("<p>page</p>"); });
  EXPECT_EQ(loaded->status(), wv::LoadContentStatusScope::FINISHED);
  // The trailing 0 is the script's result, in place of the assigned 7.
  evaluate("window.secretOfTheWorld = 7; 0", kIsolatedWorld);
  EXPECT_EQ(evaluate("typeof window.secretOfTheWorld"), "\"undefined\"");
  // The value must still be there in a later call, which shows that both evaluations ran in the
  // same isolated world and that the page's "undefined" isn't due to a lost assignment.
  EXPECT_EQ(evaluate("window.secretOfTheWorld", kIsolatedWorld), "7");
  EXPECT_EQ(evaluate("document.querySelector('p').textContent", kIsolatedWorld), "\"page\"") << "one document";
}

}  // namespace
}  // namespace ferrane::web_view::testing

// Hands the run to the engine's own runner and returns its result as the exit code.
int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
