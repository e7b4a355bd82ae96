// dockui/client/views.h
//
// Views on the controller side. An agent asks its ViewsService for a view
// controller of a view type; the service makes the view's proxy (the controller
// side's half of the view, serving ViewHostInterface to the host side), lets the
// agent build its controller around it, names the view with a ViewHandle, ties
// proxy and controller into the disposal tree and asks the host side to preload
// the view.
// - ViewProxy<M>: what a controller receives: viewHandle(), setModel(update) and
//   the view's lifecycle as a value listenable. ViewProxyWithCommands<M, C> adds
//   commands(), the client of the view's commands interface once a host has
//   connected.
// - ViewProxyWithCommandsImpl<M, C> / ViewProxyImpl<M>: the proxies, for views
//   with and without a commands interface.
// - ViewsService / ViewsServiceImpl: createViewController(); ViewsModule makes
//   the service for generated injection (views_module.inject).
//
// setModel() clones the current model, makes the clone current at once, lets
// `update` edit it, freezes it and sends it to a connected host with
// UpdateModel. A failed UpdateModel is logged as a warning on "client/views" and
// otherwise ignored: the next ConnectView answer carries the whole model.
//
// Example:
//   auto controller = views->createViewController<NoteListModel, NoteListController, NoteListCommandsClient>(
//       noteListViewDescriptor,
//       [](std::shared_ptr<ViewProxyWithCommands<NoteListModel, NoteListCommandsClient>> proxy) {
//         return std::make_shared<NoteListController>(std::move(proxy));
//       },
//       {.parent = agentHost});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "dockui/client/view_type.h"
#include "dockui/framework/change_notifier.h"
#include "dockui/framework/disposable.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::client {

using ViewLifecycleState = impl::ViewLifecycleState;

// What every view proxy offers, whatever its model type.
class ViewProxyCommon {
 public:
  virtual ~ViewProxyCommon() = default;
  // The view's handle, set once during creation.
  virtual const Ref<portals::ViewHandle>& viewHandle() const = 0;
  // The lifecycle the host side reports (VIEW_LIFECYCLE_STATE_UNKNOWN at first).
  virtual toolkit::ValueListenable<ViewLifecycleState>& lifecycle() = 0;
};

template <class M>
class ViewProxy : public virtual ViewProxyCommon {
 public:
  // Clones the current model, makes the clone current, lets `update` edit it,
  // freezes it and sends it to a connected host. Fails when `update` throws (the
  // clone then stays current, unfrozen, and nothing is sent).
  virtual toolkit::Future<void> setModel(std::function<void(M&)> update) = 0;
};

template <class M, class C>
class ViewProxyWithCommands : public virtual ViewProxy<M> {
 public:
  // Yields the commands client once a host has connected; a later connection
  // yields a new client to later readers.
  virtual toolkit::Future<std::shared_ptr<C>> commands() const = 0;
};

