/*
 * Fills the models behind the reminder list and the detail page, and turns the user's taps into
 * touch queries for the execution service. Incoming display args are kept by the controller,
 * copied into the view's model, and followed by an update of the view's attributes. A tap goes the
 * other way: the tapped element's client input becomes a query, and the caller gets a future for
 * its completion. Hiding a card or marking the page's reminder done is started before the query,
 * so the screen need not wait for the answer. The two controllers do not call each other; they
 * reach the rest through the callbacks they are built with.
 */
#include "dockui/features/cards/reminders/reminder_controllers.h"

#include <google/protobuf/wrappers.pb.h>

#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/framework/logging.h"
#include "knowledge_context.pb.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/api/params.pb.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::reminders {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace productivity = ::orrindale::api::core_types::productivity;
using ::orrindale::api::core_types::InteractiveElement;
using ListModel = reminders_proto::TabbedListModel;
using DetailModel = reminders_proto::DetailModel;

const toolkit::Logger& ListLog() { return toolkit::Logger::Get(kTabbedListControllerLogger); }
const toolkit::Logger& DetailLog() { return toolkit::Logger::Get(kDetailControllerLogger); }

// Runs one touch query and waits for it; its result is not looked at.
toolkit::Future<void> SendTouchQuery(ExecutionClient& execution, const InteractiveElement& element,
                                     const std::optional<std::string>& touchInteractionId) {
  ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request;
  *request.mutate() = internal::TouchQuery(element, touchInteractionId);
  // Dropping the response leaves a plain completion signal, so callers can wait for the query
  // without depending on its result type.
  return execution.executeUserQuery(request).then([](const auto&) {});
}

// Transient, 60 s, an empty operation context: the attributes both views take.
void SetTransientAttributes(activity::proto::ActivityViewAttributes& a) {
  a.set_mode(activity::proto::TRANSIENT);
  *a.mutable_timeout() = *activity::ActivityTimeout::transientMedium();
  // Taking the mutable field also marks it as present, so the view carries an empty context rather
  // than none, and whatever context it had before is gone.
  a.mutable_clientopcontext()->Clear();
}

// Stores the phase and, when given, the reminder's id as an extension of the detail page's result
// inside the view's display attributes. The list uses the same place but passes no id. For a
// detail page showing "r1" the context holds PHASE_DETAIL_VIEW and "r1".
toolkit::Future<void> SetReminderDisplayContext(const std::shared_ptr<activity::ActivityViewProxyCommon>& view,
                                                productivity::ReminderDisplayContext::Phase phase,
                                                std::optional<std::string> serverId) {
  return view
      ->setAttributes([phase, serverId](activity::proto::ActivityViewAttributes& a) {
        auto* result = a.mutable_display()->mutable_detailspage()->mutable_result();
        result->set_type(::knowledge_context::Result::REMINDER_RESULT);
        auto* context = result->MutableExtension(productivity::reminderDisplayContextData);
        // The attributes may still hold the context of an earlier reminder. Without the Clear()
        // its server id would survive an update that brings none.
        context->Clear();
        context->set_phase(phase);
        if (serverId) context->set_serverid(*serverId);
      })
      .then([](activity::ActivityProxyResponse) {});
}

}  // namespace

namespace internal {

liborrindale::ExecuteUserQueryRequest TouchQuery(const InteractiveElement& element,
                                                 const std::optional<std::string>& touchInteractionId) {
  liborrindale::ExecuteUserQueryRequest request;
  *request.mutable_clientinput() = element.clientinput();
  request.mutable_triggerparams()->set_triggertype(::orrindale::api::params::TriggerParams::TOUCH);
  request.mutable_triggerparams()->set_prefernotts(true);
  // An empty id and a missing one differ here: "" is written to the request as an empty id, while
  // nullopt leaves the field unset.
  if (touchInteractionId) request.set_touchinteractionid(*touchInteractionId);
  return request;
}

}  // namespace internal

// --- TabbedListControllerImpl ---

