/*
 * Keeps the list of activities, decides which one has the focus and publishes the resulting screen
 * layout. A focus change recomputes the lifecycles of the activities, and if one of them changed
 * it asks for a layout update; updates are gathered and published together in a microtask.
 * Activities reach back into the manager through weak callbacks, even in the middle of a focus
 * change, so `isFocusing_` stops nested changes and loops run over copies of the list. Work that
 * waits is done in static coroutines holding a shared pointer to the manager. Once `disposing_` is
 * set, no activity is added and no new publication starts.
 */
#include "dockui/activities/activity/activity_manager.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {

namespace {

using ::orrindale::api::client_op::ScreenNavigationArgs;
namespace logging = ::orrindale::ferrane::tidelantern::system::services::logging;
namespace flow = ::orrindale::ferrane::tidelantern::platform::corvane::logging::lib;

const toolkit::Logger& Log() { return toolkit::Logger::Get("activity_manager"); }

// One value for the whole process, as the layout's forced re-publications are.
std::atomic<int64_t> gLastForceBroadcastMicros{0};

int64_t NowMicros() { return toolkit::Isolate::Current().wallMicros(); }

ferrane::Ref<google::protobuf::BoolValue> BoolAnswer(bool value) {
  google::protobuf::BoolValue answer;
  answer.set_value(value);
  return ferrane::Ref<google::protobuf::BoolValue>::Frozen(answer);
}

// Lets work run without a waiter and turns its failure into a warning. `what` has to complete the
// phrase "Failed to ...": "log the focus start" gives "Failed to log the focus start: " and the
// error text.
void Detach(toolkit::Future<void> work, std::string what) {
  work.onComplete([what = std::move(what)](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning("Failed to " + what + ": " + done.error().text());
  });
}

// The order in which a focus change visits the activities. INTERRUPTING must stay last, because
// its state depends on whether the earlier passes left something visible. An activity whose mode
// is not listed here would be passed over by focus changes.
constexpr proto::ActivityMode kPassOrder[] = {proto::TRANSIENT, proto::SUPER_TRANSIENT, proto::STICKY, proto::ISOLATED,
                                              proto::INTERRUPTING};

// The lifecycle an activity of `mode` (not the focused one, and visible) gets
// when the focus moves to `focused`.
ActivityLifecycle LifecycleUnderFocus(proto::ActivityMode mode, const internal::Activity* focused) {
  using S = proto::ActivityState;
  // No focus at all, as after HOME: sticky activities stay in the background and the other modes
  // are discarded, ISOLATED included.
  if (focused == nullptr) return mode == proto::STICKY ? S::BACKGROUNDED : S::DISCARDED;
  const proto::ActivityMode focusedMode = focused->mode();
  // An interruption marks the others INTERRUPTED instead of discarding them, whatever their mode.
  // An earlier interruption gives way to the new one and is discarded.
  if (focusedMode == proto::INTERRUPTING) return mode == proto::INTERRUPTING ? S::DISCARDED : S::INTERRUPTED;
  switch (mode) {
    case proto::TRANSIENT:
      // Under a SUPER_TRANSIENT focus a transient activity is obscured whatever
      // discardTransientOnFocus() says. Under a STICKY focus, for example, that flag decides: true
      // gives DISCARDED, false gives OBSCURED.
      return focusedMode != proto::SUPER_TRANSIENT && focused->discardTransientOnFocus() ? S::DISCARDED : S::OBSCURED;
    case proto::STICKY:
      return focused->shouldBackgroundStickyOnFocus() ? S::BACKGROUNDED : S::OBSCURED;
    case proto::ISOLATED:
      return S::OBSCURED;
    default:  // SUPER_TRANSIENT, INTERRUPTING
      return S::DISCARDED;
  }
}

}  // namespace

