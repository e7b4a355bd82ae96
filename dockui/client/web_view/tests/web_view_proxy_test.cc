// The web view proxy against the scriptable web-views service and driver: the
// proxy lives in a feature agent, the fakes in a web-view agent of one isolate
// broker, and every call crosses the broker.
#include "dockui/client/web_view/web_view_proxy.h"

#include <absl/strings/escaping.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dockui/client/web_view/testing/fake_channel_dispatcher.h"
#include "dockui/client/web_view/tests/recording_bridge.h"
#include "dockui/framework/logging.h"
#include "dockui/client/web_view/testing/fake_web_views.h"
#include "notes/page_script/notes_script.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::web_view {
namespace {

using ::ferrane::web_view::testing::FakeChannelDispatcher;
using ::ferrane::web_view::testing::RecordingBridge;
using notes::page_script::EditData;
using notes::page_script::NotesEmbeddedJsJsChannelDispatcher;
using notes::page_script::NotesWebViewBridgeClient;
using testing::Evaluation;
using testing::FakeWebViews;
using Accessor = notes::page_script::NotesEmbeddedJsServiceAccessor;
using Proxy = WebViewProxyImpl<Accessor>;
using Status = wv::LoadContentStatusScope;

// The two channel names the generated dispatcher lists for the bridge's methods, in the order in
// which a create request carries them.
constexpr char kEditChannel[] = "notes_page_script_NotesWebViewBridgeClient_OnEdit";
constexpr char kFinishedChannel[] = "notes_page_script_NotesWebViewBridgeClient_OnFinished";
// What the fake page answers by default when it is asked for the URL of the assembled chunks.
constexpr char kBlobUrl[] = "blob:null/5a8c";

// A dispatcher that answers any resolver name it is given, unchecked.
std::shared_ptr<FakeChannelDispatcher> LaxDispatcher(std::string name) {
  // It lists only the edit channel, so messages on the finished channel still go to another
  // dispatcher. Its resolver name comes from the test and not from the message.
  auto dispatcher = std::make_shared<FakeChannelDispatcher>();
  dispatcher->channels = {kEditChannel};
  dispatcher->promiseName = std::move(name);
  return dispatcher;
}

Ref<wv::WebContent> Url(const std::string& url) {
  Ref<wv::WebContent> content;
  content.mutate()->set_url(url);
  return content;
}

Ref<wv::WebContent> Html(const std::string& html) {
  Ref<wv::WebContent> content;
  content.mutate()->set_sourcehtml(html);
  return content;
}

// The script expected for one chunk. dump() quotes and escapes the text as a JSON string, so c
// becomes addJsChunk("c"), while two-byte characters stay as they are.
std::string AddChunk(const std::string& chunk) { return "addJsChunk(" + nlohmann::json(chunk).dump() + ")"; }

// Wires a proxy in the feature agent to the fakes and keeps what the tests look at: accessors,
// proxies, log records, uncaught errors and the bridge's calls. Nothing crosses the broker until
// the isolate runs, so a test starts an operation, runs the isolate until idle and only then
// checks.
class WebViewProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Errors that no future's owner handles would otherwise go unseen. They are gathered here, and
    // TearDown fails the test if there are any.
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = IsolateInternalBroker::Create(nullptr);
    fakes_ = std::make_unique<FakeWebViews>(root_);
    feature_ = root_->getOrCreateBroker(MakeAgentProvider("agent:feature"));
    // The bridge is registered with the broker and the dispatcher holds a client for it. A channel
    // message thus reaches bridge_ as a broker call, which shows only after the isolate has run.
    AnyRef bridge = feature_->registerInstance(notes::page_script::NotesWebViewBridgeDescriptor::instance(), bridge_);
    dispatcher_ = std::make_shared<NotesEmbeddedJsJsChannelDispatcher>(
        NotesWebViewBridgeClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(feature_, UnwrapHandle(*bridge)));
    // The answer is JSON text, as the proxy expects of a script's result. Other scripts have no
    // result. Tests that need another answer replace the handler after SetUp.
    fakes_->driver->onEvaluate = [](const Evaluation& e) -> std::optional<std::string> {
      if (e.script == "generateBlobUrlFromChunks()") return nlohmann::json(kBlobUrl).dump();
      return std::nullopt;
    };
  }
  void TearDown() override {
    // Some tests have disposed their proxy already, so dispose() must bear a second call. The
    // isolate runs after each one, so errors raised by the disposal reach uncaught_ before the
    // check.
    for (const auto& proxy : proxies_) {
      auto disposal = proxy->dispose();
      isolate_.runUntilIdle();
    }
    // The streamed part is evaluated only when the expectation fails, so front() isn't called on
    // an empty list.
    EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  static Ref<wv::WebViewSettings> Settings(bool javascript = true, bool incognito = true) {
    Ref<wv::WebViewSettings> settings;
    settings.mutate()->set_enablejavascript(javascript);
    settings.mutate()->set_incognitomode(incognito);
    return settings;
  }
  // Builds an embedded script whose accessors the test can see. Without a dispatcher argument it
  // uses the shared one that leads to bridge_, and without a policy it is refused where an
  // isolated world is missing.
  std::shared_ptr<EmbeddedJavascriptImpl<Accessor>> script(
      JavascriptWorld world = kMainWorld, std::shared_ptr<JavascriptChannelDispatcher> dispatcher = nullptr,
      std::string source = "startNotes();",
      WithoutIsolatedWorld withoutIsolatedWorld = WithoutIsolatedWorld::kRefused) {
    ServiceAccessorFactory<Accessor> factory = [this](std::shared_ptr<Broker> broker,
                                                      std::shared_ptr<JavascriptExecutor> executor) {
      auto accessor = Accessor::factory(std::move(broker), std::move(executor));
      // A start that fails hands no proxy to the test, so this list is then the only way to check
      // that the accessor was disposed.
      accessors_.push_back(accessor);
      return accessor;
    };
    return std::make_shared<EmbeddedJavascriptImpl<Accessor>>(std::move(source), factory,
                                                               dispatcher ? dispatcher : dispatcher_, world,
                                                               withoutIsolatedWorld);
  }
  // Runs the creation to its end but doesn't expect it to succeed, so failing starts can be tested
  // as well. make() adds that expectation.
  toolkit::Future<std::shared_ptr<Proxy>> start(Ref<wv::WebViewSettings> settings = Settings(),
                                                std::shared_ptr<EmbeddedJavascriptImpl<Accessor>> js = nullptr,
                                                JavascriptEmbeddingCallback callback = nullptr,
                                                UrlFilter filter = nullptr) {
    auto created = Proxy::create(feature_, fakes_->client(feature_), std::move(settings), std::move(js),
                                 std::move(callback), std::move(filter));
    isolate_.runUntilIdle();
    // Only a proxy that was really created is kept for disposal in TearDown; value() on a failed
    // or pending future would be wrong here.
    if (created.isCompleted() && created.hasValue()) proxies_.push_back(created.value());
    return created;
  }
  std::shared_ptr<Proxy> make(Ref<wv::WebViewSettings> settings = Settings(),
                              std::shared_ptr<EmbeddedJavascriptImpl<Accessor>> js = nullptr,
                              JavascriptEmbeddingCallback callback = nullptr, UrlFilter filter = nullptr) {
    auto created = start(std::move(settings), std::move(js), std::move(callback), std::move(filter));
    // The expectation doesn't stop the test, so a failed creation gives null below. The error text
    // is added to show why.
    EXPECT_TRUE(created.isCompleted() && created.hasValue()) << (created.hasError() ? created.error().text() : "");
    return created.hasValue() ? created.value() : nullptr;
  }
  void publish(wv::LoadingState state, const std::string& url) {
    auto published = fakes_->driver->publish(state, url);
    isolate_.runUntilIdle();
    // Running until idle must also finish the delivery, so the checks after publish() see the
    // effects of the status on the proxy.
    EXPECT_TRUE(published.isCompleted());
  }
  // The client through which the driver calls the proxy back.
  wv::WebViewEventConsumerClient consumer() const {
    // Takes the consumer handle from the latest create request, so with several proxies it
    // addresses the one made last. At least one request must have been recorded. The client uses
    // the fakes' broker, so the call comes from the web-view agent.
    return wv::WebViewEventConsumerClient::fromHandle(
        fakes_->broker, Ref<wv::WebViewEventConsumerHandle>(fakes_->service->createRequests.back()->eventconsumer()));
  }
  // The page posts `json` on `channel`, as the driver delivers it.
  toolkit::Future<Ref<google::protobuf::Empty>> post(const std::string& channel, const std::string& json) const {
    Ref<wv::JavascriptChannelMessageRequest> request;
    request.mutate()->set_channelname(channel);
    request.mutate()->set_jsoncontent(json);
    return consumer().onJavascriptChannelMessage(request);
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> out;
    for (const auto& record : logs_.records()) {
      // Keeps the proxy's own logger only and writes each record as level and message, such as
      // "WARNING Ignoring reload when disposed.". Tests can then compare the whole list without
      // noise from other loggers.
      if (record.loggerName == "web_view_proxy_impl") out.push_back(std::string(record.level.name) + " " + record.message);
    }
    return out;
  }
  std::vector<std::string> scripts() const {
    std::vector<std::string> out;
    // Lists the scripts in the order the driver received them. The list grows through the test, so
    // tests clear the evaluations where they want to see one step alone.
    for (const Evaluation& e : fakes_->driver->evaluations) out.push_back(e.script);
    return out;
  }
  template <class T>
  static std::string ErrorMessage(const toolkit::Future<T>& future) {
    // A pending future gives the same text as a successful one. Comparing with a real message
    // therefore also proves that the future has failed.
    if (!future.isCompleted() || !future.hasError()) return "<no error>";
    if (const auto* e = toolkit::ErrorAs<toolkit::Error>(future.error().error)) return e->message();
    return future.error().text();
  }
  template <class T>
  static util::task::Code CodeOf(const toolkit::Future<T>& future) {
    // OK is returned for pending futures too, so it is no proof of success; tests check for a
    // particular failure code. An error that carries a status gives its own code, others one
    // derived from their kind.
    if (!future.isCompleted() || !future.hasError()) return util::task::OK;
    if (const auto* e = toolkit::ErrorAs<StatusException>(future.error().error)) return e->code();
    return CodeForErrorKind(toolkit::ErrorKindOf(future.error().error));
  }
  static std::optional<Status::LoadContentStatus> StatusOf(const toolkit::Future<Ref<wv::LoadContentResponse>>& load) {
    // Pending and failed loads give no status, so a comparison with FINISHED or INTERRUPTED also
    // proves that the load was answered.
    if (!load.isCompleted() || !load.hasValue()) return std::nullopt;
    return load.value()->status();
  }

  // Declared first and so destroyed last: the brokers, fakes and proxies below go while the
  // isolate still exists.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  toolkit::ScopedLogCapture logs_;
  std::vector<std::string> uncaught_;
  std::shared_ptr<IsolateInternalBroker> root_;
  std::unique_ptr<FakeWebViews> fakes_;
  std::shared_ptr<BrokerImpl> feature_;
  std::shared_ptr<RecordingBridge> bridge_ = std::make_shared<RecordingBridge>();
  std::shared_ptr<NotesEmbeddedJsJsChannelDispatcher> dispatcher_;
  std::vector<std::shared_ptr<Accessor>> accessors_;
  std::vector<std::shared_ptr<Proxy>> proxies_;
};

