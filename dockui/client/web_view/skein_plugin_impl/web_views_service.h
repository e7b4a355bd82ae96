// dockui/client/web_view/skein_plugin_impl/web_views_service.h
//
// The two ends of web-view creation:
// - WebViewFactory (feature side): createTrustedWebView() makes a web view
//   proxy over the agent's WebViewsServiceClient, with the URL filter that the
//   process-wide slot urlLoadingFilter() holds at that moment (a proxy keeps
//   the filter it got).
// - In the web-view agent: WebViewsServiceImpl makes platform web views as
//   toolkit views (WebViewImpl); WebViewsServiceDelegateImpl forwards every
//   call to the native host's web views; DummyWebViewsServiceDelegate stands in
//   when the native host offers none. WebViewServiceModule chooses once per
//   agent, by the experiment flag "WebContent__use_java_corvane_implementation"
//   (default true: the native host), which one the agent exports.
//
// Example:
//   WebViewFactory factory(broker, wv::WebViewsServiceClient(broker));
//   auto proxy = co_await factory.createTrustedWebView<NoAccessor>(settings);
//   // shown through a Portal with proxy->viewHandle()
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "dockui/client/views.h"
#include "dockui/client/web_view/skein_plugin_impl/web_view_impl.h"
#include "dockui/client/web_view/web_view_proxy.h"
#include "dockui/shell/services/rilk_experiments_client.h"
#include "orrindale/ferrane/services/web_view/debug_service.ferrane.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"

namespace ferrane::web_view {

// urlLoadingFilter()
//
// The process-wide slot of the URL filter: empty, or the filter that the
// host's URL handler put there while it runs.
UrlFilter& urlLoadingFilter();

class WebViewFactory {
 public:
  WebViewFactory(std::shared_ptr<Broker> broker, wv::WebViewsServiceClient service)
      : broker_(std::move(broker)), service_(std::move(service)) {}

  // createTrustedWebView()
  //
  // A new web view proxy (see WebViewProxyImpl<T>::create) with the slot's
  // current URL filter.
  template <class T>
  [[nodiscard]] toolkit::Future<std::shared_ptr<WebViewProxy>> createTrustedWebView(
      Ref<wv::WebViewSettings> settings, std::shared_ptr<EmbeddedJavascript<T>> embeddedJs = nullptr,
      JavascriptEmbeddingCallback javascriptEmbeddingCallback = nullptr) const {
    return WebViewProxyImpl<T>::create(broker_, service_, std::move(settings), std::move(embeddedJs),
                                       std::move(javascriptEmbeddingCallback), urlLoadingFilter())
        .then([](const std::shared_ptr<WebViewProxyImpl<T>>& proxy) { return std::shared_ptr<WebViewProxy>(proxy); });
  }

