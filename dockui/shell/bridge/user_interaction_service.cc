/*
 * Folds the delegate's three kinds of update into one view in a shared holder and republishes
 * parts of it. Init() connects the delegate's channels to the update methods. An interaction
 * update is merged field by field and, if it changes something, goes to the fast publisher at once
 * and to the settled one after a delay; a recognition or level update replaces its part and
 * publishes the settled state without waiting. Both paths end in PublishView(). A shared_ptr must
 * own the service, because its methods pass shared_from_this() into coroutines.
 */
#include "dockui/shell/bridge/user_interaction_service.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

using DeviceStateEvent = orrindale::liborrindale::display::OrrindaleEvent_DeviceStateEvent;

const toolkit::Logger& Log() { return toolkit::Logger::Get("user_interaction_service_impl"); }

ferrane::Ref<google::protobuf::BoolValue> BoolOf(bool value) {
  google::protobuf::BoolValue out;
  out.set_value(value);
  return ferrane::Ref<google::protobuf::BoolValue>::Frozen(out);
}

// A publication nobody waits for: a failure is only logged.
void Detach(toolkit::Future<void> publication, const char* what) {
  // The callback keeps only the pointer `what`, so its text must outlive the publication; the
  // callers pass string literals.
  publication.onComplete([what](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning(std::string("Could not publish ") + what + ": " + done.error().text());
  });
}

std::string ChangeLine(const liborrindale::UserInteractionState& state) {
  return "User interaction state changed: deviceState=" + DeviceStateEvent::State_Name(state.devicestate()) +
         " source=" + DeviceStateEvent::ListeningSource_Name(state.listeningsource()) +
         " expectedResolution=" + DeviceStateEvent::Resolution_Name(state.expectedresolution());
}

// Binds an update method to a subscription without keeping the service alive. A value that arrives
// after the service is gone completes at once and changes nothing.
template <class T>
ferrane::OnMessage<T> Forward(std::weak_ptr<UserInteractionServiceImpl> weak,
                              toolkit::Future<void> (UserInteractionServiceImpl::*update)(ferrane::Ref<T>)) {
  return [weak, update](const ferrane::Ref<T>& value) {
    auto self = weak.lock();
    if (!self) return toolkit::MakeFuture();
    return ((*self).*update)(value);
  };
}

}  // namespace

// Names the inactive states and treats the rest as active, so a device state added later counts as
// active until it is listed here.
bool IsInteractionActive(const liborrindale::UserInteractionState& state) {
  switch (state.devicestate()) {
    case DeviceStateEvent::UNKNOWN:
    case DeviceStateEvent::IDLE:
    case DeviceStateEvent::ERROR:
      return false;
    default:
      return true;
  }
}

bool IsListeningMagicMic(const liborrindale::UserInteractionState& state) {
  return state.devicestate() == DeviceStateEvent::LISTENING && state.listeningsource() == DeviceStateEvent::MAGIC_MIC;
}

UserInteractionServiceImpl::UserInteractionServiceImpl(liborrindale::OrrindaleDelegateServiceClient delegate)
    : delegate_(std::move(delegate)) {
  // The flags get their first value before init() subscribes; a constructor cannot await, so both
  // publications are detached.
  Detach(holder_->active->setValue(BoolOf(false)), "the activity flag");
  Detach(holder_->magicMicActive->setValue(BoolOf(false)), "the magic-mic activity flag");
  addChildDisposable(holder_->active);
  addChildDisposable(holder_->magicMicActive);
  addChildDisposable(holder_->settled);
  addChildDisposable(holder_->fast);
  addChildDisposable(holder_->recognition);
  addChildDisposable(holder_->level);
  // The callback captures the holder rather than `this`, so it can stop the timer and end the span
  // without touching the service object.
  auto holder = holder_;
  addDisposeCallback([holder] {
    if (holder->settleTimer) holder->settleTimer->cancel();
    holder->settleTimer.reset();
    if (holder->span) holder->span->finish();
    holder->span.reset();
  });
}

