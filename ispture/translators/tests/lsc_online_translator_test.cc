// Lens shading and its statistics.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ispture/translators/lsc_online_translator.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::LscStatsTuning;
using kestcam::brindlecove::LscTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;

// A 33 x 25 message whose gain of channel c at node i is gain(c, i).
LscTuning MakeLscTables(const std::function<float(int, int)>& gain, int width = 33, int height = 25, int nodes = 825) {
  // The length of the gain lists is a separate argument from the declared width and height, so a
  // test can declare 33 x 25 and still hold 824 gains, a mismatch the translators must refuse. The
  // defaults agree: 33 x 25 = 825.
  LscTuning t;
  t.set_enable(true);
  auto* tables = t.mutable_dynamic_param()->mutable_lsc_tables();
  tables->set_width(width);
  tables->set_height(height);
  int c = 0;
  // The position in this list is the channel number: 0 is R, 1 is Gr, 2 is Gb and 3 is B. The gain
  // functions of the tests and the plane numbers they check both rely on this order.
  for (auto* list : {tables->mutable_lsc_grid_gain_r(), tables->mutable_lsc_grid_gain_gr(),
                     tables->mutable_lsc_grid_gain_gb(), tables->mutable_lsc_grid_gain_b()}) {
    for (int i = 0; i < nodes; ++i) list->Add(gain(c, i));
    ++c;
  }
  return t;
}

// One gain at each node of the four channels gives one expected code throughout the table, so a
// test can probe an arbitrary slot.
LscTuning Flat(float gain) {
  return MakeLscTables([gain](int, int) { return gain; });
}

// The last value is the mode: 0 stops the pipeline translator after the bypass flag, while 1 and 2
// ask for a full translation. 4032 x 3024 splits exactly into 64 x 48 cells of 63 x 63, so the
// grid offsets come out as 0.
constexpr LscInput kLscInput{kestcam::RGGB, 4032, 3024, 2};

// Names the bits the pipeline translator may write. The tests fill the record with a pattern first
// and pass this list to UnnamedBitsKept, so a stray write outside these fields shows up as a
// changed pattern.
std::vector<BitField> LscPipelineFields() {
  std::vector<BitField> f = {LscIppOutput::kBypass,  LscIppOutput::kPixelOrder, LscIppOutput::kStepX,
                             LscIppOutput::kWord3,   LscIppOutput::kWord4,      LscIppOutput::kOriginX,
                             LscIppOutput::kOriginY, LscIppOutput::kWord6,      LscIppOutput::kWord7,
                             LscIppOutput::kWord8,   LscIppOutput::kStepY,      LscIppOutput::kWord10};
  // The planes follow one another without a gap: 4 x 825 = 3300 values from half 22 on, so the
  // last one is half 3321, the upper half of word 1660.
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 825; ++i) f.push_back(LscIppOutput::GainPlane(c, i));
  }
  return f;
}

// The same kind of list for the register form, where the gains live in a separate table and the
// configuration holds just the switch, the order and the cell geometry.
std::vector<BitField> ConfigFields() {
  return {LscConfigValue::kEnable,      LscConfigValue::kPixelOrder,       LscConfigValue::kGridOffsetX,
          LscConfigValue::kGridOffsetY, LscConfigValue::kCellWidth,        LscConfigValue::kCellHeight,
          LscConfigValue::kCellWidthInverse, LscConfigValue::kCellHeightInverse};
}

std::vector<BitField> LscLutFields() {
  std::vector<BitField> f;
  // An entry takes 256 bits but carries 16 values of 15 bits, which is 240. The top 16 bits stay
  // out of the list, so they must keep what was there before.
  for (int e = 0; e < LscLutValue::kEntries; ++e) f.push_back(BitField::Bits(e * 256, e * 256 + 239));
  return f;
}

