// dockui/client/web_view/web_view_proxy.h
//
// The feature's side of one web view:
// - WebViewProxy: what a feature holds for a page it shows: the view handle (to
//   show through a portal) and the page operations.
// - WebViewProxyImpl<T>: creates the web view through the web-views service,
//   obtains its driver in the background and drives the page through it. T is
//   the service accessor of the creation-time page script. On top of the
//   driver it adds content loads that answer when their page has finished (or
//   was replaced: INTERRUPTED), HTML too large for a data: URL sent in chunks
//   into a blob: URL, page scripts with their channels, a URL filter, the
//   document title as a published value, and every operation skipped with a
//   warning once the proxy is disposed.
//
// Everything runs on the isolate's event loop. Driver operations issued before
// the driver is obtained wait for it; when obtaining it failed, they fail with
// that error (create itself does not).
//
// Example:
//   auto proxy = co_await WebViewProxyImpl<NotesEmbeddedJsServiceAccessor>::create(
//       broker, WebViewsServiceClient(broker), settings, script);
//   auto loaded = co_await proxy->loadContent(WebContentOfUrl("https://example.org/"));
//   // loaded->status() == FINISHED once the page reported FINISHED for that URL
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/client/web_view/embedded_javascript.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/client/core/portals/portals.pb.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"
#include "orrindale/ferrane/services/web_view/web_content.pb.h"
#include "orrindale/ferrane/services/web_view/web_view.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::web_view {

namespace wv = ::orrindale::ferrane::services::web_view;
using ViewHandle = ::orrindale::ferrane::client::core::portals::ViewHandle;
using LoadContentStatus = wv::LoadContentStatusScope::LoadContentStatus;

// An asynchronous answer of the app to the page.
using JavascriptEmbeddingCallback =
    std::function<toolkit::Future<wv::JavascriptEmbeddingDecision>(Ref<wv::JavascriptEmbeddingRequest>)>;
using UrlFilter = std::function<toolkit::Future<wv::LoadingDecision>(Ref<wv::LoadingRequest>)>;

// A page script without its accessor type.
struct ErasedEmbeddedJavascript {
  std::string source;
  ServiceAccessorFactory<LifecycleHost> serviceAccessorFactory;
  std::shared_ptr<JavascriptChannelDispatcher> channelDispatcher;
  JavascriptWorld world = kMainWorld;
  WithoutIsolatedWorld withoutIsolatedWorld = WithoutIsolatedWorld::kRefused;
};

template <class T>
ErasedEmbeddedJavascript Erase(const EmbeddedJavascript<T>& script) {
  ServiceAccessorFactory<T> factory = script.serviceAccessorFactory();
  return ErasedEmbeddedJavascript{
      script.source(),
      [factory](std::shared_ptr<Broker> broker, std::shared_ptr<JavascriptExecutor> executor) {
        return std::shared_ptr<LifecycleHost>(factory(std::move(broker), std::move(executor)));
      },
      script.channelDispatcher(), script.world(), script.withoutIsolatedWorld()};
}

class WebViewProxy : public virtual Disposable {
 public:
  // The web view's view.
  virtual const Ref<ViewHandle>& viewHandle() const = 0;
  // Whether setPageScale works on this web view.
  virtual bool supportsPageScale() const = 0;
  // Whether scripts can run in the isolated world; when not, every isolated
  // evaluation fails with an UnsupportedError (code 12) and sends nothing, and
  // an isolated-world script runs in the main world when it says it may
  // (WithoutIsolatedWorld::kRunsInMainWorld), else not at all.
  virtual bool supportsIsolatedWorld() const = 0;

  // Loads a URL or HTML; answers FINISHED when the page has finished loading,
  // INTERRUPTED when a later load or navigation took its place, when a URL
  // filter blocked the URL, or when the proxy was disposed first.
  [[nodiscard]] virtual toolkit::Future<Ref<wv::LoadContentResponse>> loadContent(Ref<wv::WebContent> content) = 0;
  [[nodiscard]] virtual toolkit::Future<void> reload() = 0;
  // With `embedAfterNavigation`, a pending load is interrupted and the page that
  // the navigation reaches gets the creation-time script.
  [[nodiscard]] virtual toolkit::Future<void> goBack(bool embedAfterNavigation) = 0;
  [[nodiscard]] virtual toolkit::Future<void> goForward(bool embedAfterNavigation) = 0;
  [[nodiscard]] virtual toolkit::Future<bool> canGoBack() = 0;
  [[nodiscard]] virtual toolkit::Future<bool> canGoForward() = 0;
  [[nodiscard]] virtual toolkit::Future<void> setPageScale(float scale) = 0;
  [[nodiscard]] virtual toolkit::Future<void> updateAutoMediaPlaybackPolicy(wv::AutoMediaPlaybackPolicy policy) = 0;
  // The script's value as the page reports it (JSON text for values), or none
  // once the proxy is disposed.
  [[nodiscard]] virtual toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script,
                                                                                     JavascriptWorld world) = 0;
  // Embeds `script` into the current page only: the next content load disposes
  // its accessor.
  template <class S>
  [[nodiscard]] toolkit::Future<std::shared_ptr<S>> embedJavascriptOnce(const EmbeddedJavascript<S>& script) {
    return embedErasedJavascriptOnce(Erase(script)).then([](const std::shared_ptr<LifecycleHost>& accessor) {
      return std::dynamic_pointer_cast<S>(accessor);
    });
  }
  // Delivers the driver's loading events until `host` (the proxy when null) is disposed.
  [[nodiscard]] virtual toolkit::Future<void> subscribeToLoadingStatusChannel(
      OnMessage<wv::LoadingStatus> callback, std::shared_ptr<LifecycleHost> host = nullptr) = 0;
  // Delivers the document title, republished on every loading event, until
  // `host` (the proxy when null) is disposed.
  [[nodiscard]] virtual toolkit::Future<void> subscribeToDocumentTitleChannel(
      OnMessage<google::protobuf::StringValue> callback, std::shared_ptr<LifecycleHost> host) = 0;

  [[nodiscard]] virtual toolkit::Future<std::shared_ptr<LifecycleHost>> embedErasedJavascriptOnce(
      ErasedEmbeddedJavascript script) = 0;
};

