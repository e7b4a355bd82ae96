/*
 * Sends INIT and DISPOSE to the lifecycle callbacks of small test deployments and checks order,
 * slow-call warnings, failures and the message sent for an agent outside the isolate. start()
 * brings a deployment up without running its callbacks, call() then triggers one event, and the
 * deployment's journal or the captured log shows what happened. Delays pass on a virtual clock, so
 * exact millisecond limits can be tested. The last test calls callback objects directly, without a
 * deployment.
 */
#include "dockui/framework/lifecycle.h"

#include <gtest/gtest.h>

#include "dockui/framework/testing/deployment_fixture.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/runtime/timeline.h"

namespace ferrane::testing {
namespace {

using toolkit::Milliseconds;

class LifecycleTest : public DeploymentTest {
 protected:
  // A deployment that is configured but not initialized.
  std::shared_ptr<RootEnvironment> start(TestDeployment& deployment) {
    // Skipping init keeps the journal free of calls that the test did not trigger itself.
    FerraneMainOptions options;
    options.testOnlySkipInit = true;
    return toolkit::RunUntilComplete(deployment.ferraneMain(options));
  }
  // Returns the future without driving it, so a test can either run it to completion or advance
  // the clock step by step.
  toolkit::Future<void> call(TestDeployment& deployment, const std::shared_ptr<RootEnvironment>& root,
                             LifecycleEvent::Event event) {
    LifecycleEvent message;
    message.set_event(event);
    // The event is passed twice: in the message, and as the choice of client method in the lambda.
    // The lambda copies it, because the calls may run after this function has returned. Anything
    // but DISPOSE selects init().
    return callLifecycleHandlers(
        root->broker(), deployment.manifest(),
        [event](const LifecycleCallbackClient& client) {
          return event == LifecycleEvent::DISPOSE ? client.dispose() : client.init();
        },
        message);
  }
};

// DISPOSE is the exact mirror of INIT, over agents and over the callbacks within one. An agent
// without callbacks adds no entry, and an empty qualifier is shown as the bare agent name without
// a slash.
TEST_F(LifecycleTest, InitRunsInManifestOrderAndDisposeInReverseWithinAndAcrossAgents) {
  TestDeployment deployment({{"agent:a", {{"<generated-qualifier-1>"}, {"<generated-qualifier-6>"}}},
                             {"agent:b", {{""}}},
                             {"agent:plain", {}}});
  auto root = start(deployment);
  toolkit::RunUntilComplete(call(deployment, root, LifecycleEvent::INIT));
  toolkit::RunUntilComplete(call(deployment, root, LifecycleEvent::DISPOSE));
  EXPECT_EQ(deployment.journal.entries,
            (std::vector<std::string>{"INIT agent:a/<generated-qualifier-1>", "INIT agent:a/<generated-qualifier-6>",
                                      "INIT agent:b", "DISPOSE agent:b", "DISPOSE agent:a/<generated-qualifier-6>",
                                      "DISPOSE agent:a/<generated-qualifier-1>"}));
}

// The limit is exclusive: 50 ms passes silently and 51 ms warns. While a call is pending, a note
// comes every 500 ms, so 1200 ms gives notes at 500 and 1000 and then the total.
TEST_F(LifecycleTest, SlowCallsAreWatchedOnTheVirtualClock) {
  struct Case {
    int64_t ms;
    std::vector<std::string> warnings;
  } cases[] = {
      {0, {}},
      {50, {}},
      {51, {"WARNING Agent lifecycle for agent:slow/q's call to INIT took more than 50ms to run: 51ms"}},
      {1200,
       {"WARNING Still waiting for Agent agent:slow/q's call to INIT: 500ms...",
        "WARNING Still waiting for Agent agent:slow/q's call to INIT: 1000ms...",
        "WARNING Agent lifecycle for agent:slow/q's call to INIT took more than 50ms to run: 1200ms"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    TestCallback slow{"q", Milliseconds(c.ms)};
    TestDeployment deployment({{"agent:slow", {slow}}});
    auto root = start(deployment);
    // Drops what starting the deployment logged, so that just the lines of this call are compared.
    logs_->clear();
    auto done = call(deployment, root, LifecycleEvent::INIT);
    toolkit::RunUntilComplete(done);
    EXPECT_EQ(logLines("core/lifecycle"), c.warnings);
    EXPECT_EQ(isolate_.pendingTimerCount(), 0u);  // the watch timer is gone
    ClearManifestAccessor();  // it refers to this case's deployment
  }
}

TEST_F(LifecycleTest, AFailingCallStopsTheSequenceAfterCleaningUpItsWatch) {
  std::vector<std::string> spans;
  // The recorder writes into `spans` by reference, so the previous one is put back before the test
  // ends.
  toolkit::TimelineRecorder previous = toolkit::SetTimelineRecorder([&](const toolkit::TimelineEvent& e) {
    spans.push_back((e.phase == toolkit::TimelineEvent::Phase::kBegin ? "begin " : "end ") + e.name);
  });
  // Fails after 700 ms, between the first waiting note at 500 ms and the one that would be due at
  // 1000 ms.
  TestCallback failing{"q", Milliseconds(700), true};
  TestDeployment deployment({{"agent:a", {{"q"}}}, {"agent:b", {failing}}, {"agent:c", {{"q"}}}});
  auto root = start(deployment);
  auto done = call(deployment, root, LifecycleEvent::INIT);
  // Goes past the 1000 ms mark on purpose: a watch timer left running would log a second note
  // here.
  isolate_.advance(Milliseconds(1000));
  toolkit::SetTimelineRecorder(previous);

  const auto* error = toolkit::ErrorAs<StatusException>(failure(done).error);
  // ErrorAs gives null for an error of another type, so this has to stop the test before the
  // pointer is used.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), util::task::ABORTED);
  EXPECT_EQ(error->message(), "init of agent:b/q failed");
  // agent:b is listed because its call was made, even though it failed; agent:c was never reached.
  EXPECT_EQ(deployment.journal.entries, (std::vector<std::string>{"INIT agent:a/q", "INIT agent:b/q"}));
  // The failed call still closes its span. The bracketed number is the call's position in the
  // sequence, from zero.
  EXPECT_EQ(spans, (std::vector<std::string>{"begin [000] INIT agent:a/q", "end [000] INIT agent:a/q",
                                             "begin [001] INIT agent:b/q", "end [001] INIT agent:b/q"}));
  // One warning at 500 ms; none after the failure at 700 ms.
  EXPECT_EQ(logLines("core/lifecycle"),
            std::vector<std::string>{"WARNING Still waiting for Agent agent:b/q's call to INIT: 500ms..."});
  EXPECT_EQ(isolate_.pendingTimerCount(), 0u);
}

TEST_F(LifecycleTest, AnUnknownEventFailsBeforeAnyCall) {
  TestDeployment deployment({{"agent:a", {{"q"}}}});
  auto root = start(deployment);
  // Two ways to be unknown: the field left unset, and UNKNOWN set explicitly.
  for (auto event : {LifecycleEvent(), [] {
                       LifecycleEvent e;
                       e.set_event(LifecycleEvent::UNKNOWN);
                       return e;
                     }()}) {
    // Bypasses call(), which would always set an event. The error arrives through the future and
    // is not thrown from here.
    auto done = callLifecycleHandlers(
        root->broker(), deployment.manifest(), [](const LifecycleCallbackClient& c) { return c.init(); }, event);
    isolate_.runUntilIdle();
    EXPECT_EQ(failure(done).text(), "ArgumentError: Unknown lifecycle event.");
  }
  EXPECT_TRUE(deployment.journal.entries.empty());
}

TEST_F(LifecycleTest, CallbacksOfAnAgentOutsideTheIsolateGoToTheHostNamingItAsProvider) {
  toolkit::testing::FakeNativeHost host;
  // The host must answer with a packed response, even for a method that returns nothing; an Empty
  // message serves as the body.
  host.answerMethod("ferrane/mc_broker", "sendRequest",
                    toolkit::testing::HostReply::Success(
                        [] {
                          std::string s = PackResponse(google::protobuf::Empty()).SerializeAsString();
                          return toolkit::Bytes(s.begin(), s.end());
                        }()));
  TestAgent remote{"agent:remote", {{"<generated-qualifier-3>"}}};
  // This switch puts the agent outside the isolate, so its callback is reached through the host's
  // channel.
  remote.local = false;
  TestDeployment deployment({remote});
  auto root = start(deployment);
  toolkit::RunUntilComplete(call(deployment, root, LifecycleEvent::INIT));
  auto calls = host.calls("ferrane/mc_broker");
  // Has to hold before calls[0] is read below.
  ASSERT_EQ(calls.size(), 1u);
  const toolkit::Bytes& bytes = calls[0].arguments.find("call")->as<toolkit::Bytes>();
  Call sent;
  ASSERT_TRUE(sent.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(sent.methodname(), "Init");
  EXPECT_EQ(sent.handle().providerid().agentid().id(), "agent:remote");
  // The handle names the agent alone, without saying which isolate it runs in.
  EXPECT_FALSE(sent.handle().providerid().has_isolateid());
  EXPECT_EQ(DisplayString(sent.handle().interfaceid()), "ferrane.LifecycleCallback#<generated-qualifier-3>");
  // The origin is the calling isolate, since no agent makes this call.
  EXPECT_EQ(sent.origin().agentid().id(), "isolate:default-isolate");
}

TEST_F(LifecycleTest, TheCallbackBuilderRunsItsActionsAndTheMixinDisposesQuietly) {
  std::vector<std::string> ran;
  auto both = lifecycleCallback(
      [&] {
        ran.push_back("init");
        return toolkit::MakeFuture();
      },
      [&] {
        ran.push_back("dispose");
        return toolkit::MakeFuture();
      });
  // With no init action and no dispose action given, both methods still return completed futures
  // and not errors.
  auto none = lifecycleCallback(nullptr);
  CalleeContext context;
  EXPECT_TRUE(both->init(context).isCompleted());
  EXPECT_TRUE(both->dispose(context).isCompleted());
  EXPECT_TRUE(none->init(context).hasValue());
  EXPECT_TRUE(none->dispose(context).hasValue());
  // Each action ran once, at its own call, and the empty callback added nothing.
  EXPECT_EQ(ran, (std::vector<std::string>{"init", "dispose"}));

  // Overrides init alone; the dispose() called below is the one inherited from the mixin.
  struct Service final : AgentLifecycleMixin {
    toolkit::Future<void> init(CalleeContext&) override { return toolkit::MakeFuture(); }
  } service;
  EXPECT_TRUE(service.dispose(context).hasValue());
}

}  // namespace
}  // namespace ferrane::testing
