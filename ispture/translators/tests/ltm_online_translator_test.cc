// The tone-mapping translators: local tone mapping, the global tone map, the
// tone-mapping gamma, the delta-Y table and the network strengths.
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "ispture/translators/ltm_online_translator.h"
#include "ispture/translators/testing/tone_mapping_grids.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_delta_y_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "testing/systest/child.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::BlcTuning;
using kestcam::brindlecove::GammaTuning;
using kestcam::brindlecove::LtmDeltaYStaticParam;
using kestcam::brindlecove::LtmDeltaYTuning;
using kestcam::brindlecove::LtmTuning;
using translators::testing::FlatGrid;
using translators::testing::GridShape;
using translators::testing::IdentityCurve;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::MakeData;
using translators::testing::MakeGrid;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using LtmOut = LtmItpOutput;

// Special values for the grid, curve and gamma tests, which pin down how input that is not finite
// is coded.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The static part is created empty because the translators that check for it refuse a tuning
// without one. The enable flag alone would not be enough to reach the code under test.
LtmTuning Ltm(bool enable = true) {
  LtmTuning t;
  t.mutable_static_param();
  t.set_enable(enable);
  return t;
}

LtmTuning ParseLtm(const std::string& text) {
  LtmTuning t;
  // A parse error is reported with EXPECT because the ASSERT macros return without a value and
  // can't be used in a function that returns one. The test goes on with whatever was parsed.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &t)) << text;
  return t;
}

// The same region as GetDefaultLtmRoi returns. With a 16 x 12 grid it gives equal scales in both
// directions, since 4032 / 16 and 3024 / 12 are both 252.
const GenericRect<int> kRoi = GenericRect<int>::FromLtrb(0, 0, 4032, 3024);

// Names the bits a successful translation writes, for UnnamedBitsKept. Failure tests build shorter
// lists of their own, because a refused call stops partway.
std::vector<BitField> LtmFields() {
  std::vector<BitField> f = {LtmOut::kBypass,           LtmOut::kBypassSliceAffineGrid,  LtmOut::kBypassSatCtrl,
                             LtmOut::kTransSlopeFracBit, LtmOut::kTransBiasBitAdjust,    LtmOut::kSlcgridStartXPos,
                             LtmOut::kSlcgridStartYPos,  LtmOut::kSlcgridGridDepth,      LtmOut::kSlcgridGridWidth,
                             LtmOut::kSlcgridGridHeight, LtmOut::kSlcgridGridXScale,     LtmOut::kSlcgridGridXScaleHalf,
                             LtmOut::kSlcgridGridYScale, LtmOut::kSlcgridGridYScaleHalf};
  for (int i = 0; i < LtmOut::kGmapEntries; ++i) f.push_back(LtmOut::GmapLut(i));
  for (int i = 0; i < LtmOut::kGridEntries; ++i) f.push_back(LtmOut::BilateralGrid(i));
  return f;
}

// Plane 0 holds the slopes and plane 1 the biases, each with 12 x 16 x 10 = 1920 entries and the
// bins innermost. Plane 1, x 2, y 1, z 3 is entry 1920 + 18 x 10 + 3 = 2103. The cast restores the
// sign, since Get returns the raw bits.
int16_t GridEntry(const LtmOut& out, int plane, int x, int y, int z) {
  return static_cast<int16_t>(out.Get(LtmOut::BilateralGrid(plane * 1920 + (y * 16 + x) * 10 + z)));
}

// --- local tone mapping ----------------------------------------------------------

TEST(LtmTranslate, SlopePrecisionFollowsTheLargestSlope) {
  struct Case {
    float largest;
    int precision;
  };
  // The precision is the largest number of fraction bits, from 1 to 14, at which the largest
  // magnitude fits a signed 16-bit value. 1.5 x 2^14 = 24576 fits. 2.0 x 2^14 = 32768 does not, so
  // 2.0 gets 13. 8188 x 4 = 32752 still fits at 2 bits. 20000 fits at none and gets the minimum of
  // 1, as does infinity, while NaN does not count.
  const Case cases[] = {{1.5f, 14}, {2.0f, 13}, {-3.5f, 13}, {8188.0f, 2}, {8192.0f, 1}, {20000.0f, 1},
                        {0.9f, 14}, {-1.0f, 14}, {kInf, 1},    {-kInf, 1},   {kNaN, 14}};
  for (const Case& c : cases) {
    // The probed slope sits in a single inner cell and the others are -0.5, so the scan has to
    // visit the whole grid and compare magnitudes to find it.
    const auto data = MakeData(MakeGrid(GridShape{}, [&](int x, int y, int z, int ch) {
      if (ch == 1) return 1.5f;  // biases do not count
      return x == 7 && y == 5 && z == 3 ? c.largest : -0.5f;
    }));
    auto out = PatternFilled<LtmOut>();
    ASSERT_TRUE(TranslateLtm(*MakeBlock(Ltm()), kRoi, *data, out).ok()) << c.largest;
    EXPECT_EQ(out.Get(LtmOut::kTransSlopeFracBit), static_cast<uint64_t>(c.precision)) << c.largest;
  }
}

TEST(LtmTranslate, GuideMap) {
  // The first entries carry the edge cases and the rest a plain 0.25, which also serves to check
  // the last entry of the map.
  std::vector<float> curve(128, 0.25f);
  curve[0] = -0.5f;
  curve[1] = 0.5f;
  curve[2] = 2.0f;
  curve[3] = kNaN;
  curve[4] = 1.0f;
  const auto data = MakeData(FlatGrid(GridShape{}, 1.0f, 0.0f), curve);
  auto out = PatternFilled<LtmOut>();
  ASSERT_TRUE(TranslateLtm(*MakeBlock(Ltm()), kRoi, *data, out).ok());
  // Codes are the value times 32767, rounded, after limiting to 0 .. 1. So 0.5 gives 16383.5 and
  // becomes 16384, 0.25 gives 8191.75 and becomes 8192, and NaN is stored as 0.
  const uint64_t expected[] = {0, 16384, 32767, 0, 32767, 8192};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.Get(LtmOut::GmapLut(i)), expected[i]) << i;
  EXPECT_EQ(out.Get(LtmOut::GmapLut(127)), 8192u);
}