// --- Start-up ---------------------------------------------------------------

TEST_F(WebViewProxyTest, CreateAsksForTheWebViewWithTheScriptsChannelsInItsWorld) {
  auto proxy = make(Settings(), script(kIsolatedWorld));
  ASSERT_NE(proxy, nullptr);
  ASSERT_EQ(fakes_->service->createRequests.size(), 1u);
  const wv::CreateRequest& request = *fakes_->service->createRequests[0];
  ASSERT_EQ(request.javascriptchannels_size(), 2);
  EXPECT_EQ(request.javascriptchannels(0).name(), kEditChannel);
  EXPECT_EQ(request.javascriptchannels(1).name(), kFinishedChannel);
  // The world belongs to each channel and not to the request as a whole, so every entry is
  // checked.
  for (const auto& channel : request.javascriptchannels()) EXPECT_EQ(channel.world(), kIsolatedWorld);
  EXPECT_FALSE(request.shouldinterceptnavigation());
  EXPECT_TRUE(request.settings().enablejavascript());
  EXPECT_TRUE(request.has_eventconsumer());
  // The accessor is made first and belongs to the proxy.
  ASSERT_EQ(accessors_.size(), 1u);
  // The proxy hands out the very accessor the factory made, not a copy, so disposing the proxy
  // reaches the object callers hold.
  EXPECT_EQ(proxy->serviceAccessor(), accessors_[0]);
  EXPECT_TRUE(proxy->supportsPageScale());
  EXPECT_TRUE(proxy->supportsIsolatedWorld());
  EXPECT_EQ(fakes_->service->getDriverCalls, 1);
  // Creation ends with one fetched driver and one status subscription. Titles, load answers and
  // embedding all follow from that subscription.
  EXPECT_EQ(fakes_->driver->statuses->subscriptionCount(), 1u);

  auto disposed = proxy->dispose();
  // Disposal ends only as the isolate runs; the accessor must go with its proxy, or page calls
  // would outlive the web view.
  isolate_.runUntilIdle();
  EXPECT_TRUE(accessors_[0]->isDisposed());
}

TEST_F(WebViewProxyTest, ANonIncognitoRequestGoesOutIncognitoWithAWarning) {
  // The second argument asks for a web view that is not incognito. The proxy changes the setting
  // in the request it sends, goes on, and logs exactly one line.
  auto proxy = make(Settings(true, false));
  ASSERT_NE(proxy, nullptr);
  EXPECT_TRUE(fakes_->service->createRequests[0]->settings().incognitomode());
  EXPECT_EQ(logLines(), std::vector<std::string>{"WARNING Caller requested a non-incognito web view. Currently, only "
                                                 "incognito mode is supported; continuing with incognito."});
}