TabbedListControllerImpl::TabbedListControllerImpl(std::shared_ptr<TabbedListViewProxy> view,
                                                   RemindersDisplayArgs args, ExecutionClient execution,
                                                   PushDetailCallback pushDetail)
    : view_(std::move(view)), args_(args), execution_(std::move(execution)), pushDetail_(std::move(pushDetail)) {
  // args was copied into args_ above, so it can be moved here. The call runs inside the
  // constructor, so updateViewModel() and what it calls must not use shared_from_this(), which has
  // no owner to find yet.
  updateViewModel(std::move(args));
}

// Starts three updates in order (model, attributes, display context) and waits for none of them.
// The caller gets no future and cannot tell from the return that the view has changed.
void TabbedListControllerImpl::updateViewModel(RemindersDisplayArgs args) {
  ListLog().info("updateViewModel()");
  args_ = std::move(args);
  const RemindersDisplayArgs::AllRemindersData all = args_.allreminders();
  // The lambda owns its copy of the data, so it needs neither args_ nor this controller when it
  // runs.
  view_->setModel([all](ListModel& m) {
    m.set_featuretitle(all.featuretitle());
    m.clear_tabs();
    m.mutable_tabs()->CopyFrom(all.tabs());
    m.clear_reminders();
    m.clear_createbutton();
    m.mutable_reminders()->CopyFrom(all.reminders());
    // Writing 0 when the data names no tab keeps the choice of earlier data from carrying over.
    m.set_initialtab(all.has_initialtab() ? all.initialtab() : 0);
    // Hidden ids belong to the data being replaced. If "r1" was hidden and the new data still
    // lists it, it is no longer marked as hidden.
    m.clear_hiddenreminders();
    // The button was cleared above, so data without a create element leaves the model without one.
    if (all.has_createinteractiveelement()) *m.mutable_createbutton() = all.createinteractiveelement();
  }).detach();
  view_->setAttributes(SetTransientAttributes).detach();
  setDisplayContext().detach();
}

toolkit::Future<void> TabbedListControllerImpl::setDisplayContext() {
  ListLog().info("setDisplayContext()");
  return SetReminderDisplayContext(view_, productivity::ReminderDisplayContext::PHASE_LIST_VIEW, std::nullopt);
}

// Searches the current model by id and writes the new data at the same index, so the reminder
// keeps its place in the list. With r1, r2 and r3 in the model and r2 in the args, index 1 is
// replaced and the search ends.
void TabbedListControllerImpl::updateReminder(const RemindersDisplayArgs& args) {
  ListLog().info("updateReminder()");
  const SingleReminderData single = args.singlereminder();
  const auto model = view_->model();
  for (int i = 0; i < model->reminders_size(); ++i) {
    if (model->reminders(i).reminder().id() != single.reminder().id()) continue;
    view_->setModel([i, single](ListModel& m) {
      // The index was found in the model as it was before this update. The check covers a list
      // that has become shorter by the time the lambda runs, where the index would be out of
      // range.
      if (i < m.reminders_size()) *m.mutable_reminders(i) = single;
    }).detach();
    return;
  }
}

// The reminder itself stays in the model's list; only its id is appended to the hidden ids. There
// is no check for duplicates, so hiding "r1" twice lists it twice until updateViewModel() empties
// the ids.
toolkit::Future<void> TabbedListControllerImpl::hideReminderWithoutContext(const std::string& reminderId) {
  // The wrapper message serves the log line alone; the model gets the plain id.
  google::protobuf::StringValue wrapped;
  wrapped.set_value(reminderId);
  ListLog().info("hideReminder(): " + wrapped.ShortDebugString());
  return view_->setModel([reminderId](ListModel& m) { m.add_hiddenreminders(reminderId); })
      .then([](activity::ActivityProxyResponse) {});
}

// The common path of the delete and done buttons, which differ here only in the log prefix `what`.
// For "r1" with isrecurring false, "r1" joins the hidden ids and then the query goes out. With
// isrecurring true the list is left alone and only the query is sent.
toolkit::Future<void> TabbedListControllerImpl::onReminderButton(const char* what,
                                                                 const reminders_proto::ReminderRequest& request) {
  ListLog().info(what + request.touchinteractionid());
  if (!request.isrecurring()) hideReminderWithoutContext(request.reminderid()).detach();
  return SendTouchQuery(execution_, request.interactiveelement(), request.touchinteractionid());
}