// WebViewProxyCore
//
// Everything of WebViewProxyImpl that does not depend on the accessor type.
class WebViewProxyCore : public WebViewProxy,
                         public LifecycleHost,
                         public wv::WebViewEventConsumer,
                         public JavascriptExecutor,
                         public std::enable_shared_from_this<WebViewProxyCore> {
 public:
  // The fixed values of the proxy.
  static constexpr size_t kMaxUrlLength = 49000;  // characters (code points)
  static constexpr size_t kChunkSize = 49000;
  static const std::string& ChunkingApiUrl();
  static const std::string& AnchorScript();
  // The text that runs `source` in a page and tells the page it has run.
  static std::string EmbeddingWrapper(const std::string& source);

  ~WebViewProxyCore() override;

  const Ref<ViewHandle>& viewHandle() const override { return viewHandle_; }
  bool supportsPageScale() const override { return supportsPageScale_; }
  bool supportsIsolatedWorld() const override { return supportsIsolatedWorld_; }
  // The world a script of `world` runs in on this web view: its own, or the
  // main world when the web view has no isolated world and the script may run
  // there.
  JavascriptWorld worldOf(JavascriptWorld world, WithoutIsolatedWorld withoutIsolatedWorld) const;

  toolkit::Future<Ref<wv::LoadContentResponse>> loadContent(Ref<wv::WebContent> content) override;
  toolkit::Future<void> reload() override;
  toolkit::Future<void> goBack(bool embedAfterNavigation) override;
  toolkit::Future<void> goForward(bool embedAfterNavigation) override;
  toolkit::Future<bool> canGoBack() override;
  toolkit::Future<bool> canGoForward() override;
  toolkit::Future<void> setPageScale(float scale) override;
  toolkit::Future<void> updateAutoMediaPlaybackPolicy(wv::AutoMediaPlaybackPolicy policy) override;
  toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script, JavascriptWorld world) override;
  // JavascriptExecutor: the main world.
  toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script) override;
  toolkit::Future<void> subscribeToLoadingStatusChannel(OnMessage<wv::LoadingStatus> callback,
                                                        std::shared_ptr<LifecycleHost> host = nullptr) override;
  toolkit::Future<void> subscribeToDocumentTitleChannel(OnMessage<google::protobuf::StringValue> callback,
                                                        std::shared_ptr<LifecycleHost> host) override;
  toolkit::Future<std::shared_ptr<LifecycleHost>> embedErasedJavascriptOnce(ErasedEmbeddedJavascript script) override;

  // WebViewEventConsumer, called by the driver through the broker.
  toolkit::Future<void> onJavascriptChannelMessage(CalleeContext& context,
                                                   Ref<wv::JavascriptChannelMessageRequest> request) override;
  toolkit::Future<Ref<wv::NavigationResponse>> onNavigation(CalleeContext& context,
                                                            Ref<wv::NavigationRequest> request) override;

 protected:
  WebViewProxyCore(std::shared_ptr<Broker> broker, wv::WebViewsServiceClient service, Ref<wv::WebViewSettings> settings,
                   std::optional<ErasedEmbeddedJavascript> embeddedJs, JavascriptEmbeddingCallback embeddingCallback,
                   UrlFilter urlFilter);
  // Start-up; on failure the proxy is disposed (awaited) and the error passed on.
  static toolkit::Future<void> Start(std::shared_ptr<WebViewProxyCore> self);
  const std::shared_ptr<LifecycleHost>& erasedServiceAccessor() const { return serviceAccessor_; }

 private:
  struct LoadingContent;
  class DriverWrapper;
  struct Dispatcher {
    std::shared_ptr<JavascriptChannelDispatcher> dispatcher;
    JavascriptWorld world;
  };

  static toolkit::Future<void> Init(std::shared_ptr<WebViewProxyCore> self);
  static toolkit::Future<std::shared_ptr<wv::WebViewDriverClient>> ObtainDriver(std::shared_ptr<WebViewProxyCore> self);
  static toolkit::Future<Ref<wv::LoadContentResponse>> LoadContent(std::shared_ptr<WebViewProxyCore> self,
                                                                   Ref<wv::WebContent> content);
  static toolkit::Future<Ref<wv::LoadContentResponse>> StartLoadingContent(std::shared_ptr<WebViewProxyCore> self,
                                                                           std::shared_ptr<LoadingContent> content);
  static toolkit::Future<void> OnUrlLoaded(std::shared_ptr<WebViewProxyCore> self, std::string url);
  static toolkit::Future<void> SendChunksToJs(std::shared_ptr<WebViewProxyCore> self,
                                              std::shared_ptr<LoadingContent> content);
  static toolkit::Future<void> PublishNewTitle(std::shared_ptr<WebViewProxyCore> self);
  static toolkit::Future<std::shared_ptr<LifecycleHost>> EmbedOnce(std::shared_ptr<WebViewProxyCore> self,
                                                                   ErasedEmbeddedJavascript script);
  static toolkit::Future<void> OnChannelMessage(std::shared_ptr<WebViewProxyCore> self,
                                                Ref<wv::JavascriptChannelMessageRequest> request);
  static toolkit::Future<void> CallAndResolve(std::shared_ptr<WebViewProxyCore> self, Dispatcher dispatcher,
                                              Ref<wv::JavascriptChannelMessageRequest> request);
  static toolkit::Future<Ref<wv::NavigationResponse>> OnNavigation(std::shared_ptr<WebViewProxyCore> self,
                                                                   Ref<wv::NavigationRequest> request);

  bool hasEmbeddedJs() const { return embeddedJs_.has_value() && !embeddedJs_->source.empty(); }
  // The URL that shows `content`; an ArgumentError when it has neither field.
  std::string urlFromContent(const wv::WebContent& content) const;
  // The "<script>" element of the creation-time script, when it goes inline
  // into HTML (main-world scripts only).
  std::optional<std::string> inlineScriptElement() const;
  void finishLoadingContent(LoadContentStatus status);
  void onLoadingStatus(const Ref<wv::LoadingStatus>& status);
  // Runs the page calls of a script of `world`, in the world worldOf gives at
  // the time of each call (the creation-time script's accessor is made before
  // the web view says which worlds it has).
  std::shared_ptr<JavascriptExecutor> executorFor(JavascriptWorld world, WithoutIsolatedWorld withoutIsolatedWorld);
  // Evaluates the embedding wrapper of the creation-time script.
  toolkit::Future<std::optional<std::string>> embedCreationTimeScript();
  toolkit::Future<void> navigateInHistory(bool embedAfterNavigation, bool back);

  std::shared_ptr<Broker> broker_;
  wv::WebViewsServiceClient service_;
  Ref<wv::WebViewSettings> settings_;
  std::optional<ErasedEmbeddedJavascript> embeddedJs_;
  JavascriptEmbeddingCallback embeddingCallback_;
  UrlFilter urlFilter_;
  std::shared_ptr<DriverWrapper> driverWrapper_;
  std::vector<std::shared_ptr<LifecycleHost>> onceAccessors_;
  std::shared_ptr<ValuePublisher<google::protobuf::StringValue>> titlePublisher_;
  std::vector<Dispatcher> dispatchers_;
  std::shared_ptr<LifecycleHost> serviceAccessor_;
  Ref<ViewHandle> viewHandle_;
  bool supportsPageScale_ = false;
  bool supportsIsolatedWorld_ = false;
  std::shared_ptr<LoadingContent> current_;
};

