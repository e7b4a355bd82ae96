/*
 * Runs the controller side of a view, from creation through host connection to disposal. Creation
 * makes a registered proxy, passes it to the controller factory, then sets the handles and links
 * the owners before asking for a preload. A connecting host receives the current model and leaves
 * a client in viewProxyClient_. That client decides whether later model changes are sent and
 * whether disposal has a host to notify.
 */
#include "dockui/client/views.h"

#include "platform/toolkit/runtime/logging.h"

namespace ferrane::client {
namespace {

const toolkit::Logger& ViewsLogger() { return toolkit::Logger::Get("client/views"); }

}  // namespace

// Only stores its arguments. Registration needs shared_from_this(), which works once a shared_ptr
// owns the object, so it is left to start().
ViewProxyBase::ViewProxyBase(std::shared_ptr<Broker> broker, std::string viewTypeId,
                             CreateCommandsClient commandsFactory, AnyRef model)
    : broker_(std::move(broker)),
      viewTypeId_(std::move(viewTypeId)),
      commandsFactory_(std::move(commandsFactory)),
      model_(std::move(model)) {}

void ViewProxyBase::start() {
  handle_ = broker_->registerInstance(impl::ViewHostInterfaceDescriptor::instance(), shared_from_this())
                .as<impl::ViewHostInterfaceHandle>();
  // The callback captures a plain pointer and takes a shared one only when it runs; storing a
  // shared_ptr here would make the proxy own itself and never be freed.
  addDisposeCallback(DisposeCallback([this] { return Dispose(shared_from_this()); }));
}

toolkit::Future<Ref<impl::NotifyLifecycleStateChangedResponse>> ViewProxyBase::notifyLifecycleStateChanged(
    CalleeContext&, Ref<impl::NotifyLifecycleStateChangedRequest> request) {
  lifecycle_.setValue(request->state());
  return toolkit::MakeFuture(Ref<impl::NotifyLifecycleStateChangedResponse>());
}

toolkit::Future<Ref<impl::ConnectViewResponse>> ViewProxyBase::connectView(CalleeContext&,
                                                                           Ref<impl::ConnectViewRequest> request) {
  // This is not a coroutine, so a throw would leave the call directly; the catch turns it into a
  // failed future.
  try {
    // Fails with the client's null-handle error, before anything changes.
    auto client = impl::ViewProxyInterfaceClient::fromHandle(
        broker_, request->has_viewproxyhandle() ? Ref<impl::ViewProxyInterfaceHandle>(request->viewproxyhandle())
                                                : Ref<impl::ViewProxyInterfaceHandle>::Null());
    viewProxyClient_ = std::move(client);
    if (commandsFactory_) {
      // A completer completes once. The first connection completes the original, which wakes
      // readers already waiting; a second one finds it completed and needs a fresh completer for
      // its new client.
      if (commands_.isCompleted()) commands_ = toolkit::Completer<std::shared_ptr<InterfaceClientBase>>();
      commands_.complete(commandsFactory_(broker_, request->commandsinterfacehandle()));
    }
    Ref<impl::ConnectViewResponse> response;
    *response.mutate()->mutable_model() = *packModel(*model_);
    if (controllerHandle_) *response.mutate()->mutable_controllerhandle() = *controllerHandle_;
    return toolkit::MakeFuture(std::move(response));
  } catch (...) {
    return toolkit::Future<Ref<impl::ConnectViewResponse>>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<void> ViewProxyBase::changeModel(AnyRef clone,
                                                 std::function<void(google::protobuf::Message&)> update) {
  // The clone is current before anything else runs, so calls made one after
  // another build on each other's edits.
  model_ = clone;
  update(*clone.mutate());
  clone.freeze();
  // Without a host the edit still stands in model_, and connectView packs that model when a host
  // arrives.
  if (!viewProxyClient_) co_return;
  co_await SendUpdate(*viewProxyClient_, packModel(*clone), viewTypeId_);
}

toolkit::Future<void> ViewProxyBase::SendUpdate(impl::ViewProxyInterfaceClient client, Ref<impl::Model> model,
                                                std::string viewTypeId) {
  Ref<impl::UpdateModelRequest> request;
  *request.mutate()->mutable_model() = *model;
  request.freeze();
  // Taking the outcome turns a failed call into a value, so the future of setModel() completes
  // normally even when the host did not get the update.
  auto outcome = co_await client.updateModel(request).outcome();
  // The next ConnectView answer carries the whole model; the warning leaves a
  // trace of a host that shows a stale one meanwhile.
  if (!outcome.ok()) {
    ViewsLogger().warning("UpdateModel failed for the view " + viewTypeId + "; its host keeps the previous model: " +
                          outcome.error().text());
  }
}

// Holding `self` by value keeps the proxy alive while disposal waits for the host.
toolkit::Future<void> ViewProxyBase::Dispose(std::shared_ptr<ViewProxyBase> self) {
  if (self->viewProxyClient_) {
    impl::ViewProxyInterfaceClient client = *self->viewProxyClient_;
    // The host answers after it has released the view; meanwhile it reports
    // DISPOSED, which is still served. A failure stops disposal here.
    co_await client.disposeView();
  }
  // From here changeModel() finds no client and sends nothing. The registrations go last, because
  // the host may still call the proxy during the wait above.
  self->viewProxyClient_.reset();
  self->lifecycle_.dispose();
  self->broker_->unregisterTypedInstance(*self->handle_);
  if (self->controllerHandle_) self->broker_->unregisterInstance(*self->controllerHandle_);
}

toolkit::Future<ErasedController> ViewsServiceImpl::createErased(const ViewTypeDescriptor& descriptor,
                                                                 ProxyFactory makeProxy, ErasedControllerFactory make,
                                                                 CreateViewControllerOptions options) {
  return Create(broker_, portalServiceProxy_, descriptor, std::move(makeProxy), std::move(make), std::move(options));
}

toolkit::Future<ErasedController> ViewsServiceImpl::Create(
    std::shared_ptr<Broker> broker, std::optional<impl::SkeinPortalServiceProxyInterfaceClient> portalServiceProxy,
    ViewTypeDescriptor descriptor, ProxyFactory makeProxy, ErasedControllerFactory make,
    CreateViewControllerOptions options) {
  std::shared_ptr<ViewProxyBase> proxy = makeProxy(descriptor);
  // The factory runs before the handles are set, so viewHandle() still returns the default
  // instance inside it.
  ErasedController controller = co_await make(proxy);
  // Checked first because a null controller also has null asInterface and asHost, and would
  // otherwise be reported as lacking one of those.
  if (controller.object == nullptr) {
    throw toolkit::ArgumentError("The controller factory of " + descriptor.toString() + " made no controller");
  }
  if (descriptor.controllerDescriptor != nullptr) {
    if (controller.asInterface == nullptr) {
      throw toolkit::ArgumentError("The controller of " + descriptor.toString() +
                                   " does not serve its controller interface: " + controller.text);
    }
    // The typed registration is reduced to a plain Handle, which connectView() later hands to the
    // host for its calls to the controller.
    AnyRef typed = broker->registerInstance(*descriptor.controllerDescriptor, controller.asInterface);
    proxy->setControllerHandle(UnwrapHandle(*typed));
  }
  // The descriptor's own maker takes precedence. Either way the proxy's handle must already exist,
  // which holds because the proxy's create() calls start().
  proxy->setViewHandle(descriptor.createViewHandle ? descriptor.createViewHandle(proxy->handle())
                                                   : newSkeinViewHandle(descriptor.id, proxy->handle()));
  if (controller.asHost == nullptr) {
    throw toolkit::ArgumentError("All Ferrane controllers must extend `LifecycleHost` mixin: " + controller.text +
                                 ".");
  }
  // Ownership runs from parent to controller to proxy, so disposing the parent reaches the proxy's
  // Dispose() too. Without a parent, the caller has to dispose the controller.
  if (options.parent) options.parent->addChildDisposable(controller.asHost);
  controller.asHost->addChildDisposable(proxy);
  // Comes last because the host side is given the view handle here, and that handle must already
  // be set.
  if (portalServiceProxy) co_await portalServiceProxy->preloadView(proxy->viewHandle());
  co_return controller;
}

}  // namespace ferrane::client
