// The per-frame request of every registry block through the controller: cold (every
// frame changes the gain, so every block is refilled) and cached (the same
// point, so every block is reused), each also from four calling threads,
// against a plain copy of the same 25 filled messages.
#include <benchmark/benchmark.h>

#include <memory>

#include "ispture/framework/tests/controller_fixture.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/common_tuning_controller.h"
#include "platform/log/log.h"

namespace {

using namespace cadmo::testing_fixture;  // NOLINT: shared fixtures
using Controller = cadmo::CommonTuningController<cadmo::internal::BvqBlockTuple, cadmo::internal::BvqBlockPointerTuple>;

// One controller over a sample tuning folder, with the names of all registry blocks to request.
// The folder is declared before the controller, so it would be destroyed after it.
struct Setup {
  Setup() {
    // Discards log messages so that writing them does not add to the measured times.
    platform::log::SetSink([](platform::log::Priority, std::string_view, std::string_view) {});
    AddSampleAndDefault(folder);
    struct Provider : kestcam::TuningProviderBase {};
    auto provider = std::make_unique<Provider>();
    (void)provider->Load({folder.path()}, kestcam::brindlecove::TuningTreeSet::descriptor(), nullptr).ok();
    controller = std::make_unique<Controller>("bench", kProduct, std::move(provider),
                                              cadmo::internal::BuildBvqBlockNameMap(),
                                              cadmo::internal::BuildBvqTuningBlocksTuple,
                                              cadmo::brindlecove::IsSubBlockBypassed);
    for (const auto& [name, index] : cadmo::internal::BuildBvqBlockNameMap()) all.insert(name);
  }
  TuningFolder folder;
  std::unique_ptr<Controller> controller;
  cadmo::FlatHashSet<std::string_view> all;
};

// Initialisation of a local static is thread-safe, so the four-thread runs share one controller
// whichever thread arrives first. The object is never deleted, which avoids teardown at exit.
Setup& Shared() {
  static Setup* setup = new Setup();
  return *setup;
}

void BM_Interpolate25_Baseline(benchmark::State& state) {
  Setup& s = Shared();
  auto point = s.controller->CreateTuningPoint(SampleUseCase(), SampleInfo(), SampleCoordinates(), 1);
  // Interpolated once outside the timed loop; the iterations only build a fresh block tuple and
  // copy into it.
  auto bundle = *s.controller->Interpolate(point, s.all);
  for (auto _ : state) {
    auto copy = cadmo::internal::BuildBvqTuningBlocksTuple();
    // The fold visits each block of the tuple, finds the bundle's block of the same name and casts
    // it to that block's own type to reach the typed message. The cast relies on a name standing
    // for the same type in both.
    std::apply(
        [&](auto&... block) {
          ((*block.mutable_tuning() =
                static_cast<const std::remove_reference_t<decltype(block)>&>(*bundle->GetBlock(block.GetName()))
                    .tuning()),
           ...);
        },
        copy);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Interpolate25_Baseline)->Threads(1)->Threads(4);

void BM_Interpolate25_Cold(benchmark::State& state) {
  Setup& s = Shared();
  // Threads 0 to 3 start at gains 1 to 4, so they do not begin on the same point.
  float gain = 1 + static_cast<float>(state.thread_index());
  for (auto _ : state) {
    // Steps by 0.01 and returns to 1 once above 7, so two successive frames of a thread always
    // differ in gain.
    gain = gain > 7 ? 1 : gain + 0.01f;
    auto point = s.controller->CreateTuningPoint(SampleUseCase(), SampleInfo(), SampleCoordinates(gain), 1);
    benchmark::DoNotOptimize(s.controller->Interpolate(point, s.all));
  }
}
BENCHMARK(BM_Interpolate25_Cold)->Threads(1)->Threads(4);

void BM_Interpolate25_Cached(benchmark::State& state) {
  Setup& s = Shared();
  // Built before the loop, so only Interpolate is timed here, whereas the cold run also times the
  // creation of each point.
  auto point = s.controller->CreateTuningPoint(SampleUseCase(), SampleInfo(), SampleCoordinates(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(s.controller->Interpolate(point, s.all));
}
BENCHMARK(BM_Interpolate25_Cached)->Threads(1)->Threads(4);

}  // namespace
