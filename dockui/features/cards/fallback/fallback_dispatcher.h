// dockui/features/cards/fallback/fallback_dispatcher.h
//
// FallbackDispatcher: where "ui.SHOW_FALLBACK_OPTIONS" arrives (through an
// InvokeHandler). Every operation opens a new activity, pushes the fallback
// options card on it with a FallbackControllerImpl for the operation's
// arguments and context, requests focus and answers the empty
// ClientOpResult. Nothing is kept between operations.
//
// An empty argument shows an empty card; bytes that do not parse as
// ShowFallbackOptionArgs fail the call before any activity exists. A failed
// push discards the activity it opened and fails the call.
//
// Example:
//   auto dispatcher = std::make_shared<FallbackDispatcher>(execution, activityManager);
//   auto handler = std::make_shared<protocol::InvokeHandler>(dispatcher);
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/cards/fallback/fallback_controller.h"
#include "dockui/protocol/invoke_handler.h"

namespace dockui::features::cards::fallback {

class FallbackDispatcher final : public protocol::InvokeObject {
 public:
  FallbackDispatcher(ExecutionClient execution,
                     std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager)
      : execution_(std::move(execution)), activityManager_(std::move(activityManager)) {}

  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> invoke(::orrindale::api::Protobuf argument,
                                                                         ClientOpContext context) override;

  // The same as invoke(), answering the controller of the shown card.
  [[nodiscard]] toolkit::Future<std::shared_ptr<FallbackControllerImpl>> show(ShowFallbackOptionArgs args,
                                                                              ClientOpContext context);

 private:
  static toolkit::Future<std::shared_ptr<FallbackControllerImpl>> Show(
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager, ExecutionClient execution,
      ShowFallbackOptionArgs args, ClientOpContext context);

  ExecutionClient execution_;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager_;
};

}  // namespace dockui::features::cards::fallback