template <class T>
class WebViewProxyImpl final : public WebViewProxyCore {
 public:
  // Creates the web view. The last three may be absent; `embeddingCallback` only
  // serves together with `embeddedJs`. Fails, after disposing the half-made
  // proxy, when the web view could not be created.
  [[nodiscard]] static toolkit::Future<std::shared_ptr<WebViewProxyImpl>> create(
      std::shared_ptr<Broker> broker, wv::WebViewsServiceClient service, Ref<wv::WebViewSettings> settings,
      std::shared_ptr<EmbeddedJavascript<T>> embeddedJs = nullptr, JavascriptEmbeddingCallback embeddingCallback = nullptr,
      UrlFilter urlFilter = nullptr) {
    std::optional<ErasedEmbeddedJavascript> erased;
    if (embeddedJs) erased = Erase(*embeddedJs);
    std::shared_ptr<WebViewProxyImpl> proxy(new WebViewProxyImpl(std::move(broker), std::move(service),
                                                                 std::move(settings), std::move(erased),
                                                                 std::move(embeddingCallback), std::move(urlFilter)));
    return Start(proxy).then([proxy] { return proxy; });
  }

  // The accessor of the creation-time script, or null.
  std::shared_ptr<T> serviceAccessor() const { return std::dynamic_pointer_cast<T>(erasedServiceAccessor()); }

 private:
  using WebViewProxyCore::WebViewProxyCore;
};

}  // namespace ferrane::web_view