TEST(LtmTranslate, Geometry) {
  struct Case {
    GenericRect<int> roi;
    int width, height;
    uint64_t x_scale, x_half, y_scale, y_half, start_x, start_y;
  };
  // The scale is grid cells over region size in 1/65536 units: 16 / 4032 x 65536 = 260.06. In the
  // third case 6 / 1096 gives 358.77, so 359, and its half is rounded from 179.39 to 179. A start
  // above 4095 is limited to it, and a negative start keeps its low 12 bits, so -1 becomes 0xFFF.
  // The last region is wider than an int can hold, and its scale must come out as 0.
  const Case cases[] = {
      {kRoi, 16, 12, 260, 130, 260, 130, 0, 0},
      {GenericRect<int>::FromLtrb(5000, 100, 9032, 3124), 16, 12, 260, 130, 260, 130, 4095, 100},
      {GenericRect<int>::FromLtrb(-1, -4096, 2015, -3000), 8, 6, 260, 130, 359, 179, 0xFFF, 0},
      // A zero-width region: an infinite scale, limited to 1.
      {GenericRect<int>::FromLtrb(10, 10, 10, 10), 4, 3, 65535, 32768, 65535, 32768, 10, 10},
      {GenericRect<int>::FromLtrb(std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 1), 16, 1,
       0, 0, 65535, 32768, 0, 0},
  };
  for (const Case& c : cases) {
    GridShape shape;
    shape.width = c.width;
    shape.height = c.height;
    const auto data = MakeData(FlatGrid(shape, 1.0f, 0.0f));
    auto out = PatternFilled<LtmOut>();
    ASSERT_TRUE(TranslateLtm(*MakeBlock(Ltm()), c.roi, *data, out).ok()) << c.roi;
    // A scale of 1 would be 65536 and is stored as 65535, yet its half is 32768. The half
    // therefore comes from the scale itself and not from the stored code.
    EXPECT_EQ(out.Get(LtmOut::kSlcgridGridXScale), c.x_scale) << c.roi;
    EXPECT_EQ(out.Get(LtmOut::kSlcgridGridXScaleHalf), c.x_half) << c.roi;
    EXPECT_EQ(out.Get(LtmOut::kSlcgridGridYScale), c.y_scale) << c.roi;
    EXPECT_EQ(out.Get(LtmOut::kSlcgridGridYScaleHalf), c.y_half) << c.roi;
    EXPECT_EQ(out.Get(LtmOut::kSlcgridStartXPos), c.start_x) << c.roi;
    EXPECT_EQ(out.Get(LtmOut::kSlcgridStartYPos), c.start_y) << c.roi;
    EXPECT_EQ(out.Get(LtmOut::kSlcgridGridWidth), static_cast<uint64_t>(c.width));
    EXPECT_EQ(out.Get(LtmOut::kSlcgridGridHeight), static_cast<uint64_t>(c.height));
    // The shapes in this test change width and height only, so the depth stays at the 8 bins of a
    // default GridShape.
    EXPECT_EQ(out.Get(LtmOut::kSlcgridGridDepth), 8u);
    EXPECT_TRUE(UnnamedBitsKept(out, LtmFields()));
  }
}

TEST(LtmTranslate, FastAndGenericPathsByShape) {
  // 1.5 * 2^-14 as a bias at 14 bits is 1.5: the fast gather truncates it to 1,
  // the generic packing rounds it to 2.
  constexpr float kBias = 1.5f * 0x1p-14f;
  // The expected bias tells which path ran: 1 for the fast gather, 2 for the generic packing. The
  // test has no other view of the choice, so the bias must keep a fraction that the two treat
  // differently.
  struct Case {
    const char* name;
    GridShape shape;
    int16_t bias;
  };
  // Each of these shapes departs from the default in one respect. Judged by the biases, fewer rows
  // still take the fast path, while another width, depth or memory layout does not.
  GridShape narrow;
  narrow.width = 12;
  GridShape planar;
  // Planar order: x moves by 1 entry, y by 16, the bins by 16 x 12 = 192 and the channel by 1536,
  // so the slopes come first and the biases after them.
  planar.strides = {1, 16, 16 * 12, 16 * 12 * 8};
  GridShape three_rows;
  three_rows.height = 3;
  GridShape ten_bins;
  ten_bins.depth = 10;
  const Case cases[] = {{"16 x 12 x 8 interleaved", GridShape{}, 1},
                        {"3 rows interleaved", three_rows, 1},
                        {"12 wide", narrow, 2},
                        {"planar", planar, 2},
                        {"10 bins", ten_bins, 2}};
  for (const Case& c : cases) {
    const auto data = MakeData(FlatGrid(c.shape, 1.0f, kBias));
    auto out = PatternFilled<LtmOut>();
    ASSERT_TRUE(TranslateLtm(*MakeBlock(Ltm()), kRoi, *data, out).ok()) << c.name;
    EXPECT_EQ(out.Get(LtmOut::kTransSlopeFracBit), 14u) << c.name;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool cell = x < c.shape.width && y < c.shape.height;
        // The paths also differ below the grid. The fast one leaves the rows after the last grid
        // row as they were, so the pattern is expected there, while the generic one writes zeros
        // to cells and bins outside the grid.
        const bool fast_row_kept = c.bias == 1 && y >= c.shape.height;
        for (int z = 0; z < 10; ++z) {
          const bool bin = cell && z < c.shape.depth;
          if (fast_row_kept) {
            ASSERT_EQ(static_cast<uint16_t>(GridEntry(out, 0, x, y, z)), kPattern & 0xFFFF) << c.name;
            continue;
          }
          // 16384 is the slope of 1.0 at 14 fraction bits.
          ASSERT_EQ(GridEntry(out, 0, x, y, z), bin ? 16384 : 0) << c.name << " " << x << "," << y << "," << z;
          ASSERT_EQ(GridEntry(out, 1, x, y, z), bin ? c.bias : 0) << c.name << " " << x << "," << y << "," << z;
        }
      }
    }
    EXPECT_TRUE(UnnamedBitsKept(out, LtmFields())) << c.name;
  }
}

// The grid has varied slopes and biases, so the comparison of the two records covers real data and
// not just one repeated value.
TEST(LtmTranslate, DisabledBlockStillTranslates) {
  const auto data = MakeData(MakeGrid(GridShape{}, [](int x, int y, int z, int c) {
    return static_cast<float>(x - y + z) / (c == 0 ? 4.0f : 16.0f);
  }));
  auto on = PatternFilled<LtmOut>();
  auto off = PatternFilled<LtmOut>();
  ASSERT_TRUE(TranslateLtm(*MakeBlock(Ltm(true)), kRoi, *data, on).ok());
  ASSERT_TRUE(TranslateLtm(*MakeBlock(Ltm(false)), kRoi, *data, off).ok());
  EXPECT_EQ(on.Get(LtmOut::kBypass), 0u);
  EXPECT_EQ(off.Get(LtmOut::kBypass), 1u);
  // Bypass is evened out by hand so that the whole records can be compared, including the pattern
  // left in bits that belong to no field.
  off.Set(LtmOut::kBypass, 0);
  EXPECT_EQ(on.words, off.words);
  EXPECT_EQ(on.Get(LtmOut::kTransSlopeFracBit), 12u);  // largest slope (15 + 7) / 4 = 5.5
  // 5.5 x 2^12 = 22528 fits 16 bits, whereas 5.5 x 2^13 = 45056 would not. The cell at x 15, y 0,
  // z 7 is the one holding this largest slope.
  EXPECT_EQ(GridEntry(on, 0, 15, 0, 7), static_cast<int16_t>(5.5 * 4096));
}

