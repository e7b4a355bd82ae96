// Data Matrix-only and Aztec-only recognition of camera-sized frames holding
// one slightly turned symbol. Data Matrix runs against libdmtx on the same
// frames (a yardstick of what another reader spends); Aztec against what
// every pass needs before its reader runs: binarization with row run lengths.
// Aztec also on frames of fine diagonal stripes, where nearly every dark run
// starts a bullseye of its own: the row scan's merging of its hits must stay
// in proportion to their number.
#include <dmtx.h>

#include <string>
#include <vector>

#include "codescan/bench/recognition_bench.h"
#include "codescan/image/binarizer.h"
#include "testing/systest/temp_dir.h"
#include "testing/sysbench/goals.h"

namespace {

// A frame made by zint and ImageMagick: one symbol on a grey background.
std::vector<uint8_t> Frame(const std::string& symbol, int width, int height) {
  const systest::TempDir dir("codescan_bench");
  const std::string png = dir.file("a.png");
  return codescan_bench::ReadFrame(
      "zint " + symbol + " -o " + png + " >/dev/null && /usr/bin/convert " + png +
          " -bordercolor white -border 8 "
          "-background white -rotate 4 -background 'gray(80%)' -gravity center -extent " +
          std::to_string(width) + "x" + std::to_string(height) + " -colorspace Gray -depth 8 gray:-",
      width, height);
}

const char kDataMatrix[] = "-b DATAMATRIX --scale=4 -d 'Data Matrix benchmark frame 0123456789'";
const char kAztec[] = "-b AZTEC --scale=4 -d 'Aztec benchmark frame 0123456789 ABCDEFGHIJ'";

#define FRAME_OR_SKIP(symbol)                                                                   \
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1)); \
  std::vector<uint8_t> pixels = Frame(symbol, width, height);                                   \
  if (pixels.empty()) {                                                                         \
    state.SkipWithError("zint or convert failed");                                              \
    return;                                                                                     \
  }

void BM_CodescanDataMatrix(benchmark::State& state) {
  FRAME_OR_SKIP(kDataMatrix)
  codescan_bench::RunCodescan(state, pixels, width, height, linnwader::kFormatDataMatrix);
}

void BM_LibdmtxDataMatrix(benchmark::State& state) {
  FRAME_OR_SKIP(kDataMatrix)
  size_t found = 0;
  for (auto _ : state) {
    DmtxImage* image = dmtxImageCreate(pixels.data(), width, height, DmtxPack8bppK);
    DmtxDecode* decode = dmtxDecodeCreate(image, 1);
    DmtxRegion* region = dmtxRegionFindNext(decode, nullptr);
    if (region != nullptr) {
      DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined);
      if (message != nullptr) {
        ++found;
        dmtxMessageDestroy(&message);
      }
      dmtxRegionDestroy(&region);
    }
    dmtxDecodeDestroy(&decode);
    dmtxImageDestroy(&image);
  }
  state.counters["found_per_frame"] = static_cast<double>(found) / state.iterations();
  state.SetItemsProcessed(state.iterations());
}

void BM_CodescanAztec(benchmark::State& state) {
  FRAME_OR_SKIP(kAztec)
  codescan_bench::RunCodescan(state, pixels, width, height, linnwader::kFormatAztec);
}

// Binarization with row run lengths, both passes.
void RunBinarization(benchmark::State& state, const std::vector<uint8_t>& pixels, int width,
                     int height) {
  const linnwader::Luminance luminance{pixels.data(), width, height, width};
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      linnwader::BwImage image;
      if (pass == 0) {
        linnwader::LocalBlockBinarizer::Binarize(luminance, &image);
      } else {
        linnwader::OnedBinarizer::Binarize(luminance, &image);
      }
      image.BuildRleImage();
      benchmark::DoNotOptimize(image.rows.data());
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CodescanAztec_Baseline(benchmark::State& state) {
  FRAME_OR_SKIP(kAztec)
  RunBinarization(state, pixels, width, height);
}

// The pixels 88, 88, 88, 88, 35 repeated over the frame (a fuzz input's
// image); a width that is no multiple of 5 turns the columns into diagonal
// stripes.
std::vector<uint8_t> Stripes(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 5 == 4 ? 35 : 88;
  return pixels;
}

void BM_CodescanAztecStripes(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  codescan_bench::RunCodescan(state, Stripes(width, height), width, height,
                              linnwader::kFormatAztec);
}

void BM_CodescanAztecStripes_Baseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  RunBinarization(state, Stripes(width, height), width, height);
}

}  // namespace

BENCHMARK(BM_LibdmtxDataMatrix)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanDataMatrix)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
// No slower than libdmtx on the same frames.
SYS_BENCHMARK_GOAL(BM_CodescanDataMatrix, sysbench::RatioAtMost(1, "BM_LibdmtxDataMatrix"));
BENCHMARK(BM_CodescanAztec_Baseline)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanAztec)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanAztecStripes_Baseline)->Args({212, 246})->Args({1281, 720})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanAztecStripes)->Args({212, 246})->Args({1281, 720})
    ->Unit(benchmark::kMillisecond);
