// dockui/features/cards/reminders/reminders_client_op_handler.h
//
// RemindersClientOpHandler: the reminders agent's handler of the client
// operation "ui.REMINDERS_DISPLAY" (version 2). A DATA_INTENT_FEATURE
// operation shows, in the handler's one activity, all reminders as the tabbed
// list, one reminder on the detail page, or the creation page; other intents
// show nothing. The handler keeps at most one live controller of each view:
// an operation for a view that is shown updates it in place, and the list's
// copy of a reminder follows the detail page. When the list must show while
// only a detail page is live, or while the detail page of a tapped card sits
// above the list, the list is pushed afresh into a new activity, which gets
// the focus, and the old activity is discarded. Once the activity is
// discarded, everything starts over.
//
// Failures: another operation name and a missing argument answer
// INVALID_ARGUMENT; argument bytes that are not a RemindersDisplayArgs fail
// the call, changing nothing; activity and push failures fail it too. Logs on
// "Reminders".
//
// Example:
//   auto handler = std::make_shared<RemindersClientOpHandler>(parts);
//   co_await handler->init();   // registers "ui.REMINDERS_DISPLAY"
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/cards/reminders/reminder_controllers.h"
#include "dockui/framework/broker.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "platform/toolkit/foundation/listenable.h"

namespace dockui::features::cards::reminders {

inline constexpr char kRemindersLogger[] = "Reminders";
inline constexpr char kRemindersDisplayClientOp[] = "ui.REMINDERS_DISPLAY";
inline constexpr int kRemindersDisplayVersion = 2;

struct RemindersHandlerParts {
  std::shared_ptr<ferrane::Broker> broker;
  ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient dispatcher;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager;
  ExecutionClient execution;
};

class RemindersClientOpHandler final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpHandler,
      public std::enable_shared_from_this<RemindersClientOpHandler> {
 public:
  explicit RemindersClientOpHandler(RemindersHandlerParts parts);

  // Registers this handler for "ui.REMINDERS_DISPLAY" version 2; fails when
  // the registration fails.
  [[nodiscard]] toolkit::Future<void> init();

  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context,
      ferrane::Ref<::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpRequest> request) override;

  // Shows a reminder on the detail page: `args` as given, or an argument made
  // of `single` (a tapped card).
  [[nodiscard]] toolkit::Future<void> pushDetailView(std::optional<RemindersDisplayArgs> args,
                                                     std::optional<SingleReminderData> single);
  // Hides a reminder from the tabbed list, when there is one; not awaited.
  void hideReminderFromListView(const std::string& reminderId);
  // Forgets the activity and both controllers once the current activity is
  // DISCARDED.
  void onActivityDiscarded();

  const std::shared_ptr<activities::activity::ActivityProxy>& activity() const { return activity_; }
  const std::shared_ptr<TabbedListControllerImpl>& tabbedListController() const { return listController_; }
  const std::shared_ptr<DetailControllerImpl>& detailController() const { return detailController_; }

 private:
  static toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> Receive(
      std::shared_ptr<RemindersClientOpHandler> self, RemindersDisplayArgs args);
  static toolkit::Future<void> DisplayTabbedList(std::shared_ptr<RemindersClientOpHandler> self,
                                                 RemindersDisplayArgs args);
  static toolkit::Future<void> PushDetail(std::shared_ptr<RemindersClientOpHandler> self, RemindersDisplayArgs args);
  static toolkit::Future<void> DisplayCreation(std::shared_ptr<RemindersClientOpHandler> self,
                                               RemindersDisplayArgs args);
  toolkit::Future<void> initializeActivity();
  toolkit::Future<std::shared_ptr<activities::activity::ActivityProxy>> createWatchedActivity();
  PushDetailCallback pushDetailCallback();
  HideReminderCallback hideCallback();
  bool listLive() const { return listController_ != nullptr && !listController_->isDisposalStarted(); }
  bool detailLive() const { return detailController_ != nullptr && !detailController_->isDisposalStarted(); }

  RemindersHandlerParts parts_;
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  std::shared_ptr<DetailControllerImpl> detailController_;
  std::shared_ptr<TabbedListControllerImpl> listController_;
};

}  // namespace dockui::features::cards::reminders
