// A frame with 100 running controllers against an idle frame of the same tree.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace toolkit {
namespace {

void RunFrames(benchmark::State& state, int controllers) {
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({400, 300}, 1.0));
  Binding::InstanceScope scope(binding);
  binding.attachRoot(Make<SizedBox>(10.0, 10.0));
  binding.pump();
  std::vector<std::shared_ptr<AnimationController>> running;
  for (int i = 0; i < controllers; ++i) {
    running.push_back(AnimationController::Make({.duration = Seconds(1)}));
    // repeat() has no end of its own, so the controllers stay running however many iterations the
    // library picks; a one-shot run could finish inside the timed loop and leave idle frames to be
    // measured.
    running.back()->repeat().detach();
    running.back()->addListener(MakeListener([] {}));
  }
  // Setup and disposal stand outside this loop, so the time measured is that of the runFrame()
  // calls.
  for (auto _ : state) {
    binding.frameClock().runFrame();
  }
  for (auto& c : running) c->dispose();
}

// The same setup with no controllers gives the baseline for the other benchmark.
void BM_IdleFrame(benchmark::State& state) { RunFrames(state, 0); }
void BM_FrameWith100Controllers(benchmark::State& state) { RunFrames(state, 100); }

BENCHMARK(BM_IdleFrame);
BENCHMARK(BM_FrameWith100Controllers);

}  // namespace
}  // namespace toolkit
