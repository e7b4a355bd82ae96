// Decoding a 1280 × 720 JPEG at decode width 320 against the full-size decode
// (the baseline), and a cache hit against a miss served from memory. The
// decoders' bounds (the scan count of a JPEG, the chunk walk of a PNG) on
// ordinary pictures against the libraries' own plain decodes of the same
// bytes into a buffer.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/sysbench/goals.h"
#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "platform/toolkit/images/decoders.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/runtime/isolate.h"

namespace {

// A picture made by ImageMagick (`options` after the plasma, before the file).
std::vector<uint8_t> MakePicture(int width, int height, const std::string& extension,
                                 const std::string& options) {
  const systest::TempDir folder("toolkit-images-bench");
  const std::string path = folder.file("picture." + extension);
  std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                        " plasma:fractal -seed 7 " + options + " " + path;
  if (!systest::RunShell(command).ok()) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> MakeJpeg(int width, int height) { return MakePicture(width, height, "jpg", "-quality 90"); }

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

// Ordinary pictures as they come: ImageMagick's PNG carries gAMA, cHRM, bKGD,
// tIME and two tEXt chunks beside its pixels; its progressive JPEG has ten
// scans.
const std::vector<uint8_t>& Png() {
  static const std::vector<uint8_t> bytes = MakePicture(1280, 720, "png", "");
  return bytes;
}

const std::vector<uint8_t>& ProgressiveJpeg() {
  static const std::vector<uint8_t> bytes = MakePicture(1280, 720, "jpg", "-quality 90 -interlace JPEG");
  return bytes;
}

// The PNG library's decode of the bytes into a BGRA buffer.
size_t LibraryPngDecode(const std::vector<uint8_t>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return 0;
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return 0;
  return pixels.size();
}

// The JPEG library's decode of the bytes into BGRA rows.
size_t LibraryJpegDecode(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> pixels(size_t(info.output_width) * info.output_height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + size_t(info.output_scanline) * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels.size();
}

void BM_BoundedPngDecode_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LibraryPngDecode(Png()));
}
BENCHMARK(BM_BoundedPngDecode_Baseline)->Apply(sysbench::Interleaved);

void BM_BoundedPngDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::DecodeImage(Png()).width());
}
BENCHMARK(BM_BoundedPngDecode)->Apply(sysbench::Interleaved);
SYS_BENCHMARK_GOAL(BM_BoundedPngDecode, sysbench::RatioAtMost(1.1));

void BM_BoundedJpegDecode_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LibraryJpegDecode(Jpeg()));
}
BENCHMARK(BM_BoundedJpegDecode_Baseline)->Apply(sysbench::Interleaved);

void BM_BoundedJpegDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::DecodeImage(Jpeg()).width());
}
BENCHMARK(BM_BoundedJpegDecode)->Apply(sysbench::Interleaved);
SYS_BENCHMARK_GOAL(BM_BoundedJpegDecode, sysbench::RatioAtMost(1.1));

void BM_BoundedProgressiveJpegDecode_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LibraryJpegDecode(ProgressiveJpeg()));
}
BENCHMARK(BM_BoundedProgressiveJpegDecode_Baseline)->Apply(sysbench::Interleaved);

void BM_BoundedProgressiveJpegDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::DecodeImage(ProgressiveJpeg()).width());
}
BENCHMARK(BM_BoundedProgressiveJpegDecode)->Apply(sysbench::Interleaved);
SYS_BENCHMARK_GOAL(BM_BoundedProgressiveJpegDecode, sysbench::RatioAtMost(1.1));

}  // namespace
