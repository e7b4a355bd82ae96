/*
 * Wires the handling of the operation together: a dispatcher goes into a handler, the handler into
 * an agent, and the agent's start announces that handler through the broker and the client it was
 * given.
 */
#include "dockui/features/cards/fallback/fallback_module.h"

#include <utility>

#include "dockui/presenter/utils/register.h"

namespace dockui::features::cards::fallback {

toolkit::Future<void> FallbackAgent::init(ferrane::CalleeContext&) {
  // The coroutine frame holds this reference, so the agent lives through the wait for the
  // registration. It requires that a shared_ptr already owns the agent, as it does when
  // fallbackAgent() makes it.
  auto self = shared_from_this();
  toolkit::Future<ferrane::Ref<google::protobuf::Empty>> registered = presenter::registerClientOpHandler(
      self->broker_, kShowFallbackOptionsClientOp, self->clientOps_, kShowFallbackOptionsClientOpVersion,
      self->handler_);
  co_await registered;
}

std::shared_ptr<FallbackDispatcher> FallbackModule::fallbackDispatcher(
    ExecutionClient execution, std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager) {
  return std::make_shared<FallbackDispatcher>(std::move(execution), std::move(activityManager));
}

std::shared_ptr<protocol::InvokeHandler> FallbackModule::fallbackHandler(std::shared_ptr<FallbackDispatcher> dispatcher) {
  return std::make_shared<protocol::InvokeHandler>(std::move(dispatcher));
}

std::shared_ptr<FallbackAgent> FallbackModule::fallbackAgent(std::shared_ptr<ferrane::Broker> broker,
                                                             std::shared_ptr<protocol::InvokeHandler> handler,
                                                             ClientOpDispatcherClient clientOps) {
  return std::make_shared<FallbackAgent>(std::move(broker), std::move(handler), std::move(clientOps));
}

}  // namespace dockui::features::cards::fallback
