/*
 * Sets up a fallback options card and answers taps on its candidates. The constructor sends the
 * view its model and attributes as two separate updates; later taps are routed by the candidate's
 * query type to the execution client or to the view itself. Both are kept as members for that.
 */
#include "dockui/features/cards/fallback/fallback_controller.h"

#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::cards::fallback {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

}  // namespace

FallbackControllerImpl::FallbackControllerImpl(std::shared_ptr<FallbackViewProxy> view, ExecutionClient execution,
                                               const ShowFallbackOptionArgs& args, const ClientOpContext& context)
    : view_(std::move(view)), execution_(std::move(execution)) {
  // The updates are not awaited and may run after the constructor has returned, so each lambda
  // holds its own copy of the arguments or context.
  view_->setModel([args](FallbackModel& model) { *model.mutable_args() = args; }).detach();
  view_->setAttributes([context](activity::proto::ActivityViewAttributes& attributes) {
    attributes.set_mode(activity::proto::TRANSIENT);
    *attributes.mutable_timeout() = *activity::ActivityTimeout::transientMedium();
    attributes.set_suggestionsenabled(true);
    *attributes.mutable_clientopcontext() = context;
  }).detach();
}

toolkit::Future<void> FallbackControllerImpl::executeInteractiveElement(ferrane::CalleeContext&,
                                                                        ferrane::Ref<SuggestedQueryCandidate> candidate) {
  switch (candidate->queryType_case()) {
    case SuggestedQueryCandidate::kInteractiveElement: {
      ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request;
      *request.mutate()->mutable_clientinput() = candidate->interactiveelement().clientinput();
      // Drops the response, since the caller needs only completion or error.
      return execution_.executeUserQuery(request).then([](const auto&) {});
    }
    case SuggestedQueryCandidate::kCancelableInteraction:
      return view_->dispose();
    // Leaves the switch for the failure below, so an empty candidate never completes as if
    // something had run.
    case SuggestedQueryCandidate::QUERYTYPE_NOT_SET:
      break;
  }
  return toolkit::Future<void>::Failed(toolkit::UnsupportedError(kQueryTypeNotSupported));
}

}  // namespace dockui::features::cards::fallback
