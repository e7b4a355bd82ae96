// dockui/framework/messaging.h
//
// Publish/subscribe across the broker. A publisher lives in the providing agent;
// a subscription is a SubscriptionListener registered on the subscriber's broker
// and a SubscriptionController registered on the publisher's.
// - SubscriptionImpl<T>: the subscriber's side. create() registers the listener,
//   opens the channel (a generated client's channel method, or a publisher of
//   the same isolate directly) and ties the subscription to a LifecycleHost;
//   disposing that host closes it (cancels at the publisher, unregisters). The
//   on-message function may run before create() has completed: a value
//   publisher's current value arrives during the channel call.
// - ManualPublisher<T>: publish() sends a value to every open subscription;
//   one subscriber's values go one at a time, in publish order, each after the
//   subscriber answered the one before (one SubscriptionQueue per subscriber),
//   while different subscribers are served at the same time.
// - ValuePublisher<T>: remembers its last value (a frozen copy) and gives it to
//   every new subscriber before the channel call is answered; an equal value is
//   not sent again.
// - BasePublisher<T>: what generated interfaces hand out for a channel method.
// Disposing a publisher tells every subscriber that the channel finished
// (OnChannelFinished), which closes those subscriptions.
//
// Example:
//   auto counter = ferrane::ValuePublisher<Counter>::Create();
//   counter->setValue(one);  // nobody is listening yet; kept
//   auto sub = counter->subscribe(broker, [](const ferrane::Ref<Counter>& c) {
//     return toolkit::MakeFuture();
//   }, ferrane::Ref<Counter>(), host);  // receives `one` while it opens
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/ref.h"
#include "dockui/framework/status.h"
#include "ferrane/messaging.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane {

using ipc::messaging::PublisherChannelHandle;
using ipc::messaging::SubscriberChannelHandle;
using ipc::messaging::SubscriptionControllerHandle;
using ipc::messaging::SubscriptionListenerHandle;
using ipc::messaging::ValueContainer;

// Receives one value; returns what to wait for (an invalid future: nothing).
template <class T>
using OnMessage = std::function<toolkit::Future<void>(const Ref<T>& value)>;

namespace internal {
// A completed future for a value taken without anything to wait for (one,
// shared: the broker is the only one to see it).
toolkit::Future<void> Received();
}  // namespace internal

// Opens the channel: sends the subscriber's handle, answers the publisher's.
using ChannelOpener = std::function<toolkit::Future<Ref<PublisherChannelHandle>>(Ref<SubscriberChannelHandle>)>;

// ---- Subscriber side ---------------------------------------------------------

// The untyped part of a subscription.
class SubscriptionBase : public ipc::messaging::SubscriptionListener, public LifecycleHost {
 public:
  ~SubscriptionBase() override;

  toolkit::Future<void> send(CalleeContext& context, Ref<ValueContainer> container) override;
  toolkit::Future<void> onChannelFinished(CalleeContext& context) override;

  bool isInitialized() const { return initialized_; }
  // The registered listener handle while registered.
  const std::optional<Ref<SubscriptionListenerHandle>>& listenerHandle() const { return listenerHandle_; }

 protected:
  SubscriptionBase(std::shared_ptr<Broker> broker, std::optional<std::string> requestBytes);
  // Parses `bytes` as the value type and hands the frozen value on.
  virtual toolkit::Future<void> deliver(const std::string& bytes) = 0;
  static toolkit::Future<void> Open(std::shared_ptr<SubscriptionBase> self, ChannelOpener opener,
                                    std::shared_ptr<LifecycleHost> lifecycleHost);

 private:
  static toolkit::Future<void> Close(std::shared_ptr<SubscriptionBase> self);

  std::shared_ptr<Broker> broker_;
  std::optional<std::string> requestBytes_;
  bool initialized_ = false;
  bool disposedBeforeOpen_ = false;
  std::optional<Ref<SubscriptionListenerHandle>> listenerHandle_;
  std::optional<ipc::messaging::SubscriptionControllerClient> controller_;
};

