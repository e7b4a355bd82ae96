/*
 * Creates one web view through a remote service and drives it for the client: content is turned
 * into a URL, loaded, and answered once the page reports that it has finished. Start must succeed
 * first; it registers the proxy as the view's event consumer, creates the view, and leaves the
 * driver to be fetched in the background while driver operations wait for it. The load in progress
 * is kept in current_, which load requests, history steps, loading statuses, navigation questions
 * and disposal all read or replace. HTML too long for a data URL takes a detour: a small page
 * collects it in chunks and turns it into a blob URL, which is then loaded under the same answer.
 * Scripts run either in the page's world or in an isolated one, and messages on their channels are
 * passed to the matching dispatcher.
 */
#include "dockui/client/web_view/web_view_proxy.h"

#include <absl/strings/escaping.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::web_view {

namespace {

using google::protobuf::StringValue;

const toolkit::Logger& Log() { return toolkit::Logger::Get("web_view_proxy_impl"); }

constexpr char kBlobPrefix[] = "blob:";

// The number of code points of UTF-8 text (continuation bytes don't count).
size_t CodePoints(const std::string& text) {
  // Bytes of the form 10xxxxxx are skipped, so the two bytes C3 A9 of "é" count as one. The cast
  // keeps the mask from working on a negative char.
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The byte offset after `count` code points of `text` (or its size).
size_t OffsetOfCodePoint(const std::string& text, size_t from, size_t count) {
  // The start must be the first byte of a sequence. For "aé€" (1, 2 and 3 bytes), from 0 with a
  // count of 2, the offset returned is 3.
  size_t at = from;
  while (at < text.size() && count > 0) {
    // One step over the lead byte, then over its continuation bytes; both stop at the end of the
    // text, so a truncated last sequence is not overrun.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    --count;
  }
  return at;
}

// `text` in pieces of `size` code points; a piece never ends inside a UTF-8 sequence.
std::vector<std::string> CutAtCodePoints(const std::string& text, size_t size) {
  std::vector<std::string> pieces;
  // The size must be at least 1, since each round has to move forward for the loop to end. With
  // size 10, a text of 25 code points gives pieces of 10, 10 and 5; an empty text gives no pieces.
  for (size_t at = 0; at < text.size();) {
    size_t end = OffsetOfCodePoint(text, at, size);
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  return pieces;
}

// A JSON string literal of `text` (invalid UTF-8 replaced), safe inside a script.
std::string JsonString(const std::string& text) {
  // The result includes its own quotes, so callers put it straight into an argument list: a"b
  // becomes "a\"b". The replace handler matters because the default one throws on invalid UTF-8,
  // which would abort the script call being built.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Works byte by byte, keeping the characters that URLs leave unreserved. '<' (0x3C) becomes %3C,
// and a two-byte "é" becomes %C3%A9.
std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type is needed for the table lookups below: a negative char shifted right would
  // index before the table.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The status is the whole answer to a load; an interrupted or blocked load is reported this way
// and not as an error.
Ref<wv::LoadContentResponse> Response(LoadContentStatus status) {
  Ref<wv::LoadContentResponse> response;
  response.mutate()->set_status(status);
  return response;
}

// Drops the empty reply, so that a driver call can be returned where a plain future is expected,
// as in the dispose callback of ObtainDriver.
toolkit::Future<void> Ignore(toolkit::Future<Ref<google::protobuf::Empty>> call) {
  return call.then([](const Ref<google::protobuf::Empty>&) {});
}

// Runs the scripts of one script's world through the proxy while it lives;
// none after.
class WorldExecutor final : public JavascriptExecutor {
 public:
  // The proxy is held weakly because it owns the service accessors, which are handed this
  // executor; a strong pointer could close a cycle and keep the proxy alive.
  WorldExecutor(std::weak_ptr<WebViewProxyCore> proxy, JavascriptWorld world, WithoutIsolatedWorld withoutIsolatedWorld)
      : proxy_(std::move(proxy)), world_(world), withoutIsolatedWorld_(withoutIsolatedWorld) {}
  toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script) override {
    std::shared_ptr<WebViewProxyCore> proxy = proxy_.lock();
    if (!proxy) return toolkit::MakeFuture(std::optional<std::string>());
    // The world is worked out at each call and not in the constructor: the creation-time script's
    // executor is made before the create response tells whether isolated worlds exist.
    return proxy->evaluateJavascript(std::move(script), proxy->worldOf(world_, withoutIsolatedWorld_));
  }

 private:
  std::weak_ptr<WebViewProxyCore> proxy_;
  JavascriptWorld world_;
  WithoutIsolatedWorld withoutIsolatedWorld_;
};

}  // namespace

// One content load that waits for its page.
struct WebViewProxyCore::LoadingContent {
  // Answers the caller of loadContent. For chunked HTML it is handed on to the blob load, so the
  // caller sees one load although two pages are opened.
  toolkit::Completer<Ref<wv::LoadContentResponse>> completer;
  std::optional<std::string> url;  // none for a history navigation
  // The pieces of HTML to push into the chunking page, in document order. Their presence tells
  // OnUrlLoaded that the finished page is only the carrier, so the load is not answered yet.
  std::optional<std::vector<std::string>> chunks;
  // Whether the creation-time script is evaluated after the page has finished and before the load
  // is answered.
  bool embedJs = false;
  // The target URL of a history step is not known here, so with this set OnUrlLoaded accepts
  // whichever page finishes next.
  bool isHistoryNavigation = false;

  static std::shared_ptr<LoadingContent> FromUrl(bool embedJs, std::string url) {
    auto content = std::make_shared<LoadingContent>();
    content->url = std::move(url);
    content->embedJs = embedJs;
    return content;
  }
  static std::shared_ptr<LoadingContent> Chunked(std::vector<std::string> chunks) {
    auto content = std::make_shared<LoadingContent>();
    // The URL is that of the carrier page, because this is what the driver will report as
    // finished.
    content->url = ChunkingApiUrl();
    content->chunks = std::move(chunks);
    return content;
  }
  static std::shared_ptr<LoadingContent> FromHistoryNavigation(bool embedJs) {
    auto content = std::make_shared<LoadingContent>();
    content->embedJs = embedJs;
    content->isHistoryNavigation = true;
    return content;
  }
};

// The driver operations, each skipped with a warning once the proxy is disposed.
class WebViewProxyCore::DriverWrapper {
 public:
  using Driver = std::shared_ptr<wv::WebViewDriverClient>;
  // The disposal state is asked for when an operation is called. The driver may still be on its
  // way: each operation awaits the same future, so calls made early wait instead of failing.
  DriverWrapper(std::function<bool()> isDisposed, toolkit::Future<Driver> driver)
      : isDisposed_(std::move(isDisposed)), driver_(std::move(driver)) {}

  toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script, JavascriptWorld world) {
    if (skip("Ignoring evaluateJavascript when disposed.")) return toolkit::MakeFuture(std::optional<std::string>());
    return Evaluate(driver_, std::move(script), world);
  }
  toolkit::Future<void> loadUrl(std::string url) {
    if (skip("Ignoring loadUrl when disposed.")) return toolkit::MakeFuture();
    return LoadUrl(driver_, std::move(url));
  }
  toolkit::Future<void> reload() {
    if (skip("Ignoring reload when disposed.")) return toolkit::MakeFuture();
    return Plain(driver_, &wv::WebViewDriverClient::reload);
  }
  toolkit::Future<void> goBack(const std::function<void()>& historyStep) {
    if (skip("Ignoring goBack when disposed.")) return toolkit::MakeFuture();
    // Runs after the disposal check and before the driver is called: a skipped step leaves the
    // pending load alone, and a page that finishes quickly already finds the history load in
    // place. The same holds for goForward.
    historyStep();
    return Plain(driver_, &wv::WebViewDriverClient::goBack);
  }
  toolkit::Future<void> goForward(const std::function<void()>& historyStep) {
    if (skip("Ignoring goForward when disposed.")) return toolkit::MakeFuture();
    historyStep();
    return Plain(driver_, &wv::WebViewDriverClient::goForward);
  }
  toolkit::Future<bool> canGoBack() {
    if (skip("Ignoring canGoBack when disposed.")) return toolkit::MakeFuture(false);
    return History(driver_, &wv::WebViewDriverClient::canGoBack);
  }
  toolkit::Future<bool> canGoForward() {
    if (skip("Ignoring canGoForward when disposed.")) return toolkit::MakeFuture(false);
    return History(driver_, &wv::WebViewDriverClient::canGoForward);
  }
  toolkit::Future<void> setPageScale(float scale) {
    if (skip("Ignoring setPageScale when disposed.")) return toolkit::MakeFuture();
    return SetPageScale(driver_, scale);
  }
  toolkit::Future<void> updateAutoMediaPlaybackPolicy(wv::AutoMediaPlaybackPolicy policy) {
    if (skip("Ignoring updateAutoMediaPlaybackPolicy when disposed.")) return toolkit::MakeFuture();
    return UpdatePolicy(driver_, policy);
  }
  toolkit::Future<void> addJavascriptChannels(Ref<wv::AddJavascriptChannelsRequest> request) {
    if (skip("Skipping embedJavascriptOnce's addJavascriptChannels while disposed.")) return toolkit::MakeFuture();
    return AddChannels(driver_, std::move(request));
  }
  toolkit::Future<void> subscribeToLoadingStatusChannel(OnMessage<wv::LoadingStatus> callback,
                                                        std::shared_ptr<LifecycleHost> host) {
    if (skip("Ignoring subscribeToLoadingStatusChannel when disposed.")) return toolkit::MakeFuture();
    return Subscribe(driver_, std::move(callback), std::move(host));
  }
  toolkit::Future<void> publishNewTitle(std::function<toolkit::Future<void>(std::string)> onTitle) {
    if (skip("Ignoring publishNewTitle when disposed.")) return toolkit::MakeFuture();
    return PublishTitle(driver_, std::move(onTitle));
  }

 private:
  // After a skip the callers return a completed future with no value, or false for the two history
  // questions, so that late calls during teardown do not surface as errors.
  bool skip(const char* warning) const {
    if (!isDisposed_()) return false;
    Log().warning(warning);
    return true;
  }
  // This and the coroutines below are static and take their arguments by value. They touch nothing
  // of the wrapper after a suspension, which lets Init replace the wrapper while an operation is
  // still waiting.
  static toolkit::Future<std::optional<std::string>> Evaluate(toolkit::Future<Driver> driverFuture, std::string script,
                                                              JavascriptWorld world) {
    Driver driver = co_await driverFuture;
    Ref<wv::EvalJavascriptRequest> request;
    request.mutate()->set_javascript(std::move(script));
    request.mutate()->set_world(world);
    auto call = driver->evaluateJavascript(request);
    Ref<wv::EvalJavascriptResponse> response = co_await call;
    // A script without a result is told apart from one whose result is an empty string.
    if (!response->has_value()) co_return std::nullopt;
    co_return std::optional<std::string>(response->value());
  }
  static toolkit::Future<void> LoadUrl(toolkit::Future<Driver> driverFuture, std::string url) {
    Driver driver = co_await driverFuture;
    Ref<StringValue> request;
    request.mutate()->set_value(std::move(url));
    auto call = driver->loadUrl(request);
    co_await call;
  }
  using PlainCall = toolkit::Future<Ref<google::protobuf::Empty>> (wv::WebViewDriverClient::*)(
      std::optional<CallerContext>) const;
  // Serves the driver methods that take no request message and answer with an empty one; the
  // member pointer picks which, so reload, goBack and goForward share this body.
  static toolkit::Future<void> Plain(toolkit::Future<Driver> driverFuture, PlainCall method) {
    Driver driver = co_await driverFuture;
    auto call = ((*driver).*method)(std::nullopt);
    co_await call;
  }
  using HistoryCall = toolkit::Future<Ref<wv::NavigationHistoryStatus>> (wv::WebViewDriverClient::*)(
      std::optional<CallerContext>) const;
  // The counterpart of Plain for the two questions about history, reading the boolean out of the
  // reply.
  static toolkit::Future<bool> History(toolkit::Future<Driver> driverFuture, HistoryCall method) {
    Driver driver = co_await driverFuture;
    auto call = ((*driver).*method)(std::nullopt);
    Ref<wv::NavigationHistoryStatus> status = co_await call;
    co_return status->status();
  }
  static toolkit::Future<void> SetPageScale(toolkit::Future<Driver> driverFuture, float scale) {
    Driver driver = co_await driverFuture;
    Ref<wv::PageScaleRequest> request;
    request.mutate()->set_scale(scale);
    auto call = driver->setPageScale(request);
    co_await call;
  }
  static toolkit::Future<void> UpdatePolicy(toolkit::Future<Driver> driverFuture, wv::AutoMediaPlaybackPolicy policy) {
    Driver driver = co_await driverFuture;
    Ref<wv::UpdateAutoMediaPlaybackPolicyRequest> request;
    request.mutate()->set_policy(policy);
    auto call = driver->updateAutoMediaPlaybackPolicy(request);
    co_await call;
  }
  static toolkit::Future<void> AddChannels(toolkit::Future<Driver> driverFuture,
                                           Ref<wv::AddJavascriptChannelsRequest> request) {
    Driver driver = co_await driverFuture;
    auto call = driver->addJavascriptChannels(request);
    co_await call;
  }
  static toolkit::Future<void> Subscribe(toolkit::Future<Driver> driverFuture, OnMessage<wv::LoadingStatus> callback,
                                         std::shared_ptr<LifecycleHost> host) {
    Driver driver = co_await driverFuture;
    auto subscription = driver->subscribeToLoadingStatusChannel(std::move(callback), std::move(host));
    co_await subscription;
  }
  static toolkit::Future<void> PublishTitle(toolkit::Future<Driver> driverFuture,
                                            std::function<toolkit::Future<void>(std::string)> onTitle) {
    Driver driver = co_await driverFuture;
    auto call = driver->getTitle();
    Ref<StringValue> title = co_await call;
    // The handler's future is awaited too, so a failure to publish the title ends up in the future
    // returned here.
    auto handled = onTitle(title->value());
    co_await handled;
  }

  // Answers true when the proxy is gone as well as when its disposal has started.
  std::function<bool()> isDisposed_;
  // Copied into each operation. If obtaining the driver failed, awaiting it raises that same
  // failure in each operation that follows.
  toolkit::Future<Driver> driver_;
};

// Built once and then shared, because OnUrlLoaded recognises the carrier page by comparing its URL
// as text. The page keeps the chunks in a global array between calls, and SendChunksToJs calls its
// two functions by name: renaming one means changing both places.
const std::string& WebViewProxyCore::ChunkingApiUrl() {
  static const std::string url = [] {
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>\n"
        "console.log('Setting up the Ferrane HTML chunking API.');\n"
        "var ferraneHtmlChunks = [];\n"
        "function addJsChunk(chunk) {\n"
        "  ferraneHtmlChunks.push(chunk);\n"
        "  console.log('Added a chunk of size ' + chunk.length);\n"
        "}\n"
        "function generateBlobUrlFromChunks() {\n"
        // The blob holds the chunks as UTF-8: without the charset the page
        // would read them in the engine's default encoding.
        "  var blob = new Blob(ferraneHtmlChunks, {type: 'text/html;charset=utf-8'});\n"
        "  var url = URL.createObjectURL(blob);\n"
        "  console.log(url);\n"
        "  return url;\n"
        "}\n"
        "</script></head><body></body></html>";
    // Encoding the page keeps its newlines, quotes and angle brackets from being altered or
    // dropped when the URL is parsed.
    return "data:text/html;charset=utf-8," + PercentEncode(page);
  }();
  return url;
}

// HTML loaded here lives at a data or blob URL, so links within the page are handled by scrolling.
// A click on a link with href "#top" looks up the element with id "top", scrolls to it if there is
// one, and cancels the navigation in either case.
const std::string& WebViewProxyCore::AnchorScript() {
  static const std::string script =
      "<script>document.addEventListener('click', function (event) {\n"
      "  var element = event.target;\n"
      "  if (!element || element.tagName !== 'A') return;\n"
      "  var href = element.getAttribute('href');\n"
      "  if (!href || !href.startsWith('#')) return;\n"
      "  console.log('Intercepted ' + element.hash);\n"
      "  var target = document.getElementById(href.substring(1));\n"
      "  if (target) target.scrollIntoView();\n"
      "  event.preventDefault();\n"
      "});</script>";
  return script;
}

// The source runs inside a function, so its top-level declarations don't become globals of the
// page. The flag is set before it and the optional hook is called after it, so page code can
// either check the flag or be notified; the hook is reached only if the source did not throw.
std::string WebViewProxyCore::EmbeddingWrapper(const std::string& source) {
  return "window['isFerraneJsLoaded'] = true;\n(()=>{ " + source +
         " })();\nif (window['onFerraneJsLoaded']) window['onFerraneJsLoaded']();";
}

// Only stores its arguments; the web view itself comes into being in Init. Null settings mean the
// defaults, and others are copied frozen, so changes the caller makes later have no effect here.
WebViewProxyCore::WebViewProxyCore(std::shared_ptr<Broker> broker, wv::WebViewsServiceClient service,
                                   Ref<wv::WebViewSettings> settings,
                                   std::optional<ErasedEmbeddedJavascript> embeddedJs,
                                   JavascriptEmbeddingCallback embeddingCallback, UrlFilter urlFilter)
    : broker_(std::move(broker)),
      service_(std::move(service)),
      settings_(settings.isNull() ? Ref<wv::WebViewSettings>::DefaultInstance() : settings.frozenCopy()),
      embeddedJs_(std::move(embeddedJs)),
      embeddingCallback_(std::move(embeddingCallback)),
      urlFilter_(std::move(urlFilter)),
      titlePublisher_(ValuePublisher<StringValue>::Create()) {}

WebViewProxyCore::~WebViewProxyCore() = default;

// Init may fail halfway, with the event consumer registered and an accessor already made. Disposal
// then undoes those steps, and its own outcome is awaited but not looked at, so that the caller
// gets the original error.
toolkit::Future<void> WebViewProxyCore::Start(std::shared_ptr<WebViewProxyCore> self) {
  auto init = Init(self);
  auto outcome = co_await init.outcome();
  if (!outcome.ok()) {
    auto disposal = self->dispose();
    co_await disposal.outcome();
    outcome.error().rethrow();
  }
}

toolkit::Future<void> WebViewProxyCore::Init(std::shared_ptr<WebViewProxyCore> self) {
  // Callbacks stored in the proxy capture this weak pointer; a strong one would make the proxy own
  // itself.
  std::weak_ptr<WebViewProxyCore> weak = self;
  self->addChildDisposable(self->titlePublisher_);
  // A load still pending at disposal is answered, so that no caller waits forever.
  self->addDisposeCallback([weak] {
    if (auto proxy = weak.lock()) proxy->finishLoadingContent(wv::LoadContentStatusScope::INTERRUPTED);
  });
  self->driverWrapper_ = std::make_shared<DriverWrapper>(
      [weak] {
        auto proxy = weak.lock();
        return !proxy || proxy->isDisposalStarted();
      },
      toolkit::Future<DriverWrapper::Driver>::Failed(toolkit::StateError("The web view is not created yet.")));

  // 1. The creation-time script's accessor, a child of the proxy.
  if (self->embeddedJs_) {
    // The accessor is made with the world the script asked for. Its executor maps that to the
    // world actually used later, when a script is run.
    self->serviceAccessor_ = self->embeddedJs_->serviceAccessorFactory(
        self->broker_, self->executorFor(self->embeddedJs_->world, self->embeddedJs_->withoutIsolatedWorld));
    self->addChildDisposable(self->serviceAccessor_);
  }

  // 2. The proxy as the web view's event consumer.
  std::shared_ptr<Broker> broker = self->broker_;
  // Must precede the create request, which carries this handle: the web view sends its channel
  // messages and navigation questions to it.
  AnyRef consumer = broker->registerInstance(wv::WebViewEventConsumerDescriptor::instance(), self);
  Handle consumerHandle = UnwrapHandle(*consumer);
  // The callback captures the broker and the handle by value, so it needs nothing from the proxy
  // while that is being torn down.
  self->addDisposeCallback([broker, consumerHandle] { broker->unregisterInstance(consumerHandle); });

  // 3.-5. The create request.
  Ref<wv::CreateRequest> request;
  *request.mutate()->mutable_settings() = *self->settings_;
  if (!self->settings_->incognitomode()) {
    Log().warning(
        "Caller requested a non-incognito web view. Currently, only incognito mode is supported; continuing with "
        "incognito.");
    // As the warning says: the web view's storage goes with it.
    request.mutate()->mutable_settings()->set_incognitomode(true);
  }
  if (self->embeddedJs_) {
    // Checked before the service is called, so no web view is created for this error; Start
    // releases what was registered above.
    if (!self->settings_->enablejavascript()) {
      throw toolkit::ArgumentError("Javascript must be enabled if `embeddedJs` is specified.");
    }
    // The channels go out before the answer tells whether there is an isolated
    // world, and web views of the platform plugin add none later: an
    // isolated-world script names them in its own world. A web view without
    // isolated worlds knows no worlds of channels either and gives each to the
    // page, which is where a script that may run there then runs.
    for (const std::string& name : self->embeddedJs_->channelDispatcher->allChannels()) {
      wv::JavascriptChannelProto* channel = request.mutate()->add_javascriptchannels();
      channel->set_name(name);
      channel->set_world(self->embeddedJs_->world);
    }
    // Entered before the create call, so that a message sent while the page starts up finds its
    // dispatcher. Being the first entry also matters: the world is corrected through front()
    // further down.
    self->dispatchers_.push_back(Dispatcher{self->embeddedJs_->channelDispatcher, self->embeddedJs_->world});
  }
  request.mutate()->set_shouldinterceptnavigation(false);
  *request.mutate()->mutable_eventconsumer() = *consumer.as<wv::WebViewEventConsumerHandle>();

  // 6. Create.
  auto created = self->service_.create(request);
  Ref<wv::CreateResponse> response = co_await created;
  // ObtainDriver names the view by this handle, so it has to be stored before the driver is asked
  // for.
  self->viewHandle_ = Ref<ViewHandle>::Frozen(response->viewhandle());
  self->supportsPageScale_ = response->supportspagescale();
  // Must be set before worldOf is asked below, which decides by this flag whether an isolated
  // script moves to the main world.
  self->supportsIsolatedWorld_ = response->supportsisolatedworld();
  if (self->embeddedJs_) {
    // From here on the creation-time script is one of the world it runs in:
    // inline in HTML, embedded and answered there.
    const JavascriptWorld world = self->worldOf(self->embeddedJs_->world, self->embeddedJs_->withoutIsolatedWorld);
    if (world != self->embeddedJs_->world) {
      Log().info("The web view has no isolated script world; the page script runs in the main world.");
    }
    // The script and its dispatcher must agree on the world. Were only one changed, the script
    // would run in one world while the answers to its messages were evaluated in the other.
    self->embeddedJs_->world = world;
    self->dispatchers_.front().world = world;
  }

  // 7.-8. The driver, obtained in the background.
  self->driverWrapper_ = std::make_shared<DriverWrapper>(
      [weak] {
        auto proxy = weak.lock();
        return !proxy || proxy->isDisposalStarted();
      },
      ObtainDriver(self));
}

// Init starts this without awaiting it, so creation completes sooner and the wrapper holds the
// pending future. An error here therefore shows up in the driver operations and not in Start.
toolkit::Future<std::shared_ptr<wv::WebViewDriverClient>> WebViewProxyCore::ObtainDriver(
    std::shared_ptr<WebViewProxyCore> self) {
  Ref<wv::GetDriverRequest> request;
  *request.mutate()->mutable_viewhandle() = *self->viewHandle_;
  auto call = self->service_.getDriver(request);
  Ref<wv::GetDriverResponse> response = co_await call;
  auto driver = std::make_shared<wv::WebViewDriverClient>(
      wv::WebViewDriverClient::fromHandle(self->broker_, Ref<wv::WebViewDriverHandle>(response->handle())));
  // Registered before the subscription is attempted, so the driver is also released if subscribing
  // fails.
  self->addDisposeCallback([driver] { return Ignore(driver->requestDispose()); });
  std::weak_ptr<WebViewProxyCore> weak = self;
  OnMessage<wv::LoadingStatus> handler = [weak](const Ref<wv::LoadingStatus>& status) {
    if (auto proxy = weak.lock()) proxy->onLoadingStatus(status);
    return toolkit::MakeFuture();
  };
  // The driver is handed out only after the proxy listens to loading statuses. Otherwise a waiting
  // loadUrl could go out first, its finished status could be missed, and the load would stay
  // unanswered.
  auto subscription = driver->subscribeToLoadingStatusChannel(std::move(handler), self);
  co_await subscription;
  co_return driver;
}

// A finished page moves the pending load on, while the title is fetched again on every status,
// since it may change before the page is done.
void WebViewProxyCore::onLoadingStatus(const Ref<wv::LoadingStatus>& status) {
  std::shared_ptr<WebViewProxyCore> self = shared_from_this();
  // Neither is awaited; their failures reach nobody.
  if (status->state() == wv::FINISHED) {
    auto loaded = OnUrlLoaded(self, status->url());
    // The empty handler marks the outcome as taken note of; the status callback returns without
    // waiting for the work.
    loaded.onComplete([](const toolkit::Future<void>&) {});
  }
  auto title = PublishNewTitle(self);
  title.onComplete([](const toolkit::Future<void>&) {});
}

toolkit::Future<void> WebViewProxyCore::PublishNewTitle(std::shared_ptr<WebViewProxyCore> self) {
  // The publisher is captured instead of the proxy, since the handler needs nothing else.
  std::shared_ptr<ValuePublisher<StringValue>> publisher = self->titlePublisher_;
  auto published = self->driverWrapper_->publishNewTitle([publisher](std::string title) {
    Ref<StringValue> value;
    value.mutate()->set_value(std::move(title));
    return publisher->setValue(value);
  });
  co_await published;
}

// Moves a script to the main world only if it asked for an isolated one, the view has none, and
// the script allows the move. Without that permission the isolated world is returned unchanged,
// and evaluateJavascript then refuses it.
JavascriptWorld WebViewProxyCore::worldOf(JavascriptWorld world, WithoutIsolatedWorld withoutIsolatedWorld) const {
  if (world == kIsolatedWorld && !supportsIsolatedWorld_ &&
      withoutIsolatedWorld == WithoutIsolatedWorld::kRunsInMainWorld) {
    return kMainWorld;
  }
  return world;
}

std::shared_ptr<JavascriptExecutor> WebViewProxyCore::executorFor(JavascriptWorld world,
                                                                  WithoutIsolatedWorld withoutIsolatedWorld) {
  return std::make_shared<WorldExecutor>(weak_from_this(), world, withoutIsolatedWorld);
}

toolkit::Future<std::optional<std::string>> WebViewProxyCore::evaluateJavascript(std::string script,
                                                                                JavascriptWorld world) {
  // Refuses instead of falling back: a script that did not agree to share the page's world must
  // not end up there. The error comes through the future and is not thrown at the caller.
  if (world == kIsolatedWorld && !supportsIsolatedWorld_) {
    return toolkit::Future<std::optional<std::string>>::Failed(
        toolkit::UnsupportedError("Isolated script world is not supported by this web view."));
  }
  return driverWrapper_->evaluateJavascript(std::move(script), world);
}

toolkit::Future<std::optional<std::string>> WebViewProxyCore::evaluateJavascript(std::string script) {
  return evaluateJavascript(std::move(script), kMainWorld);
}

// Completes with no value if no script was given at creation. The world needs no mapping here,
// because Init has already replaced it with the one in use.
toolkit::Future<std::optional<std::string>> WebViewProxyCore::embedCreationTimeScript() {
  if (!embeddedJs_) return toolkit::MakeFuture(std::optional<std::string>());
  return evaluateJavascript(EmbeddingWrapper(embeddedJs_->source), embeddedJs_->world);
}

toolkit::Future<void> WebViewProxyCore::reload() { return driverWrapper_->reload(); }
toolkit::Future<bool> WebViewProxyCore::canGoBack() { return driverWrapper_->canGoBack(); }
toolkit::Future<bool> WebViewProxyCore::canGoForward() { return driverWrapper_->canGoForward(); }
toolkit::Future<void> WebViewProxyCore::setPageScale(float scale) { return driverWrapper_->setPageScale(scale); }
toolkit::Future<void> WebViewProxyCore::updateAutoMediaPlaybackPolicy(wv::AutoMediaPlaybackPolicy policy) {
  return driverWrapper_->updateAutoMediaPlaybackPolicy(policy);
}
toolkit::Future<void> WebViewProxyCore::goBack(bool embedAfterNavigation) {
  return navigateInHistory(embedAfterNavigation, true);
}
toolkit::Future<void> WebViewProxyCore::goForward(bool embedAfterNavigation) {
  return navigateInHistory(embedAfterNavigation, false);
}

// Without embedding, current_ stays as it is, and a page that matches no load is left to the
// embedding callback in OnUrlLoaded. With it, a load without a URL is put in place, so that the
// next finished page gets the creation-time script.
toolkit::Future<void> WebViewProxyCore::navigateInHistory(bool embedAfterNavigation, bool back) {
  // Capturing the bare pointer is sound because the wrapper runs this step before it returns and
  // does not store it.
  std::function<void()> historyStep = [this, embedAfterNavigation] {
    if (!embedAfterNavigation) return;
    // The load being replaced is answered first; once current_ is overwritten, nothing here could
    // reach its completer.
    finishLoadingContent(wv::LoadContentStatusScope::INTERRUPTED);
    current_ = LoadingContent::FromHistoryNavigation(hasEmbeddedJs());
  };
  return back ? driverWrapper_->goBack(historyStep) : driverWrapper_->goForward(historyStep);
}

toolkit::Future<void> WebViewProxyCore::subscribeToLoadingStatusChannel(OnMessage<wv::LoadingStatus> callback,
                                                                        std::shared_ptr<LifecycleHost> host) {
  // Without a host the proxy itself is used. The pointer shares ownership with the proxy but
  // points at its LifecycleHost base.
  if (!host) host = std::shared_ptr<LifecycleHost>(shared_from_this(), static_cast<LifecycleHost*>(this));
  return driverWrapper_->subscribeToLoadingStatusChannel(std::move(callback), std::move(host));
}

toolkit::Future<void> WebViewProxyCore::subscribeToDocumentTitleChannel(OnMessage<StringValue> callback,
                                                                        std::shared_ptr<LifecycleHost> host) {
  // Same default host as for loading statuses. Titles come from the proxy's own publisher, so
  // subscribing to them does not wait for the driver.
  if (!host) host = std::shared_ptr<LifecycleHost>(shared_from_this(), static_cast<LifecycleHost*>(this));
  return titlePublisher_->subscribe(broker_, std::move(callback), Ref<StringValue>(), std::move(host))
      .then([](const std::shared_ptr<SubscriptionImpl<StringValue>>&) {});
}

// Can be called at any time: with no load pending it does nothing, and a completer that is already
// answered is left alone. The load is taken out of current_ before it is answered, so code that
// runs on the answer can begin a new load without having it cleared.
void WebViewProxyCore::finishLoadingContent(LoadContentStatus status) {
  std::shared_ptr<LoadingContent> content = std::move(current_);
  current_ = nullptr;
  if (content && !content->completer.isCompleted()) content->completer.complete(Response(status));
}

// Gives the creation-time script as an element to put ahead of the HTML, so it runs before the
// page's own scripts. Nothing is returned if there is no script or it belongs to the isolated
// world.
std::optional<std::string> WebViewProxyCore::inlineScriptElement() const {
  // A script of the isolated world must never run in the page's own world; it
  // is evaluated once the page has finished instead.
  if (!hasEmbeddedJs() || embeddedJs_->world != kMainWorld) return std::nullopt;
  return "<script>" + EmbeddingWrapper(embeddedJs_->source) + "</script>";
}

// A URL wins if both a URL and HTML are set. Otherwise the order is creation-time script, anchor
// script, source HTML.
std::string WebViewProxyCore::urlFromContent(const wv::WebContent& content) const {
  if (content.has_url()) return content.url();
  if (!content.has_sourcehtml()) {
    throw toolkit::ArgumentError("Invalid argument", "Either content.url or content.sourceHtml must be set.",
                                 TextForm(content));
  }
  std::string html;
  if (std::optional<std::string> script = inlineScriptElement()) html += *script;
  // Left out when scripts are disabled. The creation-time script needs no such check, since Init
  // rejects one without JavaScript.
  if (settings_->enablejavascript()) html += AnchorScript();
  html += content.sourcehtml();
  // Base64 makes 4 characters of 3 bytes, so 300 bytes of scripts and HTML become 400 characters
  // plus the 22 of the prefix. LoadContent measures this longer form against its limit.
  return "data:text/html;base64," + absl::Base64Escape(html);
}

toolkit::Future<Ref<wv::LoadContentResponse>> WebViewProxyCore::loadContent(Ref<wv::WebContent> content) {
  return LoadContent(shared_from_this(), std::move(content));
}

// Takes the proxy as a shared pointer by value, which keeps it alive over the suspensions. Decides
// between a direct load and a chunked one and leaves the rest to StartLoadingContent.
toolkit::Future<Ref<wv::LoadContentResponse>> WebViewProxyCore::LoadContent(std::shared_ptr<WebViewProxyCore> self,
                                                                            Ref<wv::WebContent> content) {
  if (content.isNull()) throw toolkit::ArgumentError::NotNull("content");
  // The filter sees URLs only; HTML passed as source has no address to judge. A blocked request is
  // answered as interrupted before current_ is touched, so a load already running continues.
  if (content->has_url() && self->urlFilter_) {
    Ref<wv::LoadingRequest> request;
    request.mutate()->set_url(content->url());
    auto filtered = self->urlFilter_(request);
    wv::LoadingDecision decision = co_await filtered;
    if (decision == wv::LOADING_BLOCKED) {
      Log().info("Loading the URL was blocked by URL filter");
      co_return Response(wv::LoadContentStatusScope::INTERRUPTED);
    }
  }
  std::string url = self->urlFromContent(*content);
  // An isolated creation-time script is not inline in HTML: it is evaluated
  // when the page has finished.
  const bool evaluateAfterHtml = self->hasEmbeddedJs() && self->embeddedJs_->world != kMainWorld;
  // The whole data URL has been built by now, so the length includes the scripts and the encoding.
  // Only HTML can be sent in pieces, and only with JavaScript, because the pieces travel as script
  // calls.
  if (CodePoints(url) > kMaxUrlLength) {
    if (content->has_sourcehtml() && self->settings_->enablejavascript()) {
      std::vector<std::string> chunks;
      // The script elements go in as chunks of their own ahead of the HTML. The blob joins the
      // chunks in this order without separators, so a cut in the middle of a tag does no harm.
      chunks.push_back(AnchorScript());
      if (std::optional<std::string> script = self->inlineScriptElement()) chunks.push_back(*script);
      for (std::string& piece : CutAtCodePoints(content->sourcehtml(), kChunkSize)) chunks.push_back(std::move(piece));
      auto chunked = LoadingContent::Chunked(std::move(chunks));
      // The carrier page must not receive the creation-time script. For the blob page,
      // SendChunksToJs decides this again.
      chunked->embedJs = false;
      auto started = StartLoadingContent(self, std::move(chunked));
      co_return co_await started;
    }
    if (content->has_sourcehtml()) {
      throw toolkit::ArgumentError(
          "Source HTML is bigger than 49000 bytes. JavaScript must be enabled to load such a big content since it is "
          "done in chunks using the JS Blob API.");
    }
    // Just the first 25 code points go into the message, which keeps it short and avoids ending
    // inside a character.
    throw toolkit::ArgumentError("URL too long: " + url.substr(0, OffsetOfCodePoint(url, 0, 25)));
  }
  // A page loaded by URL cannot have the script inlined, so it is evaluated afterwards whichever
  // world it belongs to. For HTML a main-world script is already inline, and evaluating it too
  // would run it twice.
  const bool embedJs = content->has_url() ? self->hasEmbeddedJs() : evaluateAfterHtml;
  auto started = StartLoadingContent(self, LoadingContent::FromUrl(embedJs, std::move(url)));
  co_return co_await started;
}

// Answers the previous load, disposes what belonged to the previous page, then loads and waits for
// the completer. The answer comes from OnUrlLoaded or from whatever interrupts the load, not from
// the driver's reply.
toolkit::Future<Ref<wv::LoadContentResponse>> WebViewProxyCore::StartLoadingContent(
    std::shared_ptr<WebViewProxyCore> self, std::shared_ptr<LoadingContent> content) {
  self->finishLoadingContent(wv::LoadContentStatusScope::INTERRUPTED);
  std::vector<toolkit::Future<void>> disposals;
  for (const auto& accessor : self->onceAccessors_) disposals.push_back(accessor->dispose());
  // Emptied before the wait, so an accessor added while the old ones are being disposed is not
  // dropped from the list.
  self->onceAccessors_.clear();
  auto disposed = toolkit::WaitAll(std::move(disposals));
  co_await disposed;
  // Must be in place before loadUrl is called: the finished status may arrive before that call
  // returns, and OnUrlLoaded would then not recognise the page.
  self->current_ = content;
  auto loading = self->driverWrapper_->loadUrl(*content->url);
  co_await loading;
  // A disposed proxy hears of no page any more.
  if (self->isDisposalStarted()) self->finishLoadingContent(wv::LoadContentStatusScope::INTERRUPTED);
  // Read from this load and not from current_, which may by now be empty or hold the blob load
  // that shares the completer.
  auto answer = content->completer.future();
  co_return co_await answer;
}

// Handles three cases: a page the proxy loaded, recognised by its URL; the page after a history
// step, recognised by the flag; and a page it did not ask for, such as a followed link. The last
// answers no load, and the script is embedded there only if the callback says so.
toolkit::Future<void> WebViewProxyCore::OnUrlLoaded(std::shared_ptr<WebViewProxyCore> self, std::string url) {
  std::shared_ptr<LoadingContent> current = self->current_;
  // The URL is compared as text, and a history load has none, so it does not match here and relies
  // on its flag.
  const bool matches = current && current->url && *current->url == url;
  if (!matches && !(current && current->isHistoryNavigation)) {
    if (self->embeddingCallback_) {
      Ref<wv::JavascriptEmbeddingRequest> request;
      request.mutate()->set_url(url);
      auto asked = self->embeddingCallback_(request);
      wv::JavascriptEmbeddingDecision decision = co_await asked;
      if (decision == wv::JS_EMBEDDING_ENABLED) {
        Log().info("Embedding javascript requested by callback");
        auto embedded = self->embedCreationTimeScript();
        co_await embedded;
      }
    }
    co_return;
  }
  if (current->embedJs) {
    Log().info("Embedding javascript");
    auto embedded = self->embedCreationTimeScript();
    co_await embedded;
    // While the script ran, another load or a navigation may have taken over. Going on would then
    // report the newer load as finished.
    if (self->current_ != current) co_return;
  }
  // Without chunks the page is the one the caller wanted. With chunks it was only the carrier, and
  // the load stays open until the blob page has finished.
  if (!current->chunks) {
    self->finishLoadingContent(wv::LoadContentStatusScope::FINISHED);
    co_return;
  }
  auto sent = SendChunksToJs(self, current);
  co_await sent;
}

// Fills the carrier page, asks it for a blob URL and opens that. The completer moves to the blob's
// load, so the second finished status is what answers the caller.
toolkit::Future<void> WebViewProxyCore::SendChunksToJs(std::shared_ptr<WebViewProxyCore> self,
                                                      std::shared_ptr<LoadingContent> content) {
  // The chunking page is our own and runs in the page's world.
  for (const std::string& chunk : *content->chunks) {
    // Chunks go out one at a time, each awaited, because the page appends them as they arrive and
    // their order is the order of the document.
    auto added = self->driverWrapper_->evaluateJavascript("addJsChunk(" + JsonString(chunk) + ")", kMainWorld);
    co_await added;
    // A completed answer means that the load was interrupted meanwhile, so the remaining chunks
    // would go to a page nobody waits for.
    if (content->completer.isCompleted()) co_return;
  }
  auto generated = self->driverWrapper_->evaluateJavascript("generateBlobUrlFromChunks()", kMainWorld);
  std::optional<std::string> result = co_await generated;
  if (!result) {
    Log().warning("Failed to get blob url from chunks!");
    co_return;
  }
  // The result arrives as JSON, so a URL comes with quotes: "blob:x" in quotes is decoded to
  // blob:x. With exceptions off, bad input yields a discarded value, which the next check catches.
  nlohmann::json decoded = nlohmann::json::parse(*result, nullptr, /*allow_exceptions=*/false);
  if (decoded.is_discarded() || !decoded.is_string()) {
    Log().severe("Failed to decode blob url from json! " +
                 std::string(decoded.is_discarded() ? "not JSON: " : "not a text: ") + *result);
    co_return;
  }
  // Checked again after the last wait; installing the blob load now would replace whatever took
  // over.
  if (content->completer.isCompleted()) co_return;
  // A fresh load without chunks: when the blob page finishes, OnUrlLoaded takes the direct way and
  // answers as finished instead of sending chunks again.
  auto blob = std::make_shared<LoadingContent>();
  blob->completer = content->completer;
  blob->url = decoded.get<std::string>();
  // Only an isolated script is evaluated later, since a main-world one already travelled as a
  // chunk.
  blob->embedJs = self->hasEmbeddedJs() && self->embeddedJs_->world != kMainWorld;
  // Set before the load is requested, because OnNavigation lets the blob URL through by comparing
  // it with current_.
  self->current_ = blob;
  // Goes to the driver directly: StartLoadingContent would first answer the pending load as
  // interrupted, and that is the very one being continued.
  auto loading = self->driverWrapper_->loadUrl(*blob->url);
  co_await loading;
}

toolkit::Future<std::shared_ptr<LifecycleHost>> WebViewProxyCore::embedErasedJavascriptOnce(
    ErasedEmbeddedJavascript script) {
  return EmbedOnce(shared_from_this(), std::move(script));
}

// Adds a script to the page that is open now. Channels come first, then their dispatcher, then the
// script, so that the script can send a message from its first line on and have it answered.
toolkit::Future<std::shared_ptr<LifecycleHost>> WebViewProxyCore::EmbedOnce(std::shared_ptr<WebViewProxyCore> self,
                                                                          ErasedEmbeddedJavascript script) {
  if (!self->settings_->enablejavascript()) {
    throw toolkit::ArgumentError("Javascript must be enabled to embed Javascript.");
  }
  // Everything of the script goes to the world it runs in on this web view.
  const JavascriptWorld world = self->worldOf(script.world, script.withoutIsolatedWorld);
  // evaluateJavascript would refuse this as well, but only after the channels had been added to
  // the web view.
  if (world == kIsolatedWorld && !self->supportsIsolatedWorld_) {
    throw toolkit::UnsupportedError("Isolated script world is not supported by this web view.");
  }
  std::vector<std::string> channels = script.channelDispatcher->allChannels();
  if (!channels.empty()) {
    Ref<wv::AddJavascriptChannelsRequest> request;
    for (const std::string& name : channels) {
      wv::JavascriptChannelProto* channel = request.mutate()->add_javascriptchannels();
      channel->set_name(name);
      channel->set_world(world);
    }
    auto added = self->driverWrapper_->addJavascriptChannels(request);
    co_await added;
    // The world is stored with the dispatcher, because the answers to its messages must be
    // evaluated where the script runs.
    self->dispatchers_.push_back(Dispatcher{script.channelDispatcher, world});
  }
  auto embedded = self->evaluateJavascript(EmbeddingWrapper(script.source), world);
  co_await embedded;
  std::shared_ptr<LifecycleHost> accessor =
      script.serviceAccessorFactory(self->broker_, self->executorFor(world, script.withoutIsolatedWorld));
  // Remembered so that the next content load disposes it; the accessor is tied to a script that
  // goes away with the page.
  self->onceAccessors_.push_back(accessor);
  co_return accessor;
}

toolkit::Future<void> WebViewProxyCore::onJavascriptChannelMessage(CalleeContext&,
                                                                  Ref<wv::JavascriptChannelMessageRequest> request) {
  return OnChannelMessage(shared_from_this(), std::move(request));
}

toolkit::Future<void> WebViewProxyCore::OnChannelMessage(std::shared_ptr<WebViewProxyCore> self,
                                                        Ref<wv::JavascriptChannelMessageRequest> request) {
  if (self->isDisposalStarted()) {
    Log().warning("Ignoring onJavascriptChannelMessage when disposed.");
    co_return;
  }
  // The reference stays valid over the suspension below, because the coroutine holds the request
  // by value.
  const std::string& name = request->channelname();
  // Searched from the newest entry back: if two scripts use the same channel name, the one
  // embedded last receives the message.
  auto found = std::find_if(self->dispatchers_.rbegin(), self->dispatchers_.rend(), [&name](const Dispatcher& d) {
    std::vector<std::string> channels = d.dispatcher->allChannels();
    return std::find(channels.begin(), channels.end(), name) != channels.end();
  });
  if (found == self->dispatchers_.rend()) throw toolkit::ArgumentError("Unknown javascript channel: " + name);
  // The dispatcher is passed as a copy. A script embedded while the method runs may grow the list,
  // and an iterator or reference into it would then dangle.
  auto called = CallAndResolve(self, *found, request);
  auto outcome = co_await called.outcome();
  // A failing method is logged and the message still counts as handled, whereas an unknown channel
  // is reported to the sender as an error.
  if (!outcome.ok()) {
    Log().severe("Failed to call method: " + outcome.error().text() + "\n" + outcome.error().stackTrace.toString());
  }
}

toolkit::Future<void> WebViewProxyCore::CallAndResolve(std::shared_ptr<WebViewProxyCore> self, Dispatcher dispatcher,
                                                      Ref<wv::JavascriptChannelMessageRequest> request) {
  auto called = dispatcher.dispatcher->callMethod(request->channelname(), request->jsoncontent());
  JavascriptChannelMessageResponse response = co_await called;
  // A message without a resolver has no promise to settle. The name comes
  // from the page: it enters the script only as a JSON string.
  if (response.resolvePromiseName.empty()) co_return;
  // Resolver functions live on the window of the world that sent the message, hence the
  // dispatcher's world. For the name r1 the script is window["r1"](null): the promise is settled,
  // but carries no value.
  auto resolved =
      self->evaluateJavascript("window[" + JsonString(response.resolvePromiseName) + "](null)", dispatcher.world);
  co_await resolved;
}

toolkit::Future<Ref<wv::NavigationResponse>> WebViewProxyCore::onNavigation(CalleeContext&,
                                                                           Ref<wv::NavigationRequest> request) {
  return OnNavigation(shared_from_this(), std::move(request));
}

// Decides whether the page may go to a URL. A permitted navigation of the main frame replaces the
// page a pending load was waiting for, so that load is answered as interrupted; one in a subframe
// leaves it alone.
toolkit::Future<Ref<wv::NavigationResponse>> WebViewProxyCore::OnNavigation(std::shared_ptr<WebViewProxyCore> self,
                                                                           Ref<wv::NavigationRequest> request) {
  Log().info("onNavigation url=" + redact(request->url()));
  Ref<wv::NavigationResponse> response;
  const std::string& url = request->url();
  // The second step of a chunked load, started by SendChunksToJs. It must return here: further
  // down, the filter would be asked about a URL the caller does not know, and the load would be
  // interrupted by its own navigation.
  if (url.rfind(kBlobPrefix, 0) == 0 && self->current_ && self->current_->url == url) {
    response.mutate()->set_decision(wv::NAVIGATE);
    co_return response;
  }
  if (self->urlFilter_) {
    Ref<wv::LoadingRequest> loading;
    loading.mutate()->set_url(url);
    auto filtered = self->urlFilter_(loading);
    wv::LoadingDecision decision = co_await filtered;
    if (decision == wv::LOADING_BLOCKED) {
      Log().info("Navigating the URL was blocked by URL filter");
      // The page stays where it is, so the pending load, if there is one, is left untouched.
      response.mutate()->set_decision(wv::PREVENT);
      co_return response;
    }
  }
  // No other source of navigation decisions is configured: the page may go.
  if (request->isformainframe()) self->finishLoadingContent(wv::LoadContentStatusScope::INTERRUPTED);
  response.mutate()->set_decision(wv::NAVIGATE);
  co_return response;
}

}  // namespace ferrane::web_view