TEST_F(WebViewProxyTest, AFailedStartDisposesTheHalfMadeProxy) {
  struct Case {
    std::string name;
    bool javascript;
    bool failCreate;
    std::string message;
    size_t createCalls;
  };
  // The two failures lie on either side of the create call. Disabled scripts are refused before
  // it, so 0 requests are recorded; the service's own failure comes after 1. In both cases the
  // accessor already exists and has to be disposed.
  const std::vector<Case> cases = {
      {"scripts disabled", false, false, "Javascript must be enabled if `embeddedJs` is specified.", 0},
      {"create fails", true, true, "Create failed", 1},
  };
  for (const Case& c : cases) {
    // The cases share the fakes, so the counts below hold only if each case starts with empty
    // lists.
    fakes_->service->createRequests.clear();
    fakes_->service->failCreate = c.failCreate;
    accessors_.clear();
    auto created = start(Settings(c.javascript), script());
    ASSERT_TRUE(created.isCompleted()) << c.name;
    // Only a part of the message is looked for, as the error may carry more text around it.
    EXPECT_NE(ErrorMessage(created).find(c.message), std::string::npos) << c.name << ": " << ErrorMessage(created);
    EXPECT_EQ(fakes_->service->createRequests.size(), c.createCalls) << c.name;
    ASSERT_EQ(accessors_.size(), 1u) << c.name;
    EXPECT_TRUE(accessors_[0]->isDisposed()) << c.name;
    EXPECT_EQ(fakes_->service->getDriverCalls, 0) << c.name;
  }
}

TEST_F(WebViewProxyTest, AFailureToGetTheDriverFailsLaterDriverOperationsNotCreate) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"GetDriver fails", [this] { fakes_->service->failGetDriver = true; }},
      {"no driver handle", [this] { fakes_->service->noDriverHandle = true; }},
  };
  for (const Case& c : cases) {
    c.arrange();
    // Creation succeeds although no driver will come. The failure is held back and given to each
    // operation that needs the driver.
    auto proxy = make();
    ASSERT_NE(proxy, nullptr) << c.name;
    auto reload = proxy->reload();
    auto back = proxy->canGoBack();
    isolate_.runUntilIdle();
    EXPECT_TRUE(reload.isCompleted() && reload.hasError()) << c.name;
    EXPECT_TRUE(back.isCompleted() && back.hasError()) << c.name;
    // Only this case has an error text of the service to pass on; for the missing handle it is
    // enough that both operations fail.
    if (c.name == "GetDriver fails") {
      EXPECT_NE(ErrorMessage(reload).find("GetDriver failed"), std::string::npos) << ErrorMessage(reload);
    }
    EXPECT_TRUE(fakes_->driver->calls.empty()) << c.name;
    fakes_->service->failGetDriver = false;
    fakes_->service->noDriverHandle = false;
  }
}

// --- Content loads ------------------------------------------------------------

TEST_F(WebViewProxyTest, UrlsUpTo49000CharactersLoad) {
  auto proxy = make();
  const std::string base = "https://example.org/?q=";
  // The base has 23 characters, so 48977 letters bring the URL to exactly 49000, the longest that
  // is accepted.
  const std::string longest = base + std::string(49000 - base.size(), 'a');
  // 49000 characters, more bytes: characters are code points.
  std::string wide = base;
  for (int i = 0; i < 1000; ++i) wide += "\xC3\xA9";  // é
  // 23 + 1000 + 47977 makes 49000 characters but 50000 bytes, since each of the 1000 accented
  // letters takes two. A limit counted in bytes would refuse this URL.
  wide += std::string(49000 - base.size() - 1000, 'b');

  for (const std::string& url : {longest, wide}) {
    auto load = proxy->loadContent(Url(url));
    isolate_.runUntilIdle();
    ASSERT_FALSE(fakes_->driver->loadedUrls.empty());
    EXPECT_EQ(fakes_->driver->loadedUrls.back(), url);
    // The driver has the URL, but no finished status was published, so the load has no answer yet.
    EXPECT_FALSE(load.isCompleted());
  }
  auto tooLong = proxy->loadContent(Url(longest + "a"));
  isolate_.runUntilIdle();
  // One character more, 49001, is refused. The message shows only the first 25 characters of the
  // URL, here the base and two letters, so the log or error stays short.
  EXPECT_EQ(ErrorMessage(tooLong), "URL too long: https://example.org/?q=aa");
  EXPECT_EQ(CodeOf(tooLong), util::task::INVALID_ARGUMENT);
  // Still the two URLs of the loop: the refused one never reached the driver.
  EXPECT_EQ(fakes_->driver->loadedUrls.size(), 2u);
}

TEST_F(WebViewProxyTest, ALoadAnswersWhenItsPageHasFinishedOrWasReplaced) {
  std::vector<std::string> asked;
  // Records the URL of each page for which the proxy asks whether to embed the script, and always
  // agrees.
  JavascriptEmbeddingCallback callback = [&asked](Ref<wv::JavascriptEmbeddingRequest> request) {
    asked.push_back(request->url());
    return toolkit::MakeFuture(wv::JS_EMBEDDING_ENABLED);
  };
  auto proxy = make(Settings(), script(), callback);
  auto first = proxy->loadContent(Url("https://example.org/a"));
  isolate_.runUntilIdle();
  // A failure and a page of another URL (a redirect) leave it pending.
  publish(wv::FAILED, "https://example.org/a");
  publish(wv::FINISHED, "https://example.org/elsewhere");
  EXPECT_FALSE(first.isCompleted());
  // The embedding question goes by finished pages and not by loads: the failure asked nothing,
  // while the page of another URL was asked about and got the script.
  EXPECT_EQ(asked, std::vector<std::string>{"https://example.org/elsewhere"});
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(scripts()[0], WebViewProxyCore::EmbeddingWrapper("startNotes();"));

  auto second = proxy->loadContent(Url("https://example.org/b"));
  isolate_.runUntilIdle();
  // The new load answers the old one, so a replaced load doesn't stay pending forever.
  EXPECT_EQ(StatusOf(first), Status::INTERRUPTED);
  publish(wv::FINISHED, "https://example.org/b");
  EXPECT_EQ(StatusOf(second), Status::FINISHED);
  // The page of the load got the creation-time script before it answered.
  EXPECT_EQ(scripts().size(), 2u);
  EXPECT_EQ(fakes_->driver->loadedUrls,
            (std::vector<std::string>{"https://example.org/a", "https://example.org/b"}));
}