// The untyped part of every proxy: its registration, the conversation with the
// host side and its disposal.
class ViewProxyBase : public virtual ViewProxyCommon,
                      public impl::ViewHostInterface,
                      public LifecycleHost,
                      public std::enable_shared_from_this<ViewProxyBase> {
 public:
  ViewProxyBase(std::shared_ptr<Broker> broker, std::string viewTypeId, CreateCommandsClient commandsFactory,
                AnyRef model);

  const Ref<portals::ViewHandle>& viewHandle() const override { return viewHandle_; }
  toolkit::ValueListenable<ViewLifecycleState>& lifecycle() override { return listenable_; }

  // The typed handle of the proxy's own ViewHostInterface registration.
  const Ref<impl::ViewHostInterfaceHandle>& handle() const { return handle_; }
  const std::optional<Handle>& controllerHandle() const { return controllerHandle_; }
  bool hostConnected() const { return viewProxyClient_.has_value(); }
  bool hasCommands() const { return static_cast<bool>(commandsFactory_); }
  const std::string& viewTypeId() const { return viewTypeId_; }

  toolkit::Future<Ref<impl::NotifyLifecycleStateChangedResponse>> notifyLifecycleStateChanged(
      CalleeContext& context, Ref<impl::NotifyLifecycleStateChangedRequest> request) override;
  toolkit::Future<Ref<impl::ConnectViewResponse>> connectView(CalleeContext& context,
                                                              Ref<impl::ConnectViewRequest> request) override;

  // Used by the views service while it creates the view.
  void setControllerHandle(Handle handle) { controllerHandle_ = std::move(handle); }
  void setViewHandle(Ref<portals::ViewHandle> handle) { viewHandle_ = std::move(handle); }

 protected:
  // Registers the proxy as a ViewHostInterface instance and adds its dispose
  // callback; called once, right after construction.
  void start();
  const AnyRef& currentModel() const { return model_; }
  toolkit::Future<void> changeModel(AnyRef clone, std::function<void(google::protobuf::Message&)> update);
  toolkit::Future<std::shared_ptr<InterfaceClientBase>> commandsClient() const { return commands_.future(); }

 private:
  class LifecycleListenable final : public toolkit::ValueListenable<ViewLifecycleState> {
   public:
    explicit LifecycleListenable(ValueNotifier<ViewLifecycleState>& notifier) : notifier_(notifier) {}
    void addListener(toolkit::ListenerRef listener) override { notifier_.addListener(std::move(listener)); }
    void removeListener(const toolkit::ListenerRef& listener) override { notifier_.removeListener(listener); }
    ViewLifecycleState value() const override { return notifier_.value(); }

   private:
    ValueNotifier<ViewLifecycleState>& notifier_;
  };
  static toolkit::Future<void> SendUpdate(impl::ViewProxyInterfaceClient client, Ref<impl::Model> model,
                                          std::string viewTypeId);
  static toolkit::Future<void> Dispose(std::shared_ptr<ViewProxyBase> self);

  std::shared_ptr<Broker> broker_;
  std::string viewTypeId_;
  Ref<impl::ViewHostInterfaceHandle> handle_ = Ref<impl::ViewHostInterfaceHandle>::Null();
  std::optional<Handle> controllerHandle_;
  std::optional<impl::ViewProxyInterfaceClient> viewProxyClient_;
  CreateCommandsClient commandsFactory_;
  ValueNotifier<ViewLifecycleState> lifecycle_{impl::VIEW_LIFECYCLE_STATE_UNKNOWN};
  LifecycleListenable listenable_{lifecycle_};
  Ref<portals::ViewHandle> viewHandle_ = Ref<portals::ViewHandle>::DefaultInstance();
  AnyRef model_;
  toolkit::Completer<std::shared_ptr<InterfaceClientBase>> commands_;
};

template <class M, class C>
class ViewProxyWithCommandsImpl : public ViewProxyBase, public ViewProxyWithCommands<M, C> {
 public:
  // A registered proxy holding `model` as its initial model.
  static std::shared_ptr<ViewProxyWithCommandsImpl> create(std::shared_ptr<Broker> broker, std::string viewTypeId,
                                                           CreateCommandsClient commandsFactory, Ref<M> model) {
    auto proxy = std::shared_ptr<ViewProxyWithCommandsImpl>(
        new ViewProxyWithCommandsImpl(std::move(broker), std::move(viewTypeId), std::move(commandsFactory),
                                      std::move(model)));
    proxy->start();
    return proxy;
  }

  toolkit::Future<void> setModel(std::function<void(M&)> update) override {
    Ref<M> clone = model().copy();
    return changeModel(clone, [update = std::move(update)](google::protobuf::Message& m) {
      if (update) update(static_cast<M&>(m));
    });
  }
  toolkit::Future<std::shared_ptr<C>> commands() const override {
    return commandsClient().then(
        [](const std::shared_ptr<InterfaceClientBase>& client) { return std::static_pointer_cast<C>(client); });
  }
  // The current model.
  Ref<M> model() const { return currentModel().template as<M>(); }