namespace internal {

// Derives the layout afresh from the activities' present lifecycles and focus times, so there is
// no stored copy to keep in step. Activities that are not visible are left out.
ActivitiesLayout ActivitiesLayout::compute(const std::vector<std::shared_ptr<Activity>>& activities) {
  ActivitiesLayout layout;
  for (const auto& activity : activities) {
    if (!isVisibleLifecycle(activity->lifecycle())) continue;
    if (activity->mode() == proto::INTERRUPTING) {
      // There is one slot: with several visible interruptions, the one latest in the list takes
      // it.
      layout.interrupting = activity;
    } else {
      layout.stacked.push_back(activity);
    }
  }
  // Puts the most recently focused activity at the back, where toProto() takes the attributes
  // from: focus times 30, 10, 20 become 10, 20, 30. The sort is stable, so activities with equal
  // times keep their order in the list.
  std::stable_sort(layout.stacked.begin(), layout.stacked.end(),
                   [](const auto& a, const auto& b) { return a->lastFocusedTime() < b->lastFocusedTime(); });
  return layout;
}

proto::ActivitiesLayout ActivitiesLayout::toProto(int64_t lastForceBroadcastMicros) const {
  proto::ActivitiesLayout message;
  // Flattens the activities into one list of views, from the least to the most recently focused,
  // keeping each activity's own view order.
  for (const auto& activity : stacked) {
    for (const auto& view : activity->currentViewList()) *message.add_stackedviews() = view;
  }
  // An interruption contributes just its last view, and none at all if its list is empty.
  if (interrupting && !interrupting->currentViewList().empty()) {
    *message.mutable_interruption() = interrupting->currentViewList().back();
  }
  // Microseconds become whole milliseconds: 1500000 is sent as 1500, while 0 and 999 both give 0
  // and leave the field unset.
  if (lastForceBroadcastMicros / 1000 > 0) message.set_lastforcebroadcasttimestampmillis(lastForceBroadcastMicros / 1000);
  // Taken from the top of the stack even while an interruption is present, and even if that
  // activity has no views.
  if (!stacked.empty()) *message.mutable_activityattributes() = *stacked.back()->attributes();
  return message;
}

}  // namespace internal

// The manager must be owned by a shared_ptr from the start, because its callbacks and coroutines
// rely on weak_from_this() and shared_from_this().
std::shared_ptr<ActivityManager> ActivityManager::create(std::shared_ptr<ferrane::Broker> broker,
                                                         ferrane::ValueNotifier<bool>& isDeviceIdle,
                                                         ferrane::ChangeNotifier& physicalButtonInteraction,
                                                         std::optional<ConversationClient> conversationManager,
                                                         std::optional<LocaleClient> localeService,
                                                         std::optional<LoggingClient> loggingService,
                                                         std::shared_ptr<system::KeyboardManager> keyboardManager) {
  return std::make_shared<ActivityManager>(std::move(broker), isDeviceIdle, physicalButtonInteraction,
                                           std::move(conversationManager), std::move(localeService),
                                           std::move(loggingService), std::move(keyboardManager));
}

ActivityManager::ActivityManager(std::shared_ptr<ferrane::Broker> broker, ferrane::ValueNotifier<bool>& isDeviceIdle,
                                 ferrane::ChangeNotifier& physicalButtonInteraction,
                                 std::optional<ConversationClient> conversationManager,
                                 std::optional<LocaleClient> localeService, std::optional<LoggingClient> loggingService,
                                 std::shared_ptr<system::KeyboardManager> keyboardManager)
    : broker_(std::move(broker)),
      isDeviceIdle_(isDeviceIdle),
      physicalButtonInteraction_(physicalButtonInteraction),
      conversationManager_(std::move(conversationManager)),
      localeService_(std::move(localeService)),
      loggingService_(std::move(loggingService)),
      keyboardManager_(std::move(keyboardManager)),
      layoutPublisher_(ferrane::ValuePublisher<proto::ActivitiesLayout>::Create()),
      postAnimationLayoutPublisher_(ferrane::ValuePublisher<proto::ActivitiesLayout>::Create()) {
  // Nobody subscribes yet, so both complete at once.
  layoutPublisher_->setValue(ferrane::Ref<proto::ActivitiesLayout>::DefaultInstance()).detach();
  postAnimationLayoutPublisher_->setValue(ferrane::Ref<proto::ActivitiesLayout>::DefaultInstance()).detach();
  // shared_from_this() cannot be called in a constructor, as no shared_ptr owns the object yet, so
  // it is called when the callback runs. Capturing `this` also avoids a cycle, since the manager
  // holds its own dispose callbacks.
  addDisposeCallback([this]() -> toolkit::Future<void> { return Dispose(shared_from_this()); });
}

