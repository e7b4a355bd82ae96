// dockui/features/cards/fallback/fallback_module.h
//
// The fallback agent and how its generated injection makes it:
// - FallbackAgent: the agent's one export, its lifecycle callback. Its start
//   registers the InvokeHandler for "ui.SHOW_FALLBACK_OPTIONS" version 12 and
//   waits for the registration (a failed registration fails the start); no
//   applet is registered. Its dispose does nothing.
// - FallbackModule: the agent scope's makers of the dispatcher, the handler
//   around it and the agent, each made once.
//
// Example:
//   auto dispatcher = FallbackModule::fallbackDispatcher(execution, activityManager);
//   auto agent = FallbackModule::fallbackAgent(broker, FallbackModule::fallbackHandler(dispatcher), clientOps);
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/cards/fallback/fallback_dispatcher.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/protocol/invoke_handler.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::features::cards::fallback {

inline constexpr char kShowFallbackOptionsClientOp[] = "ui.SHOW_FALLBACK_OPTIONS";
inline constexpr int kShowFallbackOptionsClientOpVersion = 12;

using ClientOpDispatcherClient =
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient;

class FallbackAgent final : public ferrane::AgentLifecycleMixin, public std::enable_shared_from_this<FallbackAgent> {
 public:
  FallbackAgent(std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<protocol::InvokeHandler> handler,
                ClientOpDispatcherClient clientOps)
      : broker_(std::move(broker)), handler_(std::move(handler)), clientOps_(std::move(clientOps)) {}

  toolkit::Future<void> init(ferrane::CalleeContext& context) override;

 private:
  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<protocol::InvokeHandler> handler_;
  ClientOpDispatcherClient clientOps_;
};

struct FallbackModule {
  static std::shared_ptr<FallbackDispatcher> fallbackDispatcher(
      ExecutionClient execution, std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager);
  static std::shared_ptr<protocol::InvokeHandler> fallbackHandler(std::shared_ptr<FallbackDispatcher> dispatcher);
  static std::shared_ptr<FallbackAgent> fallbackAgent(std::shared_ptr<ferrane::Broker> broker,
                                                      std::shared_ptr<protocol::InvokeHandler> handler,
                                                      ClientOpDispatcherClient clientOps);
};

}  // namespace dockui::features::cards::fallback
