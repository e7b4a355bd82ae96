// Recognition (every reader, default options) of crowded pictures against an
// ordinary picture of the same size holding one symbol, at 1280 x 960 and
// 4032 x 3024: finder-like squares (QR), bands of bare PDF417 start and stop
// patterns (short bands and bands over the whole height), a sheet of 60
// small PDF417 labels, and rows of Aztec bullseyes. The ordinary picture is a
// camera-like frame: a smooth fractal background with sensor noise (made by
// ImageMagick) and one PDF417 label (made by zint) in its middle. Each
// crowded picture is to take at most 5 times as long as the ordinary one.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cmake/support/systest/tool.h"
#include "codescan/driver/linnwader.h"
#include "codescan/tests/crowded_pictures.h"
#include "codescan/tests/test_images.h"
#include "cmake/support/sysbench/goals.h"

namespace {

using linnwader::crowded::Picture;

enum class Kind { kOrdinary, kFinderSquares, kStartStopBands, kStartStopColumns, kLabelSheet, kBullseyes };

// One PDF417 label made by zint, as grey pixels (empty when zint or convert
// fails); `scale` is zint's (1: two pixels a module).
Picture Label(const std::string& scale, const std::string& text) {
  return linnwader::testing::ParsePgm(
      systest::RunShell("d=$(mktemp -d) && zint -b PDF417 --scale=" + scale +
                        " --cols=2 -d '" + text + "' -o $d/a.png >/dev/null && " +
                        "/usr/bin/convert $d/a.png -colorspace Gray -depth 8 pgm:-; rm -rf $d")
          .out);
}

Picture Ordinary(int width, int height) {
  const std::string scale = width >= 4000 ? "3" : "1";
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string out =
      systest::RunShell("d=$(mktemp -d) && zint -b PDF417 --scale=" + scale +
                        " --cols=2 -d 'Label 0042 of the sheet' -o $d/a.png >/dev/null && "
                        "/usr/bin/convert -seed 7 -size " + size +
                        " plasma:grey55-grey95 -blur 0x1 $d/a.png -gravity center -composite "
                        "-attenuate 0.3 +noise Gaussian -colorspace Gray -depth 8 pgm:-; rm -rf $d")
          .out;
  return out.empty() ? Picture() : linnwader::testing::ParsePgm(out);
}

// The pictures, made once per kind and size.
const Picture& Get(Kind kind, int width, int height) {
  static std::map<std::tuple<Kind, int, int>, Picture> made;
  auto it = made.find({kind, width, height});
  if (it != made.end()) return it->second;
  Picture p;
  const bool large = width >= 4000;
  switch (kind) {
    case Kind::kOrdinary:
      p = Ordinary(width, height);
      break;
    case Kind::kFinderSquares:
      p = linnwader::crowded::FinderSquares(width, height);
      break;
    case Kind::kStartStopBands:
      p = linnwader::crowded::StartStopBands(width, height, 6);
      break;
    case Kind::kStartStopColumns:
      p = linnwader::crowded::StartStopBands(width, height, 40);
      break;
    case Kind::kLabelSheet: {
      // 60 labels: 6 x 10 of 206 x 66 pixels, or 10 x 6 of 309 x 99.
      const Picture label = Label(large ? "1.5" : "1", "Label 0042 of the sheet");
      if (label.width > 0) {
        p = large ? linnwader::crowded::Sheet(label, width, height, 10, 6)
                  : linnwader::crowded::Sheet(label, width, height, 6, 10);
      }
      break;
    }
    case Kind::kBullseyes:
      p = linnwader::crowded::BullseyeTiles(width, height, 3);
      break;
  }
  return made.emplace(std::make_tuple(kind, width, height), std::move(p)).first->second;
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
