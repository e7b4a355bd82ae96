// Read aloud through a real web view proxy on the scripted page engine: where
// its script, page calls, channels and resolver calls run, and which page
// messages reach the service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"

namespace dockui::browser {
namespace {

namespace wvt = ::ferrane::web_view::testing;
namespace wv = ::orrindale::ferrane::services::web_view;
namespace pw = ::toolkit::webview;
using ::ferrane::Ref;

constexpr char kKey[] = "dummy-read-aloud-key-0123456789abcdefgh";
constexpr char kToken[] = "dummy-token-of-the-page";
// Both tests post their page messages under this channel name, the one that ends in
// callbacks.onPreloaded and so in preloaded_.
constexpr char kPreloadedChannel[] =
    "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_OnPreloaded";

// Fixture that leaves each test with a live service and a finished page whose script is already
// embedded. Tests drive the page through engine_->page(0) and call settle() before they look at a
// result, because calls and messages complete asynchronously.
class ReadAloudWebViewTest : public wvt::PlatformWebViewTest {
 protected:
  // The service comes first because the embedded script is built from its handle, and the web view
  // comes last because it takes that script at creation.
  void SetUp() override {
    PlatformWebViewTest::SetUp();
    ReadAloudCallbacks callbacks;
    callbacks.onPreloaded = [this] {
      ++preloaded_;
      return toolkit::MakeFuture();
    };
    readAloud_ = ReadAloudService::create(caller_, std::move(callbacks));
    ::ferrane::web_view::WebViewFactory factory(caller_, service());
    Ref<wv::WebViewSettings> settings;
    settings.mutate()->set_enablejavascript(true);
    settings.mutate()->set_incognitomode(true);
    // This web view takes channels only at its creation: the script comes
    // with it and is embedded into each page it loads.
    auto script = createEmbeddedJs(bw::ReadAloudWebViewBridgeClient::fromHandle(caller_, readAloud_->handle()));
    auto made = factory.createTrustedWebView<bw::ReadAloudEmbeddedJsServiceAccessor>(settings, script);
    settle();
    // A failed ASSERT returns from SetUp, so value() below is reached only with a view; proxy_
    // then stays null, which TearDown allows for.
    ASSERT_TRUE(made.hasValue()) << ErrorText(made);
    proxy_ = made.value();
    pumpView(proxy_->viewHandle());
    Ref<wv::WebContent> content;
    content.mutate()->set_url("https://news.example/story");
    auto loaded = proxy_->loadContent(content);
    settle();
    // The engine is scripted: the test itself reports the start and the end of the load, and the
    // result of loadContent is checked after both.
    engine_->page(0).pageStarted("https://news.example/story");
    engine_->page(0).pageFinished("https://news.example/story");
    settle();
    ASSERT_TRUE(loaded.hasValue()) << ErrorText(loaded);
  }
  void TearDown() override {
    // Disposal is settled before the base fixture is torn down, so its pending work does not run
    // into a dismantled engine.
    if (proxy_) {
      auto disposed = proxy_->dispose();
      settle();
    }
    PlatformWebViewTest::TearDown();
  }

  // Gives the accessor through which the service calls the page script. It is null if the proxy
  // has another concrete type, so the tests assert on it before use.
  std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor> embed() {
    auto typed =
        std::dynamic_pointer_cast<::ferrane::web_view::WebViewProxyImpl<bw::ReadAloudEmbeddedJsServiceAccessor>>(proxy_);
    return typed ? typed->serviceAccessor() : nullptr;
  }