TEST(LtmTranslate, FailuresInOrderAndWhatStaysWritten) {
  // The stages are in the order the translator reaches them and are compared with >=, so a new
  // stage has to be inserted at its proper place.
  enum Written { kNothing, kBypassBits, kUpToGuideMap, kUpToPrecision };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<LocalToneMappingDataV1>()> data;
    std::string message;
    Written written;
  };
  // Returns a function that builds the grid when its case runs. The change is captured by value
  // because the returned function outlives this call.
  const auto with_shape = [](auto change) {
    return [change] {
      GridShape s;
      change(s);
      return MakeData(FlatGrid(s, 1.0f, 0.0f));
    };
  };
  const Case cases[] = {
      {"17 wide", with_shape([](GridShape& s) { s.width = 17; }), "Unhandled affine grid size", kUpToPrecision},
      {"13 high", with_shape([](GridShape& s) { s.height = 13; }), "Unhandled affine grid size", kUpToPrecision},
      {"3 bins", with_shape([](GridShape& s) { s.depth = 3; }), "Unhandled affine grid size", kUpToPrecision},
      {"11 bins", with_shape([](GridShape& s) { s.depth = 11; }), "Unhandled affine grid size", kUpToPrecision},
      {"no cells", with_shape([](GridShape& s) { s.width = 0; }), "Unhandled affine grid size", kUpToPrecision},
      {"3 channels", with_shape([](GridShape& s) { s.channels = 3; }), "Unhandled affine grid format",
       kUpToPrecision},
      {"float grid", with_shape([](GridShape& s) { s.bytes_per_entry = 4; }), "Unexpected grid data type",
       kUpToGuideMap},
      {"129-point curve",
       [] { return MakeData(FlatGrid(GridShape{}, 1.0f, 0.0f), IdentityCurve(129)); },
       "Invalid input guide curve size", kBypassBits},
      {"half-precision curve",
       [] {
         // Gives the curve 2 bytes per point in place of a float's 4. The length is right, so the
         // refusal concerns the element size alone.
         return std::make_unique<LocalToneMappingDataV1>(FlatGrid(GridShape{}, 1.0f, 0.0f),
                                                         translators::testing::MakeCurve(IdentityCurve(), 2));
       },
       "Unexpected guide curve data size", kBypassBits},
  };
  for (const Case& c : cases) {
    const auto data = c.data();
    auto out = PatternFilled<LtmOut>();
    // The block is disabled, so a 1 in the bypass bit shows that the flag was written before the
    // failure.
    const Status status = TranslateLtm(*MakeBlock(Ltm(false)), kRoi, *data, out);
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
    std::vector<BitField> written;
    // These conditions add up: each later stage includes the fields of the earlier ones. The curve
    // is checked before the guide map is stored, the entry size before the slopes are scanned, and
    // the grid shape after the precision has been written.
    if (c.written >= kBypassBits) written = {LtmOut::kBypass, LtmOut::kBypassSliceAffineGrid, LtmOut::kBypassSatCtrl};
    if (c.written >= kUpToGuideMap) {
      written.push_back(LtmOut::kTransBiasBitAdjust);
      for (int i = 0; i < LtmOut::kGmapEntries; ++i) written.push_back(LtmOut::GmapLut(i));
    }
    if (c.written >= kUpToPrecision) written.push_back(LtmOut::kTransSlopeFracBit);
    EXPECT_TRUE(UnnamedBitsKept(out, written)) << c.name;
    if (c.written >= kBypassBits) {
      EXPECT_EQ(out.Get(LtmOut::kBypass), 1u) << c.name;
    }
    if (c.written == kUpToPrecision) {
      // The slopes are all 1.0, so the precision is 14 whatever the shape that is refused
      // afterwards.
      EXPECT_EQ(out.Get(LtmOut::kTransSlopeFracBit), 14u) << c.name;
      EXPECT_EQ(out.Get(LtmOut::GmapLut(127)), 32767u) << c.name;
    }
    // A second call checks only that the trace scope closes on the error path, so its status is
    // dropped on purpose. By now the contents of the output have been checked and no longer
    // matter.
    EXPECT_TRUE(ScopeOpensAndCloses("TranslateLtm", [&] { (void)TranslateLtm(*MakeBlock(Ltm()), kRoi, *data, out); }));
  }
}

