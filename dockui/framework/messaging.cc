/*
 * Runs both ends of a subscription over a broker. On the subscriber's side, Open() registers the
 * subscription as a listener, passes its handle to the publisher through the opener and keeps a
 * client for the controller that comes back. On the publisher's side, each subscriber gets an
 * entry of a SubscriptionQueue, which sends one value at a time, and a SubscriptionControllerImpl,
 * which receives the cancellation. Either end can finish: the subscriber's Close() cancels at the
 * controller, and the publisher's Finish() tells the listener, which then disposes itself.
 */
#include "dockui/framework/messaging.h"

#include "platform/toolkit/runtime/logging.h"

namespace ferrane {
namespace {

using ipc::messaging::SubscriptionControllerClient;
using ipc::messaging::SubscriptionControllerDescriptor;
using ipc::messaging::SubscriptionListenerClient;
using ipc::messaging::SubscriptionListenerDescriptor;

// An error that is not a StatusException counts as something else, so the callers report it rather
// than ignore it.
bool IsNotFound(const toolkit::AsyncError& error) {
  const auto* status = toolkit::ErrorAs<StatusException>(error.error);
  return status != nullptr && status->status().code() == util::task::NOT_FOUND;
}

}  // namespace

// ---- SubscriptionBase ----------------------------------------------------------------

SubscriptionBase::SubscriptionBase(std::shared_ptr<Broker> broker, std::optional<std::string> requestBytes)
    : broker_(std::move(broker)), requestBytes_(std::move(requestBytes)) {}

SubscriptionBase::~SubscriptionBase() = default;

// Takes the subscription as a shared pointer, so it stays alive while the coroutine waits for the
// opener.
toolkit::Future<void> SubscriptionBase::Open(std::shared_ptr<SubscriptionBase> self, ChannelOpener opener,
                                             std::shared_ptr<LifecycleHost> lifecycleHost) {
  // Held weakly: the subscription's own callback must not keep it alive.
  std::weak_ptr<SubscriptionBase> weak = self;
  // Disposal has three cases: the object is gone and nothing is left to do; the channel is open
  // and Close() runs; or Open() is still waiting, and only a flag is set because there is no
  // controller to cancel yet.
  self->addDisposeCallback(DisposeCallback([weak]() -> toolkit::Future<void> {
    auto live = weak.lock();
    if (!live) return toolkit::MakeFuture();
    if (live->initialized_) return Close(live);
    live->disposedBeforeOpen_ = true;
    return toolkit::MakeFuture();
  }));
  if (!lifecycleHost) {
    throw toolkit::ArgumentError::NotNull(
        "lifecycleHost must not be null. Use LifecycleHost.manualLifecycle to indicate that the subscription is "
        "disposed manually.");
  }
  lifecycleHost->addChildDisposable(self);
  if (!self->broker_) throw toolkit::ArgumentError::NotNull("broker");
  // The listener must be registered before the opener runs, since the channel handle sent to the
  // publisher carries the listener's handle.
  AnyRef registered = self->broker_->registerInstance(SubscriptionListenerDescriptor::instance(), self);
  self->listenerHandle_ = registered.as<SubscriptionListenerHandle>();

  Ref<SubscriberChannelHandle> channel;
  *channel.mutate()->mutable_handle() = **self->listenerHandle_;
  if (self->requestBytes_) channel.mutate()->set_request(*self->requestBytes_);
  channel.freeze();
  if (!opener) throw toolkit::ArgumentError::NotNull("channelOpener");
  Ref<PublisherChannelHandle> answer = co_await opener(channel);
  if (answer.isNull()) {
    throw toolkit::StateError(
        "Couldn't add a pub/sub listener: publisher returned an empty PublisherChannelHandle.");
  }
  self->controller_.emplace(SubscriptionControllerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
      self->broker_, answer->handle().internalhandledontinspect()));
  // Nothing suspends between this line and the flag check. A disposal during the opener is
  // therefore closed here, and a later one is closed by the dispose callback.
  self->initialized_ = true;
  if (self->disposedBeforeOpen_) co_await Close(self);
}

