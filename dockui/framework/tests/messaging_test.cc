/*
 * Runs publishers and subscribers of typed messages against each other inside one isolate with a
 * virtual clock. A generated client opens a channel by handing the publisher a listener handle,
 * and the publisher answers with a handle through which the subscription later cancels. Messages
 * then flow from the publisher to each listener, and a publish completes when the receivers have
 * answered. Because time moves only when a test advances it, the tests can stop between these
 * steps and check disposal at awkward moments. The final tests compare bytes with protoc and run
 * the code generator on faulty schemas.
 */
#include "dockui/framework/messaging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/systest/protoc.h"
#include "testing/systest/temp_dir.h"
#include "ferrane_test/channels.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::testing {
namespace {

using ferrane_test::Counter;
using ferrane_test::CounterRequest;
using ferrane_test::CountersClient;
using toolkit::Milliseconds;

// An empty label is left unset rather than set to "". The two differ when counters are compared,
// which the test of equal values relies on.
Ref<Counter> MakeCounter(int count, const std::string& label = "") {
  Counter c;
  c.set_count(count);
  if (!label.empty()) c.set_label(label);
  return Ref<Counter>(std::move(c));
}

// The publishing side under test. The count channel has one publisher for all, while the room
// channel picks a publisher by the request, creating it at the first request for that room and
// reusing it afterwards.
class CountersImpl final : public ferrane_test::Counters {
 public:
  std::shared_ptr<ValuePublisher<Counter>> count = ValuePublisher<Counter>::Create();
  std::map<std::string, std::shared_ptr<ManualPublisher<Counter>>> rooms;
  std::vector<std::string> asked;

  std::shared_ptr<BasePublisher<Counter>> getCountChannelPublisher() override { return count; }
  std::shared_ptr<BasePublisher<Counter>> getRoomCountChannelPublisher(Ref<CounterRequest> request) override {
    // The room is noted before the check that may throw, so asked also shows requests that were
    // refused.
    asked.push_back(request->room());
    if (request->room() == "closed") throw toolkit::StateError("the room is closed");
    // This is a reference into the map, so assigning a new publisher to it also stores it for
    // later requests and for TearDown.
    auto& room = rooms[request->room()];
    if (!room) room = ManualPublisher<Counter>::Create();
    return room;
  }
};

// What one subscriber received, with an optional delay before it answers.
struct Inbox {
  explicit Inbox(std::string n, toolkit::Duration delay = toolkit::Duration(0)) : answerAfter(delay), name(std::move(n)) {}
  std::vector<std::string> log;
  toolkit::Duration answerAfter;
  std::string name;