TEST_F(WebViewProxyTest, HtmlGoesAsADataUrlBehindTheAnchorScriptAndTheWrapper) {
  struct Case {
    bool javascript;
    bool withScript;
    std::string prefix;
  };
  const std::string wrapper = "<script>" + WebViewProxyCore::EmbeddingWrapper("startNotes();") + "</script>";
  // The prefix depends on both settings: with a script, its wrapper and then the anchor script;
  // with JavaScript alone, only the anchor script; without JavaScript, the HTML as it is.
  const std::vector<Case> cases = {
      {true, true, wrapper + WebViewProxyCore::AnchorScript()},
      {true, false, WebViewProxyCore::AnchorScript()},
      {false, false, ""},
  };
  for (const Case& c : cases) {
    auto proxy = make(Settings(c.javascript), c.withScript ? script() : nullptr);
    auto load = proxy->loadContent(Html("<p>caf\xC3\xA9</p>"));
    isolate_.runUntilIdle();
    const std::string url = fakes_->driver->loadedUrls.back();
    const std::string prefix = "data:text/html;base64,";
    // rfind with position 0 looks for the prefix at the start only, so this is a starts-with
    // check.
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    std::string html;
    ASSERT_TRUE(absl::Base64Unescape(url.substr(prefix.size()), &html));
    EXPECT_EQ(html, c.prefix + "<p>caf\xC3\xA9</p>");
    // The driver reports the page under the data URL it was given, and the load recognises its own
    // page by that same URL.
    publish(wv::FINISHED, url);
    EXPECT_EQ(StatusOf(load), Status::FINISHED);
  }
  // The data URL carries the script: nothing was evaluated.
  EXPECT_TRUE(scripts().empty());
}

TEST_F(WebViewProxyTest, HtmlOverTheLimitGoesInChunksThroughABlobUrl) {
  auto proxy = make(Settings(), script());
  // 98001 characters: two full chunks of 49000 and a last one of 1, so both the limit and the
  // remainder are covered.
  const std::string html = std::string(49000, 'a') + std::string(49000, 'b') + "c";
  auto load = proxy->loadContent(Html(html));
  isolate_.runUntilIdle();
  ASSERT_EQ(fakes_->driver->loadedUrls.size(), 1u);
  // The first page loaded is a helper page that offers addJsChunk and generateBlobUrlFromChunks.
  // The chunks can go out only once that page has finished, which the publish below reports.
  EXPECT_EQ(fakes_->driver->loadedUrls[0], WebViewProxyCore::ChunkingApiUrl());
  EXPECT_EQ(fakes_->driver->loadedUrls[0].rfind("data:text/html;charset=utf-8,", 0), 0u);
  publish(wv::FINISHED, WebViewProxyCore::ChunkingApiUrl());
  const std::string wrapper = "<script>" + WebViewProxyCore::EmbeddingWrapper("startNotes();") + "</script>";
  // Order matters, since the page joins the chunks as they come: what goes ahead of the HTML is
  // sent first, then its pieces, and the URL is asked for last. Here the anchor script precedes
  // the wrapper, the reverse of the data URL.
  EXPECT_EQ(scripts(), (std::vector<std::string>{AddChunk(WebViewProxyCore::AnchorScript()), AddChunk(wrapper),
                                                 AddChunk(std::string(49000, 'a')), AddChunk(std::string(49000, 'b')),
                                                 AddChunk("c"), "generateBlobUrlFromChunks()"}));
  ASSERT_EQ(fakes_->driver->loadedUrls.size(), 2u);
  EXPECT_EQ(fakes_->driver->loadedUrls[1], kBlobUrl);
  // The helper page's finish doesn't answer the load; only the finish of the blob URL's page does.
  EXPECT_FALSE(load.isCompleted());
  publish(wv::FINISHED, kBlobUrl);
  EXPECT_EQ(StatusOf(load), Status::FINISHED);
}

TEST_F(WebViewProxyTest, ShortHtmlWhoseDataUrlIsTooLongIsChunkedAtCharacterBoundaries) {
  auto proxy = make();
  // 40000 characters of two bytes each: the base64 data URL passes the limit.
  std::string html;
  // 40000 characters are under the limit, but their 80000 bytes become 106668 characters of
  // base64. So the way is chosen by the length of the data URL, not of the HTML alone.
  for (int i = 0; i < 40000; ++i) html += "\xC3\xA9";
  auto load = proxy->loadContent(Html(html));
  isolate_.runUntilIdle();
  ASSERT_EQ(fakes_->driver->loadedUrls.size(), 1u);
  EXPECT_EQ(fakes_->driver->loadedUrls[0], WebViewProxyCore::ChunkingApiUrl());
  publish(wv::FINISHED, WebViewProxyCore::ChunkingApiUrl());
  // Anchor script, one chunk and the request for the URL. With 40000 characters the HTML still
  // fits in a single chunk, as chunks are counted in characters.
  ASSERT_EQ(scripts().size(), 3u);
  EXPECT_EQ(scripts()[1], AddChunk(html));

  // 49001 such characters: 49000 and 1, each a whole character.
  std::string wide;
  for (int i = 0; i < 49001; ++i) wide += "\xC3\xA9";
  // Drops the scripts of the first load, so that the indexes below count from the second one.
  fakes_->driver->evaluations.clear();
  auto second = proxy->loadContent(Html(wide));
  isolate_.runUntilIdle();
  // The first load was still waiting for its blob page to finish when the second began.
  EXPECT_EQ(StatusOf(load), Status::INTERRUPTED);
  publish(wv::FINISHED, WebViewProxyCore::ChunkingApiUrl());
  ASSERT_EQ(scripts().size(), 4u);
  // The first 49000 characters take 98000 bytes; the one left over takes the last two. Cutting by
  // bytes could split a character and send invalid text.
  EXPECT_EQ(scripts()[1], AddChunk(wide.substr(0, 98000)));
  EXPECT_EQ(scripts()[2], AddChunk("\xC3\xA9"));
}

TEST_F(WebViewProxyTest, ABlobUrlThatCannotBeHadLeavesTheLoadPending) {
  struct Case {
    std::optional<std::string> answer;
    std::string log;
  };
  // Three ways to get no usable URL: no answer at all, an answer that isn't JSON, and JSON that
  // isn't a string. The first is logged as a warning, the others as severe with the answer they
  // got.
  const std::vector<Case> cases = {
      {std::nullopt, "WARNING Failed to get blob url from chunks!"},
      {std::string("blob:not-json"), "SEVERE Failed to decode blob url from json! not JSON: blob:not-json"},
      {std::string("42"), "SEVERE Failed to decode blob url from json! not a text: 42"},
  };
  auto proxy = make();
  for (const Case& c : cases) {
    fakes_->driver->onEvaluate = [&c](const Evaluation& e) -> std::optional<std::string> {
      // The helper page's other scripts get no result, just as with the default handler; only the
      // question for the URL is answered by the case.
      return e.script == "generateBlobUrlFromChunks()" ? c.answer : std::nullopt;
    };
    logs_.clear();
    fakes_->driver->loadedUrls.clear();
    auto load = proxy->loadContent(Html(std::string(60000, 'x')));
    isolate_.runUntilIdle();
    publish(wv::FINISHED, WebViewProxyCore::ChunkingApiUrl());
    EXPECT_EQ(logLines(), std::vector<std::string>{c.log});
    // Only the helper page was loaded: without a URL there is no second page, so nothing could
    // finish the load.
    EXPECT_EQ(fakes_->driver->loadedUrls.size(), 1u);
    EXPECT_FALSE(load.isCompleted());
    // A later load interrupts it.
    auto next = proxy->loadContent(Url("https://example.org/"));
    isolate_.runUntilIdle();
    EXPECT_EQ(StatusOf(load), Status::INTERRUPTED);
  }
}

