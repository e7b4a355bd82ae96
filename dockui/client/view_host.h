// dockui/client/view_host.h
//
// The host side of toolkit views: what turns a ViewHandle naming a toolkit
// view into something on screen.
// - SkeinView<M, C>: the base of every toolkit view class: its model as a value
//   listenable, the client of its controller and the lifecycle its host reports.
//   A view with a commands interface implements that interface and serves it.
// - ViewFactoryInternal: how to make one view type's views (generated from the
//   view rows with host=<ViewClass>, as <viewClass>Factory).
// - ViewFactoryRegistry / ViewFactoryRegistryImpl: factories by view type id.
// - SkeinViewPortalService: the portal service of toolkit views. It makes one
//   ViewHostProxy per view, serves PreloadView and builds the view's element.
// - ViewHostProxy: connects to the controller side's proxy, keeps the model
//   current, reports attachment and releases the view on DisposeView.
// - ViewWrappingWidget / ViewWidget: the view's element: a portal host of the
//   root portal service around the view's tree, built once per placement.
// - SkeinPortalServiceProxyInterfaceImpl: the fixed address through which
//   agents preload views; it forwards to the portal service once connected.
//
// Example:
//   auto service = SkeinViewPortalService::create(broker,
//       std::make_shared<ViewFactoryRegistryImpl>(std::vector{&noteListViewFactory}),
//       [](toolkit::ComponentRef c) { return c; }, resolver);
//   binding.attachRoot(Make<PortalHostInternal>(service, Make<Portal>(viewHandle)));
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dockui/client/portals.h"
#include "dockui/client/view_type.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/interface.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace ferrane::client {

using ViewLifecycleState = impl::ViewLifecycleState;
using LifecycleNotifier = toolkit::ValueNotifier<ViewLifecycleState>;

// The model of a shown view; equal models (by value) tell nobody.
class ModelNotifierBase {
 public:
  virtual ~ModelNotifierBase() = default;
  virtual AnyRef currentModel() const = 0;
  virtual void setModel(AnyRef model) = 0;
};

template <class M>
class ModelNotifier final : public toolkit::ChangeNotifier,
                            public toolkit::ValueListenable<Ref<M>>,
                            public ModelNotifierBase {
 public:
  explicit ModelNotifier(Ref<M> model) : model_(std::move(model)) {}
  Ref<M> value() const override { return model_; }
  AnyRef currentModel() const override { return model_; }
  void setModel(AnyRef model) override {
    Ref<M> next = model.as<M>();
    if (MessageEquals(*next, *model_)) return;
    model_ = std::move(next);
    notifyListeners();
  }
  void addListener(toolkit::ListenerRef listener) override { ChangeNotifier::addListener(std::move(listener)); }
  void removeListener(const toolkit::ListenerRef& listener) override { ChangeNotifier::removeListener(listener); }

 private:
  Ref<M> model_;
};

// Untyped base of every toolkit view.
class SkeinViewBase {
 public:
  virtual ~SkeinViewBase() = default;
  // Runs once after the view is connected, before its preload is answered.
  virtual toolkit::Future<void> init() { return toolkit::MakeFuture(); }
  virtual toolkit::ComponentRef build(toolkit::BuildContext& context) = 0;
  // A model notifier holding `model` (of the view's model type).
  virtual std::shared_ptr<ModelNotifierBase> createModelNotifierErased(AnyRef model) = 0;
  // Stores the three and runs init(); called only by the view host proxy.
  toolkit::Future<void> initFrameworkInternalOnlyDoNotUseOrElse(std::shared_ptr<ModelNotifierBase> modelNotifier,
                                                                std::shared_ptr<InterfaceClientBase> controllerClient,
                                                                std::shared_ptr<LifecycleNotifier> lifecycle);

 protected:
  std::shared_ptr<ModelNotifierBase> modelNotifierBase_;
  std::shared_ptr<InterfaceClientBase> controllerClientBase_;
  std::shared_ptr<LifecycleNotifier> lifecycle_;
};

template <class M, class C = InterfaceClientBase>
class SkeinView : public SkeinViewBase {
 public:
  // The model listenable (set before init()).
  std::shared_ptr<toolkit::ValueListenable<Ref<M>>> model() const {
    return std::dynamic_pointer_cast<ModelNotifier<M>>(modelNotifierBase_);
  }
  // The controller client; null when the view type has no controller interface.
  std::shared_ptr<C> controller() const { return std::static_pointer_cast<C>(controllerClientBase_); }
  std::shared_ptr<toolkit::ValueListenable<ViewLifecycleState>> lifecycle() const { return lifecycle_; }

