/*
 * Shows a browser page inside the element tree: the element's state makes a WebViewHost, the host
 * asks the current backend for a page, and a render box paints the page's snapshots and turns taps
 * into clicks. The page arrives later, so the host keeps the newest parameters and size until
 * then, while controller calls wait on the same future. Disposing the host silences its callbacks
 * and makes later controller calls fail. A host must be owned by a shared_ptr and started before a
 * controller uses it, since start() sets the future those calls await.
 */
#include "platform/toolkit/webview/web_view.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <mutex>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/webview/web_view_backend.h"
#include "platform/toolkit/widgets/binding.h"

namespace toolkit::webview {

namespace {

const Logger& Log() { return Logger::Get("web_view"); }

// How far a pointer may move between down and up and still be a tap.
constexpr double kTapSlop = 18.0;

// Guards gBackend, which stays null until a backend is set or first asked for.
std::mutex gBackendMutex;
std::shared_ptr<WebViewBackend> gBackend;
std::atomic<bool> gSurfaceBased{false};

// Whether `url` starts with a scheme: a letter, then letters, digits, "+",
// "-" or ".", then ":".
bool HasScheme(const std::string& url) {
  // The cast matters: isalpha and isalnum are undefined for negative char values, which non-ASCII
  // bytes can be.
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (char c : url) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Reduces the parameters to what a page has to be told. Handlers are left out: channels keep name
// and world, the navigation delegate only whether one is set. Swapping one callback for another
// therefore gives equal settings and needs no call to the page.
WebViewSettings SettingsOf(const PlatformWebView::Params& params) {
  WebViewSettings settings{
      .javascriptMode = params.javascriptMode,
      .channels = {},
      .hasNavigationDelegate = static_cast<bool>(params.navigationDelegate),
      .userAgent = params.userAgent,
      .zoomEnabled = params.zoomEnabled,
      .gestureNavigationEnabled = params.gestureNavigationEnabled,
      .debuggingEnabled = params.debuggingEnabled,
      .allowsInlineMediaPlayback = params.allowsInlineMediaPlayback,
  };
  for (const auto& channel : params.javascriptChannels) settings.channels.push_back({channel.name, channel.world});
  return settings;
}

}  // namespace

std::string ToString(WebResourceErrorType type) {
  // Indexed by the enum's value, so the order must match WebResourceErrorType exactly: kConnect is
  // 2 and gives "connect". A new enum value needs its name at the same position.
  static const char* const kNames[] = {
      "authentication", "badUrl", "connect", "failedSslHandshake", "file", "fileNotFound", "hostLookup", "io",
      "proxyAuthentication", "redirectLoop", "timeout", "tooManyRequests", "unknown", "unsafeResource",
      "unsupportedAuthScheme", "unsupportedScheme", "webContentProcessTerminated", "webViewInvalidated",
      "javaScriptExceptionOccurred", "javaScriptResultTypeIsUnsupported"};
  auto index = static_cast<size_t>(type);
  // A value cast from outside the enum gives "unknown" instead of reading past the table.
  return index < std::size(kNames) ? kNames[index] : "unknown";
}

// Hands back the replaced backend, so a caller can restore it later. Passing null makes the next
// CurrentWebViewBackend() install the engine's backend.
std::shared_ptr<WebViewBackend> SetWebViewBackend(std::shared_ptr<WebViewBackend> backend) {
  std::lock_guard<std::mutex> lock(gBackendMutex);
  std::shared_ptr<WebViewBackend> previous = std::move(gBackend);
  gBackend = std::move(backend);
  return previous;
}

// The lock covers only the lookup. The returned reference does not own the backend, so somebody
// must still hold it if it is swapped out during a call.
WebViewBackend& CurrentWebViewBackend() {
  std::lock_guard<std::mutex> lock(gBackendMutex);
  if (!gBackend) gBackend = EngineWebViewBackend();
  return *gBackend;
}

// ---------------------------------------------------------------- host

// WebViewHost: the page of one mounted element, the element's current
// parameters and the render box that shows the page.
class WebViewHost final : public WebViewPageClient, public std::enable_shared_from_this<WebViewHost> {
 public:
  explicit WebViewHost(PlatformWebView::Params params) : params_(std::move(params)) {}

