// Recognition (every reader, default options) of crowded pictures against an
// ordinary picture of the same size holding one symbol, at 1280 x 960 and
// 4032 x 3024: finder-like squares (QR), bands of bare PDF417 start and stop
// patterns (short bands and bands over the whole height), a sheet of 60
// small PDF417 labels, rows of Aztec bullseyes, a sheet of distinct Code
// 128 labels (the driver's list of symbols), and stripes: vertical (periods
// of 4 and 16 pixels), horizontal, diagonal and at 30 degrees (a striped
// shirt in front of the camera). The ordinary picture is a
// camera-like frame: a smooth fractal background with sensor noise (made by
// ImageMagick) and one PDF417 label (made by zint) in its middle. Each
// crowded picture is to take at most 5 times as long as the ordinary one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "testing/systest/tool.h"
#include "testing/systest/temp_dir.h"
#include "codescan/driver/linnwader.h"
#include "codescan/testing/crowded_pictures.h"
#include "codescan/testing/test_images.h"
#include "testing/sysbench/goals.h"

namespace {

using linnwader::testing::crowded::Picture;

enum class Kind {
  kOrdinary,
  kFinderSquares,
  kStartStopBands,
  kStartStopColumns,
  kLabelSheet,
  kBullseyes,
  kLinearSheet,
  kStripesVertical4,
  kStripesVertical16,
  kStripesHorizontal4,
  kStripesDiagonal4,
  kStripesSlanted8,
};

// One PDF417 label made by zint, as grey pixels (empty when zint or convert
// fails); `scale` is zint's (1: two pixels a module).
Picture Label(const std::string& scale, const std::string& text) {
  const systest::TempDir dir("codescan_bench");
  const std::string png = dir.file("a.png");
  return linnwader::testing::ParsePgm(
      systest::RunShell("zint -b PDF417 --scale=" + scale + " --cols=2 -d '" + text + "' -o " + png +
                        " >/dev/null && /usr/bin/convert " + png + " -colorspace Gray -depth 8 pgm:-")
          .out);
}

Picture Ordinary(int width, int height) {
  const std::string scale = width >= 4000 ? "3" : "1";
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const systest::TempDir dir("codescan_bench");
  const std::string png = dir.file("a.png");
  const std::string out =
      systest::RunShell("zint -b PDF417 --scale=" + scale +
                        " --cols=2 -d 'Label 0042 of the sheet' -o " + png + " >/dev/null && "
                        "/usr/bin/convert -seed 7 -size " + size +
                        " plasma:grey55-grey95 -blur 0x1 " + png + " -gravity center -composite "
                        "-attenuate 0.3 +noise Gaussian -colorspace Gray -depth 8 pgm:-")
          .out;
  return out.empty() ? Picture() : linnwader::testing::ParsePgm(out);
}

// A sheet of distinct Code 128 labels ("L0000", "L0001", ...), 24 pixels
// high with 2 pixels a module, as many as fit in cells of 200 x 40 pixels
// (144 at 1280 x 960, 1500 at 4032 x 3024: more than the reader keeps); the
// bars from one zint run over all values.
Picture LinearSheet(int width, int height) {
  const int columns = width / 200, rows = height / 40;
  std::string values;
  for (int k = 0; k < columns * rows; ++k) {
    char value[16];
    std::snprintf(value, sizeof value, "L%04d\n", k);
    values += value;
  }
  const systest::TempDir dir("codescan_bench");
  const std::string list = dir.file("v.txt");
  const std::string dumps =
      systest::RunShell("cat >" + list + " && zint -b CODE128 --batch --dump -i " + list, values).out;
  Picture p = linnwader::testing::crowded::Blank(width, height);
  size_t at = 0;
  for (int k = 0; k < columns * rows; ++k) {
    const size_t end = dumps.find('\n', at);
    if (end == std::string::npos) return Picture();
    std::vector<bool> bars;
    for (size_t i = at; i < end; ++i) {
      const char c = dumps[i];
      const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      for (int b = 3; v >= 0 && b >= 0; --b) bars.push_back(((v >> b) & 1) != 0);
    }
    at = end + 1;
    while (!bars.empty() && !bars.back()) bars.pop_back();
    const int left = (k % columns) * 200 + 20, top = (k / columns) * 40 + 8;
    for (size_t m = 0; m < bars.size(); ++m) {
      if (!bars[m]) continue;
      for (int y = top; y < top + 24; ++y) {
        for (int x = left + 2 * static_cast<int>(m); x < left + 2 * static_cast<int>(m) + 2; ++x) {
          if (x < width) p.pixels[static_cast<size_t>(y) * width + x] = 20;
        }
      }
    }
  }
  return p;
}

// The picture of the running benchmark, made once for all its repetitions
// (one at a time, so that each benchmark's peak memory is its own).
const Picture& Get(Kind kind, int width, int height) {
  static std::tuple<Kind, int, int> key{Kind::kOrdinary, 0, 0};
  static Picture made;
  if (key == std::make_tuple(kind, width, height) && !made.pixels.empty()) return made;
  made = Picture();
  key = {kind, width, height};
  Picture p;
  const bool large = width >= 4000;
  switch (kind) {
    case Kind::kOrdinary:
      p = Ordinary(width, height);
      break;
    case Kind::kFinderSquares:
      p = linnwader::testing::crowded::FinderSquares(width, height);
      break;
    case Kind::kStartStopBands:
      p = linnwader::testing::crowded::StartStopBands(width, height, 6);
      break;
    case Kind::kStartStopColumns:
      p = linnwader::testing::crowded::StartStopBands(width, height, 40);
      break;
    case Kind::kLabelSheet: {
      // 60 labels: 6 x 10 of 206 x 66 pixels, or 10 x 6 of 309 x 99.
      const Picture label = Label(large ? "1.5" : "1", "Label 0042 of the sheet");
      if (label.width > 0) {
        p = large ? linnwader::testing::crowded::Sheet(label, width, height, 10, 6)
                  : linnwader::testing::crowded::Sheet(label, width, height, 6, 10);
      }
      break;
    }
    case Kind::kBullseyes:
      p = linnwader::testing::crowded::BullseyeTiles(width, height, 3);
      break;
    case Kind::kLinearSheet:
      p = LinearSheet(width, height);
      break;
    case Kind::kStripesVertical4:
      p = linnwader::testing::crowded::Stripes(width, height, 0, 4);
      break;
    case Kind::kStripesVertical16:
      p = linnwader::testing::crowded::Stripes(width, height, 0, 16);
      break;
    case Kind::kStripesHorizontal4:
      p = linnwader::testing::crowded::Stripes(width, height, 90, 4);
      break;
    case Kind::kStripesDiagonal4:
      p = linnwader::testing::crowded::Stripes(width, height, 45, 4);
      break;
    case Kind::kStripesSlanted8:
      p = linnwader::testing::crowded::Stripes(width, height, 30, 8);
      break;
  }
  made = std::move(p);
  return made;
}

void Run(benchmark::State& state, Kind kind) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Picture& picture = Get(kind, width, height);
  if (picture.pixels.empty()) {
    state.SkipWithError("zint or convert failed");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    std::vector<linnwader::Barcode> results;
    linnwader::Linnwader::Recognize(picture.luminance(), linnwader::RecognitionOptions(), &results);
    found += results.size();
  }
  state.counters["found_per_frame"] = static_cast<double>(found) / state.iterations();
}

