/*
 * Serves web-view creation and driver lookup for the agent along three paths: toolkit views made
 * in this process, calls passed to the native host, or empty answers when the host offers no web
 * views. The module builds both candidates first and then picks one once the flag's future
 * completes. On the in-process path, creation registers the controller under its view handle,
 * lookup finds it by that handle, and the controller's disposal removes it again. The registry and
 * the default user agent belong to the service object, so creation, lookup and override calls must
 * reach the same instance.
 */
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"

#include <utility>

#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "dockui/visualelements/web_content_flags.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::web_view {

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("web_view_impl"); }

// Completes a creation once the controller exists. The arguments are taken by value so that they
// live in the coroutine across the wait; self is held for that reason alone, so the weak pointer
// inside the keep callback can still be locked when it runs.
toolkit::Future<Ref<wv::CreateResponse>> WaitForCreation(
    std::shared_ptr<WebViewsServiceImpl> self,
    toolkit::Future<std::shared_ptr<WebViewControllerImpl>> made,
    std::function<void(const std::shared_ptr<WebViewControllerImpl>&)> keep) {
  std::shared_ptr<WebViewControllerImpl> controller = co_await made;
  // Registering comes before the answer is built, so a caller that has received the handle can ask
  // for its driver at once.
  keep(controller);
  Ref<wv::CreateResponse> response;
  *response.mutate()->mutable_viewhandle() = *controller->viewHandle();
  response.mutate()->set_supportspagescale(false);
  response.mutate()->set_supportsisolatedworld(true);
  (void)self;
  co_return response;
}

// Holds its own reference to the controller, because the registry entry may be erased by a
// disposal while the driver handle is still awaited.
toolkit::Future<Ref<wv::GetDriverResponse>> AnswerDriver(std::shared_ptr<WebViewControllerImpl> controller) {
  Ref<wv::WebViewDriverHandle> handle = co_await controller->commandsHandle();
  Ref<wv::GetDriverResponse> response;
  *response.mutate()->mutable_handle() = *handle;
  co_return response;
}

// The flag decides alone: true gives the delegate even when that is the dummy, with no fallback to
// the in-process service; false gives webViewsServiceImpl.
toolkit::Future<std::shared_ptr<WebViewsServiceDelegate>> Choose(WebViewServiceChoice choice) {
  std::shared_ptr<UseNativeWebViews> useNative = co_await choice.useNativeImplementation;
  if (useNative->value) co_return choice.delegate;
  co_return std::shared_ptr<WebViewsServiceDelegate>(choice.webViewsServiceImpl);
}

toolkit::Future<std::shared_ptr<UseNativeWebViews>> ReadFlag(
    std::shared_ptr<dockui::shell::RilkExperimentsClient> experiments) {
  const auto& flag = dockui::visualelements::WebContentFlags::useJavaCorvaneImplementation();
  // Without an experiments client nothing is awaited and the flag's built-in default applies.
  bool value = experiments == nullptr ? flag.defaultValue() : co_await experiments->getValue(flag);
  co_return std::make_shared<UseNativeWebViews>(UseNativeWebViews{value});
}

}  // namespace

// Reports the absent interface through the returned future instead of throwing, so callers handle
// it like any other failed call.
static toolkit::Future<void> NoDebugInterface() {
  return toolkit::Future<void>::Failed(
      toolkit::StateError("The native host offers no DebugWebViewsServiceCorvaneNative"));
}

UrlFilter& urlLoadingFilter() {
  // Allocated once on first use and never deleted, so the reference stays valid even while other
  // static objects are being destroyed at exit.
  static UrlFilter* slot = new UrlFilter();
  return *slot;
}

// ---------------------------------------------------------------- WebViewsServiceImpl

toolkit::Future<Ref<wv::CreateResponse>> WebViewsServiceImpl::create(CalleeContext&, Ref<wv::CreateRequest> request) {
  return Create(shared_from_this(), std::move(request));
}

toolkit::Future<Ref<wv::CreateResponse>> WebViewsServiceImpl::Create(std::shared_ptr<WebViewsServiceImpl> self,
                                                                     Ref<wv::CreateRequest> request) {
  // Checked before any view is made, so a request without an event consumer fails and leaves
  // nothing to dispose.
  if (!request->has_eventconsumer()) {
    return toolkit::Future<Ref<wv::CreateResponse>>::Failed(
        toolkit::ArgumentError("Could not createWebViewEventConsumerClient: handle is null"));
  }
  auto eventConsumer = wv::WebViewEventConsumerClient::fromHandle(
      self->broker_, Ref<wv::WebViewEventConsumerHandle>::Frozen(request->eventconsumer()));
  // Copied at the time of the call: an override set or cleared while this view is still being made
  // does not change it.
  std::optional<std::string> userAgentOverride = self->defaultUserAgentOverride_;
  auto made = self->views_->createViewController<wv::WebViewImplModel, WebViewControllerImpl, wv::WebViewDriverClient>(
      skein_plugin_impl::webViewImplDescriptor,
      [request, eventConsumer, userAgentOverride](std::shared_ptr<WebViewImplProxy> proxy) {
        return std::make_shared<WebViewControllerImpl>(std::move(proxy), request, eventConsumer, userAgentOverride);
      });
  std::weak_ptr<WebViewsServiceImpl> weak = self;
  // The callbacks hold the service weakly. The registry owns the controller, and the controller
  // keeps its dispose callback, so a strong pointer there would form a cycle that keeps both
  // alive.
  return WaitForCreation(self, made, [weak](const std::shared_ptr<WebViewControllerImpl>& controller) {
    auto service = weak.lock();
    if (service == nullptr) return;
    // The handle is copied because the dispose callback needs it later as the key to erase,
    // without holding the controller itself.
    client::portals::ViewHandle key = *controller->viewHandle();
    service->controllers_[key] = controller;
    controller->addDisposeCallback([weak, key] {
      if (auto s = weak.lock()) s->controllers_.erase(key);
    });
  });
}