template <class T>
class SubscriptionImpl final : public SubscriptionBase {
 public:
  // Opens a subscription (see the header comment). Fails with an ArgumentError
  // (null argument) when `lifecycleHost` is null, with a StateError when the
  // publisher answers no PublisherChannelHandle, and with the channel call's
  // error when it fails.
  [[nodiscard]] static toolkit::Future<std::shared_ptr<SubscriptionImpl>> create(
      std::shared_ptr<Broker> broker, OnMessage<T> onMessage, ChannelOpener opener, Ref<T> prototype,
      std::shared_ptr<LifecycleHost> lifecycleHost, std::optional<std::string> requestBytes = std::nullopt) {
    auto subscription = std::shared_ptr<SubscriptionImpl>(
        new SubscriptionImpl(std::move(broker), std::move(onMessage), std::move(prototype), std::move(requestBytes)));
    return Opened(subscription, Open(subscription, std::move(opener), std::move(lifecycleHost)));
  }

 protected:
  toolkit::Future<void> deliver(const std::string& bytes) override {
    Ref<T> value = prototype_.isNull() ? Ref<T>() : prototype_.copy();
    if (!value.mutate()->MergeFromString(bytes)) {
      return toolkit::Future<void>::Failed(
          toolkit::FormatException("Protocol message could not be parsed as " + T::descriptor()->full_name() + "."));
    }
    value.freeze();
    if (!onMessage_) return internal::Received();
    toolkit::Future<void> done = onMessage_(value);
    return done.valid() ? done : internal::Received();
  }

 private:
  SubscriptionImpl(std::shared_ptr<Broker> broker, OnMessage<T> onMessage, Ref<T> prototype,
                   std::optional<std::string> requestBytes)
      : SubscriptionBase(std::move(broker), std::move(requestBytes)),
        onMessage_(std::move(onMessage)),
        prototype_(std::move(prototype)) {}
  static toolkit::Future<std::shared_ptr<SubscriptionImpl>> Opened(std::shared_ptr<SubscriptionImpl> self,
                                                                  toolkit::Future<void> open) {
    co_await open;
    co_return self;
  }

  OnMessage<T> onMessage_;
  Ref<T> prototype_;
};

// ---- Publisher side ------------------------------------------------------------

// The publisher's side of one subscription: cancelling it disposes it.
class SubscriptionControllerImpl final : public ipc::messaging::SubscriptionController, public LifecycleHost {
 public:
  using CancelAction = std::function<void(SubscriptionControllerImpl&)>;
  // Registers a new controller on `broker`; disposing it runs `cancel`, then
  // unregisters it.
  static std::shared_ptr<SubscriptionControllerImpl> Create(const std::shared_ptr<Broker>& broker, CancelAction cancel);

  toolkit::Future<void> cancelSubscription(CalleeContext& context) override;
  const Ref<SubscriptionControllerHandle>& handle() const { return handle_; }

 private:
  SubscriptionControllerImpl() = default;
  Ref<SubscriptionControllerHandle> handle_;
};

// The publisher's link to one subscriber. Its sends run one at a time, in the
// order they were started, each after the subscriber answered the one before
// (as under an asynchronous lock of the subscriber's own).
class SubscriptionQueue : public std::enable_shared_from_this<SubscriptionQueue> {
 public:
  // Told how one send ended: null on success, else the error.
  class SendObserver {
   public:
    virtual ~SendObserver() = default;
    virtual void sent(const toolkit::AsyncError* error) = 0;
  };

  explicit SubscriptionQueue(ipc::messaging::SubscriptionListenerClient listener)
      : listener_(std::move(listener)) {}

  // Sends `container` once the sends started before it have finished, and waits
  // for the subscriber's answer; `observer` (may be null) is told the outcome.
  // A NOT_FOUND from a subscriber that cancelled meanwhile is logged and counts
  // as success; nothing is sent once communication is disabled.
  void send(Ref<ValueContainer> container, std::shared_ptr<SendObserver> observer);
  // The same, as a future.
  [[nodiscard]] toolkit::Future<void> send(Ref<ValueContainer> container);
  // Tells the subscriber that the channel finished; not queued behind sends. A
  // NOT_FOUND from a subscriber that cancelled meanwhile is logged, not raised.
  [[nodiscard]] toolkit::Future<void> onChannelFinished();

  bool communicationEnabled() const { return communicationEnabled_; }
  void disableCommunication() { communicationEnabled_ = false; }

 private:
  struct Waiting {
    Ref<ValueContainer> container;
    std::shared_ptr<SendObserver> observer;
  };
  // Starts waiting sends until one is under way or none is left.
  void pump();
  // Starts one send (or skips it when communication is disabled).
  void start(Waiting next);
  static toolkit::Future<void> Finished(std::shared_ptr<SubscriptionQueue> self);