  std::shared_ptr<ModelNotifier<M>> createModelNotifier(Ref<M> model) {
    return std::make_shared<ModelNotifier<M>>(std::move(model));
  }
  std::shared_ptr<ModelNotifierBase> createModelNotifierErased(AnyRef model) override {
    return createModelNotifier(model.as<M>());
  }
};

struct ViewFactoryInternal {
  const ViewTypeDescriptor* descriptor = nullptr;
  std::function<std::shared_ptr<SkeinViewBase>()> createView;
  // Empty when the view type has no controller interface.
  std::function<std::shared_ptr<InterfaceClientBase>(std::shared_ptr<Broker> broker, const Handle& handle)>
      createControllerClient;
  std::function<AnyRef()> createEmptyModel;
  // Null when the view has no commands interface.
  const InterfaceDescriptor* commandsDescriptor = nullptr;

  // "descriptor: " and the descriptor's text form.
  std::string toString() const;
};

class ViewFactoryRegistry {
 public:
  virtual ~ViewFactoryRegistry() = default;
  virtual const ViewFactoryInternal* viewFactory(const std::string& viewTypeId) const = 0;
};

class ViewFactoryRegistryImpl final : public ViewFactoryRegistry {
 public:
  // Null entries are skipped; a later factory of the same id replaces an earlier one.
  explicit ViewFactoryRegistryImpl(const std::vector<const ViewFactoryInternal*>& factories);
  const ViewFactoryInternal* viewFactory(const std::string& viewTypeId) const override;

 private:
  std::unordered_map<std::string, const ViewFactoryInternal*> factories_;
};

// The five-line form of a handle: "SkeinViewHandle{", "View: <type id>",
// "AgentId: <agent>", "InstanceId: <instance>", "}".
std::string prettyPrintSkeinViewHandle(const impl::SkeinViewHandle& handle);

class SkeinViewPortalService;

class ModelController {
 public:
  explicit ModelController(std::shared_ptr<ModelNotifierBase> modelNotifier)
      : modelNotifier_(std::move(modelNotifier)) {}
  const std::shared_ptr<ModelNotifierBase>& modelNotifier() const { return modelNotifier_; }

 private:
  std::shared_ptr<ModelNotifierBase> modelNotifier_;
};

class ViewHostProxy final : public impl::ViewProxyInterface, public std::enable_shared_from_this<ViewHostProxy> {
 public:
  static std::shared_ptr<ViewHostProxy> create(std::weak_ptr<SkeinViewPortalService> portalService,
                                               impl::SkeinViewHandle handle, const ViewFactoryInternal& factory,
                                               std::shared_ptr<Broker> broker, std::shared_ptr<SkeinViewBase> view);

  toolkit::Future<void> updateModel(CalleeContext& context, Ref<impl::UpdateModelRequest> request) override;
  toolkit::Future<void> disposeView(CalleeContext& context) override;
  // Tells the controller side, then changes the local state.
  toolkit::Future<void> updateLifecycleState(ViewLifecycleState state);
  std::shared_ptr<PortalServiceInternal> rootPortalService() const;

  const impl::SkeinViewHandle& handle() const { return handle_; }
  const ViewFactoryInternal& factory() const { return *factory_; }
  const std::shared_ptr<SkeinViewBase>& view() const { return view_; }
  const std::shared_ptr<LifecycleNotifier>& lifecycle() const { return lifecycle_; }
  const toolkit::Future<std::shared_ptr<ModelController>>& modelControllerFuture() const {
    return modelControllerFuture_;
  }
  const std::shared_ptr<ModelController>& modelController() const { return modelController_; }
  const std::weak_ptr<SkeinViewPortalService>& portalService() const { return portalService_; }

 private:
  ViewHostProxy() = default;
  void failIfDisposed() const;
  static toolkit::Future<std::shared_ptr<ModelController>> Connect(std::shared_ptr<ViewHostProxy> self);
  static toolkit::Future<void> Release(std::shared_ptr<ViewHostProxy> self, toolkit::Completer<void> done);
  AnyRef unpack(const impl::Model& envelope) const;

  std::weak_ptr<SkeinViewPortalService> portalService_;
  impl::SkeinViewHandle handle_;
  const ViewFactoryInternal* factory_ = nullptr;
  std::shared_ptr<Broker> broker_;
  std::shared_ptr<SkeinViewBase> view_;
  std::optional<impl::ViewHostInterfaceClient> viewHostClient_;
  Ref<impl::ViewProxyInterfaceHandle> handleRef_ = Ref<impl::ViewProxyInterfaceHandle>::Null();
  std::optional<Handle> commandsHandle_;
  std::shared_ptr<LifecycleNotifier> lifecycle_ =
      std::make_shared<LifecycleNotifier>(impl::VIEW_LIFECYCLE_STATE_UNKNOWN);
  toolkit::Future<std::shared_ptr<ModelController>> modelControllerFuture_;
  std::shared_ptr<ModelController> modelController_;
  toolkit::ListenerRef releaseWhenDetached_;
};

