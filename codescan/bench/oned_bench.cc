// Recognition of the linear symbologies alone on camera-sized frames holding
// a Code 128 and an EAN-13 symbol, against zbar's library scanning the same
// frames for linear symbols only.
#include "codescan/bench/recognition_bench.h"
#include "testing/systest/temp_dir.h"
#include "testing/sysbench/goals.h"

namespace {

// A frame made by zint and ImageMagick: two symbols one above the other,
// slightly rotated, on a grey background of the given size.
std::vector<uint8_t> Frame(int width, int height) {
  const systest::TempDir dir("codescan_bench");
  const std::string a = dir.file("a.png"), b = dir.file("b.png");
  return codescan_bench::ReadFrame(
      "zint -b CODE128 --notext --quietzones --scale=1 --height=25 "
      "-d 'BENCH-128-0042' -o " + a + " >/dev/null && "
      "zint -b EANX --notext --quietzones --scale=1 --height=25 -d 590123412345 "
      "-o " + b + " >/dev/null && /usr/bin/convert " + a + " " + b + " -background white -append "
      "-background 'gray(80%)' -rotate 4 -gravity center -extent " +
          std::to_string(width) + "x" + std::to_string(height) + " -colorspace Gray -depth 8 gray:-",
      width, height);
}

void BM_CodescanOned(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("zint or convert failed");
    return;
  }
  codescan_bench::RunCodescan(state, pixels, width, height, linnwader::kOnedFormatsMask);
}

void BM_CodescanOned_Baseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("zint or convert failed");
    return;
  }
  codescan_bench::RunZbar(state, pixels, width, height, 1, 0);
}

}  // namespace

BENCHMARK(BM_CodescanOned_Baseline)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanOned)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
// No slower than zbar on the same frames.
SYS_BENCHMARK_GOAL(BM_CodescanOned, sysbench::RatioAtMost(1));
