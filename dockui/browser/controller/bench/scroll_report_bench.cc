// One scroll report as the page posts it (the channel message text), through
// the channel dispatcher, the broker and the bridge to a recording listener,
// against the direct call of the same listener method (the baseline in the
// same run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/controller/browser_window_utils.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::browser {
namespace {

// Keeps the last offsets, as a controller keeps what the header needs.
class RecordingListener final : public PageScrollListener {
 public:
  toolkit::Future<void> onNewPageYOffset(double offset) override {
    if (offsets.size() == 1024) offsets.clear();
    offsets.push_back(offset);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onNewPageScrollPercent(double fraction) override {
    fractions.push_back(fraction);
    return toolkit::MakeFuture();
  }
  std::vector<double> offsets;
  std::vector<double> fractions;
};

void BM_ScrollReport_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto listener = std::make_shared<RecordingListener>();
  double offset = 0;
  for (auto _ : state) {
    auto done = listener->onNewPageYOffset(offset += 1);
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(done.isCompleted());
  }
}
BENCHMARK(BM_ScrollReport_Baseline);

void BM_ScrollReport(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = ::ferrane::IsolateInternalBroker::Create(nullptr);
  auto broker = root->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:browser_window"));
  auto listener = std::make_shared<RecordingListener>();
  auto bridge = BrowserWindowUtilsWebViewBridgeImpl::create(broker, listener);
  auto script = createEmbeddedJs(bw::BrowserWindowUtilsWebViewBridgeClient::fromHandle(broker, bridge->handle()));
  const std::string channel = script->channelDispatcher()->allChannels().front();
  int counter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string number = std::to_string(counter++);
    const std::string message =
        R"({"resolvePromiseName":"__ferrane_)" + number + R"(","payload":{"pageYOffset":)" + number + "}}";
    state.ResumeTiming();
    auto answered = script->channelDispatcher()->callMethod(channel, message);
    isolate.runUntilIdle();
    if (!answered.hasValue()) {
      state.SkipWithError("the report was not answered");
      break;
    }
  }
  ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_ScrollReport);

}  // namespace
}  // namespace dockui::browser