  // The callback holds a pointer to this Inbox, so the Inbox must neither move nor die while
  // messages can still arrive.
  OnMessage<Counter> receiver() {
    return [this](const Ref<Counter>& value) -> toolkit::Future<void> {
      // Arrival is logged before the answer, which makes the gap visible when there is a delay. A
      // message that is not frozen gets an extra mark, so the exact comparisons in the tests would
      // fail on it.
      log.push_back(name + " got " + std::to_string(value->count()) + (value.frozen() ? "" : " (unfrozen)"));
      if (answerAfter.count() == 0) return toolkit::MakeFuture();
      // The count is copied into the continuation, which runs later and should not depend on the
      // received reference.
      return toolkit::Delayed(answerAfter).then([this, count = value->count()] {
        log.push_back(name + " answered " + std::to_string(count));
      });
    };
  }
};

// Two agents of one isolate: "agent:publisher" exports Counters, "agent:subscriber" subscribes.
class MessagingTest : public ::testing::Test {
 protected:
  // Builds the root broker first, then one broker per agent below it. Counters is registered with
  // the publisher's broker and then exported at the root, so the subscriber's broker can find it
  // there.
  void SetUp() override {
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = IsolateInternalBroker::Create(nullptr);
    publisherBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:publisher"));
    subscriberBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:subscriber"));
    // The local copy lets the factory share ownership of the implementation instead of capturing
    // the fixture.
    auto impl = impl_;
    publisherBroker_->registerAnnotatedInterface(AnnotatedInterface{
        &ferrane_test::CountersDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<Interface>(impl)); }, std::nullopt, true});
    // The handle pairs the interface with the agent that provides it. It has to name the same
    // provider as the broker on which the interface was registered.
    Handle handle;
    *handle.mutable_interfaceid() = *CountersClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = MakeAgentProvider("agent:publisher");
    root_->exportInterface(handle);
  }
  // Closes the subscribers of host_ and the publishers, and requires that each disposal succeeds.
  // A test that makes a disposal fail must therefore use a host or publisher of its own.
  void TearDown() override {
    std::vector<toolkit::Future<void>> disposals = {host_->dispose(), impl_->count->dispose()};
    for (auto& [name, room] : impl_->rooms) disposals.push_back(room->dispose());
    for (const auto& disposal : disposals) {
      // Virtual time is advanced one timer at a time until this disposal completes. The loop also
      // ends when no timer is left, so a stuck disposal fails the check below instead of hanging
      // the test.
      while (!disposal.isCompleted() && isolate_.advanceToNextTimer()) {
      }
      isolate_.runUntilIdle();
      // The error text is evaluated only if the check fails, so it is not asked of a disposal that
      // succeeded.
      EXPECT_TRUE(disposal.hasValue()) << disposal.error().text();
    }
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    // This comes last because the disposals above still make calls through the brokers.
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  CountersClient client() { return CountersClient(subscriberBroker_); }
  // Drives the isolate until the channel is open, so a caller can publish straight away.
  std::shared_ptr<SubscriptionImpl<Counter>> subscribe(Inbox& inbox) {
    return toolkit::RunUntilComplete(client().subscribeToCountChannel(inbox.receiver(), host_));
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<BrokerImpl> publisherBroker_;
  std::shared_ptr<BrokerImpl> subscriberBroker_;
  std::shared_ptr<CountersImpl> impl_ = std::make_shared<CountersImpl>();
  std::shared_ptr<DefaultLifecycleHost> host_ = std::make_shared<DefaultLifecycleHost>();
};

TEST_F(MessagingTest, AValuePublisherGivesItsValueOnceBeforeTheSubscriptionOpens) {
  toolkit::RunUntilComplete(impl_->count->setValue(MakeCounter(7)));
  Inbox inbox("a");
  auto pending = client().subscribeToCountChannel(inbox.receiver(), host_);
  // Stops at the first timer step that brings a message, without waiting for the subscription
  // itself to complete.
  while (inbox.log.empty() && isolate_.advanceToNextTimer()) {
  }
  isolate_.runUntilIdle();
  // Delivered during the channel call; create() may complete only afterwards.
  EXPECT_EQ(inbox.log, std::vector<std::string>{"a got 7"});
  auto subscription = toolkit::RunUntilComplete(pending);
  EXPECT_TRUE(subscription->isInitialized());
  // Extra time would reveal a second delivery of the same value after opening.
  isolate_.advance(Milliseconds(10));
  EXPECT_EQ(inbox.log, std::vector<std::string>{"a got 7"});
}

TEST_F(MessagingTest, WithoutAValueNothingArrivesUntilSetValueAndEqualValuesAreNotResent) {
  Inbox inbox("a");
  // The returned subscription is dropped here, yet messages still arrive below, so receiving does
  // not depend on the caller keeping the pointer.
  subscribe(inbox);
  isolate_.advance(Milliseconds(10));
  EXPECT_TRUE(inbox.log.empty());
  Ref<Counter> mine = MakeCounter(1);
  toolkit::RunUntilComplete(impl_->count->setValue(mine));
  toolkit::RunUntilComplete(impl_->count->setValue(MakeCounter(1)));  // equal: nothing sent
  EXPECT_EQ(inbox.log, std::vector<std::string>{"a got 1"});
  // The publisher kept a frozen copy: the caller's message stays its own.
  EXPECT_TRUE(impl_->count->value().frozen());
  EXPECT_FALSE(impl_->count->value().sameAs(mine));
  // Changing the caller's message to 99 after setValue leaves the publisher's value at 1.
  mine.mutate()->set_count(99);
  EXPECT_EQ(impl_->count->value()->count(), 1);
  // A frozen value is kept as it is.
  Ref<Counter> frozen = Ref<Counter>::Frozen(*MakeCounter(2));
  toolkit::RunUntilComplete(impl_->count->setValue(frozen));
  EXPECT_TRUE(impl_->count->value().sameAs(frozen));
  EXPECT_EQ(inbox.log.back(), "a got 2");
  // A field set to its default is a change.
  Counter labelled = *MakeCounter(2);
  // Both counters have count 2 and read an empty label, but here the label is explicitly set.
  // Presence counts in the comparison, so a third message is sent after those for 1 and 2.
  labelled.set_label("");
  toolkit::RunUntilComplete(impl_->count->setValue(Ref<Counter>(labelled)));
  EXPECT_EQ(inbox.log.size(), 3u);
}

TEST_F(MessagingTest, QuickPublishesReachEachSubscriberInOrderOneAtATime) {
  Inbox slow("slow", Milliseconds(100));
  Inbox fast("fast");
  subscribe(slow);
  subscribe(fast);
  // Neither publish is awaited, so the second begins while the slow subscriber is still busy with
  // the first.
  auto first = impl_->count->setValue(MakeCounter(1));
  auto second = impl_->count->setValue(MakeCounter(2));
  isolate_.advance(Milliseconds(50));
  // The fast subscriber had both while the slow one still works on the first.
  EXPECT_EQ(fast.log, (std::vector<std::string>{"fast got 1", "fast got 2"}));
  EXPECT_EQ(slow.log, std::vector<std::string>{"slow got 1"});
  // The first publish waits for its slowest receiver, which answers only after 100 ms.
  EXPECT_FALSE(first.isCompleted());
  // The slow subscriber gets the second value only after answering the first. The second publish
  // therefore completes after about 200 ms, and by then the first has completed as well.
  toolkit::RunUntilComplete(second);
  EXPECT_EQ(slow.log, (std::vector<std::string>{"slow got 1", "slow answered 1", "slow got 2", "slow answered 2"}));
  EXPECT_TRUE(first.hasValue());
}

TEST_F(MessagingTest, DisposingTheHostDuringTheChannelCallClosesOnceOpen) {
  Inbox inbox("a");
  auto pending = client().subscribeToCountChannel(inbox.receiver(), host_);
  // The host is disposed before the isolate has run, so there is no open channel to close yet. The
  // close has to wait for the publisher's answer.
  auto disposed = host_->dispose();
  // Creation still completes with a subscription object, but one that is already closed: its
  // listener handle is gone and the publisher counts no subscribers.
  auto subscription = toolkit::RunUntilComplete(pending);
  isolate_.advance(Milliseconds(10));
  EXPECT_TRUE(disposed.hasValue());
  EXPECT_EQ(impl_->count->subscriptionCount(), 0u);  // cancelled at the publisher
  EXPECT_FALSE(subscription->listenerHandle().has_value());
  toolkit::RunUntilComplete(impl_->count->setValue(MakeCounter(3)));
  EXPECT_TRUE(inbox.log.empty());
}

TEST_F(MessagingTest, APublisherGoneBeforeTheDeferredCloseIsLoggedNotRaised) {
  toolkit::ScopedLogCapture capture;
  Inbox inbox("a");
  auto publisherBroker = publisherBroker_;
  CountersClient counters = client();
  // The opener drops the controller's registration before the subscriber sees the answer.
  ChannelOpener opener = [counters, publisherBroker](Ref<SubscriberChannelHandle> handle) {
    return counters.countChannel(handle).then([publisherBroker](const Ref<PublisherChannelHandle>& answer) {
      // The registration is removed after the publisher has answered and before the subscriber
      // sees that answer. The subscriber then holds a handle that leads nowhere, and its cancel
      // meets NOT_FOUND.
      publisherBroker->unregisterTypedInstance(answer->handle());
      return answer;
    });
  };
  auto pending = SubscriptionImpl<Counter>::create(subscriberBroker_, inbox.receiver(), opener, Ref<Counter>(), host_);
  // Disposing while the channel is still opening defers the cancel, and on that path its NOT_FOUND
  // is logged and the disposal succeeds.
  auto disposed = host_->dispose();
  toolkit::RunUntilComplete(pending);
  isolate_.advance(Milliseconds(10));
  EXPECT_TRUE(disposed.hasValue());
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"INFO subscription Subscriber was not found when disposing after init."});

  // The same failure during a normal close fails the disposal.
  auto host = LifecycleHost::manualLifecycle();
  toolkit::RunUntilComplete(SubscriptionImpl<Counter>::create(subscriberBroker_, inbox.receiver(), opener, Ref<Counter>(), host));
  // This subscription is fully open when its host goes, so the same NOT_FOUND now surfaces as the
  // error of the disposal.
  auto closing = host->dispose();
  isolate_.advance(Milliseconds(10));
  ASSERT_TRUE(closing.hasError());
  const auto* status = toolkit::ErrorAs<StatusException>(closing.error().error);
  ASSERT_NE(status, nullptr) << closing.error().text();
  EXPECT_EQ(status->code(), util::task::NOT_FOUND);

  // The publisher still holds both (their cancels never arrived). Disposing it
  // cannot tell the first subscriber, whose listener is gone: that failure is
  // reported, and every controller is released all the same.
  auto publisher = impl_->count;
  // A fresh publisher takes the old one's place, because TearDown disposes impl_->count and
  // expects success, while disposing the old one is expected to fail here.
  impl_->count = ValuePublisher<Counter>::Create();
  auto finishing = publisher->dispose();
  isolate_.advance(Milliseconds(10));
  ASSERT_TRUE(finishing.hasError());
  EXPECT_EQ(toolkit::ErrorAs<StatusException>(finishing.error().error)->code(), util::task::NOT_FOUND);
  EXPECT_EQ(publisher->subscriptionCount(), 0u);
}