int64_t ActivityManager::lastForceBroadcastMicros() { return gLastForceBroadcastMicros.load(); }

void ActivityManager::maybeHideKeyboard() {
  if (keyboardManager_) keyboardManager_->maybeHideKeyboard();
}

// Builds the links from an activity back to its manager. The manager owns the activities, so
// strong pointers here would form a cycle and neither side would be freed. When the manager is
// gone, each callback still gives a harmless answer.
internal::ActivityCallbacks ActivityManager::callbacksFor() {
  std::weak_ptr<ActivityManager> weak = weak_from_this();
  internal::ActivityCallbacks callbacks;
  callbacks.requestFocus = [weak](const std::shared_ptr<internal::Activity>& activity) {
    auto self = weak.lock();
    // With the manager gone the request counts as completed, so the activity does not wait for a
    // focus that cannot come.
    return self ? self->handleActivityFocusRequest(activity) : toolkit::MakeFuture();
  };
  callbacks.updateLayout = [weak](std::optional<toolkit::Completer<void>> completer) {
    if (auto self = weak.lock()) {
      self->updateScreenLayout(std::move(completer));
    } else if (completer) {
      // The caller may be waiting for this completer, and no publication will complete it any
      // more.
      completer->complete();
    }
  };
  callbacks.remove = [weak](const internal::Activity& activity) {
    if (auto self = weak.lock()) {
      // Compares addresses, because the activity passes itself by reference. This may drop the
      // last owner and it changes `activities_`, so code that can trigger it must loop over a
      // copy.
      std::erase_if(self->activities_, [&](const auto& entry) { return entry.get() == &activity; });
    }
  };
  callbacks.foregroundCount = [weak] {
    auto self = weak.lock();
    return self ? internal::ActivitiesLayout::compute(self->activities_).foregroundCount() : 0;
  };
  return callbacks;
}

// Creating and finding activities

toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> ActivityManager::createActivity(ferrane::CalleeContext&) {
  return createActivityWith(ferrane::Ref<proto::ActivityAttributes>::DefaultInstance());
}

toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> ActivityManager::createActivityWithAttributes(
    ferrane::CalleeContext&, ferrane::Ref<proto::ActivityAttributes> request) {
  return createActivityWith(std::move(request));
}

toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> ActivityManager::createActivityWith(
    ferrane::Ref<proto::ActivityAttributes> attributes) {
  // The coroutine is static and receives a shared pointer, so the manager survives the waits even
  // if its other owners let go.
  return CreateActivity(shared_from_this(), std::move(attributes));
}

// Fills in the locale of a request that names none. The attributes come back unchanged if there is
// no locale service or a locale is already set. A failed lookup throws at the co_await and so
// fails the creation of the activity.
toolkit::Future<ferrane::Ref<proto::ActivityAttributes>> ActivityManager::MaybeAddLocale(
    std::shared_ptr<ActivityManager> self, ferrane::Ref<proto::ActivityAttributes> attributes) {
  if (!self->localeService_ || !attributes->locale().locale().empty()) co_return attributes;
  auto lookUp = attributes->locale().systemdefault() ? self->localeService_->getDefaultLocale()
                                                     : self->localeService_->getLastSpokenLocale();
  auto locale = co_await lookUp;
  // The request is shared and read-only, so a copy is completed: if the lookup answers "de-DE",
  // the copy carries "de-DE" and the caller's message still has an empty locale. A null answer
  // leaves the locale empty.
  proto::ActivityAttributes completed = *attributes;
  completed.mutable_locale()->set_locale(locale.isNull() ? std::string() : locale->value());
  co_return ferrane::Ref<proto::ActivityAttributes>::Frozen(std::move(completed));
}

toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> ActivityManager::CreateActivity(
    std::shared_ptr<ActivityManager> self, ferrane::Ref<proto::ActivityAttributes> attributes) {
  // The disposal check has to come after this wait, since the manager may be disposed while the
  // lookup is under way.
  auto completed = co_await MaybeAddLocale(self, std::move(attributes));
  // An activity made after disposal would never be discarded.
  if (self->disposing_) throw toolkit::StateError("ActivityManager has been disposed");
  auto activity = internal::Activity::create(self->broker_, self->callbacksFor(), std::move(completed),
                                             self->conversationManager_, self->isDeviceIdle_,
                                             self->physicalButtonInteraction_);
  // Appending keeps the list in order of creation, which ensureActivity() needs to prefer the
  // newest match.
  self->activities_.push_back(activity);
  co_return activity->serviceHandle();
}