void BM_Crowded_Baseline(benchmark::State& state) { Run(state, Kind::kOrdinary); }
void BM_Crowded_FinderSquares(benchmark::State& state) { Run(state, Kind::kFinderSquares); }
void BM_Crowded_StartStopBands(benchmark::State& state) { Run(state, Kind::kStartStopBands); }
void BM_Crowded_StartStopColumns(benchmark::State& state) { Run(state, Kind::kStartStopColumns); }
void BM_Crowded_LabelSheet(benchmark::State& state) { Run(state, Kind::kLabelSheet); }
void BM_Crowded_Bullseyes(benchmark::State& state) { Run(state, Kind::kBullseyes); }
void BM_Crowded_LinearSheet(benchmark::State& state) { Run(state, Kind::kLinearSheet); }
void BM_Crowded_StripesVertical4(benchmark::State& state) { Run(state, Kind::kStripesVertical4); }
void BM_Crowded_StripesVertical16(benchmark::State& state) { Run(state, Kind::kStripesVertical16); }
void BM_Crowded_StripesHorizontal4(benchmark::State& state) {
  Run(state, Kind::kStripesHorizontal4);
}
void BM_Crowded_StripesDiagonal4(benchmark::State& state) { Run(state, Kind::kStripesDiagonal4); }
void BM_Crowded_StripesSlanted8(benchmark::State& state) { Run(state, Kind::kStripesSlanted8); }

}  // namespace

#define CROWDED_BENCHMARK(function)                                                       \
  BENCHMARK(function)->Args({1280, 960})->Args({4032, 3024})->Unit(benchmark::kMillisecond); \
  SYS_BENCHMARK_GOAL(function, sysbench::RatioAtMost(5))

BENCHMARK(BM_Crowded_Baseline)->Args({1280, 960})->Args({4032, 3024})->Unit(benchmark::kMillisecond);
CROWDED_BENCHMARK(BM_Crowded_FinderSquares);
CROWDED_BENCHMARK(BM_Crowded_StartStopBands);
CROWDED_BENCHMARK(BM_Crowded_StartStopColumns);
CROWDED_BENCHMARK(BM_Crowded_LabelSheet);
CROWDED_BENCHMARK(BM_Crowded_Bullseyes);
CROWDED_BENCHMARK(BM_Crowded_LinearSheet);
CROWDED_BENCHMARK(BM_Crowded_StripesVertical4);
CROWDED_BENCHMARK(BM_Crowded_StripesVertical16);
CROWDED_BENCHMARK(BM_Crowded_StripesHorizontal4);
CROWDED_BENCHMARK(BM_Crowded_StripesDiagonal4);
CROWDED_BENCHMARK(BM_Crowded_StripesSlanted8);
