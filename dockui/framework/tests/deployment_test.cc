/*
 * Starts whole deployments in one isolate and checks the order of lifecycle events, the log lines,
 * the exported handles and the errors. A test builds a TestDeployment, starts it through run()
 * when it needs the root or attempt() when it inspects the future, and then reads the deployment's
 * journal and the captured log. The manifest accessor and the isolate brokers are shared by
 * successive deployments, so tests that start several either clear them in between or check what
 * the earlier start left behind.
 */
#include "dockui/framework/deployment.h"

#include <gtest/gtest.h>

#include "dockui/framework/testing/deployment_fixture.h"
#include "ferrane/sidechannel.pb.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace ferrane::testing {
namespace {

using toolkit::testing::FakeNativeHost;
using toolkit::testing::HostReply;

// Must equal the id in the manifest the fixture builds, because the expected log lines and
// listener entries are put together from it and AccessManifest().id() is compared with it.
constexpr char kId[] = "deployment:test/default-isolate";

// Looks the extension up by name in the file that declares AgentLifecycleContext.
// FindExtensionByName gives null for an unknown name, so a renamed extension shows up at run time
// and not as a build error.
const google::protobuf::FieldDescriptor* LifecycleContextExtension() {
  return AgentLifecycleContext::descriptor()->file()->FindExtensionByName("extension_423337622");
}

// State("RUNNING") gives "INFO Id: deployment:test/default-isolate, State: RUNNING", the whole
// line as logged, level included.
std::string State(const std::string& state) { return std::string("INFO Id: ") + kId + ", State: " + state; }

// Three local agents (a with two callbacks, two listeners) in lifecycle order.
std::vector<TestAgent> ThreeAgents() {
  // The one callback here is the third of the deployment, so its INIT comes after both of
  // agent:a's and its DISPOSE before them.
  TestAgent b{"agent:b", {{"<generated-qualifier-2>"}}};
  b.listener = true;
  // The third value makes agent:c the one that offers Echo, which is why echo handles name it. It
  // has no callbacks, so it appears in the journal only as a listener.
  TestAgent c{"agent:c", {}, true};
  c.listener = true;
  // The order is part of the contract: tests change agents[0], agents[1] and agents[2] by
  // position, and the expected journals follow it.
  return {{"agent:a", {{"<generated-qualifier-0>"}, {"<generated-qualifier-1>"}}}, b, c};
}

class DeploymentStartTest : public DeploymentTest {
 protected:
  // Hands back the root itself and drops the future, so it suits starts that are expected to
  // succeed.
  std::shared_ptr<RootEnvironment> run(TestDeployment& deployment, FerraneMainOptions options = {}) {
    return toolkit::RunUntilComplete(deployment.ferraneMain(std::move(options)));
  }
  // Keeps the future, so the caller can pass a failed start to failure() and read its error.
  toolkit::Future<std::shared_ptr<RootEnvironment>> attempt(TestDeployment& deployment,
                                                            FerraneMainOptions options = {}) {
    auto started = deployment.ferraneMain(std::move(options));
    // Drains the queued work first; otherwise the future could still be pending when the caller
    // inspects it.
    isolate_.runUntilIdle();
    return started;
  }
};

// Follows one deployment through its whole life: start-up, a call to an agent, disposal, and a
// call that comes too late.
TEST_F(DeploymentStartTest, StartUpAnnouncesItsStatesToTheListenersAndDisposalTearsDownLastFirst) {
  TestDeployment deployment(ThreeAgents());
  auto root = run(deployment);
  // STARTING is logged without a notification line, since listeners are told only of INITIALIZING
  // and RUNNING. The count of 2 stands for agent:b and agent:c.
  EXPECT_EQ(logLines("deployment"),
            (std::vector<std::string>{State("STARTING"), State("INITIALIZING"), "INFO Notifying 2 state listeners.",
                                      State("RUNNING"), "INFO Notifying 2 state listeners."}));
  // Both listeners hear INITIALIZING before the first callback runs and RUNNING only after the
  // last, which gives 2 + 3 + 2 = 7 entries.
  EXPECT_EQ(deployment.journal.entries,
            (std::vector<std::string>{"listener agent:b INITIALIZING " + std::string(kId),
                                      "listener agent:c INITIALIZING " + std::string(kId),
                                      "INIT agent:a/<generated-qualifier-0>", "INIT agent:a/<generated-qualifier-1>",
                                      "INIT agent:b/<generated-qualifier-2>",
                                      "listener agent:b RUNNING " + std::string(kId),
                                      "listener agent:c RUNNING " + std::string(kId)}));
  EXPECT_TRUE(logLines("core/lifecycle").empty());
  EXPECT_TRUE(HasManifestAccessor());
  EXPECT_EQ(AccessManifest().id(), kId);

  // The agents take calls; the root's broker is the isolate's own provider.
  ferrane_test::EchoClient echo(root->broker());
  // The handle leads to agent:c because that is the only agent in the list that offers Echo.
  EXPECT_EQ(echo.handle().providerid().agentid().id(), "agent:c");
  EXPECT_EQ(echo.handle().providerid().isolateid().language(), LANG_VANTLE);
  auto pinged = echo.ping();
  isolate_.runUntilIdle();
  EXPECT_TRUE(pinged.hasValue());

  // Emptied so that the comparisons below see only what disposal writes.
  deployment.journal.entries.clear();
  logs_->clear();
  toolkit::RunUntilComplete(root->dispose());
  // The callbacks go in reverse, 2, 1, 0, while the listeners keep their start-up order. DISPOSING
  // is announced before the first callback and STOPPING after the last.
  EXPECT_EQ(deployment.journal.entries,
            (std::vector<std::string>{"listener agent:b DISPOSING " + std::string(kId),
                                      "listener agent:c DISPOSING " + std::string(kId),
                                      "DISPOSE agent:b/<generated-qualifier-2>",
                                      "DISPOSE agent:a/<generated-qualifier-1>",
                                      "DISPOSE agent:a/<generated-qualifier-0>",
                                      "listener agent:b STOPPING " + std::string(kId),
                                      "listener agent:c STOPPING " + std::string(kId)}));
  EXPECT_EQ(logLines("deployment"),
            (std::vector<std::string>{State("DISPOSING"), "INFO Notifying 2 state listeners.", State("STOPPING"),
                                      "INFO Notifying 2 state listeners."}));
  EXPECT_FALSE(HasManifestAccessor());
  // The client was made before disposal and still holds the old broker, so the call completes with
  // an INTERNAL error instead of reaching agent:c.
  auto afterwards = echo.ping();
  isolate_.runUntilIdle();
  EXPECT_EQ(toolkit::ErrorAs<StatusException>(failure(afterwards).error)->code(), util::task::INTERNAL);
}

TEST_F(DeploymentStartTest, AnEmbeddedManifestMadeByProtocGzipAndBase64IsDecodedOnceAndReadAnewEachTime) {
  TestDeployment deployment(ThreeAgents());
  // Parsed before manifestBytes is overwritten below, because it is the reference that both later
  // reads are compared with.
  DeploymentManifest source = DeploymentManifestFromBuffer(deployment.manifestBytes);
  // The text form goes through protoc, gzip and base64 in turn. The -n option keeps name and time
  // out of the gzip header, and -w0 keeps the base64 text on one line.
  deployment.useEmbeddedText(RunShell(std::string(FERRANE_PROTOC) +
                                          " --encode=ferrane.DeploymentManifest -I" FERRANE_PROTO_ROOT
                                          " -I" FERRANE_PROTOBUF_INCLUDE
                                          " ferrane/manifest.proto | gzip -c -n | base64 -w0",
                                      source.DebugString()));
  // Replaced so that a start-up still reading the plain bytes could not find this manifest.
  deployment.manifestBytes = "not used";
  run(deployment);
  // Entries 0 and 1 are the two INITIALIZING notices, so the three INIT entries sit at 2, 3 and 4.
  EXPECT_EQ(deployment.journal.entries.at(2), "INIT agent:a/<generated-qualifier-0>");
  EXPECT_EQ(deployment.journal.entries.at(4), "INIT agent:b/<generated-qualifier-2>");
  EXPECT_GE(deployment.manifestReads, 4);  // every announcement and sequence reads it anew
  DeploymentManifest first = deployment.manifest();
  DeploymentManifest second = deployment.manifest();
  EXPECT_TRUE(MessageEquals(first, source));
  EXPECT_TRUE(MessageEquals(first, second));
}

TEST_F(DeploymentStartTest, ACorruptManifestFailsStartUpWithAClearError) {
  // Each case breaks a different layer. The two 0xff bytes form a varint that never ends, so
  // protobuf parsing fails and the message reports 2 bytes; "%%%" is already refused by the base64
  // step, before there are bytes to parse.
  struct Case {
    std::string name;
    std::function<void(TestDeployment&)> corrupt;
    std::string error;
  } cases[] = {
      {"bytes", [](TestDeployment& d) { d.manifestBytes = "\xff\xff"; },
       "FormatException: The deployment manifest (2 bytes) does not parse as ferrane.DeploymentManifest"},
      {"base64", [](TestDeployment& d) { d.useEmbeddedText("%%%"); },
       "FormatException: The embedded data is not base64 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDeployment deployment(ThreeAgents());
    c.corrupt(deployment);
    auto started = attempt(deployment);
    EXPECT_EQ(failure(started).text(), c.error);
    // Start-up fails before any listener or callback is called.
    EXPECT_TRUE(deployment.journal.entries.empty());
    // The accessor is shared, so it is cleared to keep one case from leaving it to the next.
    ClearManifestAccessor();
  }
}

TEST_F(DeploymentStartTest, AFailingInitStopsStartUpAndRunningIsNeverAnnounced) {
  std::vector<TestAgent> agents = ThreeAgents();
  // Picks the middle one of the three callbacks, so that one before it must run and one after it
  // must not.
  agents[0].callbacks[1].failInit = true;
  TestDeployment deployment(agents);
  auto started = attempt(deployment);
  const auto* error = toolkit::ErrorAs<StatusException>(failure(started).error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), util::task::ABORTED);
  EXPECT_EQ(error->message(), "init of agent:a/<generated-qualifier-1> failed");
  // The failing callback has its own entry because it was called, but agent:b's INIT is absent:
  // callbacks run one after another and the first failure ends the sequence.
  EXPECT_EQ(deployment.journal.entries,
            (std::vector<std::string>{"listener agent:b INITIALIZING " + std::string(kId),
                                      "listener agent:c INITIALIZING " + std::string(kId),
                                      "INIT agent:a/<generated-qualifier-0>",
                                      "INIT agent:a/<generated-qualifier-1>"}));
  EXPECT_EQ(logLines("deployment"),
            (std::vector<std::string>{State("STARTING"), State("INITIALIZING"), "INFO Notifying 2 state listeners."}));
}

TEST_F(DeploymentStartTest, AFailingListenerFailsTheAnnouncementAfterEveryListenerHeardIt) {
  std::vector<TestAgent> agents = ThreeAgents();
  // agents[1] is agent:b, the first listener to be told, so agent:c's entry shows that the round
  // goes on after a failure.
  agents[1].failListener = true;
  TestDeployment deployment(agents);
  auto started = attempt(deployment);
  // The listener's StateError arrives as a StatusException that carries the error's text, type
  // name included, as its message.
  EXPECT_EQ(toolkit::ErrorAs<StatusException>(failure(started).error)->message(),
            "StateError: listener agent:b failed");
  // There are no INIT entries: the failed INITIALIZING announcement stops start-up before the
  // first callback.
  EXPECT_EQ(deployment.journal.entries,
            (std::vector<std::string>{"listener agent:b INITIALIZING " + std::string(kId),
                                      "listener agent:c INITIALIZING " + std::string(kId)}));
}

TEST_F(DeploymentStartTest, OptionConflictsAndAMissingGroupGiveTheirExactErrors) {
  // The group is the one the deployment's manifest is built with, and transportMade records how
  // far start-up got: false means the options were refused before a transport existed.
  struct Case {
    std::string name;
    FerraneMainOptions options;
    std::string group;
    std::string error;
    bool transportMade;
  };
  // Leaves callLifecycleHandlers at its default of true, which is the value quoted at the end of
  // the expected error.
  FerraneMainOptions lifetime;
  lifetime.enableLifetimeControl = true;
  // Switches the handlers off so that the first conflict no longer applies and the check on scopes
  // is reached.
  FerraneMainOptions lifetimeScopes = lifetime;
  lifetimeScopes.callLifecycleHandlers = false;
  lifetimeScopes.enableScopes = true;
  FerraneMainOptions other;
  other.isolateId = "other-isolate";
  FerraneMainOptions scopes;
  scopes.enableScopes = true;
  scopes.callLifecycleHandlers = false;
  // Goes one check further than the options it copies: with a root id present, the missing service
  // list becomes the error.
  FerraneMainOptions scopesWithoutServices = scopes;
  scopesWithoutServices.rootEnvironmentId.emplace().add_environmentid(3);
  // The two missing-group cases mirror each other. In one the manifest has only group "a" while
  // the options keep the default isolate id; in the other the manifest has default-isolate while
  // the options ask for other-isolate.
  Case cases[] = {
      {"lifetime control with lifecycle handlers", lifetime, "default-isolate",
       "ArgumentError (callLifecycleHandlers): Lifetime control should not be used alongside calling lifecycle "
       "handlers during environment setup.: true",
       false},
      {"lifetime control with scopes", lifetimeScopes, "default-isolate",
       "ArgumentError (enableScopes): Lifetime control is not compatible with hierarchical Ferrane Environments",
       false},
      {"no default group", {}, "a", "ArgumentError (Missing allocation for isolate: default-isolate): Must not be null",
       true},
      {"no group of the named isolate", other, "default-isolate",
       "ArgumentError (Missing allocation for isolate: other-isolate): Must not be null", true},
      {"scopes without root id", scopes, "default-isolate", "NullValueError: enableScopes needs a rootEnvironmentId",
       true},
      {"scopes without services", scopesWithoutServices, "default-isolate",
       "NullValueError: enableScopes needs rootScopedPlatformServices", true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDeployment deployment(ThreeAgents(), c.group);
    auto started = attempt(deployment, c.options);
    EXPECT_EQ(failure(started).text(), c.error);
    // The first two cases must fail before the transport is made, the other four after it.
    EXPECT_EQ(deployment.transport != nullptr, c.transportMade);
    EXPECT_THROW(IsolateInternalBroker::Instance(), toolkit::ArgumentError);  // no root broker was made
    EXPECT_TRUE(deployment.journal.entries.empty());
    ClearManifestAccessor();
    // Unsets both broker ids the cases can use, the empty one and the path 3, whichever case has
    // just run, so that the next start meets no leftover.
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(EnvironmentId());
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(*scopesWithoutServices.rootEnvironmentId);
  }
}

TEST_F(DeploymentStartTest, OptionsThatSkipInitializationOrAgentsStartQuietly) {
  {
    SCOPED_TRACE("lifetime control without lifecycle handlers");
    TestDeployment deployment(ThreeAgents());
    FerraneMainOptions options;
    options.enableLifetimeControl = true;
    options.callLifecycleHandlers = false;
    auto root = run(deployment, options);
    // With lifetime control on, start-up does not register the agents of the group, so even the
    // local agent:a has no broker.
    EXPECT_THROW(IsolateInternalBroker::Instance()->getBroker(MakeAgentProvider("agent:a").agentid()),
                 StatusException);  // nothing registered
    // Constructing the client is the check: the agent manager's interface must resolve through the
    // root's broker even though no agent is registered.
    EXPECT_NO_THROW(IsolateAgentManagerServiceClient(root->broker()));
    EXPECT_EQ(logLines("deployment"), std::vector<std::string>{State("STARTING")});
    toolkit::RunUntilComplete(root->dispose());  // no disposer: nothing announced
    EXPECT_EQ(logLines("deployment"), std::vector<std::string>{State("STARTING")});
  }
  // The next block compares the whole log with a single line, so the lines of this one have to go
  // first.
  logs_->clear();
  ClearManifestAccessor();
  {
    SCOPED_TRACE("skipped initialization");
    TestDeployment deployment(ThreeAgents());
    FerraneMainOptions options;
    // Skips only the initialization; the teardown is still attached to the root, as the disposal
    // below shows.
    options.testOnlySkipInit = true;
    auto root = run(deployment, options);
    EXPECT_EQ(logLines("deployment"), std::vector<std::string>{State("STARTING")});
    EXPECT_TRUE(deployment.journal.entries.empty());
    toolkit::RunUntilComplete(root->dispose());  // the disposer runs the teardown sequence
    // Two DISPOSING notices come first, so index 2 is the first callback to be torn down, the last
    // one in start-up order.
    EXPECT_EQ(deployment.journal.entries.at(2), "DISPOSE agent:b/<generated-qualifier-2>");
  }
}

TEST_F(DeploymentStartTest, ExportsNameTheirProviderByWhereTheAgentRuns) {
  std::vector<TestAgent> agents = ThreeAgents();
  agents[2].local = false;  // agent:c: Echo (no collection) and a listener (in a collection)
  TestDeployment deployment(agents);
  // "host.WebViews" is exported without belonging to any of the agents, which gives a third kind
  // of handle besides those of local and distant agents.
  DeploymentManifest manifest = BuildManifest(agents, "default-isolate", {"host.WebViews"});
  // agent:c runs in the isolate "a", whose group comes first.
  AgentGroup* other = manifest.mutable_isolateallocation()->add_agentgroup();
  other->set_id("a");
  other->add_agentid()->set_id("agent:c");
  // The added group stands at index 1 until this swap. With "a" in front, start-up has to find its
  // own group by id and cannot just take the first.
  manifest.mutable_isolateallocation()->mutable_agentgroup()->SwapElements(0, 1);
  deployment.manifestBytes = manifest.SerializeAsString();
  deployment.extensions = {LifecycleContextExtension()};
  FerraneMainOptions options;
  options.testOnlySkipInit = true;
  // Gives the root a path of its own, so that a handle addressed by environment can be told from
  // one without an address.
  options.rootEnvironmentId.emplace().add_environmentid(4);
  auto root = run(deployment, options);

  // Echo is in no collection and its agent runs elsewhere, so the handle names the root's
  // environment, 4, and no provider.
  Handle echo = root->resolver().resolveExportedInterface(*ferrane_test::EchoClient::unqualifiedInterfaceId());
  EXPECT_FALSE(echo.has_providerid());
  EXPECT_EQ(echo.environmentid().environmentid(0), 4u);
  auto listeners = root->resolver().resolveExportedInterfaceSet(
      *deployment::DeploymentLifecycleListenerClient::unqualifiedInterfaceId());
  // Members of a collection do name their agent. The local agent:b also carries its isolate, while
  // agent:c is left without one because it runs in another.
  ASSERT_EQ(listeners.size(), 2u);
  EXPECT_EQ(listeners[0].providerid().isolateid().id(), "default-isolate");
  EXPECT_EQ(listeners[1].providerid().agentid().id(), "agent:c");
  EXPECT_FALSE(listeners[1].providerid().has_isolateid());
  Handle host = root->resolver().resolveExportedInterface(*MakeInterfaceId("host.WebViews"));
  // Compares the whole message, so a provider or an environment id on the host's handle would fail
  // the test, although the root has the path 4.
  EXPECT_TRUE(MessageEquals(host, [] {
    Handle h;
    h.mutable_interfaceid()->set_id("host.WebViews");
    return h;
  }()));
  EXPECT_TRUE(ferraneProtoExtensionRegistry().contains(LifecycleContextExtension()));
  // Only the agents of this isolate's group are registered.
  EXPECT_NO_THROW(IsolateInternalBroker::Instance()->getBroker(MakeAgentProvider("agent:b").agentid()));
  EXPECT_THROW(IsolateInternalBroker::Instance()->getBroker(MakeAgentProvider("agent:c").agentid()), StatusException);
}

// The announcement step runs even with nobody to tell, and logs a count of 0 for each state.
TEST_F(DeploymentStartTest, WithoutListenersEachAnnouncementNotifiesNobody) {
  TestDeployment deployment({{"agent:a", {{"q"}}}});
  run(deployment);
  EXPECT_EQ(logLines("deployment"),
            (std::vector<std::string>{State("STARTING"), State("INITIALIZING"), "INFO Notifying 0 state listeners.",
                                      State("RUNNING"), "INFO Notifying 0 state listeners."}));
}

TEST_F(DeploymentStartTest, TheEmbedderCallbackGetsASecondRootOverTheSameBroker) {
  TestDeployment deployment(ThreeAgents());
  std::shared_ptr<RootEnvironment> seen;
  FerraneMainOptions options;
  // Keeps the environment beyond the callback for the checks below, and returns a completed future
  // so that start-up is not held up.
  options.embedderCallback = [&](std::shared_ptr<RootEnvironment> environment) {
    seen = environment;
    return toolkit::MakeFuture();
  };
  auto root = run(deployment, options);
  ASSERT_NE(seen, nullptr);
  EXPECT_NE(seen, root);
  // The two roots differ as objects but share one broker, so agents are reachable through either.
  EXPECT_EQ(seen->broker(), root->broker());
  EXPECT_TRUE(seen->environmentId().environmentid().empty());
}

TEST_F(DeploymentStartTest, ASecondStartUpTearsDownTheFirst) {
  TestDeployment first(ThreeAgents());
  auto firstRoot = run(first);
  // Made before the second start so that it stays bound to the first deployment's broker.
  ferrane_test::EchoClient firstClient(firstRoot->broker());

  TestDeployment second(ThreeAgents());
  DeploymentManifest renamed = DeploymentManifestFromBuffer(second.manifestBytes);
  // A different id makes the accessor check below meaningful; with equal ids it could not tell
  // which deployment's manifest is read.
  renamed.set_id("deployment:second");
  second.manifestBytes = renamed.SerializeAsString();
  auto secondRoot = run(second);
  // Two INITIALIZING notices, three INITs and two RUNNING notices: 7 entries, the same as for a
  // first start.
  EXPECT_EQ(second.journal.entries.size(), 7u);  // its own full start-up

  auto stale = firstClient.ping();
  isolate_.runUntilIdle();
  const auto* error = toolkit::ErrorAs<StatusException>(failure(stale).error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), util::task::INTERNAL);
  // rfind with position 0 is a prefix test, so the rest of the message may vary.
  EXPECT_EQ(error->message().rfind("Access to an IsolateInternalBroker that is no longer valid.", 0), 0u);
  EXPECT_EQ(AccessManifest().id(), kId);  // the first deployment's accessor stays
  auto fresh = ferrane_test::EchoClient(secondRoot->broker()).ping();
  isolate_.runUntilIdle();
  EXPECT_TRUE(fresh.hasValue());
}

// The counterpart of the test above: with the handlers off, the second start does not get past the
// first one's exports and fails with INTERNAL.
TEST_F(DeploymentStartTest, WithoutLifecycleHandlersASecondStartUpMeetsTheFirstsExports) {
  FerraneMainOptions options;
  options.callLifecycleHandlers = false;
  TestDeployment first(ThreeAgents());
  run(first, options);
  TestDeployment second(ThreeAgents());
  auto started = attempt(second, options);
  const auto* error = toolkit::ErrorAs<StatusException>(failure(started).error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), util::task::INTERNAL);
  EXPECT_EQ(error->message().rfind("Failed to export interface", 0), 0u);
}

