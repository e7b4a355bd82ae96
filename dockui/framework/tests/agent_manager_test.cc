/*
 * Drives the agent manager service against a small test deployment and checks how loading,
 * starting, suspending and unloading move an agent between stopped, loaded and alive. Requests go
 * through the service client, while the resulting state is read from the liveness object of the
 * isolate's broker, so the two sides are checked against each other. start has to run before the
 * other helpers, and stop before start is called again, because the broker and the manifest
 * accessor are registered outside the fixture. Futures advance when the test runs the isolate.
 */
#include "dockui/framework/agent_manager.h"

#include <gtest/gtest.h>

#include "dockui/framework/testing/deployment_fixture.h"
#include "ferrane/sidechannel.pb.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace ferrane::testing {
namespace {

enum class Op { kLoad, kStart, kSuspend, kUnload };

AgentId Agent(const std::string& id) {
  AgentId out;
  out.set_id(id);
  return out;
}

class AgentManagerTest : public DeploymentTest {
 protected:
  void start() {
    // The flags are positional. For agent:nofactory they read echo, listener and failListener
    // false, local true, hasFactory false; agent:broken has hasFactory and failFactory true, so it
    // is known but its factory fails.
    deployment_ = std::make_unique<TestDeployment>(std::vector<TestAgent>{
        {"agent:a", {{"q"}}, true},
        {"agent:nofactory", {}, false, false, false, true, false},
        {"agent:broken", {}, false, false, false, true, true, true}});
    FerraneMainOptions options;
    options.enableLifetimeControl = true;
    options.callLifecycleHandlers = false;
    root_ = toolkit::RunUntilComplete(deployment_->ferraneMain(options));
    manager_.emplace(root_->broker());
  }
  void stop() {
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    ClearManifestAccessor();
    manager_.reset();
    root_.reset();
  }
  // Load and suspend act on the first agent alone; start and unload send the whole list in order.
  // The list must not be empty, because front() is read for every operation.
  toolkit::Future<Ref<google::protobuf::Empty>> apply(Op op, const std::vector<std::string>& agents) {
    AgentManagerRequest one;
    *one.mutable_agentid() = Agent(agents.front());
    MultiAgentManagerRequest many;
    for (const std::string& a : agents) *many.add_agentids() = Agent(a);
    switch (op) {
      case Op::kLoad: return manager_->loadAgent(one);
      case Op::kStart: return manager_->startAgents(many);
      case Op::kSuspend: return manager_->suspendAgent(one);
      default: return manager_->unloadAgents(many);
    }
  }
  // Alive is tested first, and "loaded" is what the liveness object calls suspended; an agent that
  // is neither counts as stopped. The cast gives null unless the isolate's broker has lifetime
  // control, which start asks for.
  std::string stateOf(const std::string& agent) {
    auto broker = std::dynamic_pointer_cast<LifetimeControlIsolateInternalBroker>(IsolateInternalBroker::Instance());
    if (broker->liveness()->isAgentAlive(Agent(agent))) return "alive";
    return broker->liveness()->isAgentSuspended(Agent(agent)) ? "loaded" : "stopped";
  }
  // Expects a stopped agent. For "stopped" it sends nothing and just confirms the state. A failed
  // ASSERT leaves this helper but not the calling test.
  void reach(const std::string& state) {
    if (state == "loaded") toolkit::RunUntilComplete(apply(Op::kLoad, {"agent:a"}));
    if (state == "alive") toolkit::RunUntilComplete(apply(Op::kStart, {"agent:a"}));
    ASSERT_EQ(stateOf("agent:a"), state);
  }