// Zero strides let a grid of a few bytes declare any size. Its slopes are not
// scanned: the declared cells are checked against the entries the grid holds
// first, so the refusal comes at once (a scan of what these grids declare
// would take hours) and the precision stays as it was. A grid whose cells
// share entries but fit the table is still translated.
TEST(LtmTranslate, AGridDeclaringMoreCellsThanItHoldsIsRefusedBeforeItsSlopesAreRead) {
  // Strides count entries, not bytes. A stride of 0 keeps the position where it is, so many
  // declared cells can share the same stored entries.
  struct Case {
    const char* name;
    std::array<int, 4> sizes;
    std::array<int, 4> strides;
    bool refused;
  };
  // The declared products are huge: 65536 cubed is 2^48 cells, and the largest sizes give a
  // product that does not fit 64 bits, so the check must not rely on a wrapped result. In the last
  // row the 8 bins of a cell share one slope and bias, but 16 x 12 x 8 fits the table and is
  // accepted.
  const Case cases[] = {
      {"every cell on one entry pair", {65536, 65536, 65536, 2}, {0, 0, 0, 1}, true},
      {"rows and bins on one row", {16, 1 << 20, 1 << 20, 2}, {2, 0, 0, 1}, true},
      {"the largest sizes", {INT32_MAX, INT32_MAX, INT32_MAX, 2}, {0, 0, 0, 1}, true},
      {"bins on one entry, within the table", {16, 12, 8, 2}, {2, 32, 0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The work runs in a child with a deadline, so a scan of the declared cells would end as a
    // failed case and not hold up the whole run. The lambda returns 0 for the expected result and
    // a different number for each way to fail: 1 for the accepted grid, 2 for the wrong message, 3
    // for extra bits written.
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          const auto data =
              MakeData(LocalToneMappingDataV1::Grid(LocalToneMappingDataV1::Desc(4, c.sizes, c.strides, 2)));
          auto out = PatternFilled<LtmOut>();
          const Status status = TranslateLtm(*MakeBlock(Ltm()), kRoi, *data, out);
          if (!c.refused) return status.ok() && out.Get(LtmOut::kSlcgridGridDepth) == 8u ? 0 : 1;
          if (status.message() != "Unhandled affine grid size") return 2;
          // Refused before the precision: only the bypass bits, the bias
          // adjustment and the guide map are written.
          std::vector<BitField> written = {LtmOut::kBypass, LtmOut::kBypassSliceAffineGrid, LtmOut::kBypassSatCtrl,
                                           LtmOut::kTransBiasBitAdjust};
          for (int i = 0; i < LtmOut::kGmapEntries; ++i) written.push_back(LtmOut::GmapLut(i));
          return UnnamedBitsKept(out, written) ? 0 : 3;
        },
        {.deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(child.ok()) << child.Describe();
  }
}

// The block type and then the static part are checked before anything is written, so the record
// must still be the untouched pattern, even in the bypass bits.
TEST(LtmTranslate, BlockChecksComeFirst) {
  const auto data = MakeData(FlatGrid(GridShape{}, 1.0f, 0.0f));
  LtmTuning no_static;
  no_static.set_enable(true);
  BlcTuning blc;
  // The blocks are kept in named variables because the table below stores plain pointers to them.
  const auto ltm_block = MakeBlock(no_static);
  const auto blc_block = MakeBlock(blc);
  const std::pair<const TuningBlock*, std::string> cases[] = {
      {blc_block.get(), "Invalid TuningBlock!"}, {ltm_block.get(), "Tuning data doesn't have static info."}};
  for (const auto& [block, message] : cases) {
    auto out = PatternFilled<LtmOut>();
    const Status status = TranslateLtm(*block, kRoi, *data, out);
    EXPECT_EQ(status.message(), message);
    EXPECT_TRUE(UnnamedBitsKept(out, {}));
  }
}

TEST(LtmDefaults, IdentityGridAndFixedRegisters) {
  auto out = PatternFilled<LtmOut>();
  auto fixed = PatternFilled<LtmItpFixedOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultLtm", [&] { ASSERT_TRUE(GetDefaultLtm(out, fixed).ok()); }));
  EXPECT_EQ(out.Get(LtmOut::kBypass), 0u);
  EXPECT_EQ(out.Get(LtmOut::kTransSlopeFracBit), 14u);
  EXPECT_EQ(out.Get(LtmOut::kTransBiasBitAdjust), 0u);
  EXPECT_EQ(out.Get(LtmOut::kSlcgridGridXScale), 260u);
  EXPECT_EQ(out.Get(LtmOut::kSlcgridGridYScaleHalf), 130u);
  for (int i = 0; i < 128; ++i) {
    // The default curve is the identity over 128 points. Point 64 gives 64 / 127 x 32767 =
    // 16512.504 and rounds to 16513, so a truncating version would fail here.
    EXPECT_EQ(out.Get(LtmOut::GmapLut(i)), static_cast<uint64_t>(std::lround(i / 127.0 * 32767))) << i;
  }
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (int z = 0; z < 10; ++z) {
        // The table has room for 10 bins while the default grid has 8. Bins 8 and 9 must be
        // cleared and not left at the pattern.
        ASSERT_EQ(GridEntry(out, 0, x, y, z), z < 8 ? 16384 : 0);
        ASSERT_EQ(GridEntry(out, 1, x, y, z), 0);
      }
    }
  }
  EXPECT_TRUE(UnnamedBitsKept(out, LtmFields()));

  using F = LtmItpFixedOutput;
  // Paired with the values below by position. The list then grows by the table entries, so that at
  // the end it names each field the fixed record may write.
  std::vector<BitField> fields = {F::kLumacalcLightnessWeight, F::kLumacalcGrayWeight,  F::kLumacalcRgbyCoeffR,
                                  F::kLumacalcRgbyCoeffG,      F::kLumacalcRgbyCoeffB,  F::kCreconInputLumaThres,
                                  F::kToneadjUseOutputLuma};
  // 1225, 2404 and 467 are 0.299, 0.587 and 0.114 times 4096, rounded, and they add up to exactly
  // 4096.
  const uint64_t values[] = {0, 256, 1225, 2404, 467, 0, 1};
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fixed.Get(fields[i]), values[i]) << i;
  // Holds a table with a function giving the expected code of entry i, since the tables differ in
  // length and one of them is a ramp.
  struct TableCase {
    F::Table table;
    std::function<uint64_t(int)> entry;
  };
  const TableCase tables[] = {{F::kTransScaleLut, [](int) { return 1; }},
                              {F::kToneadjLut, [](int i) { return 128 * i; }},
                              {F::kCreconLumaLut, [](int) { return 256; }},
                              {F::kCreconSatctrlLut, [](int) { return 0; }},
                              {F::kCreconGainLut, [](int) { return 256; }}};
  for (const auto& t : tables) {
    for (int i = 0; i < t.table.entries; ++i) {
      EXPECT_EQ(fixed.Get(t.table.Entry(i)), t.entry(i)) << t.table.first_slot << " " << i;
      fields.push_back(t.table.Entry(i));
    }
  }
  EXPECT_EQ(fixed.Get(F::kToneadjLut.Entry(128)), 16384u);
  EXPECT_EQ(F::kCreconGainLut.Entry(120).first / 32, 653u);  // the record's last word
  EXPECT_TRUE(UnnamedBitsKept(fixed, fields));
}

// The data behind the defaults, looked at directly: the other tests see it just through the
// translated registers.
TEST(LtmDefaults, RegionAndData) {
  EXPECT_EQ(GetDefaultLtmRoi(), kRoi);
  auto data = GetDefaultLocalToneMappingDataV1();
  ASSERT_TRUE(data.ok());
  const auto& d = (*data)->grid.GetDesc();
  EXPECT_EQ(d.GetSize(0), 16);
  EXPECT_EQ(d.GetSize(1), 12);
  EXPECT_EQ(d.GetSize(2), 8);
  EXPECT_EQ(d.GetSize(3), 2);
  const auto* halves = static_cast<const uint16_t*>((*data)->grid.GetReadOnlyData());
  // Slope and bias alternate in memory, and 0x3C00 is 1.0 in half precision, so each cell maps a
  // value to itself.
  for (size_t i = 0; i < (*data)->grid.ByteSize() / 2; ++i) ASSERT_EQ(halves[i], i % 2 == 0 ? 0x3C00 : 0) << i;
  const auto* curve = static_cast<const float*>((*data)->guide_curve.GetReadOnlyData());
  ASSERT_EQ((*data)->guide_curve.GetDesc().GetSize(0), 128);
  EXPECT_EQ(curve[0], 0.0f);
  EXPECT_EQ(curve[127], 1.0f);
  EXPECT_EQ(curve[64], 64.0f / 127.0f);
}