TEST_F(WebViewProxyTest, BadContentIsRefused) {
  auto disabled = make(Settings(false));
  // 50000 characters would need chunks, and chunks need scripts. With JavaScript off there is no
  // way to load them, so the load fails at once.
  auto big = disabled->loadContent(Html(std::string(50000, 'x')));
  auto empty = disabled->loadContent(Ref<wv::WebContent>());
  isolate_.runUntilIdle();
  EXPECT_EQ(ErrorMessage(big),
            "Source HTML is bigger than 49000 bytes. JavaScript must be enabled to load such a big content since it is "
            "done in chunks using the JS Blob API.");
  ASSERT_TRUE(empty.hasError());
  const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(empty.error().error);
  ASSERT_NE(error, nullptr);
  // The text is read with name() and not message(), as that is where this error carries it.
  EXPECT_EQ(error->name(), "Either content.url or content.sourceHtml must be set.");
  // Both loads were turned down before anything was sent to the driver.
  EXPECT_TRUE(fakes_->driver->loadedUrls.empty());
}

TEST_F(WebViewProxyTest, ABlockedUrlAnswersInterruptedAndLeavesThePendingLoad) {
  // Answers by the URL alone: an address with "blocked" in it is refused, any other is allowed.
  UrlFilter filter = [](Ref<wv::LoadingRequest> request) {
    return toolkit::MakeFuture(request->url().find("blocked") != std::string::npos ? wv::LOADING_BLOCKED
                                                                                    : wv::LOADING_ALLOWED);
  };
  auto proxy = make(Settings(), nullptr, nullptr, filter);
  auto pending = proxy->loadContent(Url("https://example.org/"));
  auto blocked = proxy->loadContent(Url("https://blocked.example.org/"));
  isolate_.runUntilIdle();
  // Being blocked is an answer and not an error. The blocked load reports INTERRUPTED itself,
  // while the earlier load keeps waiting, since its page was not replaced.
  EXPECT_EQ(StatusOf(blocked), Status::INTERRUPTED);
  EXPECT_FALSE(pending.isCompleted());
  EXPECT_EQ(fakes_->driver->loadedUrls, std::vector<std::string>{"https://example.org/"});
  EXPECT_EQ(logLines(), std::vector<std::string>{"INFO Loading the URL was blocked by URL filter"});
}

TEST_F(WebViewProxyTest, GoingBackWithEmbeddingInterruptsTheLoadAndScriptsTheNextPage) {
  auto proxy = make(Settings(), script());
  auto pending = proxy->loadContent(Url("https://example.org/a"));
  isolate_.runUntilIdle();
  // Without embedding, history navigation leaves the pending load as it is; the next call passes
  // true and interrupts it.
  auto plain = proxy->goForward(false);
  isolate_.runUntilIdle();
  EXPECT_FALSE(pending.isCompleted());
  auto back = proxy->goBack(true);
  isolate_.runUntilIdle();
  EXPECT_TRUE(back.hasValue());
  EXPECT_EQ(StatusOf(pending), Status::INTERRUPTED);
  publish(wv::FINISHED, "https://example.org/previous");
  EXPECT_EQ(scripts(), std::vector<std::string>{WebViewProxyCore::EmbeddingWrapper("startNotes();")});
  // On a finished page the script is evaluated before the title is read, so a title set by the
  // script can be the one that is published.
  EXPECT_EQ(fakes_->driver->calls,
            (std::vector<std::string>{"LoadUrl", "GoForward", "GoBack", "EvaluateJavascript", "GetTitle"}));
}

TEST_F(WebViewProxyTest, DisposalAnswersAPendingLoad) {
  auto proxy = make();
  auto pending = proxy->loadContent(Url("https://example.org/"));
  isolate_.runUntilIdle();
  auto disposed = proxy->dispose();
  isolate_.runUntilIdle();
  // Without this answer a caller waiting for the load would never be told that the web view is
  // gone.
  EXPECT_EQ(StatusOf(pending), Status::INTERRUPTED);
  EXPECT_EQ(fakes_->driver->calls.back(), "RequestDispose");
}

TEST_F(WebViewProxyTest, ADriverObtainedAfterDisposalIsDisposedAtOnce) {
  // Holds the driver back by a second of virtual time. Creation doesn't wait for it, so the proxy
  // can be used, and disposed, before the driver has come.
  fakes_->service->driverDelay = toolkit::Seconds(1);
  auto proxy = make();
  auto reload = proxy->reload();  // waits for the driver
  // Runs what is ready but doesn't move the clock, so the driver is still out and the reload has
  // to wait.
  isolate_.runUntilIdle();
  EXPECT_FALSE(reload.isCompleted());
  auto disposed = proxy->dispose();
  // Moves the clock to the moment the driver arrives, which is now after the disposal.
  isolate_.advance(toolkit::Seconds(1));
  EXPECT_TRUE(reload.isCompleted());
  // The reload was issued before disposal and still goes out, after the driver
  // heard it was to go.
  EXPECT_EQ(fakes_->driver->calls, (std::vector<std::string>{"RequestDispose", "Reload"}));
  publish(wv::FINISHED, "https://example.org/");
  // A driver that comes too late gets no status subscription, so the status published above causes
  // no title request and the driver's calls stay at two.
  EXPECT_EQ(fakes_->driver->statuses->subscriptionCount(), 0u);
  EXPECT_EQ(fakes_->driver->calls.size(), 2u);
}

// --- Scripts embedded once ----------------------------------------------------

TEST_F(WebViewProxyTest, AScriptEmbeddedOnceLivesUntilTheNextLoad) {
  auto disabled = make(Settings(false));
  auto refused = disabled->embedJavascriptOnce(*script());
  isolate_.runUntilIdle();
  EXPECT_EQ(ErrorMessage(refused), "Javascript must be enabled to embed Javascript.");

  auto proxy = make();
  auto embedded = proxy->embedJavascriptOnce(*script(kMainWorld, nullptr, "once();"));
  isolate_.runUntilIdle();
  ASSERT_TRUE(embedded.hasValue()) << ErrorMessage(embedded);
  // The web view exists already, so the script's two channels are added through the driver and not
  // through a create request.
  ASSERT_EQ(fakes_->driver->addedChannels.size(), 2u);
  EXPECT_EQ(fakes_->driver->addedChannels[0].name(), kEditChannel);
  EXPECT_EQ(scripts(), std::vector<std::string>{WebViewProxyCore::EmbeddingWrapper("once();")});
  std::shared_ptr<Accessor> accessor = embedded.value();
  ASSERT_NE(accessor, nullptr);

  auto call = accessor->client().pause();
  isolate_.runUntilIdle();
  // The accessor works as long as the page does; the call is made to show that it fails later
  // because of the load and for no other reason.
  EXPECT_TRUE(call.hasValue());
  EXPECT_FALSE(accessor->isDisposed());
  auto load = proxy->loadContent(Url("https://example.org/"));
  isolate_.runUntilIdle();
  // A new load replaces the page the script lived in, so the accessor is disposed as soon as the
  // load starts, before any page has finished.
  EXPECT_TRUE(accessor->isDisposed());
  auto after = accessor->client().pause();
  isolate_.runUntilIdle();
  // Calls through the old client fail instead of running in the new page, which doesn't have the
  // script.
  EXPECT_EQ(CodeOf(after), util::task::NOT_FOUND);
}

