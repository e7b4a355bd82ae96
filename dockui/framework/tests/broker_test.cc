/*
 * Checks how calls travel from an Echo client through its provider's broker and the isolate's root
 * broker to an implementation, or out through a transport. The tests queue calls first and then
 * run the isolate, because delivery happens in a later task; results, errors and the
 * implementation's log are read after that. The root broker is registered for the isolate, so
 * tests that build their own root without the fixture unset it themselves at the end. Other cases
 * cover registration, exports, scoped brokers, teardown and admission by agent liveness.
 */
#include "dockui/framework/broker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dockui/framework/testing/echo_fixture.h"

namespace ferrane::testing {
namespace {

using ferrane_test::EchoClient;
using ferrane_test::EchoDescriptor;
using ferrane_test::EchoResponse;

class BrokerTest : public EchoFixture {};

TEST_F(BrokerTest, ACallCrossesBothLevelsInALaterTaskAndCallsOfOneTurnKeepSendOrder) {
  EchoClient client(callerBroker_);
  auto first = client.echo(request("one"));
  auto second = client.echo(request("two"));
  EXPECT_TRUE(impl_->log.empty());  // never delivered in the sending turn
  isolate_.runUntilIdle();
  EXPECT_EQ(impl_->log, (std::vector<std::string>{"Echo one", "Echo two"}));
  EXPECT_EQ(first.value()->text(), "one");
  EXPECT_EQ(second.value()->text(), "two");
}

TEST_F(BrokerTest, DeliveryWaitsForTasksAlreadyDue) {
  EchoClient client(callerBroker_);
  std::vector<std::string> order;
  // This timer is due at once and was queued before the ping. A ping delivered ahead of queued
  // tasks would reverse the two entries.
  toolkit::Timer::Run(toolkit::Duration::zero(), [&] { order.push_back("earlier task"); });
  client.ping().onComplete([&](const auto&) { order.push_back("ping answered"); });
  isolate_.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"earlier task", "ping answered"}));
}

TEST_F(BrokerTest, TheSideChannelReachesEverythingTheCalleeSchedules) {
  EchoClient client(callerBroker_);
  CallerContext context;
  context.mutableExtension(extension_456025569)->set_globaltraceid(77);
  auto done = client.record(request("traced"), context);
  // One step of 1 ms covers both stages: the delivery is due at time 0, and the timer it schedules
  // is due at 1 ms.
  isolate_.advance(toolkit::Milliseconds(1));
  ASSERT_TRUE(done.hasValue());
  ASSERT_EQ(impl_->seenLater.size(), 1u);
  EXPECT_EQ(impl_->seenLater[0]->GetExtension(extension_456025569).globaltraceid(), 77u);
  EXPECT_TRUE(impl_->seenLater[0].frozen());
  // Outside the call, nothing is set.
  EXPECT_FALSE(IncomingRequestSidechannel()->HasExtension(extension_456025569));
}

TEST_F(BrokerTest, RequestsAreDeliveredFrozenAndResponsesCopiedByTheRules) {
  EchoClient client(callerBroker_);
  // mine is still mutable when sent and shared is already frozen, which are the two cases of the
  // request rule: copy and freeze, or pass the same object.
  Ref<ferrane_test::EchoRequest> mine(request("mine"));
  auto a = client.record(mine);
  Ref<ferrane_test::EchoRequest> shared = Ref<ferrane_test::EchoRequest>::Frozen(request("shared"));
  auto b = client.record(shared);
  isolate_.runUntilIdle();
  ASSERT_EQ(impl_->requests.size(), 2u);
  EXPECT_TRUE(impl_->requests[0].frozen());
  EXPECT_FALSE(impl_->requests[0].sameAs(mine));  // a frozen deep copy
  EXPECT_NO_THROW(mine.mutate()->set_text("still mine"));
  EXPECT_TRUE(impl_->requests[1].sameAs(shared));  // already frozen: as it is
  EXPECT_THROW(impl_->requests[0].mutate(), toolkit::StateError);

  auto frozenAnswer = client.shared();  // the shared frozen default instance
  isolate_.runUntilIdle();
  // A frozen response is copied on the way back, so the caller gets a message it may change
  // without touching the shared one.
  EXPECT_FALSE(frozenAnswer.value().frozen());
  EXPECT_FALSE(frozenAnswer.value().sameAs(impl_->sharedResponse));
  Ref<EchoResponse> loose(EchoResponse{});
  impl_->sharedResponse = loose;
  auto looseAnswer = client.shared();
  isolate_.runUntilIdle();
  EXPECT_TRUE(looseAnswer.value().sameAs(loose));  // unfrozen: passed on unchanged
}