// Includes the four luma coefficients, so it fits a translation that writes them. When one
// coefficient is missing from the tuning, their words are compared with the pattern directly
// instead.
std::vector<BitField> StatsFields() {
  using S = LscStatsConfigValue;
  return {S::kEnable,      S::kPixelOrder,  S::kStatsOffsetX,         S::kStatsOffsetY,   S::kCellQuadsX,
          S::kCellQuadsY,  S::kStatsCountX, S::kStatsCountY,          S::kSaturationThreshold,
          S::kDarkThreshold, S::kLumaCoeff[0], S::kLumaCoeff[1], S::kLumaCoeff[2], S::kLumaCoeff[3]};
}

// Each output starts from a pattern rather than zeros, so an expected 0 proves that the default
// was really written. The three parts cover the register pair, the fixed pipeline record and the
// statistics configuration.
TEST(LscDefaults, RegisterPairFixedRecordAndStatistics) {
  auto config = PatternFilled<LscConfigValue>();
  auto lut = PatternFilled<LscLutValue>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultLsc", [&] { ASSERT_TRUE(GetDefaultLsc(config, lut).ok()); }));
  EXPECT_EQ(config.Get(LscConfigValue::kEnable), 1u);
  EXPECT_EQ(config.Get(LscConfigValue::kPixelOrder), 0u);
  EXPECT_EQ(config.Get(LscConfigValue::kCellWidth), 63u);
  EXPECT_EQ(config.Get(LscConfigValue::kCellHeight), 63u);
  // The inverse matches 65536 / 63 = 1040.25 with the fraction dropped, so it has to change
  // together with the cell size of 63.
  EXPECT_EQ(config.Get(LscConfigValue::kCellWidthInverse), 1040u);
  EXPECT_EQ(config.Get(LscConfigValue::kCellHeightInverse), 1040u);
  EXPECT_EQ(config.Get(LscConfigValue::kGridOffsetX), 0u);
  EXPECT_EQ(config.Get(LscConfigValue::kGridOffsetY), 0u);
  EXPECT_TRUE(UnnamedBitsKept(config, ConfigFields()));
  // 4096 is a gain of 1.0 with 12 fraction bits, so the default table leaves the image unshaded at
  // each node.
  for (int e = 0; e < LscLutValue::kEntries; ++e) {
    for (int v = 0; v < 16; ++v) ASSERT_EQ(lut.Get(LscLutValue::Value(e, v)), 4096u) << e << " " << v;
  }
  EXPECT_TRUE(UnnamedBitsKept(lut, LscLutFields()));  // bits 240-255 of each entry

  auto fixed = PatternFilled<LscIppFixedOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultLsc", [&] { ASSERT_TRUE(GetDefaultLsc(fixed).ok()); }));
  // The masks cut out the bits that are not fields, since those still hold the pattern. Here 0x37F
  // keeps bits 0-6 and 8-9 and leaves bit 7 out.
  EXPECT_EQ(fixed.words[0] & 0x37F, 17u | (2u << 8));
  EXPECT_EQ(fixed.words[1] & 0x3FFF3FFF, 1024u | (1024u << 16));
  EXPECT_EQ(fixed.words[2] & 0x03FF03FF, 256u | (256u << 16));
  EXPECT_EQ(fixed.words[3] & 0x03FF03FF, 256u | (256u << 16));
  EXPECT_EQ(fixed.words[4] & 0x7FFF, 0u);
  EXPECT_TRUE(UnnamedBitsKept(
      fixed, {LscIppFixedOutput::kWord0Low, LscIppFixedOutput::kWord0High, LscIppFixedOutput::kWord1Low,
              LscIppFixedOutput::kWord1High, LscIppFixedOutput::kWord2Low, LscIppFixedOutput::kWord2High,
              LscIppFixedOutput::kWord3Low, LscIppFixedOutput::kWord3High, LscIppFixedOutput::kWord4}));

  using S = LscStatsConfigValue;
  auto stats = PatternFilled<S>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultLscStats", [&] { ASSERT_TRUE(GetDefaultLscStats(stats).ok()); }));
  EXPECT_EQ(stats.Get(S::kEnable), 1u);
  EXPECT_EQ(stats.Get(S::kPixelOrder), 0u);
  // The count is twice the number of whole cells. A cell of 64 quads spans 128 pixels, 4032 / 128
  // = 31.5 gives 31 cells, and so 62. Vertically 3024 / 96 = 31.5 gives 62 as well.
  EXPECT_EQ(stats.Get(S::kStatsCountX), 62u);
  EXPECT_EQ(stats.Get(S::kStatsCountY), 62u);
  // The pixels left over are split between both sides: (4032 - 31 x 128) / 2 = 32 across and (3024
  // - 31 x 96) / 2 = 24 down.
  EXPECT_EQ(stats.Get(S::kStatsOffsetX), 32u);
  EXPECT_EQ(stats.Get(S::kStatsOffsetY), 24u);
  EXPECT_EQ(stats.Get(S::kSaturationThreshold), 32000u);
  EXPECT_EQ(stats.Get(S::kDarkThreshold), 10u);
  EXPECT_EQ(stats.Get(S::kCellQuadsX), 64u);
  EXPECT_EQ(stats.Get(S::kCellQuadsY), 48u);
  // The weights have 8 fraction bits and add up to 256, which is 1.0.
  const uint64_t luma[4] = {54, 92, 92, 18};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(stats.Get(S::kLumaCoeff[c]), luma[c]) << c;
  EXPECT_TRUE(UnnamedBitsKept(stats, StatsFields()));
}