// --- Channel messages ---------------------------------------------------------

TEST_F(WebViewProxyTest, AChannelMessageGoesToTheLastDispatcherAndSettlesThePagePromise) {
  auto proxy = make(Settings(), script());
  // Its name differs from the one in the message below, so the resolver script shows which
  // dispatcher gave the answer.
  auto shadow = LaxDispatcher("__ferrane_9");
  auto once = proxy->embedJavascriptOnce(*script(kMainWorld, shadow));
  isolate_.runUntilIdle();
  // Removes the script embedded just now, so the list below holds only what the messages cause.
  fakes_->driver->evaluations.clear();

  // Both list the edit channel: the later one gets it.
  Ref<wv::JavascriptChannelMessageRequest> edit;
  edit.mutate()->set_channelname(kEditChannel);
  edit.mutate()->set_jsoncontent(R"({"resolvePromiseName":"__ferrane_1","payload":{"text":"hi"}})");
  auto first = consumer().onJavascriptChannelMessage(edit);
  isolate_.runUntilIdle();
  ASSERT_TRUE(first.hasValue()) << ErrorMessage(first);
  EXPECT_TRUE(bridge_->calls.empty());
  // The script calls the name given by the later dispatcher, __ferrane_9, and not the message's
  // __ferrane_1. Null is the result passed to the page's promise.
  EXPECT_EQ(scripts(), std::vector<std::string>{"window[\"__ferrane_9\"](null)"});

  // Only the creation-time script lists this one.
  Ref<wv::JavascriptChannelMessageRequest> finished;
  finished.mutate()->set_channelname(kFinishedChannel);
  finished.mutate()->set_jsoncontent(R"({"resolvePromiseName":"__ferrane_2","payload":{}})");
  auto second = consumer().onJavascriptChannelMessage(finished);
  isolate_.runUntilIdle();
  ASSERT_TRUE(second.hasValue()) << ErrorMessage(second);
  // The later dispatcher doesn't list this channel, so the search goes on to the earlier one, and
  // the call reaches the real bridge.
  EXPECT_EQ(bridge_->calls, std::vector<std::string>{"OnFinished"});
  EXPECT_EQ(scripts().back(), "window[\"__ferrane_2\"](null)");

  Ref<wv::JavascriptChannelMessageRequest> unknown;
  unknown.mutate()->set_channelname("nobody_listens");
  auto third = consumer().onJavascriptChannelMessage(unknown);
  isolate_.runUntilIdle();
  // A channel that no dispatcher lists is an error for the sender, unlike a listed channel whose
  // call fails, which is only logged.
  EXPECT_EQ(CodeOf(third), util::task::INVALID_ARGUMENT);
}

TEST_F(WebViewProxyTest, AFailedChannelCallIsLoggedAndPageNamesStayLiterals) {
  auto proxy = make(Settings(), script());
  // Three messages that fail at different points: a resolver name with script text in it, a number
  // where the payload needs a string, and text that isn't JSON.
  for (const std::string& json : {std::string(R"({"resolvePromiseName":"a\"]);alert(1);//","payload":{}})"),
                                  std::string(R"({"resolvePromiseName":"__ferrane_1","payload":{"text":7}})"),
                                  std::string("not json")}) {
    logs_.clear();
    Ref<wv::JavascriptChannelMessageRequest> request;
    request.mutate()->set_channelname(kEditChannel);
    request.mutate()->set_jsoncontent(json);
    auto call = consumer().onJavascriptChannelMessage(request);
    isolate_.runUntilIdle();
    // The failure stays with the proxy: the driver gets a normal answer, and the log holds the one
    // trace of it.
    EXPECT_TRUE(call.hasValue()) << json;
    ASSERT_EQ(logLines().size(), 1u) << json;
    EXPECT_EQ(logLines()[0].rfind("SEVERE Failed to call method: ", 0), 0u) << logLines()[0];
    // The log message has more than one line, so only its beginning is compared.
    EXPECT_NE(logLines()[0].find("\n"), std::string::npos);
  }
  EXPECT_TRUE(bridge_->calls.empty());
  // No resolver was called for any of the three, and so no part of the messages was run as a
  // script.
  EXPECT_TRUE(scripts().empty());

  // A dispatcher that passes any name on: the name enters the script as a JSON string.
  auto lax = LaxDispatcher("x\"](alert(1));[\"");
  auto once = proxy->embedJavascriptOnce(*script(kMainWorld, lax));
  isolate_.runUntilIdle();
  Ref<wv::JavascriptChannelMessageRequest> request;
  request.mutate()->set_channelname(kEditChannel);
  auto call = consumer().onJavascriptChannelMessage(request);
  isolate_.runUntilIdle();
  // The quotes of the name are escaped, so the whole name stays one string key of window. Put in
  // unescaped, its first quote would end the key and the rest would run as code.
  EXPECT_EQ(scripts().back(), "window[\"x\\\"](alert(1));[\\\"\"](null)");
}

// --- Disposal -----------------------------------------------------------------

TEST_F(WebViewProxyTest, AfterDisposalEveryOperationIsSkippedWithItsWarning) {
  auto proxy = make(Settings(), script());
  auto disposed = proxy->dispose();
  isolate_.runUntilIdle();
  // Disposal sends the driver a single call. The same list is checked again after the loop, to
  // show that no skipped operation reached it.
  EXPECT_EQ(fakes_->driver->calls, std::vector<std::string>{"RequestDispose"});
  logs_.clear();

  struct Case {
    std::function<toolkit::Future<void>()> run;
    std::string warning;
  };
  // Drops a future's result so that operations of different types fit one signature. It takes any
  // number of arguments, so it also works on a future without a value.
  auto voidOf = [](auto future) { return future.then([](const auto&...) {}); };
  const std::vector<Case> cases = {
      {[&] {
         return proxy->evaluateJavascript("1", kMainWorld).then([](const std::optional<std::string>& value) {
           // A skipped evaluation still completes, with no value; in the same way the canGo
           // questions answer false. Callers need no special case for a disposed proxy.
           EXPECT_FALSE(value.has_value());
         });
       },
       "Ignoring evaluateJavascript when disposed."},
      {[&] { return proxy->reload(); }, "Ignoring reload when disposed."},
      {[&] { return proxy->goBack(true); }, "Ignoring goBack when disposed."},
      {[&] { return proxy->goForward(false); }, "Ignoring goForward when disposed."},
      {[&] { return proxy->canGoBack().then([](bool value) { EXPECT_FALSE(value); }); },
       "Ignoring canGoBack when disposed."},
      {[&] { return proxy->canGoForward().then([](bool value) { EXPECT_FALSE(value); }); },
       "Ignoring canGoForward when disposed."},
      {[&] { return proxy->setPageScale(2); }, "Ignoring setPageScale when disposed."},
      {[&] { return proxy->updateAutoMediaPlaybackPolicy(wv::ALWAYS_ALLOW); },
       "Ignoring updateAutoMediaPlaybackPolicy when disposed."},
      {[&] { return voidOf(proxy->embedJavascriptOnce(*script())); },
       "Skipping embedJavascriptOnce's addJavascriptChannels while disposed."},
      {[&] {
         return proxy->subscribeToLoadingStatusChannel([](const Ref<wv::LoadingStatus>&) { return toolkit::MakeFuture(); });
       },
       "Ignoring subscribeToLoadingStatusChannel when disposed."},
      {[&] { return voidOf(proxy->loadContent(Url("https://example.org/"))); }, "Ignoring loadUrl when disposed."},
  };
  for (const Case& c : cases) {
    logs_.clear();
    auto done = c.run();
    isolate_.runUntilIdle();
    EXPECT_TRUE(done.isCompleted()) << c.warning;
    // Stops the test if nothing was logged, as reading the first line of an empty list is
    // undefined. Further lines are allowed, since only the first is compared.
    ASSERT_FALSE(logLines().empty()) << c.warning;
    EXPECT_EQ(logLines()[0], "WARNING " + c.warning);
  }
  EXPECT_EQ(fakes_->driver->calls, std::vector<std::string>{"RequestDispose"});

  logs_.clear();
  Ref<wv::JavascriptChannelMessageRequest> request;
  request.mutate()->set_channelname(kEditChannel);
  // The consumer instance is gone from the broker; a message that still reaches
  // the proxy is skipped.
  auto call = consumer().onJavascriptChannelMessage(request);
  CalleeContext context;
  auto direct = proxy->onJavascriptChannelMessage(context, request);
  isolate_.runUntilIdle();
  EXPECT_EQ(CodeOf(call), util::task::NOT_FOUND);
  EXPECT_TRUE(direct.hasValue());
  // The call through the broker never reached the proxy, so the single warning comes from the
  // direct one.
  EXPECT_EQ(logLines(), std::vector<std::string>{"WARNING Ignoring onJavascriptChannelMessage when disposed."});
  EXPECT_TRUE(bridge_->calls.empty());
}

