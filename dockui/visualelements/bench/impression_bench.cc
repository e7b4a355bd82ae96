// 200 elements recorded in one window, batched and serialised, against
// serialising the same event built directly.
#include <benchmark/benchmark.h>

#include "dockui/visualelements/ve_event_handler.h"
#include "platform/toolkit/runtime/clock.h"

namespace dockui::visualelements {
namespace {

constexpr int kElements = 200;

void BM_Impressions(benchmark::State& state) {
  // Node times are read from the current isolate's clock, so the isolate is set up before anything
  // is impressed. With a virtual clock, advance() passes the window without real waiting.
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  size_t bytes = 0;
  std::vector<std::unique_ptr<EventHandler>> handlers;
  handlers.push_back(std::make_unique<VEEventHandler>(
      [&bytes](const logs::ClientVisualElementsProto& event, const ExtensionDictionary&) {
        bytes += event.SerializeAsString().size();
        return toolkit::MakeFuture();
      }));
  VELoggingService service(std::move(handlers));
  for (auto _ : state) {
    NodeRef top = service.impress(VEData{VisualElementType(1), {}}, 0, nullptr, true);
    std::vector<NodeRef> nodes;
    // Counting starts at 1 because the top element is the first of the 200, which leaves 199
    // children. The vector holds the nodes until the advance is over, since handlers must not keep
    // them alive themselves.
    for (int i = 1; i < kElements; ++i) nodes.push_back(service.impress(VEData{VisualElementType(2), {}}, 0, top, true));
    isolate.advance(toolkit::Milliseconds(800));
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Impressions);

void BM_Impressions_Baseline(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    logs::ClientVisualElementsProto event;
    auto* top = event.add_visualelements();
    top->set_uitype(1);
    for (int i = 1; i < kElements; ++i) {
      // The top element sits at index 0, so the child added in pass i lands at index i and is
      // listed here by that position.
      top->add_containselements(i);
      event.add_visualelements()->set_uitype(2);
    }
    bytes += event.SerializeAsString().size();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Impressions_Baseline);

}  // namespace
}  // namespace dockui::visualelements
