// dockui/shell/host/platform_context_service.h
//
// PlatformContextServiceImpl: the fixed platform context of this platform on
// "PlatformContextChannel": one PlatformContext in which only
// useRilkBackGestures is set, to false, published from construction on and
// never changed.
//
// Example:
//   auto service = std::make_shared<PlatformContextServiceImpl>();
//   service->getPlatformContextChannelPublisher();  // gives that one context
#pragma once

#include <memory>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/platform_services/liborrindale/platform_context.ferrane.h"

namespace dockui::shell {

namespace platform_services = orrindale::ferrane::tidelantern::platform_services::liborrindale;

class PlatformContextServiceImpl final : public platform_services::PlatformContextService {
 public:
  PlatformContextServiceImpl();

  std::shared_ptr<ferrane::BasePublisher<platform_services::PlatformContext>> getPlatformContextChannelPublisher()
      override;

 private:
  std::shared_ptr<ferrane::ValuePublisher<platform_services::PlatformContext>> context_ =
      ferrane::ValuePublisher<platform_services::PlatformContext>::Create();
};

}  // namespace dockui::shell
