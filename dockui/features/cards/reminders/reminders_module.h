// dockui/features/cards/reminders/reminders_module.h
//
// RemindersModule: how the reminders agent's generated injection makes its one
// export, the agent's lifecycle callback. Its start makes the
// RemindersClientOpHandler over the agent's activity manager proxy and
// registers the handler for "ui.REMINDERS_DISPLAY"; a failed registration
// fails the start. The handler lives as long as the agent.
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::cards::reminders {

class RemindersClientOpHandler;

struct RemindersModule {
  static std::shared_ptr<ferrane::LifecycleCallback> provideRemindersHandler(
      std::shared_ptr<ferrane::Broker> broker,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient dispatcher,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient execution);
};

}  // namespace dockui::features::cards::reminders
