// Visibility changes of many elements within one window, queued and sent as
// grafts, against the same count of elements impressed and sent as one event
// (what putting the page up cost):
// - BM_VisibilityChanges_32000: 32,000 elements hidden, each twice;
// - BM_VisibilityChanges_256000: 256,000 elements, eight times as many, at
//   most 1.5 times eight times as long (linear growth).
// Both pages are larger than the processor's caches, so that the ratio tells
// the growth of the work rather than where the page fits.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dockui/visualelements/ve_event_handler.h"
#include "platform/toolkit/runtime/clock.h"
#include "testing/sysbench/goals.h"

namespace dockui::visualelements {
namespace {

struct Page {
  Page() {
    std::vector<std::unique_ptr<EventHandler>> handlers;
    handlers.push_back(std::make_unique<VEEventHandler>(
        [this](const logs::ClientVisualElementsProto& event, const ExtensionDictionary&) {
          grafts += event.grafts().graft_size();
          return toolkit::MakeFuture();
        }));
    service = std::make_shared<VELoggingService>(std::move(handlers));
  }
  // A top element and `count` children, sent.
  std::vector<NodeRef> put(int count) {
    NodeRef top = service->impress(VEData{VisualElementType(1), {}}, 0, nullptr, true);
    std::vector<NodeRef> nodes{top};
    for (int i = 0; i < count; ++i) nodes.push_back(service->impress(VEData{VisualElementType(2), {}}, 0, top, true));
    isolate.advance(toolkit::Milliseconds(800));
    return nodes;
  }

  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<VELoggingService> service;
  size_t grafts = 0;
};

void BM_VisibilityChanges_Baseline(benchmark::State& state) {
  Page page;
  for (auto _ : state) benchmark::DoNotOptimize(page.put(32000));
}
BENCHMARK(BM_VisibilityChanges_Baseline)->Unit(benchmark::kMicrosecond);

void Change(benchmark::State& state, int count) {
  Page page;
  const std::vector<NodeRef> nodes = page.put(count);
  bool visible = true;
  for (auto _ : state) {
    visible = !visible;
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 1; i < nodes.size(); ++i) page.service->setVisibility(nodes[i], visible);
    }
    page.isolate.advance(toolkit::Milliseconds(800));
  }
  benchmark::DoNotOptimize(page.grafts);
}

void BM_VisibilityChanges_32000(benchmark::State& state) { Change(state, 32000); }
BENCHMARK(BM_VisibilityChanges_32000)->Unit(benchmark::kMicrosecond);

void BM_VisibilityChanges_256000(benchmark::State& state) { Change(state, 256000); }
BENCHMARK(BM_VisibilityChanges_256000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_VisibilityChanges_256000, sysbench::RatioAtMost(1.5 * 8, "BM_VisibilityChanges_32000"));

}  // namespace
}  // namespace dockui::visualelements
