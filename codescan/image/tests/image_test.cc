// Binarized images, run lengths, binarizers, transforms, grid sampling, warp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codescan/image/binarizer.h"
#include "codescan/image/bw_image.h"
#include "codescan/image/perspective.h"
#include "codescan/image/warp.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

using testing::GrayImage;

GrayImage RandomImage(int32_t width, int32_t height, uint32_t seed, int smooth = 0) {
  // A fixed seed gives the same picture on each run, so a failure can be reproduced.
  std::mt19937 random(seed);
  GrayImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (auto& p : image.pixels) p = static_cast<uint8_t>(random());
  // Blocky images give flat blocks, which take the other branch of the rule.
  if (smooth > 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // A byte divided by 4 is at most 63, so the values end up between 100 and 163, a much
        // narrower spread than the noise.
        image.pixels[y * width + x] = image.pixels[(y / smooth * smooth) * width + x / smooth * smooth] / 4 + 100;
      }
    }
  }
  return image;
}

// The run-length form read back pixel by pixel from a line of bits.
void ExpectRunsMatch(const ImageRow& line, const std::vector<int>& pixels) {
  // The sizes must agree before the loop indexes both vectors with one counter.
  ASSERT_EQ(line.runs.size(), line.starts.size());
  ASSERT_FALSE(line.runs.empty());
  EXPECT_EQ(line.starts[0], 0);
  std::vector<int> rebuilt;
  for (size_t i = 0; i < line.runs.size(); ++i) {
    // Each start must equal the number of pixels rebuilt so far, so the runs leave no gap and no
    // overlap.
    EXPECT_EQ(line.starts[i], static_cast<int32_t>(rebuilt.size()));
    if (i > 0) {
      EXPECT_GT(line.runs[i], 0) << "only the first run may be empty";
    }
    // Odd runs are dark: {2, 3, 5} becomes two zeros, three ones and five zeros.
    rebuilt.insert(rebuilt.end(), line.runs[i], static_cast<int>(i % 2));
  }
  EXPECT_EQ(rebuilt, pixels);
}

TEST(BwImage, RowAndColumnRunsEqualAPerPixelScan) {
  // One image reused over every size (larger and smaller in turn), as the
  // driver reuses it between passes: its lines must not keep earlier runs.
  BwImage reused;
  // The widths fall on both sides of multiples of 8 and 64, so partial last bytes and longer
  // stretches are both covered.
  for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {8, 8}, {13, 9}, {64, 5}, {67, 41},
                                      {130, 4}, {63, 2}, {200, 3}}) {
    std::mt19937 random(width * 131 + height);
    BwImage image;
    image.Reset(width, height);
    // Both flags are set first, so that the check after Reset shows they are really cleared.
    reused.transposed = reused.flipped = true;
    reused.Reset(width, height);
    EXPECT_FALSE(reused.transposed || reused.flipped);
    for (int32_t y = 0; y < height; ++y) {
      // Dark pieces up to 9 pixels long form the base pattern, about one pixel in five is
      // inverted, and columns 70 to 139 are inverted once more, which gives mostly dark stretches
      // in the wide images.
      for (int32_t x = 0; x < width; ++x) {
        // Runs of every length, whole dark and light bytes and words among them.
        if (((random() % 5 == 0) != ((x / 9 + y) % 3 == 0)) != (x / 70 == 1)) {
          image.SetPixel(x, y);
          reused.SetPixel(x, y);
        }
      }
    }
    // Even the largest size here has far fewer pixels than the minimum run budget, so no line is
    // left blank for having too many runs.
    image.BuildRleImage();
    image.BuildColumnRleImage(true);
    reused.BuildRleImage();
    for (int32_t y = 0; y < height; ++y) {
      EXPECT_EQ(reused.rows[y].runs, image.rows[y].runs);
      EXPECT_EQ(reused.rows[y].starts, image.rows[y].starts);
    }
    // Only the rows were built for the reused image, so its columns must still be empty after
    // Reset.
    for (const ImageRow& column : reused.columns) EXPECT_TRUE(column.runs.empty());
    for (int32_t y = 0; y < height; ++y) {
      std::vector<int> pixels;
      for (int32_t x = 0; x < width; ++x) pixels.push_back(image.GetPixel(x, y));
      EXPECT_EQ(image.rows[y].index, y);
      ExpectRunsMatch(image.rows[y], pixels);
    }
    BwImage sparse = image;
    // The copy brings all the built columns along. Replacing them with fresh lines ensures that
    // whatever is found below came from the sparse build, and that skipped columns show index -1.
    sparse.columns.assign(width, ImageRow());
    sparse.BuildColumnRleImage(false);
    for (int32_t x = 0; x < width; ++x) {
      std::vector<int> pixels;
      for (int32_t y = 0; y < height; ++y) pixels.push_back(image.GetPixel(x, y));
      ExpectRunsMatch(image.columns[x], pixels);
      if (x % 4 == 0) {
        EXPECT_EQ(sparse.columns[x].index, x);
        ExpectRunsMatch(sparse.columns[x], pixels);
      } else {
        EXPECT_EQ(sparse.columns[x].index, -1);
        EXPECT_TRUE(sparse.columns[x].runs.empty());
      }
    }
  }
}