  ipc::messaging::SubscriptionListenerClient listener_;
  std::deque<Waiting> waiting_;
  bool sending_ = false;
  bool communicationEnabled_ = true;
};

template <class T>
class BasePublisher : public virtual Disposable {
 public:
  // Opens the publisher side of a subscription and answers its handle.
  [[nodiscard]] virtual toolkit::Future<Ref<PublisherChannelHandle>> createChannel(
      std::shared_ptr<Broker> broker, Ref<SubscriberChannelHandle> subscriberChannelHandle) = 0;

  // Subscribes to this publisher directly (same isolate), without a channel call.
  [[nodiscard]] toolkit::Future<std::shared_ptr<SubscriptionImpl<T>>> subscribe(
      std::shared_ptr<Broker> broker, OnMessage<T> onMessage, Ref<T> defaultMessage,
      std::shared_ptr<LifecycleHost> lifecycleHost) {
    auto self = selfPointer();
    ChannelOpener opener = [self, broker](Ref<SubscriberChannelHandle> handle) {
      return self->createChannel(broker, std::move(handle));
    };
    return SubscriptionImpl<T>::create(std::move(broker), std::move(onMessage), std::move(opener),
                                       std::move(defaultMessage), std::move(lifecycleHost));
  }

 protected:
  virtual std::shared_ptr<BasePublisher> selfPointer() = 0;
};

// The untyped part of the manual publisher.
class ManualPublisherBase : public LifecycleHost {
 public:
  using QueueCreated = std::function<toolkit::Future<void>(SubscriptionQueue& queue)>;

  [[nodiscard]] toolkit::Future<Ref<PublisherChannelHandle>> openChannel(std::shared_ptr<Broker> broker,
                                                                         Ref<SubscriberChannelHandle> handle,
                                                                         QueueCreated onSubscriptionQueueCreated);
  // Sends `container` (frozen) to every open subscription.
  [[nodiscard]] toolkit::Future<void> publishContainer(Ref<ValueContainer> container);
  size_t subscriptionCount() const { return entries_.size(); }

 protected:
  ManualPublisherBase();

 private:
  struct Entry {
    std::shared_ptr<SubscriptionControllerImpl> controller;
    std::shared_ptr<SubscriptionQueue> queue;
  };
  static toolkit::Future<Ref<PublisherChannelHandle>> Open(std::shared_ptr<ManualPublisherBase> self,
                                                           std::shared_ptr<Broker> broker,
                                                           Ref<SubscriberChannelHandle> handle,
                                                           QueueCreated onSubscriptionQueueCreated);
  static toolkit::Future<void> Finish(Entry entry);
  virtual std::shared_ptr<ManualPublisherBase> basePointer() = 0;

  std::vector<Entry> entries_;  // in subscription order
};

namespace internal {
// Serializes `message` into a new frozen container; an ArgumentError when null.
Ref<ValueContainer> Contain(const google::protobuf::Message* message);
}  // namespace internal

template <class T>
class ManualPublisherImpl final : public BasePublisher<T>,
                                  public ManualPublisherBase,
                                  public std::enable_shared_from_this<ManualPublisherImpl<T>> {
 public:
  static std::shared_ptr<ManualPublisherImpl> Create() {
    return std::shared_ptr<ManualPublisherImpl>(new ManualPublisherImpl());
  }

  // Sends `message` to every subscription open now; fails, after all were
  // served, with the first failure. A null message is an ArgumentError.
  [[nodiscard]] toolkit::Future<void> publish(const Ref<T>& message) {
    try {
      return publishContainer(internal::Contain(message.isNull() ? nullptr : &message.get()));
    } catch (...) {
      return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
    }
  }

  toolkit::Future<Ref<PublisherChannelHandle>> createChannel(std::shared_ptr<Broker> broker,
                                                             Ref<SubscriberChannelHandle> handle) override {
    return openChannel(std::move(broker), std::move(handle), nullptr);
  }
  toolkit::Future<Ref<PublisherChannelHandle>> createChannel(std::shared_ptr<Broker> broker,
                                                             Ref<SubscriberChannelHandle> handle,
                                                             QueueCreated onSubscriptionQueueCreated) {
    return openChannel(std::move(broker), std::move(handle), std::move(onSubscriptionQueueCreated));
  }
  toolkit::Future<void> dispose() override { return LifecycleHost::dispose(); }

 protected:
  std::shared_ptr<BasePublisher<T>> selfPointer() override { return this->shared_from_this(); }

 private:
  ManualPublisherImpl() = default;
  std::shared_ptr<ManualPublisherBase> basePointer() override { return this->shared_from_this(); }
};