 private:
  std::shared_ptr<Broker> broker_;
  wv::WebViewsServiceClient service_;
};

// What both services of the web-view agent are.
class WebViewsServiceDelegate : public wv::WebViewsService, public wv::DebugWebViewsService {};

// WebViewsServiceImpl
//
// "Create" makes a WebViewImpl view whose model carries the request (and the
// default user agent override, when set); "GetDriver" answers its driver while
// its controller lives. Handles are compared by value, so a handle that came
// over the wire finds its web view. The user agent override applies to web
// views created afterwards.
class WebViewsServiceImpl final : public WebViewsServiceDelegate,
                                  public std::enable_shared_from_this<WebViewsServiceImpl> {
 public:
  WebViewsServiceImpl(std::shared_ptr<Broker> broker, std::shared_ptr<client::ViewsService> views)
      : broker_(std::move(broker)), views_(std::move(views)) {}

  toolkit::Future<Ref<wv::CreateResponse>> create(CalleeContext& context, Ref<wv::CreateRequest> request) override;
  toolkit::Future<Ref<wv::GetDriverResponse>> getDriver(CalleeContext& context,
                                                        Ref<wv::GetDriverRequest> request) override;
  toolkit::Future<void> setDefaultUserAgentOverride(CalleeContext& context,
                                                    Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<void> clearDefaultUserAgentOverride(CalleeContext& context) override;

  size_t webViewCount() const { return controllers_.size(); }

 private:
  static toolkit::Future<Ref<wv::CreateResponse>> Create(std::shared_ptr<WebViewsServiceImpl> self,
                                                         Ref<wv::CreateRequest> request);

  std::shared_ptr<Broker> broker_;
  std::shared_ptr<client::ViewsService> views_;
  std::unordered_map<client::portals::ViewHandle, std::shared_ptr<WebViewControllerImpl>, ProtoHash, ProtoEqual>
      controllers_;
  std::optional<std::string> defaultUserAgentOverride_;
};

// WebViewsServiceDelegateImpl
//
// Sends each call unchanged to the native host and answers its answer. Without
// the host's debugging interface the user agent calls fail.
class WebViewsServiceDelegateImpl final : public WebViewsServiceDelegate {
 public:
  WebViewsServiceDelegateImpl(wv::WebViewsServiceCorvaneNativeClient native,
                              std::optional<wv::DebugWebViewsServiceCorvaneNativeClient> debug)
      : native_(std::move(native)), debug_(std::move(debug)) {}

  toolkit::Future<Ref<wv::CreateResponse>> create(CalleeContext& context, Ref<wv::CreateRequest> request) override;
  toolkit::Future<Ref<wv::GetDriverResponse>> getDriver(CalleeContext& context,
                                                        Ref<wv::GetDriverRequest> request) override;
  toolkit::Future<void> setDefaultUserAgentOverride(CalleeContext& context,
                                                    Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<void> clearDefaultUserAgentOverride(CalleeContext& context) override;

 private:
  wv::WebViewsServiceCorvaneNativeClient native_;
  std::optional<wv::DebugWebViewsServiceCorvaneNativeClient> debug_;
};

// DummyWebViewsServiceDelegate
//
// Answers empty responses (an empty view handle, no driver) with a warning on
// each call; the user agent calls do nothing.
class DummyWebViewsServiceDelegate final : public WebViewsServiceDelegate {
 public:
  toolkit::Future<Ref<wv::CreateResponse>> create(CalleeContext& context, Ref<wv::CreateRequest> request) override;
  toolkit::Future<Ref<wv::GetDriverResponse>> getDriver(CalleeContext& context,
                                                        Ref<wv::GetDriverRequest> request) override;
  toolkit::Future<void> setDefaultUserAgentOverride(CalleeContext& context,
                                                    Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<void> clearDefaultUserAgentOverride(CalleeContext& context) override;
};

// The flag's value as the agent's injector keeps it.
struct UseNativeWebViews {
  bool value = true;
};

// The services to choose from, in the order the injector makes them.
struct WebViewServiceChoice {
  std::shared_ptr<WebViewsServiceImpl> webViewsServiceImpl;
  std::shared_ptr<WebViewsServiceDelegate> delegate;
  toolkit::Future<std::shared_ptr<UseNativeWebViews>> useNativeImplementation;
};

// WebViewServiceModule: the web-view agent's module (agent.inject).
class WebViewServiceModule {
 public:
  // The flag's value read through `experiments`; its default without one.
  toolkit::Future<std::shared_ptr<UseNativeWebViews>> provideUseJavaImplementation(
      std::shared_ptr<dockui::shell::RilkExperimentsClient> experiments) const;
  std::shared_ptr<WebViewsServiceImpl> provideWebViewsServiceImpl(std::shared_ptr<Broker> broker,
                                                                  std::shared_ptr<client::ViewsService> views) const;
  // The delegate over the native host when it offers its web views, else the dummy.
  std::shared_ptr<WebViewsServiceDelegate> provideWebViewsServiceDelegate(
      std::optional<wv::WebViewsServiceCorvaneNativeClient> native,
      std::optional<wv::DebugWebViewsServiceCorvaneNativeClient> debug) const;
  // The delegate when the flag is true, else the WebViewsServiceImpl.
  toolkit::Future<std::shared_ptr<WebViewsServiceDelegate>> provideWebViewService(WebViewServiceChoice choice) const;
  toolkit::Future<std::shared_ptr<WebViewsServiceDelegate>> provideDebugWebViewsService(
      WebViewServiceChoice choice) const;
};

}  // namespace ferrane::web_view