TEST_F(DeploymentStartTest, TheHostReachesARunningDeploymentOverTheBrokerChannel) {
  FakeNativeHost host;
  // The response travels back as a separate call to the host, so the fake needs an answer ready
  // for it before the request is sent.
  host.answerMethod("ferrane/mc_broker", "receiveResponse", HostReply::Success());
  TestDeployment deployment(ThreeAgents());
  run(deployment);
  Call call;
  // The host has no client object, so the handle is filled in by hand with the interface and the
  // agent that provides it.
  call.mutable_handle()->mutable_interfaceid()->set_id("ferrane_test.Echo");
  *call.mutable_handle()->mutable_providerid() = MakeAgentProvider("agent:c");
  call.set_methodname("Echo");
  ferrane_test::EchoRequest request;
  request.set_text("from host");
  // Kept in locals because the map below takes begin() and end() from each; serializing twice in
  // place would pair iterators of two different strings.
  std::string callBytes = call.SerializeAsString();
  std::string requestBytes = PackRequest(request).SerializeAsString();
  auto sent = host.invokeMethod("ferrane/mc_broker", "sendRequest",
                                toolkit::EncodableMap{{"call", toolkit::Bytes(callBytes.begin(), callBytes.end())},
                                                      {"request", toolkit::Bytes(requestBytes.begin(), requestBytes.end())}});
  isolate_.runUntilIdle();
  // This reply only says that the request was accepted; the echoed text comes through
  // receiveResponse.
  EXPECT_TRUE(sent.value().success);
  auto calls = host.calls("ferrane/mc_broker");
  ASSERT_EQ(calls.size(), 1u);
  // The reference points into the local list of calls, which has to stay alive while the bytes are
  // parsed.
  const toolkit::Bytes& bytes = calls[0].arguments.find("response")->as<toolkit::Bytes>();
  Response response;
  ASSERT_TRUE(response.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  ferrane_test::EchoResponse echoed;
  // UnpackTo returns false when the payload holds another message type, so this also checks the
  // type of the answer.
  ASSERT_TRUE(response.payload().UnpackTo(&echoed));
  EXPECT_EQ(echoed.text(), "from host");
}

}  // namespace
}  // namespace ferrane::testing