template <class T>
class ValuePublisherImpl final : public BasePublisher<T>, public std::enable_shared_from_this<ValuePublisherImpl<T>> {
 public:
  static std::shared_ptr<ValuePublisherImpl> Create() {
    return std::shared_ptr<ValuePublisherImpl>(new ValuePublisherImpl());
  }

  // Publishes `value` unless it equals the last one; keeps a frozen copy when
  // it is not frozen. A null value is an ArgumentError.
  [[nodiscard]] toolkit::Future<void> setValue(const Ref<T>& value) {
    if (value.isNull()) return toolkit::Future<void>::Failed(toolkit::ArgumentError::NotNull("value"));
    if (!lastValue_.isNull() && MessageEquals(*lastValue_, *value)) return toolkit::MakeFuture();
    lastValue_ = value.frozen() ? value : value.frozenCopy();
    return manual_->publish(lastValue_);
  }
  // The last value, or a null Ref.
  const Ref<T>& value() const { return lastValue_; }

  toolkit::Future<Ref<PublisherChannelHandle>> createChannel(std::shared_ptr<Broker> broker,
                                                             Ref<SubscriberChannelHandle> handle) override {
    std::weak_ptr<ValuePublisherImpl> weak = this->shared_from_this();
    return manual_->createChannel(std::move(broker), std::move(handle), [weak](SubscriptionQueue& queue) {
      auto self = weak.lock();
      if (!self || self->lastValue_.isNull()) return toolkit::MakeFuture();
      return queue.send(internal::Contain(&self->lastValue_.get()));
    });
  }
  toolkit::Future<void> dispose() override { return manual_->dispose(); }
  bool isDisposed() const { return manual_->isDisposed(); }
  size_t subscriptionCount() const { return manual_->subscriptionCount(); }

 protected:
  std::shared_ptr<BasePublisher<T>> selfPointer() override { return this->shared_from_this(); }

 private:
  ValuePublisherImpl() = default;
  std::shared_ptr<ManualPublisherImpl<T>> manual_ = ManualPublisherImpl<T>::Create();
  Ref<T> lastValue_ = Ref<T>::Null();
};

template <class T>
using ManualPublisher = ManualPublisherImpl<T>;
template <class T>
using ValuePublisher = ValuePublisherImpl<T>;

// ---- For generated code ----------------------------------------------------------

namespace internal {

// The subscribe request of a channel call, parsed from the handle's bytes.
template <class R>
Ref<R> ParseChannelRequest(const Ref<SubscriberChannelHandle>& handle) {
  Ref<R> request;
  if (!request.mutate()->ParseFromString(handle->request())) {
    throw toolkit::FormatException("Protocol message could not be parsed as " + R::descriptor()->full_name() + ".");
  }
  request.freeze();
  return request;
}

[[noreturn]] void ThrowNoPublisher(const std::string& methodName);

// A channel call: the publisher that `getPublisher` (the implementation's
// operation) gives, and its createChannel, answered as the call's response.
// What the operation or createChannel throws fails the result; a missing
// publisher is a StateError raised at once.
template <class T, class GetPublisher>
toolkit::Future<AnyRef> OpenChannel(GetPublisher getPublisher, Broker& broker,
                                    const Ref<SubscriberChannelHandle>& handle, const std::string& methodName) {
  std::shared_ptr<BasePublisher<T>> publisher;
  try {
    publisher = getPublisher();
  } catch (...) {
    return toolkit::Future<AnyRef>::Failed(toolkit::AsyncError::Current());
  }
  if (publisher == nullptr) ThrowNoPublisher(methodName);
  std::shared_ptr<Broker> owner = broker.shared_from_this();
  return RunOperation([&] { return EraseResponse(publisher->createChannel(std::move(owner), handle)); });
}

template <class T>
toolkit::Future<std::shared_ptr<SubscriptionImpl<T>>> NullChannelRequest() {
  return toolkit::Future<std::shared_ptr<SubscriptionImpl<T>>>::Failed(toolkit::ArgumentError::NotNull("request"));
}

}  // namespace internal

}  // namespace ferrane
