// dockui/client/zembla/zembla.h
//
// Server-rendered result cards (an ElementsOutput) as toolkit views:
// - ZemblaView: the host side of one card. It owns the card's data store,
//   template provider and theme state, renders the current ElementsOutput
//   with the element renderer and serves ZemblaViewCommands.
// - ZemblaControllerImpl: the controller a feature holds for one card. It
//   serves ZemblaController by routing each command to the feature's handler
//   of its extension number, and is the card's ZemblaViewProxy.
// - ZemblaControllerImplFactory, internalZemblaControllerImplFactory(),
//   ZemblaViewFactory / ZemblaViewFactoryImpl and ZemblaModule: controllers
//   made through the views service, for injection.
// - ZemblaContext: an inherited context through which the app gives every
//   card below it its property handlers (ZemblaPropertiesHandler and
//   ZemblaPropertiesHandlerWithGesture).
// The view type (zemblaViewDescriptor, zemblaViewFactory) is generated from
// zembla_view.inject.
//
// Example:
//   ZemblaControllerImplFactory factory([views] { return views; });
//   auto controller = co_await factory.create({myHandler}, featureHost);
//   co_await controller->setElementsOutput(output);
//   ... Make<client::Portal>(controller->viewHandle()) ...
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/elements/renderer/element_renderer.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/services/zembla/impl/zembla.ferrane.h"
#include "platform/toolkit/foundation/listenable.h"
#include "search/rendering/zembla/elements.pb.h"
#include "search/rendering/zembla/elements/theme.pb.h"

namespace ferrane::zembla {

namespace zi = ::orrindale::ferrane::services::zembla::impl;
namespace ze = ::search::rendering::zembla::elements;
namespace zt = ::search::rendering::zembla::elements::theme;

// The logger of the card views.
inline constexpr char kZemblaViewLogger[] = "zembla_view";
inline constexpr char kUnknownMutationTypeText[] = "Unknown data store mutation type in Zembla!";

// What a feature does with one card.
class ZemblaViewProxy {
 public:
  virtual ~ZemblaViewProxy() = default;
  // Sets the view model's elementsOutput; completes when the model is set.
  virtual toolkit::Future<void> setElementsOutput(Ref<ze::ElementsOutput> output) = 0;
  // Waits for the view's commands and sends "SetTheme".
  virtual toolkit::Future<void> setTheme(zi::ThemeKey themeKey) = 0;
  // Waits for the view's commands and answers the bytes stored under `key`
  // (empty when there are none).
  virtual toolkit::Future<std::string> getData(const std::string& key) = 0;
  // The handle of the card's view, to show through a portal.
  virtual const Ref<client::portals::ViewHandle>& viewHandle() const = 0;
};

// Handles the card commands of one extension number.
class ZemblaCommandHandler {
 public:
  virtual ~ZemblaCommandHandler() = default;
  virtual int extensionNumber() const = 0;
  // Called with the serialized command and the card's proxy.
  virtual toolkit::Future<void> handleCommand(const std::string& buffer, ZemblaViewProxy& proxy) = 0;
};
using ZemblaCommandHandlerRef = std::shared_ptr<ZemblaCommandHandler>;

using ZemblaProxy = client::ViewProxyWithCommands<zi::ZemblaModel, zi::ZemblaViewCommandsClient>;

// ZemblaControllerImpl
//
// Made by ZemblaControllerImplFactory for each card. Construction appends every
// handler's extension number, in list order, to the model's extensionNumbers;
// of two handlers with one number the later one gets its commands.
class ZemblaControllerImpl final : public LifecycleHost,
                                   public zi::ZemblaController,
                                   public ZemblaViewProxy,
                                   public std::enable_shared_from_this<ZemblaControllerImpl> {
 public:
  ZemblaControllerImpl(std::shared_ptr<ZemblaProxy> proxy, std::vector<ZemblaCommandHandlerRef> handlers);

  // Runs the handler of the request's number; without one, does nothing.
  toolkit::Future<void> handleCommand(CalleeContext& context, Ref<zi::HandleCommandRequest> request) override;

  toolkit::Future<void> setElementsOutput(Ref<ze::ElementsOutput> output) override;
  toolkit::Future<void> setTheme(zi::ThemeKey themeKey) override;
  toolkit::Future<std::string> getData(const std::string& key) override;
  const Ref<client::portals::ViewHandle>& viewHandle() const override { return proxy_->viewHandle(); }

  const std::shared_ptr<ZemblaProxy>& proxy() const { return proxy_; }
  const std::vector<ZemblaCommandHandlerRef>& handlers() const { return handlers_; }

 private:
  std::shared_ptr<ZemblaProxy> proxy_;
  std::vector<ZemblaCommandHandlerRef> handlers_;
  std::map<int, ZemblaCommandHandlerRef> byNumber_;
};

using ViewsServiceProvider = std::function<std::shared_ptr<client::ViewsService>()>;

// Makes one controller per card through the views service (obtained from the
// provider on every create()).
class ZemblaControllerImplFactory {
 public:
  explicit ZemblaControllerImplFactory(ViewsServiceProvider viewsService) : viewsService_(std::move(viewsService)) {}
  // A view controller of the ZemblaView type, owned by `parent`.
  toolkit::Future<std::shared_ptr<ZemblaControllerImpl>> create(std::vector<ZemblaCommandHandlerRef> handlers,
                                                                std::shared_ptr<LifecycleHost> parent) const;