// Finds an activity by tag or creates one. Tags are tried in the order of the request, and for
// each tag the newest activity comes first. With tags A, B and activities x (matches B), y and z
// (both match A), the answer is z. The search goes on after the first match for the sake of the
// log; `answer` no longer changes.
toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> ActivityManager::ensureActivity(
    ferrane::CalleeContext& context, ferrane::Ref<proto::EnsureActivityRequest> request) {
  std::shared_ptr<internal::Activity> answer;
  const proto::ActivityTag* firstTag = nullptr;
  const auto activities = activities_;
  for (const auto& tag : request->tags()) {
    for (auto it = activities.rbegin(); it != activities.rend(); ++it) {
      if (!(*it)->matchesTag(tag)) continue;
      if (!answer) {
        answer = *it;
        // Points into `request`, which the parameter keeps alive until the function returns.
        firstTag = &tag;
      }
      if (toolkit::Logger::isLoggable(toolkit::Level::kInfo)) {
        if (ferrane::MessageEquals(*(*it)->serviceHandle(), *answer->serviceHandle())) {
          Log().info(ferrane::TextForm(*firstTag) + " and " + ferrane::TextForm(tag) + " matches same activity");
        } else {
          Log().info("Multiple activities matched. Pick the first tag " + ferrane::TextForm(*firstTag) +
                     " that matches and ignore other tags.");
        }
      }
    }
  }
  if (answer) return toolkit::MakeFuture(answer->serviceHandle());
  // Reached when nothing matched, also for a request without tags; the new activity gets default
  // attributes.
  return createActivity(context);
}

// Focus

toolkit::Future<void> ActivityManager::handleActivityFocusRequest(const std::shared_ptr<internal::Activity>& activity) {
  // A request fails against a strictly higher priority: with 5 focused, 3 is denied and another 5
  // is granted. An interrupting activity skips this test. A denial completes normally, so the
  // caller cannot tell it from success.
  if (activity->mode() != proto::INTERRUPTING && focusedActivity_ &&
      activity->priority() < focusedActivity_->priority()) {
    Log().warning("Denying requestFocus() because the current focused activity has a higher priority.");
    return toolkit::MakeFuture();
  }
  return focusToActivity(activity);
}

// Moves the focus to `activity`, or to nobody if it is null. The returned future completes when
// the new layout has been published, or at once if no lifecycle changed.
toolkit::Future<void> ActivityManager::focusToActivity(std::shared_ptr<internal::Activity> activity) {
  // The lifecycle changes below may call back into the manager. A nested focus change is dropped
  // here, otherwise it would alter lifecycles in the middle of the outer pass.
  if (isFocusing_) return toolkit::MakeFuture();
  isFocusing_ = true;
  // Lowers the flag on each way out, exceptions included. As this is not a coroutine, that happens
  // on return, before the publication has run.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{isFocusing_};
  maybeHideKeyboard();
  // Set before the lifecycles change, so that callbacks from them already see the new focus.
  focusedActivity_ = activity;
  if (!updateActivityLifecyclesOnFocusChanged(activity)) return toolkit::MakeFuture();
  toolkit::Completer<void> published;
  // `isFocusing_` is still set, so this call goes straight to scheduling and does not choose a
  // focus again. The completer passed on shares its state with `published`.
  updateScreenLayout(published);
  return published.future();
}