TEST(LscPipeline, GainsBecomeSignedEighthBitPlanesAndTheGridIsPlaced) {
  struct Case {
    float gain;
    uint16_t half;
  };
  // The code is (gain - 1) x 256, rounded and limited to -2048 .. 2047, then stored as a signed
  // half. So 0.5 gives -128, or 0xFF80, and 9.0 would give 2048 and is cut to 2047. 1.00196 gives
  // 0.502 and rounds up to 1, which truncation would turn into 0.
  const Case cases[] = {{1.0f, 0},      {0.5f, 0xFF80},        {9.0f, 2047},         {-8.0f, 0xF800},
                        {1.00196f, 1},  {2.0f, 256},           {8.996f, 2047},       {-7.0f, 0xF800}};
  for (const Case& c : cases) {
    // The probed gain sits at the last node of the B plane; others are 1.0.
    auto block = MakeBlock(MakeLscTables([&](int ch, int i) { return ch == 3 && i == 824 ? c.gain : 1.0f; }));
    auto out = PatternFilled<LscIppOutput>();
    ASSERT_TRUE(TranslateLsc(*block, kLscInput, out).ok()) << c.gain;
    EXPECT_EQ(out.Get(LscIppOutput::GainPlane(3, 824)), c.half) << c.gain;
    EXPECT_EQ(out.Get(LscIppOutput::GainPlane(0, 0)), 0u) << c.gain;
    EXPECT_TRUE(UnnamedBitsKept(out, LscPipelineFields())) << c.gain;
  }

  // Plane c value i is half 22 + 825 c + i: R starts in the low half of word 11.
  auto block = MakeBlock(MakeLscTables([](int c, int i) { return 1.0f + (c * 825 + i % 7) / 256.0f; }));
  auto out = PatternFilled<LscIppOutput>();
  // Nodes 0 and 1 of R differ by one code, so the two halves of word 11 show the packing order.
  // The offset of 825 codes per channel tells the planes apart.
  ASSERT_TRUE(TranslateLsc(*block, LscInput{kestcam::GBRG, 4032, 3024, 1}, out).ok());
  EXPECT_EQ(out.words[11] & 0xFFFF, 0u);
  EXPECT_EQ(out.words[11] >> 16, 1u);
  EXPECT_EQ(out.Get(LscIppOutput::GainPlane(1, 0)), 825u);
  EXPECT_EQ(out.Get(LscIppOutput::GainPlane(3, 6)), 2047u);  // 3 x 825 + 6 clamps
  EXPECT_EQ(out.Get(LscIppOutput::kBypass), 0u);
  // The pipeline record codes GBRG as 3, while the statistics registers use 3 for BGGR. The two
  // encodings differ and can't share one conversion.
  EXPECT_EQ(out.Get(LscIppOutput::kPixelOrder), 3u);
  // The step has 20 fraction bits: 33 nodes have 32 intervals, and 33554431 is 32 x 2^20 - 1.
  // Dividing by width - 1 = 4031 gives 8324. The vertical step uses 24 intervals and 3023 lines
  // and comes to 8324 too.
  EXPECT_EQ(out.Get(LscIppOutput::kStepX), 33554431u / 4031u);
  EXPECT_EQ(out.Get(LscIppOutput::kStepY), 25165823u / 3023u);
  // The origin is 16384 less half the sensor size: 2016 across and 1512 down.
  EXPECT_EQ(out.Get(LscIppOutput::kOriginX), 16384u - 2016u);
  EXPECT_EQ(out.Get(LscIppOutput::kOriginY), 16384u - 1512u);
  EXPECT_EQ(out.words[8] & 0xF, 5u);
  EXPECT_EQ(out.words[3] & 0x1FFFFFF, 0u);
  EXPECT_EQ(out.words[6] & 0x1FFFF, 0u);
  EXPECT_EQ(out.words[10] & 0x3, 0u);
  EXPECT_TRUE(UnnamedBitsKept(out, LscPipelineFields()));
}

