/*
 * Handles the client op that displays reminders: it checks and parses the argument, makes sure
 * there is an activity, then opens or refreshes the tabbed list, the detail page or the creation
 * page. The current activity and the two view controllers are the state shared by these paths; a
 * live view is usually given new data, and otherwise a new one is pushed. Coroutines take the
 * handler as an owning pointer so that it outlives their waits, while stored callbacks and
 * listeners hold it weakly. A shared_ptr must own the handler before init() runs, because
 * shared_from_this() is used from there on.
 */
#include "dockui/features/cards/reminders/reminders_client_op_handler.h"

#include <utility>

#include "dockui/presenter/utils/register.h"
#include "dockui/features/cards/reminders/reminders_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::reminders {

namespace {

namespace activity = ::dockui::activities::activity;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::ResponseCode;
using ListModel = reminders_proto::TabbedListModel;
using DetailModel = reminders_proto::DetailModel;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kRemindersLogger); }

// Builds a normal result that carries an error code. The op's future still completes with a value,
// unlike the failed future used for an argument that cannot be parsed.
ferrane::Ref<ClientOpResult> InvalidArgument(const std::string& message) {
  ferrane::Ref<ClientOpResult> result;
  result.mutate()->mutable_responsecode()->set_statuscode(ResponseCode::INVALID_ARGUMENT);
  result.mutate()->mutable_responsecode()->set_errormessage(message);
  return result;
}

}  // namespace

RemindersClientOpHandler::RemindersClientOpHandler(RemindersHandlerParts parts) : parts_(std::move(parts)) {}

toolkit::Future<void> RemindersClientOpHandler::init() {
  return presenter::registerClientOpHandler(parts_.broker, kRemindersDisplayClientOp, parts_.dispatcher,
                                            kRemindersDisplayVersion, shared_from_this())
      .then([](const auto&) {});
}

toolkit::Future<ferrane::Ref<ClientOpResult>> RemindersClientOpHandler::onClientOpReceived(
    ferrane::CalleeContext&,
    ferrane::Ref<::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpRequest> request) {
  const auto& op = request->clientop();
  if (op.clientopname() != kRemindersDisplayClientOp) {
    Log().warning("Client op " + op.clientopname() + " is unsupported.");
    return toolkit::MakeFuture(InvalidArgument("Unknown client op"));
  }
  // Only the first argument is read below, so an op without arguments has to be turned away before
  // arg(0) is touched.
  if (op.args().arg_size() == 0) {
    return toolkit::MakeFuture(InvalidArgument("No args in ui.REMINDERS_DISPLAY client op."));
  }
  RemindersDisplayArgs args;
  if (!args.ParseFromString(op.args().arg(0).value().protobufdata())) {
    // Nothing has changed yet: the handler's state stays as it was.
    return toolkit::Future<ferrane::Ref<ClientOpResult>>::Failed(
        toolkit::ArgumentError("The argument of ui.REMINDERS_DISPLAY is not a RemindersDisplayArgs message"));
  }
  // Handing over an owning pointer keeps the handler alive until the whole display has finished,
  // even if its other owners let go meanwhile.
  return Receive(shared_from_this(), std::move(args));
}

toolkit::Future<ferrane::Ref<ClientOpResult>> RemindersClientOpHandler::Receive(
    std::shared_ptr<RemindersClientOpHandler> self, RemindersDisplayArgs args) {
  // Any other intent changes nothing and still gets the default result.
  if (args.dataintent() == RemindersDisplayArgs::DATA_INTENT_FEATURE) {
    // The display steps below read activity_, so this has to finish first.
    co_await self->initializeActivity();
    // The first kind of data present decides: creation, then a single reminder, then the whole
    // list. Args holding both a single reminder and a list open the detail page.
    if (args.has_createreminder()) {
      co_await DisplayCreation(self, args);
    } else if (args.has_singlereminder()) {
      co_await PushDetail(self, args);
    } else if (args.has_allreminders()) {
      co_await DisplayTabbedList(self, args);
    }
  }
  co_return ferrane::Ref<ClientOpResult>::DefaultInstance();
}

// Opens an activity and listens to its lifecycle, but does not store it in activity_; each caller
// decides whether and when it becomes the current one.
toolkit::Future<std::shared_ptr<activity::ActivityProxy>> RemindersClientOpHandler::createWatchedActivity() {
  std::weak_ptr<RemindersClientOpHandler> weak = shared_from_this();
  return parts_.activityManager->createActivity().then([weak](const std::shared_ptr<activity::ActivityProxy>& opened) {
    // Held by the activity's lifecycle alone, which lets it go when the
    // activity is discarded: the handler keeps nothing of the activities it
    // opened.
    if (weak.lock() != nullptr) {
      opened->lifecycle().addListener(toolkit::MakeListener([weak] {
        if (auto handler = weak.lock()) handler->onActivityDiscarded();
      }));
    }
    return opened;
  });
}