TEST(BwImage, FlagsSelectTheLineThatGetRleRowServes) {
  BwImage image;
  image.Reset(3, 2);
  image.SetPixel(0, 1);
  image.BuildRleImage();
  image.BuildColumnRleImage(true);
  // Addresses are compared, not contents, so this shows which stored line is served and that it is
  // not a copy.
  EXPECT_EQ(&image.GetRleRow(0), &image.rows[0]);
  image.flipped = true;
  // With two rows, flipped index 0 is 2 - 1 - 0 = 1.
  EXPECT_EQ(&image.GetRleRow(0), &image.rows[1]);
  image.transposed = true;
  // Transposing switches to the three columns while the flip still counts from the end: 3 - 1 - 0
  // = 2.
  EXPECT_EQ(&image.GetRleRow(0), &image.columns[2]);
  EXPECT_EQ(image.VisibleWidth(), 2);
  EXPECT_EQ(image.VisibleHeight(), 3);
  EXPECT_EQ(image.GetPixel(0, 1), 1);  // pixels ignore the flags
}

TEST(ImageRow, RunIndexAndReversal) {
  ImageRow dark;  // dark 3, light 2
  dark.runs = {0, 3, 2};
  dark.starts = {0, 0, 3};
  // Runs 0 and 1 both start at 0. Position 0 gives the empty light run, not the dark one, so
  // callers must allow for a run of length 0.
  EXPECT_EQ(dark.GetRunIndex(0), 0);
  EXPECT_EQ(dark.GetRunIndex(2), 1);
  EXPECT_EQ(dark.GetRunIndex(3), 2);
  EXPECT_EQ(dark.GetRunIndex(99), 2);
  EXPECT_EQ(dark.GetRunIndex(-5), 0);

  ImageRow line;
  line.index = 4;
  line.runs = {2, 3};
  line.starts = {0, 2};
  ImageRow reversed;
  line.ReverseInto(&reversed);
  EXPECT_EQ(reversed.index, 4);
  // The line ends dark, so read backwards it starts dark and needs an empty light run in front to
  // keep light at the even indexes.
  EXPECT_EQ(reversed.runs, (std::vector<int32_t>{0, 3, 2}));
  EXPECT_EQ(reversed.starts, (std::vector<int32_t>{0, 0, 3}));
  ImageRow back;
  reversed.ReverseInto(&back);
  // Reversing again must drop that empty run rather than carry it to the end.
  EXPECT_EQ(back.runs, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(back.starts, (std::vector<int32_t>{0, 2}));
}

// The block rule written out plainly, pixel by pixel.
BwImage ReferenceBlockBinarize(const GrayImage& in) {
  // Partial blocks at the right and bottom are dropped here; their pixels are thresholded later
  // with the nearest full window. There must be at least 5 blocks, 40 pixels, each way, or the
  // upper bounds of the clamps below turn negative.
  const int bx = in.width / 8, by = in.height / 8;
  std::vector<int> block(bx * by);
  for (int r = 0; r < by; ++r) {
    for (int c = 0; c < bx; ++c) {
      int mn = 255, mx = 0, sum = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const int v = in.at(c * 8 + x, r * 8 + y);
          mn = std::min(mn, v);
          mx = std::max(mx, v);
          sum += v;
        }
      }
      // A block with contrast uses its rounded mean. A flat one gets a value below its own
      // minimum, so that it reads as light: minimum 100 gives max(50, 88) = 88, and minimum 20
      // gives max(10, 8) = 10.
      int value = mx - mn > 24 ? (sum + 32) / 64 : std::max(mn / 2, mn - 12);
      if (mx - mn <= 24 && r > 0 && c > 0) {
        // Scanning in row order means the blocks above, to the left and diagonally above are
        // already final. The first row and column lack such neighbours and keep the plain value.
        const int f = (block[(r - 1) * bx + c] + 2 * block[r * bx + c - 1] + block[(r - 1) * bx + c - 1]) / 4;
        // A flat block darker than its surroundings is taken as the inside of a dark area. With
        // neighbours at 120 and a minimum of 30, the value becomes 120 and the block turns dark.
        if (mn < f) value = f;
      }
      block[r * bx + c] = value;
    }
  }
  BwImage out;
  out.Reset(in.width, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      // The 5 x 5 window is centred on the pixel's block and pushed inward at the borders. With 8
      // blocks across, x = 60 is in block 7, and the window starts at 3 instead of 5.
      const int r = std::clamp(y / 8 - 2, 0, by - 5), c = std::clamp(x / 8 - 2, 0, bx - 5);
      int sum = 0;
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) sum += block[(r + i) * bx + c + j];
      }
      // The comparison is strict, so a black flat image with threshold 0 stays light.
      if (in.at(x, y) < sum / 25) out.SetPixel(x, y);
    }
  }
  return out;
}

