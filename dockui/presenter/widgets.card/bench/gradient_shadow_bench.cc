// Painting a card's gradient shadow against the same shadow drawn as a
// blurred rounded rectangle (the canvas's cairo mask blur), on a 300 × 200
// box with radius 16. Each iteration changes the colour slightly so the shadow
// is painted again, then rasterises the frame.
#include <benchmark/benchmark.h>

#include "dockui/presenter/widgets.card/gradient_shadow.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

using dockui::presenter::GradientShadow;
using toolkit::Color;

constexpr double kRadius = 16;
constexpr double kBlur = 8;
constexpr toolkit::Offset kOffset{0, 4};

Color ShadowColor(int i) { return Color(0x26000000u | uint32_t(i & 1)); }

toolkit::ComponentRef Box() { return toolkit::Make<toolkit::SizedBox>(300.0, 200.0); }

toolkit::ComponentRef Gradient(int i) {
  return toolkit::Make<toolkit::Center>(toolkit::Make<GradientShadow>(GradientShadow::Args{
      .cornerRadius = kRadius, .color = ShadowColor(i), .offset = kOffset, .blurRadius = kBlur, .child = Box()}));
}

toolkit::ComponentRef Blurred(int i) {
  toolkit::BoxDecoration decoration{
      .borderRadius = toolkit::BorderRadius::Circular(kRadius),
      .boxShadow = {toolkit::BoxShadow{.color = ShadowColor(i), .offset = kOffset, .blurRadius = kBlur}}};
  return toolkit::Make<toolkit::Center>(toolkit::Make<toolkit::DecoratedBox>(decoration, Box()));
}

template <toolkit::ComponentRef (*Scene)(int)>
void Run(benchmark::State& state) {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Binding binding{toolkit::Window({400, 300}, 1.0)};
  toolkit::Binding::InstanceScope scope{binding};
  int i = 0;
  for (auto _ : state) {
    binding.attachRoot(Scene(i++));
    binding.pump();
    benchmark::DoNotOptimize(binding.renderImage());
  }
}

void BM_BlurredRoundedRect_Baseline(benchmark::State& state) { Run<Blurred>(state); }
BENCHMARK(BM_BlurredRoundedRect_Baseline);

void BM_GradientShadow(benchmark::State& state) { Run<Gradient>(state); }
BENCHMARK(BM_GradientShadow);

}  // namespace
