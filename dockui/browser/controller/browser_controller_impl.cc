// The browser controller's creation, start, disposal and logging helpers.
#include "dockui/browser/controller/browser_controller_impl.h"

#include "platform/toolkit/errors.h"

namespace dockui::browser {

BrowserControllerImpl::BrowserControllerImpl(
    std::shared_ptr<::ferrane::Broker> broker, std::shared_ptr<activities::activity::ActivityProxy> activityProxy,
    std::shared_ptr<BrowserViewProxy> viewProxy, std::shared_ptr<web_view::TLWebViewFactory> webViewFactory,
    std::optional<AccessibilityStateClient> accessibilityStateService,
    std::optional<AuthenticatedHttpClient> authenticatedHttpService, ExecutionClient executionService,
    std::optional<ClientOpDispatcherClient> clientOpDispatcher, LoggingClient loggingService,
    std::shared_ptr<shell::RilkExperimentsClient> experimentsClient, std::optional<KeyboardClient> keyboardService,
    std::shared_ptr<send_to_phone::SendToPhoneHelper> sendToPhoneHelper, std::shared_ptr<Interceptor> interceptor)
    : _broker(std::move(broker)),
      _accessibilityStateService(std::move(accessibilityStateService)),
      _authenticatedHttpService(std::move(authenticatedHttpService)),
      _executionService(std::move(executionService)),
      _clientOpDispatcher(std::move(clientOpDispatcher)),
      _keyboardService(std::move(keyboardService)),
      _loggingService(std::move(loggingService)),
      _experimentsClient(std::move(experimentsClient)),
      _interceptor(std::move(interceptor)),
      _viewProxy(std::move(viewProxy)),
      _webViewFactory(std::move(webViewFactory)),
      _sendToPhoneHelper(std::move(sendToPhoneHelper)),
      _activityProxy(std::move(activityProxy)) {}

toolkit::Future<std::shared_ptr<BrowserControllerImpl>> BrowserControllerImpl::create(
    std::shared_ptr<::ferrane::Broker>, std::shared_ptr<activities::activity::ActivityProxy>,
    std::shared_ptr<BrowserViewProxy>, std::shared_ptr<web_view::TLWebViewFactory>, std::optional<AccessibilityStateClient>,
    std::optional<AuthenticatedHttpClient>, ExecutionClient, std::optional<ClientOpDispatcherClient>, LoggingClient,
    std::shared_ptr<shell::RilkExperimentsClient>, std::optional<KeyboardClient>,
    std::shared_ptr<send_to_phone::SendToPhoneHelper>, std::shared_ptr<Interceptor>,
    ::ferrane::web_view::JavascriptEmbeddingCallback, BrowserSource, std::string) {
  return toolkit::Future<std::shared_ptr<BrowserControllerImpl>>::Failed(
      toolkit::UnimplementedError("The browser controller is not built yet"));
}

}  // namespace dockui::browser
