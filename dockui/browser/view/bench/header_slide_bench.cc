// The browser screen's 500 ms header slide, frame by frame: building, laying
// out and painting each frame of the slide and compositing it to pixels,
// against painting the same frames from pictures recorded on a first run
// (the baseline in the same run). Their ratio is what a frame of the slide
// costs beyond replaying its drawing.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/view/browser_view.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::browser {
namespace {

using ModelRef = ferrane::Ref<bw::BrowserModel>;

constexpr toolkit::Duration kFrame = toolkit::Microseconds(16667);
// The frames of one slide (500 ms), and one more that lands on its end.
constexpr int kSlideFrames = 31;

ModelRef Page(bool showHeader) {
  ModelRef model;
  auto* m = model.mutate();
  m->set_url("http://www.example.com/recipes/bread");
  m->set_showheader(showHeader);
  m->set_zoomlevel(1.25f);
  m->set_zoomiconstate(bw::ICON_READY);
  m->set_cangoback(true);
  m->mutable_readaloud()->set_readaloudiconstate(bw::ICON_READY);
  m->mutable_readaloud()->set_playbackstatus(bw::ReadAloudSubmodel::IDLE);
  return model;
}

// The model as the view's model listenable hands it over: every new model
// rebuilds the screen.
class ModelNotifier final : public toolkit::ChangeNotifier, public toolkit::ValueListenable<ModelRef> {
 public:
  explicit ModelNotifier(ModelRef model) : model_(std::move(model)) {}
  ModelRef value() const override { return model_; }
  void setValue(ModelRef model) {
    model_ = std::move(model);
    notifyListeners();
  }

 private:
  ModelRef model_;
};

// The browser screen alone (no controller) in a 1280 × 800 window on a
// virtual clock; its model comes from a notifier, as the view's does.
class Screen {
 public:
  Screen() {
    const char* assets = std::getenv("DOCKUI_APP_ASSETS");
    toolkit::RootAssetBundle::SetAssetFolder(assets != nullptr ? assets : DOCKUI_APP_ASSETS_DEFAULT);
    auto themes = std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
    binding_.attachRoot(toolkit::Make<presenter::ThemeScope>(
        themes, toolkit::Make<toolkit::ValueListenableBuilder<ModelRef>>(
                    model_, [](toolkit::BuildContext&, const ModelRef& model, const toolkit::ComponentRef&) {
                      return buildBrowserScreen(model, nullptr);
                    })));
    isolate_.advance(toolkit::Seconds(1));
  }
  // Asks for the header to hide (or show) and returns at the slide's first frame.
  void startSlide(bool show) {
    model_->setValue(Page(show));
    isolate_.runUntilIdle();
  }
  void nextFrame() { isolate_.advance(kFrame); }
  // Settles at the end of a slide (untimed in the benchmarks).
  void finish() { isolate_.advance(toolkit::Seconds(1)); }
  toolkit::Image compositeFrame() const { return binding_.renderImage(); }
  // The current frame's layers recorded as one picture.
  toolkit::Picture recordFrame() {
    toolkit::PictureRecorder recorder;
    if (binding_.renderView().layer) binding_.renderView().layer->composite(recorder.canvas().cairo());
    return recorder.endRecording();
  }

 private:
  std::shared_ptr<toolkit::VirtualClock> clock_ = std::make_shared<toolkit::VirtualClock>();
  toolkit::Isolate isolate_{clock_};
  toolkit::Binding binding_{toolkit::Window({1280, 800}, 1.0)};
  toolkit::Binding::InstanceScope instance_{binding_};
  std::shared_ptr<ModelNotifier> model_ = std::make_shared<ModelNotifier>(Page(true));
};

// The baseline: the slide's frames painted from their recorded pictures.
void BM_HeaderSlide_Baseline(benchmark::State& state) {
  Screen screen;
  std::vector<toolkit::Picture> frames;
  screen.startSlide(false);
  for (int i = 0; i < kSlideFrames; ++i) {
    screen.nextFrame();
    frames.push_back(screen.recordFrame());
  }
  for (auto _ : state) {
    for (const auto& frame : frames) {
      toolkit::Image image(1280, 800);
      cairo_t* cr = cairo_create(image.surface());
      frame.playback(cr);
      cairo_destroy(cr);
      benchmark::DoNotOptimize(image.surface());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSlideFrames);
}
BENCHMARK(BM_HeaderSlide_Baseline)->Unit(benchmark::kMillisecond);

// Each frame of the slide built, laid out, painted and composited.
void BM_HeaderSlide(benchmark::State& state) {
  Screen screen;
  bool show = false;
  for (auto _ : state) {
    screen.startSlide(show);
    for (int i = 0; i < kSlideFrames; ++i) {
      screen.nextFrame();
      auto image = screen.compositeFrame();
      benchmark::DoNotOptimize(image.surface());
    }
    state.PauseTiming();
    screen.finish();
    show = !show;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSlideFrames);
}
BENCHMARK(BM_HeaderSlide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dockui::browser