// Turns an element shown outside any portal host into what the app shows.
using PortalContentWrapper = std::function<toolkit::ComponentRef(toolkit::ComponentRef)>;

class SkeinViewPortalService final : public PortalServiceInternal,
                                     public impl::SkeinPortalServiceInterface,
                                     public std::enable_shared_from_this<SkeinViewPortalService> {
 public:
  // Registers the service and connects it to the exported portal-service
  // proxy (without waiting for the answer).
  static std::shared_ptr<SkeinViewPortalService> create(std::shared_ptr<Broker> broker,
                                                        std::shared_ptr<ViewFactoryRegistry> registry,
                                                        PortalContentWrapper portalContentWrapper,
                                                        const Resolver& resolver);

  bool supports(const Ref<portals::ViewHandle>& viewHandle) override;
  toolkit::ComponentRef buildPortalWidget(const Ref<portals::ViewHandle>& viewHandle) override;
  void setRoot(const std::shared_ptr<PortalServiceInternal>& rootPortalService) override;
  toolkit::Future<void> preloadView(CalleeContext& context, Ref<portals::ViewHandle> request) override;
  toolkit::Future<void> preload(const Ref<portals::ViewHandle>& viewHandle);
  toolkit::ComponentRef wrapPortalContent(toolkit::ComponentRef element, toolkit::BuildContext& context) const;

  std::shared_ptr<PortalServiceInternal> rootPortalService();
  // The view's SkeinViewHandle; an ArgumentError "Missing SkeinViewHandle in …" otherwise.
  static impl::SkeinViewHandle extract(const Ref<portals::ViewHandle>& viewHandle);
  std::shared_ptr<ViewHostProxy> getOrCreateProxy(const impl::SkeinViewHandle& handle);
  void forget(const impl::SkeinViewHandle& handle);
  size_t proxyCount() const { return proxies_.size(); }
  const std::shared_ptr<Broker>& broker() const { return broker_; }

 private:
  SkeinViewPortalService(std::shared_ptr<Broker> broker, std::shared_ptr<ViewFactoryRegistry> registry,
                         PortalContentWrapper wrapper)
      : broker_(std::move(broker)), registry_(std::move(registry)), wrapper_(std::move(wrapper)) {}

  std::shared_ptr<Broker> broker_;
  std::shared_ptr<ViewFactoryRegistry> registry_;
  PortalContentWrapper wrapper_;
  std::weak_ptr<PortalServiceInternal> root_;
  bool rootSet_ = false;
  std::unordered_map<impl::SkeinViewHandle, std::shared_ptr<ViewHostProxy>, ProtoHash, ProtoEqual> proxies_;
  std::unordered_map<impl::SkeinViewHandle, toolkit::ComponentRef, ProtoHash, ProtoEqual> elements_;
  std::optional<impl::SkeinPortalServiceProxyInterfaceClient> proxyClient_;
};

class ViewWrappingWidget final : public toolkit::StatelessComponent {
 public:
  explicit ViewWrappingWidget(std::shared_ptr<ViewHostProxy> proxy);
  const std::shared_ptr<ViewHostProxy>& proxy() const { return proxy_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<ViewHostProxy> proxy_;
};

class ViewWidget final : public toolkit::StatefulComponent {
 public:
  explicit ViewWidget(std::shared_ptr<ViewHostProxy> proxy) : proxy_(std::move(proxy)) {}
  const std::shared_ptr<ViewHostProxy>& proxy() const { return proxy_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::shared_ptr<ViewHostProxy> proxy_;
};

class SkeinPortalServiceProxyInterfaceImpl final : public impl::SkeinPortalServiceProxyInterface {
 public:
  explicit SkeinPortalServiceProxyInterfaceImpl(std::shared_ptr<Broker> broker) : broker_(std::move(broker)) {}
  toolkit::Future<void> preloadView(CalleeContext& context, Ref<portals::ViewHandle> request) override;
  toolkit::Future<void> connectPortalService(CalleeContext& context,
                                             Ref<impl::SkeinPortalServiceInterfaceHandle> request) override;

 private:
  std::shared_ptr<Broker> broker_;
  std::optional<impl::SkeinPortalServiceInterfaceClient> portalService_;
};

// The portal-service proxy agent's module.
class PortalServiceProxyAgentModule {
 public:
  std::shared_ptr<SkeinPortalServiceProxyInterfaceImpl> impl(std::shared_ptr<Broker> broker) {
    return std::make_shared<SkeinPortalServiceProxyInterfaceImpl>(std::move(broker));
  }
};

}  // namespace ferrane::client
