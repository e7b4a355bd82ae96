// Half-precision conversion and the two packings of the bilateral grid.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/bilateral_grid.h"
#include "ispture/translators/half_float.h"
#include "ispture/translators/testing/tone_mapping_grids.h"

namespace cadmo::translators {
namespace {

using translators::testing::FlatGrid;
using translators::testing::GridShape;
using translators::testing::MakeGrid;

// The compiler's own half-precision type: clang before 15 has only the storage
// type __fp16 on this target, its conversions done by compiler-rt's builtins.
#if defined(__clang__) && __clang_major__ < 15
using CompilerHalfType = __fp16;
#else
using CompilerHalfType = _Float16;
#endif

float CompilerHalf(uint16_t bits) {
  CompilerHalfType half;
  std::memcpy(&half, &bits, sizeof half);
  return static_cast<float>(half);
}

// Narrows with the compiler's conversion, which rounds to the nearest half and breaks ties to even
// in the default rounding mode.
uint16_t CompilerNarrow(float f) {
  const CompilerHalfType half = static_cast<CompilerHalfType>(f);
  uint16_t bits;
  std::memcpy(&bits, &half, sizeof bits);
  return bits;
}

// Compares bit patterns, because == would accept -0 for +0. Two NaNs count as equal whatever their
// payload and sign, since a NaN comparison with == is false.
bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool IsSubnormalHalf(uint16_t bits) { return (bits & 0x7C00u) == 0 && (bits & 0x3FFu) != 0; }

TEST(HalfFloat, EveryPatternWidensAsTheCompilerDoes) {
  for (uint32_t p = 0; p <= 0xFFFF; ++p) {
    const auto bits = static_cast<uint16_t>(p);
    const float expected = CompilerHalf(bits);
    ASSERT_TRUE(SameFloat(HalfToFloat(bits), expected)) << std::hex << p;
    const float flushed = IsSubnormalHalf(bits) ? std::copysign(0.0f, expected) : expected;
    ASSERT_TRUE(SameFloat(HalfToFloatFlushSubnormals(bits), flushed)) << std::hex << p;
  }
}

TEST(HalfFloat, NarrowingRoundsAsTheCompilerDoes) {
  // Every half, the midpoints to its neighbours and values just beside them:
  // the ties to even, the subnormal range and the overflow to infinity.
  for (uint32_t p = 0; p <= 0xFFFF; ++p) {
    const auto bits = static_cast<uint16_t>(p);
    const float v = CompilerHalf(bits);
    // NaNs leave before the exact comparison, since narrowing is required to yield a NaN but not
    // to keep its payload.
    if (std::isnan(v)) {
      ASSERT_TRUE(std::isnan(CompilerHalf(FloatToHalf(v)))) << std::hex << p;
      continue;
    }
    ASSERT_EQ(FloatToHalf(v), bits) << std::hex << p;
    // Infinity has no larger neighbour: 0x7C00 + 1 is already a NaN pattern. The mask drops the
    // sign, so 0xFC00 stops here too.
    if ((p & 0x7FFF) >= 0x7C00) continue;
    // Adding 1 to the pattern moves one step away from zero for both signs, because the sign sits
    // in the top bit; 0x7BFF (65504) steps to infinity.
    const float next = CompilerHalf(static_cast<uint16_t>(p + 1));
    // Above 65504 the next step would be 65536, so the limit between rounding down and overflowing
    // is 65520. It is written out because the midpoint formula with an infinite neighbour gives
    // infinity.
    const float mid = std::isinf(next) ? std::copysign(65520.0f, v) : v + (next - v) / 2;
    // The outward step aims at 2 * mid, which lies farther from zero for negative values as well.
    for (const float f : {mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 2 * mid), std::nextafter(v, mid)}) {
      ASSERT_EQ(FloatToHalf(f), CompilerNarrow(f)) << f;
    }
  }
  for (const float f : {1e-30f, -1e-30f, 1e10f, -1e10f, std::numeric_limits<float>::infinity(), 0x1p-25f,
                        0x1.000002p-25f, 0x1p-24f}) {
    EXPECT_EQ(FloatToHalf(f), CompilerNarrow(f)) << f;
  }
}

// The conversion rules of the two packings, written plainly in double.
int16_t ReferenceTruncate(uint16_t half, int bits) {
  // For finite halves the product is exact: they have at most 11 significant bits, and scaling by
  // a power of two changes just the exponent. NaN returns before the cast, which would be
  // undefined for it.
  const double v = static_cast<double>(CompilerHalf(half)) * std::ldexp(1.0, bits);
  if (std::isnan(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Subnormals go to 0 before scaling, std::round takes halves away from zero, and the result
// saturates at 32 bits but keeps its low 16 bits. Example: 2.5 at 14 bits is 40960, or 0xA000,
// which reads as -24576.
int16_t ReferenceRound(uint16_t half, int bits) {
  if (IsSubnormalHalf(half)) return 0;
  const double v = std::round(static_cast<double>(CompilerHalf(half)) * std::ldexp(1.0, bits));
  if (std::isnan(v)) return 0;
  const auto i = static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(i) & 0xFFFF));
}

// Backing store for a packed table, read as plain int16_t entries: 12 rows of 16 cells with 10
// entries each make 1920 slopes, and the biases follow. Bias(15, 11, 9) is entry 1920 + 1919 =
// 3839.
struct Table {
  std::vector<int16_t> entries;
  explicit Table(int16_t fill = 0) : entries(kGridTableEntries, fill) {}
  BilateralGridTable* get() { return reinterpret_cast<BilateralGridTable*>(entries.data()); }
  int16_t Slope(int x, int y, int z) const { return entries[static_cast<size_t>((y * 16 + x) * 10 + z)]; }
  int16_t Bias(int x, int y, int z) const { return entries[static_cast<size_t>(1920 + (y * 16 + x) * 10 + z)]; }
};

enum class Path { kFast, kGeneric };

Status Pack(Path path, int slope_bits, int bias_bits, const LocalToneMappingDataV1::Grid& grid, Table& table) {
  return path == Path::kFast ? GatherBilateralGridSimd::Run(slope_bits, bias_bits, grid, table.get())
                             : PackBilateralGrid(slope_bits, bias_bits, grid, table.get());
}

TEST(BilateralGridPacking, OnesFillEveryRecordInBothPaths) {
  const auto grid = FlatGrid(GridShape{}, 1.0f, 1.0f);
  for (const Path path : {Path::kFast, Path::kGeneric}) {
    // The fill of 7 differs from both expected values, 16384 (1.0 at 14 fraction bits) and 0, so
    // an entry that was skipped shows, including the two padding entries after the 8 bins.
    Table table(7);
    ASSERT_TRUE(Pack(path, 14, 14, grid, table).ok());
    for (int i = 0; i < kGridTableEntries; ++i) {
      ASSERT_EQ(table.entries[static_cast<size_t>(i)], i % 10 < 8 ? 16384 : 0) << "entry " << i;
    }
  }
}

TEST(BilateralGridPacking, RowsBeyondTheGrid) {
  GridShape three_rows;
  three_rows.height = 3;
  const auto grid = FlatGrid(three_rows, 1.0f, 1.0f);
  Table fast(7);
  ASSERT_TRUE(Pack(Path::kFast, 14, 14, grid, fast).ok());
  Table generic(7);
  ASSERT_TRUE(Pack(Path::kGeneric, 14, 14, grid, generic).ok());
  for (int i = 0; i < kGridTableEntries; ++i) {
    // Three rows of 16 x 10 entries end at 480, and the remainder by 1920 applies that limit to
    // slopes and biases alike. Beyond it the fast path keeps the old contents while the generic
    // one writes zeros.
    const bool beyond = i % 1920 >= 480;
    const int16_t written = i % 10 < 8 ? 16384 : 0;
    ASSERT_EQ(fast.entries[static_cast<size_t>(i)], beyond ? 7 : written) << "entry " << i;
    ASSERT_EQ(generic.entries[static_cast<size_t>(i)], beyond ? 0 : written) << "entry " << i;
  }
}

TEST(BilateralGridPacking, RoundingAndRangeDifferBetweenPaths) {
  struct Case {
    float slope, bias;
    int slope_bits, bias_bits;
    int16_t fast_slope, fast_bias, generic_slope, generic_bias;
  };
  // Each row separates the paths by a rule. In the first, -1.75 at 1 bit is -3.5, giving -3
  // truncated and -4 rounded. In the last, 65504 x 2^15 is 0x7FF00000, so the fast path saturates
  // while the low 16 bits kept by the generic path are 0.
  const Case cases[] = {
      {-1.75f, 0.0f, 1, 14, -3, 0, -4, 0},              // toward zero / half away from zero
      {0.0f, 2.5f, 1, 14, 0, 32767, 0, -24576},         // saturated / low 16 bits of 40960
      {0.0f, -2.5f, 1, 14, 0, -32768, 0, 24576},
      {0x1p-15f, -0x1p-14f, 15, 14, 1, -1, 0, -1},      // subnormal slope: exact / zero; normal bias
      {0x1.8p-15f, 0.0f, 15, 14, 1, 0, 0, 0},           // subnormal 1.5 * 2^-15 at 15 bits: 1 / 0
      {1.5f * 0x1p-14f, 1.0f, 14, 1, 1, 2, 2, 2},       // normal 1.5 at 14 bits: 1 / 2
      {65504.0f, -65504.0f, 15, 14, 32767, -32768, 0, 0},
  };
  for (const Case& c : cases) {
    const auto grid = FlatGrid(GridShape{}, c.slope, c.bias);
    Table fast, generic;
    ASSERT_TRUE(Pack(Path::kFast, c.slope_bits, c.bias_bits, grid, fast).ok());
    ASSERT_TRUE(Pack(Path::kGeneric, c.slope_bits, c.bias_bits, grid, generic).ok());
    EXPECT_EQ(fast.Slope(3, 4, 5), c.fast_slope) << c.slope;
    EXPECT_EQ(fast.Bias(3, 4, 5), c.fast_bias) << c.bias;
    EXPECT_EQ(generic.Slope(3, 4, 5), c.generic_slope) << c.slope;
    EXPECT_EQ(generic.Bias(3, 4, 5), c.generic_bias) << c.bias;
  }
}

// Random halves of every kind, one per entry, so a misplaced entry shows too.
std::vector<uint16_t> RandomHalves(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint16_t> halves(n);
  // Both zeros, extreme subnormals, both infinities, a NaN, plus and minus 65504, and 1.0. Random
  // bits would hit such patterns rarely; placing one at each seventh entry guarantees them.
  const uint16_t specials[] = {0x0000, 0x8000, 0x0001, 0x83FF, 0x7C00, 0xFC00, 0x7E00, 0x7BFF, 0xFBFF, 0x3C00};
  for (size_t i = 0; i < n; ++i) {
    halves[i] = i % 7 == 0 ? specials[(i / 7) % std::size(specials)] : static_cast<uint16_t>(random());
  }
  return halves;
}

TEST(BilateralGridPacking, BothPathsFollowTheirRulesForEveryPrecisionPair) {
  // Rows and bins laid out in the other order than usual (stride1 > stride2).
  GridShape shape;
  // Entries per step in x, y, z and channel: a row is 8 bins of 32 entries, 256 in total. The
  // lambda below repeats these numbers and has to change with them.
  shape.strides = {2, 2 * 16 * 8, 2 * 16, 1};
  LocalToneMappingDataV1::Grid grid(shape.Desc());
  const auto halves = RandomHalves(grid.ByteSize() / 2, 42);
  std::memcpy(grid.GetMutableData(), halves.data(), grid.ByteSize());
  const auto entry = [&](int x, int y, int z, int c) { return halves[static_cast<size_t>(2 * x + 256 * y + 32 * z + c)]; };
  for (int s = 1; s <= 15; ++s) {
    for (int b = 1; b <= 14; ++b) {
      Table fast, generic;
      ASSERT_TRUE(Pack(Path::kFast, s, b, grid, fast).ok());
      ASSERT_TRUE(Pack(Path::kGeneric, s, b, grid, generic).ok());
      for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
          for (int z = 0; z < 10; ++z) {
            const bool bin = z < 8;
            ASSERT_EQ(fast.Slope(x, y, z), bin ? ReferenceTruncate(entry(x, y, z, 0), s) : 0) << s << b << x << y << z;
            ASSERT_EQ(fast.Bias(x, y, z), bin ? ReferenceTruncate(entry(x, y, z, 1), b) : 0) << s << b << x << y << z;
            ASSERT_EQ(generic.Slope(x, y, z), bin ? ReferenceRound(entry(x, y, z, 0), s) : 0) << s << b << x << y << z;
            ASSERT_EQ(generic.Bias(x, y, z), bin ? ReferenceRound(entry(x, y, z, 1), b) : 0) << s << b << x << y << z;
          }
        }
      }
    }
  }
}

