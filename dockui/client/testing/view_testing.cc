#include "dockui/client/view_testing.h"

#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client::testing {

void ViewTest::SetUp() {
  previousErrors_ = toolkit::SetBuildErrorHandler(
      [this](const std::string&, const toolkit::AsyncError& e) { buildErrors_.push_back(e.text()); });
  root_ = IsolateInternalBroker::Create(nullptr);
  feature_ = root_->getOrCreateBroker(MakeAgentProvider("agent:feature"));
  ui_ = root_->getOrCreateBroker(MakeAgentProvider("agent:ui"));
  auto proxyAgent = root_->getOrCreateBroker(
      MakeAgentProvider("agent:orrindale.ferrane.client.core.impl.skein_portal_service_proxy_agent"));
  proxyImpl_ = std::make_shared<SkeinPortalServiceProxyInterfaceImpl>(proxyAgent);
  proxyHandle_ = proxyAgent->registerInstance(impl::SkeinPortalServiceProxyInterfaceDescriptor::instance(), proxyImpl_)
                     .as<impl::SkeinPortalServiceProxyInterfaceHandle>();
  root_->exportInterface(UnwrapHandle(*proxyHandle_));
  registry_ = std::make_shared<ViewFactoryRegistryImpl>(viewFactories());
  service_ = SkeinViewPortalService::create(
      ui_, registry_, [this](toolkit::ComponentRef content) { return wrapPortalContent(std::move(content)); },
      root_->buildResolver());
  views_ = std::make_shared<ViewsServiceImpl>(
      feature_, impl::SkeinPortalServiceProxyInterfaceClient::fromHandle(feature_, proxyHandle_));
  isolate_.runUntilIdle();
}

void ViewTest::TearDown() {
  show(toolkit::SizedBox::Shrink());
  isolate_.runUntilIdle();
  toolkit::SetBuildErrorHandler(previousErrors_);
  views_.reset();
  service_.reset();
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

void ViewTest::settle() {
  // Each connection answered may schedule a frame, each frame may send a report.
  for (int round = 0; round < 100; ++round) {
    size_t ran = isolate_.runUntilIdle();
    bool framed = binding_.frameClock().hasScheduledFrame();
    if (ran == 0 && !framed) return;
    if (framed) pumpUntilSettled();
  }
  ADD_FAILURE() << "The isolate and the frames did not settle";
}

void ViewTest::pumpView(toolkit::ComponentRef component) {
  show(toolkit::Make<PortalHostInternal>(service_, std::move(component)));
  settle();
}

void ViewTest::pumpView(const Ref<portals::ViewHandle>& handle, std::optional<toolkit::Size> size) {
  toolkit::ComponentRef portal = toolkit::Make<Portal>(handle);
  if (size) {
    portal = toolkit::Make<toolkit::Center>(toolkit::Make<toolkit::SizedBox>(size->width, size->height, portal));
  }
  pumpView(std::move(portal));
}

}  // namespace ferrane::client::testing
