/*
 * Wires real portal and view services together over one root broker for tests. The proxy is
 * registered with its own agent's broker and exported at the root before the portal service
 * receives a resolver, while the views service reaches that same proxy through a client on the
 * feature broker.
 */
#include "dockui/client/testing/view_harness.h"

namespace ferrane::client::testing {

ViewHarness::ViewHarness(const std::vector<const ViewFactoryInternal*>& factories,
                         PortalContentWrapper portalContentWrapper) {
  root = IsolateInternalBroker::Create(nullptr);
  feature = root->getOrCreateBroker(MakeAgentProvider("agent:feature"));
  ui = root->getOrCreateBroker(MakeAgentProvider("agent:ui"));
  auto proxyAgent = root->getOrCreateBroker(
      MakeAgentProvider("agent:orrindale.ferrane.client.core.impl.skein_portal_service_proxy_agent"));
  proxyImpl = std::make_shared<SkeinPortalServiceProxyInterfaceImpl>(proxyAgent);
  proxyHandle = proxyAgent->registerInstance(impl::SkeinPortalServiceProxyInterfaceDescriptor::instance(), proxyImpl)
                    .as<impl::SkeinPortalServiceProxyInterfaceHandle>();
  root->exportInterface(UnwrapHandle(*proxyHandle));
  registry = std::make_shared<ViewFactoryRegistryImpl>(factories);
  service = SkeinViewPortalService::create(ui, registry, std::move(portalContentWrapper), root->buildResolver());
  views = std::make_shared<ViewsServiceImpl>(
      feature, impl::SkeinPortalServiceProxyInterfaceClient::fromHandle(feature, proxyHandle));
}

ViewHarness::~ViewHarness() {
  // The harness gives up its services before the isolate's broker is unset; references held
  // elsewhere still keep them alive.
  views.reset();
  service.reset();
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

// Portals in the component need this host above them, because SkeinViewHost::build() throws a
// StateError when it finds none.
toolkit::ComponentRef ViewHarness::rootPortalHost(toolkit::ComponentRef component) const {
  return toolkit::Make<PortalHostInternal>(service, std::move(component));
}

}  // namespace ferrane::client::testing