// --- global tone map ---------------------------------------------------------------

std::vector<float> GtmSamples() {
  // The special values go to the front, and the last of the 257 samples gets 0.5 so that it can be
  // told from the filler. A loop that stopped one entry early would miss it.
  std::vector<float> s(257, 0.25f);
  const float first[] = {0.0f, 0.5f, 1.0f, 40.0f, -1.0f, 0.000244140625f, kNaN, 31.99f, 0.000244f};
  std::copy(std::begin(first), std::end(first), s.begin());
  s[256] = 0.5f;
  return s;
}
// The code is the sample times 2048, rounded and limited to 0 .. 65535. 40.0 would give 81920 and
// is cut, and 31.99 gives 65515.52, so 65516. 0.000244140625 gives exactly 0.5 and rounds up to 1,
// while 0.000244 gives 0.4997 and becomes 0.
const uint16_t kGtmFirst[] = {0, 1024, 2048, 65535, 0, 1, 0, 65516, 0};

TEST(Gtm, TableFromSamples) {
  auto data = MakeData(FlatGrid(GridShape{}, 1.0f, 0.0f));
  data->SetGlobalToneMap(GtmSamples());
  // The span is longer than the 257 entries, which is allowed. The filler of 9 shows that the
  // entries after the table are left alone.
  std::vector<unsigned short> lut(260, 9);
  ASSERT_TRUE(GetGtmLut(*data, Span<unsigned short>(lut)).ok());
  for (size_t i = 0; i < std::size(kGtmFirst); ++i) EXPECT_EQ(lut[i], kGtmFirst[i]) << i;
  EXPECT_EQ(lut[100], 512);
  EXPECT_EQ(lut[256], 1024);
  EXPECT_EQ(lut[257], 9);

  // The enable flag changes the configuration bit and nothing else: the table is written in full
  // for a disabled block too.
  for (const bool enable : {true, false}) {
    auto config = PatternFilled<GtmConfigValue>();
    auto registers = PatternFilled<GtmLutValue>();
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateLtm", [&] {
      ASSERT_TRUE(TranslateLtm(*MakeBlock(Ltm(enable)), *data, config, registers).ok());
    }));
    EXPECT_EQ(config.Get(GtmConfigValue::kSwGtmEnable), enable ? 1u : 0u);
    EXPECT_TRUE(UnnamedBitsKept(config, {GtmConfigValue::kSwGtmEnable}));
    std::vector<BitField> entries;
    for (int i = 0; i < GtmLutValue::kEntries; ++i) {
      entries.push_back(GtmLutValue::Entry(i));
      // The register table is longer than the tone map, and its remaining entries are set to 0,
      // unlike the surplus of a caller's span above.
      ASSERT_EQ(registers.Get(GtmLutValue::Entry(i)), i < 257 ? lut[static_cast<size_t>(i)] : 0u) << i;
    }
    EXPECT_TRUE(UnnamedBitsKept(registers, entries));
    EXPECT_EQ(GetGtmEnabled(*MakeBlock(Ltm(enable))).value(), enable);
  }
}

TEST(Gtm, IdentityMapOfTheStandIn) {
  const auto data = GetDefaultLocalToneMappingDataV1();
  ASSERT_TRUE(data.ok());
  std::vector<unsigned short> lut(257);
  ASSERT_TRUE(GetGtmLut(**data, Span<unsigned short>(lut)).ok());
  // With no tone map set by the test, sample i is i / 256, so the code is i / 256 x 2048 = 8 i.
  for (int i = 0; i < 257; ++i) EXPECT_EQ(lut[static_cast<size_t>(i)], 8 * i) << i;
}

TEST(Gtm, Failures) {
  auto data = MakeData(FlatGrid(GridShape{}, 1.0f, 0.0f));
  LtmTuning no_static;
  const auto blc = MakeBlock(BlcTuning());
  const auto bare = MakeBlock(no_static);
  // The table translation and the plain enable query must refuse the same blocks with the same
  // text, and neither register block may change.
  for (const auto& [block, message] : {std::pair<const TuningBlock*, std::string>{blc.get(), "Invalid TuningBlock!"},
                                       {bare.get(), "Tuning data doesn't have static info."}}) {
    auto config = PatternFilled<GtmConfigValue>();
    auto registers = PatternFilled<GtmLutValue>();
    const Status status = TranslateLtm(*block, *data, config, registers);
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), message);
    EXPECT_EQ(GetGtmEnabled(*block).status().message(), message);
    EXPECT_TRUE(UnnamedBitsKept(config, {}));
    EXPECT_TRUE(UnnamedBitsKept(registers, {}));
  }

  // A failing tone map: the enable byte is written, the table is not.
  data->SetGlobalToneMapStatus(InternalError("tone map not ready"));
  // The configuration and the table are filled in separate steps. The status of the tone map
  // itself is passed on unchanged, with its own code and message.
  auto config = PatternFilled<GtmConfigValue>();
  auto registers = PatternFilled<GtmLutValue>();
  const Status status = TranslateLtm(*MakeBlock(Ltm()), *data, config, registers);
  EXPECT_EQ(status.code(), StatusCode::kInternal);
  EXPECT_EQ(status.message(), "tone map not ready");
  EXPECT_EQ(config.Get(GtmConfigValue::kSwGtmEnable), 1u);
  EXPECT_TRUE(UnnamedBitsKept(registers, {}));
  std::vector<unsigned short> lut(257, 9);
  EXPECT_EQ(GetGtmLut(*data, Span<unsigned short>(lut)).message(), "tone map not ready");
  EXPECT_EQ(lut[0], 9);

  // A span too short for the table is refused and left alone.
  data->SetGlobalToneMapStatus(OkStatus());
  // One entry short of 257. The size is checked before the first write, so no partial table is
  // left behind.
  std::vector<unsigned short> short_lut(256, 9);
  EXPECT_EQ(GetGtmLut(*data, Span<unsigned short>(short_lut)).code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(GetGtmLut(*data, Span<unsigned short>()).code(), StatusCode::kInvalidArgument);
  EXPECT_TRUE(std::all_of(short_lut.begin(), short_lut.end(), [](unsigned short e) { return e == 9; }));
}

// --- tone-mapping gamma ------------------------------------------------------------

