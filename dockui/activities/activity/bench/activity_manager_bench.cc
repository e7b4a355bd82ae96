// A focus change among 50 isolated activities (all stay visible, so every
// change reorders the layout) with its one layout publication, against
// building the same ActivitiesLayout message directly (the baseline in the
// same run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_manager.h"
#include "dockui/activities/activity/device_idle_state_provider.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::activity {
namespace {

using ferrane::Ref;

// Both benchmarks use this size, and it is also the modulus of the focus rotation and the count
// checked at the end, so their figures stay comparable when it changes.
constexpr int kActivities = 50;

// Both benchmarks build their views from this request, so the messages carry the same names and
// attributes. The index goes into the token too, so no two views share one.
proto::PushViewRequest ViewRequest(int index) {
  proto::PushViewRequest request;
  request.set_name("View" + std::to_string(index));
  request.mutable_initialattributes()->set_mode(proto::ISOLATED);
  request.mutable_initialattributes()->set_dialogtoken("token-" + std::to_string(index));
  return request;
}

void BM_BuildLayout_Baseline(benchmark::State& state) {
  std::vector<proto::ActivityView> views;
  // The views are built before the timed loop, so an iteration pays for copying them into a layout
  // and not for making them.
  for (int i = 0; i < kActivities; ++i) {
    const auto request = ViewRequest(i);
    proto::ActivityView view;
    *view.mutable_handle() = request.view();
    *view.mutable_attributes() = request.initialattributes();
    view.set_name(request.name());
    views.push_back(view);
  }
  proto::ActivityAttributes attributes;
  int focused = 0;
  for (auto _ : state) {
    focused = (focused + 1) % kActivities;
    proto::ActivitiesLayout layout;
    // Puts the focused view last and the others before it in rotation. With focused = 1, i = 1
    // copies view 2, i = 49 copies view 0 and i = 50 copies view 1.
    for (int i = 1; i <= kActivities; ++i) *layout.add_stackedviews() = views[(focused + i) % kActivities];
    *layout.mutable_activityattributes() = attributes;
    auto frozen = Ref<proto::ActivitiesLayout>::Frozen(std::move(layout));
    benchmark::DoNotOptimize(frozen.get());
  }
}
BENCHMARK(BM_BuildLayout_Baseline);

void BM_FocusChangeWithLayoutPublication(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = ferrane::IsolateInternalBroker::Create(nullptr);
  auto broker = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:activity"));
  ferrane::ValueNotifier<bool> idle(true);
  internal::PhysicalButtonInteractionNotifier buttons;
  auto manager = ActivityManager::create(broker, idle, buttons, std::nullopt, std::nullopt, std::nullopt,
                                         std::make_shared<system::KeyboardManager>(std::nullopt));
  ferrane::CalleeContext context;
  std::vector<std::shared_ptr<internal::Activity>> activities;
  for (int i = 0; i < kActivities; ++i) {
    toolkit::RunUntilComplete(manager->createActivity(context));
    // The new activity is read from the back of the manager's list, so this relies on creation
    // appending there.
    auto activity = manager->activities().back();
    toolkit::RunUntilComplete(activity->pushView(context, Ref<proto::PushViewRequest>(ViewRequest(i))));
    toolkit::RunUntilComplete(manager->focusToActivity(activity));
    activities.push_back(activity);
  }
  int focused = 0;
  for (auto _ : state) {
    // Setup focuses index 49 last and the loop starts at 1, so each iteration asks for a different
    // activity than the one before.
    focused = (focused + 1) % kActivities;
    auto published = manager->focusToActivity(activities[focused]);
    // Runs the queued work inside the timed region, so that the publication is counted here and
    // does not pile up for a later iteration.
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(published.isCompleted());
  }
  // Checked once, outside the timing: a run whose last layout lacks a view is reported as an error
  // instead of a figure.
  if (manager->layoutPublisher()->value()->stackedviews_size() != kActivities) state.SkipWithError("wrong layout");
  toolkit::RunUntilComplete(manager->dispose());
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_FocusChangeWithLayoutPublication);

}  // namespace
}  // namespace dockui::activities::activity
