// A frame of the shelves page on 1280 × 800 scrolled to the end of the
// answer, its background a screen of cards:
// - BM_ShelvesFrame_Unblurred: the baseline, the background painted as it is
//   (the low-resolution form);
// - BM_ShelvesFrame_FullBlur: the background at full blur and dim.
// Each frame repaints the page, so both measure painting and compositing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/portals.h"
#include "dockui/client/testing/fake_portals.h"
#include "dockui/features/answers/answer_shelves/shelves.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "testing/sysbench/goals.h"

namespace {

using ::ferrane::client::testing::FakePortals;
using toolkit::ComponentRef;
using toolkit::Make;

// Shows each card as a flat dark box.
std::shared_ptr<FakePortals> FlatShelves() {
  auto portals = std::make_shared<FakePortals>();
  portals->color = toolkit::Color(0xFF303134);
  return portals;
}

ComponentRef Cards() {
  std::vector<ComponentRef> rows;
  for (int r = 0; r < 7; ++r) {
    std::vector<ComponentRef> cards;
    for (int i = 0; i < 9; ++i) {
      cards.push_back(toolkit::Container::Make(
          {.decoration = toolkit::BoxDecoration{.color = toolkit::Color::FromARGB(255, 25 * i, 200 - 25 * r, 180),
                                                .borderRadius = toolkit::BorderRadius::Circular(12)},
           .width = 130,
           .height = 100,
           .margin = toolkit::EdgeInsets::All(6),
           .child = toolkit::Text::Make("Card " + std::to_string(r * 9 + i))}));
    }
    rows.push_back(toolkit::Row::Make({.children = std::move(cards)}));
  }
  return toolkit::Column::Make({.children = std::move(rows)});
}

void RunFrames(benchmark::State& state, bool blur) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  auto controller = std::make_shared<toolkit::ScrollController>();
  ferrane::Ref<ferrane::client::impl::ViewHostInterfaceHandle> host;
  host.mutate()->mutable_internalhandledontinspect()->mutable_instanceid()->set_id(1);
  binding.attachRoot(Make<ferrane::client::PortalHostInternal>(
      FlatShelves(),
      dockui::features::answers::answer_shelves::Shelves::Make({
          .viewHandles = {ferrane::client::newSkeinViewHandle("shelf", host)},
          .scrollController = controller,
          .hideShelvesNotifier = std::make_shared<toolkit::ValueNotifier<bool>>(false),
          .mainAnswer = toolkit::Text::Make("An answer"),
          .background = Cards(),
          .isLowRes = !blur,
      })));
  binding.frameClock().runFrame();
  // The answer is 0.73 × 800 tall; the blur is full from 584 - 80 on.
  controller->jumpTo(520);
  binding.frameClock().runFrame();
  toolkit::RenderObject* root = binding.renderView().child();
  for (auto _ : state) {
    root->markNeedsPaint();
    binding.frameClock().runFrame();
    toolkit::Image frame = binding.renderImage();
    benchmark::DoNotOptimize(frame.pixel(640, 400));
  }
}

void BM_ShelvesFrame_Unblurred(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_ShelvesFrame_Unblurred)->Unit(benchmark::kMillisecond);

void BM_ShelvesFrame_FullBlur(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_ShelvesFrame_FullBlur)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_ShelvesFrame_FullBlur, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

}  // namespace