TEST_F(BrokerTest, ProviderFailuresGainTheFailingCallAtEachBoundary) {
  auto inner = std::make_shared<EchoImpl>();
  auto innerBroker = root_->getOrCreateBroker(MakeAgentProvider("agent:inner"));
  AnyRef innerHandle = innerBroker->registerInstance(EchoDescriptor::instance(), inner);
  // The nested client sends through echoBroker_, which makes agent:echo the origin of the inner
  // call. The handle binds it to the separate inner instance, not to the exported Echo.
  impl_->next.emplace(EchoClient::fromHandle(echoBroker_, innerHandle.as<ferrane_test::EchoHandle>()));

  EchoClient client(callerBroker_);
  ferrane_test::EchoRequest fail = request("x");
  fail.set_failwith("state");
  // Here agent:caller calls agent:echo, which calls the inner instance. That one throws a
  // StateError, the inner boundary records the call from agent:echo, and the outer boundary adds
  // the call from agent:caller, so the entries run from the innermost call outwards.
  ferrane_test::EchoRequest nested = request("y");
  nested.set_failwith("nested");
  auto direct = client.echo(fail);
  auto chained = client.echo(nested);
  isolate_.runUntilIdle();

  const StatusException* e = statusError(direct);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code(), util::task::FAILED_PRECONDITION);
  // The raw StateError becomes a FAILED_PRECONDITION status with the error's kind put before its
  // text.
  EXPECT_EQ(e->message(), "StateError: echo failed");
  ASSERT_EQ(e->status().calls_size(), 1);
  EXPECT_EQ(e->status().calls(0).methodname(), "Echo");
  EXPECT_EQ(e->status().calls(0).origin().agentid().id(), "agent:caller");

  const StatusException* n = statusError(chained);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->status().calls_size(), 2);  // [B, A]
  EXPECT_EQ(n->status().calls(0).origin().agentid().id(), "agent:echo");
  EXPECT_EQ(n->status().calls(1).origin().agentid().id(), "agent:caller");
  EXPECT_FALSE(n->status().stacktrace().empty());
}

// An operation that throws before it returns fails its call exactly as one whose
// asynchronous result fails: a status error naming the call, never the raw error.
TEST_F(BrokerTest, OperationsThatThrowAtOnceFailLikeAFailedAnswer) {
  struct Case {
    std::string failWith;
    util::task::Code code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"throw status", util::task::ABORTED, "echo refused"},
      {"throw state", util::task::FAILED_PRECONDITION, "StateError: echo failed"},
      {"state", util::task::FAILED_PRECONDITION, "StateError: echo failed"},  // asynchronous, for comparison
  };
  EchoClient client(callerBroker_);
  std::vector<toolkit::Future<Ref<EchoResponse>>> calls;
  for (const Case& c : cases) {
    ferrane_test::EchoRequest failing = request(c.failWith);
    failing.set_failwith(c.failWith);
    calls.push_back(client.echo(failing));
  }
  isolate_.runUntilIdle();
  // Inside a lambda a failed ASSERT ends the check of one case, so the remaining cases still run.
  auto check = [&](const Case& c, const toolkit::Future<Ref<EchoResponse>>& call) {
    SCOPED_TRACE(c.failWith);
    const StatusException* e = statusError(call);
    ASSERT_NE(e, nullptr) << call.error().text();
    EXPECT_EQ(e->code(), c.code);
    EXPECT_EQ(e->message(), c.message);
    EXPECT_FALSE(e->status().stacktrace().empty());
    ASSERT_EQ(e->status().calls_size(), 1);
    EXPECT_EQ(e->status().calls(0).methodname(), "Echo");
    EXPECT_EQ(e->status().calls(0).origin().agentid().id(), "agent:caller");
  };
  for (size_t i = 0; i < cases.size(); ++i) check(cases[i], calls[i]);
  // Each failure belongs to its caller's future; none may also surface as an uncaught error of the
  // isolate.
  EXPECT_TRUE(uncaught_.empty());

  // The descriptor's own errors, raised before the operation runs, still reach
  // the caller unchanged: a request of the wrong type is a TypeError.
  Ref<Call> echoCall = client.createCall("Echo");
  auto wrongType = callerBroker_->sendRequest(echoCall, Ref<google::protobuf::Empty>(), FactoryOf<EchoResponse>(), {});
  isolate_.runUntilIdle();
  ASSERT_TRUE(wrongType.hasError());
  EXPECT_EQ(toolkit::ErrorKindOf(wrongType.error().error), toolkit::ErrorKind::kType) << wrongType.error().text();
  EXPECT_EQ(toolkit::ErrorAs<StatusException>(wrongType.error().error), nullptr);
  EXPECT_EQ(impl_->log.size(), 1u);  // only the asynchronous case got past its first step
}

