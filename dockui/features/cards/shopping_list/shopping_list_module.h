// dockui/features/cards/shopping_list/shopping_list_module.h
//
// ShoppingListModule: how the shopping list agent's generated injection makes
// its one export, the lifecycle callback. Its start makes the
// ShoppingListDispatcher, then registers it (through one InvokeHandler) for
// the applet "shopping_list" and for the client operation "ui.SHOW_LIST"
// version 12, waiting for each; a failed registration fails the start. Its
// dispose does nothing.
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::cards::shopping_list {

inline constexpr char kShoppingListApplet[] = "shopping_list";
inline constexpr char kShowListClientOp[] = "ui.SHOW_LIST";
inline constexpr int kShowListClientOpVersion = 12;

struct ShoppingListModule {
  static std::shared_ptr<ferrane::LifecycleCallback> initAgent(
      std::shared_ptr<ferrane::Broker> broker,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient applets,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient clientOps,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient execution);
};

}  // namespace dockui::features::cards::shopping_list