// 65 points x = i / 64 and g(i) for every colour.
GammaTuning LtmTestGamma(const std::function<float(int)>& g, bool enable = true) {
  // The x points lie in the static part and the curves in the dynamic part. Both must be present
  // with 65 points per list, so the failure tests start from this tuning and break one thing at a
  // time.
  GammaTuning t;
  t.set_enable(enable);
  for (int i = 0; i < 65; ++i) {
    t.mutable_static_param()->add_gamma_x(static_cast<float>(i) / 64.0f);
    t.mutable_dynamic_param()->add_gamma_r(g(i));
    t.mutable_dynamic_param()->add_gamma_g(g(i));
    t.mutable_dynamic_param()->add_gamma_b(g(i));
  }
  return t;
}

// Covers both banks of 32 knots. A successful translation writes each of them.
std::vector<BitField> GammaFields() {
  std::vector<BitField> f = {LtmGammaItpOutput::kBypass, LtmGammaItpOutput::kGammaEnable};
  for (int bank = 0; bank < 2; ++bank) {
    for (int i = 0; i < 32; ++i) {
      f.push_back(LtmGammaItpOutput::KnotX(bank, i));
      f.push_back(LtmGammaItpOutput::KnotY(bank, i));
    }
  }
  return f;
}

// The second bank must repeat the first, so the tests can check values in bank 0 and leave the
// other to this comparison.
void ExpectBanksEqual(const LtmGammaItpOutput& out) {
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotX(1, i)), out.Get(LtmGammaItpOutput::KnotX(0, i))) << i;
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(1, i)), out.Get(LtmGammaItpOutput::KnotY(0, i))) << i;
  }
}

TEST(LtmGamma, Defaults) {
  auto out = PatternFilled<LtmGammaItpOutput>();
  auto fixed = PatternFilled<LtmGammaItpFixedOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultLtmGamma", [&] { ASSERT_TRUE(GetDefaultLtmGamma(out, fixed).ok()); }));
  EXPECT_EQ(out.Get(LtmGammaItpOutput::kBypass), 0u);
  EXPECT_EQ(out.Get(LtmGammaItpOutput::kGammaEnable), 1u);
  std::vector<BitField> fixed_fields;
  for (int i = 0; i < 32; ++i) {
    // Knots 0 to 30 hold positions, but the last one holds a distance: 30 x 2048 = 61440, and 4096
    // more reaches 65536.
    const uint64_t x = i < 31 ? 2048u * static_cast<uint64_t>(i) : 4096u;
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotX(0, i)), x) << i;
    for (int bank = 0; bank < 2; ++bank) {
      EXPECT_EQ(fixed.Get(LtmGammaItpFixedOutput::KnotX(bank, i)), x) << i;
      fixed_fields.push_back(LtmGammaItpFixedOutput::KnotX(bank, i));
    }
  }
  // Output codes are 4096 + value x 12288. The first three knots sit at the bottom of the curve,
  // where the value is 0. Knot i above them stands for t = (i - 2) / 32, so knot 3 falls on point
  // 2: 0.206938 x 12288 = 2542.9, giving 4096 + 2543.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, i)), 4096u) << i;
  EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 3)), 6639u);  // gamma_g[2] = 0.206938
  // Knot 4 (t = 2/32 = x[4]): 0.283578 -> 3484.6.
  EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 4)), 4096u + 3485u);
  // As with x, the last knot stores a difference, here the rise from knot 30 up to 16384.
  EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 31)), 16384u - out.Get(LtmGammaItpOutput::KnotY(0, 30)));
  ExpectBanksEqual(out);
  EXPECT_TRUE(UnnamedBitsKept(out, GammaFields()));
  EXPECT_TRUE(UnnamedBitsKept(fixed, fixed_fields));
}

TEST(LtmGamma, EnableBitsAndKnotCodes) {
  // Knot i lands exactly on x[2 (i - 2)], so it takes that point's value.
  const auto g = [](int i) {
    // 1.5 and 1.0 both end at 16383, because 4096 + 12288 = 16384 is already one above the limit.
    // A negative value and NaN both become 0, which is code 4096.
    if (i == 16) return 1.5f;  // knot 10
    if (i == 18) return 1.0f;  // knot 11
    if (i == 20) return -0.25f;  // knot 12
    if (i == 22) return kNaN;  // knot 13
    return static_cast<float>(i) / 128.0f;
  };
  struct Case {
    bool ltm, gamma;
    uint64_t bypass;
  };
  // The block is bypassed only when both tunings are off. The gamma enable bit follows the gamma
  // tuning alone.
  for (const Case c : {Case{true, true, 0}, Case{false, true, 0}, Case{true, false, 0}, Case{false, false, 1}}) {
    auto out = PatternFilled<LtmGammaItpOutput>();
    ASSERT_TRUE(TranslateLtmGamma(*MakeBlock(Ltm(c.ltm)), *MakeBlock(LtmTestGamma(g, c.gamma)), out).ok());
    EXPECT_EQ(out.Get(LtmGammaItpOutput::kBypass), c.bypass);
    EXPECT_EQ(out.Get(LtmGammaItpOutput::kGammaEnable), c.gamma ? 1u : 0u);
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 9)), 4096u + 1344u);  // 14 / 128 * 12288
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 10)), 16383u);
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 11)), 16383u);
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 12)), 4096u);
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 13)), 4096u);
    ExpectBanksEqual(out);
    EXPECT_TRUE(UnnamedBitsKept(out, GammaFields()));
  }
}

TEST(LtmGamma, PastTheTable) {
  // x stops at 0.5: from knot 19 (t = 17/32) no point is at or above t, and the
  // value is t times the last step's slope, limited to 1.
  struct Case {
    // Only the last step is varied, since it alone sets the slope used beyond the table.
    float last_step_y;  // g[64] - g[63]
    float last_step_x;  // x[64] - x[63]
    uint64_t knot19, knot30;
  };
  // Knot 19 stands for t = 17/32 and knot 30 for t = 28/32. With slope 1 they give 0.53125 x 12288
  // = 6528 and 0.875 x 12288 = 10752. With slope 2 both pass 1.0 and stop at 16383. A zero step in
  // x must not lead to a division by zero.
  const Case cases[] = {
      {1.0f / 128, 1.0f / 128, 4096 + 6528, 4096 + 10752},  // slope 1: v = t
      {1.0f / 64, 1.0f / 128, 16383, 16383},                // slope 2: limited to 1
      {1.0f / 128, 0.0f, 4096, 4096},                       // a zero step gives 0
      {0.0f, 0.0f, 4096, 4096},
  };
  for (const Case& c : cases) {
    GammaTuning t = LtmTestGamma([](int i) { return static_cast<float>(i) / 128.0f; });
    auto* x = t.mutable_static_param()->mutable_gamma_x();
    for (int i = 0; i < 65; ++i) x->Set(i, static_cast<float>(i) / 128.0f);
    x->Set(64, x->Get(63) + c.last_step_x);
    // Only the green curve is changed, and the knots are expected to follow it. Red and blue keep
    // their old values and still have the right length.
    t.mutable_dynamic_param()->mutable_gamma_g()->Set(64, 63.0f / 128 + c.last_step_y);
    auto out = PatternFilled<LtmGammaItpOutput>();
    ASSERT_TRUE(TranslateLtmGamma(*MakeBlock(Ltm()), *MakeBlock(t), out).ok());
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 19)), c.knot19) << c.last_step_x;
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 30)), c.knot30) << c.last_step_x;
    EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 31)), 16384u - c.knot30);
  }
}