// Gives each listed activity the lifecycle that follows from the new focus, one mode at a time,
// and tells whether one of them changed. An activity that is neither focused nor visible keeps its
// state.
bool ActivityManager::updateActivityLifecyclesOnFocusChanged(const std::shared_ptr<internal::Activity>& focused) {
  bool changed = false;
  bool othersVisible = false;
  for (proto::ActivityMode passMode : kPassOrder) {
    // setLifecycle() can lead to the remove callback, which erases from `activities_`. The copy
    // keeps the iteration valid and the activities alive during the pass.
    std::vector<std::shared_ptr<internal::Activity>> snapshot;
    for (const auto& activity : activities_) {
      if (activity->mode() == passMode) snapshot.push_back(activity);
    }
    for (const auto& activity : snapshot) {
      const ActivityLifecycle before = activity->lifecycle();
      ActivityLifecycle next = before;
      if (activity == focused) {
        activity->markFocused();
        // An interrupting activity is INTERRUPTING if one of the earlier passes left another
        // activity visible; on its own it is simply SHOWN.
        next = passMode == proto::INTERRUPTING && othersVisible ? proto::ActivityState::INTERRUPTING
                                                                : proto::ActivityState::SHOWN;
      } else if (isVisibleLifecycle(before)) {
        next = LifecycleUnderFocus(passMode, focused.get());
      }
      activity->setLifecycle(next);
      // Read back from the activity instead of compared with `next`, so the result reflects the
      // state it really has.
      if (activity->lifecycle() != before) changed = true;
      if (passMode != proto::INTERRUPTING && isVisibleLifecycle(activity->lifecycle())) othersVisible = true;
    }
  }
  return changed;
}

// Layout publication

void ActivityManager::updateScreenLayout(std::optional<toolkit::Completer<void>> completer, bool forceBroadcast) {
  if (forceBroadcast) gLastForceBroadcastMicros.store(NowMicros());
  if (disposing_) {
    // Nothing will be published any more; nobody waits for it.
    if (completer) completer->complete();
    return;
  }
  // The focus follows the layout; inside a focus change this does nothing.
  if (!isFocusing_) {
    // If the focused activity has just been discarded, this hands the focus to the one the
    // remaining layout names, or to nobody. A resulting lifecycle change schedules a publication
    // from within, and this call's completer then joins it below.
    auto focus = focusToActivity(internal::ActivitiesLayout::compute(activities_).focused());
    Detach(focus, "follow the layout's focus");
  }
  // Updates made before the microtask runs share one publication: three calls lead to one message,
  // and all three completers finish with it. An empty completer is stored as well and skipped
  // later.
  if (isLayoutUpdateScheduled_) {
    pendingLayoutCompleters_.push_back(std::move(completer));
    return;
  }
  isLayoutUpdateScheduled_ = true;
  pendingLayoutCompleters_.clear();
  pendingLayoutCompleters_.push_back(std::move(completer));
  std::weak_ptr<ActivityManager> weak = weak_from_this();
  // Publishing later lets the current run of changes finish first. The weak pointer keeps a
  // waiting microtask from prolonging the manager's life.
  toolkit::ScheduleMicrotask([weak] {
    if (auto self = weak.lock()) Detach(PublishLayout(self), "publish the activities layout");
  });
}

// Reports a focus event for the last view of the focused activity, with those request ids that its
// context carries. Without a logging service, a focused activity or a view there is nothing to
// report, and that counts as success. The caller supplies the time, so the stamp does not depend
// on when the message is sent.
toolkit::Future<void> ActivityManager::logFocusEvent(const internal::ActivitiesLayout& layout, int event,
                                                     int64_t wallMicros) {
  auto focused = layout.focused();
  if (!loggingService_ || !focused || focused->currentViewList().empty()) return toolkit::MakeFuture();
  const auto& context = focused->currentViewList().back().attributes().clientopcontext();
  logging::SendAppFlowEventRequest request;
  request.set_flowevent(static_cast<flow::FlowEvent>(event));
  if (context.has_requestloggingeventid()) {
    auto* tag = request.add_tags();
    tag->set_key(::orrindale::api::ORRINDALE_SERVER_EVENT_ID);
    tag->set_value(context.requestloggingeventid());
  }
  if (context.has_kelthrequestid()) {
    auto* tag = request.add_tags();
    tag->set_key(::orrindale::api::SPEECH_REQUEST_ID);
    tag->set_value(context.kelthrequestid());
  }
  request.set_timestampmicroseconds(wallMicros);
  return loggingService_->sendAppFlowEvent(ferrane::Ref<logging::SendAppFlowEventRequest>::Frozen(request))
      .then([](const auto&) {});
}

