// Fake providers of the presenter's tests: the activity manager, the voice
// execution and the platform context, registered on the broker by the tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/presenter/system.activity.presenter/activity_presenter_controller.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"

namespace dockui::presenter::testing {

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

// The activity manager: publishes layouts, records navigation and back gestures.
class FakeActivityManager final : public activity_proto::InternalActivityManagerService {
 public:
  toolkit::Future<Ref<activity_proto::ActivitiesLayout>> getActivitiesLayout(ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(Ref(activity_proto::ActivitiesLayout()));
  }
  toolkit::Future<Ref<google::protobuf::BoolValue>> handleScreenNavigation(
      ferrane::CalleeContext&, Ref<orrindale::api::client_op::ScreenNavigationArgs> args) override {
    log->push_back("HandleScreenNavigation " + std::to_string(args->control()));
    google::protobuf::BoolValue handled;
    handled.set_value(handlesBack);
    return toolkit::MakeFuture(Ref(handled));
  }
  toolkit::Future<void> onBackGestureEvent(ferrane::CalleeContext&, Ref<BackGestureEvent> event) override {
    log->push_back("OnBackGestureEvent " + BackGestureEvent::Type_Name(event->type()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setTestTimeoutEnabled(ferrane::CalleeContext&, Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<google::protobuf::Int32Value>> getActivityCount(ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(Ref(google::protobuf::Int32Value()));
  }
  toolkit::Future<void> discardAllActivities(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  std::shared_ptr<ferrane::BasePublisher<activity_proto::ActivitiesLayout>> getActivitiesLayoutChannelPublisher(
      Ref<activity_proto::ActivitiesLayoutSubscribeRequest>) override {
    ++subscriptions;
    return layouts;
  }

  // What was asked, in order; tests may share one log between fakes.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  bool handlesBack = true;
  int subscriptions = 0;
  std::shared_ptr<ferrane::ValuePublisher<activity_proto::ActivitiesLayout>> layouts =
      ferrane::ValuePublisher<activity_proto::ActivitiesLayout>::Create();
};

class FakePlatformContext final : public platform_context::PlatformContextService {
 public:
  std::shared_ptr<ferrane::BasePublisher<platform_context::PlatformContext>> getPlatformContextChannelPublisher() override {
    return context;
  }
  std::shared_ptr<ferrane::ValuePublisher<platform_context::PlatformContext>> context =
      ferrane::ValuePublisher<platform_context::PlatformContext>::Create();
};

}  // namespace dockui::presenter::testing