// A defect-pixel block is passed on purpose. It would normally be refused, so success shows that
// the mode is looked at before the block type, and the empty sink shows that nothing is logged
// about it.
TEST(LscPipeline, ModeZeroSetsOnlyTheBypassFlagWhateverTheBlock) {
  auto dpc = MakeBlock(kestcam::brindlecove::DpcTuning());
  platform::log::CaptureSink sink;
  auto out = PatternFilled<LscIppOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateLsc", [&] {
    ASSERT_TRUE(TranslateLsc(*dpc, LscInput{kestcam::RGGB, 4032, 3024, 0}, out).ok());
  }));
  EXPECT_EQ(out.Get(LscIppOutput::kBypass), 1u);
  EXPECT_TRUE(UnnamedBitsKept(out, {LscIppOutput::kBypass}));
  EXPECT_TRUE(sink.Lines().empty());

  // A disabled tuning differs from mode 0: the bypass flag is set, but the rest of the record is
  // still filled in, as the step shows.
  LscTuning disabled = Flat(1.0f);
  disabled.set_enable(false);
  out = PatternFilled<LscIppOutput>();
  ASSERT_TRUE(TranslateLsc(*MakeBlock(disabled), kLscInput, out).ok());
  EXPECT_EQ(out.Get(LscIppOutput::kBypass), 1u);
  EXPECT_EQ(out.Get(LscIppOutput::kStepX), 33554431u / 4031u);
}