TEST_F(BrokerTest, BadCallsGiveTheExactErrors) {
  EchoClient client(callerBroker_);
  // A null request does not throw at the call site; like the other bad calls here, it fails
  // through its future.
  auto nullRequest = client.echo(Ref<ferrane_test::EchoRequest>(nullptr));
  Ref<Call> noId;
  noId.mutate()->set_methodname("Echo");
  auto emptyId = callerBroker_->sendRequest(noId, Ref<ferrane_test::EchoRequest>(), FactoryOf<EchoResponse>(), {});
  // createCall accepts a name the interface does not have; the mistake shows when the callee
  // dispatches the call.
  Ref<Call> unknown = client.createCall("Nope");
  auto unknownMethod = callerBroker_->sendRequest(unknown, Ref<google::protobuf::Empty>(), FactoryOf<EchoResponse>(), {});
  auto noResult = client.delete_();
  // Registering and unregistering at once gives a well-formed handle whose instance id is no
  // longer bound. The registered interface of agent:echo stays, and must not answer in its place.
  Handle stale = UnwrapHandle(*echoBroker_->registerInstance(EchoDescriptor::instance(), impl_));
  echoBroker_->unregisterInstance(stale);
  auto staleCall = EchoClient(callerBroker_, stale).ping();
  // The handle keeps the client's interface id and just the provider is changed, so the failure
  // comes from looking up the agent.
  Handle nobody = client.handle();
  *nobody.mutable_providerid() = MakeAgentProvider("agent:nobody");
  auto missingAgent = root_->deliverRequest(EchoClient(callerBroker_, nobody).createCall("Ping"),
                                            Ref<google::protobuf::Empty>());
  isolate_.runUntilIdle();

  EXPECT_EQ(statusError(nullRequest)->message(),
            "ferrane_test.Echo::Echo was called with a NULL request proto, which is not allowed.");
  EXPECT_EQ(statusError(nullRequest)->code(), util::task::INVALID_ARGUMENT);
  EXPECT_EQ(statusError(emptyId)->message(), "call.handle.interfaceId cannot be empty");
  // handleCall's own errors reach the caller unchanged, without a call entry.
  const auto* argument = toolkit::ErrorAs<toolkit::ArgumentError>(unknownMethod.error().error);
  ASSERT_NE(argument, nullptr);
  EXPECT_EQ(argument->message().rfind("Unknown method: Nope of CalleeContext", 0), 0u);
  EXPECT_EQ(statusError(noResult)->code(), util::task::FAILED_PRECONDITION);
  EXPECT_EQ(statusError(noResult)->message(),
            "ferrane_test.Echo::Delete returned null.\n  If this is a test, did you set up the Echo mock to return "
            "something non-null?\n  If this is prod, does your Delete implementation return null?");
  EXPECT_EQ(statusError(staleCall)->code(), util::task::NOT_FOUND);
  EXPECT_EQ(statusError(staleCall)->message().rfind("handle has no bound instance: ", 0), 0u);
  EXPECT_EQ(statusError(missingAgent)->message(), "missing Agent: id: \"agent:nobody\"");
  // Of the six calls, delete_ alone reached the implementation; a stale handle falling back to the
  // registered interface would have logged "Ping".
  EXPECT_EQ(impl_->log, std::vector<std::string>{"Delete"});
}