TEST_F(MessagingTest, DisposingAPublisherFinishesTheChannelAndTheSubscriptionsCancel) {
  Inbox a("a"), b("b");
  auto first = subscribe(a);
  auto second = subscribe(b);
  // Both subscriptions count, although they come from the same agent and the same host.
  EXPECT_EQ(impl_->count->subscriptionCount(), 2u);
  toolkit::RunUntilComplete(impl_->count->dispose());
  // The publisher's disposal completes on its own terms. The additional time lets the subscribers
  // finish their side and remove their listeners.
  isolate_.advance(Milliseconds(10));
  EXPECT_TRUE(first->isDisposed());
  EXPECT_TRUE(second->isDisposed());
  EXPECT_FALSE(first->listenerHandle().has_value());  // unregistered on the subscriber's broker
  EXPECT_EQ(impl_->count->subscriptionCount(), 0u);
}

TEST_F(MessagingTest, SubscriberAndPublisherGoingAtOnceBothFinishCleanly) {
  toolkit::ScopedLogCapture capture;
  Inbox inbox("a");
  auto subscription = subscribe(inbox);
  // Both disposals start before the isolate runs, so each side sends its closing message without
  // knowing that the other is leaving too.
  auto subscriberGone = host_->dispose();
  auto publisherGone = impl_->count->dispose();
  isolate_.advance(Milliseconds(10));
  EXPECT_TRUE(subscriberGone.hasValue());
  EXPECT_TRUE(publisherGone.hasValue());
  EXPECT_EQ(impl_->count->subscriptionCount(), 0u);
  // The finish message met a listener that had just unregistered.
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"INFO manual_publisher Ignoring StatusException(NOT_FOUND) on disposed subscriber"});
}

