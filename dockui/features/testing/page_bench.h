// RunThemedPages: the loop of a benchmark that builds and lays out a page once
// per iteration from an empty screen, on the device's 1280 × 800 window under
// the light theme. Taking the page down again, and the work that leaves
// behind, is not timed. Benchmarks link dockui_features_testing_bench.
//
// Example:
//   void BM_TabbedPage(benchmark::State& state) {
//     dockui::features::testing::RunThemedPages(state, [] { return TabbedPage(Model()); });
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::features::testing {

inline void RunThemedPages(benchmark::State& state, const std::function<toolkit::ComponentRef()>& make) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  const presenter::TLTheme theme(presenter::lightThemeMode());
  for (auto _ : state) {
    binding.attachRoot(toolkit::Make<presenter::InheritedTheme>(theme, make()));
    binding.frameClock().runFrame();
    state.PauseTiming();
    binding.attachRoot(toolkit::Make<toolkit::SizedBox>(0.0, 0.0));
    binding.frameClock().runFrame();
    isolate.runUntilIdle();
    state.ResumeTiming();
  }
}

}  // namespace dockui::features::testing