TEST(LtmGamma, Failures) {
  const auto linear = [](int i) { return static_cast<float>(i) / 64.0f; };
  // Each case starts from a valid pair of tunings and spoils one of them. The flag says whether
  // the failure comes after the two enable bits have been written: missing parts are found before
  // them, wrong sizes after.
  struct Case {
    const char* name;
    std::function<void(LtmTuning&, GammaTuning&)> change;
    std::string message;
    bool enable_bits_written;
  };
  const Case cases[] = {
      {"no ltm static", [](LtmTuning& l, GammaTuning&) { l.clear_static_param(); },
       "Ltm tuning data doesn't have static info.", false},
      {"no gamma dynamic", [](LtmTuning&, GammaTuning& g) { g.clear_dynamic_param(); },
       "Tuning data doesn't have region info.", false},
      {"no gamma static", [](LtmTuning&, GammaTuning& g) { g.clear_static_param(); },
       "Tuning data doesn't have static info.", false},
      {"64 x", [](LtmTuning&, GammaTuning& g) { g.mutable_static_param()->mutable_gamma_x()->RemoveLast(); },
       "Gamma size is wrong: 64", true},
      {"64 blue", [](LtmTuning&, GammaTuning& g) { g.mutable_dynamic_param()->mutable_gamma_b()->RemoveLast(); },
       "Gamma size is wrong: 65", true},
      {"66 red", [](LtmTuning&, GammaTuning& g) { g.mutable_dynamic_param()->add_gamma_r(1.0f); },
       "Gamma size is wrong: 65", true},
      {"not increasing",
       [](LtmTuning&, GammaTuning& g) { g.mutable_static_param()->mutable_gamma_x()->Set(2, kNaN); },
       "gamma_x[2] must be larger than [1] in tuning data. nan 0.015625", true},
      // Shortest form, fixed from 1e-4 up and exponent form below it.
      {"not increasing, 1e-4",
       [](LtmTuning&, GammaTuning& g) {
         // x[1] is changed only to vary the number printed in the message. The NaN in x[2] causes
         // the failure: it compares false with everything, so the check has to treat it as not
         // increasing.
         g.mutable_static_param()->mutable_gamma_x()->Set(1, 0.0001f);
         g.mutable_static_param()->mutable_gamma_x()->Set(2, kNaN);
       },
       "gamma_x[2] must be larger than [1] in tuning data. nan 0.0001", true},
      {"not increasing, 1e-5",
       [](LtmTuning&, GammaTuning& g) {
         g.mutable_static_param()->mutable_gamma_x()->Set(1, 0.00001f);
         g.mutable_static_param()->mutable_gamma_x()->Set(2, kNaN);
       },
       "gamma_x[2] must be larger than [1] in tuning data. nan 1e-05", true},
  };
  for (const Case& c : cases) {
    // Both tunings are disabled, so a written bypass bit reads 1 and a written gamma enable bit
    // reads 0.
    LtmTuning ltm = Ltm(false);
    GammaTuning gamma = LtmTestGamma(linear, false);
    c.change(ltm, gamma);
    auto out = PatternFilled<LtmGammaItpOutput>();
    const auto ltm_block = MakeBlock(ltm);
    const auto gamma_block = MakeBlock(gamma);
    Status status;
    EXPECT_TRUE(ScopeOpensAndCloses("TranslateLtmGamma", [&] {
      status = TranslateLtmGamma(*ltm_block, *gamma_block, out);
    })) << c.name;
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
    std::vector<BitField> written;
    if (c.enable_bits_written) {
      written = {LtmGammaItpOutput::kBypass, LtmGammaItpOutput::kGammaEnable};
      EXPECT_EQ(out.Get(LtmGammaItpOutput::kBypass), 1u) << c.name;
      EXPECT_EQ(out.Get(LtmGammaItpOutput::kGammaEnable), 0u) << c.name;
    }
    // A failure in the knot loop keeps the knots before it (knot 2 here).
    if (std::string(c.name).starts_with("not increasing")) {
      // The loop starts at knot 2 and writes a knot's x before working out its y. Knot 3 needs
      // x[2], so it fails with its x already stored. Knots 0 and 1 and the second bank are still
      // untouched at that point.
      written.push_back(LtmGammaItpOutput::KnotX(0, 2));
      written.push_back(LtmGammaItpOutput::KnotY(0, 2));
      written.push_back(LtmGammaItpOutput::KnotX(0, 3));
      EXPECT_EQ(out.Get(LtmGammaItpOutput::KnotY(0, 2)), 4096u);
    }
    EXPECT_TRUE(UnnamedBitsKept(out, written)) << c.name;
  }
  auto out = PatternFilled<LtmGammaItpOutput>();
  const auto blc = MakeBlock(BlcTuning());
  // Each side gets the wrong block in turn while the other is valid. The output is shared by both
  // calls and must remain the pattern after them.
  EXPECT_EQ(TranslateLtmGamma(*blc, *MakeBlock(LtmTestGamma(linear)), out).message(), "Invalid TuningBlock!");
  EXPECT_EQ(TranslateLtmGamma(*MakeBlock(Ltm()), *blc, out).message(), "Invalid TuningBlock!");
  EXPECT_TRUE(UnnamedBitsKept(out, {}));
}

// --- delta-Y ---------------------------------------------------------------------

LtmDeltaYTuning DeltaY(int lut_size, int values, LtmDeltaYStaticParam::InputSpace space,
                       LtmDeltaYStaticParam::PostLtmCurve curve) {
  // The declared size and the number of values are set independently, so a test can make them
  // disagree. The values rise in steps of 0.5, which shows that each one lands at its own index.
  LtmDeltaYTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_lut_size(lut_size);
  t.mutable_static_param()->set_input_space(space);
  t.mutable_static_param()->set_post_ltm_curve(curve);
  auto* lut = t.mutable_dynamic_param()->mutable_lut();
  for (int i = 0; i < values; ++i) lut->Add(static_cast<float>(i) * 0.5f);
  return t;
}