toolkit::Future<Ref<wv::GetDriverResponse>> WebViewsServiceImpl::getDriver(CalleeContext&,
                                                                          Ref<wv::GetDriverRequest> request) {
  // A handle is unknown before its creation completes and again after its controller is disposed;
  // both cases fail with the same error.
  auto it = controllers_.find(request->viewhandle());
  if (it == controllers_.end()) {
    return toolkit::Future<Ref<wv::GetDriverResponse>>::Failed(
        toolkit::ArgumentError("No controller known for viewHandle=" + TextForm(request->viewhandle())));
  }
  return AnswerDriver(it->second);
}

toolkit::Future<void> WebViewsServiceImpl::setDefaultUserAgentOverride(CalleeContext&,
                                                                       Ref<google::protobuf::StringValue> request) {
  // An empty string still counts as an override; only clearing returns to having none.
  defaultUserAgentOverride_ = request->value();
  return toolkit::MakeFuture();
}

toolkit::Future<void> WebViewsServiceImpl::clearDefaultUserAgentOverride(CalleeContext&) {
  defaultUserAgentOverride_.reset();
  return toolkit::MakeFuture();
}

// ---------------------------------------------------------------- the native host's web views

toolkit::Future<Ref<wv::CreateResponse>> WebViewsServiceDelegateImpl::create(CalleeContext&,
                                                                            Ref<wv::CreateRequest> request) {
  return native_.create(std::move(request));
}

toolkit::Future<Ref<wv::GetDriverResponse>> WebViewsServiceDelegateImpl::getDriver(CalleeContext&,
                                                                                  Ref<wv::GetDriverRequest> request) {
  return native_.getDriver(std::move(request));
}

toolkit::Future<void> WebViewsServiceDelegateImpl::setDefaultUserAgentOverride(
    CalleeContext&, Ref<google::protobuf::StringValue> request) {
  if (!debug_) return NoDebugInterface();
  // The host answers with an Empty message, which is dropped here to fit the void result.
  return debug_->setDefaultUserAgentOverride(std::move(request)).then([](const Ref<google::protobuf::Empty>&) {});
}

toolkit::Future<void> WebViewsServiceDelegateImpl::clearDefaultUserAgentOverride(CalleeContext&) {
  if (!debug_) return NoDebugInterface();
  return debug_->clearDefaultUserAgentOverride().then([](const Ref<google::protobuf::Empty>&) {});
}

// ---------------------------------------------------------------- no web views

toolkit::Future<Ref<wv::CreateResponse>> DummyWebViewsServiceDelegate::create(CalleeContext&, Ref<wv::CreateRequest>) {
  Log().warning("The native web views are not available: \"Create\" answers an empty view handle.");
  // The call succeeds, so a caller can recognise the absence of web views only by the empty
  // handle.
  return toolkit::MakeFuture(Ref<wv::CreateResponse>::DefaultInstance());
}

toolkit::Future<Ref<wv::GetDriverResponse>> DummyWebViewsServiceDelegate::getDriver(CalleeContext&,
                                                                                   Ref<wv::GetDriverRequest>) {
  Log().warning("The native web views are not available: \"GetDriver\" answers no driver.");
  return toolkit::MakeFuture(Ref<wv::GetDriverResponse>::DefaultInstance());
}

toolkit::Future<void> DummyWebViewsServiceDelegate::setDefaultUserAgentOverride(CalleeContext&,
                                                                                Ref<google::protobuf::StringValue>) {
  return toolkit::MakeFuture();
}

toolkit::Future<void> DummyWebViewsServiceDelegate::clearDefaultUserAgentOverride(CalleeContext&) {
  return toolkit::MakeFuture();
}

// ---------------------------------------------------------------- the module

toolkit::Future<std::shared_ptr<UseNativeWebViews>> WebViewServiceModule::provideUseJavaImplementation(
    std::shared_ptr<dockui::shell::RilkExperimentsClient> experiments) const {
  return ReadFlag(std::move(experiments));
}

std::shared_ptr<WebViewsServiceImpl> WebViewServiceModule::provideWebViewsServiceImpl(
    std::shared_ptr<Broker> broker, std::shared_ptr<client::ViewsService> views) const {
  return std::make_shared<WebViewsServiceImpl>(std::move(broker), std::move(views));
}

std::shared_ptr<WebViewsServiceDelegate> WebViewServiceModule::provideWebViewsServiceDelegate(
    std::optional<wv::WebViewsServiceCorvaneNativeClient> native,
    std::optional<wv::DebugWebViewsServiceCorvaneNativeClient> debug) const {
  // The debug client matters only together with the native one; given alone, it is ignored and the
  // dummy is made.
  if (native) return std::make_shared<WebViewsServiceDelegateImpl>(std::move(*native), std::move(debug));
  return std::make_shared<DummyWebViewsServiceDelegate>();
}

toolkit::Future<std::shared_ptr<WebViewsServiceDelegate>> WebViewServiceModule::provideWebViewService(
    WebViewServiceChoice choice) const {
  return Choose(std::move(choice));
}

// Uses the same selection as provideWebViewService, so given the same choice both return the same
// object, and an override set through the debug service affects views created through the other.
toolkit::Future<std::shared_ptr<WebViewsServiceDelegate>> WebViewServiceModule::provideDebugWebViewsService(
    WebViewServiceChoice choice) const {
  return Choose(std::move(choice));
}

}  // namespace ferrane::web_view