// Cancels at the publisher first and unregisters the listener afterwards. Both members are empty
// after a completed run, so another call finds nothing to do.
toolkit::Future<void> SubscriptionBase::Close(std::shared_ptr<SubscriptionBase> self) {
  if (self->controller_) {
    toolkit::Outcome<Ref<google::protobuf::Empty>> cancelled = co_await self->controller_->cancelSubscription().outcome();
    if (!cancelled.ok()) {
      // NOT_FOUND is accepted only when disposal began before the channel was open, as the
      // publisher may have dropped its controller by then. In other cases it is an error like the
      // rest.
      if (!(IsNotFound(cancelled.error()) && self->disposedBeforeOpen_)) cancelled.error().rethrow();
      toolkit::Logger::Get("subscription").info("Subscriber was not found when disposing after init.");
    }
  }
  self->controller_.reset();
  if (self->listenerHandle_) {
    self->broker_->unregisterTypedInstance(**self->listenerHandle_);
    self->listenerHandle_.reset();
  }
}

toolkit::Future<void> SubscriptionBase::send(CalleeContext&, Ref<ValueContainer> container) {
  // The publisher still gets a normal answer, so its queue moves on to the next value.
  if (isDisposalStarted()) return toolkit::MakeFuture();  // dropped silently
  return deliver(container->value());
}

// The answer waits for the whole disposal, which itself calls cancelSubscription() on the
// publisher. The publisher's controller must still be registered at that point; see
// ManualPublisherBase::Finish().
toolkit::Future<void> SubscriptionBase::onChannelFinished(CalleeContext&) { return dispose(); }

// ---- Publisher side ----------------------------------------------------------------

std::shared_ptr<SubscriptionControllerImpl> SubscriptionControllerImpl::Create(const std::shared_ptr<Broker>& broker,
                                                                               CancelAction cancel) {
  auto controller = std::shared_ptr<SubscriptionControllerImpl>(new SubscriptionControllerImpl());
  controller->handle_ =
      broker->registerInstance(SubscriptionControllerDescriptor::instance(), controller).as<SubscriptionControllerHandle>();
  // The controller holds this callback, so a shared pointer to itself would be a cycle and keep it
  // alive.
  std::weak_ptr<SubscriptionControllerImpl> weak = controller;
  controller->addDisposeCallback([weak, cancel = std::move(cancel)] {
    if (auto live = weak.lock(); live && cancel) cancel(*live);
  });
  // The callback needs only the broker and the handle; the broker is held weakly so that a
  // controller does not prolong its life.
  std::weak_ptr<Broker> weakBroker = broker;
  Ref<SubscriptionControllerHandle> handle = controller->handle_;
  controller->addDisposeCallback([weakBroker, handle] {
    if (auto live = weakBroker.lock()) live->unregisterTypedInstance(*handle);
  });
  return controller;
}

// A remote cancellation and a local disposal share one path: the callbacks added in Create() do
// the clean-up for both.
toolkit::Future<void> SubscriptionControllerImpl::cancelSubscription(CalleeContext&) { return dispose(); }

void SubscriptionQueue::send(Ref<ValueContainer> container, std::shared_ptr<SendObserver> observer) {
  // Checking waiting_ as well as sending_ keeps the order. When A completes with B waiting,
  // sending_ is already false while A's observer runs; a C sent from there must queue behind B.
  if (sending_ || !waiting_.empty()) {
    waiting_.push_back(Waiting{std::move(container), std::move(observer)});
    return;
  }
  start(Waiting{std::move(container), std::move(observer)});
}

namespace {

// A send's outcome as a future.
class SentFuture final : public SubscriptionQueue::SendObserver {
 public:
  void sent(const toolkit::AsyncError* error) override {
    if (error != nullptr) {
      done.completeError(*error);
    } else {
      done.complete();
    }
  }
  toolkit::Completer<void> done;
};

}  // namespace

toolkit::Future<void> SubscriptionQueue::send(Ref<ValueContainer> container) {
  auto observer = std::make_shared<SentFuture>();
  // The future is taken before the observer is moved into the queue.
  toolkit::Future<void> sent = observer->done.future();
  send(std::move(container), std::move(observer));
  return sent;
}