 private:
  ViewsServiceProvider viewsService_;
};

// What ZemblaControllerImplFactory::create() does, over a given views service.
toolkit::Future<std::shared_ptr<ZemblaControllerImpl>> internalZemblaControllerImplFactory(
    std::vector<ZemblaCommandHandlerRef> handlers, std::shared_ptr<LifecycleHost> parent,
    std::shared_ptr<client::ViewsService> viewsService);

class ZemblaViewFactory {
 public:
  virtual ~ZemblaViewFactory() = default;
  // A card's proxy, made as ZemblaControllerImplFactory::create() makes its controller.
  virtual toolkit::Future<std::shared_ptr<ZemblaViewProxy>> createZemblaViewProxy(
      std::vector<ZemblaCommandHandlerRef> handlers, std::shared_ptr<LifecycleHost> parent) = 0;
};

class ZemblaViewFactoryImpl final : public ZemblaViewFactory {
 public:
  explicit ZemblaViewFactoryImpl(std::shared_ptr<ZemblaControllerImplFactory> factory) : factory_(std::move(factory)) {}
  toolkit::Future<std::shared_ptr<ZemblaViewProxy>> createZemblaViewProxy(
      std::vector<ZemblaCommandHandlerRef> handlers, std::shared_ptr<LifecycleHost> parent) override;

 private:
  std::shared_ptr<ZemblaControllerImplFactory> factory_;
};

// The providers of the search UI kit for generated injection.
class ZemblaModule {
 public:
  std::shared_ptr<ZemblaViewFactoryImpl> provideZemblaViewFactory(
      std::shared_ptr<ZemblaControllerImplFactory> controllerFactory) {
    return std::make_shared<ZemblaViewFactoryImpl>(std::move(controllerFactory));
  }
  std::shared_ptr<ZemblaControllerImplFactory> provideInternalZemblaControllerImplFactory(
      ViewsServiceProvider viewsServiceProvider) {
    return std::make_shared<ZemblaControllerImplFactory>(std::move(viewsServiceProvider));
  }
};

// A handler of element properties the renderer leaves to the app: it gets the
// functions that attach callbacks to the element's own tap and long press.
class ZemblaPropertiesHandler {
 public:
  virtual ~ZemblaPropertiesHandler() = default;
  virtual int extensionNumber() const = 0;
  // The element to show in place of `child`, or null.
  virtual toolkit::ComponentRef convert(const std::string& properties,
                                        dockui::elements::Callback<void(dockui::elements::Action)> onTapRegister,
                                        dockui::elements::Callback<void(dockui::elements::Action)> onLongPressRegister,
                                        toolkit::ComponentRef child) const = 0;
};

// A handler that takes over the element's tap and long press.
class ZemblaPropertiesHandlerWithGesture {
 public:
  virtual ~ZemblaPropertiesHandlerWithGesture() = default;
  virtual int extensionNumber() const = 0;
  virtual toolkit::ComponentRef convert(const std::string& properties, dockui::elements::Action onTap,
                                        dockui::elements::Action onLongPress, toolkit::ComponentRef child) const = 0;
};

using ZemblaPropertiesHandlers = std::vector<std::shared_ptr<const ZemblaPropertiesHandler>>;
using ZemblaGestureHandlers = std::vector<std::shared_ptr<const ZemblaPropertiesHandlerWithGesture>>;

// ZemblaContext
//
// Dependents rebuild only when a handler list differs from the old one
// element by element (by handler identity), in order.
class ZemblaContext final : public toolkit::InheritedComponent {
 public:
  ZemblaContext(ZemblaPropertiesHandlers propertiesHandlers, ZemblaGestureHandlers gestureHandlers,
                toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)),
        propertiesHandlers_(std::move(propertiesHandlers)),
        gestureHandlers_(std::move(gestureHandlers)) {}

