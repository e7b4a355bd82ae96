/*
 * Carries one pushed view's proxy from creation to disposal. The completer initialized_ is its
 * gate: attribute updates and focus requests wait there until the listener registration is
 * answered, or until cancellation or disposal opens it and they answer as cancelled. State reports
 * feed two notifiers, and a DISCARDED report starts the teardown. A null listenerHandle_ tells
 * disposal not to ask for the view's removal, so the paths for a view that is gone leave the
 * broker before they dispose. The asynchronous steps are static coroutines that hold the proxy by
 * shared_ptr, so it outlives each wait.
 */
#include "dockui/activities/activity/activity_view_proxy.h"

#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {
namespace {

using ferrane::Ref;

const toolkit::Logger& Log() { return toolkit::Logger::Get("ActivityManagerProxy"); }

// Separates a view that is gone, which callers turn into a cancelled answer or a quiet end, from
// other failures, which they rethrow. An error that is not a StatusException counts as another
// failure.
bool IsNotFound(const toolkit::AsyncError& error) {
  const auto* status = toolkit::ErrorAs<ferrane::StatusException>(error.error);
  return status != nullptr && status->status().code() == util::task::NOT_FOUND;
}

Ref<google::protobuf::BoolValue> BoolAnswer(bool value) {
  Ref<google::protobuf::BoolValue> answer;
  answer.mutate()->set_value(value);
  return answer;
}

}  // namespace

const char* ToString(ActivityProxyResponse response) {
  switch (response) {
    case ActivityProxyResponse::SUCCEED:
      return "SUCCEED";
    case ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED:
      return "CANCELLED_ALREADY_DISPOSED";
  }
  return "UNKNOWN";
}