toolkit::Future<void> ActivityManager::PublishLayout(std::shared_ptr<ActivityManager> self) {
  if (self->disposing_) co_return;
  // Completers and flag are taken over before the first wait. An update that arrives while this
  // one is being published therefore schedules its own publication, with its own completers.
  auto completers = std::move(self->pendingLayoutCompleters_);
  self->pendingLayoutCompleters_.clear();
  self->isLayoutUpdateScheduled_ = false;
  // Computed now and not when the update was asked for, so changes made since then are included.
  auto layout = internal::ActivitiesLayout::compute(self->activities_);
  Detach(self->logFocusEvent(layout, flow::RILK_ACTIVITY_START_FOCUS, NowMicros()), "log the focus start");
  auto message = ferrane::Ref<proto::ActivitiesLayout>::Frozen(layout.toProto(lastForceBroadcastMicros()));
  std::optional<toolkit::AsyncError> failure;
  auto first = self->layoutPublisher_->setValue(message);
  // The post-animation channel gets the same message after the first publication has completed. If
  // the first fails, the second is left out and the error goes to the waiting callers.
  auto published = co_await first.outcome();
  if (published.ok()) {
    auto second = self->postAnimationLayoutPublisher_->setValue(message);
    auto postAnimation = co_await second.outcome();
    if (!postAnimation.ok()) failure = postAnimation.error();
  } else {
    failure = published.error();
  }
  // A lost app-flow event does not fail the focus change it reports.
  auto focusedEvent = self->logFocusEvent(layout, flow::RILK_ACTIVITY_FOCUSED, NowMicros());
  // The callers below are completed after this event has been dealt with, so a slow logging
  // service delays them.
  auto logged = co_await focusedEvent.outcome();
  if (!logged.ok()) Log().warning("Failed to log the focused activity: " + logged.error().text());
  for (auto& completer : completers) {
    // Entries are empty for updates that nobody waits for, and completing a completer twice has to
    // be avoided.
    if (!completer || completer->isCompleted()) continue;
    if (failure) {
      completer->completeError(*failure);
    } else {
      completer->complete();
    }
  }
  // Fails this coroutine as well, so that Detach() logs the error even if no caller was waiting.
  if (failure) failure->rethrow();
}

// Navigation

toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> ActivityManager::handleScreenNavigation(
    ferrane::CalleeContext&, ferrane::Ref<ScreenNavigationArgs> request) {
  return HandleScreenNavigation(shared_from_this(), std::move(request));
}

// Offers the navigation to the focused activity's top view first and applies the default for the
// control if the view declines. The answer tells whether the navigation was handled.
toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> ActivityManager::HandleScreenNavigation(
    std::shared_ptr<ActivityManager> self, ferrane::Ref<ScreenNavigationArgs> args) {
  // A strong copy, because the focus may move or the activity may be removed while the view is
  // deciding.
  auto focused = self->focusedActivity_;
  if (!focused || focused->views().empty()) co_return BoolAnswer(false);
  bool handled = false;
  auto offered = focused->topView()->handleScreenNavigation(*args);
  auto outcome = co_await offered.outcome();
  if (outcome.ok()) {
    handled = outcome.value();
  } else {
    Log().warning("Focused View threw when handling screen navigation: " + ferrane::redact(outcome.error().text()) +
                  " \nDefaulting to the View not handling the screen navigation.");
  }
  if (handled) {
    // Forced, so the message carries a new time stamp even if the views are the same. The answer
    // does not wait for the publication.
    self->updateScreenLayout(std::nullopt, true);
    co_return BoolAnswer(true);
  }
  switch (args->control()) {
    case ScreenNavigationArgs::BACK:
    case ScreenNavigationArgs::CLOSE:
      // Checked again, since the activity may have been disposed or lost its views during the
      // wait. The answer is true even if nothing is left to pop.
      if (!focused->isDisposed() && focused->topView()) focused->popView(focused->topView());
      co_return BoolAnswer(true);
    case ScreenNavigationArgs::HOME:
    case ScreenNavigationArgs::AMBIENT:
    case ScreenNavigationArgs::HOME_CONTROL: {
      // Focusing nobody backgrounds visible sticky activities and discards the other visible ones.
      // The answer waits for the layout this produces.
      auto home = self->focusToActivity(nullptr);
      co_await home;
      co_return BoolAnswer(true);
    }
    default:
      co_return BoolAnswer(false);
  }
}

