// A frame while a 10,000-item list scrolls against a frame of the same list at
// rest; the first frame of a list whose items take no room, so that every one
// is built and placed at once, at 4,000 and 32,000 items: the larger at most
// 1.5 times eight times as long as the smaller (linear growth).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/binding.h"
#include "testing/sysbench/goals.h"

namespace toolkit {
namespace {

void RunFrames(benchmark::State& state, bool scrolling) {
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({400, 800}, 1.0));
  Binding::InstanceScope scope(binding);
  auto controller = std::make_shared<ScrollController>();
  binding.attachRoot(Make<Directionality>(
      TextDirection::kLtr,
      ListView::Builder({.controller = controller,
                         .itemCount = 10000,
                         .itemBuilder = [](BuildContext&, int i) -> ComponentRef {
                           return Container::Make({.color = Color(i % 2 ? 0xFF90CAF9 : 0xFF1E88E5),
                                                   .height = 48.0,
                                                   .child = Text::Make("item " + std::to_string(i))});
                         }})));
  binding.pump();
  double offset = 0;
  for (auto _ : state) {
    if (scrolling) {
      offset += 7;
      if (offset > 400000) offset = 0;
      controller->position().setPixels(offset);
    } else {
      binding.renderView().markNeedsPaint();
    }
    binding.frameClock().runFrame();
  }
}

void BM_ListAtRest(benchmark::State& state) { RunFrames(state, false); }
void BM_ListScrolling(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_ListAtRest);
BENCHMARK(BM_ListScrolling);

// The first frame of a list of `count` items that take no room: every item
// meets the viewport, so each is built, laid out and placed. The screen is
// made and let go of outside the timing.
void FirstFrameOfEmptyItems(benchmark::State& state, int count) {
  for (auto _ : state) {
    state.PauseTiming();
    auto isolate = std::make_unique<Isolate>(std::make_shared<VirtualClock>());
    auto binding = std::make_unique<Binding>(Window({400, 800}, 1.0));
    auto scope = std::make_unique<Binding::InstanceScope>(*binding);
    state.ResumeTiming();
    binding->attachRoot(Make<Directionality>(
        TextDirection::kLtr, ListView::Builder({.itemCount = count, .itemBuilder = [](BuildContext&, int) -> ComponentRef {
                                                  return SizedBox::Shrink();
                                                }})));
    binding->pump();
    state.PauseTiming();
    scope.reset();
    binding.reset();
    isolate.reset();
    state.ResumeTiming();
  }
}

void BM_ListOfEmptyItems4000(benchmark::State& state) { FirstFrameOfEmptyItems(state, 4000); }
BENCHMARK(BM_ListOfEmptyItems4000)->Unit(benchmark::kMillisecond);

void BM_ListOfEmptyItems32000(benchmark::State& state) { FirstFrameOfEmptyItems(state, 32000); }
BENCHMARK(BM_ListOfEmptyItems32000)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_ListOfEmptyItems32000, sysbench::RatioAtMost(1.5 * 8, "BM_ListOfEmptyItems4000"));

}  // namespace
}  // namespace toolkit
