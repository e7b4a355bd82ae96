// The block binarizer and the row runs give exactly the bits and runs of the
// kept reference (block_binarizer_reference.h): on synthetic images chosen for
// the corners of the block rule and of the vector loops, and on every image of
// the decode-rate corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codescan/tests/block_binarizer_reference.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

using testing::DifferenceFromReference;
using testing::GrayImage;

using Painter = std::function<int(int32_t x, int32_t y, int32_t width, int32_t height, std::mt19937& random)>;

GrayImage Paint(int32_t width, int32_t height, uint32_t seed, const Painter& paint) {
  std::mt19937 random(seed);
  GrayImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      image.pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(std::clamp(paint(x, y, width, height, random), 0, 255));
    }
  }
  return image;
}

struct Pattern {
  const char* name;
  Painter paint;
};

const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"horizontal gradient", [](int x, int, int w, int, std::mt19937&) { return 255 * x / std::max(w - 1, 1); }},
      {"vertical gradient", [](int, int y, int, int h, std::mt19937&) { return 255 * y / std::max(h - 1, 1); }},
      {"diagonal gradient", [](int x, int y, int w, int h, std::mt19937&) { return 255 * (x + y) / (w + h); }},
      {"noise", [](int, int, int, int, std::mt19937& r) { return static_cast<int>(r() & 255); }},
      // Block ranges on either side of 24: the mean rule and the flat rule mixed.
      {"faint noise", [](int, int, int, int, std::mt19937& r) { return 120 + static_cast<int>(r() % 26); }},
      {"one-pixel columns", [](int x, int, int, int, std::mt19937&) { return x % 2 ? 250 : 5; }},
      {"one-pixel rows", [](int, int y, int, int, std::mt19937&) { return y % 2 ? 250 : 5; }},
      {"one-pixel checks", [](int x, int y, int, int, std::mt19937&) { return (x + y) % 2 ? 200 : 60; }},
      // Flat blocks brighter and darker than their neighbours: the neighbour
      // rule, also where a block is raised only through its raised left neighbour.
      {"flat blocks", [](int x, int y, int, int, std::mt19937&) {
         return 40 + static_cast<int>((x / 8 * 37 + y / 8 * 91) % 180);
       }},
      {"black", [](int, int, int, int, std::mt19937&) { return 0; }},
      {"white", [](int, int, int, int, std::mt19937&) { return 255; }},
      {"extremes", [](int x, int y, int, int, std::mt19937& r) {
         return ((x / 3) ^ (y / 5)) % 3 == 0 ? 0 : 255 - static_cast<int>(r() % 2);
       }},
      // The benchmark's camera-like frame: gradient, marks and noise.
      {"frame", [](int x, int y, int w, int, std::mt19937& r) {
         int v = 90 + 100 * x / w + static_cast<int>(r() % 16);
         if (((x / 9) ^ (y / 9)) % 3 == 0 && x > w / 4 && x < 3 * w / 4) v -= 80;
         return v;
       }},
  };
  return patterns;
}

TEST(BlockBinarizerIdentity, SyntheticImagesOfManySizes) {
  // The smallest images, widths around whole chunks of 16 blocks and 64-pixel
  // words, partial last tiles, odd sizes and camera frames.
  const std::vector<std::pair<int32_t, int32_t>> sizes = {
      {40, 40}, {41, 47}, {47, 40}, {63, 65}, {64, 64}, {65, 41}, {127, 43}, {128, 48}, {129, 57},
      {136, 40}, {255, 97}, {257, 121}, {333, 251}, {40, 301}, {640, 480}, {1280, 720}};
  uint32_t seed = 1;
  for (const Pattern& pattern : Patterns()) {
    for (const auto& [width, height] : sizes) {
      const GrayImage image = Paint(width, height, seed++, pattern.paint);
      EXPECT_EQ(DifferenceFromReference(image.luminance()), "")
          << pattern.name << ", " << width << "x" << height;
    }
  }
}

TEST(BlockBinarizerIdentity, RowsWithPaddingAndTooSmallImages) {
  // A stride beyond the width, the padding full of dark pixels that must never count.
  for (const auto& [width, height, stride] : {std::tuple{57, 44, 64}, {130, 41, 131}, {640, 480, 704}}) {
    const GrayImage image = Paint(stride, height, 7, Patterns()[3].paint);
    std::vector<uint8_t> pixels = image.pixels;
    for (int32_t y = 0; y < height; ++y) {
      std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(y) * stride + width,
                pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * stride, 0);
    }
    EXPECT_EQ(DifferenceFromReference({pixels.data(), width, height, stride}), "")
        << width << "x" << height << " in rows of " << stride;
  }
  const std::vector<uint8_t> pixels(100 * 100, 7);
  for (const auto& [width, height] : {std::pair{39, 100}, {100, 39}, {0, 0}}) {
    EXPECT_EQ(DifferenceFromReference({pixels.data(), width, height, std::max(width, 1)}), "")
        << width << "x" << height;
  }
}

TEST(BlockBinarizerIdentity, EveryImageOfTheDecodeRateCorpus) {
  // The corpus of the decode-rate test: the same symbols per level and seed.
  systest::TempDir dir("codescan_block_binarizer");
  testing::Run(testing::Quote(CODESCAN_DECODE_CORPUS_SCRIPT) + " " + testing::Quote(dir.file("corpus")) +
               " 2 " + testing::Quote(CODESCAN_TOKEN_RENDER) + " >/dev/null");
  std::ifstream manifest(dir.file("corpus/manifest.tsv"));
  ASSERT_TRUE(manifest) << "no corpus manifest";
  std::string line;
  int images = 0;
  while (std::getline(manifest, line)) {
    const std::string file = line.substr(0, line.find('\t'));
    std::ifstream in(file.front() == '/' ? file : dir.file("corpus/" + file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const GrayImage image = testing::ParsePgm(bytes);
    ASSERT_GT(image.width, 0) << file;
    EXPECT_EQ(DifferenceFromReference(image.luminance()), "") << file;
    ++images;
  }
  EXPECT_GT(images, 100);
}

}  // namespace
}  // namespace linnwader
