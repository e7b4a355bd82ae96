// PDF417-only recognition of camera-sized frames holding one symbol, against
// what every PDF417 pass needs before its reader runs: binarization with row
// and column run lengths of the same frames (no reader on this machine reads
// PDF417). The tables' first-call build (the sorted symbol table and the k-d
// tree over it) is timed on its own.
#include <vector>

#include "codescan/bench/recognition_bench.h"
#include "codescan/image/binarizer.h"
#include "codescan/pdf417/codeword_kdtree.h"
#include "codescan/pdf417/pdf417_tables.h"
#include "testing/systest/temp_dir.h"

namespace {

// A frame made by zint and ImageMagick: one symbol, slightly rotated, on a
// grey background of the given size.
std::vector<uint8_t> Frame(int width, int height) {
  const systest::TempDir dir("codescan_bench");
  const std::string png = dir.file("a.png");
  return codescan_bench::ReadFrame(
      "zint -b PDF417 --scale=1 --cols=5 "
      "-d 'PDF417 benchmark frame: ANSI 636014040002DL00410288DLDAQD1234567' "
      "-o " + png + " >/dev/null && /usr/bin/convert " + png +
          " -background 'gray(80%)' -rotate 3 -gravity center -extent " +
          std::to_string(width) + "x" + std::to_string(height) + " -colorspace Gray -depth 8 gray:-",
      width, height);
}

void BM_CodescanPdf417(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("zint or convert failed");
    return;
  }
  codescan_bench::RunCodescan(state, pixels, width, height, linnwader::kFormatPdf417);
}

void BM_CodescanPdf417_Baseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("zint or convert failed");
    return;
  }
  const linnwader::Luminance luminance{pixels.data(), width, height, width};
  for (auto _ : state) {
    linnwader::BwImage image;
    linnwader::LocalBlockBinarizer::Binarize(luminance, &image);
    image.BuildRleImage();
    image.BuildColumnRleImage(true);
    benchmark::DoNotOptimize(image.columns.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Pdf417TableBuild(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<linnwader::pdf417::SymbolEntry> table = linnwader::pdf417::SortSymbols();
    const linnwader::CodewordKdTree tree = linnwader::CodewordKdTree::ForSymbols(table);
    benchmark::DoNotOptimize(tree.nodes().data());
  }
}

}  // namespace

BENCHMARK(BM_CodescanPdf417_Baseline)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanPdf417)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf417TableBuild)->Unit(benchmark::kMicrosecond);