  // Called once, on a host already held by a shared_ptr, because weak_from_this() gives an empty
  // pointer otherwise.
  void start(Size size, double ratio) {
    size_ = size;
    ratio_ = ratio;
    WebViewCreation creation{.settings = SettingsOf(params_),
                             .initialMediaPlaybackPolicy = params_.initialMediaPlaybackPolicy,
                             .initialCookies = params_.initialCookies,
                             .initialUrl = params_.initialUrl,
                             .size = size,
                             .devicePixelRatio = ratio};
    try {
      pageFuture_ = CurrentWebViewBackend().createPage(creation, this);
    } catch (...) {
      // A throw while creating becomes a failed future, so it is reported the same way as a
      // failure that comes later: logged in pageArrived() and rethrown by page().
      pageFuture_ = Future<std::shared_ptr<WebViewPage>>::Failed(AsyncError::Current());
    }
    // Waiting for the page does not keep the host alive. If the host is gone by then, nobody else
    // would own the new page, so the callback closes it.
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    pageFuture_.onComplete([weak](const Future<std::shared_ptr<WebViewPage>>& done) {
      auto self = weak.lock();
      if (!self) {
        if (done.hasValue() && done.value()) done.value()->close();
        return;
      }
      self->pageArrived(done);
    });
  }

  void update(PlatformWebView::Params params) {
    WebViewSettings before = SettingsOf(params_);
    params_ = std::move(params);
    WebViewSettings after = SettingsOf(params_);
    // Without a page the new parameters are just stored; pageArrived() compares and sends them.
    if (page_ && !(before == after)) page_->updateSettings(after);
  }

  // Remembers the size even before the page exists, and skips the page call when neither size nor
  // ratio changed.
  void resize(Size size, double ratio) {
    if (size == size_ && ratio == ratio_) return;
    size_ = size;
    ratio_ = ratio;
    if (page_) page_->resize(size, ratio);
  }

  void click(Offset position) {
    if (page_ && !disposed_) page_->click(position);
  }

  void dispose() {
    if (disposed_) return;
    // Set before close(), so that events the page reports while closing no longer reach the app's
    // callbacks.
    disposed_ = true;
    if (page_) page_->close();
    page_.reset();
  }

  bool disposed() const { return disposed_; }
  const PlatformWebView::Params& params() const { return params_; }
  const Image* snapshot() const { return page_ ? page_->snapshot() : nullptr; }
  // Held weakly because the render box owns the host; a strong pointer back would keep both alive
  // forever.
  void setRenderBox(std::weak_ptr<RenderObject> box) { box_ = std::move(box); }

  // The page once it exists; a StateError after dispose() or when it could
  // not be made.
  Future<std::shared_ptr<WebViewPage>> page() {
    // Keeps the host alive while this coroutine is suspended, since its members are read again
    // afterwards.
    auto self = shared_from_this();
    CheckAlive();
    auto outcome = co_await pageFuture_.outcome();
    if (!outcome.ok()) {
      throw StateError("The web view's page could not be made: " + outcome.error().text());
    }
    // Checked again because the element may have been removed during the wait.
    CheckAlive();
    co_return outcome.value();
  }

  void CheckAlive() const {
    if (disposed_) throw StateError("The web view was removed from the element tree");
  }

  // ---- WebViewPageClient
  void onPageStarted(const std::string& url) override {
    if (!disposed_ && params_.onPageStarted) params_.onPageStarted(url);
  }
  void onPageFinished(const std::string& url) override {
    if (!disposed_ && params_.onPageFinished) params_.onPageFinished(url);
  }
  void onWebResourceError(const WebResourceError& error) override {
    if (!disposed_ && params_.onWebResourceError) params_.onWebResourceError(error);
  }
  void onChannelMessage(const std::string& channel, const std::string& message,
                        const MessageSource& source) override {
    // Messages from frames below the top one are dropped.
    if (disposed_ || !source.topFrame) return;
    for (const auto& c : params_.javascriptChannels) {
      // Name and world must both match, so equal names in different worlds are separate channels.
      // The current parameters are searched, so a message for a channel removed meanwhile is
      // ignored.
      if (c.name == channel && c.world == source.world) {
        if (c.onMessageReceived) c.onMessageReceived(JavascriptMessage{message});
        return;
      }
    }
  }
  Future<NavigationDecision> onNavigationRequest(const NavigationRequest& request) override {
    return AskDelegate(shared_from_this(), request);
  }
  void onSnapshot() override {
    // Only asks for a repaint; paint() then fetches the image through snapshot(). With no render
    // box yet, the box's first paint picks it up.
    if (auto box = box_.lock()) box->markNeedsPaint();
  }

