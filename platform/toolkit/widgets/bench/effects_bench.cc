// The cost of a full-screen blur in a frame:
// - BM_Frame_Baseline: the baseline, a 800 × 600 screen of cards (rounded
//   decorated boxes with text) laid out, painted and composited;
// - BM_Frame_FullScreenBlur: the same screen under a Gaussian blur of
//   sigma 17.8 (a blur radius of 30) over the whole window.
// Each frame repaints the screen (the content is marked dirty), so both
// measure painting and compositing, the second adding the blur of every pixel.
//
// The blur alone, on a 1280 × 800 surface of a screen's worth of cards:
// - BM_Blur_Baseline: the baseline, a plain copy of the surface's pixels;
// - BM_Blur/sigma:<s>: the surface copied the same way and blurred with
//   sigma s, for each sigma the screens use (the shelves' background at
//   each tenth of its blur progress up to 17.8205, the knowledge
//   background's 10).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/painting.h"
#include "testing/sysbench/goals.h"

namespace toolkit {
namespace {

ComponentRef Cards() {
  std::vector<ComponentRef> rows;
  for (int r = 0; r < 5; ++r) {
    std::vector<ComponentRef> cards;
    for (int i = 0; i < 6; ++i) {
      cards.push_back(Container::Make(
          {.padding = EdgeInsets::All(8),
           .decoration = BoxDecoration{.color = Color::FromARGB(255, 40 * i, 200 - 30 * r, 180),
                                       .borderRadius = BorderRadius::Circular(12)},
           .width = 120,
           .height = 100,
           .margin = EdgeInsets::All(5),
           .child = Text::Make("Card " + std::to_string(r * 6 + i))}));
    }
    rows.push_back(Row::Make({.children = std::move(cards)}));
  }
  return Column::Make({.children = std::move(rows)});
}

void RunFrames(benchmark::State& state, bool blur) {
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({800, 600}, 1.0));
  ComponentRef content = Cards();
  if (blur) content = Make<ImageFiltered>(17.8205, content);
  binding.attachRoot(Make<RepaintBoundary>(content));
  binding.frameClock().runFrame();
  RenderObject* root = binding.renderView().child();
  for (auto _ : state) {
    root->markNeedsPaint();
    binding.frameClock().runFrame();
    Image frame = binding.renderImage();
    benchmark::DoNotOptimize(frame.pixel(400, 300));
  }
}

void BM_Frame_Baseline(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_Frame_Baseline)->Unit(benchmark::kMillisecond);

void BM_Frame_FullScreenBlur(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_Frame_FullScreenBlur)->Unit(benchmark::kMillisecond);

// A 1280 × 800 surface of cards with text, the kind of screen that is blurred.
Image BlurSource() {
  Image image(1280, 800);
  cairo_t* cr = cairo_create(image.surface());
  Canvas canvas(cr);
  canvas.drawRect(Rect::FromLTWH(0, 0, 1280, 800), Paint{Color(0xFF202124)});
  for (int r = 0; r < 7; ++r)
    for (int i = 0; i < 9; ++i) {
      canvas.drawRRect(RRect::FromRectAndRadius(Rect::FromLTWH(6 + 142 * i, 6 + 112 * r, 130, 100), Radius::Circular(12)),
                       Paint{Color::FromARGB(255, 25 * i, 200 - 25 * r, 180)});
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_move_to(cr, 20 + 142 * i, 50 + 112 * r);
      cairo_show_text(cr, ("Card " + std::to_string(r * 9 + i)).c_str());
    }
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
  return image;
}

void CopyPixels(const Image& from, Image& to) {
  cairo_surface_flush(to.surface());
  const int stride = cairo_image_surface_get_stride(from.surface());
  std::memcpy(cairo_image_surface_get_data(to.surface()), cairo_image_surface_get_data(from.surface()),
              size_t(stride) * size_t(from.height()));
  cairo_surface_mark_dirty(to.surface());
}

void BM_Blur_Baseline(benchmark::State& state) {
  const Image source = BlurSource();
  Image target(source.width(), source.height());
  for (auto _ : state) {
    CopyPixels(source, target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target.surface()));
  }
}
BENCHMARK(BM_Blur_Baseline)->Unit(benchmark::kMillisecond);

void BM_Blur(benchmark::State& state, double sigma) {
  const Image source = BlurSource();
  Image target(source.width(), source.height());
  for (auto _ : state) {
    CopyPixels(source, target);
    GaussianBlur(target.surface(), sigma, sigma);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target.surface()));
  }
}

// The shelves' sigmas (17.8205 at each tenth of the blur progress) and the
// knowledge background's.
const bool kBlursRegistered = [] {
  std::vector<double> sigmas;
  for (int tenth = 1; tenth <= 10; ++tenth) sigmas.push_back(17.8205 * tenth / 10);
  sigmas.push_back(10);
  for (double sigma : sigmas) {
    char name[48];
    std::snprintf(name, sizeof name, "BM_Blur/sigma:%.2f", sigma);
    benchmark::RegisterBenchmark(name, BM_Blur, sigma)->Unit(benchmark::kMillisecond);
  }
  return true;
}();
// A blur of the whole surface fits in half a 60 Hz frame at every sigma.
SYS_BENCHMARK_GOAL(BM_Blur, sysbench::TimeAtMost(std::chrono::milliseconds(8)));

}  // namespace
}  // namespace toolkit