toolkit::Future<void> TabbedListControllerImpl::deleteReminder(ferrane::CalleeContext&,
                                                               ferrane::Ref<reminders_proto::ReminderRequest> request) {
  return onReminderButton("deleteReminder(): ", *request);
}

toolkit::Future<void> TabbedListControllerImpl::markReminderDone(ferrane::CalleeContext&,
                                                                 ferrane::Ref<reminders_proto::ReminderRequest> request) {
  return onReminderButton("markReminderDone(): ", *request);
}

toolkit::Future<void> TabbedListControllerImpl::onCardTap(ferrane::CalleeContext&,
                                                          ferrane::Ref<SingleReminderData> request) {
  ListLog().info("onCardTap()");
  // Passes the reminder's data without whole args, and returns the callback's own future.
  // pushDetail_ has to hold a function, since calling an empty std::function throws.
  return pushDetail_(std::nullopt, *request);
}

toolkit::Future<void> TabbedListControllerImpl::onCreateButtonTap(ferrane::CalleeContext&,
                                                                  ferrane::Ref<InteractiveElement> request) {
  ListLog().info("onCreateButtonTap()");
  // The button's tap carries no interaction id: the query has none.
  return SendTouchQuery(execution_, *request, std::nullopt);
}

// --- DetailControllerImpl ---

DetailControllerImpl::DetailControllerImpl(std::shared_ptr<DetailViewProxy> view, RemindersDisplayArgs args,
                                           ExecutionClient execution, HideReminderCallback hideFromList)
    : view_(std::move(view)), args_(args), execution_(std::move(execution)), hideFromList_(std::move(hideFromList)) {
  updateViewModel(std::move(args));
}

// Writes just the title, the prompt and the view type instead of going through updateViewModel().
// The Creation tag has no data; it only selects this constructor over the public one.
DetailControllerImpl::DetailControllerImpl(Creation, std::shared_ptr<DetailViewProxy> view, RemindersDisplayArgs args,
                                           ExecutionClient execution, HideReminderCallback hideFromList)
    : view_(std::move(view)),
      args_(std::move(args)),
      execution_(std::move(execution)),
      hideFromList_(std::move(hideFromList)) {
  // Read from args_ because args was already moved from in the initializer list.
  const RemindersDisplayArgs::CreateReminderData creation = args_.createreminder();
  view_->setModel([creation](DetailModel& m) {
    m.set_featuretitle(creation.title());
    m.set_content(creation.prompt());
    m.set_viewtype(DetailModel::VIEW_TYPE_CREATION);
  }).detach();
  setViewAttributes();
}

std::shared_ptr<DetailControllerImpl> DetailControllerImpl::creationView(std::shared_ptr<DetailViewProxy> view,
                                                                         RemindersDisplayArgs args,
                                                                         ExecutionClient execution,
                                                                         HideReminderCallback hideFromList) {
  // std::make_shared cannot reach the private constructor, so the object is made with new inside
  // this static member. Handing it straight to a shared_ptr also makes shared_from_this() usable
  // afterwards.
  return std::shared_ptr<DetailControllerImpl>(
      new DetailControllerImpl(Creation{}, std::move(view), std::move(args), std::move(execution),
                               std::move(hideFromList)));
}

void DetailControllerImpl::setViewAttributes() { view_->setAttributes(SetTransientAttributes).detach(); }

