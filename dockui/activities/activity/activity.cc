/*
 * Runs activities, each a stack of views with the bottom view first, as services that clients
 * reach through a broker. Lifecycle changes flow downwards: the activity sets its own state,
 * derives each view's state from it, and the views tell their listeners. Layout and focus requests
 * flow upwards through the activity's callbacks. DISCARDED is final: the service instance is
 * unregistered and later calls mostly fail with a disposed error. An activity owns its views and
 * they refer back weakly. A conversation participant listens to its view like an outside client,
 * joins the conversation named in the attributes, and feeds server states back to the view.
 */
#include "dockui/activities/activity/activity.h"

#include <algorithm>
#include <utility>

#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::activities::activity {

namespace {

using ::orrindale::api::client_op::ScreenNavigationArgs;

constexpr char kActivityDisposed[] = "Activity has been disposed";
constexpr char kViewDisposed[] = "ActivityView has been disposed";

const toolkit::Logger& Log() { return toolkit::Logger::Get("activity_manager"); }

// Only a status exception with NOT_FOUND counts as a vanished listener. Other kinds of error give
// false, so the callers rethrow them.
bool IsNotFound(const toolkit::AsyncError& error) {
  const auto* status = toolkit::ErrorAs<ferrane::StatusException>(error.error);
  return status != nullptr && status->status().code() == util::task::NOT_FOUND;
}

template <class H>
std::string HandleKey(const H& handle) {
  // The serialized bytes serve as identity, so two separate handle objects for the same listener
  // get the same key and can be matched when registering and unregistering.
  return handle.internalhandledontinspect().SerializeAsString();
}

// Work that nobody waits for: a failure is logged, not left to the zone.
void Detach(toolkit::Future<void> work, std::string what) {
  // The text moves into the callback because the work may finish after Detach has returned.
  work.onComplete([what = std::move(what)](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning("Failed to " + what + ": " + done.error().text());
  });
}

bool ContainsTag(const google::protobuf::RepeatedPtrField<proto::ActivityTag>& tags, const proto::ActivityTag& tag) {
  return std::any_of(tags.begin(), tags.end(), [&](const auto& t) { return ferrane::MessageEquals(t, tag); });
}

// Asks each listener in turn; a listener whose instance is gone is skipped
// with `warning`, any other failure ends the pass.
template <class Ask>
toolkit::Future<bool> AskInTurn(std::vector<proto::ActivityViewStateListenerClient> listeners, Ask ask,
                                std::string warning) {
  // The listener list and `ask` are parameters by value, so they stay valid while the coroutine is
  // suspended, whatever happens to the view's own list. A true answer does not stop the pass: the
  // later listeners are still asked.
  bool handled = false;
  for (const auto& listener : listeners) {
    auto outcome = co_await ask(listener).outcome();
    if (outcome.ok()) {
      if (outcome.value()) handled = true;
      continue;
    }
    if (!IsNotFound(outcome.error())) outcome.error().rethrow();
    Log().warning(warning);
  }
  co_return handled;
}

// A listener call whose instance is gone only logs `warning`.
toolkit::Future<void> SkipIfGone(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> call, const char* warning) {
  // The call has already been started when it gets here, so several of these can be in progress
  // side by side.
  auto outcome = co_await call.outcome();
  if (outcome.ok()) co_return;
  if (!IsNotFound(outcome.error())) outcome.error().rethrow();
  Log().warning(warning);
}

toolkit::Future<bool> AnswerOf(toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> call) {
  auto value = co_await call;
  // A missing reply counts as not handled, the same as an explicit false.
  co_return !value.isNull() && value->value();
}

toolkit::Future<bool> NoAnswer(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> call) {
  // Gives calls without an answer the shape AskInTurn expects. A failed call still throws here, so
  // the pass can tell a vanished listener from a real error.
  co_await call;
  co_return false;
}

}  // namespace

// INTERRUPTED and OBSCURED count as visible too, so a mode change in such an activity still asks
// for focus again. BACKGROUNDED and DISCARDED do not.
bool isVisibleLifecycle(int lifecycle) {
  return lifecycle == proto::ActivityState::SHOWN || lifecycle == proto::ActivityState::INTERRUPTING ||
         lifecycle == proto::ActivityState::INTERRUPTED || lifecycle == proto::ActivityState::OBSCURED;
}

std::unique_ptr<ActivityModePolicy> ActivityModePolicy::forMode(proto::ActivityMode mode) {
  // Interrupting is the one mode that changes with the lifecycle. All the others keep the value
  // they were created with.
  if (mode == proto::INTERRUPTING) return std::make_unique<internal::InterruptingPolicy>();
  return std::make_unique<internal::ConstantModePolicy>(mode);
}