TEST_F(MessagingTest, AfterACancelPublishSucceedsWithoutContactingTheSubscriber) {
  Inbox gone("gone"), stays("stays");
  // A separate host lets this one subscription be cancelled while the other, on host_, stays open.
  auto cancelled = LifecycleHost::manualLifecycle();
  toolkit::RunUntilComplete(client().subscribeToCountChannel(gone.receiver(), cancelled));
  subscribe(stays);
  toolkit::RunUntilComplete(cancelled->dispose());
  auto publishing = impl_->count->setValue(MakeCounter(4));
  // A publish to a listener that is no longer registered would fail with NOT_FOUND. Success
  // therefore shows that the cancelled subscriber was removed from the list and not contacted.
  toolkit::RunUntilComplete(publishing);
  EXPECT_TRUE(gone.log.empty());
  EXPECT_EQ(stays.log, std::vector<std::string>{"stays got 4"});
}

TEST_F(MessagingTest, AChannelWithARequestReachesThePublisherItChooses) {
  Inbox kitchen("kitchen");
  CounterRequest request;
  request.set_room("kitchen");
  toolkit::RunUntilComplete(client().subscribeToRoomCountChannel(kitchen.receiver(), host_, Ref<CounterRequest>(request)));
  EXPECT_EQ(impl_->asked, std::vector<std::string>{"kitchen"});
  // The map entry exists because the subscription above asked for this room. Looking up a room
  // nobody asked for would insert a null publisher.
  toolkit::RunUntilComplete(impl_->rooms["kitchen"]->publish(MakeCounter(5)));
  EXPECT_EQ(kitchen.log, std::vector<std::string>{"kitchen got 5"});
  // A null request fails at once, before any call.
  auto refused = client().subscribeToRoomCountChannel(kitchen.receiver(), host_, Ref<CounterRequest>::Null());
  // The future has failed before the isolate runs, and the count of asked rooms is still 1, so the
  // request never reached the publisher.
  ASSERT_TRUE(refused.hasError());
  EXPECT_EQ(impl_->asked.size(), 1u);
  // A publisher getter that throws fails the channel call as a status error
  // naming it, as any failed call does.
  request.set_room("closed");
  auto closed = client().subscribeToRoomCountChannel(kitchen.receiver(), host_, Ref<CounterRequest>(request));
  // Stepping the timers directly leaves the failed future in hand, so its error can be examined
  // below.
  while (!closed.isCompleted() && isolate_.advanceToNextTimer()) {
  }
  ASSERT_TRUE(closed.hasError());
  const auto* status = toolkit::ErrorAs<StatusException>(closed.error().error);
  ASSERT_NE(status, nullptr) << closed.error().text();
  EXPECT_EQ(status->code(), util::task::FAILED_PRECONDITION);
  EXPECT_EQ(status->message(), "StateError: the room is closed");
  // The status carries a list of the calls it passed through. There is one entry here, and it
  // names the channel method and not the getter that threw.
  ASSERT_EQ(status->status().calls_size(), 1);
  EXPECT_EQ(status->status().calls(0).methodname(), "RoomCountChannel");
}

