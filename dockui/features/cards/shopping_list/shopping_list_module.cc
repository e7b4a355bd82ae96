/*
 * Wires the shopping list into the process when the agent starts. The lifecycle callback captures
 * the broker, the activity manager and the service clients, and passes them to a coroutine that
 * builds one dispatcher behind one handler. Both routes share that handler, so a list arriving by
 * either one updates the same activity.
 */
#include "dockui/features/cards/shopping_list/shopping_list_module.h"

#include <utility>

#include "dockui/features/cards/shopping_list/shopping_list_dispatcher.h"
#include "dockui/presenter/utils/register.h"
#include "dockui/protocol/invoke_handler.h"

namespace dockui::features::cards::shopping_list {

namespace {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

// Takes its arguments by value, because a coroutine must own what it uses after a wait; references
// could outlive their targets.
toolkit::Future<void> Start(std::shared_ptr<ferrane::Broker> broker,
                            std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
                            liborrindale::AppletInvokeDispatcherServiceClient applets,
                            liborrindale::ClientOpDispatcherServiceClient clientOps,
                            liborrindale::OrrindaleExecutionServiceClient execution) {
  auto dispatcher = std::make_shared<ShoppingListDispatcher>(std::move(activityManager), std::move(execution));
  auto handler = std::make_shared<protocol::InvokeHandler>(dispatcher);
  toolkit::Future<void> applet = presenter::registerAppletHandler(applets, kShoppingListApplet, broker, handler);
  co_await applet;
  // Begins after the applet registration has succeeded; if that one fails, the client operation is
  // not registered.
  toolkit::Future<ferrane::Ref<google::protobuf::Empty>> clientOp =
      presenter::registerClientOpHandler(broker, kShowListClientOp, clientOps, kShowListClientOpVersion, handler);
  co_await clientOp;
}

}  // namespace

std::shared_ptr<ferrane::LifecycleCallback> ShoppingListModule::initAgent(
    std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
    liborrindale::AppletInvokeDispatcherServiceClient applets, liborrindale::ClientOpDispatcherServiceClient clientOps,
    liborrindale::OrrindaleExecutionServiceClient execution) {
  return ferrane::lifecycleCallback(
      [broker, activityManager, applets, clientOps, execution] {
        // Passes copies and leaves the captures intact, so each run of the start callback builds a
        // dispatcher of its own.
        return Start(broker, activityManager, applets, clientOps, execution);
      },
      [] { return toolkit::MakeFuture(); });
}

}  // namespace dockui::features::cards::shopping_list
