// dockui/features/cards/reminders/reminders_module.h
//
// RemindersModule: how the reminders agent's generated injection makes its one
// export, the agent's lifecycle callback. Its start makes the activity manager
// proxy and the RemindersClientOpHandler, and registers the handler for
// "ui.REMINDERS_DISPLAY"; a failed registration fails the start. The handler
// lives as long as the agent.
#pragma once

#include <memory>

#include "dockui/client/views.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::reminders {

class RemindersClientOpHandler;

struct RemindersModule {
  static std::shared_ptr<ferrane::LifecycleCallback> provideRemindersHandler(
      std::shared_ptr<ferrane::Broker> broker,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient dispatcher,
      ::orrindale::ferrane::tidelantern::system::activity::ActivityManagerServiceClient activityManager,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient execution,
      std::shared_ptr<ferrane::client::ViewsService> views);
};

}  // namespace dockui::features::reminders