TEST_F(MessagingTest, BadInputGetsThePartsErrors) {
  Inbox inbox("a");
  auto noHost = client().subscribeToCountChannel(inbox.receiver(), nullptr);
  isolate_.runUntilIdle();
  ASSERT_TRUE(noHost.hasError());
  const auto* argument = toolkit::ErrorAs<toolkit::ArgumentError>(noHost.error().error);
  ASSERT_NE(argument, nullptr);
  // The full explanation is held in name() of this error type, so that is where the text is
  // compared.
  EXPECT_EQ(argument->name(),
            "lifecycleHost must not be null. Use LifecycleHost.manualLifecycle to indicate that the subscription is "
            "disposed manually.");

  // The opener answers successfully but with a null handle. Without a handle there would be
  // nothing to cancel later, so creation fails.
  auto noAnswer = SubscriptionImpl<Counter>::create(
      subscriberBroker_, inbox.receiver(),
      [](Ref<SubscriberChannelHandle>) { return toolkit::MakeFuture(Ref<PublisherChannelHandle>::Null()); },
      Ref<Counter>(), host_);
  isolate_.runUntilIdle();
  ASSERT_TRUE(noAnswer.hasError());
  EXPECT_EQ(noAnswer.error().text(),
            "StateError: Couldn't add a pub/sub listener: publisher returned an empty PublisherChannelHandle.");

  // A null message is refused before the isolate runs, both by the plain publisher and by the one
  // that keeps a value.
  auto nullMessage = ManualPublisher<Counter>::Create()->publish(Ref<Counter>::Null());
  ASSERT_TRUE(nullMessage.hasError());
  EXPECT_NE(toolkit::ErrorAs<toolkit::ArgumentError>(nullMessage.error().error), nullptr);
  EXPECT_TRUE(impl_->count->setValue(Ref<Counter>::Null()).hasError());
}

