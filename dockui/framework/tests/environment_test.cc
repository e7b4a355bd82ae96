/*
 * Tests environments nested below a root, and the root's own disposal. The first fixture starts a
 * deployment with scopes and sends create and shutdown requests to the environment manager through
 * the root's broker, as a client would; the results are then read from the root's tree of children
 * and from the brokers registered by environment path. Those registrations are shared between
 * tests, so the fixture removes them by path at the end. The second group of tests builds a root
 * directly, without a deployment.
 */
#include "dockui/framework/environment.h"

#include <gtest/gtest.h>

#include "dockui/framework/testing/deployment_fixture.h"

namespace ferrane::testing {
namespace {

// Builds an id from the outside in: Path({1, 2}) is environment 2 inside environment 1. The paths
// of children do not begin with the root's own number, 9.
EnvironmentId Path(std::initializer_list<uint64_t> numbers) {
  EnvironmentId id;
  for (uint64_t n : numbers) id.add_environmentid(n);
  return id;
}

class EnvironmentTest : public DeploymentTest {
 protected:
  void SetUp() override {
    DeploymentTest::SetUp();
    // Listed in the manifest but not run in this isolate, so a child environment can export it
    // without starting it.
    TestAgent elsewhere{"agent:elsewhere", {{"q"}}};
    elsewhere.local = false;
    TestAgent missing{"agent:missing", {}};
    // Runs in this isolate but cannot be built, which makes creating an environment with it fail.
    missing.hasFactory = false;
    deployment_ = std::make_unique<TestDeployment>(
        std::vector<TestAgent>{{"agent:a", {{"q"}}, true}, elsewhere, missing});
    FerraneMainOptions options;
    options.callLifecycleHandlers = false;
    // Scopes need both a root id and a list of root services; start-up fails if either is missing.
    options.enableScopes = true;
    options.rootEnvironmentId = Path({9});
    InterfaceId platform;
    platform.set_id("host.Platform");
    options.rootScopedPlatformServices = std::vector<InterfaceId>{platform};
    root_ = toolkit::RunUntilComplete(deployment_->ferraneMain(options));
    // Names the manager of default-isolate explicitly, so the requests go to that isolate's
    // provider.
    Handle handle;
    *handle.mutable_interfaceid() = *EnvironmentManagerServiceClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = EnvironmentManagerProvider(MakeIsolateId("default-isolate"));
    manager_.emplace(root_->broker(), handle);
  }
  void TearDown() override {
    // Covers the paths used by the tests, whether or not the current one created them. A test that
    // uses another path has to add it here, or its broker could be left for the next test.
    for (uint64_t id : {1, 2, 7}) IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(Path({id}));
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(Path({1, 2}));
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(Path({9}));
    DeploymentTest::TearDown();
  }

  // Runs the isolate until idle before returning, so callers can look at the result directly. The
  // agents and services are sent as plain ids.
  toolkit::Future<Ref<google::protobuf::Empty>> create(const EnvironmentId& id,
                                                       const std::vector<std::string>& agents = {},
                                                       const std::vector<std::string>& services = {}) {
    InternalCreateChildEnvironmentRequest request;
    *request.mutable_environmentid() = id;
    for (const auto& a : agents) request.add_agentids()->set_id(a);
    for (const auto& s : services) request.add_providedplatformservices()->set_id(s);
    auto result = manager_->createChildEnvironment(request);
    isolate_.runUntilIdle();
    return result;
  }
  toolkit::Future<Ref<google::protobuf::Empty>> shutdown(const EnvironmentId& id) {
    InternalShutdownChildEnvironmentRequest request;
    *request.mutable_environmentid() = id;
    auto result = manager_->shutdownChildEnvironment(request);
    isolate_.runUntilIdle();
    return result;
  }
  // Gives "CODE: message", so that one comparison covers both. An error of another type comes back
  // as readable text, which fails the comparison without a null access.
  std::string errorOf(const toolkit::Future<Ref<google::protobuf::Empty>>& f) {
    const auto* e = toolkit::ErrorAs<StatusException>(failure(f).error);
    if (e == nullptr) return "not a status error: " + f.error().text();
    return util::task::Code_Name(e->code()) + ": " + e->message();
  }