BwImage ReferenceOnedBinarize(const GrayImage& in) {
  BwImage out;
  out.Reset(in.width, in.height);
  for (int y = 0; y < in.height; ++y) {
    // 32 buckets of 8 grey levels each, counted afresh for each row.
    int h[32] = {};
    for (int x = 0; x < in.width; ++x) ++h[in.at(x, y) / 8];
    int first = 0;
    // On equal counts the lowest bucket stays the first peak.
    for (int b = 0; b < 32; ++b) if (h[b] > h[first]) first = b;
    int second = 0;
    long best = -1;
    for (int b = 0; b < 32; ++b) {
      // Weighting by squared distance favours a smaller peak far away over the slopes of the first
      // one.
      const long s = static_cast<long>(b - first) * (b - first) * h[b];
      if (s > best) best = s, second = b;
    }
    const int lo = std::min(first, second), hi = std::max(first, second);
    // Peaks at most two buckets apart give no usable threshold, so the row stays light.
    if (hi - lo <= 2) continue;
    int valley = hi - 1;
    long bestScore = -1;
    for (int b = hi - 1; b > lo; --b) {
      // The score favours buckets far from the dark peak, not yet at the light one, and thinly
      // filled. With peaks at 1 and 30 and nothing between, bucket 20 wins: 19 * 19 * 10 = 3610
      // against 3600 for bucket 21, and the threshold is 160.
      const long s = static_cast<long>(b - lo) * (b - lo) * (hi - b) * (h[first] - h[b]);
      if (s > bestScore) bestScore = s, valley = b;
    }
    // The first and last pixels lack a neighbour on one side and are left light.
    for (int x = 1; x + 1 < in.width; ++x) {
      // This sharpens the row: on an even area (4v - 2v) / 2 gives back v, while a pixel of 10
      // between 10 and 240 drops to -105.
      const int v = 4 * in.at(x, y) - in.at(x - 1, y) - in.at(x + 1, y);
      if (static_cast<int>(std::floor(v / 2.0)) < valley * 8) out.SetPixel(x, y);
    }
  }
  return out;
}