 private:
  // Takes the host and request by value: the coroutine's frame then owns both while the delegate's
  // answer is pending, whatever the caller does with its own.
  static Future<NavigationDecision> AskDelegate(std::shared_ptr<WebViewHost> self, NavigationRequest request) {
    // A copy, so an update() that replaces the parameters during the wait does not destroy the
    // delegate being run.
    NavigationDelegate delegate = self->params_.navigationDelegate;
    if (self->disposed_ || !delegate) co_return NavigationDecision::kNavigate;
    Future<NavigationDecision> answer;
    try {
      answer = delegate(request);
    } catch (...) {
      // Turns a delegate that throws at once into a failed answer, so both kinds of failure are
      // logged below and let the navigation go on.
      answer = Future<NavigationDecision>::Failed(AsyncError::Current());
    }
    auto outcome = co_await answer.outcome();
    if (outcome.ok()) co_return outcome.value();
    Log().severe("Navigation delegate failed; navigating to " + request.url, outcome.error().text());
    co_return NavigationDecision::kNavigate;
  }

  void pageArrived(const Future<std::shared_ptr<WebViewPage>>& done) {
    if (done.hasError()) {
      Log().severe("The web view's page could not be made", done.error().text());
      return;
    }
    auto page = done.value();
    // The element can be removed while its page is being made; dispose() had no page to close
    // then, so it is closed here.
    if (disposed_) {
      page->close();
      return;
    }
    page_ = page;
    WebViewSettings settings = SettingsOf(params_);
    // Catches up with parameter changes made during creation, which update() could not deliver.
    if (!(settings == createdWith_)) page_->updateSettings(settings);
    // Creation starts with an empty size, so a layout that finished before the page arrived is
    // passed on here.
    page_->resize(size_, ratio_);
  }