void SubscriptionQueue::pump() {
  // Usually one start() sets sending_ and ends the loop. With communication disabled start()
  // leaves it false, so three waiting values are all reported and removed in one go.
  while (!sending_ && !waiting_.empty()) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
  }
}

void SubscriptionQueue::start(Waiting next) {
  // After a cancellation there is nobody to deliver to, so the value is dropped and reported as
  // sent without an error.
  if (!communicationEnabled_) {
    if (next.observer) next.observer->sent(nullptr);
    return;
  }
  // Set before the send, because the completion below clears it.
  sending_ = true;
  // Keeps the queue alive until the answer arrives, even if the publisher has erased its entry by
  // then.
  std::shared_ptr<SubscriptionQueue> self = shared_from_this();
  // Taken where the subscriber's answer arrives (this is the framework's own
  // relay: it reports and starts the next send, and runs nobody else's code).
  toolkit::internal::OnCompleteInline(
      listener_.send(std::move(next.container)),
      [self, observer = std::move(next.observer)](
          const toolkit::internal::FutureState<Ref<google::protobuf::Empty>>& sent) {
        const toolkit::AsyncError* error = sent.hasError() ? &sent.error() : nullptr;
        // The flag is read when the answer arrives, not when the send began: a subscriber that
        // cancelled in between makes NOT_FOUND expected. With communication still enabled the
        // error goes to the observer.
        if (error != nullptr && IsNotFound(*error) && !self->communicationEnabled_) {
          toolkit::Logger::Get("manual_publisher").info("Ignoring StatusException(NOT_FOUND) on disposed subscriber");
          error = nullptr;
        }
        // Cleared before the observer runs, so a send from the observer can start at once if
        // nothing waits; pump() then finds sending_ set and does nothing.
        self->sending_ = false;
        if (observer) observer->sent(error);
        self->pump();
      });
}

toolkit::Future<void> SubscriptionQueue::onChannelFinished() { return Finished(shared_from_this()); }

// The shared pointer keeps the queue alive across the wait. A subscriber that has already
// cancelled is not told again.
toolkit::Future<void> SubscriptionQueue::Finished(std::shared_ptr<SubscriptionQueue> self) {
  if (!self->communicationEnabled_) co_return;
  toolkit::Outcome<Ref<google::protobuf::Empty>> told = co_await self->listener_.onChannelFinished().outcome();
  if (told.ok()) co_return;
  // The subscriber cancelled while the message was on its way.
  if (IsNotFound(told.error()) && !self->communicationEnabled_) {
    toolkit::Logger::Get("manual_publisher").info("Ignoring StatusException(NOT_FOUND) on disposed subscriber");
    co_return;
  }
  told.error().rethrow();
}

ManualPublisherBase::ManualPublisherBase() {
  addDisposeCallback(DisposeCallback([this]() -> toolkit::Future<void> {
    std::vector<toolkit::Future<void>> finishing;
    // Loops over a copy, because a controller's cancel action erases its entry from entries_.
    for (const Entry& entry : std::vector<Entry>(entries_)) finishing.push_back(Finish(entry));
    return toolkit::WaitAll(std::move(finishing));
  }));
}

// Takes the entry by value, so queue and controller outlive its removal from entries_ while this
// waits.
toolkit::Future<void> ManualPublisherBase::Finish(Entry entry) {
  // The controller goes even when the subscriber could not be told (it may be
  // gone already); the failure is still the disposal's.
  toolkit::Outcome<void> told = co_await entry.queue->onChannelFinished().outcome();
  // Must follow the wait above: the subscriber answers onChannelFinished() only after its own
  // cancelSubscription() call, which needs this controller registered.
  co_await entry.controller->dispose();
  if (!told.ok()) told.error().rethrow();
}

toolkit::Future<Ref<PublisherChannelHandle>> ManualPublisherBase::openChannel(std::shared_ptr<Broker> broker,
                                                                              Ref<SubscriberChannelHandle> handle,
                                                                              QueueCreated onSubscriptionQueueCreated) {
  return Open(basePointer(), std::move(broker), std::move(handle), std::move(onSubscriptionQueueCreated));
}