std::vector<GrayImage> SymbolImages() {
  // The directory only has to last until the pictures are loaded; the returned images hold their
  // own pixels.
  systest::TempDir dir("codescan_image");
  std::vector<GrayImage> images;
  testing::ZintPng("-b QRCODE --scale=3 -d 'block binarizer'", dir.file("qr.png"));
  images.push_back(testing::LoadGray(dir.file("qr.png"), "-resize 157%"));
  testing::QrencodePng("-s 5 -m 3", "https://example.org/one/two", dir.file("q2.png"));
  images.push_back(testing::LoadGray(dir.file("q2.png"), "-rotate 17 -blur 0x1"));
  testing::ZintPng("-b CODE128 --scale=2 -d 'ABC-123456'", dir.file("c128.png"));
  images.push_back(testing::LoadGray(dir.file("c128.png"), "-gravity center -extent 301x97"));
  return images;
}

TEST(Binarizers, BlockBinarizerEqualsThePlainRule) {
  std::vector<GrayImage> images = SymbolImages();
  images.push_back(RandomImage(40, 40, 1));
  // 83 and 61 are not multiples of 8, so the right and bottom edges have partial blocks; the 40 x
  // 40 picture before it has exactly five whole blocks each way.
  images.push_back(RandomImage(83, 61, 2));
  images.push_back(RandomImage(120, 97, 3, 8));
  images.push_back(RandomImage(203, 45, 4, 5));
  for (const GrayImage& in : images) {
    BwImage fast;
    ASSERT_TRUE(LocalBlockBinarizer::Binarize(in.luminance(), &fast));
    const BwImage plain = ReferenceBlockBinarize(in);
    // Whole byte vectors are compared, so the unused bits at the end of each row must agree as
    // well.
    EXPECT_EQ(fast.bits, plain.bits) << in.width << "x" << in.height;
  }
}

TEST(Binarizers, BlockBinarizerHonoursTheStride) {
  const GrayImage in = RandomImage(57, 44, 5, 3);
  // Each 57-pixel row is followed by 7 zero bytes. Taking them for pixels, or stepping by the
  // width, would change the block values.
  std::vector<uint8_t> padded(static_cast<size_t>(in.height) * 64, 0);
  for (int y = 0; y < in.height; ++y) std::copy_n(&in.pixels[y * in.width], in.width, &padded[y * 64]);
  BwImage direct, strided;
  ASSERT_TRUE(LocalBlockBinarizer::Binarize(in.luminance(), &direct));
  ASSERT_TRUE(LocalBlockBinarizer::Binarize({padded.data(), in.width, in.height, 64}, &strided));
  EXPECT_EQ(direct.bits, strided.bits);
}

TEST(Binarizers, BlockBinarizerSizesAndFlatImages) {
  // 39 pixels hold only 4 whole blocks, one short of the 5 x 5 window; the next image has the same
  // shortage in height.
  const GrayImage narrow = RandomImage(39, 100, 6);
  BwImage image;
  EXPECT_FALSE(LocalBlockBinarizer::Binarize(narrow.luminance(), &image));
  // A refused picture leaves the fresh output image with width 0.
  EXPECT_EQ(image.width, 0);
  const GrayImage low = RandomImage(100, 39, 6);
  EXPECT_FALSE(LocalBlockBinarizer::Binarize(low.luminance(), &image));

  // 40 x 40: one smoothed value decides every pixel.
  GrayImage square = RandomImage(40, 40, 7);
  ASSERT_TRUE(LocalBlockBinarizer::Binarize(square.luminance(), &image));
  const BwImage plain = ReferenceBlockBinarize(square);
  EXPECT_EQ(image.bits, plain.bits);

  // By the plain rule the thresholds are 0, 0, 10, 116 and 243, none above the image's own value,
  // so no pixel is dark.
  for (int v : {0, 1, 20, 128, 255}) {
    GrayImage flat{64, 48, std::vector<uint8_t>(64 * 48, static_cast<uint8_t>(v))};
    ASSERT_TRUE(LocalBlockBinarizer::Binarize(flat.luminance(), &image));
    EXPECT_TRUE(std::all_of(image.bits.begin(), image.bits.end(), [](uint8_t b) { return b == 0; }))
        << "flat " << v;
  }
}

