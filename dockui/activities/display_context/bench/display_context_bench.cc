// A full display-context report on a layout change (the layout published on
// the activity manager's channel, the three messages built, compared and sent
// to the conversation sync service through the broker), against building the
// same three messages alone (the baseline in the same run).
#include <benchmark/benchmark.h>
#include <google/protobuf/text_format.h>

#include <string>

#include "dockui/activities/display_context/tests/display_context_fakes.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::display_context {
namespace {

using ferrane::Ref;

// Two layouts to alternate between, so that every report sends all three.
activity::ActivitiesLayout LayoutOf(const std::string& name) {
  activity::ActivitiesLayout layout;
  google::protobuf::TextFormat::ParseFromString(
      "stackedViews { name: \"below\" } stackedViews { name: \"" + name + "\" attributes { display { uri: \"" + name +
          "\" } dialogToken: \"" + name +
          "\" pumiceDisplayContextParams { interactables {} interactables {} } appContextParams { appContext { "
          "provider { receiverAppInfo { receiverAppId: \"" +
          name + "\" } } } } screenNavigationContext { capabilities { verticallyScrollable: true } } } }",
      &layout);
  return layout;
}

struct Quiet {
  Quiet() : previous(toolkit::Logger::setLevel(toolkit::Level::kWarning)) {
    platform::properties::Set(kAmbientReceiverAppIdProperty, "1A2B3C4D");
  }
  ~Quiet() {
    toolkit::Logger::setLevel(previous);
    platform::properties::Reset();
  }
  toolkit::Level previous;
};

void BM_BuildThreeMessages_Baseline(benchmark::State& state) {
  Quiet quiet;
  testing::DisplayContextWorld world;
  world.start();  // not ready: a layout change is only kept
  const activity::ActivitiesLayout layouts[] = {LayoutOf("a"), LayoutOf("b")};
  int64_t n = 0;
  for (auto _ : state) {
    world.manager->onActivitiesLayout(layouts[n++ % 2]);
    benchmark::DoNotOptimize(world.manager->buildDisplayContext());
    benchmark::DoNotOptimize(world.manager->buildPumiceDisplayContext());
    benchmark::DoNotOptimize(world.manager->buildAppContext());
  }
  world.isolate.runUntilIdle();
}
BENCHMARK(BM_BuildThreeMessages_Baseline);

void BM_FullReportOnLayoutChange(benchmark::State& state) {
  Quiet quiet;
  testing::DisplayContextWorld world;
  world.start();
  world.setReady(true);
  const Ref<activity::ActivitiesLayout> layouts[] = {Ref<activity::ActivitiesLayout>::Frozen(LayoutOf("a")),
                                                     Ref<activity::ActivitiesLayout>::Frozen(LayoutOf("b"))};
  int64_t n = 0;
  for (auto _ : state) {
    world.settle(world.activities->layouts->setValue(layouts[n++ % 2]));
    world.sync->clear();
  }
}
BENCHMARK(BM_FullReportOnLayoutChange);

}  // namespace
}  // namespace dockui::activities::display_context