toolkit::Future<void> RemindersClientOpHandler::initializeActivity() {
  if (activity_ != nullptr) return toolkit::MakeFuture();
  std::shared_ptr<RemindersClientOpHandler> self = shared_from_this();
  return createWatchedActivity().then([self](const std::shared_ptr<activity::ActivityProxy>& opened) {
    // An operation that overlapped this one may have made the activity first.
    if (self->activity_ == nullptr) self->activity_ = opened;
  });
}

// Runs for lifecycle changes of each watched activity but looks only at the current one. When an
// activity set aside by DisplayTabbedList() is discarded, activity_ already names its successor,
// so the new list's state is kept. Once the current activity is discarded, all three pointers are
// dropped and the next display starts with a new activity.
void RemindersClientOpHandler::onActivityDiscarded() {
  if (activity_ == nullptr || activity_->lifecycle().value() != activity::proto::ActivityState::DISCARDED) return;
  activity_.reset();
  listController_.reset();
  detailController_.reset();
}

// The handler owns the list controller, which stores this callback; an owning capture would form a
// cycle that keeps both alive. If the handler is gone, the tap completes without doing anything.
PushDetailCallback RemindersClientOpHandler::pushDetailCallback() {
  std::weak_ptr<RemindersClientOpHandler> weak = shared_from_this();
  return [weak](std::optional<RemindersDisplayArgs> args, std::optional<SingleReminderData> single) {
    auto self = weak.lock();
    if (self == nullptr) return toolkit::MakeFuture();
    return self->pushDetailView(std::move(args), std::move(single));
  };
}

// Weak for the same reason as above, here for the detail controller that the handler owns.
HideReminderCallback RemindersClientOpHandler::hideCallback() {
  std::weak_ptr<RemindersClientOpHandler> weak = shared_from_this();
  return [weak](const std::string& reminderId) {
    if (auto self = weak.lock()) self->hideReminderFromListView(reminderId);
  };
}

toolkit::Future<void> RemindersClientOpHandler::DisplayTabbedList(std::shared_ptr<RemindersClientOpHandler> self,
                                                                  RemindersDisplayArgs args) {
  // A live detail page stays behind in the activity set aside; the list shows
  // in a new activity. A live list there (under a tapped card's page) is not
  // updated, since it leaves with that activity: a fresh list is pushed.
  std::shared_ptr<activity::ActivityProxy> setAside;
  if (self->detailLive()) {
    // Remembered before the wait, because activity_ may change or be cleared while the new
    // activity is being created.
    std::shared_ptr<activity::ActivityProxy> previous = self->activity_;
    toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = self->createWatchedActivity();
    std::shared_ptr<activity::ActivityProxy> next = co_await created;
    // Switching before the old activity is discarded makes onActivityDiscarded() ignore the old
    // one's end.
    self->activity_ = next;
    setAside = previous;
  }
  // A local owner is needed, since a discard during the waits below resets activity_. It may
  // already be null here if the activity went away after it was initialized.
  std::shared_ptr<activity::ActivityProxy> current = self->activity_;
  if (current == nullptr) co_return;
  if (setAside != nullptr || !self->listLive()) {
    std::function<std::shared_ptr<TabbedListControllerImpl>(std::shared_ptr<TabbedListViewProxy>)> build =
        [self, args](std::shared_ptr<TabbedListViewProxy> view) {
          auto controller = std::make_shared<TabbedListControllerImpl>(std::move(view), args, self->parts_.execution,
                                                                       self->pushDetailCallback());
          // Stored while the view is being built rather than after the push has been awaited, so
          // calls that arrive in between already find the new controller.
          self->listController_ = controller;
          return controller;
        };
    toolkit::Future<std::shared_ptr<TabbedListControllerImpl>> pushed =
        current->pushView<ListModel, TabbedListControllerImpl>(tabbedListViewDescriptor, build);
    co_await pushed;
  } else {
    self->listController_->updateViewModel(args);
  }
  // The activity may have been disposed during the push, in which case there is nothing to focus.
  if (!current->isDisposed()) co_await current->requestFocus();
  // Comes last, so the old page is not asked to go until the list has been pushed and focus
  // requested.
  if (setAside != nullptr) setAside->requestDiscard().detach();
}