TEST(Binarizers, EightPixelThresholdEqualsThePerPixelOne) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 2000; ++trial) {
    uint8_t source[8 * 3];
    for (auto& p : source) p = static_cast<uint8_t>(random());
    // Every seventh trial makes the first row uniform, so its eight comparisons must all agree.
    if (trial % 7 == 0) std::fill_n(source, 8, static_cast<uint8_t>(random()));
    // The first four trials pin the extremes: 0 can darken nothing, and 256 darkens even a pixel
    // of 255.
    const int threshold = trial < 4 ? std::vector<int>{0, 1, 255, 256}[trial] : random() % 257;
    uint8_t fast[3] = {}, plain[3] = {};
    internal::ThresholdBlock8(source, 8, threshold, 3, fast, 1);
    internal::ThresholdBlock(source, 8, threshold, 8, 3, plain, 1);
    ASSERT_EQ(std::vector<uint8_t>(fast, fast + 3), std::vector<uint8_t>(plain, plain + 3))
        << "threshold " << threshold;
  }
}

TEST(Binarizers, TileRowThresholdEqualsThePerPixelOne) {
  // Widths with an odd and an even count of whole tiles, with and without a
  // partial last tile; thresholds anywhere from 0 to 256 (above 255 darkens
  // a whole tile).
  std::mt19937 random(12);
  for (const int32_t width : {8, 16, 24, 45, 64, 133}) {
    for (int trial = 0; trial < 200; ++trial) {
      const int rows = 1 + trial % 8;
      const int32_t tiles = (width + 7) / 8;
      // Source rows are 5 bytes longer than the width and output rows 3 bytes longer than the
      // tiles, so mixing up a width and a stride shows.
      std::vector<uint8_t> source(static_cast<size_t>(width + 5) * rows);
      for (auto& p : source) p = static_cast<uint8_t>(random());
      std::vector<int32_t> thresholds(tiles);
      // Every fiftieth trial sets all thresholds to 256, so whole rows of tiles turn dark
      // together.
      for (auto& t : thresholds) t = trial % 50 == 0 ? 256 : static_cast<int32_t>(random() % 257);
      const int32_t bytes = tiles + 3;
      std::vector<uint8_t> fast(static_cast<size_t>(bytes) * rows), plain(fast.size());
      std::vector<uint8_t> spread(static_cast<size_t>(tiles) * 8);
      internal::ThresholdTileRow(source.data(), width + 5, thresholds.data(), width, rows,
                                 fast.data(), bytes, spread.data());
      for (int32_t tx = 0; tx < tiles; ++tx) {
        // The reference works tile by tile. For width 45 the sixth tile has 45 - 40 = 5 pixels.
        internal::ThresholdBlock(source.data() + 8 * tx, width + 5, thresholds[tx],
                                 std::min(8, width - 8 * tx), rows, plain.data() + tx, bytes);
      }
      // Comparing the full buffers also catches a stray write into the spare output bytes.
      ASSERT_EQ(fast, plain) << "width " << width << ", trial " << trial;
    }
  }
}

TEST(Binarizers, OnedBinarizerEqualsThePlainRule) {
  std::vector<GrayImage> images = SymbolImages();
  images.push_back(RandomImage(3, 5, 8));
  images.push_back(RandomImage(97, 13, 9));
  images.push_back(RandomImage(211, 7, 10, 4));
  for (const GrayImage& in : images) {
    BwImage fast;
    ASSERT_TRUE(OnedBinarizer::Binarize(in.luminance(), &fast));
    EXPECT_EQ(fast.bits, ReferenceOnedBinarize(in).bits) << in.width << "x" << in.height;
  }
}