  PlatformWebView::Params params_;
  // The settings the page is created with, kept for the comparison in pageArrived(). Must stay
  // declared after params_, because members are initialised in declaration order.
  WebViewSettings createdWith_ = SettingsOf(params_);
  Future<std::shared_ptr<WebViewPage>> pageFuture_;
  std::shared_ptr<WebViewPage> page_;
  std::weak_ptr<RenderObject> box_;
  Size size_;
  double ratio_ = 1.0;
  bool disposed_ = false;
};

// ---------------------------------------------------------------- controller

namespace {

using PageRef = std::shared_ptr<WebViewPage>;

// Waits for the page, then runs fn on it. The frame holds its own reference to the page, so a
// dispose() during the call does not destroy it. fn must capture its arguments by value, since it
// may run long after the controller method returned.
template <class T, class F>
Future<T> OnPage(std::shared_ptr<WebViewHost> host, F fn) {
  PageRef page = co_await host->page();
  if constexpr (std::is_void_v<T>) {
    co_await fn(*page);
  } else {
    co_return co_await fn(*page);
  }
}

Future<void> LoadUrl(std::shared_ptr<WebViewHost> host, std::string url) {
  // Comes before the URL check, so a removed view reports StateError even for a malformed URL.
  host->CheckAlive();
  if (!HasScheme(url)) throw ArgumentError("Missing scheme in URL string: \"" + url + "\"");
  PageRef page = co_await host->page();
  co_await page->loadUrl(url);
}

Future<std::string> Evaluate(std::shared_ptr<WebViewHost> host, std::string script, ScriptWorld world) {
  host->CheckAlive();
  auto disabled = [&] { return host->params().javascriptMode == JavascriptMode::kDisabled; };
  if (disabled()) throw StateError("JavaScript is disabled in this web view");
  PageRef page = co_await host->page();
  // Asked twice because an update may disable JavaScript while the page is awaited; the first
  // check fails early without waiting.
  if (disabled()) throw StateError("JavaScript is disabled in this web view");
  co_return co_await page->evaluateJavascript(script, world);
}

Future<std::string> Title(std::shared_ptr<WebViewHost> host) {
  PageRef page = co_await host->page();
  std::optional<std::string> title = co_await page->getTitle();
  // A missing title and an empty one are reported alike.
  if (!title || title->empty()) throw StateError("The page has no title");
  co_return *title;
}

}  // namespace

Future<void> WebViewController::loadUrl(const std::string& url) const { return LoadUrl(host_, url); }
Future<void> WebViewController::reload() const {
  return OnPage<void>(host_, [](WebViewPage& p) { return p.reload(); });
}
Future<void> WebViewController::goBack() const {
  return OnPage<void>(host_, [](WebViewPage& p) { return p.goBack(); });
}
Future<void> WebViewController::goForward() const {
  return OnPage<void>(host_, [](WebViewPage& p) { return p.goForward(); });
}
Future<bool> WebViewController::canGoBack() const {
  return OnPage<bool>(host_, [](WebViewPage& p) { return p.canGoBack(); });
}
Future<bool> WebViewController::canGoForward() const {
  return OnPage<bool>(host_, [](WebViewPage& p) { return p.canGoForward(); });
}
Future<std::string> WebViewController::getTitle() const { return Title(host_); }
Future<void> WebViewController::clearCache() const {
  return OnPage<void>(host_, [](WebViewPage& p) { return p.clearCache(); });
}
Future<std::string> WebViewController::evaluateJavascript(const std::string& script, const ScriptWorld& world) const {
  return Evaluate(host_, script, world);
}
Future<std::string> WebViewController::addDocumentStartScript(const std::string& source,
                                                              const ScriptWorld& world) const {
  return OnPage<std::string>(host_, [source, world](WebViewPage& p) { return p.addDocumentStartScript(source, world); });
}
Future<void> WebViewController::removeDocumentStartScript(const std::string& id) const {
  return OnPage<void>(host_, [id](WebViewPage& p) { return p.removeDocumentStartScript(id); });
}
Future<void> WebViewController::refreshSnapshot() const {
  return OnPage<void>(host_, [](WebViewPage& p) { return p.refreshSnapshot(); });
}

// Goes to the backend rather than a page, so no web view has to be mounted.
Future<bool> WebViewCookieManager::clearCookies() { return CurrentWebViewBackend().clearCookies(); }

Future<void> WebViewCacheManager::clearCache() { return CurrentWebViewBackend().clearCache(); }

// ---------------------------------------------------------------- element

namespace {

class RenderWebView final : public RenderBox {
 public:
  explicit RenderWebView(std::shared_ptr<WebViewHost> host, double ratio) : host_(std::move(host)), ratio_(ratio) {}

  void setHost(std::shared_ptr<WebViewHost> host, double ratio) {
    host_ = std::move(host);
    ratio_ = ratio;
    // A new host does not know this box yet; without this its snapshots would not trigger a
    // repaint.
    host_->setRenderBox(weak_from_this());
    // A rebuild need not cause a new layout, so a changed pixel ratio is passed on here. Before
    // the first layout there is no size to send; performResize() does it then.
    if (hasSize()) host_->resize(size(), ratio_);
    markNeedsPaint();
  }

  void paint(PaintingContext& context, Offset offset) override {
    const Image* image = host_->snapshot();
    // Nothing is drawn until the first snapshot. The size check also keeps the scale below from
    // dividing by zero.
    if (!image || image->width() <= 0 || image->height() <= 0) return;
    Canvas& canvas = context.canvas();
    canvas.save();
    // Clips before translating, because the rectangle is given in the parent's coordinates.
    canvas.clipRect(Rect::FromOffsetSize(offset, size()));
    canvas.translate(offset.dx, offset.dy);
    // Fits the snapshot's pixels to the box: an 800 x 600 image in a 400 x 300 box is scaled by
    // 0.5.
    canvas.scale(size().width / image->width(), size().height / image->height());
    canvas.drawImage(*image, {0, 0});
    canvas.restore();
  }

