// The activity agent's module in a test deployment: its objects registered by
// hand on the agent's broker, its required services provided by fakes.
#include "dockui/activities/activity/activity_agent_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "agents_fixture.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/activities/activity/activity_timer.h"
#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"

namespace dockui::activities::activity {
namespace {

using ::dockui::shell::testing::AgentsTest;
using ::ferrane::Ref;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoResponse;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoService;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoServiceDescriptor;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoState;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityState;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityStateService;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityStateServiceDescriptor;

constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kPlatformAgent[] = "agent:platform";

class FakeAccessibility final : public AccessibilityStateService {
 public:
  std::shared_ptr<::ferrane::BasePublisher<AccessibilityState>> getAccessibilityStateListenerChannelPublisher() override {
    if (refuse) throw ::ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "no accessibility service");
    return states;
  }
  void screenReader(bool on) {
    AccessibilityState state;
    state.mutable_a11yoptions()->set_lectornenabled(on);
    toolkit::RunUntilComplete(states->setValue(Ref<AccessibilityState>(state)));
  }
  std::shared_ptr<::ferrane::ValuePublisher<AccessibilityState>> states = ::ferrane::ValuePublisher<AccessibilityState>::Create();
  bool refuse = false;
};

class FakeDemo final : public SystemDemoService {
 public:
  std::shared_ptr<::ferrane::BasePublisher<SystemDemoResponse>> getSystemDemoChannelPublisher() override {
    if (refuse) throw ::ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "no demo service");
    return states;
  }
  void state(SystemDemoState value) {
    SystemDemoResponse response;
    response.set_state(value);
    toolkit::RunUntilComplete(states->setValue(Ref<SystemDemoResponse>(response)));
  }
  std::shared_ptr<::ferrane::ValuePublisher<SystemDemoResponse>> states = ::ferrane::ValuePublisher<SystemDemoResponse>::Create();
  bool refuse = false;
};

class ActivityAgentModuleTest : public AgentsTest {
 protected:
  void SetUp() override {
    testing::resetTimeoutSwitch();
    setDemoCap(std::nullopt);
    provide(kPlatformAgent, AccessibilityStateServiceDescriptor::instance(), accessibility_);
    provide(kPlatformAgent, SystemDemoServiceDescriptor::instance(), demo_);
  }
  void TearDown() override {
    toolkit::RunUntilComplete(host_->dispose());
    toolkit::RunUntilComplete(accessibility_->states->dispose());
    toolkit::RunUntilComplete(demo_->states->dispose());
    endAgents();
    testing::resetTimeoutSwitch();
    setDemoCap(std::nullopt);
  }

  AccessibilityStateClient accessibilityClient() { return AccessibilityStateClient(agent(kActivityAgent)); }
  SystemDemoClient demoClient() { return SystemDemoClient(agent(kActivityAgent)); }

  std::shared_ptr<FakeAccessibility> accessibility_ = std::make_shared<FakeAccessibility>();
  std::shared_ptr<FakeDemo> demo_ = std::make_shared<FakeDemo>();
  std::shared_ptr<::ferrane::DefaultLifecycleHost> host_ = std::make_shared<::ferrane::DefaultLifecycleHost>();
};

TEST_F(ActivityAgentModuleTest, TheScreenReaderAndTheDemoDriveTheTimeoutSwitches) {
  toolkit::RunUntilComplete(internal::FollowTimeoutSwitches(accessibilityClient(), demoClient(), host_));
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());

  accessibility_->screenReader(true);
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());
  accessibility_->screenReader(false);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());

  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::INTERACTIVE);
  EXPECT_EQ(demoCap(), std::optional<Seconds>(Seconds(60)));
  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::STATIC);
  EXPECT_EQ(demoCap(), std::nullopt);

  // The subscriptions end with their host.
  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::INTERACTIVE);
  toolkit::RunUntilComplete(host_->dispose());
  accessibility_->screenReader(true);
  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::NO_DEMO);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
  EXPECT_EQ(demoCap(), std::optional<Seconds>(Seconds(60)));
}

TEST_F(ActivityAgentModuleTest, WithoutClientsNothingIsSubscribed) {
  toolkit::RunUntilComplete(internal::FollowTimeoutSwitches(std::nullopt, std::nullopt, host_));
  accessibility_->screenReader(true);
  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::INTERACTIVE);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
  EXPECT_EQ(demoCap(), std::nullopt);
}

TEST_F(ActivityAgentModuleTest, AFailedSubscriptionFailsWithItsError) {
  const struct {
    bool refuseAccessibility;
    bool refuseDemo;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    accessibility_->refuse = c.refuseAccessibility;
    demo_->refuse = c.refuseDemo;
    auto host = std::make_shared<::ferrane::DefaultLifecycleHost>();
    auto followed = internal::FollowTimeoutSwitches(accessibilityClient(), demoClient(), host);
    isolate_.runUntilIdle();
    EXPECT_EQ(::dockui::shell::testing::FailureOf(followed).first, util::task::UNAVAILABLE);
    toolkit::RunUntilComplete(host->dispose());
  }
}

}  // namespace
}  // namespace dockui::activities::activity
