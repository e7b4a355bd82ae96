// The cost of a full-screen blur in a frame:
// - BM_Frame_Baseline: the baseline, a 800 × 600 screen of cards (rounded
//   decorated boxes with text) laid out, painted and composited;
// - BM_Frame_FullScreenBlur: the same screen under a Gaussian blur of
//   sigma 17.8 (a blur radius of 30) over the whole window.
// Each frame repaints the screen (the content is marked dirty), so both
// measure painting and compositing, the second adding the blur of every pixel.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/painting.h"

namespace toolkit {
namespace {

ComponentRef Cards() {
  std::vector<ComponentRef> rows;
  for (int r = 0; r < 5; ++r) {
    std::vector<ComponentRef> cards;
    for (int i = 0; i < 6; ++i) {
      cards.push_back(Container::Make(
          {.padding = EdgeInsets::All(8),
           .decoration = BoxDecoration{.color = Color::FromARGB(255, 40 * i, 200 - 30 * r, 180),
                                       .borderRadius = BorderRadius::Circular(12)},
           .width = 120,
           .height = 100,
           .margin = EdgeInsets::All(5),
           .child = Text::Make("Card " + std::to_string(r * 6 + i))}));
    }
    rows.push_back(Row::Make({.children = std::move(cards)}));
  }
  return Column::Make({.children = std::move(rows)});
}

void RunFrames(benchmark::State& state, bool blur) {
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({800, 600}, 1.0));
  ComponentRef content = Cards();
  if (blur) content = Make<ImageFiltered>(17.8205, content);
  binding.attachRoot(Make<RepaintBoundary>(content));
  binding.frameClock().runFrame();
  RenderObject* root = binding.renderView().child();
  for (auto _ : state) {
    root->markNeedsPaint();
    binding.frameClock().runFrame();
    Image frame = binding.renderImage();
    benchmark::DoNotOptimize(frame.pixel(400, 300));
  }
}

void BM_Frame_Baseline(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_Frame_Baseline)->Unit(benchmark::kMillisecond);

void BM_Frame_FullScreenBlur(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_Frame_FullScreenBlur)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace toolkit
