// A frame while a 10,000-item list scrolls against a frame of the same list at rest.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/binding.h"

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

}  // namespace
}  // namespace toolkit