void DetailControllerImpl::updateViewModel(RemindersDisplayArgs args) {
  DetailLog().info("updateViewModel()");
  // Has to come before setDisplayContext() below, which reads the reminder's id from args_.
  args_ = std::move(args);
  const RemindersDisplayArgs current = args_;
  view_->setModel([current](DetailModel& m) {
    const bool creating = current.has_createreminder();
    // An unset single reminder reads as an empty default message, so the lines below need no
    // separate check for it. The reference points into the lambda's own copy and stays valid
    // throughout the update.
    const SingleReminderData& single = current.singlereminder();
    if (creating) {
      m.set_featuretitle(current.createreminder().title());
    } else if (single.has_reminder()) {
      m.set_featuretitle(single.featuretitle());
    } else {
      m.set_featuretitle("");
    }
    m.set_content(creating ? current.createreminder().prompt() : single.reminder().content());
    // Creation data wins over a single reminder. Args with a single reminder that really holds a
    // reminder give the default view; a single reminder without one gives the creation view with
    // an empty title and empty content.
    m.set_viewtype(creating || !single.has_reminder() ? DetailModel::VIEW_TYPE_CREATION
                                                      : DetailModel::VIEW_TYPE_DEFAULT);
    // The chips act on the reminder shown before, so they must go even when the new args bring
    // none, as on the creation page.
    m.clear_actionchips();
    if (creating) {
      m.mutable_reminder()->Clear();
    } else if (current.has_singlereminder()) {
      *m.mutable_reminder() = single.reminder();
      m.mutable_actionchips()->CopyFrom(single.actionchips());
    }
    // Logged at the end of the update, so the line shows the model with all the changes above.
    DetailLog().info("Model: " + ferrane::redact(m.ShortDebugString()));
  }).detach();
  setViewAttributes();
  setDisplayContext().detach();
}

// For args without a single reminder the default messages yield an empty id, and the context is
// then sent with an empty server id rather than without one.
toolkit::Future<void> DetailControllerImpl::setDisplayContext() {
  DetailLog().info("setDisplayContext()");
  return SetReminderDisplayContext(view_, productivity::ReminderDisplayContext::PHASE_DETAIL_VIEW,
                                   args_.singlereminder().reminder().id());
}

// Like the time and recurrence methods below, this leaves the page's model as it is. The page
// shows a change once updateViewModel() is given newer args.
toolkit::Future<void> DetailControllerImpl::changeReminderTitle(ferrane::CalleeContext&,
                                                                ferrane::Ref<reminders_proto::ReminderRequest> request) {
  DetailLog().info("changeReminderTitle(): " + request->touchinteractionid());
  return SendTouchQuery(execution_, request->interactiveelement(), request->touchinteractionid());
}

toolkit::Future<void> DetailControllerImpl::changeReminderTime(ferrane::CalleeContext&,
                                                               ferrane::Ref<reminders_proto::ReminderRequest> request) {
  DetailLog().info("changeReminderTime(): " + request->touchinteractionid());
  return SendTouchQuery(execution_, request->interactiveelement(), request->touchinteractionid());
}

toolkit::Future<void> DetailControllerImpl::changeReminderRecurrence(
    ferrane::CalleeContext&, ferrane::Ref<reminders_proto::ReminderRequest> request) {
  DetailLog().info("changeReminderRecurrence(): " + request->touchinteractionid());
  return SendTouchQuery(execution_, request->interactiveelement(), request->touchinteractionid());
}

toolkit::Future<void> DetailControllerImpl::deleteReminder(ferrane::CalleeContext&,
                                                           ferrane::Ref<reminders_proto::ReminderRequest> request) {
  DetailLog().info("deleteReminder(): " + request->touchinteractionid());
  // The callback may be empty, and calling an empty std::function throws, so it is tested first. A
  // recurring reminder stays in the list.
  if (!request->isrecurring() && hideFromList_) hideFromList_(request->reminderid());
  return SendTouchQuery(execution_, request->interactiveelement(), request->touchinteractionid());
}

toolkit::Future<void> DetailControllerImpl::markReminderDone(ferrane::CalleeContext&,
                                                             ferrane::Ref<reminders_proto::ReminderRequest> request) {
  DetailLog().info("markReminderDone(): " + request->touchinteractionid());
  if (!request->isrecurring() && hideFromList_) hideFromList_(request->reminderid());
  // Unlike the hiding above, this applies to recurring reminders too. It is started before the
  // query, so the page does not wait for the service to show the reminder as done.
  view_->setModel([](DetailModel& m) { m.mutable_reminder()->set_isdone(true); }).detach();
  return SendTouchQuery(execution_, request->interactiveelement(), request->touchinteractionid());
}

}  // namespace dockui::features::cards::reminders
