#include "codescan/tests/block_binarizer_reference.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <vector>

#include "codescan/image/binarizer.h"

namespace linnwader::testing {
namespace {

static_assert(std::endian::native == std::endian::little,
              "ThresholdBlock8 reads pixel 0 from the lowest byte of its load");

void ThresholdBlock(const uint8_t* source, int32_t sourceStride, int threshold, int columns,
                    int rows, uint8_t* destination, int32_t destinationStride) {
  for (int r = 0; r < rows; ++r) {
    const uint8_t* s = source + static_cast<std::ptrdiff_t>(r) * sourceStride;
    uint8_t byte = 0;
    for (int j = 0; j < columns; ++j) {
      if (s[j] < threshold) byte |= static_cast<uint8_t>(0x80 >> j);
    }
    destination[static_cast<std::ptrdiff_t>(r) * destinationStride] |= byte;
  }
}

constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kOnes = 0x0101010101010101ULL;

// The dark bits of eight pixels (pixel 0 in the most significant bit) under a
// threshold of 0 to 255 spread over all eight bytes of t.
inline uint8_t DarkByte(const uint8_t* pixels, uint64_t t) {
  uint64_t x;
  std::memcpy(&x, pixels, 8);
  const uint64_t tHigh = t & kHigh;
  // Per byte: the high bit of geLow says whether the low seven bits of x are
  // at least those of t; no borrow crosses bytes since each minuend is >= 0x80.
  const uint64_t geLow = ((x | kHigh) - (t & ~kHigh)) & kHigh;
  const uint64_t xHigh = x & kHigh;
  const uint64_t ge = ((xHigh & ~tHigh) | (~(xHigh ^ tHigh) & geLow)) & kHigh;
  const uint64_t dark = (~ge & kHigh) >> 7;
  // Moves bit 8k to bit 63 - k: pixel k lands on bit 7 - k of the top byte.
  return static_cast<uint8_t>((dark * 0x8040201008040201ULL) >> 56);
}

void ThresholdBlock8(const uint8_t* source, int32_t sourceStride, int threshold, int rows,
                     uint8_t* destination, int32_t destinationStride) {
  if (threshold <= 0) return;  // nothing is below 0
  if (threshold > 255) {
    for (int r = 0; r < rows; ++r) destination[static_cast<std::ptrdiff_t>(r) * destinationStride] = 0xFF;
    return;
  }
  const uint64_t t = kOnes * static_cast<uint64_t>(threshold);
  for (int r = 0; r < rows; ++r) {
    destination[static_cast<std::ptrdiff_t>(r) * destinationStride] =
        DarkByte(source + static_cast<std::ptrdiff_t>(r) * sourceStride, t);
  }
}

void ThresholdTileRow(const uint8_t* source, std::ptrdiff_t sourceStride, const int32_t* thresholds,
                      int32_t width, int rows, uint8_t* destination,
                      std::ptrdiff_t destinationStride, uint8_t* spread) {
  // 16 pixels at a time in the compiler's generic vectors (no target
  // intrinsics): a compare against each pixel's tile threshold, then each
  // half packed to a byte by the multiply of DarkByte.
  using Bytes = uint8_t __attribute__((vector_size(16)));
  using Words = uint64_t __attribute__((vector_size(16)));
  const int32_t whole = width / 8, pairs = whole / 2;
  // A threshold above 255 darkens every pixel; no byte holds it, so such a
  // tile row goes the tile-by-tile way.
  bool over = false;
  for (int32_t tx = 0; tx < whole; ++tx) {
    over = over || thresholds[tx] > 255;
    std::memset(spread + 8 * tx, std::clamp(thresholds[tx], 0, 255), 8);
  }
  if (over) {
    for (int32_t tx = 0; tx < whole; ++tx) {
      ThresholdBlock8(source + 8 * tx, static_cast<int32_t>(sourceStride), thresholds[tx], rows,
                      destination + tx, static_cast<int32_t>(destinationStride));
    }
  } else {
    for (int r = 0; r < rows; ++r) {
      const uint8_t* s = source + r * sourceStride;
      uint8_t* d = destination + r * destinationStride;
      for (int32_t p = 0; p < pairs; ++p) {
        Bytes x, t;
        std::memcpy(&x, s + 16 * p, 16);
        std::memcpy(&t, spread + 16 * p, 16);
        const Bytes dark = std::bit_cast<Bytes>(x < t) & static_cast<uint8_t>(1);
        const Words w = std::bit_cast<Words>(dark);
        d[2 * p] = static_cast<uint8_t>((w[0] * 0x8040201008040201ULL) >> 56);
        d[2 * p + 1] = static_cast<uint8_t>((w[1] * 0x8040201008040201ULL) >> 56);
      }
      if (2 * pairs < whole) {
        d[whole - 1] = DarkByte(s + 8 * (whole - 1), kOnes * spread[8 * (whole - 1)]);
      }
    }
  }
  if (whole * 8 < width) {
    ThresholdBlock(source + whole * 8, static_cast<int32_t>(sourceStride), thresholds[whole],
                   width - whole * 8, rows, destination + whole,
                   static_cast<int32_t>(destinationStride));
  }
}

// Blocks per pass of the block statistics: 128 columns, whole vectors.
constexpr int kChunkBlocks = 16;
constexpr int kChunkColumns = kChunkBlocks * 8;

// The minimum, maximum and sum of each of the kChunkBlocks 8x8 blocks whose
// top-left pixel row starts at `first`. Every loop has a fixed trip count over
// local arrays, so the compiler vectorises them without alias checks.
void ChunkStatistics(const uint8_t* first, std::ptrdiff_t stride, uint8_t* minOut,
                     uint8_t* maxOut, uint16_t* sumOut) {
  // Four columns of padding for the folds below; their values never reach a block.
  alignas(16) uint8_t mn[kChunkColumns + 4], mx[kChunkColumns + 4];
  alignas(16) uint16_t sum[kChunkColumns + 4];
  std::memset(mn, 255, sizeof mn);
  std::memset(mx, 0, sizeof mx);
  std::memset(sum, 0, sizeof sum);
  // Rows one at a time: clang unrolls all eight by itself, and the unrolled body
  // spills the column vectors (about 5 % slower on a frame).
#if defined(__clang__)
#pragma clang loop unroll(disable)
#endif
  for (int y = 0; y < 8; ++y) {
    const uint8_t* row = first + y * stride;
    for (int x = 0; x < kChunkColumns; ++x) {
      const uint8_t v = row[x];  // by value: min and max of references defeat the vectoriser
      mn[x] = v < mn[x] ? v : mn[x];
      mx[x] = v > mx[x] ? v : mx[x];
      sum[x] = static_cast<uint16_t>(sum[x] + v);
    }
  }
  // Folds over 2, 4 and 8 columns: column x then covers columns x to x + 7,
  // so column 8b holds block b.
  auto fold = [&](auto shift) {
    for (int x = 0; x < kChunkColumns; ++x) {
      const uint8_t nextMin = mn[x + shift], nextMax = mx[x + shift];
      mn[x] = nextMin < mn[x] ? nextMin : mn[x];
      mx[x] = nextMax > mx[x] ? nextMax : mx[x];
      sum[x] = static_cast<uint16_t>(sum[x] + sum[x + shift]);
    }
  };
  fold(std::integral_constant<int, 1>{});
  fold(std::integral_constant<int, 2>{});
  fold(std::integral_constant<int, 4>{});
  for (int b = 0; b < kChunkBlocks; ++b) {
    minOut[b] = mn[8 * b];
    maxOut[b] = mx[8 * b];
    sumOut[b] = sum[8 * b];
  }
}

bool ReferenceBlockBinarize(const Luminance& luminance, BwImage* image) {
  const int32_t width = luminance.width, height = luminance.height;
  if (luminance.data == nullptr || width < 40 || height < 40) return false;
  const int32_t bx = width / 8, by = height / 8;
  const std::ptrdiff_t stride = luminance.stride;
  std::vector<int32_t> block(static_cast<size_t>(bx) * by);

  // The minimum, maximum and sum of every block of one block row, a chunk of
  // blocks at a time; the last, partial chunk goes through a zero-padded copy.
  std::vector<uint8_t> blockMin(static_cast<size_t>(bx) + kChunkBlocks),
      blockMax(blockMin.size());
  std::vector<uint16_t> blockSum(blockMin.size());
  const int32_t fullChunks = bx / kChunkBlocks, tailBlocks = bx % kChunkBlocks;
  for (int32_t r = 0; r < by; ++r) {
    const uint8_t* first = luminance.data + static_cast<std::ptrdiff_t>(r) * 8 * stride;
    for (int32_t k = 0; k < fullChunks; ++k) {
      const int32_t b = k * kChunkBlocks;
      ChunkStatistics(first + b * 8, stride, &blockMin[b], &blockMax[b], &blockSum[b]);
    }
    if (tailBlocks > 0) {
      alignas(16) uint8_t tail[8 * kChunkColumns] = {};
      const int32_t b = fullChunks * kChunkBlocks;
      for (int y = 0; y < 8; ++y) {
        std::memcpy(tail + y * kChunkColumns, first + y * stride + b * 8,
                    static_cast<size_t>(tailBlocks) * 8);
      }
      ChunkStatistics(tail, kChunkColumns, &blockMin[b], &blockMax[b], &blockSum[b]);
    }
    for (int32_t c = 0; c < bx; ++c) {
      const int mn = blockMin[c], mx = blockMax[c], sum = blockSum[c];
      int value;
      if (mx - mn > 24) {
        value = (sum + 32) / 64;
      } else {
        // A flat block: assume it lies in the background unless its neighbours
        // say the background is darker than it.
        value = std::max(mn / 2, mn - 12);
        if (r > 0 && c > 0) {
          const int f = (block[(r - 1) * bx + c] + 2 * block[r * bx + c - 1] +
                         block[(r - 1) * bx + c - 1]) / 4;
          if (mn < f) value = f;
        }
      }
      block[r * bx + c] = value;
    }
  }

  // Mean over 5x5 blocks, with a sliding window over columns of column sums.
  const int32_t sx = bx - 4, sy = by - 4;
  std::vector<int32_t> smooth(static_cast<size_t>(sx) * sy);
  std::vector<int32_t> columnSum(bx);
  for (int32_t r = 0; r < sy; ++r) {
    for (int32_t c = 0; c < bx; ++c) {
      int32_t s = 0;
      for (int k = 0; k < 5; ++k) s += block[(r + k) * bx + c];
      columnSum[c] = s;
    }
    int32_t window = 0;
    for (int k = 0; k < 5; ++k) window += columnSum[k];
    for (int32_t c = 0; c < sx; ++c) {
      smooth[r * sx + c] = window / 25;
      if (c + 5 < bx) window += columnSum[c + 5] - columnSum[c];
    }
  }

  image->Reset(width, height);
  // A tile row at a time, pixel row by pixel row: the source and the bits are
  // each read and written in order.
  const int32_t tilesX = (width + 7) / 8, tilesY = (height + 7) / 8;
  std::vector<int32_t> thresholds(tilesX);
  std::vector<uint8_t> spread(static_cast<size_t>(tilesX) * 8);
  for (int32_t ty = 0; ty < tilesY; ++ty) {
    const int32_t* s = &smooth[static_cast<size_t>(std::clamp(ty - 2, 0, sy - 1)) * sx];
    for (int32_t tx = 0; tx < tilesX; ++tx) thresholds[tx] = s[std::clamp(tx - 2, 0, sx - 1)];
    ThresholdTileRow(
        luminance.data + static_cast<std::ptrdiff_t>(ty) * 8 * stride, stride, thresholds.data(),
        width, std::min(8, height - ty * 8),
        &image->bits[static_cast<size_t>(ty) * 8 * image->bytesPerRow], image->bytesPerRow,
        spread.data());
  }
  return true;
}

void ReferenceBuildRleImage(BwImage* image) {
  BwImage& self = *image;
  self.rows.resize(static_cast<size_t>(std::max(self.height, 0)));
  for (int32_t y = 0; y < self.height; ++y) {
    ImageRow& row = self.rows[y];
    row.Reset(self.width);
    row.index = y;
    row.starts.push_back(0);
    const uint8_t* bytes = &self.bits[static_cast<size_t>(y) * self.bytesPerRow];
    // 64 pixels at a time, the first pixel in the top bit: a set bit of
    // `edges` is a pixel whose colour differs from the one before it.
    int32_t start = 0;
    uint64_t previous = 0;  // the colour of the last pixel of the word before
    for (int32_t x = 0; x < self.width; x += 64) {
      const int32_t n = std::min<int32_t>(64, self.width - x);
      const uint8_t* p = bytes + (x >> 3);
      uint64_t word = 0;
      if (n == 64) {
        std::memcpy(&word, p, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      } else {
        for (int32_t i = 0; i < (n + 7) / 8; ++i) word |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
      }
      uint64_t edges = word ^ ((word >> 1) | (previous << 63));
      if (n < 64) edges &= ~uint64_t{0} << (64 - n);
      previous = (word >> (64 - n)) & 1;
      while (edges != 0) {
        const int bit = std::countl_zero(edges);
        const int32_t at = x + bit;
        row.runs.push_back(at - start);
        row.starts.push_back(at);
        start = at;
        edges &= ~(uint64_t{1} << (63 - bit));
      }
    }
    row.runs.push_back(self.width - start);
  }
}

}  // namespace

bool ReferenceBlockBinarizeAndRuns(const Luminance& luminance, BwImage* image) {
  if (!ReferenceBlockBinarize(luminance, image)) return false;
  ReferenceBuildRleImage(image);
  return true;
}

std::string DifferenceFromReference(const Luminance& luminance) {
  BwImage reference, image;
  const bool referenceMade = ReferenceBlockBinarizeAndRuns(luminance, &reference);
  const bool made = LocalBlockBinarizer::Binarize(luminance, &image);
  // Every row whole: the reference knows no budget (which pictures of
  // symbols stay within, and the pattern tests check).
  if (made) image.BuildRleImage(INT64_MAX);
  std::ostringstream out;
  if (made != referenceMade) {
    out << "binarizes " << (made ? "" : "not ") << "where the reference does " << (referenceMade ? "" : "not");
    return out.str();
  }
  if (!made) return "";
  if (image.width != reference.width || image.height != reference.height ||
      image.bytesPerRow != reference.bytesPerRow) {
    out << "size " << image.width << "x" << image.height << " against " << reference.width << "x"
        << reference.height;
    return out.str();
  }
  if (image.bits != reference.bits) {
    const auto at = std::mismatch(image.bits.begin(), image.bits.end(), reference.bits.begin());
    const size_t byte = static_cast<size_t>(at.first - image.bits.begin());
    out << "bits differ first at row " << byte / image.bytesPerRow << ", pixels from "
        << 8 * (byte % image.bytesPerRow) << ": " << int{*at.first} << " against " << int{*at.second};
    return out.str();
  }
  if (image.rows.size() != reference.rows.size()) return "another number of rows";
  for (size_t y = 0; y < image.rows.size(); ++y) {
    const ImageRow &row = image.rows[y], &expected = reference.rows[y];
    if (row.index != expected.index || row.runs != expected.runs || row.starts != expected.starts) {
      out << "the runs of row " << y << " differ";
      return out.str();
    }
  }
  return "";
}

}  // namespace linnwader::testing
