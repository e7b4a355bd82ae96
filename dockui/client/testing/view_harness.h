// dockui/client/testing/view_harness.h
//
// ViewHarness: both sides of toolkit views in one isolate, for tests and
// checks that show views without a deployment.
// - the controller side: a feature agent's broker and its views service;
// - the host side: a UI agent's broker with a SkeinViewPortalService over the
//   given view factories, connected to the portal-service proxy agent, which
//   the root broker exports.
// Make it inside the isolate; it unsets the isolate's broker when destroyed.
//
// Example:
//   ViewHarness views({&sampleCardViewFactory});
//   auto made = views.views->createViewController<SampleCard, Card>(sampleCardViewDescriptor,
//       [](auto proxy) { return std::make_shared<Card>(proxy); }, {.parent = views.parent});
//   binding.attachRoot(views.rootPortalHost(Make<Portal>(made.value()->proxy->viewHandle())));
//   ... pump until the view is shown ...
//   auto card = views.hostView<SampleCardView>(made.value()->proxy->viewHandle());
#pragma once

#include <memory>
#include <vector>

#include "dockui/client/portals.h"
#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"

namespace ferrane::client::testing {

class ViewHarness {
 public:
  explicit ViewHarness(const std::vector<const ViewFactoryInternal*>& factories,
                       PortalContentWrapper portalContentWrapper = nullptr);
  ~ViewHarness();
  ViewHarness(const ViewHarness&) = delete;
  ViewHarness& operator=(const ViewHarness&) = delete;

  // `component` under a root portal host of the portal service.
  toolkit::ComponentRef rootPortalHost(toolkit::ComponentRef component) const;

  // The host-side view that `handle` shows, as a View (null when it is of
  // another type).
  template <class View>
  std::shared_ptr<View> hostView(const Ref<portals::ViewHandle>& handle) const {
    return std::dynamic_pointer_cast<View>(service->getOrCreateProxy(SkeinViewPortalService::extract(handle))->view());
  }

  std::shared_ptr<IsolateInternalBroker> root;
  // The agent of the views' controllers.
  std::shared_ptr<BrokerImpl> feature;
  // The agent that shows the views.
  std::shared_ptr<BrokerImpl> ui;
  std::shared_ptr<SkeinPortalServiceProxyInterfaceImpl> proxyImpl;
  Ref<impl::SkeinPortalServiceProxyInterfaceHandle> proxyHandle =
      Ref<impl::SkeinPortalServiceProxyInterfaceHandle>::Null();
  std::shared_ptr<ViewFactoryRegistryImpl> registry;
  std::shared_ptr<SkeinViewPortalService> service;
  std::shared_ptr<ViewsServiceImpl> views;
  // The parent of the controllers made through `views`; disposing it disposes their views.
  std::shared_ptr<LifecycleHost> parent = LifecycleHost::manualLifecycle();
};

}  // namespace ferrane::client::testing
