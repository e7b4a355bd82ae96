// FakeActivityManager: the activity agent's internal manager service as the
// shell and the presenters see it. It records screen navigations, back
// gestures and layout subscriptions, answers navigations as the test sets (at
// once or when the test completes `pending`), and publishes the layouts the
// test sets on `layouts`.
//
// Example:
//   auto manager = std::make_shared<FakeActivityManager>();
//   // ... the code under test subscribes and navigates ...
//   manager->layouts->setValue(Ref<proto::ActivitiesLayout>(layout));
//   manager->navigations;    // {ScreenNavigationArgs::HOME}
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::activity::testing {

class FakeActivityManager final
    : public ::orrindale::ferrane::tidelantern::system::activity::InternalActivityManagerService {
 public:
  using Layout = ::orrindale::ferrane::tidelantern::system::activity::ActivitiesLayout;
  using SubscribeRequest = ::orrindale::ferrane::tidelantern::system::activity::ActivitiesLayoutSubscribeRequest;
  using BackGestureEvent = ::orrindale::ferrane::tidelantern::system::activity::BackGestureEvent;
  using Navigation = ::orrindale::api::client_op::ScreenNavigationArgs;
  using Handled = ::ferrane::Ref<google::protobuf::BoolValue>;

  // The controls of the navigations asked for, in order.
  std::vector<int> navigations;
  // Whether a navigation answers that it was handled.
  bool handlesBack = true;
  // While set, navigations wait for the test to complete it.
  std::optional<toolkit::Completer<Handled>> pending;
  // The layout subscriptions' requests, in order.
  std::vector<SubscribeRequest> subscribeRequests;
  // "HandleScreenNavigation <control>" and "OnBackGestureEvent <type>" for each
  // call, in order; tests may share one log between doubles.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<::ferrane::ValuePublisher<Layout>> layouts = ::ferrane::ValuePublisher<Layout>::Create();

  toolkit::Future<::ferrane::Ref<Layout>> getActivitiesLayout(::ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(::ferrane::Ref<Layout>());
  }
  toolkit::Future<Handled> handleScreenNavigation(::ferrane::CalleeContext&,
                                                  ::ferrane::Ref<Navigation> args) override {
    navigations.push_back(args->control());
    log->push_back("HandleScreenNavigation " + std::to_string(args->control()));
    if (pending) return pending->future();
    google::protobuf::BoolValue handled;
    handled.set_value(handlesBack);
    return toolkit::MakeFuture(Handled(handled));
  }
  toolkit::Future<void> onBackGestureEvent(::ferrane::CalleeContext&, ::ferrane::Ref<BackGestureEvent> event) override {
    log->push_back("OnBackGestureEvent " + BackGestureEvent::Type_Name(event->type()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setTestTimeoutEnabled(::ferrane::CalleeContext&,
                                              ::ferrane::Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<::ferrane::Ref<google::protobuf::Int32Value>> getActivityCount(::ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(::ferrane::Ref<google::protobuf::Int32Value>());
  }
  toolkit::Future<void> discardAllActivities(::ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  std::shared_ptr<::ferrane::BasePublisher<Layout>> getActivitiesLayoutChannelPublisher(
      ::ferrane::Ref<SubscribeRequest> request) override {
    subscribeRequests.push_back(*request);
    return layouts;
  }
};

}  // namespace dockui::activities::activity::testing
