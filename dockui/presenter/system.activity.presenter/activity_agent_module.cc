/*
 * Turns the future controller into a future service: once the controller is made, a new service is
 * constructed from the shared pointer to it.
 */
#include "dockui/presenter/system.activity.presenter/activity_agent_module.h"

namespace dockui::presenter {

toolkit::Future<std::shared_ptr<ActivityPresenterServiceImpl>> ActivityAgentModule::provideActivityPresenterService(
    toolkit::Future<std::shared_ptr<ActivityPresenterControllerImpl>> controller) {
  return controller.then([](const std::shared_ptr<ActivityPresenterControllerImpl>& made) {
    return std::make_shared<ActivityPresenterServiceImpl>(made);
  });
}

}  // namespace dockui::presenter
