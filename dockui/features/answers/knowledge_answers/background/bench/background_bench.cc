// Resolving a 1280 × 800 background picture against decoding it:
// - BM_Background_PlainDecode: the baseline, the PNG decoded;
// - BM_Background_Resolve: the whole resolution, decoded at the window's
//   width, blurred with sigma 10 and its palette taken from a 16 px copy.
// The picture comes from a data URL, and the image and palette caches are
// emptied before each resolution, so every run does all the work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dockui/features/answers/immersive_map/map_url.h"
#include "dockui/features/answers/knowledge_answers/background/background.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/runtime/isolate.h"
#include "testing/sysbench/goals.h"
#include "testing/systest/temp_dir.h"

namespace {

using dockui::features::answers::knowledge_answers::BackgroundImageItem;
using dockui::features::answers::knowledge_answers::BackgroundModel;

// A 1280 × 800 picture with some structure, made by ImageMagick once (in a
// folder of this run's own, so that runs at once never share the file).
const std::string& Png() {
  static const std::string bytes = [] {
    const systest::TempDir dir("background_bench");
    const std::string path = dir.file("picture.png");
    const std::string command = "convert -size 1280x800 plasma:fractal -seed 7 PNG32:" + path;
    if (std::system(command.c_str()) != 0) std::abort();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

void BM_Background_PlainDecode(benchmark::State& state) {
  const std::vector<uint8_t> bytes(Png().begin(), Png().end());
  for (auto _ : state) {
    toolkit::Image image = toolkit::Image::DecodePng(bytes);
    benchmark::DoNotOptimize(image.pixel(640, 400));
  }
}
BENCHMARK(BM_Background_PlainDecode)->Unit(benchmark::kMillisecond);

void BM_Background_Resolve(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  BackgroundImageItem item;
  item.mutable_image()->set_sourceurl("data:image/png;base64," + dockui::features::answers::immersive_map::Base64(Png()));
  item.mutable_image()->set_width(1280);
  item.mutable_image()->set_height(800);
  for (auto _ : state) {
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
    dockui::features::answers::knowledge_answers::PaletteCache palettes;
    auto resolving = BackgroundModel::resolveWith(item, /*addBlur=*/true, 1280, {}, palettes);
    const BackgroundModel model = toolkit::RunUntilComplete(resolving);
    benchmark::DoNotOptimize(model.palette.darkColor);
  }
}
BENCHMARK(BM_Background_Resolve)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_Background_Resolve, sysbench::RatioAtMost(3, "BM_Background_PlainDecode"));

}  // namespace
