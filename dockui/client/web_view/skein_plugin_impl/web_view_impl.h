// dockui/client/web_view/skein_plugin_impl/web_view_impl.h
//
// Web views drawn by the platform web view, as toolkit views:
// - WebViewImpl: the host side. It builds the platform web view from its model
//   (the CreateRequest the feature sent, and the default user agent) and serves
//   the WebViewDriver interface as its view commands: every driver call waits
//   for the platform web view's controller, and calls made before the web view
//   exists run in arrival order once it does. Page events become LoadingStatus
//   values on "LoadingStatusChannel"; channel messages and navigation requests
//   go to the view's controller.
// - WebViewControllerImpl: the controller side. It sets the view's model,
//   serves WebViewImplController by forwarding to the feature's event consumer,
//   and disposes itself (and with it the view) on "RequestDispose".
// - ToLoadingError(): a platform loading error as a LoadingError.
// - ScriptLogText(): how an evaluated script appears in the log.
// The view type (webViewImplDescriptor, webViewImplFactory) is generated from
// the agent's generator input (agent.inject).
//
// Example:
//   wv::LoadingError e = ToLoadingError({.errorCode = -2, .description = "Lookup failed",
//                                        .domain = "net", .errorType = WebResourceErrorType::kHostLookup});
//   // e: reason HOST_LOOKUP, message "Lookup failed (net: -2)"
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <optional>
#include <string>

#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/logging.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/services/web_view/impl.pb.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/webview/web_view.h"

