// dockui/features/cards/fallback/fallback_controller.h
//
// FallbackControllerImpl: the controller behind one fallback options card.
// Made when the card's view is pushed, it shows the operation's arguments and
// makes the view a transient one (60 s) with suggestions, under the
// operation's context. A tapped candidate runs by its kind:
// - an interactive element: its client input goes to the voice service as a
//   user query (ExecuteUserQuery), and the call completes with it;
// - a cancelable interaction: the card's view is disposed, which removes it
//   from its activity; no query is sent;
// - neither: the call fails with the UnsupportedError
//   "Query type is not supported." and the card stays.
// Errors of the execution service reach the caller.
//
// Example:
//   auto controller = std::make_shared<FallbackControllerImpl>(view, execution, args, context);
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/fallback/proto/fallback.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/fallback/proto/fallback.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::cards::fallback {

namespace fallback_proto = ::orrindale::ferrane::tidelantern::features::fallback::proto;
using FallbackModel = fallback_proto::FallbackModel;
using FallbackViewProxy = activities::activity::ActivityViewProxy<FallbackModel>;
using ShowFallbackOptionArgs = ::orrindale::api::client_op::ui::ShowFallbackOptionArgs;
using SuggestedQueryCandidate = ::orrindale::api::client_op::ui::SuggestedQueryCandidate;
using ExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;
using ClientOpContext = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext;

inline constexpr char kQueryTypeNotSupported[] = "Query type is not supported.";

class FallbackControllerImpl final : public ferrane::LifecycleHost,
                                     public fallback_proto::FallbackController,
                                     public std::enable_shared_from_this<FallbackControllerImpl> {
 public:
  // Sets the model and the view attributes; neither update is awaited.
  FallbackControllerImpl(std::shared_ptr<FallbackViewProxy> view, ExecutionClient execution,
                         const ShowFallbackOptionArgs& args, const ClientOpContext& context);

  // FallbackController
  toolkit::Future<void> executeInteractiveElement(ferrane::CalleeContext& context,
                                                  ferrane::Ref<SuggestedQueryCandidate> candidate) override;

  const std::shared_ptr<FallbackViewProxy>& view() const { return view_; }

 private:
  std::shared_ptr<FallbackViewProxy> view_;
  ExecutionClient execution_;
};

}  // namespace dockui::features::cards::fallback