TEST_F(MessagingTest, AValueThatDoesNotParseFailsSendAndAGoneSubscriberFailsPublish) {
  Inbox inbox("a");
  auto subscription = subscribe(inbox);
  // This client sits on the publisher's broker and holds the subscriber's listener handle, so it
  // can send what a publisher would send, but with bytes of the test's choice.
  ipc::messaging::SubscriptionListenerClient listener(publisherBroker_,
                                                      (*subscription->listenerHandle())->internalhandledontinspect());
  Ref<ValueContainer> garbage;
  // Each of the three bytes announces that another follows, so the field tag never ends and no
  // message type can parse it.
  garbage.mutate()->set_value(std::string("\xff\xff\xff", 3));
  auto sent = listener.send(garbage);
  isolate_.advance(Milliseconds(1));
  ASSERT_TRUE(sent.hasError());
  EXPECT_NE(sent.error().text().find("could not be parsed as ferrane_test.Counter"), std::string::npos)
      << sent.error().text();
  // The receiver is not called for a value that failed to parse.
  EXPECT_TRUE(inbox.log.empty());

  // The listener vanished without cancelling: the publish fails with NOT_FOUND.
  subscriberBroker_->unregisterTypedInstance(**subscription->listenerHandle());
  // In contrast to a cancel, the publisher was not told that the listener is gone. It still tries
  // to deliver and the publish fails.
  auto publishing = impl_->count->setValue(MakeCounter(6));
  isolate_.advance(Milliseconds(1));
  ASSERT_TRUE(publishing.hasError());
  const auto* status = toolkit::ErrorAs<StatusException>(publishing.error().error);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->code(), util::task::NOT_FOUND);
}

TEST_F(MessagingTest, ASubscriptionOfTheSameIsolateNeedsNoChannelCall) {
  auto publisher = ValuePublisher<Counter>::Create();
  toolkit::RunUntilComplete(publisher->setValue(MakeCounter(8)));
  Inbox inbox("local");
  // The subscription is made on the publisher object directly, without a client or a registered
  // interface. The current value has arrived by the time this completes.
  auto subscription = toolkit::RunUntilComplete(publisher->subscribe(subscriberBroker_, inbox.receiver(), Ref<Counter>(), host_));
  EXPECT_EQ(inbox.log, std::vector<std::string>{"local got 8"});
  // TearDown does not know this local publisher, so the test disposes it itself, which also ends
  // the subscription.
  toolkit::RunUntilComplete(publisher->dispose());
  isolate_.advance(Milliseconds(1));
  EXPECT_TRUE(subscription->isDisposed());
}

// "<exit status>:<what it printed>" of protoc over the framework's schemas.
std::string RunProtoc(const std::vector<std::string>& args, const std::string& input = "") {
  // Exit code and output are joined in one string, so a single comparison can check both. A result
  // beginning with "0:" means success.
  const systest::ToolResult r = systest::Protoc({FERRANE_PROTO_ROOT}).run(args, input);
  return std::to_string(r.exitCode) + ":" + r.out + r.err;
}