toolkit::Future<Ref<PublisherChannelHandle>> ManualPublisherBase::Open(std::shared_ptr<ManualPublisherBase> self,
                                                                       std::shared_ptr<Broker> broker,
                                                                       Ref<SubscriberChannelHandle> handle,
                                                                       QueueCreated onSubscriptionQueueCreated) {
  if (!broker) throw toolkit::ArgumentError::NotNull("broker");
  if (handle.isNull()) throw toolkit::ArgumentError::NotNull("subscriberChannelHandle");
  std::weak_ptr<ManualPublisherBase> weak = self;
  auto queue = std::make_shared<SubscriptionQueue>(SubscriptionListenerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
      broker, handle->handle().internalhandledontinspect()));
  std::weak_ptr<SubscriptionQueue> weakQueue = queue;
  // Runs when the controller is disposed, from either end. The publisher owns the controller
  // through entries_, so a shared pointer back to the publisher would be a cycle. The entry is
  // found by the controller's address.
  auto controller = SubscriptionControllerImpl::Create(broker, [weak, weakQueue](SubscriptionControllerImpl& c) {
    if (auto live = weak.lock()) {
      std::erase_if(live->entries_, [&c](const Entry& e) { return e.controller.get() == &c; });
    }
    // From here on, waiting values count as sent and a NOT_FOUND from the subscriber is ignored.
    if (auto q = weakQueue.lock()) q->disableCommunication();
  });
  // Stored before the wait below, so a publication or a disposal during the callback already
  // includes this subscriber.
  self->entries_.push_back(Entry{controller, queue});
  if (onSubscriptionQueueCreated) co_await onSubscriptionQueueCreated(*queue);
  Ref<PublisherChannelHandle> answer;
  *answer.mutate()->mutable_handle() = *controller->handle();
  co_return answer;
}

toolkit::Future<void> ManualPublisherBase::publishContainer(Ref<ValueContainer> container) {
  // Without subscribers no queue would call sent(), and the publication's future would not
  // complete.
  if (entries_.empty()) return toolkit::MakeFuture();
  // One count for the whole publication instead of a future per subscriber.
  class Publication final : public SubscriptionQueue::SendObserver {
   public:
    explicit Publication(size_t sends) : left_(sends) {}
    void sent(const toolkit::AsyncError* error) override {
      // Only the first error is kept, and it is reported after the last send has ended. With three
      // subscribers and a failure in the second, left_ goes 2, 1, 0 and the future then fails with
      // that error.
      if (error != nullptr && !firstError_) firstError_ = *error;
      if (--left_ > 0) return;
      if (firstError_) {
        done.completeError(*firstError_);
      } else {
        done.complete();
      }
    }
    toolkit::Completer<void> done;

   private:
    size_t left_;
    std::optional<toolkit::AsyncError> firstError_;
  };
  // The full count is set before the first send, so a send that ends early cannot complete the
  // publication too soon.
  auto publication = std::make_shared<Publication>(entries_.size());
  toolkit::Future<void> published = publication->done.future();
  // The queues present now: starting a send only schedules work, so nothing
  // adds or removes a subscription during this loop.
  for (const Entry& entry : entries_) entry.queue->send(container, publication);
  return published;
}

namespace internal {

toolkit::Future<void> Received() {
  // Callers on one thread share a single completed future instead of making one per call.
  static thread_local const toolkit::Future<void> received = toolkit::MakeFuture();
  return received;
}

Ref<ValueContainer> Contain(const google::protobuf::Message* message) {
  if (message == nullptr) throw toolkit::ArgumentError::NotNull("message");
  Ref<ValueContainer> container;
  container.mutate()->set_value(message->SerializeAsString());
  // Serialized once and then frozen, so one container can be handed to many queues.
  container.freeze();
  return container;
}

void ThrowNoPublisher(const std::string& methodName) {
  // A methodName of "Clicks" gives "getClicksPublisher returned no publisher."
  throw toolkit::StateError("get" + methodName + "Publisher returned no publisher.");
}

}  // namespace internal

}  // namespace ferrane
