// Rebuilds and paints per frame of a positioned surface during a 300 ms
// slide, against the same surface at rest (frames forced without a change).
#include <benchmark/benchmark.h>

#include <memory>

#include "dockui/presenter/system.common.surface_container/positioned_surface_container.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

using dockui::presenter::PhysicalModelParameters;
using dockui::presenter::PositionedSurfaceContainer;
using dockui::presenter::SurfacePosition;

// Twenty rows of height 20 take 400 of the window's 480 pixels, so the column fits.
toolkit::ComponentRef Content() {
  std::vector<toolkit::ComponentRef> rows;
  for (int i = 0; i < 20; ++i) {
    // The largest index, 19, gives 0xBED1E4: no channel overflows into the next, and the alpha
    // stays opaque.
    rows.push_back(toolkit::Container::Make({.color = toolkit::Color(0xFF000000 | uint32_t(i * 0x0A0B0C)),
                                             .height = 20,
                                             .child = toolkit::Text::Make("row " + std::to_string(i))}));
  }
  return toolkit::Column::Make({.children = rows});
}

// The members are built in this order and destroyed in reverse, so the isolate with its virtual
// clock exists before the binding and outlives it.
struct Scene {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Binding binding{toolkit::Window({800, 480}, 1.0)};
  toolkit::Binding::InstanceScope scope{binding};
  std::shared_ptr<toolkit::ValueNotifier<toolkit::Size>> screen =
      std::make_shared<toolkit::ValueNotifier<toolkit::Size>>(toolkit::Size(800, 480));
  std::shared_ptr<SurfacePosition> position = SurfacePosition::Make(screen);
  Scene() {
    // Made once outside the builder, so each call hands back the same component and the count
    // reflects the container's work, not new content.
    toolkit::ComponentRef content = Content();
    binding.attachRoot(toolkit::Make<PositionedSurfaceContainer>(
        [content](toolkit::BuildContext&, const SurfacePosition&) { return content; }, position,
        PhysicalModelParameters{}));
    binding.pump();
  }
  ~Scene() { position->dispose(); }
};

void BM_SurfaceAtRest_Baseline(benchmark::State& state) {
  Scene scene;
  int frames = 0;
  for (auto _ : state) {
    // Nothing changes at rest, so a frame has to be requested explicitly.
    scene.binding.scheduleForcedFrame();
    scene.binding.pump();
    ++frames;
  }
  state.counters["rebuilds/frame"] = double(scene.binding.buildOwner().rebuildCount) / std::max(frames, 1);
}
BENCHMARK(BM_SurfaceAtRest_Baseline);

void BM_SurfaceSliding(benchmark::State& state) {
  Scene scene;
  // Leaves the builds of the scene's first frame out of the count.
  scene.binding.buildOwner().rebuildCount = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each slide starts off screen again, as otherwise later iterations would have no distance to
    // cover. The setup is kept out of the timing.
    scene.position->jumpToOffscreenRight();
    scene.position->animateSlidingToFullscreen().detach();
    state.ResumeTiming();
    // 300 ms at 60 frames a second.
    for (int i = 0; i < 19; ++i) {
      // 300 ms is 18 intervals at this rate, so 19 frames include both ends.
      scene.binding.pump();
      ++frames;
    }
  }
  // Divides by frames, not iterations: ten slides count as 190. The lower bound of 1 avoids a
  // division by zero.
  state.counters["rebuilds/frame"] = double(scene.binding.buildOwner().rebuildCount) / std::max(frames, 1);
}
BENCHMARK(BM_SurfaceSliding);

}  // namespace


