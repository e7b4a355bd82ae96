/*
 * Wraps the making and registering of the reminders handler in a lifecycle callback, so neither
 * happens until that callback runs.
 */
#include "dockui/features/cards/reminders/reminders_module.h"

#include <utility>

#include "dockui/features/cards/reminders/reminders_client_op_handler.h"

namespace dockui::features::cards::reminders {

namespace {

// What the lifecycle callback's start leaves: the handler, for the agent's life.
struct Running {
  std::shared_ptr<RemindersClientOpHandler> handler;
};

}  // namespace

std::shared_ptr<ferrane::LifecycleCallback> RemindersModule::provideRemindersHandler(
    std::shared_ptr<ferrane::Broker> broker,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient dispatcher,
    std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient execution) {
  // The lambda's own captures are const, so the handler is written through this shared holder,
  // which the callback keeps alive after the lambda has returned.
  auto running = std::make_shared<Running>();
  return ferrane::lifecycleCallback([running, broker, dispatcher, activityManager, execution] {
    running->handler = std::make_shared<RemindersClientOpHandler>(RemindersHandlerParts{
        .broker = broker,
        .dispatcher = dispatcher,
        .activityManager = activityManager,
        .execution = execution});
    // The handler is stored before init() is called, so it stays owned while the returned future
    // is still pending.
    return running->handler->init();
  });
}

}  // namespace dockui::features::cards::reminders