// --- Title, navigation --------------------------------------------------------

TEST_F(WebViewProxyTest, TheTitleIsRepublishedOnEveryStatus) {
  auto proxy = make();
  auto host = std::make_shared<DefaultLifecycleHost>();
  std::vector<std::string> titles;
  auto subscribed = proxy->subscribeToDocumentTitleChannel(
      [&titles](const Ref<google::protobuf::StringValue>& title) {
        titles.push_back(title->value());
        return toolkit::MakeFuture();
      },
      host);
  std::vector<wv::LoadingState> states;
  auto statuses = proxy->subscribeToLoadingStatusChannel(
      [&states](const Ref<wv::LoadingStatus>& status) {
        states.push_back(status->state());
        return toolkit::MakeFuture();
      },
      host);
  isolate_.runUntilIdle();
  // The fake's title changes between the statuses, so the lists below show which status led to
  // which title.
  fakes_->driver->title = "Notes";
  publish(wv::LOADING, "https://example.org/");
  fakes_->driver->title = "Notes: today";
  publish(wv::FINISHED, "https://example.org/");
  publish(wv::FAILED, "https://example.org/");
  EXPECT_EQ(fakes_->driver->calls, (std::vector<std::string>{"GetTitle", "GetTitle", "GetTitle"}));
  // The third status asks for the title again, but the title is unchanged and isn't sent a second
  // time. So there are three requests and two titles.
  EXPECT_EQ(titles, (std::vector<std::string>{"Notes", "Notes: today"}));
  EXPECT_EQ(states, (std::vector<wv::LoadingState>{wv::LOADING, wv::FINISHED, wv::FAILED}));
  // Ends the lifetime both subscriptions were made with, before the test's local lists that the
  // listeners write to are gone.
  auto gone = host->dispose();
  isolate_.runUntilIdle();
}

TEST_F(WebViewProxyTest, NavigationsAreDecidedByTheBlobUrlAndTheFilter) {
  UrlFilter filter = [](Ref<wv::LoadingRequest> request) {
    return toolkit::MakeFuture(request->url().find("blocked") != std::string::npos ? wv::LOADING_BLOCKED
                                                                                    : wv::LOADING_ALLOWED);
  };
  fakes_->driver->onEvaluate = [](const Evaluation& e) -> std::optional<std::string> {
    // The blob URL contains "blocked" on purpose: the filter would refuse it, so allowing it shows
    // that the current blob URL is let through first.
    if (e.script == "generateBlobUrlFromChunks()") return nlohmann::json("blob:blocked/1").dump();
    return std::nullopt;
  };
  auto proxy = make(Settings(), nullptr, nullptr, filter);
  auto load = proxy->loadContent(Html(std::string(60000, 'x')));
  isolate_.runUntilIdle();
  // Lets the proxy fetch the blob URL and load it, so that it is the current one when the first
  // case runs.
  publish(wv::FINISHED, WebViewProxyCore::ChunkingApiUrl());
  logs_.clear();

  struct Case {
    std::string url;
    bool mainFrame;
    wv::NavigationDecision decision;
    bool interrupts;
  };
  // The order of the cases counts. They share one pending load, and once it is answered it stays
  // so; the case that interrupts it must therefore come last.
  const std::vector<Case> cases = {
      {"blob:blocked/1", true, wv::NAVIGATE, false},  // the current blob URL, though the filter would block it
      {"https://blocked.example.org/", true, wv::PREVENT, false},
      {"https://example.org/frame", false, wv::NAVIGATE, false},
      {"https://example.org/", true, wv::NAVIGATE, true},
  };
  for (const Case& c : cases) {
    Ref<wv::NavigationRequest> request;
    request.mutate()->set_url(c.url);
    request.mutate()->set_isformainframe(c.mainFrame);
    auto answer = consumer().onNavigation(request);
    isolate_.runUntilIdle();
    ASSERT_TRUE(answer.hasValue()) << c.url;
    EXPECT_EQ(answer.value()->decision(), c.decision) << c.url;
    // A prevented navigation and one inside a frame leave the main page alone, so the load goes
    // on. An allowed navigation of the main frame to another page replaces it.
    EXPECT_EQ(load.isCompleted(), c.interrupts) << c.url;
  }
  EXPECT_EQ(StatusOf(load), Status::INTERRUPTED);
  // URLs are personal: they enter the log redacted.
  EXPECT_EQ(logLines()[0], "INFO onNavigation url=" + redact(std::string("blob:blocked/1")));
  // Stronger than the check above: none of the lines may contain the host, also not those about
  // the filter's decision.
  for (const std::string& line : logLines()) EXPECT_EQ(line.find("example.org"), std::string::npos) << line;
}

// --- Script worlds ------------------------------------------------------------

