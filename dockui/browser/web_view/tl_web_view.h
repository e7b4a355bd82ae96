// The app's trusted web views: the framework's web view wrapped in a view of
// our own.
// - TLWebViewFactory: makes the framework's trusted web view, then the wrapper
//   view (TLWebViewView) with its controller, and answers a TLWebViewProxy.
// - TLWebViewControllerImpl: the wrapper's controller. It puts the framework
//   web view's handle into the model, records each failed load as the model's
//   error (cleared again when a load starts or finishes without error) and,
//   with both the accessibility and the display client, follows whether the
//   page must be inverted by hand.
// - TLWebViewView: the wrapper view: a portal of the framework's web view, or
//   the failure's localized reason and message; colour-inverted on request.
// - TLWebViewProxy<T>: every web-view operation forwarded unchanged to the
//   framework's proxy; its view handle is the wrapper's.
// - TLWebViewFactoryModule::provideTLWebViewFactory(): the factory for an
//   agent's injection.
//
// Example:
//   auto proxy = co_await factory->createTrustedWebView<NoAccessor>(settings);
//   show(Make<Portal>(proxy->viewHandle()));   // the wrapper view
//   co_await proxy->loadContent(content);
//   co_await proxy->dispose();                 // wrapper first, then the web view
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/client/web_view/web_view_proxy.h"
#include "dockui/presenter/widgets.color_filters/manual_color_inversion_helper.h"
#include "orrindale/ferrane/tidelantern/system/web_view/tl_web_view.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/web_view/tl_web_view.pb.h"

namespace dockui::browser::web_view {

namespace twv = ::orrindale::ferrane::tidelantern::system::web_view;
namespace wv = ::orrindale::ferrane::services::web_view;
using ViewHandle = ::orrindale::ferrane::client::core::portals::ViewHandle;
using AccessibilityClient = presenter::ManualColorInversionHelper::AccessibilityClient;
using DisplayConnectionClient = presenter::ManualColorInversionHelper::DisplayConnectionClient;
using TLWebViewViewProxy = ferrane::client::ViewProxyWithCommands<twv::TLWebViewModel, twv::TLWebViewControllerClient>;

class TLWebViewControllerImpl final : public ferrane::LifecycleHost,
                                      public std::enable_shared_from_this<TLWebViewControllerImpl> {
 public:
  TLWebViewControllerImpl(std::shared_ptr<TLWebViewViewProxy> proxy, ferrane::Ref<ViewHandle> webViewHandle,
                          std::optional<AccessibilityClient> accessibility,
                          std::optional<DisplayConnectionClient> displayConnection);
  // The wrapper view's handle.
  const ferrane::Ref<ViewHandle>& viewHandle() const { return proxy_->viewHandle(); }
  const std::shared_ptr<TLWebViewViewProxy>& proxy() const { return proxy_; }
  bool watchesColorInversion() const { return inversion_ != nullptr; }

  void onLoadingStatusChanged(const ferrane::Ref<wv::LoadingStatus>& status);

 private:
  std::shared_ptr<TLWebViewViewProxy> proxy_;
  std::shared_ptr<presenter::ManualColorInversionHelper> inversion_;
};

class TLWebViewView final : public ferrane::client::SkeinView<twv::TLWebViewModel>, public twv::TLWebViewController {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

// The wrapper's look for one model: a portal of the web view, or the
// failure's texts; inverted while `invertColor` is set.
toolkit::ComponentRef TLWebViewContent(const twv::TLWebViewModel& model);

template <class T>
class TLWebViewProxy final : public ferrane::web_view::WebViewProxy {
 public:
  TLWebViewProxy(std::shared_ptr<ferrane::web_view::WebViewProxy> webView,
                 std::shared_ptr<TLWebViewControllerImpl> controller)
      : webView_(std::move(webView)), controller_(std::move(controller)) {}

  // The wrapper view's handle, and the framework web view's inside it.
  const ferrane::Ref<ViewHandle>& viewHandle() const override { return controller_->viewHandle(); }
  const ferrane::Ref<ViewHandle>& ferraneWebViewHandle() const { return webView_->viewHandle(); }
  const std::shared_ptr<TLWebViewControllerImpl>& controller() const { return controller_; }
  // The accessor of the script embedded at creation, or null.
  std::shared_ptr<T> serviceAccessor() const {
    auto typed = std::dynamic_pointer_cast<ferrane::web_view::WebViewProxyImpl<T>>(webView_);
    return typed ? typed->serviceAccessor() : nullptr;
  }