 protected:
  ViewProxyWithCommandsImpl(std::shared_ptr<Broker> broker, std::string viewTypeId,
                            CreateCommandsClient commandsFactory, Ref<M> model)
      : ViewProxyBase(std::move(broker), std::move(viewTypeId), std::move(commandsFactory), std::move(model)) {}
};

// A proxy of a view without commands interface: its commands client is never made.
template <class M>
class ViewProxyImpl final : public ViewProxyWithCommandsImpl<M, InterfaceClientBase> {
 public:
  static std::shared_ptr<ViewProxyImpl> create(std::shared_ptr<Broker> broker, std::string viewTypeId,
                                               Ref<M> model) {
    auto proxy = std::shared_ptr<ViewProxyImpl>(new ViewProxyImpl(std::move(broker), std::move(viewTypeId),
                                                                  std::move(model)));
    proxy->start();
    return proxy;
  }

 private:
  ViewProxyImpl(std::shared_ptr<Broker> broker, std::string viewTypeId, Ref<M> model)
      : ViewProxyWithCommandsImpl<M, InterfaceClientBase>(std::move(broker), std::move(viewTypeId), nullptr,
                                                          std::move(model)) {}
};

struct CreateViewControllerOptions {
  // Owns the controller when given.
  std::shared_ptr<LifecycleHost> parent;
  // Accepted; the host side preloads every view.
  bool preloadView = true;
};

// A controller as the untyped part of creation sees it.
struct ErasedController {
  std::shared_ptr<void> object;
  std::shared_ptr<Interface> asInterface;     // null when it serves no interface
  std::shared_ptr<LifecycleHost> asHost;      // null when it is no LifecycleHost
  std::string text;                           // its text form
};

namespace internal {
template <class T>
concept HasToString = requires(const T& value) {
  { value.toString() } -> std::convertible_to<std::string>;
};
template <class T>
struct FutureValue {
  using Type = void;
};
template <class T>
struct FutureValue<toolkit::Future<T>> {
  using Type = T;
};

template <class Controller>
ErasedController Erase(const std::shared_ptr<Controller>& controller) {
  ErasedController erased;
  erased.object = controller;
  if (controller == nullptr) {
    erased.text = "null";
    return erased;
  }
  if constexpr (std::is_base_of_v<Interface, Controller>) erased.asInterface = controller;
  if constexpr (std::is_base_of_v<LifecycleHost, Controller>) {
    erased.asHost = controller;
  } else if constexpr (std::is_polymorphic_v<Controller>) {
    erased.asHost = std::dynamic_pointer_cast<LifecycleHost>(controller);
  }
  if constexpr (HasToString<Controller>) {
    erased.text = controller->toString();
  } else {
    erased.text = describeIdentity(*controller);
  }
  return erased;
}
}  // namespace internal

class ViewsService {
 public:
  using ProxyFactory = std::function<std::shared_ptr<ViewProxyBase>(const ViewTypeDescriptor& descriptor)>;
  using ErasedControllerFactory =
      std::function<toolkit::Future<ErasedController>(const std::shared_ptr<ViewProxyBase>& proxy)>;

  virtual ~ViewsService() = default;