TEST(LscRegisters, TheTablePacksTwoByTwoNodesPerEntryAndRepeatsTheLastRowAndColumn) {
  // Gain of channel c at node i: 1 + (i + c) / 4096, so each value names its node.
  auto block = MakeBlock(MakeLscTables([](int c, int i) { return 1.0f + static_cast<float>(i * 4 + c) / 4096.0f; }));
  LscConfigValue config;
  auto lut = PatternFilled<LscLutValue>();
  ASSERT_TRUE(TranslateLsc(*block, kLscInput, config, lut).ok());
  // The expected code of a node: row 2, column 1, channel 3 is node 67, so 4096 + 268 + 3 = 4367.
  // The largest is 4096 + 3299 = 7395, well below the limit of 32767, so no two values merge by
  // clamping.
  auto value_of = [](int row, int column, int c) { return 4096u + static_cast<uint64_t>((row * 33 + column) * 4 + c); };
  struct Case {
    int entry;
    int rows[2];
    int columns[2];
  };
  // 33 columns make 17 pairs and 25 rows make 13, each with the last one doubled. So entry 16 ends
  // the first row of entries, entry 17 starts on node row 2, and the final entry is 17 x 13 - 1 =
  // 220.
  const Case cases[] = {{0, {0, 1}, {0, 1}},      {1, {0, 1}, {2, 3}},       {16, {0, 1}, {32, 32}},
                        {17, {2, 3}, {0, 1}},     {17 * 12, {24, 24}, {0, 1}}, {220, {24, 24}, {32, 32}}};
  for (const Case& k : cases) {
    for (int n = 0; n < 4; ++n) {
      for (int c = 0; c < 4; ++c) {
        // Slots run through the channels first, then the column, then the row. Node n = 3 is the
        // second row and second column, in slots 12 to 15.
        EXPECT_EQ(lut.Get(LscLutValue::Value(k.entry, 4 * n + c)), value_of(k.rows[n / 2], k.columns[n % 2], c))
            << "entry " << k.entry << " node " << n << " channel " << c;
      }
    }
  }
  EXPECT_TRUE(UnnamedBitsKept(lut, LscLutFields()));

  // Unsigned 12 fraction bits, limited to 1.0 .. 7.99976.
  for (const auto& [gain, value] : std::vector<std::pair<float, uint64_t>>{{0.5f, 4096}, {8.5f, 32767}, {1.5f, 6144}}) {
    ASSERT_TRUE(TranslateLsc(*MakeBlock(Flat(gain)), kLscInput, config, lut).ok());
    EXPECT_EQ(lut.Get(LscLutValue::Value(100, 7)), value) << gain;
  }
}

// A cell is the sensor size divided by 64 across or 48 down, rounded up, and must lie between 4
// and 256. The cases sit on both sides of each limit: 192 / 64 = 3 fails, 16384 / 64 = 256 passes
// and 16385 gives 257 and fails.
TEST(LscRegisters, CellSizesFollowTheSensorAndOutOfRangeCellsFail) {
  struct Case {
    uint16_t width;
    uint16_t height;
    const char* error;  // null: OK
    uint64_t cell_width;
    uint64_t offset_x;
  };
  const Case cases[] = {
      {200, 192, nullptr, 4, 14},          // ceil(200 / 64) = 4: (128 - 100) / 2
      {192, 192, "cell_width size is wrong.", 0, 0},
      {16384, 192, nullptr, 256, 0},
      {16385, 192, "cell_width size is wrong.", 0, 0},
      {200, 145, nullptr, 4, 14},          // ceil(145 / 48) = 4
      {200, 144, "cell_height size is wrong.", 4, 0},
      {4032, 12289, "cell_height size is wrong.", 63, 0},
  };
  auto block = MakeBlock(Flat(1.0f));
  for (const Case& c : cases) {
    auto config = PatternFilled<LscConfigValue>();
    LscLutValue lut;
    const Status status = TranslateLsc(*block, LscInput{kestcam::GRBG, c.width, c.height, 2}, config, lut);
    EXPECT_EQ(status, c.error ? InvalidArgumentError(c.error) : OkStatus()) << c.width << "x" << c.height;
    // Enable and pixel order are written before the sizes are checked, so they are expected even
    // in the failing cases.
    EXPECT_EQ(config.Get(LscConfigValue::kEnable), 1u);
    EXPECT_EQ(config.Get(LscConfigValue::kPixelOrder), 1u);
    // A cell_width of 0 in the table means not written. A bad height is found after the width has
    // been stored, so those rows still expect 4 or 63, whereas a bad width leaves its word at the
    // pattern.
    if (c.cell_width != 0) {
      EXPECT_EQ(config.Get(LscConfigValue::kCellWidth), c.cell_width) << c.width;
    } else {
      EXPECT_EQ(config.words[5], kPattern) << c.width;
    }
    if (c.error == nullptr) {
      EXPECT_EQ(config.Get(LscConfigValue::kGridOffsetX), c.offset_x) << c.width;
      EXPECT_TRUE(UnnamedBitsKept(config, ConfigFields())) << c.width;
    }
  }
}