  std::shared_ptr<::ferrane::web_view::WebViewProxy> proxy_;
  std::shared_ptr<ReadAloudService> readAloud_;
  int preloaded_ = 0;
};

TEST_F(ReadAloudWebViewTest, ScriptCallsChannelsAndResolversStayInTheIsolatedWorld) {
  const pw::ScriptWorld isolated = pw::ScriptWorld::Isolated(::ferrane::web_view::kIsolatedWorldName);
  auto accessor = embed();
  ASSERT_NE(accessor, nullptr);
  auto init = readAloud_->init(accessor, kKey, kToken, "https://news.example/story");
  settle();
  ASSERT_TRUE(init.hasValue()) << ErrorText(init);
  // The message names the resolver "__ferrane_0"; the answer to it must come back as a script that
  // calls that resolver, which the loop below looks for.
  engine_->page(0).channelMessage(kPreloadedChannel, R"({"resolvePromiseName":"__ferrane_0","payload":{}})",
                                  pw::MessageSource{isolated, true});
  settle();
  EXPECT_EQ(preloaded_, 1);

  // The channels exist in the script's world only.
  const auto& build = engine_->builds().back();
  // The exact count also keeps the loop below from passing on an empty list.
  ASSERT_EQ(build.settings.channels.size(), 4u);
  for (const auto& channel : build.settings.channels) EXPECT_EQ(channel.world, isolated) << channel.name;

  // The world is checked only on calls that match, so these flags prove that the key, the script
  // and the resolver call really occurred.
  bool sawKey = false, sawScript = false, sawResolver = false;
  for (const auto& call : engine_->calls()) {
    // Other engine calls are skipped before arguments.at(0), which would throw on a call without
    // arguments.
    if (call.method != "evaluateJavascript" && call.method != "addDocumentStartScript") continue;
    const std::string& script = call.arguments.at(0);
    const bool secret = script.find(kKey) != std::string::npos || script.find(kToken) != std::string::npos;
    const bool ours = script.find("ReadAloudEmbeddedJsInterface") != std::string::npos;
    sawKey |= secret;
    sawScript |= script.find("The read-aloud page script") != std::string::npos;
    // An exact match: the callback's future carries no value, so the resolver is called with null.
    sawResolver |= script == "window[\"__ferrane_0\"](null)";
    if (secret || ours || script.find("__ferrane_0") != std::string::npos) {
      // A call recorded without a world fails here too, since an empty optional does not equal the
      // isolated one.
      EXPECT_EQ(call.world, std::optional<pw::ScriptWorld>(isolated)) << script.substr(0, 120);
    }
  }
  EXPECT_TRUE(sawKey);
  EXPECT_TRUE(sawScript);
  EXPECT_TRUE(sawResolver);
}

// Sends one identical message from three sources, so the source alone decides whether it counts.
TEST_F(ReadAloudWebViewTest, OnlyTheTopFramesScriptWorldReachesTheService) {
  const pw::ScriptWorld isolated = pw::ScriptWorld::Isolated(::ferrane::web_view::kIsolatedWorldName);
  auto accessor = embed();
  ASSERT_NE(accessor, nullptr);
  auto init = readAloud_->init(accessor, kKey, kToken, "https://news.example/story");
  // The play request stays pending until the page reports that it has preloaded, which gives a
  // second sign, beside preloaded_, of whether a message got through.
  auto played = readAloud_->play(std::nullopt);
  settle();
  const std::string message = R"({"resolvePromiseName":"__ferrane_0","payload":{}})";
  // The page's own world, and a frame inside the page.
  engine_->page(0).channelMessage(kPreloadedChannel, message, pw::MessageSource{pw::ScriptWorld::Page(), true});
  engine_->page(0).channelMessage(kPreloadedChannel, message, pw::MessageSource{isolated, false});
  // Settling first gives a wrongly accepted message time to arrive, so the two checks below cannot
  // pass merely by being early.
  settle();
  EXPECT_EQ(preloaded_, 0);
  EXPECT_FALSE(played.isCompleted());
  engine_->page(0).channelMessage(kPreloadedChannel, message, pw::MessageSource{isolated, true});
  settle();
  EXPECT_EQ(preloaded_, 1);
  EXPECT_TRUE(played.hasValue()) << ErrorText(played);
}

}  // namespace
}  // namespace dockui::browser