TEST(Binarizers, OnedBinarizerRowsWithoutTwoSeparatePeaksStayLight) {
  // Two levels two buckets apart: no threshold for the row.
  std::vector<uint8_t> row(50);
  // 100 and 116 fall into buckets 12 and 14, the widest distance that still counts as one peak.
  for (size_t i = 0; i < row.size(); ++i) row[i] = i % 2 ? 100 : 116;
  uint8_t bits[7] = {};
  EXPECT_FALSE(OnedBinarizer::BinarizeLine(row.data(), 50, bits));
  EXPECT_TRUE(std::all_of(bits, bits + 7, [](uint8_t b) { return b == 0; }));
  // Far apart: dark pixels, but never the first or the last.
  for (size_t i = 0; i < row.size(); ++i) row[i] = i % 4 < 2 ? 10 : 240;
  EXPECT_TRUE(OnedBinarizer::BinarizeLine(row.data(), 50, bits));
  EXPECT_EQ(bits[0] & 0x80, 0);
  EXPECT_NE(bits[0] & 0x40, 0);

  // With two pixels to a row, none has a neighbour on both sides.
  GrayImage tiny{2, 9, std::vector<uint8_t>(18, 0)};
  BwImage image;
  EXPECT_FALSE(OnedBinarizer::Binarize(tiny.luminance(), &image));
}

TEST(Binarizers, EmptyAndOnePixelImagesFailCleanly) {
  const uint8_t pixel = 0;
  // The first entry has a null pointer, so the size must be refused before a pixel is read.
  for (const Luminance& l : {Luminance{nullptr, 0, 0, 0}, Luminance{&pixel, 1, 1, 1},
                             Luminance{&pixel, 0, 5, 0}, Luminance{&pixel, 1, 0, 1}}) {
    BwImage block, oned;
    EXPECT_FALSE(LocalBlockBinarizer::Binarize(l, &block));
    EXPECT_FALSE(OnedBinarizer::Binarize(l, &oned));
  }
}

// --- Transforms -----------------------------------------------------------

void ExpectMaps(const PerspectiveTransform& t, float x, float y, float tx, float ty) {
  float ox, oy;
  ASSERT_TRUE(t.TransformPoint(x, y, &ox, &oy));
  // The tolerance grows with the coordinate, since float error does: about 0.3 at 301.
  EXPECT_NEAR(ox, tx, 1e-3f * (1 + std::fabs(tx)));
  EXPECT_NEAR(oy, ty, 1e-3f * (1 + std::fabs(ty)));
}

TEST(PerspectiveTransform, SquareToQuadrilateralCases) {
  PerspectiveTransform t;
  ASSERT_TRUE(SquareToQuadrilateral(0, 0, 1, 0, 1, 1, 0, 1, &t));
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Exact comparison is fine here: the parallelogram branch only subtracts zeros and ones.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.c[i], identity[i]);
  // Three collinear corners outside the parallelogram case: no transform.
  EXPECT_FALSE(SquareToQuadrilateral(5, 5, 1, 0, 2, 0, 3, 0, &t));
  // The x sums cancel but the y sum leaves 5, so this takes the true perspective branch.
  ASSERT_TRUE(SquareToQuadrilateral(10, 20, 50, 25, 45, 70, 5, 60, &t));
  ExpectMaps(t, 0, 0, 10, 20);
  ExpectMaps(t, 1, 0, 50, 25);
  ExpectMaps(t, 1, 1, 45, 70);
  ExpectMaps(t, 0, 1, 5, 60);
}

TEST(PerspectiveTransform, QuadrilateralToQuadrilateralMapsCornerToCorner) {
  const float from[4][2] = {{3.5f, 3.5f}, {21.5f, 3.5f}, {21.5f, 21.5f}, {3.5f, 21.5f}};
  const float to[4][2] = {{112, 80}, {301, 95}, {290, 310}, {95, 280}};
  PerspectiveTransform t;
  ASSERT_TRUE(PerspectiveTransform::QuadrilateralToQuadrilateral(
      from[0][0], from[0][1], from[1][0], from[1][1], from[2][0], from[2][1], from[3][0], from[3][1],
      to[0][0], to[0][1], to[1][0], to[1][1], to[2][0], to[2][1], to[3][0], to[3][1], &t));
  for (int i = 0; i < 4; ++i) ExpectMaps(t, from[i][0], from[i][1], to[i][0], to[i][1]);

  PerspectiveTransform inverse, product;
  ASSERT_TRUE(t.Invert(&inverse));
  for (int i = 0; i < 4; ++i) ExpectMaps(inverse, to[i][0], to[i][1], from[i][0], from[i][1]);
  inverse.Multiply(t, &product);  // t first, then its inverse
  ExpectMaps(product, 7, 9, 7, 9);
  PerspectiveTransform adjugate;
  t.BuildAdjugate(&adjugate);
  // The adjugate's entries differ from the inverse's by one common factor, which the division by w
  // removes.
  ExpectMaps(adjugate, to[2][0], to[2][1], from[2][0], from[2][1]);  // up to scale

  PerspectiveTransform zero;
  EXPECT_FALSE(zero.Invert(&inverse));
  // The first quadrilateral is the degenerate one from the previous test, so the failure arises
  // before the target is looked at.
  EXPECT_FALSE(PerspectiveTransform::QuadrilateralToQuadrilateral(
      5, 5, 1, 0, 2, 0, 3, 0, 0, 0, 1, 0, 1, 1, 0, 1, &t));
}