// Covers both forms of each translator: pipeline record and registers for shading, tuning block
// and bare message for the statistics. A default statistics message is accepted, with no field
// set.
TEST(LscTraces, EveryTranslatorClosesItsScopeOnSuccess) {
  auto block = MakeBlock(Flat(1.0f));
  auto stats_block = MakeBlock(LscStatsTuning());
  LscIppOutput record;
  LscConfigValue config;
  LscLutValue lut;
  LscStatsConfigValue stats;
  const LscStatsInput stats_input{kestcam::RGGB, 4032, 3024};
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateLsc", [&] { ASSERT_TRUE(TranslateLsc(*block, kLscInput, record).ok()); }));
  EXPECT_TRUE(
      ScopeOpensAndCloses("TranslateLsc", [&] { ASSERT_TRUE(TranslateLsc(*block, kLscInput, config, lut).ok()); }));
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateLscStats", [&] {
    ASSERT_TRUE(TranslateLscStats(*stats_block, stats_input, stats).ok());
  }));
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateLscStats", [&] {
    ASSERT_TRUE(TranslateLscStats(LscStatsTuning(), stats_input, stats).ok());
  }));
}

// The call captures locals of the test by reference, so a case must not outlive the blocks and
// outputs it names.
struct LscFailureCase {
  const char* name;
  const char* trace;
  std::function<Status()> call;
  std::string message;
};

TEST(LscFailures, EachCheckHasItsTextAndClosesTheScope) {
  auto dpc = MakeBlock(kestcam::brindlecove::DpcTuning());
  // The lists hold 33 x 24 = 792 gains and agree with the declared size, so the refusal can come
  // only from the size itself.
  auto wrong_grid = MakeBlock(MakeLscTables([](int, int) { return 1.0f; }, 33, 24, 792));
  auto no_tables = MakeBlock(LscTuning());
  auto short_lists = MakeBlock(MakeLscTables([](int, int) { return 1.0f; }, 33, 25, 824));
  LscTuning one_short = Flat(1.0f);
  // Shortens one list out of four, which proves that the length of R alone is not enough to pass.
  one_short.mutable_dynamic_param()->mutable_lsc_tables()->mutable_lsc_grid_gain_gb()->RemoveLast();
  auto one_short_block = MakeBlock(one_short);
  auto stats_block = MakeBlock(LscStatsTuning());
  LscIppOutput record;
  LscConfigValue config;
  LscLutValue lut;
  LscStatsConfigValue stats;
  // The order of checks matters in the narrow sensor row: its lists are short as well, yet the
  // cell width error is expected, so the geometry is checked before the gains. For the statistics,
  // 255 / 128 gives one cell and 16512 / 128 gives 129, and both are refused.
  const LscFailureCase cases[] = {
      {"pipeline, other block", "TranslateLsc", [&] { return TranslateLsc(*dpc, kLscInput, record); },
       "Invalid TuningBlock!"},
      {"pipeline, 33 x 24", "TranslateLsc", [&] { return TranslateLsc(*wrong_grid, kLscInput, record); },
       "The size of LSC tables is wrong."},
      {"pipeline, no tables", "TranslateLsc", [&] { return TranslateLsc(*no_tables, kLscInput, record); },
       "The size of LSC tables is wrong."},
      {"pipeline, 824 gains", "TranslateLsc", [&] { return TranslateLsc(*short_lists, kLscInput, record); },
       "LscTuning tables have wrong size."},
      {"pipeline, one list short", "TranslateLsc", [&] { return TranslateLsc(*one_short_block, kLscInput, record); },
       "LscTuning tables have wrong size."},
      {"registers, other block", "TranslateLsc", [&] { return TranslateLsc(*dpc, kLscInput, config, lut); },
       "Invalid TuningBlock!"},
      {"registers, 33 x 24", "TranslateLsc", [&] { return TranslateLsc(*wrong_grid, kLscInput, config, lut); },
       "The size of LSC tables is wrong."},
      {"registers, 824 gains", "TranslateLsc", [&] { return TranslateLsc(*short_lists, kLscInput, config, lut); },
       "LscTuning tables have wrong size."},
      {"registers, narrow sensor", "TranslateLsc",
       [&] { return TranslateLsc(*short_lists, LscInput{kestcam::RGGB, 192, 3024, 2}, config, lut); },
       "cell_width size is wrong."},
      {"statistics, other block", "TranslateLscStats",
       [&] { return TranslateLscStats(*dpc, LscStatsInput{kestcam::RGGB, 4032, 3024}, stats); },
       "Invalid TuningBlock!"},
      {"statistics, one cell across", "TranslateLscStats",
       [&] { return TranslateLscStats(*stats_block, LscStatsInput{kestcam::RGGB, 255, 3024}, stats); },
       "cell_width size is wrong."},
      {"statistics, 129 cells across", "TranslateLscStats",
       [&] { return TranslateLscStats(*stats_block, LscStatsInput{kestcam::RGGB, 16512, 3024}, stats); },
       "cell_width size is wrong."},
      {"statistics, one cell down", "TranslateLscStats",
       [&] { return TranslateLscStats(*stats_block, LscStatsInput{kestcam::RGGB, 4032, 191}, stats); },
       "cell_height size is wrong."},
  };
  for (const LscFailureCase& c : cases) {
    Status status;
    EXPECT_TRUE(ScopeOpensAndCloses(c.trace, [&] { status = c.call(); })) << c.name;
    EXPECT_EQ(status, InvalidArgumentError(c.message)) << c.name;
  }
}