  // createViewController()
  //
  // Makes the view's proxy (ViewProxyImpl<M> when the descriptor has no commands
  // interface, else ViewProxyWithCommandsImpl<M, C>), calls `controllerFactory`
  // with it (it returns the controller or a future of it), registers the
  // controller under the descriptor's controller interface, names the view,
  // ties the controller to options.parent and the proxy to the controller, and
  // preloads the view when a portal-service proxy is exported. Fails with the
  // factory's, a registration's or PreloadView's error; with an ArgumentError
  // when the controller is not a LifecycleHost, when the descriptor's model is
  // not an M, or when C names a commands client the view type does not have.
  template <class M, class Controller, class C = InterfaceClientBase, class Factory>
  toolkit::Future<std::shared_ptr<Controller>> createViewController(const ViewTypeDescriptor& descriptor,
                                                                    Factory controllerFactory,
                                                                    CreateViewControllerOptions options = {}) {
    ProxyFactory makeProxy = [broker = broker()](const ViewTypeDescriptor& d) -> std::shared_ptr<ViewProxyBase> {
      Ref<M> model = d.createEmptyModel ? d.createEmptyModel().template as<M>() : Ref<M>();
      if (!d.createCommandsClient) {
        if constexpr (std::is_same_v<C, InterfaceClientBase>) {
          return ViewProxyImpl<M>::create(broker, d.id, std::move(model));
        } else {
          throw toolkit::ArgumentError("The view type has no commands interface: " + d.toString());
        }
      }
      return ViewProxyWithCommandsImpl<M, C>::create(broker, d.id, d.createCommandsClient, std::move(model));
    };
    ErasedControllerFactory make = [factory = std::move(controllerFactory)](
                                       const std::shared_ptr<ViewProxyBase>& base) -> toolkit::Future<ErasedController> {
      auto proxy = std::dynamic_pointer_cast<ViewProxyWithCommandsImpl<M, C>>(base);
      using Result = std::invoke_result_t<Factory&, std::shared_ptr<ViewProxyWithCommands<M, C>>>;
      if constexpr (std::is_same_v<typename internal::FutureValue<Result>::Type, void>) {
        return toolkit::MakeFuture(internal::Erase(std::shared_ptr<Controller>(factory(proxy))));
      } else {
        return factory(proxy).then(
            [](const auto& controller) { return internal::Erase(std::shared_ptr<Controller>(controller)); });
      }
    };
    return createErased(descriptor, std::move(makeProxy), std::move(make), std::move(options))
        .then([](const ErasedController& made) { return std::static_pointer_cast<Controller>(made.object); });
  }

 protected:
  virtual const std::shared_ptr<Broker>& broker() const = 0;
  virtual toolkit::Future<ErasedController> createErased(const ViewTypeDescriptor& descriptor,
                                                         ProxyFactory makeProxy, ErasedControllerFactory make,
                                                         CreateViewControllerOptions options) = 0;
};

class ViewsServiceImpl final : public ViewsService {
 public:
  ViewsServiceImpl(std::shared_ptr<Broker> broker,
                   std::optional<impl::SkeinPortalServiceProxyInterfaceClient> portalServiceProxy)
      : broker_(std::move(broker)), portalServiceProxy_(std::move(portalServiceProxy)) {}

  const std::optional<impl::SkeinPortalServiceProxyInterfaceClient>& portalServiceProxy() const {
    return portalServiceProxy_;
  }

 protected:
  const std::shared_ptr<Broker>& broker() const override { return broker_; }
  toolkit::Future<ErasedController> createErased(const ViewTypeDescriptor& descriptor, ProxyFactory makeProxy,
                                                 ErasedControllerFactory make,
                                                 CreateViewControllerOptions options) override;

 private:
  // Runs on copies, so that creation finishes when the service goes meanwhile.
  static toolkit::Future<ErasedController> Create(
      std::shared_ptr<Broker> broker, std::optional<impl::SkeinPortalServiceProxyInterfaceClient> portalServiceProxy,
      ViewTypeDescriptor descriptor, ProxyFactory makeProxy, ErasedControllerFactory make,
      CreateViewControllerOptions options);

  std::shared_ptr<Broker> broker_;
  std::optional<impl::SkeinPortalServiceProxyInterfaceClient> portalServiceProxy_;
};

// The shared module of every agent that uses views (views_module.inject).
class ViewsModule {
 public:
  std::shared_ptr<ViewsService> provideViewsService(
      std::shared_ptr<Broker> broker,
      std::optional<impl::SkeinPortalServiceProxyInterfaceClient> portalServiceProxy) const {
    return std::make_shared<ViewsServiceImpl>(std::move(broker), std::move(portalServiceProxy));
  }
};

}  // namespace ferrane::client