TEST_F(MessagingTest, AChannelCallsBytesDecodeWithProtoc) {
  // Starting from null lets the check after the run prove that the opener was called with a
  // handle.
  Ref<SubscriberChannelHandle> seen = Ref<SubscriberChannelHandle>::Null();
  CountersClient counters = client();
  CounterRequest request;
  request.set_room("hall");
  // No receiver is needed because nothing is published here; only the handle sent to open the
  // channel matters. Its last argument is the request, already serialized.
  auto pending = SubscriptionImpl<Counter>::create(
      subscriberBroker_, nullptr,
      [&seen, counters](Ref<SubscriberChannelHandle> handle) {
        seen = handle;
        return counters.roomCountChannel(handle);
      },
      Ref<Counter>(), host_, request.SerializeAsString());
  toolkit::RunUntilComplete(pending);
  ASSERT_FALSE(seen.isNull());
  std::string decoded = RunProtoc({"--decode=ferrane.ipc.messaging.SubscriberChannelHandle", "ferrane/messaging.proto"},
                                  seen->SerializeAsString());
  EXPECT_EQ(decoded.substr(0, 2), "0:") << decoded;
  EXPECT_NE(decoded.find("handle {\n  internalHandleDontInspect {"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("id: \"ferrane.ipc.messaging.SubscriptionListener\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("id: \"agent:subscriber\""), std::string::npos) << decoded;
  // The request travels as bytes inside the handle: a tag byte printed as \n, the length 4, then
  // "hall".
  EXPECT_NE(decoded.find("request: \"\\n\\004hall\""), std::string::npos) << decoded;
}

TEST(ChannelGenerationTest, ThePluginRefusesBadChannelsNamingTheMethod) {
  // The schema stops right after the method's signature, so each case supplies the rest: either an
  // empty body or the channel options, then the closing brace of the service.
  const std::string head =
      "syntax = \"proto2\";\npackage bad;\nimport \"ferrane/ipc.proto\";\nimport \"ferrane/messaging.proto\";\n"
      "import \"ferrane/options.proto\";\nmessage V { optional int32 x = 1; }\n"
      "message SHandle { optional ferrane.Handle internalHandleDontInspect = 1; }\nservice S {\n"
      "  rpc VChannel(ferrane.ipc.messaging.SubscriberChannelHandle) returns "
      "(ferrane.ipc.messaging.PublisherChannelHandle)";
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {" {}\n}\n", "method bad.S.VChannel: a subscription channel needs the option (ferrane.channel_value)"},
      {" { option (ferrane.channel_value) = \"bad.Missing\"; }\n}\n",
       "method bad.S.VChannel: (ferrane.channel_value) names an unknown message \"bad.Missing\""},
      {" { option (ferrane.channel_value) = \"bad.V\"; option (ferrane.channel_request) = \"bad.Nope\"; }\n}\n",
       "method bad.S.VChannel: (ferrane.channel_request) names an unknown message \"bad.Nope\""},
      {" { option (ferrane.channel_value) = \"bad.V\"; }\n}\n", ""},
  };
  const systest::TempDir folder("ferrane_channels");
  const std::string& dir = folder.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before protoc reads it. Each case overwrites the file of the previous one.
    std::ofstream(dir + "/bad.proto") << head << c.body;
    std::string result = RunProtoc({"--plugin=protoc-gen-ferrane=" FERRANE_PLUGIN, "-I" + dir, "--ferrane_out=" + dir,
                                    dir + "/bad.proto"});
    if (c.error.empty()) {
      // The accepted schema must give exit code 0 and print nothing, so even a warning would fail
      // this comparison.
      EXPECT_EQ(result, "0:");
    } else {
      // A refusal needs both a nonzero exit code and the expected message. The message is searched
      // for within the output because protoc may add text around it.
      EXPECT_NE(result.substr(0, 2), "0:");
      EXPECT_NE(result.find(c.error), std::string::npos) << result;
    }
  }
}

}  // namespace
}  // namespace ferrane::testing