toolkit::Future<void> UserInteractionServiceImpl::startOrrindaleInteraction(ferrane::CalleeContext&) {
  Log().info("Starting orrindale interaction.");
  return delegate_.startOrrindaleInteraction().then([](const auto&) {});
}

std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>>
UserInteractionServiceImpl::getInteractionActiveChannelPublisher(
    ferrane::Ref<liborrindale::InteractionActiveChannelRequest> request) {
  if (request->activeforlisteningmagicmic()) return holder_->magicMicActive;
  return holder_->active;
}

std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>>
UserInteractionServiceImpl::getUserInteractionStateChannelPublisher() {
  return holder_->settled;
}

std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>>
UserInteractionServiceImpl::getFastUserInteractionStateChannelPublisher() {
  return holder_->fast;
}

std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechRecognitionState>>
UserInteractionServiceImpl::getSpeechRecognitionStateChannelPublisher() {
  return holder_->recognition;
}

std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechLevelState>>
UserInteractionServiceImpl::getSpeechLevelStateChannelPublisher() {
  return holder_->level;
}

toolkit::Future<void> UserInteractionServiceImpl::init(ferrane::CalleeContext&) { return Init(shared_from_this()); }

toolkit::Future<void> UserInteractionServiceImpl::dispose(ferrane::CalleeContext&) {
  return AgentLifecycleHost::dispose();
}

// A static coroutine that takes `self` by value: its frame owns the service across the awaits,
// while the subscriptions get only weak pointers.
toolkit::Future<void> UserInteractionServiceImpl::Init(std::shared_ptr<UserInteractionServiceImpl> self) {
  std::weak_ptr<UserInteractionServiceImpl> weak = self;
  auto states = self->delegate_.subscribeToUserInteractionStateChannel(
      Forward(weak, &UserInteractionServiceImpl::onUserInteractionState), self->lifecycleHost());
  auto recognition = self->delegate_.subscribeToSpeechRecognitionStateChannel(
      Forward(weak, &UserInteractionServiceImpl::onSpeechRecognitionState), self->lifecycleHost());
  auto level = self->delegate_.subscribeToSpeechLevelStateChannel(
      Forward(weak, &UserInteractionServiceImpl::onSpeechLevelState), self->lifecycleHost());
  // The three subscribe calls were made above, so none of them had to wait for another to
  // complete.
  co_await states;
  co_await recognition;
  co_await level;
}

toolkit::Future<void> UserInteractionServiceImpl::onUserInteractionState(
    ferrane::Ref<liborrindale::UserInteractionState> update) {
  return ApplyInteractionState(shared_from_this(), std::move(update));
}

// Merges an update into a copy of the view, commits the copy, then publishes. Nothing is awaited
// between copy and commit, so an update handled on the same thread cannot slip in between and be
// overwritten.
toolkit::Future<void> UserInteractionServiceImpl::ApplyInteractionState(
    std::shared_ptr<UserInteractionServiceImpl> self, ferrane::Ref<liborrindale::UserInteractionState> update) {
  UserInteractionServiceStateHolder& holder = *self->holder_;
  internal::UserInteractionServiceState next = holder.state;
  liborrindale::UserInteractionState& state = next.userInteractionState;
  // A field missing from the update keeps its old value: after LISTENING from HOTWORD, an update
  // with only a resolution leaves both in place. The device state is merged first because the next
  // test reads it.
  if (update->has_devicestate()) state.set_devicestate(update->devicestate());
  // In an inactive state the update's source and resolution are ignored: IDLE sent with HOTWORD
  // still ends with no source.
  if (IsInteractionActive(state)) {
    if (update->has_listeningsource()) state.set_listeningsource(update->listeningsource());
    if (update->has_expectedresolution()) state.set_expectedresolution(update->expectedresolution());
  } else {
    // A new interaction starts from a clean view.
    state.clear_listeningsource();
    state.clear_expectedresolution();
    next.speechLevelState.Clear();
    next.speechRecognitionState.Clear();
  }
  // Must come before the move, while the holder still has the old state. Only the interaction
  // state is compared, so clearing recognition or level alone is no change.
  const bool changed = !ferrane::MessageEquals(holder.state.userInteractionState, state);
  holder.state = std::move(next);

  if (changed) {
    const liborrindale::UserInteractionState& current = holder.state.userInteractionState;
    if (holder.span) holder.span->finish();
    holder.span = std::make_unique<toolkit::TimelineSpan>("deviceState=" +
                                                          DeviceStateEvent::State_Name(current.devicestate()));
    Log().info(ChangeLine(current));
    // The settle delay starts only once this publication is complete. If another update is applied
    // during the await, PublishView() sends the newer view, since it reads the holder again.
    co_await holder.fast->setValue(ferrane::Ref<liborrindale::UserInteractionState>(current));
    self->restartSettleTimer();
  }
  co_await PublishView(self, false);
}

