/*
 * Turns a view handle into an on-screen element and keeps it in step with a remote controller over
 * a broker. Preloading and building both go through getOrCreateProxy, which makes one proxy per
 * handle and starts its connection. The connection's future gates the rest: model updates wait on
 * it, and the widget state shows an empty container until the controller is set. Widget placement
 * and removal drive the lifecycle value, and disposal waits on that value before dropping the
 * cached proxy and element. Handles are compared by value, so equal handles share one proxy and
 * one element.
 */
#include "dockui/client/view_host.h"

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client {
namespace {

const toolkit::Logger& HostLogger() { return toolkit::Logger::Get("client/view_host"); }

}  // namespace

toolkit::Future<void> SkeinViewBase::initFrameworkInternalOnlyDoNotUseOrElse(
    std::shared_ptr<ModelNotifierBase> modelNotifier, std::shared_ptr<InterfaceClientBase> controllerClient,
    std::shared_ptr<LifecycleNotifier> lifecycle) {
  // All three are in place before init() runs, so an override of init() can already use model(),
  // controller() and lifecycle().
  modelNotifierBase_ = std::move(modelNotifier);
  controllerClientBase_ = std::move(controllerClient);
  lifecycle_ = std::move(lifecycle);
  return init();
}

std::string ViewFactoryInternal::toString() const {
  return "descriptor: " + (descriptor ? descriptor->toString() : std::string("null"));
}

// Only the pointers are kept, so each factory must outlive the registry.
ViewFactoryRegistryImpl::ViewFactoryRegistryImpl(const std::vector<const ViewFactoryInternal*>& factories) {
  for (const ViewFactoryInternal* factory : factories) {
    // A factory without a descriptor has no id to be filed under.
    if (factory == nullptr || factory->descriptor == nullptr) continue;
    factories_[factory->descriptor->id] = factory;
  }
}

// Gives null for an unknown id; getOrCreateProxy turns that into an ArgumentError.
const ViewFactoryInternal* ViewFactoryRegistryImpl::viewFactory(const std::string& viewTypeId) const {
  auto it = factories_.find(viewTypeId);
  return it == factories_.end() ? nullptr : it->second;
}

std::string prettyPrintSkeinViewHandle(const impl::SkeinViewHandle& handle) {
  const Handle& host = handle.hosthandle().internalhandledontinspect();
  return "SkeinViewHandle{\nView: " + handle.typedescriptor() + "\nAgentId: " + host.providerid().agentid().id() +
         "\nInstanceId: " + std::to_string(host.instanceid().id()) + "\n}";
}

// ---------------------------------------------------------------- view host proxy

std::shared_ptr<ViewHostProxy> ViewHostProxy::create(std::weak_ptr<SkeinViewPortalService> portalService,
                                                     impl::SkeinViewHandle handle, const ViewFactoryInternal& factory,
                                                     std::shared_ptr<Broker> broker,
                                                     std::shared_ptr<SkeinViewBase> view) {
  // The constructor is private, which rules out make_shared. The object must be owned by a
  // shared_ptr before it is registered with the broker below.
  std::shared_ptr<ViewHostProxy> self(new ViewHostProxy());
  self->portalService_ = std::move(portalService);
  self->handle_ = std::move(handle);
  // Keeps the address, not a copy, so the factory must outlive the proxy.
  self->factory_ = &factory;
  self->broker_ = std::move(broker);
  self->view_ = std::move(view);
  self->viewHostClient_ = impl::ViewHostInterfaceClient::fromHandle(
      self->broker_, Ref<impl::ViewHostInterfaceHandle>(self->handle_.hosthandle()));
  // The proxy's own handle has to exist before Connect, which sends it to the host so that
  // updateModel and disposeView can be called back. Release unregisters it.
  self->handleRef_ =
      self->broker_->registerInstance(impl::ViewProxyInterfaceDescriptor::instance(), self).as<impl::ViewProxyInterfaceHandle>();
  // The future is stored so that any number of callers can wait for the same single connection.
  self->modelControllerFuture_ = Connect(self);
  return self;
}

// Fills a fresh model of the factory's type from the envelope. The model is frozen only after
// unpacking, since unpacking needs it mutable.
AnyRef ViewHostProxy::unpack(const impl::Model& envelope) const {
  AnyRef model = factory_->createEmptyModel();
  unpackModel(envelope, *model.mutate());
  model.freeze();
  return model;
}

// Takes the shared pointer by value so the coroutine itself keeps the proxy alive while it is
// suspended.
toolkit::Future<std::shared_ptr<ModelController>> ViewHostProxy::Connect(std::shared_ptr<ViewHostProxy> self) {
  Ref<impl::ConnectViewRequest> request;
  *request.mutate()->mutable_viewproxyhandle() = *self->handleRef_;
  if (self->factory_->commandsDescriptor != nullptr) {
    // SkeinViewBase does not derive from Interface, so whether this view implements its commands
    // is found out at run time.
    auto commands = std::dynamic_pointer_cast<Interface>(self->view_);
    if (commands == nullptr) {
      throw toolkit::ArgumentError("The view of " + self->factory_->toString() +
                                   " does not serve its commands interface");
    }
    AnyRef typed = self->broker_->registerInstance(*self->factory_->commandsDescriptor, commands);
    // Remembered so that Release can unregister the commands; it stays empty for a view type
    // without them.
    self->commandsHandle_ = UnwrapHandle(*typed);
    *request.mutate()->mutable_commandsinterfacehandle() = *self->commandsHandle_;
  }
  request.freeze();
  // outcome() hands a failure back as a value, so a refused connection takes the logged branch
  // below instead of throwing.
  auto outcome = co_await self->viewHostClient_->connectView(request).outcome();
  if (!outcome.ok()) {
    // The view stays empty and drops its updates; the log names why.
    HostLogger().severe("ConnectView failed for the view " + self->handle_.typedescriptor() +
                            "; it stays empty and drops model updates",
                        outcome.error().text());
    // Failure ends as a null controller, not as an error: updateModel then returns early, and a
    // preload of this view still completes normally.
    co_return nullptr;
  }
  Ref<impl::ConnectViewResponse> response = outcome.value();
  AnyRef model = self->unpack(response->model());
  // The view makes the notifier because only it knows the concrete model type.
  std::shared_ptr<ModelNotifierBase> notifier = self->view_->createModelNotifierErased(model);
  std::shared_ptr<InterfaceClientBase> controller;
  if (self->factory_->createControllerClient) {
    controller = self->factory_->createControllerClient(self->broker_, response->controllerhandle());
  }
  co_await self->view_->initFrameworkInternalOnlyDoNotUseOrElse(notifier, controller, self->lifecycle_);
  // Set only after init() has finished. ViewWidgetState tests this field before building, so a
  // view's build() does not run ahead of its init().
  self->modelController_ = std::make_shared<ModelController>(notifier);
  co_return self->modelController_;
}

void ViewHostProxy::failIfDisposed() const {
  if (lifecycle_->get() == impl::DISPOSED) {
    throw toolkit::StateError("The SkeinView is already disposed: " + TextForm(handle_));
  }
}

toolkit::Future<void> ViewHostProxy::updateModel(CalleeContext&, Ref<impl::UpdateModelRequest> request) {
  failIfDisposed();
  // Holds the proxy across the wait below; the caller's reference may be gone by the time the
  // connection completes.
  std::shared_ptr<ViewHostProxy> self = shared_from_this();
  // An update that arrives during connecting waits here, so it is applied on top of the initial
  // model rather than lost.
  std::shared_ptr<ModelController> controller = co_await self->modelControllerFuture_;
  if (controller == nullptr) co_return;
  controller->modelNotifier()->setModel(self->unpack(request->model()));
}

// The check looks at the state before the change, so the step to DISPOSED itself passes and
// reports after it are refused.
toolkit::Future<void> ViewHostProxy::updateLifecycleState(ViewLifecycleState state) {
  failIfDisposed();
  std::shared_ptr<ViewHostProxy> self = shared_from_this();
  Ref<impl::NotifyLifecycleStateChangedRequest> request;
  request.mutate()->set_state(state);
  request.freeze();
  // A report that does not arrive changes nothing here.
  co_await self->viewHostClient_->notifyLifecycleStateChanged(request).outcome();
  // Setting the value runs the lifecycle listeners, so a disposal waiting for DETACHED starts
  // here, after the host call has ended.
  self->lifecycle_->setValue(state);
}

// Null once the portal service is gone, since the proxy holds it only weakly.
std::shared_ptr<PortalServiceInternal> ViewHostProxy::rootPortalService() const {
  auto service = portalService_.lock();
  return service ? service->rootPortalService() : nullptr;
}

// Releases at once when the view is not on screen, otherwise leaves a listener that releases it
// later. Either way the returned future completes only when Release is through.
toolkit::Future<void> ViewHostProxy::disposeView(CalleeContext&) {
  try {
    failIfDisposed();
  } catch (...) {
    // This method is not a coroutine, so a throw would reach the caller directly; it is turned
    // into a failed future instead.
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
  std::shared_ptr<ViewHostProxy> self = shared_from_this();
  toolkit::Completer<void> done;
  ViewLifecycleState state = lifecycle_->get();
  if (state == impl::DETACHED || state == impl::VIEW_LIFECYCLE_STATE_UNKNOWN) {
    Release(self, done).detach();
  } else if (!releaseWhenDetached_) {
    // On screen: released once the element has left the tree.
    std::weak_ptr<ViewHostProxy> weak = self;
    // Captures the proxy weakly because the proxy owns this listener, and a strong capture would
    // form a cycle that keeps both alive.
    releaseWhenDetached_ = toolkit::MakeListener([weak, done] {
      auto proxy = weak.lock();
      // The listener runs on every lifecycle change, and only DETACHED may trigger the release.
      if (!proxy || proxy->lifecycle_->get() != impl::DETACHED) return;
      // Removed first, so that another DETACHED during the release cannot start a second one.
      proxy->lifecycle_->removeListener(proxy->releaseWhenDetached_);
      Release(proxy, done).detach();
    });
    lifecycle_->addListener(releaseWhenDetached_);
  } else {
    // A listener is already waiting, so a repeated request fails while the first one stays in
    // force.
    return toolkit::Future<void>::Failed(
        toolkit::StateError("The SkeinView is already being disposed: " + TextForm(handle_)));
  }
  return done.future();
}

// Undoes what create and Connect registered, then reports DISPOSED. The by-value pointer matters
// here: forget() drops the service's reference to the proxy while the coroutine still uses it.
toolkit::Future<void> ViewHostProxy::Release(std::shared_ptr<ViewHostProxy> self, toolkit::Completer<void> done) {
  try {
    // After this, a new request for the same handle gets a new proxy and view rather than the one
    // being released.
    if (auto service = self->portalService_.lock()) service->forget(self->handle_);
    self->broker_->unregisterTypedInstance(*self->handleRef_);
    if (self->commandsHandle_) self->broker_->unregisterInstance(*self->commandsHandle_);
    co_await self->updateLifecycleState(impl::DISPOSED);
    done.complete();
  } catch (...) {
    // Callers detach this coroutine, so the completer is the one way a failure reaches whoever
    // called disposeView.
    done.completeError(toolkit::AsyncError::Current());
  }
}

// ---------------------------------------------------------------- portal service

std::shared_ptr<SkeinViewPortalService> SkeinViewPortalService::create(std::shared_ptr<Broker> broker,
                                                                      std::shared_ptr<ViewFactoryRegistry> registry,
                                                                      PortalContentWrapper portalContentWrapper,
                                                                      const Resolver& resolver) {
  // Shared ownership must exist before registration, and later calls rely on it through
  // weak_from_this() and shared_from_this().
  std::shared_ptr<SkeinViewPortalService> self(
      new SkeinViewPortalService(std::move(broker), std::move(registry), std::move(portalContentWrapper)));
  auto proxyHandle = resolver.resolveInterface(impl::SkeinPortalServiceProxyInterfaceDescriptor::instance())
                         .as<impl::SkeinPortalServiceProxyInterfaceHandle>();
  self->proxyClient_ = impl::SkeinPortalServiceProxyInterfaceClient::fromHandle(self->broker_, proxyHandle);
  auto own = self->broker_->registerInstance(impl::SkeinPortalServiceInterfaceDescriptor::instance(), self)
                 .as<impl::SkeinPortalServiceInterfaceHandle>();
  // Not awaited: a second portal service of the run is refused there, unseen here.
  self->proxyClient_->connectPortalService(own).then([](const Ref<google::protobuf::Empty>&) {}).detach();
  return self;
}

bool SkeinViewPortalService::supports(const Ref<portals::ViewHandle>& viewHandle) {
  return !viewHandle.isNull() && skeinViewHandleOf(*viewHandle).has_value();
}

impl::SkeinViewHandle SkeinViewPortalService::extract(const Ref<portals::ViewHandle>& viewHandle) {
  std::optional<impl::SkeinViewHandle> handle =
      viewHandle.isNull() ? std::nullopt : skeinViewHandleOf(*viewHandle);
  if (!handle) throw toolkit::ArgumentError("Missing SkeinViewHandle in " + viewHandleText(viewHandle));
  return *handle;
}

// Returns the cached proxy or makes one from the factory of the handle's type. A proxy whose
// connection failed stays cached too, until it is released.
std::shared_ptr<ViewHostProxy> SkeinViewPortalService::getOrCreateProxy(const impl::SkeinViewHandle& handle) {
  auto it = proxies_.find(handle);
  if (it != proxies_.end()) return it->second;
  const ViewFactoryInternal* factory = registry_->viewFactory(handle.typedescriptor());
  if (factory == nullptr) {
    throw toolkit::ArgumentError::NotNull("No factory for view descriptor `" + handle.typedescriptor() + "`");
  }
  std::shared_ptr<SkeinViewBase> view = factory->createView();
  auto proxy = ViewHostProxy::create(weak_from_this(), handle, *factory, broker_, std::move(view));
  // Stored only after creation succeeded, so a throw above leaves no entry behind.
  proxies_.emplace(handle, proxy);
  return proxy;
}

// The argument may refer to the handle inside the proxy being erased, as it does in Release, so
// the caller must keep that proxy alive until both erasures are done.
void SkeinViewPortalService::forget(const impl::SkeinViewHandle& handle) {
  proxies_.erase(handle);
  elements_.erase(handle);
}

toolkit::Future<void> SkeinViewPortalService::preloadView(CalleeContext&, Ref<portals::ViewHandle> request) {
  return preload(request);
}

toolkit::Future<void> SkeinViewPortalService::preload(const Ref<portals::ViewHandle>& viewHandle) {
  // A handle of another kind of view is no error here; there is simply nothing to preload.
  if (!supports(viewHandle)) return toolkit::MakeFuture();
  try {
    auto proxy = getOrCreateProxy(extract(viewHandle));
    return proxy->modelControllerFuture().then([](const std::shared_ptr<ModelController>&) {});
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

// Returns the same element for equal handles until forget() drops it, and creates the proxy if no
// preload has done so.
toolkit::ComponentRef SkeinViewPortalService::buildPortalWidget(const Ref<portals::ViewHandle>& viewHandle) {
  impl::SkeinViewHandle handle = extract(viewHandle);
  auto it = elements_.find(handle);
  if (it != elements_.end()) return it->second;
  toolkit::ComponentRef element = toolkit::Make<ViewWrappingWidget>(getOrCreateProxy(handle));
  elements_.emplace(handle, element);
  return element;
}

void SkeinViewPortalService::setRoot(const std::shared_ptr<PortalServiceInternal>& rootPortalService) {
  root_ = rootPortalService;
  rootSet_ = true;
}

// Before setRoot the service is its own root. Afterwards the weak pointer decides, so a root that
// has gone away gives null and not this service; rootSet_ tells the two cases apart.
std::shared_ptr<PortalServiceInternal> SkeinViewPortalService::rootPortalService() {
  if (!rootSet_) return shared_from_this();
  return root_.lock();
}

toolkit::ComponentRef SkeinViewPortalService::wrapPortalContent(toolkit::ComponentRef element,
                                                                toolkit::BuildContext& context) const {
  // Only the outermost view is wrapped: a view nested in another one finds a portal host above it
  // and is returned unchanged.
  if (PortalHostInternal::of(context) == nullptr && wrapper_) return wrapper_(std::move(element));
  return element;
}

// ---------------------------------------------------------------- elements

ViewWrappingWidget::ViewWrappingWidget(std::shared_ptr<ViewHostProxy> proxy)
    : StatelessComponent(std::make_shared<const toolkit::GlobalKey>("SkeinView portal with handle: " +
                                                                    prettyPrintSkeinViewHandle(proxy->handle()))),
      proxy_(std::move(proxy)) {}

toolkit::ComponentRef ViewWrappingWidget::build(toolkit::BuildContext& context) const {
  // The inner host carries the root service, so portals inside this view are resolved from the
  // root.
  toolkit::ComponentRef content =
      toolkit::Make<PortalHostInternal>(proxy_->rootPortalService(), toolkit::Make<ViewWidget>(proxy_));
  auto service = proxy_->portalService().lock();
  return service ? service->wrapPortalContent(std::move(content), context) : content;
}

namespace {

// Ties one placement of the view to the proxy's lifecycle and caches the tree the view builds for
// that placement.
class ViewWidgetState final : public toolkit::StateOf<ViewWidget> {
 public:
  void initState() override { attach(); }
  void activate() override { attach(); }
  void deactivate() override {
    const auto& proxy = component().proxy();
    // The tree belongs to the old placement; clearing it makes build() run the view again if the
    // element is activated elsewhere.
    cached_.reset();
    if (proxy->lifecycle()->get() != impl::DISPOSED) {
      Quietly(proxy->updateLifecycleState(impl::DETACHED));
    }
  }
  // Tells a connection callback still pending that this state is gone.
  void dispose() override { *alive_ = false; }

  toolkit::ComponentRef build(toolkit::BuildContext& context) override {
    const auto& proxy = component().proxy();
    if (proxy->modelController() == nullptr) return toolkit::Container::Make({});
    // The view builds once per placement, so a rebuild of this state does not refresh it; a view
    // follows its model by listening to model().
    if (!cached_) {
      toolkit::TimelineSection section(proxy->handle().typedescriptor());
      cached_ = proxy->view()->build(context);
    }
    return cached_;
  }

 private:
  static void Quietly(toolkit::Future<void> report) {
    report.onComplete([](const toolkit::Future<void>&) {});
  }
  void attach() {
    const auto& proxy = component().proxy();
    try {
      Quietly(proxy->updateLifecycleState(impl::ATTACHED));
    } catch (const toolkit::StateError&) {
      // A disposed view reports nothing more.
    }
    // Already connected, so the first build shows the view and no later rebuild is needed.
    if (proxy->modelController() != nullptr) return;
    std::shared_ptr<bool> alive = alive_;
    proxy->modelControllerFuture().onComplete([this, alive](const toolkit::Future<std::shared_ptr<ModelController>>&) {
      // The shared flag is tested first because `this` may no longer exist; only then is it valid
      // to call mounted(). The rebuild finds the controller set, or stays empty if connecting
      // failed.
      if (*alive && mounted()) setState();
    });
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  toolkit::ComponentRef cached_;
};

}  // namespace

std::unique_ptr<toolkit::State> ViewWidget::createState() const { return std::make_unique<ViewWidgetState>(); }

// ---------------------------------------------------------------- portal-service proxy

toolkit::Future<void> SkeinPortalServiceProxyInterfaceImpl::connectPortalService(
    CalleeContext&, Ref<impl::SkeinPortalServiceInterfaceHandle> request) {
  // The first portal service to connect is kept, and later ones are refused without disturbing it.
  if (portalService_) {
    return toolkit::Future<void>::Failed(toolkit::StateError("An instance of SkeinPortalService is already registered."));
  }
  portalService_ = impl::SkeinPortalServiceInterfaceClient::fromHandle(broker_, request);
  return toolkit::MakeFuture();
}

toolkit::Future<void> SkeinPortalServiceProxyInterfaceImpl::preloadView(CalleeContext&,
                                                                        Ref<portals::ViewHandle> request) {
  // With no portal service connected yet, a preload succeeds without doing anything and is not
  // queued for later.
  if (!portalService_) return toolkit::MakeFuture();
  return portalService_->preloadView(request).then([](const Ref<google::protobuf::Empty>&) {});
}

}  // namespace ferrane::client
