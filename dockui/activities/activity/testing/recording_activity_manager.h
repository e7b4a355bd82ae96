// RecordingActivityManager: an activity manager proxy that hands out the real
// activities, each seen through an IdleActivity (IdleActivity::Over), so that
// a test sees the listeners the code under test adds to their lifecycles.
// Pushes onto the activities it hands out fail, as those onto IdleActivity do.
//
// Example:
//   auto activities = std::make_shared<RecordingActivityManager>(broker, views);
//   // ... the code under test opens an activity and watches it ...
//   activities->made[0]->lifecycleListeners();   // held weakly
#pragma once

#include <memory>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/testing/idle_activity.h"

namespace dockui::activities::activity::testing {

class RecordingActivityManager final : public ActivityManagerProxy {
 public:
  RecordingActivityManager(std::shared_ptr<::ferrane::Broker> broker,
                           std::shared_ptr<::ferrane::client::ViewsService> views)
      : ActivityManagerProxy(broker, proto::ActivityManagerServiceClient(broker), std::move(views)) {}

  toolkit::Future<std::shared_ptr<ActivityProxy>> createActivity() override {
    return ActivityManagerProxy::createActivity().then([this](const std::shared_ptr<ActivityProxy>& real) {
      made.push_back(IdleActivity::Over(real));
      return std::shared_ptr<ActivityProxy>(made.back());
    });
  }

  // Every activity handed out, in order.
  std::vector<std::shared_ptr<IdleActivity>> made;
};

}  // namespace dockui::activities::activity::testing