// Each restart cancels the pending timer, so a run of changes settles once: restarts at 0 and 200
// ms give one publication at 500 ms. An update that changes nothing does not prolong the delay.
void UserInteractionServiceImpl::restartSettleTimer() {
  if (holder_->settleTimer) holder_->settleTimer->cancel();
  // The holder owns the timer, so a strong pointer in the timer's callback would make a cycle.
  std::weak_ptr<UserInteractionServiceStateHolder> weak = holder_;
  holder_->settleTimer = toolkit::Timer::Run(kUserInteractionSettleDelay, [weak] {
    auto holder = weak.lock();
    if (!holder || holder->settled->isDisposed()) return;
    holder->settleTimer.reset();
    Detach(holder->settled->setValue(ferrane::Ref<liborrindale::UserInteractionState>(holder->state.userInteractionState)),
           "the settled interaction state");
  });
}

// Starts the publications from one view before awaiting them, so the channels get parts that
// belong together. `settledToo` sends the settled state at once; a pending settle timer keeps
// running.
toolkit::Future<void> UserInteractionServiceImpl::PublishView(std::shared_ptr<UserInteractionServiceImpl> self,
                                                              bool settledToo) {
  UserInteractionServiceStateHolder& holder = *self->holder_;
  const internal::UserInteractionServiceState& view = holder.state;
  const bool active = IsInteractionActive(view.userInteractionState);
  std::vector<toolkit::Future<void>> publications;
  // LISTENING from MAGIC_MIC gives false here and true for the next flag; LISTENING from HOTWORD
  // gives true for both, IDLE false for both.
  publications.push_back(holder.active->setValue(BoolOf(active && !IsListeningMagicMic(view.userInteractionState))));
  publications.push_back(holder.magicMicActive->setValue(BoolOf(active)));
  if (settledToo) {
    publications.push_back(
        holder.settled->setValue(ferrane::Ref<liborrindale::UserInteractionState>(view.userInteractionState)));
  }
  publications.push_back(
      holder.recognition->setValue(ferrane::Ref<liborrindale::SpeechRecognitionState>(view.speechRecognitionState)));
  publications.push_back(holder.level->publish(ferrane::Ref<liborrindale::SpeechLevelState>(view.speechLevelState)));
  co_await toolkit::WaitAll(std::move(publications));
}

toolkit::Future<void> UserInteractionServiceImpl::onSpeechRecognitionState(
    ferrane::Ref<liborrindale::SpeechRecognitionState> update) {
  holder_->state.speechRecognitionState = *update;
  return PublishView(shared_from_this(), true);
}

toolkit::Future<void> UserInteractionServiceImpl::onSpeechLevelState(
    ferrane::Ref<liborrindale::SpeechLevelState> update) {
  holder_->state.speechLevelState = *update;
  return PublishView(shared_from_this(), true);
}

// make_shared provides the owner that shared_from_this() needs. The service is returned
// unsubscribed; init() has yet to be called.
toolkit::Future<std::shared_ptr<UserInteractionServiceImpl>> UserInteractionModule::userInteractionService(
    liborrindale::OrrindaleDelegateServiceClient delegate) {
  return toolkit::MakeFuture(std::make_shared<UserInteractionServiceImpl>(std::move(delegate)));
}

}  // namespace dockui::shell
