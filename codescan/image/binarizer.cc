#include "codescan/image/binarizer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

namespace linnwader {
namespace {

// The compiler's generic vectors (no target intrinsics): 16 bytes, 8 or 2 lanes.
using Bytes = uint8_t __attribute__((vector_size(16)));
using Words16 = uint16_t __attribute__((vector_size(16)));
using Words64 = uint64_t __attribute__((vector_size(16)));

inline Bytes Load16(const uint8_t* p) {
  Bytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Pixel j of eight goes to bit 7 - j.
constexpr Bytes kPixelBits = {0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1};

inline Bytes Min(Bytes a, Bytes b) { return a < b ? a : b; }
inline Bytes Max(Bytes a, Bytes b) { return a > b ? a : b; }
// Each 64-bit half shifted down by `bits`, as bytes again.
inline Bytes ShiftHalves(Bytes v, int bits) {
  return std::bit_cast<Bytes>(std::bit_cast<Words64>(v) >> bits);
}

// The dark pixels of 16 pixels under their thresholds, each dark byte holding
// its pixel's bit (pixel j of eight: bit 7 - j) and each light byte 0.
inline Words64 DarkBits(const uint8_t* pixels, const uint8_t* thresholds) {
  return std::bit_cast<Words64>(Load16(pixels) < Load16(thresholds) ? kPixelBits : Bytes{});
}

// The byte of bits of each half of `v` in the half's lowest byte (other bytes
// hold no meaning): the OR of its eight bytes.
inline Words64 GatherHalves(Words64 v) {
  v |= v >> 32;
  v |= v >> 16;
  return v | (v >> 8);
}

// The eight bytes of bits of 64 pixels under their thresholds as one word,
// tile 0 in its lowest byte. The ORs of four vectors are folded together: at
// each step two vectors' partial results move into the halves of each lane of
// one, so that three steps serve all eight tiles.
inline uint64_t DarkWord(const uint8_t* pixels, const uint8_t* thresholds) {
  using Words32 = uint32_t __attribute__((vector_size(16)));
  const Words64 low32 = {0xFFFFFFFFu, 0xFFFFFFFFu};
  Words64 m[4];
  for (int k = 0; k < 4; ++k) m[k] = DarkBits(pixels + 16 * k, thresholds + 16 * k);
  // Tiles 0, 1 | 4, 5 and 2, 3 | 6, 7 in the low | high 32 bits of each lane.
  const Words64 a = ((m[0] | (m[0] >> 32)) & low32) | ((m[2] | (m[2] << 32)) & ~low32);
  const Words64 b = ((m[1] | (m[1] >> 32)) & low32) | ((m[3] | (m[3] << 32)) & ~low32);
  // Then both in the halves of each 32-bit lane, and each tile in a 16-bit lane:
  // tiles 0, 2, 4, 6 in lane 0 of the 64-bit lanes and 1, 3, 5, 7 in lane 1.
  const Words32 a32 = std::bit_cast<Words32>(a), b32 = std::bit_cast<Words32>(b);
  Words16 t = std::bit_cast<Words16>(((a32 | (a32 >> 16)) & 0xFFFFu) | ((b32 | (b32 << 16)) & 0xFFFF0000u));
  t = (t | (t >> 8)) & 0xFF;
  const Words64 tiles = std::bit_cast<Words64>(t);
  return tiles[0] | (tiles[1] << 8);
}

}  // namespace

namespace internal {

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

namespace {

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

}  // namespace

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
      // 64 pixels, eight bytes of bits, at a time.
      int32_t p = 0;
      for (; p + 4 <= pairs; p += 4) {
        const uint64_t word = DarkWord(s + 16 * p, spread + 16 * p);
        std::memcpy(d + 2 * p, &word, sizeof word);
      }
      for (; p < pairs; ++p) {
        const Words64 bits = GatherHalves(DarkBits(s + 16 * p, spread + 16 * p));
        d[2 * p] = static_cast<uint8_t>(bits[0]);
        d[2 * p + 1] = static_cast<uint8_t>(bits[1]);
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

}  // namespace internal

namespace {

// The minimum, maximum and sum of the 8x8 blocks 2q and 2q + 1 of the block
// row whose top-left pixel is `first`, for q < pairs: one 16-byte vector per
// pixel row holds both blocks, and all of a pair's statistics stay in
// registers until they are stored.
void PairStatistics(const uint8_t* first, std::ptrdiff_t stride, int32_t pairs, uint8_t* minOut,
                    uint8_t* maxOut, uint16_t* sumOut) {
  for (int32_t q = 0; q < pairs; ++q) {
    const uint8_t* p = first + 16 * q;
    Bytes v = Load16(p), mn = v, mx = v;
    // Per 16-bit lane: `all` the lanes themselves (wrapping) and `high` their
    // high bytes; the low bytes' sum, at most 8 x 255, is then all - 256 high.
    Words16 all = std::bit_cast<Words16>(v), high = all >> 8;
    for (int y = 1; y < 8; ++y) {
      v = Load16(p + y * stride);
      mn = Min(mn, v);
      mx = Max(mx, v);
      const Words16 w = std::bit_cast<Words16>(v);
      all += w;
      high += w >> 8;
    }
    // Four lanes of at most 4080 per block; folded, the low 16 bits of each
    // half hold the block's sum (at most 16320, so no lane carries over).
    Words64 sum = std::bit_cast<Words64>(static_cast<Words16>(all - (high << 8)) + high);
    sum += sum >> 32;
    sum += sum >> 16;
    // Folds over 4, 2 and 1 bytes leave each block's extremes in its first byte.
    for (int bits : {32, 16, 8}) {
      mn = Min(mn, ShiftHalves(mn, bits));
      mx = Max(mx, ShiftHalves(mx, bits));
    }
    minOut[2 * q] = mn[0];
    minOut[2 * q + 1] = mn[8];
    maxOut[2 * q] = mx[0];
    maxOut[2 * q + 1] = mx[8];
    sumOut[2 * q] = static_cast<uint16_t>(sum[0]);
    sumOut[2 * q + 1] = static_cast<uint16_t>(sum[1]);
  }
}

// The statistics of the `blocks` whole blocks of one block row. An odd last
// block goes through a copy 16 bytes wide, since the pixels right of it may
// end the image's buffer.
void BlockRowStatistics(const uint8_t* first, std::ptrdiff_t stride, int32_t blocks, uint8_t* minOut,
                        uint8_t* maxOut, uint16_t* sumOut) {
  const int32_t pairs = blocks / 2;
  PairStatistics(first, stride, pairs, minOut, maxOut, sumOut);
  if (blocks % 2 != 0) {
    alignas(16) uint8_t last[8 * 16] = {};
    for (int y = 0; y < 8; ++y) std::memcpy(last + 16 * y, first + y * stride + 16 * pairs, 8);
    uint8_t mn[2], mx[2];
    uint16_t sum[2];
    PairStatistics(last, 16, 1, mn, mx, sum);
    minOut[blocks - 1] = mn[0];
    maxOut[blocks - 1] = mx[0];
    sumOut[blocks - 1] = sum[0];
  }
}

}  // namespace

bool LocalBlockBinarizer::Binarize(const Luminance& luminance, BwImage* image) {
  const int32_t width = luminance.width, height = luminance.height;
  if (luminance.data == nullptr || width < 40 || height < 40) return false;
  const int32_t bx = width / 8, by = height / 8;
  const std::ptrdiff_t stride = luminance.stride;
  std::vector<int32_t> block(static_cast<size_t>(bx) * by);

  // The minimum, maximum and sum of every block of one block row, then the
  // block values left to right.
  std::vector<uint8_t> blockMin(bx), blockMax(bx);
  std::vector<uint16_t> blockSum(bx);
  for (int32_t r = 0; r < by; ++r) {
    BlockRowStatistics(luminance.data + static_cast<std::ptrdiff_t>(r) * 8 * stride, stride, bx,
                       blockMin.data(), blockMax.data(), blockSum.data());
    // First the rule without neighbours, a loop without branches; then flat
    // blocks off the first row and column in order, since each may take its
    // left neighbour's final value: assume a flat block lies in the
    // background unless its neighbours say the background is darker than it.
    int32_t* const value = &block[static_cast<size_t>(r) * bx];
    for (int32_t c = 0; c < bx; ++c) {
      const int32_t mn = blockMin[c], flat = std::max(mn >> 1, mn - 12);
      value[c] = blockMax[c] - mn > 24 ? (blockSum[c] + 32) >> 6 : flat;
    }
    if (r == 0) continue;
    const int32_t* const above = value - bx;
    for (int32_t c = 1; c < bx; ++c) {
      const int32_t mn = blockMin[c];
      if (blockMax[c] - mn > 24) continue;
      const int32_t f = (above[c] + 2 * value[c - 1] + above[c - 1]) >> 2;
      if (mn < f) value[c] = f;
    }
  }

  // Mean over 5x5 blocks: column sums over five block rows, moved down a row
  // at a time, and a window sliding over five of them (all values are >= 0).
  const int32_t sx = bx - 4, sy = by - 4;
  std::vector<int32_t> smooth(static_cast<size_t>(sx) * sy);
  std::vector<int32_t> columnSum(bx, 0);
  for (int k = 0; k < 5; ++k) {
    const int32_t* row = &block[static_cast<size_t>(k) * bx];
    for (int32_t c = 0; c < bx; ++c) columnSum[c] += row[c];
  }
  for (int32_t r = 0; r < sy; ++r) {
    if (r > 0) {
      const int32_t* leaving = &block[static_cast<size_t>(r - 1) * bx];
      const int32_t* entering = &block[static_cast<size_t>(r + 4) * bx];
      for (int32_t c = 0; c < bx; ++c) columnSum[c] += entering[c] - leaving[c];
    }
    uint32_t window = 0;
    for (int k = 0; k < 5; ++k) window += static_cast<uint32_t>(columnSum[k]);
    int32_t* out = &smooth[static_cast<size_t>(r) * sx];
    for (int32_t c = 0; c < sx; ++c) {
      out[c] = static_cast<int32_t>(window / 25);
      if (c + 5 < bx) window += static_cast<uint32_t>(columnSum[c + 5] - columnSum[c]);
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
    internal::ThresholdTileRow(
        luminance.data + static_cast<std::ptrdiff_t>(ty) * 8 * stride, stride, thresholds.data(),
        width, std::min(8, height - ty * 8),
        &image->bits[static_cast<size_t>(ty) * 8 * image->bytesPerRow], image->bytesPerRow,
        spread.data());
  }
  return true;
}

bool OnedBinarizer::BinarizeLine(const uint8_t* source, int32_t length, uint8_t* destination) {
  int32_t histogram[32] = {};
  for (int32_t x = 0; x < length; ++x) ++histogram[source[x] >> 3];
  int first = 0;
  for (int b = 1; b < 32; ++b) {
    if (histogram[b] > histogram[first]) first = b;
  }
  const int64_t peak = histogram[first];
  int second = 0;
  int64_t best = -1;
  for (int b = 0; b < 32; ++b) {
    const int64_t d = b - first;
    const int64_t score = d * d * histogram[b];
    if (score > best) {
      best = score;
      second = b;
    }
  }
  const int lo = std::min(first, second), hi = std::max(first, second);
  if (hi - lo <= 2) return false;
  int valley = hi - 1;
  int64_t bestScore = -1;
  for (int b = hi - 1; b > lo; --b) {
    const int64_t d = b - lo;
    const int64_t score = d * d * (hi - b) * (peak - histogram[b]);
    if (score > bestScore) {
      bestScore = score;
      valley = b;
    }
  }
  const int blackPoint = valley * 8;
  for (int32_t x = 1; x + 1 < length; ++x) {
    const int sharpened = (4 * source[x] - source[x - 1] - source[x + 1]) >> 1;
    if (sharpened < blackPoint) destination[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  return true;
}

bool OnedBinarizer::Binarize(const Luminance& luminance, BwImage* image) {
  if (luminance.data == nullptr || luminance.height < 0) return false;
  image->Reset(std::max(luminance.width, 0), luminance.height);
  if (luminance.width <= 2) return false;
  for (int32_t y = 0; y < luminance.height; ++y) {
    BinarizeLine(luminance.data + static_cast<std::ptrdiff_t>(y) * luminance.stride, luminance.width,
                 &image->bits[static_cast<size_t>(y) * image->bytesPerRow]);
  }
  return true;
}

}  // namespace linnwader