// -7 marks a member as not written. Zero would not do, because 0 is a valid code for the input
// space, the curve and the size. The flag starts as false, and the tunings here set it to true.
LtmDeltaYOutput Filled() {
  LtmDeltaYOutput out;
  out.enable = false;
  out.inputSpace = -7;
  out.postLtmCurve = -7;
  out.lutSize = -7;
  std::fill(std::begin(out.lut), std::end(out.lut), -7.0f);
  return out;
}

TEST(LtmDeltaY, Translate) {
  using P = LtmDeltaYStaticParam;
  struct Case {
    const char* name;
    LtmDeltaYTuning tuning;
    std::string message;  // empty: succeeds
    // The three columns record how far the translator got. The size is checked and stored first,
    // then the input space, then the curve, so a missing curve still leaves the first two written.
    int32_t input_space, post_curve, lut_size;  // -7: not written
  };
  LtmDeltaYTuning no_static = DeltaY(2, 8, P::LINEAR, P::HLG_CURVE);
  no_static.clear_static_param();
  LtmDeltaYTuning no_dynamic = DeltaY(0, 0, P::LINEAR, P::HLG_CURVE);
  no_dynamic.clear_dynamic_param();
  // The number of values must be the size cubed: 17 needs 4913 and is accepted, 18 is refused
  // although its 5832 values match, and 2 needs 8 and not 7. An empty table of size 0 is allowed.
  const Case cases[] = {
      {"17 linear hlg", DeltaY(17, 4913, P::LINEAR, P::HLG_CURVE), "", 1, 2, 17},
      {"2 gamma saturation", DeltaY(2, 8, P::GAMMA22, P::SATURATION_CURVE), "", 0, 1, 2},
      {"3 hlg contrast", DeltaY(3, 27, P::GAMMA22, P::HLG_WITH_CONTRAST_CURVE), "", 0, 3, 3},
      {"0 empty", DeltaY(0, 0, P::GAMMA22, P::GAMMA22_CURVE), "", 0, 0, 0},
      {"18 too many", DeltaY(18, 5832, P::LINEAR, P::HLG_CURVE), "Tuning_block has invalid data.", -7, -7, -7},
      {"2 with 7", DeltaY(2, 7, P::LINEAR, P::HLG_CURVE), "Tuning_block has invalid data.", -7, -7, -7},
      // 2048 cubed wraps to 0 in 32 bits.
      {"2048 empty", DeltaY(2048, 0, P::LINEAR, P::HLG_CURVE), "Tuning_block has invalid data.", -7, -7, -7},
      {"-1 empty", DeltaY(-1, 0, P::LINEAR, P::HLG_CURVE), "Tuning_block has invalid data.", -7, -7, -7},
      {"no input space", DeltaY(2, 8, P::INPUTSPACE_UNSPECIFIED, P::HLG_CURVE), "Tuning_block has invalid data.", -7,
       -7, 2},
      {"no curve", DeltaY(2, 8, P::LINEAR, P::POSTLTMCURVE_UNSPECIFIED), "Tuning_block has invalid data.", 1, -7, 2},
      {"no static", no_static, "Tuning data doesn't have static info.", -7, -7, -7},
      {"no dynamic", no_dynamic, "Tuning data doesn't have dynamic info.", -7, -7, -7},
  };
  for (const Case& c : cases) {
    LtmDeltaYOutput out = Filled();
    const auto block = MakeBlock(c.tuning);
    Status status;
    EXPECT_TRUE(ScopeOpensAndCloses("TranslateLtm", [&] { status = TranslateLtm(*block, out); })) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
    // The enable flag is stored once both parts are known to be present, so it is true even in the
    // cases that are refused later for bad data.
    const bool enable_written = c.tuning.has_static_param() && c.tuning.has_dynamic_param();
    EXPECT_EQ(out.enable, enable_written) << c.name;
    EXPECT_EQ(out.inputSpace, c.input_space) << c.name;
    EXPECT_EQ(out.postLtmCurve, c.post_curve) << c.name;
    EXPECT_EQ(out.lutSize, c.lut_size) << c.name;
    // The table is copied last. After a failure not one value may have changed, and after success
    // the entries behind the copied ones keep the filler.
    const int copied = c.message.empty() ? c.tuning.dynamic_param().lut_size() : 0;
    for (int i = 0; i < LtmDeltaYOutput::kMaxLutEntries; ++i) {
      ASSERT_EQ(out.lut[i], i < copied ? static_cast<float>(i) * 0.5f : -7.0f) << c.name << " " << i;
    }
  }
  LtmDeltaYOutput out = Filled();
  EXPECT_EQ(TranslateLtm(*MakeBlock(Ltm()), out).message(), "Invalid TuningBlock!");
  EXPECT_EQ(out.lutSize, -7);
}

// --- network strengths -------------------------------------------------------------

TEST(LtmHdrnet, Translate) {
  struct Case {
    const char* text;
    LtmHdrnetV2Output expected;
  };
  // The texts have no static part, which this overload does not ask for. An empty dynamic part
  // counts as present and its strengths read as 0, whereas a missing one leaves the three members
  // as they were and still succeeds.
  const Case cases[] = {
      {"enable: true dynamic_param { short_tet_filter_strength: 0.25 long_tet_filter_strength: 0.5 "
       "grid_filter_strength: 2 }",
       {true, 0.25f, 0.5f, 2.0f}},
      {"enable: false dynamic_param { }", {false, 0.0f, 0.0f, 0.0f}},
      {"enable: true", {true, -7.0f, -7.0f, -7.0f}},  // no dynamic part: only enable
  };
  for (const Case& c : cases) {
    LtmHdrnetV2Output out{false, -7.0f, -7.0f, -7.0f};
    const auto block = MakeBlock(ParseLtm(c.text));
    Status status;
    EXPECT_TRUE(ScopeOpensAndCloses("TranslateLtm", [&] { status = TranslateLtm(*block, out); }));
    ASSERT_TRUE(status.ok()) << c.text;
    EXPECT_EQ(out.enable, c.expected.enable) << c.text;
    EXPECT_EQ(out.shortTetFilterStrength, c.expected.shortTetFilterStrength) << c.text;
    EXPECT_EQ(out.longTetFilterStrength, c.expected.longTetFilterStrength) << c.text;
    EXPECT_EQ(out.gridFilterStrength, c.expected.gridFilterStrength) << c.text;
  }
  // The flag starts as false and must stay so, as a block of the wrong type is refused before the
  // output is touched.
  LtmHdrnetV2Output out{false, -7.0f, -7.0f, -7.0f};
  EXPECT_EQ(TranslateLtm(*MakeBlock(BlcTuning()), out).message(), "Invalid TuningBlock!");
  EXPECT_FALSE(out.enable);
}

}  // namespace
}  // namespace cadmo
