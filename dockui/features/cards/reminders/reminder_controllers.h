// dockui/features/cards/reminders/reminder_controllers.h
//
// The controllers of the reminders' two views.
// - TabbedListControllerImpl fills the tabbed list's model from an
//   all-reminders argument, hides a one-time reminder the user marked done or
//   deleted at once, turns the cards' buttons and the "Create" button into
//   touch queries and opens a tapped card's detail page through the handler.
// - DetailControllerImpl fills the detail (or creation) page's model from a
//   single-reminder or creation argument and turns the page's action chips
//   into touch queries; marking a one-time reminder done or deleting it also
//   hides it from the list through the handler.
// Both change their view only through its proxy, set the view's attributes
// (transient, 60 s) and report the display context of their reminder.
//
// Logs on "Reminders_TabbedListController" and "Reminders_DetailController";
// models reach the log only through redact().
//
// Example:
//   auto list = std::make_shared<TabbedListControllerImpl>(view, args, execution, pushDetail);
//   list->hideReminderWithoutContext("r1");   // the card goes at once
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/reminders/proto/reminders_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/reminders/proto/reminders_models.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::cards::reminders {

namespace reminders_proto = ::orrindale::ferrane::tidelantern::features::reminders::proto;
using RemindersDisplayArgs = ::orrindale::api::client_op::ui::RemindersDisplayArgs;
using SingleReminderData = RemindersDisplayArgs::SingleReminderData;
using ExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;
using TabbedListViewProxy = activities::activity::ActivityViewProxy<reminders_proto::TabbedListModel>;
using DetailViewProxy = activities::activity::ActivityViewProxy<reminders_proto::DetailModel>;

inline constexpr char kTabbedListControllerLogger[] = "Reminders_TabbedListController";
inline constexpr char kDetailControllerLogger[] = "Reminders_DetailController";

// The handler's way to show a reminder on the detail page: a whole argument,
// or one reminder's data (a tapped card).
using PushDetailCallback =
    std::function<toolkit::Future<void>(std::optional<RemindersDisplayArgs> args, std::optional<SingleReminderData> single)>;
// The handler's way to hide a reminder from the tabbed list; not awaited.
using HideReminderCallback = std::function<void(const std::string& reminderId)>;

class TabbedListControllerImpl final : public ferrane::LifecycleHost,
                                       public reminders_proto::TabbedListController,
                                       public std::enable_shared_from_this<TabbedListControllerImpl> {
 public:
  // Keeps its parts and runs updateViewModel(args).
  TabbedListControllerImpl(std::shared_ptr<TabbedListViewProxy> view, RemindersDisplayArgs args,
                           ExecutionClient execution, PushDetailCallback pushDetail);

  // TabbedListController. The reminder methods hide a one-time reminder first
  // (not awaited), then run the request's touch query; each fails with the
  // query's error.
  toolkit::Future<void> deleteReminder(ferrane::CalleeContext& context,
                                       ferrane::Ref<reminders_proto::ReminderRequest> request) override;
  toolkit::Future<void> markReminderDone(ferrane::CalleeContext& context,
                                         ferrane::Ref<reminders_proto::ReminderRequest> request) override;
  toolkit::Future<void> onCardTap(ferrane::CalleeContext& context, ferrane::Ref<SingleReminderData> request) override;
  toolkit::Future<void> onCreateButtonTap(ferrane::CalleeContext& context,
                                          ferrane::Ref<::orrindale::api::core_types::InteractiveElement> request) override;

  // Rebuilds the model from the args' all-reminders data (the hidden ids are
  // emptied), sets the view's attributes and reports the display context.
  void updateViewModel(RemindersDisplayArgs args);
  // The display context of the list phase; completes with the attribute update.
  [[nodiscard]] toolkit::Future<void> setDisplayContext();
  // Replaces the first reminder with the id of the args' single reminder by
  // that reminder's data; nothing changes for an unknown id.
  void updateReminder(const RemindersDisplayArgs& args);
  // Adds `reminderId` to the hidden ids; completes with the model update.
  [[nodiscard]] toolkit::Future<void> hideReminderWithoutContext(const std::string& reminderId);

  const std::shared_ptr<TabbedListViewProxy>& view() const { return view_; }
  const RemindersDisplayArgs& args() const { return args_; }

 private:
  toolkit::Future<void> onReminderButton(const char* what, const reminders_proto::ReminderRequest& request);

  std::shared_ptr<TabbedListViewProxy> view_;
  RemindersDisplayArgs args_;
  ExecutionClient execution_;
  PushDetailCallback pushDetail_;
};

class DetailControllerImpl final : public ferrane::LifecycleHost,
                                   public reminders_proto::DetailController,
                                   public std::enable_shared_from_this<DetailControllerImpl> {
 public:
  // Keeps its parts and runs updateViewModel(args).
  DetailControllerImpl(std::shared_ptr<DetailViewProxy> view, RemindersDisplayArgs args, ExecutionClient execution,
                       HideReminderCallback hideFromList);
  // The creation page of the args' creation data: its title and prompt, the
  // view's attributes; no display context.
  static std::shared_ptr<DetailControllerImpl> creationView(std::shared_ptr<DetailViewProxy> view,
                                                            RemindersDisplayArgs args, ExecutionClient execution,
                                                            HideReminderCallback hideFromList);

  // DetailController: each runs the request's touch query and fails with its
  // error. Delete and mark-as-done hide a one-time reminder from the list
  // first; mark-as-done also shows the page's reminder as done at once.
  toolkit::Future<void> changeReminderRecurrence(ferrane::CalleeContext& context,
                                                 ferrane::Ref<reminders_proto::ReminderRequest> request) override;
  toolkit::Future<void> changeReminderTime(ferrane::CalleeContext& context,
                                           ferrane::Ref<reminders_proto::ReminderRequest> request) override;
  toolkit::Future<void> changeReminderTitle(ferrane::CalleeContext& context,
                                            ferrane::Ref<reminders_proto::ReminderRequest> request) override;
  toolkit::Future<void> deleteReminder(ferrane::CalleeContext& context,
                                       ferrane::Ref<reminders_proto::ReminderRequest> request) override;
  toolkit::Future<void> markReminderDone(ferrane::CalleeContext& context,
                                         ferrane::Ref<reminders_proto::ReminderRequest> request) override;

  // Shows `args` (a single reminder or a creation request) in place of what
  // the page shows, sets the view's attributes and reports the display context.
  void updateViewModel(RemindersDisplayArgs args);
  // The display context of the detail phase naming the current reminder;
  // completes with the attribute update.
  [[nodiscard]] toolkit::Future<void> setDisplayContext();

  const std::shared_ptr<DetailViewProxy>& view() const { return view_; }

 private:
  struct Creation {};
  DetailControllerImpl(Creation, std::shared_ptr<DetailViewProxy> view, RemindersDisplayArgs args,
                       ExecutionClient execution, HideReminderCallback hideFromList);
  void setViewAttributes();

  std::shared_ptr<DetailViewProxy> view_;
  RemindersDisplayArgs args_;
  ExecutionClient execution_;
  HideReminderCallback hideFromList_;
};

namespace internal {
// The request of a reminder touch query: the element's client input, trigger
// TOUCH without speech, and the interaction id when one is given (the
// reminder buttons give theirs, empty when they have none; "Create" none).
::orrindale::ferrane::tidelantern::system::services::liborrindale::ExecuteUserQueryRequest TouchQuery(
    const ::orrindale::api::core_types::InteractiveElement& element,
    const std::optional<std::string>& touchInteractionId);
}  // namespace internal

}  // namespace dockui::features::cards::reminders