TEST(LscStats, FieldsFromTheTuningAndLumaOnlyWhenAllFourArePresent) {
  LscStatsTuning t;
  t.set_enable(false);
  auto* s = t.mutable_static_param();
  s->set_lsc_stats_dark_threshold(-1);               // low 16 bits
  s->set_lsc_stats_saturation_threshold(0x12345);
  s->set_luma_coeff_r(0.25f);
  s->set_luma_coeff_gr(2.5f);
  s->set_luma_coeff_gb(-1.0f);
  s->set_luma_coeff_b(0.00195f);  // 0.4992: rounds to 0
  using S = LscStatsConfigValue;
  auto out = PatternFilled<S>();
  // 256 / 128 is exactly 2 cells, the smallest width seen to pass, and 12287 / 96 gives 127 cells
  // with 95 lines left over.
  ASSERT_TRUE(TranslateLscStats(t, LscStatsInput{kestcam::BGGR, 256, 12287}, out).ok());
  EXPECT_EQ(out.Get(S::kEnable), 0u);
  EXPECT_EQ(out.Get(S::kPixelOrder), 3u);
  EXPECT_EQ(out.Get(S::kStatsCountX), 4u);
  EXPECT_EQ(out.Get(S::kStatsCountY), 254u);  // 127 cells
  EXPECT_EQ(out.Get(S::kStatsOffsetX), 0u);
  EXPECT_EQ(out.Get(S::kStatsOffsetY), 47u);  // (12287 - 12192) / 2
  EXPECT_EQ(out.Get(S::kDarkThreshold), 0xFFFFu);
  EXPECT_EQ(out.Get(S::kSaturationThreshold), 0x2345u);
  // Coefficients are scaled by 256 and limited to 0 .. 511: 0.25 gives 64, 2.5 would give 640 and
  // stops at 511, and -1.0 becomes 0.
  const uint64_t luma[4] = {64, 511, 0, 0};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(out.Get(S::kLumaCoeff[c]), luma[c]) << c;
  EXPECT_TRUE(UnnamedBitsKept(out, StatsFields()));

  // With one coefficient missing, none of the four is written. The output is filled with the
  // pattern again, since the codes from the first call would otherwise still be in words 7 and 8.
  s->clear_luma_coeff_gb();
  out = PatternFilled<S>();
  ASSERT_TRUE(TranslateLscStats(*MakeBlock(t), LscStatsInput{kestcam::RGGB, 4032, 3024}, out).ok());
  EXPECT_EQ(out.words[7], kPattern);
  EXPECT_EQ(out.words[8], kPattern);
}

}  // namespace
}  // namespace cadmo
