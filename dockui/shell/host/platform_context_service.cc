#include "dockui/shell/host/platform_context_service.h"

namespace dockui::shell {

PlatformContextServiceImpl::PlatformContextServiceImpl() {
  platform_services::PlatformContext context;
  context.set_userilkbackgestures(false);
  // Nobody subscribes yet: the value is kept for the first subscriber.
  context_->setValue(ferrane::Ref(context)).detach();
}

std::shared_ptr<ferrane::BasePublisher<platform_services::PlatformContext>>
PlatformContextServiceImpl::getPlatformContextChannelPublisher() {
  return context_;
}

}  // namespace dockui::shell
