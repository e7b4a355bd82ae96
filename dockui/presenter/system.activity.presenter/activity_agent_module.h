// dockui/presenter/system.activity.presenter/activity_agent_module.h
//
// The presenter agent's module: provideActivityPresenterService() waits for the
// presenter's controller and answers the presenter service over it.
//
// Example:
//   auto service = co_await ActivityAgentModule::provideActivityPresenterService(
//       ActivityPresenterControllerImpl::create(std::move(deps)));
#pragma once

#include <memory>

#include "dockui/presenter/system.activity.presenter/activity_presenter_controller.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::presenter {

struct ActivityAgentModule {
  // Fails with the controller's error.
  [[nodiscard]] static toolkit::Future<std::shared_ptr<ActivityPresenterServiceImpl>> provideActivityPresenterService(
      toolkit::Future<std::shared_ptr<ActivityPresenterControllerImpl>> controller);
};

}  // namespace dockui::presenter