  std::unique_ptr<TestDeployment> deployment_;
  std::shared_ptr<RootEnvironment> root_;
  std::optional<IsolateAgentManagerServiceClient> manager_;
};

TEST_F(AgentManagerTest, TheAgentStateTableHolds) {
  const std::string a = "agent:a";
  struct Row {
    std::string from;
    Op op;
    std::string to;
    std::vector<std::string> logs;
  } rows[] = {
      {"stopped", Op::kLoad, "loaded", {}},
      {"stopped", Op::kStart, "alive", {}},
      {"stopped", Op::kSuspend, "stopped", {"INFO A request to suspend " + a + " was made but the agent is already stopped."}},
      {"stopped", Op::kUnload, "stopped", {"INFO A request to unload " + a + " was made but the agent is not currently running."}},
      {"loaded", Op::kLoad, "loaded", {"INFO A request to load " + a + " was made but the agent is already loaded."}},
      {"loaded", Op::kStart, "alive", {}},
      {"loaded", Op::kSuspend, "loaded", {"INFO A request to suspend " + a + " was made but the agent is already suspended."}},
      {"loaded", Op::kUnload, "stopped", {}},
      {"alive", Op::kLoad, "alive", {"INFO A request to load " + a + " was made but the agent is already running."}},
      {"alive", Op::kStart, "alive", {"INFO A request to start " + a + " was made but the agent is already running."}},
      {"alive", Op::kSuspend, "loaded", {}},
      {"alive", Op::kUnload, "stopped", {}},
  };
  // Each row gets a fresh deployment, so no agent state carries over from the row before.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from + " op " + std::to_string(static_cast<int>(row.op)));
    start();
    reach(row.from);
    // Reaching the initial state may log too; clearing here leaves the lines of the tested
    // operation.
    logs_->clear();
    toolkit::RunUntilComplete(apply(row.op, {a}));
    EXPECT_EQ(stateOf(a), row.to);
    EXPECT_EQ(logLines("core/broker"), row.logs);
    // Unloading drops the agent's provider broker with its implementations.
    if (row.op == Op::kUnload && row.from != "stopped") {
      EXPECT_THROW(IsolateInternalBroker::Instance()->getBroker(Agent(a)), StatusException);
    }
    stop();
  }
}

TEST_F(AgentManagerTest, OnlyAliveAgentsTakeEveryCallAndLoadedOnesOnlyCallsWithALifecycleContext) {
  toolkit::testing::FakeNativeHost host;  // answers every forwarded call "not implemented"
  start();
  ferrane_test::EchoClient echo(root_->broker());
  CallerContext lifecycle;
  *lifecycle.mutableExtension(extension_423337622)->mutable_agentid() = Agent("agent:a");
  struct Row {
    std::string state;
    bool plainDelivered;
    bool withContextDelivered;
  } rows[] = {{"stopped", false, false}, {"loaded", false, true}, {"alive", true, true}};
  // The rows share one deployment and depend on their order: the agent goes from stopped to loaded
  // to alive without a restart.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    if (row.state == "loaded") reach("loaded");
    if (row.state == "alive") toolkit::RunUntilComplete(apply(Op::kStart, {"agent:a"}));
    ferrane_test::EchoRequest request;
    request.set_text(row.state);
    // The two calls differ in the lifecycle context alone, so in the loaded row it decides between
    // delivery and leaving the isolate.
    auto plain = echo.echo(request);
    auto withContext = echo.echo(request, lifecycle);
    isolate_.runUntilIdle();
    EXPECT_EQ(plain.hasValue(), row.plainDelivered);
    EXPECT_EQ(withContext.hasValue(), row.withContextDelivered);
    // What is not delivered leaves the isolate.
    if (!row.plainDelivered) {
      EXPECT_NE(toolkit::ErrorAs<toolkit::MissingPluginException>(plain.error().error), nullptr);
    }
  }
  EXPECT_EQ(deployment_->echo->log.size(), 3u);  // loaded: 1, alive: 2
  stop();
}

TEST_F(AgentManagerTest, UnknownAgentsAndFailingFactoriesFailTheirRequests) {
  start();
  // The good agent comes first, so its start is done before the request fails on the second.
  auto started = apply(Op::kStart, {"agent:a", "agent:nofactory"});
  isolate_.runUntilIdle();
  const auto* error = toolkit::ErrorAs<StatusException>(failure(started).error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), util::task::INVALID_ARGUMENT);
  EXPECT_EQ(error->message(),
            "A request to start agent:nofactory was received, but the agent does not exist, or does not have any "
            "registered interfaces.");
  EXPECT_EQ(stateOf("agent:a"), "alive");  // agents before it stay started

  auto loaded = apply(Op::kLoad, {"agent:nobody"});
  auto broken = apply(Op::kLoad, {"agent:broken"});
  isolate_.runUntilIdle();
  EXPECT_NE(toolkit::ErrorAs<StatusException>(failure(loaded).error)->message().find("agent:nobody"),
            std::string::npos);
  const auto* factoryError = toolkit::ErrorAs<StatusException>(failure(broken).error);
  ASSERT_NE(factoryError, nullptr);
  EXPECT_EQ(factoryError->code(), util::task::FAILED_PRECONDITION);
  // The factory's StateError arrives as a status whose message is the error's kind followed by its
  // text.
  EXPECT_EQ(factoryError->message(), "StateError: the factory of agent:broken failed");
  EXPECT_EQ(stateOf("agent:broken"), "stopped");
  stop();
}

}  // namespace
}  // namespace ferrane::testing
