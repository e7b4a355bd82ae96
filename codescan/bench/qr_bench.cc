// QR-only recognition of one camera-sized frame holding a symbol, against
// zbar's library scanning the same frame for QR codes only.
#include "codescan/bench/recognition_bench.h"
#include "testing/sysbench/goals.h"

namespace {

// A frame made by qrencode and ImageMagick: the symbol, slightly rotated, on a
// grey background of the given size.
std::vector<uint8_t> Frame(int width, int height) {
  return codescan_bench::ReadFrame(
      "qrencode -s 4 -m 2 -o - 'https://example.org/benchmark/frame' | /usr/bin/convert - "
      "-background 'gray(80%)' -rotate 7 -gravity center -extent " +
          std::to_string(width) + "x" + std::to_string(height) + " -colorspace Gray -depth 8 gray:-",
      width, height);
}

void BM_CodescanQr(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("qrencode or convert failed");
    return;
  }
  codescan_bench::RunCodescan(state, pixels, width, height, linnwader::kFormatQrCode);
}

void BM_CodescanQr_Baseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("qrencode or convert failed");
    return;
  }
  codescan_bench::RunZbar(state, pixels, width, height, 0, 1);
}

}  // namespace

BENCHMARK(BM_CodescanQr_Baseline)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanQr)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
// No slower than zbar on the same frame.
SYS_BENCHMARK_GOAL(BM_CodescanQr, sysbench::RatioAtMost(1));
