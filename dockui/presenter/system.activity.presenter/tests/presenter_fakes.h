// Fake providers of the presenter's tests: the activity manager, the voice
// execution and the platform context, registered on the broker by the tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/fake_activity_manager.h"
#include "dockui/presenter/system.activity.presenter/activity_presenter_controller.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"

namespace dockui::presenter::testing {

using ::dockui::activities::activity::testing::FakeActivityManager;
using ::dockui::shell::testing::FakeExecution;
using ferrane::Ref;

// Writes each stop request that reaches `execution` into `log`, as
// "StopOrrindaleInteraction <listening><executing><speaking>" (1 for a stop, 0 for none).
inline void LogStops(FakeExecution& execution, std::shared_ptr<std::vector<std::string>> log) {
  execution.onStop = [log](const FakeExecution::StopRequest& request) {
    log->push_back(std::string("StopOrrindaleInteraction ") + (request.stoplistening() ? "1" : "0") +
                   (request.stopexecuting() ? "1" : "0") + (request.stopspeaking() ? "1" : "0"));
  };
}

class FakePlatformContext final : public platform_context::PlatformContextService {
 public:
  std::shared_ptr<ferrane::BasePublisher<platform_context::PlatformContext>> getPlatformContextChannelPublisher() override {
    return context;
  }
  std::shared_ptr<ferrane::ValuePublisher<platform_context::PlatformContext>> context =
      ferrane::ValuePublisher<platform_context::PlatformContext>::Create();
};

}  // namespace dockui::presenter::testing