TEST(PerspectiveTransform, TransformPointsStopsWhereAPointCannotBeMapped) {
  PerspectiveTransform t;
  t.c[0] = 2;
  t.c[4] = 2;
  t.c[6] = 1;  // w = x: infinite at x = 0
  // (3, 1) would map to (2, 2/3): left as it was, it shows the walk stopped.
  std::vector<std::pair<float, float>> points = {{1, 1}, {0, 5}, {3, 1}};
  EXPECT_FALSE(TransformPoints(t, &points));
  EXPECT_EQ(points[0], (std::pair<float, float>{2, 2}));
  EXPECT_EQ(points[1], (std::pair<float, float>{0, 5}));
  EXPECT_EQ(points[2], (std::pair<float, float>{3, 1}));
}

TEST(TransformGrid, TheSmallestContainingRegionWins) {
  PerspectiveTransform fallback, big, small;
  // c[8] serves only as a label to tell the three matrices apart; no point is transformed here.
  fallback.c[8] = 1;
  big.c[8] = 2;
  small.c[8] = 3;
  TransformGrid grid(&fallback);
  grid.AddTransform(0, 0, 20, 20, big);
  grid.AddTransform(5, 5, 10, 10, small);
  // The big region was added first and also contains (6, 6), so it is found before the small one.
  EXPECT_EQ(grid.GetTransform(6, 6)->c[8], 2);  // vector order before sorting
  grid.SortTransforms();
  EXPECT_EQ(grid.GetTransform(6, 6)->c[8], 3);
  EXPECT_EQ(grid.GetTransform(10, 6)->c[8], 2);  // the upper bounds are open
  EXPECT_EQ(grid.GetTransform(25, 6)->c[8], 1);
  EXPECT_EQ(grid.GetTransform(-0.5f, 6)->c[8], 1);
}

TEST(GridSampler, SamplesTheModulesOfAGeneratedSymbol) {
  systest::TempDir dir("codescan_image");
  const std::string data = "-b QRCODE --vers=2 -d 'grid sampling'";
  const testing::ModuleMatrix m = testing::ZintDump(data);
  ASSERT_EQ(m.rows, 25);
  // zint draws each module as scale x 2 pixels, with a 4-module quiet zone.
  testing::ZintPng(data + " --scale=3 --quietzones", dir.file("s.png"));
  const GrayImage image = testing::LoadGray(dir.file("s.png"));
  // 25 modules plus 4 quiet ones on each side make 33 across the picture, from which the pixels
  // per module follow.
  const float module = image.width / (25.0f + 8);
  BwImage bw;
  ASSERT_TRUE(LocalBlockBinarizer::Binarize(image.luminance(), &bw));
  PerspectiveTransform t;
  // The symbol's corners in the image lie at 4 and 4 + 25 = 29 modules, inside the quiet zone.
  ASSERT_TRUE(PerspectiveTransform::QuadrilateralToQuadrilateral(
      0, 0, 25, 0, 25, 25, 0, 25, 4 * module, 4 * module, 29 * module, 4 * module, 29 * module,
      29 * module, 4 * module, 29 * module, &t));
  std::vector<uint8_t> bits;
  ASSERT_TRUE(GridSampler::SampleGrid(bw, 25, 25, t, &bits));
  EXPECT_EQ(bits, m.bits);
}