namespace internal {

void InterruptingPolicy::onLifecycleUpdated(ViewLifecycle lifecycle) {
  // The change goes one way: after the first SHOWN the mode is TRANSIENT, and the second condition
  // makes later calls do nothing. Leaving the screen does not bring INTERRUPTING back.
  if (lifecycle != proto::ActivityViewState::SHOWN || mode_ != proto::INTERRUPTING) return;
  toolkit::Logger::Get("activity_mode_policy")
      .info("Setting the current interrupting activity to transient since it isfullscreen (SHOWN).");
  mode_ = proto::TRANSIENT;
}

// ActivityView

ActivityView::ActivityView(std::shared_ptr<ferrane::Broker> broker,
                           ferrane::Ref<proto::ActivityViewAttributes> attributes,
                           const proto::PushViewRequest& request, std::weak_ptr<Activity> activity)
    : broker_(std::move(broker)), handle_(request.view()), activity_(std::move(activity)), name_(request.name()) {
  // A new view starts in the background, so a push onto a backgrounded activity causes no
  // lifecycle notification for it.
  state_.set_lifecycle(proto::ActivityViewState::BACKGROUNDED);
  *state_.mutable_attributes() = *attributes;
  policy_ = ActivityModePolicy::forMode(attributes->mode());
}

std::shared_ptr<ActivityView> ActivityView::create(std::shared_ptr<ferrane::Broker> broker,
                                                   ferrane::Ref<proto::ActivityViewAttributes> attributes,
                                                   const proto::PushViewRequest& request,
                                                   std::weak_ptr<Activity> activity,
                                                   std::optional<ConversationClient> conversationManager) {
  // Creation takes two steps because the broker registration and the weak reference below need an
  // existing shared pointer, which a constructor cannot provide.
  auto view = std::shared_ptr<ActivityView>(new ActivityView(broker, std::move(attributes), request, std::move(activity)));
  // The service handle must exist before the participant is made, since the participant registers
  // with the view through that handle.
  view->serviceHandle_ = broker->registerInstance(proto::ActivityViewServiceDescriptor::instance(), view)
                             .as<proto::ActivityViewServiceHandle>();
  if (conversationManager) {
    // The callback holds the view weakly, so a participant that outlives the view neither keeps it
    // alive nor calls into a destroyed object.
    std::weak_ptr<ActivityView> weak = view;
    view->participant_ = ActivityViewConversationParticipant::create(
        broker, *conversationManager, view->serviceHandle_, [weak](const conv::ServerState& state) {
          if (auto self = weak.lock()) self->onServerStateEvent(state);
        });
  }
  return view;
}

void ActivityView::checkNotDisposed() const {
  // Throws instead of returning a failed future. The service methods that use it catch the
  // exception and turn it into one.
  if (disposed_) throw toolkit::StateError(kViewDisposed);
}

bool ActivityView::containsTag(const proto::ActivityTag& tag) const { return ContainsTag(attributes().tag(), tag); }

proto::ActivityView ActivityView::toLayoutView() const {
  proto::ActivityView view;
  *view.mutable_handle() = handle_;
  *view.mutable_attributes() = attributes();
  view.set_name(name_);
  return view;
}

// Changes the flags without telling listeners. They go out with the next lifecycle or attribute
// notification, which is why the activity sets positions before lifecycles.
void ActivityView::setPosition(bool isTop, bool isBottom) {
  state_.set_istopofactivity(isTop);
  state_.set_isbottomofactivity(isBottom);
}

toolkit::Future<void> ActivityView::notifyListeners() {
  auto state = ferrane::Ref<proto::ActivityViewState>::Frozen(state_);
  std::vector<toolkit::Future<void>> calls;
  // Every call is started before any is waited for, so one slow listener does not hold up the
  // others. The loop runs before this function returns, and setLifecycle depends on that when it
  // clears the list.
  for (const auto& listener : listeners_) {
    calls.push_back(SkipIfGone(listener.client.onActivityViewStateChanged(state),
                               "Failed to notify view state listener as it was removed from the broker."));
  }
  return toolkit::WaitAll(std::move(calls));
}

void ActivityView::setLifecycle(ViewLifecycle lifecycle) {
  // Throws on a discarded view, so callers that may meet one test isDisposed first.
  checkNotDisposed();
  // Setting the same lifecycle again is silent, which lets updateViewStates run over the whole
  // stack after each change.
  if (lifecycle == state_.lifecycle()) return;
  // The policy hears of the change before listeners are told, so the mode is already settled when
  // they react.
  policy_->onLifecycleUpdated(lifecycle);
  state_.set_lifecycle(lifecycle);
  Detach(notifyListeners(), "notify view state listeners");
  // This comes after the notification has been started: clearing the listeners first would keep
  // DISCARDED from reaching them, and the conversation participant relies on that message to close
  // itself.
  if (lifecycle == proto::ActivityViewState::DISCARDED) {
    broker_->unregisterTypedInstance(*serviceHandle_);
    disposed_ = true;
    listeners_.clear();
  }
}

toolkit::Future<void> ActivityView::registerStateListener(ferrane::CalleeContext&,
                                                          ferrane::Ref<proto::ActivityViewStateListenerHandle> request) {
  if (disposed_) return toolkit::Future<void>::Failed(toolkit::StateError(kViewDisposed));
  // The work goes to a static coroutine that takes a shared pointer, so the view stays alive while
  // the coroutine is suspended.
  return RegisterListener(shared_from_this(), std::move(request));
}

toolkit::Future<void> ActivityView::RegisterListener(std::shared_ptr<ActivityView> self,
                                                     ferrane::Ref<proto::ActivityViewStateListenerHandle> handle) {
  auto client = proto::ActivityViewStateListenerClient::fromHandle(self->broker_, handle);
  const std::string key = HandleKey(*handle);
  auto known = std::find_if(self->listeners_.begin(), self->listeners_.end(),
                            [&](const Listener& listener) { return listener.key == key; });
  // Registering the same handle again adds no second entry but still sends the current state, so a
  // client can repeat the call without receiving every change twice.
  if (known != self->listeners_.end()) {
    co_await client.onActivityViewStateChanged(ferrane::Ref<proto::ActivityViewState>::Frozen(self->state_));
    co_return;
  }
  // The listener is added before its first delivery, so a change made while that delivery is still
  // pending reaches it as well.
  self->listeners_.push_back(Listener{key, client});
  auto delivered = client.onActivityViewStateChanged(ferrane::Ref<proto::ActivityViewState>::Frozen(self->state_));
  auto outcome = co_await delivered.outcome();
  if (outcome.ok()) co_return;
  // A listener that cannot take its first state is not kept.
  std::erase_if(self->listeners_, [&](const Listener& listener) { return listener.key == key; });
  // The caller learns that the registration failed. The participant's Attach depends on this to
  // clean up after itself.
  outcome.error().rethrow();
}

toolkit::Future<void> ActivityView::unregisterStateListener(
    ferrane::CalleeContext&, ferrane::Ref<proto::ActivityViewStateListenerHandle> request) {
  if (disposed_) return toolkit::Future<void>::Failed(toolkit::StateError(kViewDisposed));
  const std::string key = HandleKey(*request);
  // An unknown key removes nothing and the call still succeeds.
  std::erase_if(listeners_, [&](const Listener& listener) { return listener.key == key; });
  return toolkit::MakeFuture();
}

toolkit::Future<void> ActivityView::remove(ferrane::CalleeContext&) {
  try {
    checkNotDisposed();
    // If the activity is already gone there is no stack to leave, and the call succeeds without
    // doing anything. Otherwise popView discards this view, and the whole activity when it was the
    // last one.
    if (auto activity = activity_.lock()) activity->popView(shared_from_this());
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> ActivityView::requestFocus(ferrane::CalleeContext&, ferrane::Ref<proto::FocusViewRequest> request) {
  try {
    checkNotDisposed();
    // The activity discards the views above this one, and with the flag set also those below,
    // before it asks for focus.
    if (auto activity = activity_.lock()) activity->focusView(shared_from_this(), request->discardviewsbelow());
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> ActivityView::setAttributes(ferrane::CalleeContext&,
                                                  ferrane::Ref<proto::ActivityViewAttributes> request) {
  if (disposed_) return toolkit::Future<void>::Failed(toolkit::StateError(kViewDisposed));
  return SetAttributes(shared_from_this(), std::move(request));
}

toolkit::Future<void> ActivityView::SetAttributes(std::shared_ptr<ActivityView> self,
                                                  ferrane::Ref<proto::ActivityViewAttributes> attributes) {
  // This is a reference into the stored state, so both comparisons below have to be finished
  // before the new attributes are written over it.
  const proto::ActivityViewAttributes& current = self->attributes();
  // Equal attributes end the call early: no notification, no layout and no restart of the timeout.
  if (ferrane::MessageEquals(current, *attributes)) co_return;
  const bool modeChanged = current.mode() != attributes->mode();
  // A mode change counts as a timeout change even if the timeout fields are equal, because the
  // mode is an input to the calculation.
  const bool timeoutChanged =
      modeChanged || current.timeout_choice_case() != attributes->timeout_choice_case() ||
      !ferrane::MessageEquals(current.timeout(), attributes->timeout()) ||
      current.timeoutoption() != attributes->timeoutoption();
  *self->state_.mutable_attributes() = *attributes;
  co_await self->notifyListeners();
  // Locked only after the wait, since the activity may have gone while the listeners were being
  // notified.
  auto activity = self->activity_.lock();
  if (!activity) co_return;
  if (modeChanged) {
    // A new policy starts from the requested mode, so a view that had turned from interrupting to
    // transient can become interrupting again.
    self->policy_ = ActivityModePolicy::forMode(attributes->mode());
    // Focus is requested only for a visible activity, so a mode change does not bring a
    // backgrounded one forward.
    if (isVisibleLifecycle(activity->lifecycle())) co_await activity->askForFocus();
  }
  // The layout callback receives the completer, and this call finishes once it is completed.
  // Without a callback updateLayout completes it at once, so the wait still ends.
  toolkit::Completer<void> published;
  activity->updateLayout(published);
  // Done before waiting for the layout, so the new timeout does not depend on how long publishing
  // takes.
  if (timeoutChanged) activity->resetTimeout();
  co_await published.future();
}

toolkit::Future<void> ActivityView::onBackGestureEvent(const proto::BackGestureEvent& event) {
  auto request = ferrane::Ref<proto::BackGestureEvent>::Frozen(event);
  // The clients are copied because listeners may register or leave while the pass is suspended
  // between two calls.
  std::vector<proto::ActivityViewStateListenerClient> listeners;
  for (const auto& listener : listeners_) listeners.push_back(listener.client);
  auto ask = [request](const proto::ActivityViewStateListenerClient& client) {
    return NoAnswer(client.onBackGestureEvent(request));
  };
  auto pass = AskInTurn(std::move(listeners), ask,
                        "Failed to notify view state listener about back gesture event as it was removed from the broker.");
  // AskInTurn yields a bool that means nothing for a gesture, so it is dropped and just completion
  // or failure remains.
  return pass.then([](bool) {});
}

toolkit::Future<bool> ActivityView::handleScreenNavigation(const ScreenNavigationArgs& args) {
  auto request = ferrane::Ref<ScreenNavigationArgs>::Frozen(args);
  std::vector<proto::ActivityViewStateListenerClient> listeners;
  for (const auto& listener : listeners_) listeners.push_back(listener.client);
  auto ask = [request](const proto::ActivityViewStateListenerClient& client) {
    return AnswerOf(client.onScreenNavigation(request));
  };
  // The result is true when at least one listener says it handled the navigation.
  return AskInTurn(std::move(listeners), ask,
                   "Failed to notify view state listener about screen navigation as it was removed from the broker.");
}

void ActivityView::onServerStateEvent(const conv::ServerState& state) {
  // The caller cannot wait, so the pass runs on its own and a failure ends up in the log.
  Detach(OnServerState(shared_from_this(), state), "pass on the conversation state");
}

// The state is taken by value because the coroutine can outlive the reference given to the
// callback.
toolkit::Future<void> ActivityView::OnServerState(std::shared_ptr<ActivityView> self, conv::ServerState state) {
  std::vector<proto::ActivityViewStateListenerClient> listeners;
  for (const auto& listener : self->listeners_) listeners.push_back(listener.client);
  switch (state.state()) {
    case conv::ServerState::EXPIRED: {
      auto ask = [](const proto::ActivityViewStateListenerClient& client) {
        return AnswerOf(client.onConversationExpired());
      };
      auto pass = AskInTurn(
          std::move(listeners), ask,
          "Failed to notify view state listener about conversation expired as it was removed from the broker.");
      // Listeners get the first chance to deal with an expired conversation. The view is removed
      // only if none of them answered true.
      const bool handled = co_await pass;
      auto activity = self->activity_.lock();
      // These checks have to follow the wait: the activity may have been discarded in the
      // meantime, and popView throws on a disposed one. A view that has already left the stack is
      // simply ignored there.
      if (handled || !activity || activity->isDisposed()) co_return;
      Log().info("Discarding view with expired conversation.");
      activity->popView(self);
      co_return;
    }
    case conv::ServerState::TERMINATED: {
      auto ask = [](const proto::ActivityViewStateListenerClient& client) {
        return NoAnswer(client.onConversationTerminated());
      };
      auto pass = AskInTurn(
          std::move(listeners), ask,
          "Failed to notify view state listener about conversation terminated as it was removed from the broker.");
      // The outcome changes nothing for the view, so the pass is not waited for, and its failure
      // is logged with a text of its own.
      Detach(pass.then([](bool) {}), "pass on the terminated conversation");
      co_return;
    }
    case conv::ServerState::LAST_TURN: {
      auto ask = [](const proto::ActivityViewStateListenerClient& client) {
        return NoAnswer(client.onConversationLastTurn());
      };
      auto pass = AskInTurn(
          std::move(listeners), ask,
          "Failed to notify view state listener about conversation last turn as it was removed from the broker.");
      Detach(pass.then([](bool) {}), "pass on the conversation's last turn");
      co_return;
    }
    case conv::ServerState::ALIVE:
      co_return;
    default:
      // An unknown state is logged and otherwise ignored, so the view stays as it is.
      Log().warning("Unhandled ServerState " + ferrane::TextForm(state));
      co_return;
  }
}

// Activity

Activity::Activity(std::shared_ptr<ferrane::Broker> broker, ActivityCallbacks callbacks,
                   ferrane::Ref<proto::ActivityAttributes> attributes,
                   std::optional<ConversationClient> conversationManager)
    : broker_(std::move(broker)),
      callbacks_(std::move(callbacks)),
      conversationManager_(std::move(conversationManager)),
      attributes_(attributes.frozen() ? attributes : attributes.frozenCopy()) {
  state_.set_lifecycle(proto::ActivityState::BACKGROUNDED);
}

std::shared_ptr<Activity> Activity::create(std::shared_ptr<ferrane::Broker> broker, ActivityCallbacks callbacks,
                                           ferrane::Ref<proto::ActivityAttributes> attributes,
                                           std::optional<ConversationClient> conversationManager,
                                           ferrane::ValueNotifier<bool>& isDeviceIdle,
                                           ferrane::ChangeNotifier& physicalButtonInteraction) {
  // As with views, the object must be held by a shared pointer before it can be registered or
  // weakly referenced.
  auto activity = std::shared_ptr<Activity>(
      new Activity(broker, std::move(callbacks), std::move(attributes), std::move(conversationManager)));
  activity->serviceHandle_ =
      broker->registerInstance(proto::ActivityServiceDescriptor::instance(), activity).as<proto::ActivityServiceHandle>();
  // The activity owns its timer, so a strong reference in the callback would form a cycle and
  // neither would be freed.
  std::weak_ptr<Activity> weak = activity;
  // Created last, because computeTimeout is called on the finished activity. With no views yet,
  // that first value rests on the fallback mode and the foreground count.
  activity->timer_ = std::make_unique<ActivityTimer>(isDeviceIdle, physicalButtonInteraction,
                                                     activity->computeTimeout(), [weak] {
                                                       if (auto self = weak.lock()) self->onTimeout();
                                                     });
  return activity;
}

void Activity::checkNotDisposed() const {
  if (disposed_) throw toolkit::StateError(kActivityDisposed);
}

proto::ActivityMode Activity::mode() const {
  // The search runs from the top down and takes the first view that states a mode. With a sticky
  // view below an unspecified one the activity is sticky, and with no stated mode it is transient.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    if ((*it)->mode() != proto::UNSPECIFIED_ACTIVITY_VIEW_MODE) return (*it)->mode();
  }
  return proto::TRANSIENT;
}

// The top view alone decides, so pushing or popping can change the priority.
int32_t Activity::priority() const { return views_.empty() ? 0 : views_.back()->attributes().activityoptions().priority(); }

bool Activity::discardTransientOnFocus() const {
  // An empty activity answers true.
  return views_.empty() || views_.back()->attributes().activityoptions().discardtransientonfocus();
}

bool Activity::shouldBackgroundStickyOnFocus() const {
  if (!views_.empty()) {
    const auto& options = views_.back()->attributes().activityoptions();
    // The presence check separates an explicit false from an unset field. Unset falls through to
    // the mode, where only a sticky activity goes to the background.
    if (options.has_backgroundstickyonfocus()) return options.backgroundstickyonfocus();
  }
  return mode() == proto::STICKY;
}

bool Activity::matchesTag(const proto::ActivityTag& tag) const {
  // Of the views, just the top one is looked at, so a tag on a covered view does not match.
  return ContainsTag(attributes_->tag(), tag) || (!views_.empty() && views_.back()->containsTag(tag));
}

void Activity::markFocused() {
  // The counter is shared by all activities, so two that gain focus in the same microsecond can
  // still be put in order.
  static uint64_t sequence = 0;
  lastFocusedTime_ = FocusTime{toolkit::Isolate::Current().wallMicros(), ++sequence};
}

Seconds Activity::computeTimeout() const {
  std::vector<ViewTimeoutInput> inputs;
  inputs.reserve(views_.size());
  // The inputs point at the views' own attributes, so they are good only while the stack stays
  // unchanged, here until the function returns.
  for (const auto& view : views_) inputs.push_back(ViewTimeoutInput{&view->attributes(), view->mode()});
  // Without a callback the foreground count is taken as 0.
  const int foreground = callbacks_.foregroundCount ? callbacks_.foregroundCount() : 0;
  return activityTimeout(inputs, mode(), foreground);
}

void Activity::resetTimeout() {
  // Nothing happens before create has set up the timer or after the activity has been disposed.
  if (timer_ && !disposed_) timer_->onTimeoutUpdate(computeTimeout());
}

void Activity::onTimeout() {
  std::string text = "Discard timeout activity with views: [\n";
  for (size_t i = 0; i < views_.size(); ++i) {
    if (i > 0) text += ",\n";
    text += ferrane::TextForm(views_[i]->toLayoutView().handle());
  }
  text += "\n]";
  Log().info(text);
  // An expired timeout takes the same path as any other discard, so views, listeners and the owner
  // are told in the usual order.
  setLifecycle(proto::ActivityState::DISCARDED);
}

void Activity::updateViewStates() {
  // The last entry is the top and the first the bottom, and a lone view is both. All positions are
  // set before any lifecycle goes out, so notifications already carry the new flags.
  for (size_t i = 0; i < views_.size(); ++i) views_[i]->setPosition(i + 1 == views_.size(), i == 0);
  const auto lifecycle = state_.lifecycle();
  if (lifecycle == proto::ActivityState::UNSPECIFIED) return;
  for (size_t i = 0; i < views_.size(); ++i) {
    const auto& view = views_[i];
    if (view->isDisposed()) continue;
    // Only the top view can be SHOWN. In a shown activity with three views the states from the
    // bottom are OBSCURED, OBSCURED, SHOWN.
    if (lifecycle == proto::ActivityState::SHOWN) {
      view->setLifecycle(i + 1 == views_.size() ? proto::ActivityViewState::SHOWN : proto::ActivityViewState::OBSCURED);
    } else {
      // The number is carried over from one enum to the other, so the two lifecycles must use the
      // same values for these states.
      view->setLifecycle(static_cast<ViewLifecycle>(lifecycle));
    }
  }
}

void Activity::updateLayout(std::optional<toolkit::Completer<void>> completer) {
  // The list is rebuilt before the callback runs, so whoever lays out the screen finds the current
  // views in it. Discarded views are left out.
  currentViewList_.clear();
  for (const auto& view : views_) {
    if (view->lifecycle() != proto::ActivityViewState::DISCARDED) currentViewList_.push_back(view->toLayoutView());
  }
  if (callbacks_.updateLayout) {
    callbacks_.updateLayout(std::move(completer));
  } else if (completer) {
    // With nobody to lay out the views there is nothing to wait for. Leaving the completer open
    // would suspend SetAttributes for good.
    completer->complete();
  }
}

void Activity::setLifecycle(ActivityLifecycle lifecycle) {
  // Once disposed, later lifecycle changes are dropped without an error, unlike in a view, where
  // they throw.
  if (disposed_ || lifecycle == state_.lifecycle()) return;
  state_.set_lifecycle(lifecycle);
  // The views change before the activity's own listeners are told, and on a discard while the
  // activity still counts as alive.
  updateViewStates();
  timer_->onLifecycleUpdate(lifecycle);
  // Taken before the remove callback, which may release the owner's reference. The lines after it
  // still use this object.
  auto self = shared_from_this();
  if (lifecycle == proto::ActivityState::DISCARDED) {
    // Set before the callback, so a call that comes back into setLifecycle from there returns at
    // once instead of discarding a second time.
    disposed_ = true;
    timer_->dispose();
    broker_->unregisterTypedInstance(*serviceHandle_);
    if (callbacks_.remove) callbacks_.remove(*this);
  }
  Detach(NotifyListeners(self, state_), "notify activity state listeners");
  updateLayout();
}

// Ends the activity without telling anyone: its listeners, the remove callback and the layout are
// not called, and the views keep their states.
void Activity::disposeQuietly() {
  if (disposed_) return;
  disposed_ = true;
  timer_->dispose();
  broker_->unregisterTypedInstance(*serviceHandle_);
}

toolkit::Future<void> Activity::NotifyListeners(std::shared_ptr<Activity> self, proto::ActivityState state) {
  auto message = ferrane::Ref<proto::ActivityState>::Frozen(std::move(state));
  // A copy is walked because the list may change while a call is pending. Unlike in a view, the
  // listeners are called one after another, so a failure other than a vanished instance keeps the
  // later ones from being told.
  const auto listeners = self->listeners_;
  for (const auto& listener : listeners) {
    auto outcome = co_await listener.client.onActivityStateChanged(message).outcome();
    if (outcome.ok()) continue;
    if (!IsNotFound(outcome.error())) outcome.error().rethrow();
    Log().warning("Failed to notify state listener about change as it was removed from the broker.");
  }
}

toolkit::Future<ferrane::Ref<proto::ActivityViewServiceHandle>> Activity::pushView(
    ferrane::CalleeContext&, ferrane::Ref<proto::PushViewRequest> request) {
  using Result = toolkit::Future<ferrane::Ref<proto::ActivityViewServiceHandle>>;
  if (disposed_) return Result::Failed(toolkit::StateError(kActivityDisposed));
  try {
    toolkit::TimelineSpan span("ActivityService.pushView");
    auto self = shared_from_this();
    const auto& initial = request->initialattributes();
    auto attributes = ferrane::Ref<proto::ActivityViewAttributes>::Frozen(initial);
    // A view without a locale takes the activity's. If the activity has "de" and the request none,
    // the view gets "de", while a locale given in the request wins.
    if (initial.locale().empty() && !attributes_->locale().locale().empty()) {
      proto::ActivityViewAttributes completed = initial;
      completed.set_locale(attributes_->locale().locale());
      attributes = ferrane::Ref<proto::ActivityViewAttributes>::Frozen(std::move(completed));
    }
    // The view is created before the stack is touched, so an exception here leaves the existing
    // views as they were.
    auto view = ActivityView::create(broker_, attributes, *request, self, conversationManager_);

    // A view of the same kind is replaced: it goes as a popped view goes.
    if (!initial.viewdescriptor().empty()) {
      std::vector<std::shared_ptr<ActivityView>> replaced;
      // The old views are taken out directly and not with popView, because popping the last one
      // would discard the activity. A single view that is replaced leaves the stack empty only
      // until the new one is added below.
      std::erase_if(views_, [&](const std::shared_ptr<ActivityView>& old) {
        if (old->attributes().viewdescriptor() != initial.viewdescriptor()) return false;
        replaced.push_back(old);
        return true;
      });
      for (const auto& old : replaced) {
        // Discarded after leaving the stack and tested first, since setLifecycle throws on a view
        // that is already disposed.
        if (!old->isDisposed()) old->setLifecycle(proto::ActivityViewState::DISCARDED);
      }
    }
    views_.push_back(view);
    // At most one view goes per push, and never the one just pushed.
    if (attributes_->has_maxviewcount() && static_cast<size_t>(std::max(attributes_->maxviewcount(), 1)) < views_.size()) {
      // The limit is at least 1, so a value of 0 acts as 1: the second push makes two views and
      // the older one goes. The new view is already on the stack, so popView cannot find it empty
      // and discard the activity.
      popView(views_.front());
    }
    // Run after the stack has its final shape. In a shown activity the former top becomes OBSCURED
    // and the new view goes from BACKGROUNDED to SHOWN.
    updateViewStates();
    Log().info("ActivityService pushView, current view size: " + std::to_string(views_.size()));
    updateLayout();
    // The timeout depends on the views and their modes, so each push works it out again.
    resetTimeout();
    span.finish();
    return toolkit::MakeFuture(view->serviceHandle());
  } catch (...) {
    return Result::Failed(toolkit::AsyncError::Current());
  }
}

// By value: `view` may be an entry of the stack it leaves.
void Activity::popView(std::shared_ptr<ActivityView> view) {
  checkNotDisposed();
  auto found = std::find(views_.begin(), views_.end(), view);
  // A view that is not on the stack is ignored, so removing one twice does no harm as long as the
  // activity lives.
  if (found == views_.end()) return;
  // The view leaves the stack before it is discarded, so the update below runs over the remaining
  // views alone and makes the next one the top.
  views_.erase(found);
  Log().info("ActivityService popView, current view size: " + std::to_string(views_.size()));
  if (!view->isDisposed()) view->setLifecycle(proto::ActivityViewState::DISCARDED);
  if (!views_.empty()) {
    updateViewStates();
    resetTimeout();
  } else {
    // An activity does not outlive its last view. This also disposes the timer and calls the
    // owner's remove callback.
    setLifecycle(proto::ActivityState::DISCARDED);
  }
  updateLayout();
}

void Activity::focusView(const std::shared_ptr<ActivityView>& view, bool discardViewsBelow) {
  checkNotDisposed();
  if (std::find(views_.begin(), views_.end(), view) == views_.end()) {
    Log().warning("Cannot focus to view since it is not in the stack.");
    return;
  }
  // The given view stays, so the activity keeps at least one view.
  const auto stack = views_;
  // The walk goes over a copy because popView changes the stack. With A, B, C and focus on B, C is
  // popped, and with discardViewsBelow A goes too.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (*it == view) {
      // Everything above has been popped by now, so without the flag the walk can stop here.
      if (!discardViewsBelow) break;
      continue;
    }
    popView(*it);
  }
  // The request is not waited for, so the service call can return before focus is granted, and a
  // refusal appears in the log.
  if (!disposed_ && callbacks_.requestFocus) Detach(callbacks_.requestFocus(shared_from_this()), "request focus");
}

toolkit::Future<void> Activity::askForFocus() {
  // Without a focus callback the request counts as done.
  if (!callbacks_.requestFocus) return toolkit::MakeFuture();
  return callbacks_.requestFocus(shared_from_this());
}

toolkit::Future<void> Activity::requestFocus(ferrane::CalleeContext&) {
  if (disposed_) return toolkit::Future<void>::Failed(toolkit::StateError(kActivityDisposed));
  return RequestFocus(shared_from_this());
}

toolkit::Future<void> Activity::RequestFocus(std::shared_ptr<Activity> self) {
  if (self->views_.empty()) {
    Log().warning(
        "Ignoring requestFocus() because it is called for an empty activity. Please ensure a view is pushed before "
        "requesting focus.");
    co_return;
  }
  // An interrupted activity may not take focus back by itself. The caller gets a normal
  // completion, and the refusal is visible only in the log.
  if (self->lifecycle() == proto::ActivityState::INTERRUPTED) {
    Log().info(
        "Denying requestFocus() because the activity is INTERRUPTED. Please wait for the INTERRUPTING activity to go "
        "away.");
    co_return;
  }
  // The request is started first and the timeout renewed before waiting, so the time spent waiting
  // for focus does not delay the renewal.
  auto focused = self->askForFocus();
  self->resetTimeout();
  co_await focused;
}

toolkit::Future<void> Activity::requestBackground(ferrane::CalleeContext&) {
  if (lifecycle() != proto::ActivityState::DISCARDED) {
    // Only a sticky activity survives in the background. For the other modes leaving the
    // foreground means being discarded.
    setLifecycle(mode() == proto::STICKY ? proto::ActivityState::BACKGROUNDED : proto::ActivityState::DISCARDED);
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> Activity::requestDiscard(ferrane::CalleeContext&) {
  // Asking again after the discard succeeds without effect.
  if (lifecycle() != proto::ActivityState::DISCARDED) setLifecycle(proto::ActivityState::DISCARDED);
  return toolkit::MakeFuture();
}

toolkit::Future<void> Activity::setAttributes(ferrane::CalleeContext&, ferrane::Ref<proto::ActivityAttributes> request) {
  // A frozen message is kept as it is and a mutable one is copied, so the caller cannot alter the
  // stored attributes later. The timeout is not renewed, since it is calculated from the views.
  attributes_ = request.frozen() ? request : request.frozenCopy();
  updateLayout();
  return toolkit::MakeFuture();
}

toolkit::Future<ferrane::Ref<proto::ActivityAttributes>> Activity::getAttributes(ferrane::CalleeContext&) {
  return toolkit::MakeFuture(attributes_);
}

toolkit::Future<void> Activity::registerStateListener(ferrane::CalleeContext&,
                                                      ferrane::Ref<proto::ActivityStateListenerHandle> request) {
  if (disposed_) return toolkit::Future<void>::Failed(toolkit::StateError(kActivityDisposed));
  return RegisterListener(shared_from_this(), std::move(request));
}

toolkit::Future<void> Activity::RegisterListener(std::shared_ptr<Activity> self,
                                                 ferrane::Ref<proto::ActivityStateListenerHandle> handle) {
  auto client = proto::ActivityStateListenerClient::fromHandle(self->broker_, handle);
  const std::string key = HandleKey(*handle);
  auto known = std::find_if(self->listeners_.begin(), self->listeners_.end(),
                            [&](const Listener& listener) { return listener.key == key; });
  // A repeated registration just sends the current state again and adds no second entry.
  if (known != self->listeners_.end()) {
    co_await client.onActivityStateChanged(ferrane::Ref<proto::ActivityState>::Frozen(self->state_));
    co_return;
  }
  // Added before the first delivery, so a change during that wait is not lost for the new
  // listener.
  self->listeners_.push_back(Listener{key, client});
  auto delivered = client.onActivityStateChanged(ferrane::Ref<proto::ActivityState>::Frozen(self->state_));
  auto outcome = co_await delivered.outcome();
  if (outcome.ok()) co_return;
  // A listener that cannot take its first state is not kept.
  std::erase_if(self->listeners_, [&](const Listener& listener) { return listener.key == key; });
  // The caller is told about the failure after its entry has been removed.
  outcome.error().rethrow();
}

toolkit::Future<void> Activity::unregisterStateListener(ferrane::CalleeContext&,
                                                        ferrane::Ref<proto::ActivityStateListenerHandle> request) {
  if (disposed_) return toolkit::Future<void>::Failed(toolkit::StateError(kActivityDisposed));
  const std::string key = HandleKey(*request);
  std::erase_if(listeners_, [&](const Listener& listener) { return listener.key == key; });
  return toolkit::MakeFuture();
}

}  // namespace internal

// ActivityViewConversationParticipant

std::shared_ptr<ActivityViewConversationParticipant> ActivityViewConversationParticipant::create(
    std::shared_ptr<ferrane::Broker> broker, conv::ConversationManagerServiceClient conversationManager,
    const ferrane::Ref<proto::ActivityViewServiceHandle>& viewHandle, ServerStateCallback onServerState) {
  auto participant = std::shared_ptr<ActivityViewConversationParticipant>(
      new ActivityViewConversationParticipant(broker, std::move(conversationManager), std::move(onServerState)));
  // Registering with the broker gives the participant a handle, which the view needs in order to
  // call it like any other listener.
  participant->handle_ = broker->registerInstance(proto::ActivityViewStateListenerDescriptor::instance(), participant)
                             .as<proto::ActivityViewStateListenerHandle>();
  auto view = proto::ActivityViewServiceClient::fromHandle(broker, viewHandle);
  // Not waited for, so the view's creation can finish first. The first state then arrives through
  // onActivityViewStateChanged.
  Detach(Attach(participant, view.registerStateListener(participant->handle_)),
         "register the conversation participant");
  return participant;
}

toolkit::Future<void> ActivityViewConversationParticipant::Attach(
    std::shared_ptr<ActivityViewConversationParticipant> self,
    toolkit::Future<ferrane::Ref<google::protobuf::Empty>> registration) {
  auto outcome = co_await registration.outcome();
  // The participant may already have closed itself on a DISCARDED state, and unregistering it a
  // second time must be avoided.
  if (outcome.ok() || self->disposed_) co_return;
  // The view went before it could take the registration: nothing will ever
  // tell this participant to go, so it goes now.
  self->disposed_ = true;
  self->broker_->unregisterTypedInstance(*self->handle_);
  outcome.error().rethrow();
}

conv::ClientFocus::Focus ActivityViewConversationParticipant::focusFor(ViewLifecycle lifecycle) {
  switch (lifecycle) {
    case proto::ActivityViewState::SHOWN:
    case proto::ActivityViewState::INTERRUPTING:
      // An interrupting view is in front of the user, so it counts as foreground. Interrupted and
      // obscured views are visible to the activity but count as background for the conversation.
      return conv::ClientFocus::FOREGROUND;
    case proto::ActivityViewState::BACKGROUNDED:
    case proto::ActivityViewState::INTERRUPTED:
    case proto::ActivityViewState::OBSCURED:
      return conv::ClientFocus::BACKGROUND;
    case proto::ActivityViewState::DISCARDED:
      return conv::ClientFocus::CLOSED;
    default:
      return conv::ClientFocus::UNSPECIFIED;
  }
}

toolkit::Future<void> ActivityViewConversationParticipant::onActivityViewStateChanged(
    ferrane::CalleeContext&, ferrane::Ref<proto::ActivityViewState> request) {
  auto self = shared_from_this();
  // The closure holds the participant and the message, so both last until the lock is free.
  // Handling suspends while conversations are left and joined, and without the lock two states
  // could overlap and each create a client.
  auto body = [self, request] { return HandleState(self, request); };
  return lock_.synchronized(body);
}

toolkit::Future<void> ActivityViewConversationParticipant::HandleState(
    std::shared_ptr<ActivityViewConversationParticipant> self, ferrane::Ref<proto::ActivityViewState> state) {
  // States that were waiting for the lock when the view was discarded end here.
  if (self->disposed_) co_return;
  const std::string& conversationId = state->attributes().clientopcontext().conversationid();
  // Going from conversation "a" to "b" closes the client for "a" and joins "b". An emptied id only
  // leaves, and an unchanged id keeps the client.
  if (!self->client_ || self->client_->conversationId() != conversationId) {
    if (self->client_) {
      auto previous = std::move(self->client_);
      // Cleared before the wait, so the member does not refer to a client that is being disposed,
      // even if disposing fails.
      self->client_ = nullptr;
      co_await previous->dispose();
    }
    if (!conversationId.empty()) {
      auto joined = conversation::ConversationParticipantClient::create(self->broker_, self->conversationManager_,
                                                                        conversationId, self->onServerState_);
      self->client_ = co_await joined;
    }
  }
  // DISCARDED ends the participant. It is unregistered before the client is closed, so a failure
  // in closing cannot leave it in the broker.
  if (state->lifecycle() == proto::ActivityViewState::DISCARDED) {
    self->disposed_ = true;
    self->broker_->unregisterTypedInstance(*self->handle_);
    if (self->client_) {
      auto previous = std::move(self->client_);
      self->client_ = nullptr;
      co_await previous->dispose();
    }
    co_return;
  }
  // Without a conversation there is nobody to tell about focus.
  if (self->client_) {
    conv::ClientFocus focus;
    focus.set_focus(focusFor(state->lifecycle()));
    co_await self->client_->updateClientFocus(focus);
  }
}

toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> ActivityViewConversationParticipant::onConversationExpired(
    ferrane::CalleeContext&) {
  google::protobuf::BoolValue answer;
  // The participant sits in the view's listener list and is asked too. Answering true would stop
  // the view from being removed when its conversation expires.
  answer.set_value(false);
  return toolkit::MakeFuture(ferrane::Ref<google::protobuf::BoolValue>(answer));
}

toolkit::Future<void> ActivityViewConversationParticipant::onConversationTerminated(ferrane::CalleeContext&) {
  // Nothing to do: this news reached the view through the participant's own callback in the first
  // place.
  return toolkit::MakeFuture();
}

toolkit::Future<void> ActivityViewConversationParticipant::onConversationLastTurn(ferrane::CalleeContext&) {
  return toolkit::MakeFuture();
}

toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> ActivityViewConversationParticipant::onScreenNavigation(
    ferrane::CalleeContext&, ferrane::Ref<ScreenNavigationArgs>) {
  google::protobuf::BoolValue answer;
  // False leaves the navigation to the other listeners, so the participant does not make it look
  // handled.
  answer.set_value(false);
  return toolkit::MakeFuture(ferrane::Ref<google::protobuf::BoolValue>(answer));
}

toolkit::Future<void> ActivityViewConversationParticipant::onBackGestureEvent(ferrane::CalleeContext&,
                                                                              ferrane::Ref<proto::BackGestureEvent>) {
  return toolkit::MakeFuture();
}

}  // namespace dockui::activities::activity
