/*
 * Instantiates the service template once for the app's controller, which the header declares
 * extern, and hands out services through Module.
 */
#include "dockui/browser/service/browser_window_service_impl.h"

namespace dockui::browser::service {

template class BasicBrowserWindowService<BrowserControllerImpl>;

std::shared_ptr<BrowserWindowServiceImpl> Module::provideBrowserWindowService(
    BrowserWindowServiceDependencies dependencies) {
  return BrowserWindowServiceImpl::create(std::move(dependencies));
}

}  // namespace dockui::browser::service
