// dockui/client/portals.h
//
// Portals: how one view's UI tree shows another view.
// - PortalServiceInternal: builds the UI element of a ViewHandle it supports,
//   and is told the root portal service that the views it shows give to the
//   portals inside them.
// - PortalHostInternal: an inherited element holding the portal service that
//   the portals below use; replacing it with one of another service rebuilds
//   its dependents.
// - Portal: shows the view of a handle, filling the space it is given.
// - SkeinViewHost: the element inside a portal that asks the nearest portal
//   host's service for the view's element.
// - ViewHandleEmbedder: names the view that contains the elements below it
//   (never asks dependents to rebuild).
// - DispatchingPortalService: an ordered list of portal services; each handle
//   goes to the first one that supports it.
// - createRootView(): the app's root view from the exported RootViewProvider,
//   under a portal host of the given service.
//
// Example:
//   auto dispatching = std::make_shared<DispatchingPortalService>(
//       std::vector<std::shared_ptr<PortalServiceInternal>>{webViews, skeinViews});
//   dispatching->setRoot(dispatching);
//   toolkit::ComponentRef root = co_await createRootView(broker, resolver, dispatching);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/framework/broker.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace ferrane::client {

class PortalServiceInternal {
 public:
  virtual ~PortalServiceInternal() = default;
  virtual bool supports(const Ref<portals::ViewHandle>& viewHandle) = 0;
  virtual toolkit::ComponentRef buildPortalWidget(const Ref<portals::ViewHandle>& viewHandle) = 0;
  // The service is kept weakly: the root usually holds this service itself.
  virtual void setRoot(const std::shared_ptr<PortalServiceInternal>& rootPortalService) = 0;
};

// Whether `handle` is the empty handle (or absent).
bool isEmptyViewHandle(const Ref<portals::ViewHandle>& handle);
// The text form of a handle in error texts.
std::string viewHandleText(const Ref<portals::ViewHandle>& handle);

class PortalHostInternal final : public toolkit::InheritedComponent {
 public:
  PortalHostInternal(std::shared_ptr<PortalServiceInternal> portalService, toolkit::ComponentRef child,
                     toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), portalService_(std::move(portalService)) {}
  const std::shared_ptr<PortalServiceInternal>& portalService() const { return portalService_; }
  bool updateShouldNotify(const toolkit::InheritedComponent& oldComponent) const override {
    return static_cast<const PortalHostInternal&>(oldComponent).portalService_ != portalService_;
  }
  // The nearest portal host above `context`, with a dependency on it; null when none.
  static const PortalHostInternal* of(toolkit::BuildContext& context) {
    return context.dependOnInheritedComponentOfExactType<PortalHostInternal>();
  }

 private:
  std::shared_ptr<PortalServiceInternal> portalService_;
};

class ViewHandleEmbedder final : public toolkit::InheritedComponent {
 public:
  ViewHandleEmbedder(Ref<portals::ViewHandle> viewHandle, toolkit::ComponentRef child)
      : InheritedComponent(std::move(child)), viewHandle_(std::move(viewHandle)) {}
  const Ref<portals::ViewHandle>& viewHandle() const { return viewHandle_; }
  bool updateShouldNotify(const toolkit::InheritedComponent&) const override { return false; }

 private:
  Ref<portals::ViewHandle> viewHandle_;
};

class SkeinViewHost final : public toolkit::StatelessComponent {
 public:
  explicit SkeinViewHost(Ref<portals::ViewHandle> viewHandle, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), viewHandle_(std::move(viewHandle)) {}
  const Ref<portals::ViewHandle>& viewHandle() const { return viewHandle_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Ref<portals::ViewHandle> viewHandle_;
};

class Portal final : public toolkit::StatelessComponent {
 public:
  explicit Portal(Ref<portals::ViewHandle> viewHandle, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), viewHandle_(std::move(viewHandle)) {}
  const Ref<portals::ViewHandle>& viewHandle() const { return viewHandle_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Ref<portals::ViewHandle> viewHandle_;
};

class DispatchingPortalService final : public PortalServiceInternal {
 public:
  explicit DispatchingPortalService(std::vector<std::shared_ptr<PortalServiceInternal>> portalServices)
      : portalServices_(std::move(portalServices)) {}
  bool supports(const Ref<portals::ViewHandle>& viewHandle) override;
  toolkit::ComponentRef buildPortalWidget(const Ref<portals::ViewHandle>& viewHandle) override;
  void setRoot(const std::shared_ptr<PortalServiceInternal>& rootPortalService) override;
  const std::vector<std::shared_ptr<PortalServiceInternal>>& portalServices() const { return portalServices_; }

 private:
  std::vector<std::shared_ptr<PortalServiceInternal>> portalServices_;
};

// Resolves the exported RootViewProvider, asks it for the root view's handle
// and yields a portal host of `portalService` around a Portal of that handle.
toolkit::Future<toolkit::ComponentRef> createRootView(std::shared_ptr<Broker> broker, const Resolver& resolver,
                                                      std::shared_ptr<PortalServiceInternal> portalService);

}  // namespace ferrane::client