TEST_F(BrokerTest, RegistrationsInstancesAndExports) {
  try {
    echoBroker_->registerAnnotatedInterface(AnnotatedInterface{&EchoDescriptor::instance(), nullptr, std::nullopt, true});
    ADD_FAILURE();
  } catch (const StatusException& e) {
    EXPECT_EQ(e.code(), util::task::INTERNAL);
    EXPECT_EQ(e.message(), "interface already registered: ferrane_test.Echo");
  }
  auto other = std::make_shared<EchoImpl>();
  Handle h1 = UnwrapHandle(*echoBroker_->registerInstance(EchoDescriptor::instance(), other));
  Handle h2 = UnwrapHandle(*echoBroker_->registerInstance(EchoDescriptor::instance(), other));
  EXPECT_EQ(h2.instanceid().id(), h1.instanceid().id() + 1);
  EXPECT_GE(h1.instanceid().id(), 0);
  // 2147483646 is one below the largest signed 32-bit value, so even from this limit the next id,
  // 2147483647, still fits.
  EXPECT_LE(h1.instanceid().id(), 2147483646);
  EXPECT_EQ(h1.providerid().agentid().id(), "agent:echo");
  // The first client names an instance and reaches other; the second has no handle and goes
  // through the export to impl_. Each log has one Ping, so neither call went astray.
  auto toInstance = EchoClient(callerBroker_, h1).ping();
  auto toFactory = EchoClient(callerBroker_).ping();
  isolate_.runUntilIdle();
  EXPECT_EQ(other->log, std::vector<std::string>{"Ping"});
  EXPECT_EQ(impl_->log, std::vector<std::string>{"Ping"});

  // A provider broker resolves only its own registrations.
  EXPECT_NO_THROW(echoBroker_->resolveInterface(EchoDescriptor::instance()));
  try {
    callerBroker_->resolveInterface(EchoDescriptor::instance());
    ADD_FAILURE();
  } catch (const StatusException& e) {
    EXPECT_EQ(e.message(), "interface not registered: ferrane_test.Echo.");
  }
  try {
    // The interface id is the same and the provider another one. The export is refused and the
    // first one has to stay in force, as the lookup further down confirms.
    Handle again;
    *again.mutable_interfaceid() = *EchoClient::unqualifiedInterfaceId();
    *again.mutable_providerid() = MakeAgentProvider("agent:caller");
    root_->exportInterface(again);
    ADD_FAILURE();
  } catch (const StatusException& e) {
    EXPECT_EQ(e.message(), "Failed to export interface id: \"ferrane_test.Echo\" from endpoint agentId { id: "
                           "\"agent:caller\" }. It is already exported by endpoint agentId { id: \"agent:echo\" }");
  }
  EXPECT_EQ(root_->resolveExportedInterface(*EchoClient::unqualifiedInterfaceId()).providerid().agentid().id(),
            "agent:echo");
  // A set holds each handle once: h1, h1 and h2 leave two entries.
  root_->exportInterfaceIntoSet(*EchoClient::unqualifiedInterfaceId(), h1);
  root_->exportInterfaceIntoSet(*EchoClient::unqualifiedInterfaceId(), h1);
  root_->exportInterfaceIntoSet(*EchoClient::unqualifiedInterfaceId(), h2);
  EXPECT_EQ(root_->buildResolver().resolveInterfaceSet(EchoDescriptor::instance()).size(), 2u);
}