TEST_F(WebViewProxyTest, AnIsolatedScriptRunsOnlyInTheIsolatedWorld) {
  auto proxy = make(Settings(), script(kIsolatedWorld));
  auto call = proxy->serviceAccessor()->client().pause();
  auto load = proxy->loadContent(Html("<p>x</p>"));
  isolate_.runUntilIdle();
  ASSERT_TRUE(call.hasValue()) << ErrorMessage(call);
  // The isolated script is not inline in the HTML.
  std::string html;
  // The prefix "data:text/html;base64," has 22 characters; what follows is the encoded HTML.
  ASSERT_TRUE(absl::Base64Unescape(fakes_->driver->loadedUrls[0].substr(22), &html));
  EXPECT_EQ(html, WebViewProxyCore::AnchorScript() + "<p>x</p>");
  // As the HTML didn't carry the script, it is evaluated when the page finishes. A main-world
  // script would have been inline already and not evaluated.
  publish(wv::FINISHED, fakes_->driver->loadedUrls[0]);
  EXPECT_EQ(StatusOf(load), Status::FINISHED);
  // The message has no payload at all; the finished call needs none and still gets its resolver.
  auto message = post(kFinishedChannel, R"({"resolvePromiseName":"__ferrane_0"})");
  isolate_.runUntilIdle();
  ASSERT_EQ(fakes_->driver->evaluations.size(), 3u);
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           "window[\"notes_page_script_NotesEmbeddedJsInterface\"].pause({})",
                           WebViewProxyCore::EmbeddingWrapper("startNotes();"), "window[\"__ferrane_0\"](null)"}));
  // Covers the page call, the embedding and the resolver. If one ran in the main world, it would
  // not find what the others left in the isolated one.
  for (const Evaluation& e : fakes_->driver->evaluations) EXPECT_EQ(e.world, kIsolatedWorld) << e.script;
}

TEST_F(WebViewProxyTest, WithoutIsolatedWorldSupportIsolatedScriptsFailAndSendNothing) {
  // Must be set before make(), as the proxy learns what the web view supports when it is created.
  fakes_->service->supportsIsolatedWorld = false;
  auto proxy = make(Settings(), script(kIsolatedWorld));
  EXPECT_FALSE(proxy->supportsIsolatedWorld());
  auto call = proxy->serviceAccessor()->client().pause();
  auto evaluated = proxy->evaluateJavascript("secret()", kIsolatedWorld);
  auto once = proxy->embedJavascriptOnce(*script(kIsolatedWorld));
  isolate_.runUntilIdle();
  // A call through the accessor, a plain evaluation and a script embedded once all fail alike.
  // Falling back to the main world would show their text to the page's own scripts.
  for (util::task::Code code : {CodeOf(call), CodeOf(evaluated), CodeOf(once)}) EXPECT_EQ(code, util::task::UNIMPLEMENTED);
  EXPECT_EQ(ErrorMessage(evaluated), "Isolated script world is not supported by this web view.");
  EXPECT_TRUE(fakes_->driver->evaluations.empty());
  // The embedding fails before its channels are added, so no channel is left behind without a
  // script.
  EXPECT_TRUE(fakes_->driver->addedChannels.empty());

  // Main-world scripts work either way.
  auto main = proxy->embedJavascriptOnce(*script());
  auto plain = proxy->evaluateJavascript("1 + 1", kMainWorld);
  isolate_.runUntilIdle();
  EXPECT_TRUE(main.hasValue()) << ErrorMessage(main);
  EXPECT_TRUE(plain.hasValue()) << ErrorMessage(plain);
  // One evaluation is the embedded script, the other the plain expression; the earlier refused
  // ones add nothing.
  EXPECT_EQ(fakes_->driver->evaluations.size(), 2u);
}

TEST_F(WebViewProxyTest, AScriptWithoutSecretsRunsInTheMainWorldWhereTheIsolatedOneIsMissing) {
  struct Case {
    std::string name;
    bool isolatedWorld;
    JavascriptWorld runsIn;
  };
  const std::vector<Case> cases = {
      {"with an isolated world", true, kIsolatedWorld},
      {"without", false, kMainWorld},
  };
  // Asks for the isolated world but accepts the main one. The previous test's scripts keep the
  // default, which refuses, so the choice is the script's own.
  const auto mayRunInMain = [this](std::string source) {
    return script(kIsolatedWorld, nullptr, std::move(source), WithoutIsolatedWorld::kRunsInMainWorld);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use the same fakes, so support is set and every recorded list emptied before the
    // next proxy is made.
    fakes_->service->supportsIsolatedWorld = c.isolatedWorld;
    fakes_->driver->evaluations.clear();
    fakes_->driver->addedChannels.clear();
    fakes_->driver->loadedUrls.clear();
    bridge_->calls.clear();
    auto proxy = make(Settings(), mayRunInMain("startNotes();"));
    ASSERT_NE(proxy, nullptr);
    // A page call, a page of a URL, and a message with its resolver.
    auto call = proxy->serviceAccessor()->client().pause();
    auto load = proxy->loadContent(Url("https://example.org/"));
    isolate_.runUntilIdle();
    ASSERT_TRUE(call.hasValue()) << ErrorMessage(call);
    publish(wv::FINISHED, "https://example.org/");
    EXPECT_EQ(StatusOf(load), Status::FINISHED);
    auto message = post(kFinishedChannel, R"({"resolvePromiseName":"__ferrane_0"})");
    isolate_.runUntilIdle();
    EXPECT_EQ(bridge_->calls, std::vector<std::string>{"OnFinished"});
    // A script embedded once, with its channels.
    auto once = proxy->embedJavascriptOnce(*mayRunInMain("once();"));
    isolate_.runUntilIdle();
    ASSERT_TRUE(once.hasValue()) << ErrorMessage(once);
    // The same four scripts in the same order with and without an isolated world: page call,
    // creation-time script, resolver, script embedded once. Only the world they run in may differ.
    EXPECT_EQ(scripts(), (std::vector<std::string>{"window[\"notes_page_script_NotesEmbeddedJsInterface\"].pause({})",
                                                   WebViewProxyCore::EmbeddingWrapper("startNotes();"),
                                                   "window[\"__ferrane_0\"](null)",
                                                   WebViewProxyCore::EmbeddingWrapper("once();")}));
    // The fallback has to apply to every script alike. A resolver sent to another world than its
    // script would not find the promise it is to settle.
    for (const Evaluation& e : fakes_->driver->evaluations) EXPECT_EQ(e.world, c.runsIn) << e.script;
    // Just the channels of the script embedded once; those of the creation-time script went out
    // with the create request.
    ASSERT_EQ(fakes_->driver->addedChannels.size(), 2u);
    for (const auto& channel : fakes_->driver->addedChannels) EXPECT_EQ(channel.world(), c.runsIn) << channel.name();

    // HTML carries the script inline only where it runs with the page's own.
    auto html = proxy->loadContent(Html("<p>x</p>"));
    isolate_.runUntilIdle();
    std::string sent;
    ASSERT_TRUE(absl::Base64Unescape(fakes_->driver->loadedUrls.back().substr(22), &sent));
    const std::string inlined = "<script>" + WebViewProxyCore::EmbeddingWrapper("startNotes();") + "</script>";
    // In the main world the wrapper goes into the HTML ahead of the anchor script. An isolated
    // script can't, since a script tag runs in the page's own world, so there the HTML has the
    // anchor script alone.
    EXPECT_EQ(sent, (c.isolatedWorld ? "" : inlined) + WebViewProxyCore::AnchorScript() + "<p>x</p>");
  }
}

}  // namespace
}  // namespace ferrane::web_view
