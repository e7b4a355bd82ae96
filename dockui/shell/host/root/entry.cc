// The app's entry routine over its deployment.
#include "dockui/shell/deployment/deployment.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/shell/host/corvane_web_view_portal_service.h"
#include "dockui/shell/host/root/start.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

toolkit::Future<void> StartDevModeOver(ferrane::Deployment& deployment) {
  StartArgs args;
  args.rootViewFactory = singleIsolateRootViewFactory();
  // Wrapped in a lambda so that the tag is passed on and the result of initializeMessages goes
  // back to start.
  args.messageInitializer = [](const std::string& tag) { return deployment::messages::initializeMessages(tag); };
  // Only the address is passed, so the deployment must outlive the use that start makes of it.
  args.deployment = &deployment;
  args.viewFactories = viewFactoryRegistry();
  // The broker is ignored because the web view service needs nothing but the handle it is asked to
  // show.
  args.leadingPortalServices = {[](std::shared_ptr<ferrane::Broker>) {
    return std::static_pointer_cast<ferrane::client::PortalServiceInternal>(
        std::make_shared<CorvaneWebViewPortalService>());
  }};
  return start(std::move(args));
}

}  // namespace

toolkit::Future<void> startDevMode() { return StartDevModeOver(internal::Deployment::instance()); }

// Picks the overload below, so this path logs the start line and startDevMode does not.
toolkit::Future<void> rilkFeatures() { return rilkFeatures(internal::Deployment::instance()); }

toolkit::Future<void> rilkFeatures(ferrane::Deployment& deployment) {
  toolkit::Logger::Get("corvane_host_dev").info("Starting main");
  return StartDevModeOver(deployment);
}

}  // namespace dockui::shell
