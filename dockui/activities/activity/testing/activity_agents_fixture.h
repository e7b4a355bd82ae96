// ActivityAgentsTest: the agents fixture with a real activity manager, for
// the tests of features that push their views on activities.
// startActivityManager(agentId) makes the manager in that agent (no
// accessibility, lifecycle or host clients; the keyboard manager without a
// keyboard service) and exports it as both manager services.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"

namespace dockui::activities::activity::testing {

class ActivityAgentsTest : public shell::testing::AgentsTest {
 protected:
  void startActivityManager(const std::string& agentId) {
    idle_ = ActivityAgentModule::provideDeviceIdleStateProvider(std::nullopt, std::nullopt, std::nullopt);
    manager_ = toolkit::RunUntilComplete(ActivityAgentModule::provideActivityManager(
        agent(agentId), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        ::dockui::activities::system::KeyboardManagerModule::provideKeyboardManager(std::nullopt), idle_));
    provide(agentId, proto::ActivityManagerServiceDescriptor::instance(), manager_);
    provide(agentId, proto::InternalActivityManagerServiceDescriptor::instance(), manager_);
  }

  std::shared_ptr<DeviceIdleStateProvider> idle_;
  std::shared_ptr<ActivityManager> manager_;
};

}  // namespace dockui::activities::activity::testing
