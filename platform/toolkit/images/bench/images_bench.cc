// Decoding a 1280 × 720 JPEG at decode width 320 against the full-size decode
// (the baseline), and a cache hit against a miss served from memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/toolkit/images/decoders.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/runtime/isolate.h"

namespace {

std::vector<uint8_t> MakeJpeg(int width, int height) {
  std::string path = (std::filesystem::temp_directory_path() / "toolkit-images-bench.jpg").string();
  std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                        " plasma:fractal -seed 7 -quality 90 " + path;
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> bytes = MakeJpeg(1280, 720);
  return bytes;
}

void BM_JpegDecode_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::DecodeImage(Jpeg()).width());
}
BENCHMARK(BM_JpegDecode_Baseline);

void BM_JpegDecode_Width320(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::DecodeImage(Jpeg(), 320, std::nullopt).width());
}
BENCHMARK(BM_JpegDecode_Width320);

// A miss: the cache is emptied before each resolve, so the bytes decode again.
void BM_Resolve_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto provider = toolkit::MemoryImage::Make(Jpeg());
  for (auto _ : state) {
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
    benchmark::DoNotOptimize(provider->resolve({}).key());
  }
}
BENCHMARK(BM_Resolve_Baseline);

void BM_Resolve_CacheHit(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto provider = toolkit::MemoryImage::Make(Jpeg());
  (void)provider->resolve({});
  for (auto _ : state) benchmark::DoNotOptimize(provider->resolve({}).key());
  toolkit::ImageCache::Instance().clear();
}
BENCHMARK(BM_Resolve_CacheHit);

}  // namespace