  std::unique_ptr<TestDeployment> deployment_;
  // Held for the whole test, because the children are inspected through it.
  std::shared_ptr<RootEnvironment> root_;
  std::optional<EnvironmentManagerServiceClient> manager_;
};

// Builds 1 and then 1/2, is refused when removing 1 too early, and succeeds in the order 1/2, then
// 1.
TEST_F(EnvironmentTest, ChildrenAreCreatedUnderExistingParentsAndShutDownInnermostFirst) {
  EXPECT_TRUE(create(Path({1})).hasValue());
  EXPECT_TRUE(create(Path({1, 2})).hasValue());
  // Holds its own reference, so disposed() can still be read after the root has dropped the child.
  std::shared_ptr<Environment> one = root_->children()->at(1);
  EXPECT_EQ(one->children()->count(2), 1u);

  auto refused = shutdown(Path({1}));
  EXPECT_EQ(errorOf(refused), "INVALID_ARGUMENT: Shutdown of environment with id: environmentId: 1 did not complete "
                              "as it contains active child environments.");
  // A refused shutdown must change nothing: the environment stays usable and stays in its parent's
  // map.
  EXPECT_FALSE(one->disposed());
  EXPECT_EQ(root_->children()->count(1), 1u);

  std::shared_ptr<Environment> two = one->children()->at(2);
  EXPECT_TRUE(shutdown(Path({1, 2})).hasValue());
  EXPECT_TRUE(two->disposed());
  EXPECT_TRUE(shutdown(Path({1})).hasValue());
  EXPECT_TRUE(one->disposed());
  EXPECT_TRUE(root_->children()->empty());
  EXPECT_THROW(IsolateInternalBroker::InstanceWithId(Path({1})), toolkit::ArgumentError);  // torn down
}

TEST_F(EnvironmentTest, BadCreateAndShutdownRequestsGiveTheirErrors) {
  // Environment 1 does not exist yet, so 1/2 has nowhere to go; parents are not created along the
  // way.
  EXPECT_EQ(errorOf(create(Path({1, 2}))),
            "INVALID_ARGUMENT: Could not create an environment with id: environmentId: 1 environmentId: 2 because "
            "its direct parent does not exist.");
  // An empty id has no parent at all. It prints as nothing, which leaves the two spaces in the
  // expected message.
  EXPECT_EQ(errorOf(create(EnvironmentId())),
            "INVALID_ARGUMENT: Could not create an environment with id:  because its direct parent does not exist.");
  EXPECT_TRUE(create(Path({1})).hasValue());
  // The refusal comes from the broker registry, whose ArgumentError is passed on as the text of an
  // INVALID_ARGUMENT status.
  EXPECT_EQ(errorOf(create(Path({1}))),
            "INVALID_ARGUMENT: ArgumentError: Attempted to create a second broker for the environment: "
            "environmentId: 1");
  EXPECT_EQ(errorOf(shutdown(Path({7}))),
            "INVALID_ARGUMENT: Could not shutdown the environment with id: environmentId: 7 because it does not "
            "exist.");
  // The empty id is accepted for shutdown although create refuses it.
  EXPECT_TRUE(shutdown(EnvironmentId()).hasValue());
}

TEST_F(EnvironmentTest, AChildExportsItsServicesAndAgentsAndStartsTheLocalOnes) {
  ASSERT_TRUE(create(Path({1}), {"agent:a", "agent:elsewhere"}, {"host.Service"}).hasValue());
  auto child = IsolateInternalBroker::InstanceWithId(Path({1}));

  // A service of the host belongs to no agent, so its handle carries the child's path and no
  // provider.
  Handle service = child->resolveExportedInterface(*MakeInterfaceId("host.Service"));
  EXPECT_TRUE(MessageEquals(service.environmentid(), Path({1})));
  EXPECT_FALSE(service.has_providerid());
  Handle echo = child->resolveExportedInterface(*ferrane_test::EchoClient::unqualifiedInterfaceId());
  EXPECT_EQ(echo.providerid().agentid().id(), "agent:a");
  EXPECT_EQ(echo.providerid().isolateid().id(), "default-isolate");
  std::vector<Handle> callbacks = child->resolveExportedInterfaceSet(*LifecycleCallbackClient::unqualifiedInterfaceId());
  // Both agents contribute a callback, in the order of the request, so agent:a comes first and
  // agent:elsewhere second.
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_EQ(callbacks[1].providerid().agentid().id(), "agent:elsewhere");  // named by its collection
  EXPECT_FALSE(callbacks[1].providerid().has_isolateid());
  // The parent's exports stay visible.
  EXPECT_EQ(child->resolveExportedInterface(*MakeInterfaceId("host.Platform")).interfaceid().id(), "host.Platform");

  // The local agent runs in the child; no lifecycle event reached it.
  ferrane_test::EchoClient client(child->getOrCreateBroker(MakeAgentProvider("agent:caller")));
  ferrane_test::EchoRequest request;
  request.set_text("in child");
  auto answer = client.echo(request);
  isolate_.runUntilIdle();
  EXPECT_EQ(answer.value()->text(), "in child");
  EXPECT_TRUE(deployment_->journal.entries.empty());
  // Its callback is exported, but the agent itself was not started here and so has no broker in
  // the child.
  EXPECT_THROW(child->getBroker(MakeAgentProvider("agent:elsewhere").agentid()), StatusException);
}

// Creation is not undone on failure: the child's broker and the service exported before the agent
// failed are still there afterwards.
TEST_F(EnvironmentTest, ALocalAgentWithoutFactoryFailsCreationAfterTheExports) {
  auto result = create(Path({1}), {"agent:missing"}, {"host.Service"});
  ASSERT_TRUE(result.hasError());
  const auto* error = toolkit::ErrorAs<StatusException>(result.error().error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(), "NullValueError: No interface factory for the agent agent:missing");
  EXPECT_NO_THROW(IsolateInternalBroker::InstanceWithId(Path({1}))->resolveExportedInterface(
      *MakeInterfaceId("host.Service")));
}

// Separate from EnvironmentTest so that these tests do not go through its SetUp and can choose the
// root's disposer themselves.
class RootDisposalTest : public DeploymentTest {};

TEST_F(RootDisposalTest, DisposingTwiceFailsByWhetherTheFirstHasFinished) {
  // Sets up a broker and an accessor by hand, so that the checks at the end can show disposal
  // removing both.
  IsolateInternalBroker::Create(nullptr);
  SetManifestAccessor([] { return DeploymentManifest(); });
  auto root = RootEnvironment::frameworkOnlyDoNotUseOrElse(nullptr, Resolver{}, nullptr);
  auto first = root->dispose();
  // Comes before the isolate has run, while the first disposal is in progress. The third call
  // comes after it has finished and gets the other message.
  auto second = root->dispose();
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.hasValue());
  EXPECT_EQ(failure(second).text(), "StateError: Ferrane Environment is already in the process of being disposed.");
  auto third = root->dispose();
  isolate_.runUntilIdle();
  EXPECT_EQ(failure(third).text(), "StateError: Ferrane Environment is already disposed.");
  EXPECT_FALSE(HasManifestAccessor());  // the root's disposal empties it
  EXPECT_THROW(IsolateInternalBroker::Instance(), toolkit::ArgumentError);
}

TEST_F(RootDisposalTest, AFailingDisposerLeavesTheRootBeingDisposed) {
  auto root = RootEnvironment::frameworkOnlyDoNotUseOrElse(
      nullptr, Resolver{}, [](std::shared_ptr<RootEnvironment>) -> toolkit::Future<void> {
        return toolkit::Future<void>::Failed(toolkit::StateError("teardown failed"));
      });
  auto first = root->dispose();
  isolate_.runUntilIdle();
  EXPECT_EQ(failure(first).text(), "StateError: teardown failed");
  // After the failure the root stays between the two states: disposing is set and disposed is not,
  // so a further dispose() is refused and the teardown is not tried again.
  EXPECT_TRUE(root->disposing());
  EXPECT_FALSE(root->disposed());
  auto again = root->dispose();
  isolate_.runUntilIdle();
  EXPECT_EQ(failure(again).text(), "StateError: Ferrane Environment is already in the process of being disposed.");
}

}  // namespace
}  // namespace ferrane::testing