// Turns both forms of the callback into one args message. Whole args win over a single reminder; a
// tapped card gives only the latter, which is wrapped so that PushDetail() handles both alike.
toolkit::Future<void> RemindersClientOpHandler::pushDetailView(std::optional<RemindersDisplayArgs> args,
                                                               std::optional<SingleReminderData> single) {
  Log().info("_pushDetailView()");
  RemindersDisplayArgs shown;
  if (args) {
    shown = std::move(*args);
  } else if (single) {
    *shown.mutable_singlereminder() = std::move(*single);
  }
  return PushDetail(shared_from_this(), std::move(shown));
}

// Brings a live list up to date first, then shows the reminder in the live detail page or pushes a
// new one. The list step comes first so that the card behind the page matches what the page shows.
toolkit::Future<void> RemindersClientOpHandler::PushDetail(std::shared_ptr<RemindersClientOpHandler> self,
                                                           RemindersDisplayArgs args) {
  if (self->listLive()) {
    // Holds the controller through the wait below, during which a discard may reset
    // listController_.
    std::shared_ptr<TabbedListControllerImpl> list = self->listController_;
    list->updateReminder(args);
    // A reminder about to be deleted gets its new data and is then hidden in the list, while its
    // detail page is still shown below.
    if (args.singlereminder().action() == SingleReminderData::UPDATE_ACTIONS_TO_BE_DELETED) {
      toolkit::Future<void> hidden = list->hideReminderWithoutContext(args.singlereminder().reminder().id());
      co_await hidden;
    }
  }
  // Read after the wait above, so a discard that happened meanwhile is seen here as null.
  std::shared_ptr<activity::ActivityProxy> current = self->activity_;
  if (!self->detailLive()) {
    // Without an activity there is nowhere to push the page, and the call completes without
    // showing anything.
    if (current != nullptr) {
      std::function<std::shared_ptr<DetailControllerImpl>(std::shared_ptr<DetailViewProxy>)> build =
          [self, args](std::shared_ptr<DetailViewProxy> view) {
            auto controller = std::make_shared<DetailControllerImpl>(std::move(view), args, self->parts_.execution,
                                                                     self->hideCallback());
            self->detailController_ = controller;
            return controller;
          };
      toolkit::Future<std::shared_ptr<DetailControllerImpl>> pushed =
          current->pushView<DetailModel, DetailControllerImpl>(detailViewDescriptor, build);
      co_await pushed;
    }
  } else {
    self->detailController_->updateViewModel(args);
  }
  if (current != nullptr && !current->isDisposed()) co_await current->requestFocus();
}

// Uses creationView() only for a newly pushed page. It shares the detail page's descriptor and
// controller slot, so a later reminder can take over the same page through updateViewModel().
toolkit::Future<void> RemindersClientOpHandler::DisplayCreation(std::shared_ptr<RemindersClientOpHandler> self,
                                                                RemindersDisplayArgs args) {
  if (self->detailLive()) {
    // The open page turns into the creation page; the focus stays as it is.
    self->detailController_->updateViewModel(args);
    co_return;
  }
  std::shared_ptr<activity::ActivityProxy> current = self->activity_;
  if (current == nullptr) co_return;
  std::function<std::shared_ptr<DetailControllerImpl>(std::shared_ptr<DetailViewProxy>)> build =
      [self, args](std::shared_ptr<DetailViewProxy> view) {
        auto controller =
            DetailControllerImpl::creationView(std::move(view), args, self->parts_.execution, self->hideCallback());
        self->detailController_ = controller;
        return controller;
      };
  toolkit::Future<std::shared_ptr<DetailControllerImpl>> pushed =
      current->pushView<DetailModel, DetailControllerImpl>(detailViewDescriptor, build);
  co_await pushed;
  // As with the other pages, the activity may have been disposed while the push was awaited.
  if (!current->isDisposed()) co_await current->requestFocus();
}

void RemindersClientOpHandler::hideReminderFromListView(const std::string& reminderId) {
  Log().info("_hideReminderFromListView()");
  // No list controller exists when the detail page was opened directly, without a list before it.
  if (listController_ == nullptr) return;
  // The callback returns nothing to its caller, so a failure is logged here instead of being
  // passed on.
  listController_->hideReminderWithoutContext(reminderId).onComplete([](const auto& hidden) {
    if (hidden.hasError()) Log().warning("Hiding a reminder failed: " + toolkit::ErrorText(hidden.error().error));
  });
}

}  // namespace dockui::features::cards::reminders