TEST(GridSampler, OutsideModulesAreLightAndUnmappableGridsFail) {
  BwImage bw;
  bw.Reset(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) bw.SetPixel(x, y);
  PerspectiveTransform shift;  // module (c, r) -> pixel (c + 2, r)
  shift.c[0] = 1;
  shift.c[2] = 2;
  shift.c[4] = 1;
  shift.c[8] = 1;
  std::vector<uint8_t> bits;
  ASSERT_TRUE(GridSampler::SampleGrid(bw, 3, 1, shift, &bits));
  // The centres 0.5, 1.5 and 2.5 map to x = 2.5, 3.5 and 4.5. The last is beyond width 4, so it
  // reads light though the whole image is dark.
  EXPECT_EQ(bits, (std::vector<uint8_t>{1, 1, 0}));
  EXPECT_FALSE(GridSampler::SampleGrid(bw, 0, 3, shift, &bits));
  PerspectiveTransform zero;
  // An all-zero matrix gives w = 0 at the first centre, which fails the whole grid instead of
  // leaving a light module.
  EXPECT_FALSE(GridSampler::SampleGrid(bw, 2, 2, zero, &bits));
}

TEST(Lines, ThroughPointsAndCrossingHeight) {
  // dx = 2 and dy = 4 give A = 4, B = -2, C = -2; at y = 3 that is x = (6 + 2) / 4 = 2.
  const Line line = LineThroughPoints(1, 1, 3, 5);
  ASSERT_TRUE(line.valid);
  float x;
  ASSERT_TRUE(LineXAtY(line, 3, &x));
  EXPECT_FLOAT_EQ(x, 2);
  EXPECT_FALSE(LineThroughPoints(2, 2, 2, 2).valid);
  const Line horizontal = LineThroughPoints(0, 4, 9, 4);
  EXPECT_TRUE(LineXAtY(horizontal, 4, &x));
  EXPECT_EQ(x, 0);
  // Here A = 0, B = -9 and C = 36: y = 4 gives 0, but y = 5 gives -9, so the line is not at that
  // height.
  EXPECT_FALSE(LineXAtY(horizontal, 5, &x));
}

TEST(WarpBilinear, IdentityKeepsPixelsAndOutsideIsBlack) {
  const GrayImage in = RandomImage(16, 12, 12);
  // The unqualified name means the test helper's image type here, so the library's own type has to
  // be spelled out.
  linnwader::GrayImage source{in.width, in.height, in.pixels};
  PerspectiveTransform identity;
  identity.c[0] = identity.c[4] = identity.c[8] = 1;
  // The output starts at 7 rather than 0, so a pixel the warp failed to write would not pass for
  // black.
  linnwader::GrayImage out{16, 12, std::vector<uint8_t>(16 * 12, 7)};
  WarpBilinear(source, identity, &out);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The sample point (x + 1/64, y + 1/64) is almost on the pixel.
      EXPECT_NEAR(out.pixels[y * 16 + x], in.at(x, y), 8) << x << "," << y;
    }
  }
  PerspectiveTransform shift = identity;
  shift.c[2] = -3;  // destination x maps to source x - 3
  WarpBilinear(source, shift, &out);
  // Destination columns 0 to 2 map left of the source and must be overwritten with black, as `out`
  // still holds the previous result.
  EXPECT_EQ(out.pixels[0], 0);
  EXPECT_EQ(out.pixels[2], 0);
  EXPECT_NEAR(out.pixels[3], in.at(0, 0), 8);
  shift.c[2] = 10;  // beyond the right edge
  WarpBilinear(source, shift, &out);
  EXPECT_EQ(out.pixels[15], 0);
  // Destination 5 maps to source column 15, which has no right neighbour to blend with, so the
  // match is exact.
  EXPECT_EQ(out.pixels[5], in.at(15, 0));  // the last column is copied, not interpolated
}

}  // namespace
}  // namespace linnwader