TEST_F(BrokerTest, FactoriesThatYieldNothingFailWithAStateError) {
  // The interface id shows as its display string (with "#" and the qualifier
  // when it has one), the agent id in its text form.
  struct Case {
    const char* agent;
    std::optional<std::string> qualifier;
    const char* expected;
  } cases[] = {
      {"agent:empty", std::nullopt,
       "The provider for \"ferrane_test.Echo\" defined by Agent \"id: \"agent:empty\"\" returned null. If the "
       "provider returns a singleton"},
      {"agent:empty-q", "q",
       "The provider for \"ferrane_test.Echo#q\" defined by Agent \"id: \"agent:empty-q\"\" returned null. If the "
       "provider returns a singleton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto broker = root_->getOrCreateBroker(MakeAgentProvider(c.agent));
    // The factory succeeds with a null pointer, which is not the same as failing. The broker has
    // to notice it, since there is no object to call.
    broker->registerAnnotatedInterface(AnnotatedInterface{
        &EchoDescriptor::instance(), [] { return toolkit::MakeFuture(std::shared_ptr<Interface>()); }, c.qualifier,
        false});
    Handle handle;
    *handle.mutable_interfaceid() = *EchoClient::unqualifiedInterfaceId();
    // The qualifier is part of the interface id, so the handle must carry the one used for
    // registration to find it.
    if (c.qualifier) handle.mutable_interfaceid()->set_qualifier(*c.qualifier);
    *handle.mutable_providerid() = MakeAgentProvider(c.agent);
    auto call = EchoClient(callerBroker_, handle).ping();
    isolate_.runUntilIdle();
    ASSERT_TRUE(call.hasError());
    EXPECT_EQ(toolkit::ErrorKindOf(call.error().error), toolkit::ErrorKind::kState);
    EXPECT_NE(call.error().text().find(c.expected), std::string::npos) << call.error().text();
  }
}

TEST_F(BrokerTest, ScopedChildrenResolveTheirParentsExports) {
  EnvironmentId rootId, childId;
  // The child's id repeats the elements of its parent's and adds one: the root is [9] and the
  // child [9, 1].
  rootId.add_environmentid(9);
  childId.add_environmentid(9);
  childId.add_environmentid(1);
  auto scoped = ScopedIsolateInternalBroker::Create(nullptr, rootId);
  auto child = scoped->createChildBroker(childId);
  Handle handle;
  *handle.mutable_interfaceid() = *EchoClient::unqualifiedInterfaceId();
  scoped->exportInterface(handle);
  scoped->exportInterfaceIntoSet(*EchoClient::unqualifiedInterfaceId(), handle);
  // Nothing is exported on the child itself, so this lookup and the next can succeed through the
  // parent alone.
  EXPECT_NO_THROW(child->resolveExportedInterface(*EchoClient::unqualifiedInterfaceId()));
  EXPECT_EQ(child->resolveExportedInterfaceSet(*EchoClient::unqualifiedInterfaceId()).size(), 1u);
  // A missing id is an error in both forms: the set lookup throws as well, with an exception type
  // of its own, and does not return an empty set.
  EXPECT_THROW(child->resolveExportedInterface(*MakeInterfaceId("p.Missing")), UnresolvedExportedInterfaceException);
  EXPECT_THROW(child->resolveExportedInterfaceSet(*MakeInterfaceId("p.Missing")),
               UnresolvedExportedInterfaceSetException);
  EXPECT_THROW(scoped->createChildBroker(childId), toolkit::ArgumentError);
  // These two brokers are registered under their own ids, and the fixture's TearDown names
  // neither, so they are removed here, child before parent.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(childId);
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(rootId);
}

TEST_F(BrokerTest, AfterTeardownEverythingFailsWithTheDisposedBrokerText) {
  EchoClient client(callerBroker_);
  // The client and root_ outlive the teardown, so the objects still exist but must refuse work: a
  // call fails through its future, while getOrCreateBroker and Instance throw directly.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  auto call = client.ping();
  isolate_.runUntilIdle();
  EXPECT_EQ(statusError(call)->code(), util::task::INTERNAL);
  EXPECT_EQ(statusError(call)->message().rfind("Access to an IsolateInternalBroker that is no longer valid.", 0), 0u);
  EXPECT_THROW(root_->getOrCreateBroker(MakeAgentProvider("agent:x")), StatusException);
  try {
    IsolateInternalBroker::Instance();
    ADD_FAILURE();
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.name(), "Broker not yet instantiated or already torn down. In cases where the Deployment is "
                        "short-lived, e.g. tests, do you have any unawaited async tasks outliving the Deployment? ");
  }
}

// Stands for the way out of the isolate. It answers each call with a new response from the
// factory, so a call that leaves succeeds too, and methods is what tells it from a local delivery.
class RecordingTransport final : public InternalBroker {
 public:
  std::vector<std::string> methods;
  toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef, ResponseFactory factory,
                                      std::optional<CallerContext>) override {
    methods.push_back(call->methodname());
    return toolkit::MakeFuture(AnyRef(factory()));
  }
};

