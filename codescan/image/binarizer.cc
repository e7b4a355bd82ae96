#include "codescan/image/binarizer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

namespace linnwader {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the bit gathering reads pixel 0 from the lowest byte of a load");

// The compiler's generic vectors (no target intrinsics), 16 bytes each: 16,
// 8, 4 or 2 lanes.
using Bytes = uint8_t __attribute__((vector_size(16)));
using Words16 = uint16_t __attribute__((vector_size(16)));
using Shorts = int16_t __attribute__((vector_size(16)));
using Words32 = uint32_t __attribute__((vector_size(16)));
using Words64 = uint64_t __attribute__((vector_size(16)));

template <class V>
inline Bytes AsBytes(V v) {
  return std::bit_cast<Bytes>(v);
}
template <class V>
inline Words16 AsWords16(V v) {
  return std::bit_cast<Words16>(v);
}
template <class V>
inline Words32 AsWords32(V v) {
  return std::bit_cast<Words32>(v);
}

inline Bytes Load16(const uint8_t* p) {
  Bytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline Shorts LoadShorts(const uint16_t* p) {
  Shorts v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreShorts(uint16_t* p, Shorts v) { std::memcpy(p, &v, sizeof v); }

inline Bytes Min(Bytes a, Bytes b) { return a < b ? a : b; }
inline Bytes Max(Bytes a, Bytes b) { return a > b ? a : b; }
inline Shorts Max(Shorts a, Shorts b) { return a > b ? a : b; }

// The low 32 bits of each 64-bit lane of a, then of b (one 32-bit lane each);
// and the high 32 bits.
template <class V>
inline V LowHalves(V a, V b) {
  return std::bit_cast<V>(__builtin_shufflevector(AsWords32(a), AsWords32(b), 0, 2, 4, 6));
}
template <class V>
inline V HighHalves(V a, V b) {
  return std::bit_cast<V>(__builtin_shufflevector(AsWords32(a), AsWords32(b), 1, 3, 5, 7));
}
// The low byte of each 16-bit lane of a, then of b.
inline Bytes LowBytes(Words16 a, Words16 b) {
  return __builtin_shufflevector(AsBytes(a), AsBytes(b), 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
                                 24, 26, 28, 30);
}
// The high byte of each 16-bit lane of a, then of b.
inline Bytes HighBytes(Words16 a, Words16 b) {
  return __builtin_shufflevector(AsBytes(a), AsBytes(b), 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23,
                                 25, 27, 29, 31);
}
// The low 16 bits of each 32-bit lane of a, then of b.
inline Shorts LowWords(Words32 a, Words32 b) {
  return std::bit_cast<Shorts>(__builtin_shufflevector(AsWords16(a), AsWords16(b), 0, 2, 4, 6, 8,
                                                       10, 12, 14));
}

// ---------------------------------------------------------------------------
// Thresholds: the dark bits of 64 pixels under the thresholds of their eight
// tiles, one byte per tile.

// Pixel j of eight goes to bit 7 - j.
constexpr Bytes kPixelBits = {0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1};

// Each dark pixel's byte holds its bit, each light one 0.
inline Bytes DarkBits(const uint8_t* pixels, Bytes thresholds) {
  return Load16(pixels) < thresholds ? kPixelBits : Bytes{};
}

// The bytes of bits of 64 pixels, tile 0 in the lowest byte. Every pixel of a
// tile has a bit of its own, so ORing, or adding, a tile's bytes gathers them:
// first the two 32-bit halves of each tile (four tiles a vector), then the
// two bytes of each 16-bit lane, which a multiply by 0x101 adds into its high
// byte, packed to two bytes a tile in one vector, and once more to one byte.
inline uint64_t DarkWord(const uint8_t* pixels, const Bytes* thresholds) {
  const Bytes m0 = DarkBits(pixels, thresholds[0]), m1 = DarkBits(pixels + 16, thresholds[1]);
  const Bytes m2 = DarkBits(pixels + 32, thresholds[2]), m3 = DarkBits(pixels + 48, thresholds[3]);
  const Words16 low = AsWords16(LowHalves(m0, m1) | HighHalves(m0, m1));
  const Words16 high = AsWords16(LowHalves(m2, m3) | HighHalves(m2, m3));
  const Words16 pairs = AsWords16(HighBytes(low * 0x101, high * 0x101)) * 0x101;
  return std::bit_cast<Words64>(HighBytes(pairs, pairs))[0];
}

// One row of 8-pixel-high tiles, `width` pixels: `spread` holds each whole
// tile's threshold (0 to 255) in each of its 8 bytes, `last` the threshold of
// a last tile narrower than 8. Whole bytes are stored, the bits of a last
// tile's missing pixels 0.
void ThresholdRows(const uint8_t* __restrict source, std::ptrdiff_t sourceStride,
                   const uint8_t* __restrict spread, int last, int32_t width, int rows,
                   uint8_t* __restrict destination, std::ptrdiff_t destinationStride) {
  const int32_t groups = width / 64;
  // 64 pixels of all rows at a time, their thresholds held in registers.
  for (int32_t g = 0; g < groups; ++g) {
    Bytes t[4];
    for (int k = 0; k < 4; ++k) t[k] = Load16(spread + 64 * g + 16 * k);
    const uint8_t* s = source + 64 * g;
    uint8_t* d = destination + 8 * g;
    for (int r = 0; r < rows; ++r) {
      const uint64_t word = DarkWord(s + r * sourceStride, t);
      std::memcpy(d + r * destinationStride, &word, sizeof word);
    }
  }
  const int32_t rest = width - 64 * groups;
  if (rest == 0) return;
  // The last pixels through a copy padded with 255, which no threshold
  // darkens; the last tile's threshold follows the whole tiles'.
  const int32_t wholeRest = rest / 8 * 8, bytes = (rest + 7) / 8;
  alignas(16) uint8_t pixels[64], thresholds[64];
  std::memcpy(thresholds, spread + 64 * groups, static_cast<size_t>(wholeRest));
  std::memset(thresholds + wholeRest, std::clamp(last, 0, 255), static_cast<size_t>(64 - wholeRest));
  Bytes t[4];
  for (int k = 0; k < 4; ++k) t[k] = Load16(thresholds + 16 * k);
  std::memset(pixels, 255, sizeof pixels);
  for (int r = 0; r < rows; ++r) {
    std::memcpy(pixels, source + r * sourceStride + 64 * groups, static_cast<size_t>(rest));
    const uint64_t word = DarkWord(pixels, t);
    std::memcpy(destination + r * destinationStride + 8 * groups, &word, static_cast<size_t>(bytes));
  }
}

}  // namespace

namespace internal {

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
  const int32_t whole = width / 8;
  // A threshold above 255 darkens every pixel; no byte holds it, so such a
  // tile row goes the tile-by-tile way.
  bool over = false;
  for (int32_t tx = 0; tx < whole; ++tx) {
    over = over || thresholds[tx] > 255;
    std::memset(spread + 8 * tx, std::clamp(thresholds[tx], 0, 255), 8);
  }
  if (!over) {
    ThresholdRows(source, sourceStride, spread, 0, whole * 8, rows, destination, destinationStride);
  } else {
    for (int32_t tx = 0; tx < whole; ++tx) {
      ThresholdBlock8(source + 8 * tx, static_cast<int32_t>(sourceStride), thresholds[tx], rows,
                      destination + tx, static_cast<int32_t>(destinationStride));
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

// ---------------------------------------------------------------------------
// Block statistics and block values, eight blocks (64 columns) at a time.

// Over the 8 rows of 16 columns from p: the minimum and maximum of each
// column, and per 16-bit lane the sum of its two columns (at most 4080).
struct Columns {
  Bytes min, max;
  Words16 sum;
};

inline Columns ColumnStatistics(const uint8_t* p, std::ptrdiff_t stride) {
  Bytes v = Load16(p), mn = v, mx = v;
  // `all` the 16-bit lanes themselves (wrapping) and `high` their high bytes:
  // the low bytes' sum is all - 256 high, so the lane's is all - 255 high.
  Words16 all = AsWords16(v), high = all >> 8;
  for (int y = 1; y < 8; ++y) {
    v = Load16(p + y * stride);
    mn = Min(mn, v);
    mx = Max(mx, v);
    all += AsWords16(v);
    high += AsWords16(v) >> 8;
  }
  return {mn, mx, static_cast<Words16>(all - (high << 8) + high)};
}

// The minimum (or maximum) of each of the 8 blocks whose columns' extremes a
// to d hold, block b in lane b: the two 32-bit halves of each block (four
// blocks a vector), then the two bytes of each 16-bit lane, packed to two
// bytes a block in one vector, and once more.
template <Bytes (*op)(Bytes, Bytes)>
inline Shorts FoldExtremes(Bytes a, Bytes b, Bytes c, Bytes d) {
  // The low byte of each 16-bit lane takes the lane's result.
  auto lanes = [](Bytes x) { return AsWords16(op(x, AsBytes(AsWords16(x) >> 8))); };
  const Bytes pairs = LowBytes(lanes(op(LowHalves(a, b), HighHalves(a, b))),
                               lanes(op(LowHalves(c, d), HighHalves(c, d))));
  return std::bit_cast<Shorts>(lanes(pairs) & 0xFF);
}

// The rounded mean (sum + 32) / 64 of each of the 8 blocks whose column sums
// a to d hold, block b in lane b.
inline Shorts FoldMeans(Words16 a, Words16 b, Words16 c, Words16 d) {
  // The two halves of each block added (two lanes of at most 8160), then the
  // two 16-bit lanes of each 32-bit one.
  auto means = [](Words16 x, Words16 y) {
    const Words32 sums = AsWords32(LowHalves(x, y) + HighHalves(x, y));
    return ((sums & 0xFFFF) + (sums >> 16) + 32) >> 6;
  };
  return LowWords(means(a, b), means(c, d));
}

// Stands for a block of contrast among the minima of flat blocks: above every
// F of the neighbour rule, which thus never raises such a block.
constexpr int16_t kNotFlat = 0x7FFF;

struct BlockGroup {
  Shorts value;    // by the rule without neighbours
  Shorts flatMin;  // the minimum of a flat block, kNotFlat for the others
};

// The 8 blocks of 64 columns from `first`, 8 rows down.
inline BlockGroup GroupValues(const uint8_t* first, std::ptrdiff_t stride) {
  Columns c[4];
  for (int k = 0; k < 4; ++k) c[k] = ColumnStatistics(first + 16 * k, stride);
  const Shorts mn = FoldExtremes<Min>(c[0].min, c[1].min, c[2].min, c[3].min);
  const Shorts mx = FoldExtremes<Max>(c[0].max, c[1].max, c[2].max, c[3].max);
  const Shorts mean = FoldMeans(c[0].sum, c[1].sum, c[2].sum, c[3].sum);
  const Shorts contrast = mx - mn > 24;
  // A flat block lies in the background unless its neighbours say the
  // background is darker than it (below).
  const Shorts background = Max(mn >> 1, mn - 12);
  return {contrast ? mean : background, contrast ? kNotFlat : mn};
}

// The values of the `blocks` blocks of one block row (`first` its top-left
// pixel) into value[0, blocks), and, when `above` holds the row above, the
// neighbour rule: a flat block off the first column whose minimum is below
// F = (above + 2 x left + above-left) / 4 takes F. Each block may take its left
// neighbour's raised value, so the rule runs left to right; but a block is
// never below its value without neighbours, so F computed with those values is
// a lower bound, and only where that bound already raises a block, or the left
// neighbour was raised, need the blocks be walked one by one. The arrays hold
// whole groups of 8 (and `above` index -1).
void BlockRowValues(const uint8_t* first, std::ptrdiff_t stride, int32_t blocks,
                    const uint16_t* __restrict above, uint16_t* __restrict value,
                    uint16_t* __restrict flatMin, uint16_t* __restrict raised) {
  const int32_t groups = (blocks + 7) / 8, whole = blocks / 8;
  Shorts left = {}, any = {};
  for (int32_t g = 0; g < groups; ++g) {
    BlockGroup b;
    if (g < whole) {
      b = GroupValues(first + 64 * g, stride);
    } else {
      // The last blocks through a copy 64 columns wide, since the pixels
      // right of them may end the image's buffer. The padding makes flat
      // blocks of 255, which no neighbour rule raises.
      alignas(16) uint8_t rest[8 * 64];
      std::memset(rest, 255, sizeof rest);
      for (int y = 0; y < 8; ++y) {
        std::memcpy(rest + 64 * y, first + y * stride + 64 * g,
                    static_cast<size_t>(blocks - 8 * whole) * 8);
      }
      b = GroupValues(rest, 64);
    }
    StoreShorts(value + 8 * g, b.value);
    StoreShorts(flatMin + 8 * g, b.flatMin);
    if (above != nullptr) {
      // Each block's left neighbour: lane 7 of the group before, then lanes
      // 0 to 6, each 64-bit half moved up a lane and given the top lane of the
      // half before it.
      const Words64 here = std::bit_cast<Words64>(b.value), before = std::bit_cast<Words64>(left);
      const Shorts leftValues =
          std::bit_cast<Shorts>((here << 16) | (__builtin_shufflevector(before, here, 1, 2) >> 48));
      const Shorts bound =
          (LoadShorts(above + 8 * g) + 2 * leftValues + LoadShorts(above + 8 * g - 1)) >> 2;
      Shorts raise = b.flatMin < bound;
      if (g == 0) raise[0] = 0;  // block 0 has no left neighbour
      StoreShorts(raised + 8 * g, raise);
      any |= raise;
    }
    left = b.value;
  }
  if (above == nullptr) return;
  if (std::bit_cast<Words64>(any)[0] == 0 && std::bit_cast<Words64>(any)[1] == 0) return;
  bool leftRaised = false;
  for (int32_t c = 1; c < blocks; ++c) {
    if (!leftRaised && raised[c] == 0) continue;
    const int32_t f = (above[c] + 2 * value[c - 1] + above[c - 1]) >> 2;
    leftRaised = flatMin[c] < f;
    if (leftRaised) value[c] = static_cast<uint16_t>(f);
  }
}

// ---------------------------------------------------------------------------
// The 5x5 means: column sums over five block rows (at most 5 x 255), moved
// down a row at a time, and each row's means spread into tile thresholds.
// The rows hold whole groups of 8 lanes; lanes past the blocks hold values
// that reach no tile.

inline Words16 LoadWords(const uint16_t* p) {
  Words16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreWords(uint16_t* p, Words16 v) { std::memcpy(p, &v, sizeof v); }

// sum[c] += add[c] - subtract[c] (or without `subtract`) for whole groups of 8 covering `count`.
void MoveColumnSums(uint16_t* __restrict sum, const uint16_t* __restrict add,
                    const uint16_t* __restrict subtract, int32_t count) {
  for (int32_t c = 0; c < count; c += 8) {
    const Words16 moved = LoadWords(sum + c) + LoadWords(add + c);
    StoreWords(sum + c, subtract != nullptr ? moved - LoadWords(subtract + c) : moved);
  }
}

// The thresholds of one tile row, each in the 8 bytes of its tile in `spread`
// (8 x (tilesX + 16) bytes): tile t takes the mean at clamp(t - 2, 0, means - 1),
// mean i being the sum of column sums i to i + 4 divided by 25.
void SpreadMeans(const uint16_t* __restrict columnSum, int32_t means, int32_t tilesX,
                 uint8_t* __restrict spread) {
  for (int32_t i = 0; i < means; i += 8) {
    const Words16 sum = LoadWords(columnSum + i) + LoadWords(columnSum + i + 1) +
                        LoadWords(columnSum + i + 2) + LoadWords(columnSum + i + 3) +
                        LoadWords(columnSum + i + 4);
    // Means i to i + 7 (at most 255) as bytes, each copied to the 8 bytes of
    // tile i + j + 2 by interleaving with itself: twice, four, eight times.
    const Words16 mean = sum / 25;
    const Bytes m = LowBytes(mean, mean);
    const Words16 m2 = AsWords16(
        __builtin_shufflevector(m, m, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const Words32 m4[2] = {AsWords32(__builtin_shufflevector(m2, m2, 0, 8, 1, 9, 2, 10, 3, 11)),
                           AsWords32(__builtin_shufflevector(m2, m2, 4, 12, 5, 13, 6, 14, 7, 15))};
    const Words32 tiles[4] = {__builtin_shufflevector(m4[0], m4[0], 0, 4, 1, 5),
                              __builtin_shufflevector(m4[0], m4[0], 2, 6, 3, 7),
                              __builtin_shufflevector(m4[1], m4[1], 0, 4, 1, 5),
                              __builtin_shufflevector(m4[1], m4[1], 2, 6, 3, 7)};
    std::memcpy(spread + 8 * (i + 2), tiles, sizeof tiles);
  }
  std::memset(spread, spread[16], 16);
  std::memset(spread + 8 * (means + 2), spread[8 * (means + 1)],
              static_cast<size_t>(8 * (tilesX - means - 2)));
}

}  // namespace

bool LocalBlockBinarizer::Binarize(const Luminance& luminance, BwImage* image) {
  const int32_t width = luminance.width, height = luminance.height;
  if (luminance.data == nullptr || width < 40 || height < 40) return false;
  const int32_t bx = width / 8, by = height / 8, sx = bx - 4, sy = by - 4;
  const int32_t tilesX = (width + 7) / 8, tilesY = (height + 7) / 8;
  const std::ptrdiff_t stride = luminance.stride;

  // Rows of block values: the last six (five for the means and the one
  // leaving them), then the minima and raise flags of the current row and the
  // column sums. Each holds whole groups of 8, 8 lanes more for the window of
  // the means and 8 before index 0 (for the left neighbour of block 0, whose
  // rule never runs).
  const size_t pitch = static_cast<size_t>((bx + 7) / 8 * 8 + 16);
  std::vector<uint16_t> scratch(9 * pitch + static_cast<size_t>(tilesX + 16) * 4);
  uint16_t* ring[6];
  for (int k = 0; k < 6; ++k) ring[k] = scratch.data() + k * pitch + 8;
  uint16_t* const flatMin = scratch.data() + 6 * pitch + 8;
  uint16_t* const raised = scratch.data() + 7 * pitch + 8;
  uint16_t* const columnSum = scratch.data() + 8 * pitch + 8;
  uint8_t* const spread = reinterpret_cast<uint8_t*>(scratch.data() + 9 * pitch);

  image->Reset(width, height);
  // One pass down the image: block row r gives its values; from row 4 on,
  // the 5x5 means of rows r - 4 to r, and the tile rows that use them, whose
  // pixels the statistics read a few block rows before.
  for (int32_t r = 0; r < by; ++r) {
    uint16_t* const value = ring[r % 6];
    BlockRowValues(luminance.data + static_cast<std::ptrdiff_t>(r) * 8 * stride, stride, bx,
                   r > 0 ? ring[(r + 5) % 6] : nullptr, value, flatMin, raised);
    MoveColumnSums(columnSum, value, r >= 5 ? ring[(r + 1) % 6] /* row r - 5 */ : nullptr, bx);
    if (r < 4) continue;
    // Tile (ty, tx) takes the mean centred on it, clamped at the borders:
    // that of block rows and columns clamp(t - 2, 0, count - 1).
    SpreadMeans(columnSum, sx, tilesX, spread);
    const int32_t s = r - 4;
    const int32_t firstTile = s == 0 ? 0 : s + 2, lastTile = s == sy - 1 ? tilesY - 1 : s + 2;
    for (int32_t ty = firstTile; ty <= lastTile; ++ty) {
      ThresholdRows(luminance.data + static_cast<std::ptrdiff_t>(ty) * 8 * stride, stride, spread,
                    spread[8 * (tilesX - 1)], width, std::min(8, height - ty * 8),
                    &image->bits[static_cast<size_t>(ty) * 8 * image->bytesPerRow], image->bytesPerRow);
    }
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
  // The width is checked before the image is sized: a picture one or two
  // pixels wide but millions high would set up a row record per row for
  // nothing.
  if (luminance.data == nullptr || luminance.height < 0 || luminance.width <= 2) return false;
  image->Reset(luminance.width, luminance.height);
  for (int32_t y = 0; y < luminance.height; ++y) {
    BinarizeLine(luminance.data + static_cast<std::ptrdiff_t>(y) * luminance.stride, luminance.width,
                 &image->bits[static_cast<size_t>(y) * image->bytesPerRow]);
  }
  return true;
}

}  // namespace linnwader