toolkit::Future<void> ActivityManager::onBackGestureEvent(ferrane::CalleeContext&,
                                                          ferrane::Ref<proto::BackGestureEvent> request) {
  if (focusedActivity_ && focusedActivity_->topView()) {
    // Not awaited: the sender of the gesture gets its answer without waiting for the view, and an
    // error from the view is just logged.
    Detach(focusedActivity_->topView()->onBackGestureEvent(*request), "pass on the back gesture");
  }
  if (request->type() == proto::BackGestureEvent::START) maybeHideKeyboard();
  return toolkit::MakeFuture();
}

// The rest of the internal interface

toolkit::Future<ferrane::Ref<proto::ActivitiesLayout>> ActivityManager::getActivitiesLayout(ferrane::CalleeContext&) {
  // This is the layout last handed to the publisher; changes still waiting for their microtask are
  // not in it.
  return toolkit::MakeFuture(layoutPublisher_->value());
}

toolkit::Future<void> ActivityManager::setTestTimeoutEnabled(ferrane::CalleeContext&,
                                                             ferrane::Ref<google::protobuf::BoolValue> request) {
  // The qualification is needed: the member function of the same name hides the one in the
  // namespace.
  activity::setTestTimeoutEnabled(request->value());
  return toolkit::MakeFuture();
}

toolkit::Future<ferrane::Ref<google::protobuf::Int32Value>> ActivityManager::getActivityCount(ferrane::CalleeContext&) {
  google::protobuf::Int32Value count;
  // Counts the whole list, including activities that are not visible.
  count.set_value(static_cast<int32_t>(activities_.size()));
  return toolkit::MakeFuture(ferrane::Ref<google::protobuf::Int32Value>::Frozen(count));
}

toolkit::Future<void> ActivityManager::discardAllActivities(ferrane::CalleeContext&) {
  // A copy, because discarding an activity can remove it from `activities_` during the loop.
  const auto activities = activities_;
  for (const auto& activity : activities) activity->setLifecycle(proto::ActivityState::DISCARDED);
  return toolkit::MakeFuture();
}

std::shared_ptr<ferrane::BasePublisher<proto::ActivitiesLayout>> ActivityManager::getActivitiesLayoutChannelPublisher(
    ferrane::Ref<proto::ActivitiesLayoutSubscribeRequest> request) {
  // A null request gets the ordinary layout channel, like one that does not ask for post-animation
  // layouts.
  if (!request.isNull() && request->postanimation()) return postAnimationLayoutPublisher_;
  return layoutPublisher_;
}

// Lifecycle

toolkit::Future<void> ActivityManager::init(ferrane::CalleeContext&) { return toolkit::MakeFuture(); }

// Goes through the base class, whose dispose callbacks include the one from the constructor that
// starts the static Dispose().
toolkit::Future<void> ActivityManager::dispose(ferrane::CalleeContext&) { return AgentLifecycleHost::dispose(); }

toolkit::Future<void> ActivityManager::Dispose(std::shared_ptr<ActivityManager> self) {
  // Set before the first wait. Updates that arrive during the waits below then complete at once,
  // and a lookup that ends in that time no longer adds an activity.
  self->disposing_ = true;
  auto first = self->layoutPublisher_->dispose();
  co_await first;
  auto second = self->postAnimationLayoutPublisher_->dispose();
  co_await second;
  // The loop erases from `activities_`, so it walks a copy, which also keeps each activity alive
  // until it has been dealt with. Erasing one that has already been removed does nothing.
  const auto activities = self->activities_;
  for (const auto& activity : activities) {
    activity->disposeQuietly();
    std::erase(self->activities_, activity);
  }
  // The value outlives this manager in the process; after the reset, layouts carry no stamp until
  // the next forced broadcast.
  gLastForceBroadcastMicros.store(0);
  // A scheduled publication will not run: its callers must not wait forever.
  auto completers = std::move(self->pendingLayoutCompleters_);
  self->pendingLayoutCompleters_.clear();
  self->isLayoutUpdateScheduled_ = false;
  for (auto& completer : completers) {
    // Completed without an error: for a waiting caller, disposal is not a failed publication.
    if (completer && !completer->isCompleted()) completer->complete();
  }
}

}  // namespace dockui::activities::activity