// A client sends each call it builds once more only when nothing refers to it
// any longer; a call that a transport still holds is never sent again.
TEST(ClientCallTest, CallsStillHeldAreNeverSentAgain) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  struct Holding final : InternalBroker {
    std::vector<Ref<Call>> calls;
    toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef, ResponseFactory factory,
                                        std::optional<CallerContext>) override {
      calls.push_back(call);
      return toolkit::MakeFuture(AnyRef(factory()));
    }
  };
  auto transport = std::make_shared<Holding>();
  auto root = IsolateInternalBroker::Create(transport);
  // No broker is made for agent:elsewhere in this isolate, so calls to it go out through the
  // transport.
  Handle elsewhere;
  *elsewhere.mutable_interfaceid() = *EchoClient::unqualifiedInterfaceId();
  *elsewhere.mutable_providerid() = MakeAgentProvider("agent:elsewhere");
  EchoClient client(root->getOrCreateBroker(MakeAgentProvider("agent:caller")), elsewhere);
  ferrane_test::EchoRequest hello;
  hello.set_text("hello");
  // The braces send all three pings before the first one is awaited, so several calls are held at
  // the same time.
  for (auto sent : {client.ping(), client.ping(), client.ping()}) {
    toolkit::RunUntilComplete(sent);
  }
  toolkit::RunUntilComplete(client.echo(hello));
  ASSERT_EQ(transport->calls.size(), 4u);
  for (size_t i = 0; i < transport->calls.size(); ++i) {
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(transport->calls[i].sameAs(transport->calls[j]));
    EXPECT_EQ(transport->calls[i]->origin().agentid().id(), "agent:caller");
    EXPECT_EQ(transport->calls[i]->handle().providerid().agentid().id(), "agent:elsewhere");
  }
  EXPECT_EQ(transport->calls[2]->methodname(), "Ping");
  EXPECT_EQ(transport->calls[3]->methodname(), "Echo");
  // Released, a call goes out again exactly as a new one would.
  Ref<Call> fresh = client.createCall("Ping");
  // A sent call carries the agent id of its sender, so the call built by hand needs it too before
  // the two can be equal.
  fresh.mutate()->mutable_origin()->mutable_agentid()->set_id("agent:caller");
  for (int round = 0; round < 3; ++round) {
    // Clearing drops the transport's references, so the client may use its call again. Equality
    // with fresh then shows that nothing from an earlier round is left in it.
    transport->calls.clear();
    toolkit::RunUntilComplete(client.ping());
    ASSERT_EQ(transport->calls.size(), 1u);
    EXPECT_TRUE(MessageEquals(*transport->calls[0], *fresh)) << TextForm(*transport->calls[0]);
  }
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

// The two sets are independent: an agent may be in both, as in the test below, where it is added
// to alive without being removed from suspended.
class Liveness final : public AgentLiveness {
 public:
  std::set<std::string> alive, suspended;
  bool isAgentAlive(const AgentId& a) const override { return alive.count(a.id()) != 0; }
  bool isAgentSuspended(const AgentId& a) const override { return suspended.count(a.id()) != 0; }
};

TEST(LifetimeBrokerTest, CallsToAgentsThatAreNotAdmittedGoToTheTransport) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto transport = std::make_shared<RecordingTransport>();
  auto broker = LifetimeControlIsolateInternalBroker::Create(transport);
  auto liveness = std::make_shared<Liveness>();
  broker->setLiveness(liveness);
  auto impl = std::make_shared<EchoImpl>();
  auto agent = broker->getOrCreateBroker(MakeAgentProvider("agent:echo"));
  auto caller = broker->getOrCreateBroker(MakeAgentProvider("agent:caller"));
  Handle handle = UnwrapHandle(*agent->registerInstance(EchoDescriptor::instance(), impl));

  auto notAdmitted = EchoClient(caller, handle).ping();
  // The sets change between sends while nothing runs until the end. The expected split, two pings
  // to the transport and two to impl, holds because admission is decided when a call is sent;
  // decided at delivery, every call would find the agent alive.
  liveness->suspended.insert("agent:echo");
  CallerContext lifecycle;
  lifecycle.mutableExtension(extension_423337622)->mutable_agentid()->set_id("agent:echo");
  auto admittedWhileSuspended = EchoClient(caller, handle).ping(lifecycle);
  auto suspendedPlain = EchoClient(caller, handle).ping();
  liveness->alive.insert("agent:echo");
  auto alive = EchoClient(caller, handle).ping();
  isolate.runUntilIdle();
  EXPECT_EQ(transport->methods, (std::vector<std::string>{"Ping", "Ping"}));
  EXPECT_EQ(impl->log, (std::vector<std::string>{"Ping", "Ping"}));
  EXPECT_TRUE(alive.hasValue());
  EXPECT_TRUE(notAdmitted.hasValue());
  // Create gives back the root registered for the isolate, even though that one is of the
  // lifetime-control kind and a plain one was asked for.
  EXPECT_EQ(IsolateInternalBroker::Create(nullptr).get(), broker.get());  // the registered root is reused
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  // Now a plain root is registered. The lifetime-control Create cannot hand it out as its own
  // type, so it throws a TypeError.
  IsolateInternalBroker::Create(nullptr);
  EXPECT_THROW(LifetimeControlIsolateInternalBroker::Create(nullptr), toolkit::TypeError);
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

}  // namespace
}  // namespace ferrane::testing
