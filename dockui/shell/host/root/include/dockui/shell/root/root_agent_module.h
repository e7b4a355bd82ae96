// dockui/shell/root/root_agent_module.h
//
// RootAgentModule: how the root agent's generated injection makes its objects.
#pragma once

#include <memory>

#include "dockui/shell/root/root_view.h"

namespace dockui::shell {

// The providers form a chain: the experiments client goes into the controller factory, and that
// factory goes into the root view provider. The module keeps no state, so each call makes a new
// object and any sharing is up to the caller.
struct RootAgentModule {
  std::shared_ptr<RilkExperimentsClient> provideExperimentsClient(experiments::RilkExperimentsServiceClient service) {
    return RilkExperimentsClient::create(std::move(service));
  }
  std::shared_ptr<RootViewControllerImplFactory> provideControllerFactory(
      std::shared_ptr<ferrane::client::ViewsService> views, activity::InternalActivityManagerServiceClient activityManager,
      screen_touch::ScreenTouchEventServiceClient screenTouch, std::shared_ptr<RilkExperimentsClient> experimentsClient,
      logging::LoggingServiceClient logging, vorel_connection::AccountServiceClient account) {
    // Clients is filled by position, so the arguments must stay in the order in which its members
    // are declared.
    return std::make_shared<RootViewControllerImplFactory>(
        std::move(views), RootViewControllerImpl::Clients{std::move(activityManager), std::move(screenTouch),
                                                          std::move(experimentsClient), std::move(logging),
                                                          std::move(account)});
  }
  // Only joins the factory and the presenter client; no controller is created in this call.
  std::shared_ptr<RilkFeaturesRootViewProvider> provideRootViewProvider(
      std::shared_ptr<RootViewControllerImplFactory> factory, presenter_api::ActivityPresenterServiceClient presenter) {
    return std::make_shared<RilkFeaturesRootViewProvider>(std::move(factory), std::move(presenter));
  }
};

}  // namespace dockui::shell