TEST(BilateralGridPacking, GenericPackingOfSmallerAndPlanarGrids) {
  // 5 x 4 cells of 6 bins, channels as planes.
  GridShape shape{5, 4, 6, 2};
  shape.strides = {1, 5, 20, 120};
  const auto grid = MakeGrid(shape, [](int x, int y, int z, int c) {
    // Scaled by 1024 at 10 bits, each slope is a whole number up to 4 + 30 + 500 = 534, unique to
    // its cell. Rounding plays no part, and a swapped axis changes the result.
    return static_cast<float>(x + 10 * y + 100 * z) * (c == 0 ? 1.0f : -1.0f) / 1024.0f;
  });
  Table table(7);
  ASSERT_TRUE(PackBilateralGrid(10, 10, grid, table.get()).ok());
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (int z = 0; z < 10; ++z) {
        const bool inside = x < 5 && y < 4 && z < 6;
        const int v = inside ? x + 10 * y + 100 * z : 0;
        ASSERT_EQ(table.Slope(x, y, z), v) << x << "," << y << "," << z;
        ASSERT_EQ(table.Bias(x, y, z), -v) << x << "," << y << "," << z;
      }
    }
  }
}

TEST(BilateralGridPacking, RefusalsLeaveTheTableAlone) {
  const auto grid = FlatGrid(GridShape{}, 1.0f, 1.0f);
  GridShape wide_entries;
  wide_entries.bytes_per_entry = 4;
  const auto float_grid = FlatGrid(wide_entries, 1.0f, 1.0f);
  GridShape empty_width;
  empty_width.width = 0;
  GridShape empty_height;
  empty_height.height = 0;
  struct Case {
    const char* name;
    Path path;
    int slope_bits, bias_bits;
    const LocalToneMappingDataV1::Grid* grid;
    std::string message;  // empty: succeeds
  };
  const auto no_width = FlatGrid(empty_width, 1.0f, 1.0f);
  const auto no_height = FlatGrid(empty_height, 1.0f, 1.0f);
  // Pairing precision 0 with the float grid fixes the order of the checks: the precision message
  // has to win over the data type one. An empty width or height is no failure, it succeeds with
  // nothing written.
  const Case cases[] = {
      {"slope 0", Path::kFast, 0, 14, &float_grid, "Invalid slope precision"},
      {"slope 16", Path::kFast, 16, 14, &grid, "Invalid slope precision"},
      {"bias 0", Path::kFast, 14, 0, &float_grid, "Invalid bias precision"},
      {"bias 15", Path::kFast, 14, 15, &grid, "Invalid bias precision"},
      {"float entries, fast", Path::kFast, 14, 14, &float_grid, "Unexpected grid data type"},
      {"float entries, generic", Path::kGeneric, 14, 14, &float_grid, "Unexpected grid data type"},
      {"width 0", Path::kFast, 14, 14, &no_width, ""},
      {"height 0", Path::kFast, 14, 14, &no_height, ""},
  };
  for (const Case& c : cases) {
    Table table(7);
    const Status status = Pack(c.path, c.slope_bits, c.bias_bits, *c.grid, table);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << c.name << ": " << status.message();
    } else {
      EXPECT_EQ(status.code(), StatusCode::kInvalidArgument) << c.name;
      EXPECT_EQ(status.message(), c.message) << c.name;
    }
    EXPECT_TRUE(std::all_of(table.entries.begin(), table.entries.end(), [](int16_t e) { return e == 7; })) << c.name;
  }
}

TEST(BilateralGridPacking, LargestSlope) {
  struct Case {
    float slope_at_corner;  // all other slopes 0.5, biases 100
    float expected;
  };
  // The result is a magnitude with a floor of 1: -3 gives 3, and 0.25 among slopes of 0.5 still
  // gives 1. Infinity passes through, while a NaN is ignored.
  const Case cases[] = {{1.5f, 1.5f}, {-3.0f, 3.0f}, {0.25f, 1.0f}, {65504.0f, 65504.0f},
                        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                        {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  for (const Case& c : cases) {
    const auto grid = MakeGrid(GridShape{}, [&](int x, int y, int z, int ch) {
      // Biases of 100 would win if they were counted.
      if (ch == 1) return 100.0f;
      // The special slope sits in the last cell and bin, so a scan that stops early misses it.
      return x == 15 && y == 11 && z == 7 ? c.slope_at_corner : 0.5f;
    });
    EXPECT_EQ(MaxAbsSlope(grid), c.expected) << c.slope_at_corner;
  }
}

}  // namespace
}  // namespace cadmo::translators