  // The nearest context above, registering the caller as dependent; null without one.
  static const ZemblaContext* of(toolkit::BuildContext& context);
  const ZemblaPropertiesHandlers& propertiesHandlers() const { return propertiesHandlers_; }
  const ZemblaGestureHandlers& gestureHandlers() const { return gestureHandlers_; }
  bool updateShouldNotify(const toolkit::InheritedComponent& oldComponent) const override;

 private:
  ZemblaPropertiesHandlers propertiesHandlers_;
  ZemblaGestureHandlers gestureHandlers_;
};

// A theme map, or none; equal by value.
struct ThemeMapValue {
  std::optional<zt::ThemeMap> map;
  friend bool operator==(const ThemeMapValue& a, const ThemeMapValue& b);
};

// ZemblaView
//
// The view factory makes one per shown card. Each new ElementsOutput adds its
// templates and applies its mutations on top of what the card holds; nothing
// is cleared between outputs. An element tree that does not parse shows an
// empty box and is logged; a theme map without the current theme fails the
// card's build.
class ZemblaView final : public client::SkeinView<zi::ZemblaModel, zi::ZemblaControllerClient>,
                         public zi::ZemblaViewCommands,
                         public std::enable_shared_from_this<ZemblaView> {
 public:
  ZemblaView();

  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  toolkit::Future<Ref<zi::GetDatastoreDataResponse>> getDatastoreData(
      CalleeContext& context, Ref<zi::GetDatastoreDataRequest> request) override;
  toolkit::Future<void> setDatastoreData(CalleeContext& context, Ref<zi::SetDatastoreDataRequest> request) override;
  toolkit::Future<void> removeDatastoreData(CalleeContext& context,
                                            Ref<zi::RemoveDatastoreDataRequest> request) override;
  toolkit::Future<void> setTheme(CalleeContext& context, Ref<zi::SetThemeRequest> request) override;
  toolkit::Future<void> setTemplateConfig(CalleeContext& context, Ref<zi::SetTemplateConfigRequest> request) override;
  toolkit::Future<void> setOrvelleShelfThemeMap(CalleeContext& context,
                                                Ref<zi::SetOrvelleShelfThemeMapRequest> request) override;

  // Adds the output's templates and applies its mutations, unless this output
  // was the last one applied (a rebuild applies nothing again).
  void applyOutput(const Ref<ze::ElementsOutput>& output);
  // Applies the mutations in order. Fails (after the mutations before it) on
  // a theme map that does not parse or lacks the current theme.
  void applyBatchUpdate(const ze::DataStoreBatchUpdate& update);

  const std::shared_ptr<dockui::elements::DefaultDataStore>& dataStore() const { return dataStore_; }
  const std::shared_ptr<dockui::elements::DefaultTemplateProvider>& templateProvider() const {
    return templateProvider_;
  }
  const std::shared_ptr<toolkit::ValueNotifier<ThemeMapValue>>& themeMap() const { return themeMap_; }
  const std::optional<zt::ThemeMap>& shelfThemeMap() const { return shelfThemeMap_; }
  const std::shared_ptr<toolkit::ValueNotifier<zi::ThemeKey>>& themeKey() const { return themeKey_; }

 private:
  // Stores the map's theme for the current key under its themeHashKey; an
  // ArgumentError when the map has none.
  void storeTheme(const zt::ThemeMap& map, bool notify);

  std::shared_ptr<dockui::elements::DefaultDataStore> dataStore_;
  std::shared_ptr<dockui::elements::DefaultTemplateProvider> templateProvider_;
  std::shared_ptr<toolkit::ValueNotifier<ThemeMapValue>> themeMap_;
  std::optional<zt::ThemeMap> shelfThemeMap_;
  std::shared_ptr<toolkit::ValueNotifier<zi::ThemeKey>> themeKey_;
  std::optional<Ref<ze::ElementsOutput>> applied_;
};

// The theme map a mutation payload carries (as the linked extension or still
// among its unknown fields); none without one. A toolkit::FormatException when
// its bytes do not parse.
std::optional<zt::ThemeMap> PayloadThemeMap(const ze::DataStoreMutationPayload& payload);

}  // namespace ferrane::zembla