namespace internal {

ActivityViewProxyCore::ActivityViewProxyCore() = default;

ActivityViewProxyCore::~ActivityViewProxyCore() = default;

void ActivityViewProxyCore::start() {
  // Weak, because the proxy itself stores the callback and the listener, and a shared_ptr in them
  // would keep it alive forever. Before a shared_ptr owns the proxy this pointer would be empty
  // and both would do nothing, so start() cannot move into the constructor.
  std::weak_ptr<ActivityViewProxyCore> weak = weak_from_this();
  addDisposeCallback(ferrane::DisposeCallback([weak]() -> toolkit::Future<void> {
    auto self = weak.lock();
    if (self == nullptr) return toolkit::MakeFuture();
    return Disposing(std::move(self));
  }));
  discardedListener_ = toolkit::MakeListener([weak] {
    auto self = weak.lock();
    if (self == nullptr || self->lifecycle_.get() != proto::ActivityViewState::DISCARDED || self->discarded_) return;
    // Not awaited by the state report: the agent may be waiting for it while
    // this proxy's disposal waits for the agent (Remove).
    OnDiscarded(std::move(self)).detach();
  });
  lifecycle_.addListener(discardedListener_);
}

bool ActivityViewProxyCore::refuseWhileDisposing(const char* operation) const {
  if (!isDisposalStarted()) return false;
  Log().warning(std::string(operation) + " is cancelled because the view is disposed.");
  return true;
}

void ActivityViewProxyCore::setScreenNavigationCallback(ScreenNavigationCallback callback) {
  screenNavigation_ = std::move(callback);
}

// ---- Initialisation --------------------------------------------------------------------

toolkit::Future<void> ActivityViewProxyCore::initialize(std::shared_ptr<ferrane::Broker> broker,
                                                        Ref<proto::ActivityViewServiceHandle> handle,
                                                        std::shared_ptr<ferrane::LifecycleHost> controller) {
  return Initialize(shared_from_this(), std::move(broker), std::move(handle), std::move(controller));
}

toolkit::Future<void> ActivityViewProxyCore::Initialize(std::shared_ptr<ActivityViewProxyCore> self,
                                                        std::shared_ptr<ferrane::Broker> broker,
                                                        Ref<proto::ActivityViewServiceHandle> handle,
                                                        std::shared_ptr<ferrane::LifecycleHost> controller) {
  // Cancellation and disposal complete the gate too, so a proxy that was disposed before its push
  // is refused here as well.
  if (self->initialized_.isCompleted()) throw toolkit::StateError("The activity view proxy is already initialised");
  self->broker_ = broker;
  self->controller_ = controller;
  self->handle_ = handle;
  self->client_ = proto::ActivityViewServiceClient::fromHandle(broker, handle);
  // The proxy must be in the broker first, because the registration request carries the handle
  // this returns. From here on, a disposal finds both the client and the handle and sends
  // remove().
  self->listenerHandle_ = broker->registerInstance(proto::ActivityViewStateListenerDescriptor::instance(), self)
                              .as<proto::ActivityViewStateListenerHandle>();
  toolkit::Future<Ref<google::protobuf::Empty>> registered = self->client_->registerStateListener(self->listenerHandle_);
  // If the registration fails, the error leaves here with the gate still closed; the waiting
  // updates then stay pending until cancel() or disposal opens it.
  co_await registered;
  // The feature may have disposed the view meanwhile, which let the waiting updates go.
  if (!self->initialized_.isCompleted()) self->initialized_.complete();
  // With the gate open, setAttributes() stores no further updates, so the clear() afterwards loses
  // none; it only gives the moved-from vector a definite empty state.
  co_await WaitForPending(std::move(self->pendingUpdates_));
  self->pendingUpdates_.clear();
}

// The list is taken by value so that it lives in the coroutine across the waits. outcome()
// delivers a failure as a value, so one failed update does not cut short the wait for the rest.
toolkit::Future<void> ActivityViewProxyCore::WaitForPending(std::vector<toolkit::Future<ActivityProxyResponse>> pending) {
  // Their callers see their errors; here only their end counts.
  for (const auto& update : pending) co_await update.outcome();
}

toolkit::Future<void> ActivityViewProxyCore::cancel() { return Cancel(shared_from_this()); }

toolkit::Future<void> ActivityViewProxyCore::Cancel(std::shared_ptr<ActivityViewProxyCore> self) {
  // Order matters here. Leaving the broker first makes disposal skip remove(). Starting disposal
  // before the gate opens makes the waiting updates see it and answer as cancelled; otherwise they
  // would go on to use client_, which is empty if initialize() never ran.
  self->leaveBroker();
  // Disposal starts at once; its end is not waited for here.
  self->dispose().detach();
  if (!self->initialized_.isCompleted()) self->initialized_.complete();
  co_await WaitForPending(std::move(self->pendingUpdates_));
  self->pendingUpdates_.clear();
}

void ActivityViewProxyCore::leaveBroker() {
  if (listenerHandle_.isNull() || broker_ == nullptr) return;
  Ref<proto::ActivityViewStateListenerHandle> handle = listenerHandle_;
  // Cleared before the unregister call, so a repeated or nested call returns at the first check
  // and the handle is unregistered once.
  listenerHandle_ = Ref<proto::ActivityViewStateListenerHandle>::Null();
  broker_->unregisterTypedInstance(*handle);
}

// ---- Attributes and focus ----------------------------------------------------------------

toolkit::Future<ActivityProxyResponse> ActivityViewProxyCore::setAttributes(ViewAttributesUpdate update) {
  auto self = shared_from_this();
  toolkit::Future<ActivityProxyResponse> result = QueueUpdate(self, std::move(update));
  // Stored only while the gate is closed, for initialize() and cancel() to wait on; the caller
  // holds the same future and sees its result.
  if (!initialized_.isCompleted()) pendingUpdates_.push_back(result);
  return result;
}

toolkit::Future<ActivityProxyResponse> ActivityViewProxyCore::QueueUpdate(std::shared_ptr<ActivityViewProxyCore> self,
                                                                         ViewAttributesUpdate update) {
  toolkit::Future<void> initialized = self->initialized_.future();
  co_await initialized;
  // The lock lets one update run at a time, so the next is built only after the previous one was
  // answered. SendUpdate() takes its arguments by value, so its coroutine does not depend on this
  // lambda staying alive.
  auto body = [self, update = std::move(update)]() { return SendUpdate(self, update); };
  toolkit::Future<ActivityProxyResponse> sent = self->attributesLock_.synchronized(std::move(body));
  co_return co_await sent;
}

toolkit::Future<ActivityProxyResponse> ActivityViewProxyCore::SendUpdate(std::shared_ptr<ActivityViewProxyCore> self,
                                                                        ViewAttributesUpdate update) {
  // Starts from the last reported attributes, or from defaults if no report has come, and sends
  // the whole message: if the report holds A and B and `update` changes B, the old A goes out with
  // the new B. state_ itself changes only when the view reports back.
  Ref<proto::ActivityViewAttributes> attributes(self->state_.value()->attributes());
  if (update) update(*attributes.mutate());
  // Checked after `update` has run, so a disposal started inside it is noticed too, and before
  // client_ is used, which may be empty when disposal opened the gate.
  if (self->refuseWhileDisposing("setAttributes")) co_return ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED;
  toolkit::Outcome<Ref<google::protobuf::Empty>> outcome = co_await self->client_->setAttributes(attributes).outcome();
  if (outcome.ok()) co_return ActivityProxyResponse::SUCCEED;
  if (!IsNotFound(outcome.error())) std::rethrow_exception(outcome.error().error);
  Log().warning("setAttributes is cancelled because the view has been removed from the broker.");
  co_return ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED;
}

toolkit::Future<ActivityProxyResponse> ActivityViewProxyCore::requestFocus() {
  return RequestFocus(shared_from_this());
}

// Waits at the same gate as the attribute updates but takes no lock and is not in pendingUpdates_.
// It can therefore overtake a queued update, and initialize() does not wait for its answer.
toolkit::Future<ActivityProxyResponse> ActivityViewProxyCore::RequestFocus(std::shared_ptr<ActivityViewProxyCore> self) {
  // A controller may ask while its view is still being pushed.
  toolkit::Future<void> initialized = self->initialized_.future();
  co_await initialized;
  if (self->refuseWhileDisposing("requestFocus")) co_return ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED;
  Ref<proto::FocusViewRequest> request;
  request.mutate()->set_discardviewsbelow(false);
  toolkit::Outcome<Ref<google::protobuf::Empty>> outcome = co_await self->client_->requestFocus(request).outcome();
  if (outcome.ok()) co_return ActivityProxyResponse::SUCCEED;
  if (!IsNotFound(outcome.error())) std::rethrow_exception(outcome.error().error);
  Log().warning("requestFocus is cancelled because the view has been removed from the broker.");
  co_return ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED;
}

// ---- The view's state listener --------------------------------------------------------------

toolkit::Future<void> ActivityViewProxyCore::onActivityViewStateChanged(ferrane::CalleeContext&,
                                                                        Ref<proto::ActivityViewState> request) {
  // A report that arrives after the teardown is acknowledged but dropped, because both notifiers
  // are already disposed.
  if (valuesDisposed_) return toolkit::MakeFuture();
  // The full state goes first, so a lifecycle listener that reads activityViewState() sees the
  // report that woke it. The lifecycle value goes last also because DISCARDED starts the teardown
  // of both notifiers.
  state_.setValue(request);
  lifecycle_.setValue(request->lifecycle());
  return toolkit::MakeFuture();
}

// The proxy does not act on conversation events: this one answers false, and the next two just
// complete.
toolkit::Future<Ref<google::protobuf::BoolValue>> ActivityViewProxyCore::onConversationExpired(ferrane::CalleeContext&) {
  return toolkit::MakeFuture(BoolAnswer(false));
}

toolkit::Future<void> ActivityViewProxyCore::onConversationTerminated(ferrane::CalleeContext&) {
  return toolkit::MakeFuture();
}

toolkit::Future<void> ActivityViewProxyCore::onConversationLastTurn(ferrane::CalleeContext&) {
  return toolkit::MakeFuture();
}

toolkit::Future<Ref<google::protobuf::BoolValue>> ActivityViewProxyCore::onScreenNavigation(
    ferrane::CalleeContext&, Ref<::orrindale::api::client_op::ScreenNavigationArgs> request) {
  // Without a callback the answer is false, the same as when a callback declines the navigation.
  if (!screenNavigation_) return toolkit::MakeFuture(BoolAnswer(false));
  return Navigate(screenNavigation_, request->control());
}

// The callback is a copy held by the coroutine, so setScreenNavigationCallback() can replace the
// stored one while an answer is still pending.
toolkit::Future<Ref<google::protobuf::BoolValue>> ActivityViewProxyCore::Navigate(ScreenNavigationCallback callback,
                                                                                 ScreenNavigationControl control) {
  toolkit::Future<bool> handled = callback(control);
  bool value = co_await handled;
  co_return BoolAnswer(value);
}

toolkit::Future<void> ActivityViewProxyCore::onBackGestureEvent(ferrane::CalleeContext&, Ref<proto::BackGestureEvent>) {
  return toolkit::MakeFuture();
}

// ---- Discard and disposal ----------------------------------------------------------------------

toolkit::Future<void> ActivityViewProxyCore::OnDiscarded(std::shared_ptr<ActivityViewProxyCore> self) {
  // Set before the first wait, so that a further lifecycle change does not start a second
  // teardown. Leaving the broker next makes the disposal below skip remove() for a view that is
  // already gone.
  self->discarded_ = true;
  self->leaveBroker();
  // Locked before the waits, so a controller that still exists stays alive until its own disposal
  // has ended; one already destroyed gives null and is skipped.
  std::shared_ptr<ferrane::LifecycleHost> controller = self->controller_.lock();
  try {
    toolkit::Future<void> disposed = self->dispose();
    co_await disposed;
    if (controller != nullptr) {
      toolkit::Future<void> controllerDisposed = controller->dispose();
      co_await controllerDisposed;
    }
  } catch (...) {
    // The listener detached this coroutine, so no caller could receive the error. It is logged,
    // and the notifiers are still disposed below.
    Log().warning("ActivityViewProxy disposal failed: " + toolkit::ErrorText(std::current_exception()));
  }
  self->disposeValues();
}

// Called only from OnDiscarded(), so when the feature disposes a living view, its listeners can
// still hear the reports that follow, up to DISCARDED.
void ActivityViewProxyCore::disposeValues() {
  if (valuesDisposed_) return;
  valuesDisposed_ = true;
  lifecycle_.removeListener(discardedListener_);
  lifecycle_.dispose();
  state_.dispose();
}

toolkit::Future<void> ActivityViewProxyCore::Disposing(std::shared_ptr<ActivityViewProxyCore> self) {
  Log().info("ActivityViewProxy dispose");
  // Updates that wait for a push now answer as cancelled instead of waiting forever.
  if (!self->initialized_.isCompleted()) self->initialized_.complete();
  // Only a view the feature disposes while it lives still has its listener.
  if (self->listenerHandle_.isNull() || !self->client_.has_value()) co_return;
  toolkit::Outcome<Ref<google::protobuf::Empty>> outcome = co_await self->client_->remove().outcome();
  // After a successful remove() the listener stays registered on purpose: the DISCARDED report
  // that follows leads to OnDiscarded(), which leaves the broker and disposes the notifiers.
  if (outcome.ok()) co_return;
  if (!IsNotFound(outcome.error())) std::rethrow_exception(outcome.error().error);
  Log().warning("remove failed because the view has been removed from the broker.");
  // Nothing will report this view again.
  self->leaveBroker();
}

ActivityViewControllerBase::ActivityViewControllerBase(std::shared_ptr<ActivityViewProxyCore> core)
    : core_(std::move(core)) {
  // Uses the member because the parameter has been moved from. As a child, the proxy is disposed
  // along with its controller, even if it was never pushed.
  addChildDisposable(core_);
}

}  // namespace internal
}  // namespace dockui::activities::activity