  // Reports a tap on release, if the pointer stayed near its down position. One pointer is
  // tracked: a second finger going down takes over, and the first one's release is ignored.
  void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
    if (event.isDown()) {
      down_ = event.localPosition;
      pointer_ = event.pointer;
    } else if (event.isUp() && pointer_ == event.pointer) {
      pointer_ = -1;
      Offset d = event.localPosition - *down_;
      // Straight-line distance in local coordinates: a move of (10, 14) is about 17.2 and clicks,
      // (15, 10) is about 18.03 and does not.
      if (std::hypot(d.dx, d.dy) <= kTapSlop) host_->click(event.localPosition);
    } else if (event.isCancel()) {
      // Not tied to a pointer id: a cancel from any pointer drops the pending tap.
      pointer_ = -1;
    }
  }

 protected:
  // The size follows from the constraints alone, so performResize() does the work and
  // performLayout() stays empty.
  bool sizedByParent() const override { return true; }
  void performResize() override {
    // Takes all the space offered, so the parent must give bounded constraints.
    setSize(constraints().biggest());
    host_->setRenderBox(weak_from_this());
    host_->resize(size(), ratio_);
  }
  void performLayout() override {}
  // The whole area takes pointer events, even before there is a snapshot to show.
  bool hitTestSelf(Offset) override { return true; }

 private:
  std::shared_ptr<WebViewHost> host_;
  double ratio_;
  std::optional<Offset> down_;
  int pointer_ = -1;
};

class WebViewSurface final : public LeafRenderObjectComponent {
 public:
  WebViewSurface(std::shared_ptr<WebViewHost> host, double ratio) : host_(std::move(host)), ratio_(ratio) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_shared<RenderWebView>(host_, ratio_);
  }
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    // The cast holds because createRenderObject() makes this same type.
    static_cast<RenderWebView&>(renderObject).setHost(host_, ratio_);
  }

 private:
  std::shared_ptr<WebViewHost> host_;
  double ratio_;
};

class PlatformWebViewState final : public StateOf<PlatformWebView> {
 public:
  void initState() override {
    host_ = std::make_shared<WebViewHost>(component().params());
    double ratio = 1.0;
    if (Binding* binding = Binding::instanceOrNull()) ratio = binding->window().devicePixelRatio();
    // The real size is not known before layout; performResize() sends it through resize().
    host_->start(Size(), ratio);
    auto callback = component().params().onWebViewCreated;
    if (callback) {
      std::weak_ptr<WebViewHost> weak = host_;
      // The callback runs after initState() has returned, and not at all if the view was removed
      // first. The page may still be pending then; controller calls simply wait for it.
      ScheduleMicrotask([weak, callback] {
        if (auto host = weak.lock(); host && !host->disposed()) callback(WebViewController(host));
      });
    }
  }
  // Initial URL, cookies and media policy are read only in start(), so changing them here loads or
  // sets nothing.
  void didUpdateComponent(const Component&) override { host_->update(component().params()); }
  void dispose() override { host_->dispose(); }
  ComponentRef build(BuildContext&) override {
    // Read again on each build, so a changed ratio travels through the surface and setHost() to
    // the page.
    double ratio = 1.0;
    if (Binding* binding = Binding::instanceOrNull()) ratio = binding->window().devicePixelRatio();
    return Make<WebViewSurface>(host_, ratio);
  }

 private:
  std::shared_ptr<WebViewHost> host_;
};

}  // namespace

std::unique_ptr<State> PlatformWebView::createState() const { return std::make_unique<PlatformWebViewState>(); }

void PlatformWebView::useSurfaceBasedWebView(bool enabled) { gSurfaceBased = enabled; }
bool PlatformWebView::surfaceBasedWebView() { return gSurfaceBased; }

}  // namespace toolkit::webview
