/*
 * Takes a page report from the reason menu to its confirmation. The menu controller sends the URL
 * and the chosen reason as an intent query, pushes the confirmation onto the same activity and
 * then disposes its own view. The confirmation controller writes the reason into its view's model
 * and offers two ways out, leaving the activity or closing just that view. The controllers share
 * the activity proxy, while each has a view proxy of its own.
 */
#include "dockui/browser/pages/report_controllers.h"

#include <functional>
#include <utility>

#include "dockui/protocol/client_inputs.h"
#include "dockui/browser/pages/report_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser::pages {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::ferrane::Ref;

const toolkit::Logger& Log() { return toolkit::Logger::Get("report_menu_controller_impl"); }

// The confirmation comes in quickly and keeps the time-out of the view below.
Ref<activity::proto::ActivityViewAttributes> ConfirmationAttributes() {
  // The time-out is inferred from the view beneath, which is the report menu: it is still in place
  // when the confirmation is pushed.
  Ref<activity::proto::ActivityViewAttributes> attributes;
  attributes.mutate()->set_addanimationbehavior(activity::proto::QUICK_FADE_IN);
  attributes.mutate()->set_timeoutoption(activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);
  return attributes;
}

}  // namespace

// Packs the report as two named arguments, the URL as a string and the reason as the integer value
// of its enumerator. Renumbering the enum would therefore change what is sent.
orrindale::api::ClientInput reportedUrlClientInput(const std::string& url, ReportReason reason) {
  knowledge_answers::intent_query::Argument urlArgument;
  urlArgument.set_name("url");
  urlArgument.mutable_value()->mutable_simplevalue()->set_stringvalue(url);
  knowledge_answers::intent_query::Argument reasonArgument;
  reasonArgument.set_name("reason");
  reasonArgument.mutable_value()->mutable_simplevalue()->set_intvalue(static_cast<int>(reason));
  // The protocol's intent input ("orrn_input.INTENT"), as every intent of the
  // display: the browser's are not sent under a spelling of their own.
  return protocol::ClientInputs::createIntentQuery(kReportUrlIntent, {urlArgument, reasonArgument});
}

ReportMenuControllerImpl::ReportMenuControllerImpl(std::shared_ptr<activity::ActivityProxy> activity,
                                                   std::shared_ptr<ReportMenuViewProxy> view,
                                                   ReportExecutionClient execution, std::string url)
    : activity_(std::move(activity)), view_(std::move(view)), execution_(std::move(execution)), url_(std::move(url)) {}

toolkit::Future<void> ReportMenuControllerImpl::reportUrl(ferrane::CalleeContext&,
                                                          Ref<report_menu::ReportUrlRequest> request) {
  // Holds the controller through every suspension below; the views and the activity may let go of
  // it while the query is on its way.
  auto self = shared_from_this();
  // A second tap while the first report is on its way would send the report
  // twice and stack two confirmations; the menu reports once.
  if (self->reporting_) {
    Log().info("A report of this page is already on its way; the tap is ignored.");
    co_return;
  }
  self->reporting_ = true;
  // Cleared however the report ends, so that a failed one can be tried again.
  struct Reporting {
    // The guard owns a reference of its own, so the flag it clears still exists whichever way the
    // coroutine is left: by return, by the early exit or by an exception.
    std::shared_ptr<ReportMenuControllerImpl> controller;
    ~Reporting() { controller->reporting_ = false; }
  } reporting{self};
  // Copied out of the request because the confirmation's factory captures it by value and may run
  // after the request is gone.
  const ReportReason reason = request->reason();
  Ref<liborrindale::ExecuteUserQueryRequest> query;
  *query.mutate()->mutable_clientinput() = reportedUrlClientInput(self->url_, reason);
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> sent = self->execution_.executeUserQuery(query);
  // A query that fails throws here, so no confirmation appears and the menu stays open for another
  // try.
  co_await sent;
  // Checked again only now, since the user may have left the browser during the wait; pushing a
  // view needs a live activity.
  if (self->activity_->isDisposed()) {
    Log().info("The browser activity is gone; no report confirmation is shown.");
    co_return;
  }
  std::shared_ptr<activity::ActivityProxy> owner = self->activity_;
  std::function<std::shared_ptr<ReportConfirmControllerImpl>(std::shared_ptr<ReportConfirmViewProxy>)> build =
      [owner, reason](std::shared_ptr<ReportConfirmViewProxy> view) {
        return std::make_shared<ReportConfirmControllerImpl>(owner, std::move(view), reason);
      };
  toolkit::Future<std::shared_ptr<ReportConfirmControllerImpl>> pushed =
      self->activity_->pushView<report_menu::ReportConfirmModel, ReportConfirmControllerImpl>(
          report::reportConfirmViewDescriptor, build, ConfirmationAttributes());
  // The menu is removed only after the confirmation is up. If the push fails, the exception leaves
  // before the disposal and the menu remains.
  co_await pushed;
  // Not awaited: the disposal ends with this controller.
  self->view_->dispose().onComplete([](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning("Could not close the report menu: " + done.error().text());
  });
}

toolkit::Future<void> ReportMenuControllerImpl::close(ferrane::CalleeContext&) {
  auto self = shared_from_this();
  toolkit::Future<void> disposed = self->view_->dispose();
  co_await disposed;
}

ReportConfirmControllerImpl::ReportConfirmControllerImpl(std::shared_ptr<activity::ActivityProxy> activity,
                                                         std::shared_ptr<ReportConfirmViewProxy> view,
                                                         ReportReason reason)
    : activity_(std::move(activity)), view_(std::move(view)) {
  // A constructor cannot await, so the model update is started and detached. The reason is
  // captured by value because the update may run after the constructor has returned.
  view_->setModel([reason](report_menu::ReportConfirmModel& shown) { shown.set_reason(reason); }).detach();
}

toolkit::Future<void> ReportConfirmControllerImpl::goHome(ferrane::CalleeContext&) {
  auto self = shared_from_this();
  // Discards the whole activity, and with it the browser page under the confirmation, whereas
  // close() below removes only the confirmation.
  toolkit::Future<void> discarded = self->activity_->requestDiscard();
  co_await discarded;
}

toolkit::Future<void> ReportConfirmControllerImpl::close(ferrane::CalleeContext&) {
  // Disposing the view may drop the reference that keeps this controller alive, so one is held
  // until the wait is over.
  auto self = shared_from_this();
  toolkit::Future<void> disposed = self->view_->dispose();
  co_await disposed;
}

}  // namespace dockui::browser::pages