namespace ferrane::web_view {

namespace wv = ::orrindale::ferrane::services::web_view;

// The name of the isolated script world of these web views.
inline constexpr char kIsolatedWorldName[] = "ferrane_isolated_world";

// The platform's world for a world of the wire (JAVASCRIPT_WORLD_ISOLATED is
// the one isolated world of kIsolatedWorldName; any other value is the page's).
toolkit::webview::ScriptWorld ToScriptWorld(wv::JavascriptWorld world);

// The reason for a platform error type (LOADING_ERROR_REASON_UNSPECIFIED for
// none), and the message "<description> (<domain>: <code>)", or
// "<description> (<code>)" without a domain.
wv::LoadingError ToLoadingError(const toolkit::webview::WebResourceError& error);

// ScriptLogText()
//
// The script as the "Evaluating javascript: " line shows it, between
// backticks: "[REDACTED]" without personal-data logging; with it, only the
// script up to its first "(" and its length, since scripts carry keys and
// tokens as call arguments ("`PII(initPlayer)` (58 characters)").
template <bool kPersonalData>
std::string ScriptLogTextFor(const std::string& script) {
  if constexpr (kPersonalData) {
    return "`" + ::ferrane::internal::Redact<true>(script.substr(0, script.find('('))) + "` (" +
           std::to_string(script.size()) + " characters)";
  } else {
    return "`" + ::ferrane::internal::Redact<false>(script) + "`";
  }
}
inline std::string ScriptLogText(const std::string& script) { return ScriptLogTextFor<kPersonalDataLogging>(script); }

using WebViewImplProxy = client::ViewProxyWithCommands<wv::WebViewImplModel, wv::WebViewDriverClient>;

// WebViewControllerImpl
//
// Made by the web-views service for each web view it creates.
class WebViewControllerImpl final : public LifecycleHost,
                                    public wv::WebViewImplController,
                                    public std::enable_shared_from_this<WebViewControllerImpl> {
 public:
  // Sets the view's model: initialData = `request`, defaultUserAgentOverride =
  // `userAgentOverride` when given.
  WebViewControllerImpl(std::shared_ptr<WebViewImplProxy> proxy, Ref<wv::CreateRequest> request,
                        wv::WebViewEventConsumerClient eventConsumer, std::optional<std::string> userAgentOverride);

  const Ref<client::portals::ViewHandle>& viewHandle() const { return proxy_->viewHandle(); }
  // The driver's handle, once the view's host has connected.
  toolkit::Future<Ref<wv::WebViewDriverHandle>> commandsHandle() const;

  toolkit::Future<void> requestDispose(CalleeContext& context) override;
  toolkit::Future<void> onJavascriptChannelMessage(CalleeContext& context,
                                                   Ref<wv::JavascriptChannelMessageRequest> request) override;
  toolkit::Future<Ref<wv::NavigationResponse>> onNavigation(CalleeContext& context,
                                                            Ref<wv::NavigationRequest> request) override;

 private:
  std::shared_ptr<WebViewImplProxy> proxy_;
  wv::WebViewEventConsumerClient eventConsumer_;
};

// WebViewImpl
//
// The view factory makes one per shown web view; the view host initialises it.
class WebViewImpl final : public client::SkeinView<wv::WebViewImplModel, wv::WebViewImplControllerClient>,
                          public wv::WebViewDriver,
                          public std::enable_shared_from_this<WebViewImpl> {
 public:
  WebViewImpl();

  toolkit::Future<void> init() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  toolkit::Future<void> requestDispose(CalleeContext& context) override;
  toolkit::Future<void> loadUrl(CalleeContext& context, Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<Ref<wv::EvalJavascriptResponse>> evaluateJavascript(CalleeContext& context,
                                                                      Ref<wv::EvalJavascriptRequest> request) override;
  toolkit::Future<Ref<google::protobuf::StringValue>> getTitle(CalleeContext& context) override;
  toolkit::Future<void> provideSizeHint(CalleeContext& context, Ref<wv::ProvideSizeHintRequest> request) override;
  toolkit::Future<Ref<wv::NavigationHistoryStatus>> canGoBack(CalleeContext& context) override;
  toolkit::Future<void> goBack(CalleeContext& context) override;
  toolkit::Future<Ref<wv::NavigationHistoryStatus>> canGoForward(CalleeContext& context) override;
  toolkit::Future<void> goForward(CalleeContext& context) override;
  toolkit::Future<void> reload(CalleeContext& context) override;
  toolkit::Future<void> updateAutoMediaPlaybackPolicy(CalleeContext& context,
                                                      Ref<wv::UpdateAutoMediaPlaybackPolicyRequest> request) override;
  toolkit::Future<void> addJavascriptChannels(CalleeContext& context,
                                              Ref<wv::AddJavascriptChannelsRequest> request) override;
  toolkit::Future<void> setPageScale(CalleeContext& context, Ref<wv::PageScaleRequest> request) override;
  std::shared_ptr<BasePublisher<wv::LoadingStatus>> getLoadingStatusChannelPublisher() override {
    return loadingStatus_;
  }

  // The URL of the last "LoadUrl".
  const std::optional<std::string>& currentUrl() const { return currentUrl_; }
  // The controller of the current platform web view, once it exists.
  toolkit::Future<toolkit::webview::WebViewController> platformController() const { return controller_->future(); }

 private:
  using ControllerSlot = std::shared_ptr<toolkit::Completer<toolkit::webview::WebViewController>>;
  Ref<wv::CreateRequest> initialData() const;
  toolkit::ComponentRef buildPlatformWebView(wv::AutoMediaPlaybackPolicy policy,
                                             const std::shared_ptr<ControllerSlot>& pageSlot);
  void publish(wv::LoadingState state, const std::optional<std::string>& url,
               std::optional<wv::LoadingError> error = std::nullopt);

  ControllerSlot controller_;
  std::optional<std::string> currentUrl_;
  std::shared_ptr<toolkit::ValueNotifier<wv::AutoMediaPlaybackPolicy>> mediaPlaybackPolicy_;
  std::shared_ptr<ValuePublisher<wv::LoadingStatus>> loadingStatus_ = ValuePublisher<wv::LoadingStatus>::Create();
};

}  // namespace ferrane::web_view
