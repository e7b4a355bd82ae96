// A frame of the presenter while an interrupt slides into split screen (the
// interrupt, the interrupted surface and the scrim animating), against a frame
// of the same stack at rest (frames forced without a change).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dockui/presenter/system.activity.presenter/activity_coordinator.h"
#include "dockui/presenter/system.activity.presenter/presenter.h"
#include "orrindale/ferrane/client/core/impl/impl.pb.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

namespace presenter = dockui::presenter;
namespace presenter_proto = ::orrindale::ferrane::tidelantern::system::activity::presenter;

// The name goes into both the view handle's type descriptor and the surface itself, so two calls
// with one name give surfaces with equal content.
presenter_proto::Surface MakeSurface(const std::string& name) {
  presenter_proto::Surface surface;
  surface.mutable_viewhandle()
      ->MutableExtension(::orrindale::ferrane::client::core::impl::SkeinViewHandle::skeinViewHandle)
      ->set_typedescriptor(name);
  surface.set_name(name);
  return surface;
}

// Twenty rows of 20 pixels make 400, which fits the 480-pixel window. The colour step doesn't
// carry between channels: row 1 is 0xFF0A0B0C, and row 19 reaches 190, 209 and 228.
toolkit::ComponentRef Content(const presenter::ViewHandle&) {
  std::vector<toolkit::ComponentRef> rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back(toolkit::Container::Make({.color = toolkit::Color(0xFF000000 | uint32_t(i * 0x0A0B0C)),
                                             .height = 20,
                                             .child = toolkit::Text::Make("row " + std::to_string(i))}));
  }
  return toolkit::Column::Make({.children = rows});
}

// Member order matters: the isolate and binding come first and the scope makes that binding
// current before the constructor creates anything that uses it. Destruction runs the other way
// round.
struct Scene {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Binding binding{toolkit::Window({800, 480}, 1.0)};
  toolkit::Binding::InstanceScope scope{binding};
  std::shared_ptr<toolkit::ValueNotifier<toolkit::Size>> screen =
      std::make_shared<toolkit::ValueNotifier<toolkit::Size>>(toolkit::Size(0, 0));
  std::shared_ptr<presenter::ActivityCoordinator> coordinator;

  Scene() {
    auto size = screen;
    coordinator = presenter::ActivityCoordinator::Make({
        .surfaceModelsFactory = [size] { return presenter::SurfaceModels::Make(size); },
        .viewFactory = Content,
        .surfaceScrimOpacityModel = std::make_shared<presenter::SurfaceScrimOpacityModel>(),
        .screenSizeSetter = [size](toolkit::Size s) { size->setValue(s); },
        .surfaceWidgetBuilder = nullptr,
    });
    coordinator->setOnTapHeaderExitButton([] {});
    binding.attachRoot(toolkit::Make<presenter::Presenter>(coordinator));
    // This first frame runs Presenter::build, which hands the window's size to the setter, so the
    // notifier no longer holds 0 by 0 when the home surface arrives.
    binding.pump();
    settle(coordinator->updateSurfaces({MakeSurface("home")}, presenter_proto::Surface()));
  }
  // Pumps virtual time until the update completes, for at most 200 frames of 16 ms, or 3.2
  // seconds, so a stuck update can't hang the run. One more frame draws the final state.
  void settle(toolkit::Future<void> done) {
    for (int frame = 0; frame < 200 && !done.isCompleted(); ++frame) binding.pump(toolkit::Milliseconds(16));
    binding.pump(toolkit::Milliseconds(16));
  }
};

void BM_SplitStackAtRest_Baseline(benchmark::State& state) {
  Scene scene;
  // The slide is finished before the timed loop starts, so the loop measures an unchanged split
  // stack.
  scene.settle(scene.coordinator->updateSurfaces({MakeSurface("home")}, MakeSurface("timer")));
  for (auto _ : state) {
    scene.binding.scheduleForcedFrame();
    scene.binding.pump(toolkit::Milliseconds(16));
  }
}
BENCHMARK(BM_SplitStackAtRest_Baseline);

void BM_InterruptSlidingIntoSplitScreen(benchmark::State& state) {
  Scene scene;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Out and in again: each round slides the interrupt in over 300 ms.
    scene.settle(scene.coordinator->updateSurfaces({MakeSurface("home")}, presenter_proto::Surface()));
    // Not settled yet: the future is kept so that the slide's frames fall inside the timed part.
    toolkit::Future<void> in = scene.coordinator->updateSurfaces({MakeSurface("home")}, MakeSurface("timer"));
    state.ResumeTiming();
    // 19 frames of 16 ms are 304 ms, just enough to cover the 300 ms slide.
    for (int i = 0; i < 19; ++i) {
      scene.binding.pump(toolkit::Milliseconds(16));
      ++frames;
    }
    state.PauseTiming();
    // Ends the update untimed, so the next round starts from a completed one.
    scene.settle(in);
    state.ResumeTiming();
  }
  // A total over all rounds, 19 for each, by which the time per round can be turned into time per
  // frame.
  state.counters["frames"] = frames;
}
BENCHMARK(BM_InterruptSlidingIntoSplitScreen);

}  // namespace

