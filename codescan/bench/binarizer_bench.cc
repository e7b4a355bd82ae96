// Binarization plus run lengths, in pixels per second, against a plain
// per-pixel fixed threshold of the same image into the same bit layout.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codescan/image/binarizer.h"
#include "codescan/image/bw_image.h"
#include "testing/sysbench/goals.h"

namespace {

// A camera-like frame: a gradient with blocky dark marks and some noise.
std::vector<uint8_t> Frame(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  // The fixed seed makes the noise repeat, so all three benchmarks work on identical pixels for a
  // given size.
  std::mt19937 random(1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The ramp adds 0 to 99 and the noise 0 to 15, so v stays within 90 to 204.
      int v = 90 + 100 * x / width + static_cast<int>(random() % 16);
      // Marks are 9 x 9 blocks in the middle half of the width. The ramp there has already added
      // about 25 to 74, so a marked pixel ends between 35 and 99 and the cast to uint8_t cannot
      // wrap.
      if (((x / 9) ^ (y / 9)) % 3 == 0 && x > width / 4 && x < 3 * width / 4) v -= 80;
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
    }
  }
  return pixels;
}

// The frame is built before the timed loop, while a fresh image is made in each pass, so its setup
// counts towards the time.
void BM_BlockBinarizeAndRuns(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  const linnwader::Luminance luminance{pixels.data(), width, height, width};
  for (auto _ : state) {
    linnwader::BwImage image;
    linnwader::LocalBlockBinarizer::Binarize(luminance, &image);
    image.BuildRleImage();
    benchmark::DoNotOptimize(image.rows.data());
  }
  // Items are pixels; the 64-bit iteration count comes first, which keeps the product from
  // overflowing int.
  state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_OnedBinarizeAndRuns(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  const linnwader::Luminance luminance{pixels.data(), width, height, width};
  for (auto _ : state) {
    linnwader::BwImage image;
    linnwader::OnedBinarizer::Binarize(luminance, &image);
    image.BuildRleImage();
    benchmark::DoNotOptimize(image.rows.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

// The baseline: one comparison per pixel with a fixed threshold.
void BM_Baseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  // Rounds up to whole bytes, so a width of 10 takes 2 bytes a row.
  const int bytesPerRow = (width + 7) / 8;
  for (auto _ : state) {
    // Must start zeroed in each pass, since the loop below only sets bits.
    std::vector<uint8_t> bits(static_cast<size_t>(bytesPerRow) * height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (pixels[static_cast<size_t>(y) * width + x] < 128) {
          // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
          bits[static_cast<size_t>(y) * bytesPerRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

}  // namespace

BENCHMARK(BM_Baseline)->Args({640, 480})->Args({1280, 720});
BENCHMARK(BM_BlockBinarizeAndRuns)->Args({640, 480})->Args({1280, 720});
// At least twice as fast as the per-pixel threshold.
SYS_BENCHMARK_GOAL(BM_BlockBinarizeAndRuns, sysbench::RatioAtMost(0.5));
BENCHMARK(BM_OnedBinarizeAndRuns)->Args({640, 480})->Args({1280, 720});