  bool supportsPageScale() const override { return webView_->supportsPageScale(); }
  bool supportsIsolatedWorld() const override { return webView_->supportsIsolatedWorld(); }
  toolkit::Future<ferrane::Ref<wv::LoadContentResponse>> loadContent(ferrane::Ref<wv::WebContent> content) override {
    return webView_->loadContent(std::move(content));
  }
  toolkit::Future<void> reload() override { return webView_->reload(); }
  toolkit::Future<void> goBack(bool embedAfterNavigation) override { return webView_->goBack(embedAfterNavigation); }
  toolkit::Future<void> goForward(bool embedAfterNavigation) override {
    return webView_->goForward(embedAfterNavigation);
  }
  toolkit::Future<bool> canGoBack() override { return webView_->canGoBack(); }
  toolkit::Future<bool> canGoForward() override { return webView_->canGoForward(); }
  toolkit::Future<void> setPageScale(float scale) override { return webView_->setPageScale(scale); }
  toolkit::Future<void> updateAutoMediaPlaybackPolicy(wv::AutoMediaPlaybackPolicy policy) override {
    return webView_->updateAutoMediaPlaybackPolicy(policy);
  }
  toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script,
                                                               ferrane::web_view::JavascriptWorld world) override {
    return webView_->evaluateJavascript(std::move(script), world);
  }
  toolkit::Future<void> subscribeToLoadingStatusChannel(ferrane::OnMessage<wv::LoadingStatus> callback,
                                                        std::shared_ptr<ferrane::LifecycleHost> host) override {
    return webView_->subscribeToLoadingStatusChannel(std::move(callback), std::move(host));
  }
  toolkit::Future<void> subscribeToDocumentTitleChannel(ferrane::OnMessage<google::protobuf::StringValue> callback,
                                                        std::shared_ptr<ferrane::LifecycleHost> host) override {
    return webView_->subscribeToDocumentTitleChannel(std::move(callback), std::move(host));
  }
  toolkit::Future<std::shared_ptr<ferrane::LifecycleHost>> embedErasedJavascriptOnce(
      ferrane::web_view::ErasedEmbeddedJavascript script) override {
    return webView_->embedErasedJavascriptOnce(std::move(script));
  }
  // The wrapper's controller (with its view and watcher) first, then the web view.
  toolkit::Future<void> dispose() override {
    auto webView = webView_;
    return controller_->dispose().then([webView] { return webView->dispose(); });
  }

 private:
  std::shared_ptr<ferrane::web_view::WebViewProxy> webView_;
  std::shared_ptr<TLWebViewControllerImpl> controller_;
};

class TLWebViewFactory {
 public:
  TLWebViewFactory(ferrane::web_view::WebViewFactory webViewFactory, std::shared_ptr<ferrane::client::ViewsService> views,
                   std::optional<AccessibilityClient> accessibility,
                   std::optional<DisplayConnectionClient> displayConnection)
      : webViewFactory_(std::move(webViewFactory)),
        views_(std::move(views)),
        accessibility_(std::move(accessibility)),
        displayConnection_(std::move(displayConnection)) {}

  // The framework's trusted web view with `settings`, `embeddedJs` and the
  // embedding callback passed on unchanged, wrapped. The framework's failure
  // reaches the caller, and nothing is wrapped.
  template <class T>
  [[nodiscard]] toolkit::Future<std::shared_ptr<TLWebViewProxy<T>>> createTrustedWebView(
      ferrane::Ref<wv::WebViewSettings> settings,
      std::shared_ptr<ferrane::web_view::EmbeddedJavascript<T>> embeddedJs = nullptr,
      ferrane::web_view::JavascriptEmbeddingCallback javascriptEmbeddingCallback = nullptr) const {
    TLWebViewFactory self = *this;
    return webViewFactory_
        .createTrustedWebView<T>(std::move(settings), std::move(embeddedJs), std::move(javascriptEmbeddingCallback))
        .then([self](const std::shared_ptr<ferrane::web_view::WebViewProxy>& webView) {
          return self.wrap(webView).then([webView](const std::shared_ptr<TLWebViewControllerImpl>& controller) {
            return std::make_shared<TLWebViewProxy<T>>(webView, controller);
          });
        });
  }

  // The wrapper view and its controller around `webView`, subscribed to its
  // loading status for the controller's life.
  toolkit::Future<std::shared_ptr<TLWebViewControllerImpl>> wrap(
      std::shared_ptr<ferrane::web_view::WebViewProxy> webView) const;

 private:
  ferrane::web_view::WebViewFactory webViewFactory_;
  std::shared_ptr<ferrane::client::ViewsService> views_;
  std::optional<AccessibilityClient> accessibility_;
  std::optional<DisplayConnectionClient> displayConnection_;
};

struct TLWebViewFactoryModule {
  static std::shared_ptr<TLWebViewFactory> provideTLWebViewFactory(
      std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<ferrane::client::ViewsService> views,
      std::optional<AccessibilityClient> accessibility, std::optional<DisplayConnectionClient> displayConnection,
      wv::WebViewsServiceClient webViewsService);
};

}  // namespace dockui::browser::web_view
