// Green imbalance correction.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/testing/fixed_record_checks.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/disparity_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::DisparityTuning;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using DisparityOut = DisparityIppOutput;
using GiConfig = GreenImbalanceConfigValue;
using GiLut = GreenImbalanceLutValue;

// The odd height matters to the register path, which halves both sizes: 3001 / 2 must come out as
// 1500, while the even width gives exactly 2000.
constexpr DisparityInput kDisparityInput{kestcam::GRBG, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f, 4000, 3001};

// Starts from the default tuning, which has both sub-messages present and the block enabled. The
// tests change single fields and rely on the rest, such as the low max slope that reads 192 in the
// record, so a change to the defaults moves expected values here too.
DisparityTuning DisparityMessage() {
  DisparityTuning t;
  translators::SetDefaultTuning(&t);
  return t;
}

// Lists the bits a record translation may write. UnnamedBitsKept expects the bits outside such a
// list to still hold the fill pattern, so a field newly written by the translator has to be added
// here or the checks fail. InWord takes the word, then the first and last bit, both inclusive: (3,
// 0, 4) is five bits.
std::vector<BitField> DisparityRecordFields() {
  return {DisparityOut::kBypass,
          DisparityOut::kEnable,
          DisparityOut::kWord1Constant,
          DisparityOut::kSensorKind,
          DisparityOut::kPixelOrder,
          BitField::InWord(2, 4, 4),
          BitField::InWord(2, 8, 8),
          BitField::InWord(2, 12, 12),
          BitField::InWord(3, 0, 4),
          DisparityOut::kDisparityThresholdLow,
          DisparityOut::kDisparityThresholdHigh,
          DisparityOut::kMaxSlopeLow,
          DisparityOut::kMaxSlopeHigh,
          DisparityOut::kSlopeThresholdLow,
          DisparityOut::kSlopeThresholdHigh,
          DisparityOut::kRadialPower,
          DisparityOut::kRadialLimit,
          DisparityOut::kWidth,
          DisparityOut::kHeight};
}

// Collects both fields of each table entry for the same pattern check. Entries come in pairs per
// eight-word unit, so entry 64 is the first of unit 32 and has no partner there.
std::vector<BitField> DisparityLutFields() {
  std::vector<BitField> f;
  for (int k = 0; k < GiLut::kEntries; ++k) {
    f.push_back(GiLut::SlopeLimit(k));
    f.push_back(GiLut::Threshold(k));
  }
  return f;
}

// Translates a disabled message for a mono sensor. The record path doesn't stop at a disabled
// block: it sets bypass, clears enable and still fills in thresholds, slopes and size.
TEST(DisparityRecord, FieldsFromTheMessageAndInput) {
  DisparityTuning m = DisparityMessage();
  m.set_enable(false);
  m.mutable_static_param()->set_enable_5x7(false);
  // Out-of-range reals clamp to the ends of the field: 1.5 gives the full 4095 and the radial
  // limit of -0.5 gives 0. The in-range 0.5 lands on 0.5 x 4095 = 2047.5, the halfway case for
  // rounding.
  m.mutable_static_param()->set_max_slope_allowed_high(1.5f);
  m.mutable_dynamic_param()->set_radial_limit(-0.5f);
  m.mutable_dynamic_param()->set_slope_threshold_high(0.5f);
  auto block = MakeBlock(m);
  auto out = PatternFilled<DisparityOut>();
  const DisparityInput mono{kestcam::GRBG, kestcam::SENSOR_TYPE_MONO, 10, 1.0f, 40000, 3001};
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateDisparity", [&] { s = TranslateDisparity(*block, mono, out); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(DisparityOut::kBypass), 1u);
  EXPECT_EQ(out.Get(DisparityOut::kEnable), 0u);
  EXPECT_EQ(out.words[1] & 0xFFFF, 0x1D0u);
  EXPECT_EQ(out.Get(DisparityOut::kSensorKind), 3u);
  EXPECT_EQ(out.Get(DisparityOut::kPixelOrder), 0u);  // GRBG
  EXPECT_EQ(out.Get(BitField::InWord(3, 0, 4)), 0b11100u);  // enable 0, 5x7 0, slope estimation 1, then 1, 1
  EXPECT_EQ(out.Get(DisparityOut::kMaxSlopeLow), 192u);
  EXPECT_EQ(out.Get(DisparityOut::kMaxSlopeHigh), 4095u);
  EXPECT_EQ(out.Get(DisparityOut::kSlopeThresholdHigh), 2048u);  // 2047.5 rounds up
  EXPECT_EQ(out.Get(DisparityOut::kRadialLimit), 0u);
  // The width is cut to 15 bits, not clamped: 40000 - 32768 = 7232.
  EXPECT_EQ(out.Get(DisparityOut::kWidth), 40000u & 0x7FFF);
  EXPECT_EQ(out.Get(DisparityOut::kHeight), 3001u);
  EXPECT_TRUE(UnnamedBitsKept(out, DisparityRecordFields()));
}

// A missing part must be reported before the first write; the empty field list below exempts no
// bit, so the whole record has to hold the pattern. With both parts gone the region message wins,
// which fixes the order as dynamic part first, static part second.
TEST(DisparityRecord, ChecksInOrderAndNothingWrittenBefore) {
  struct Case {
    std::string name;
    std::function<void(DisparityTuning&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"no dynamic", [](DisparityTuning& t) { t.clear_dynamic_param(); }, "Tuning data doesn't have region info."},
      {"no static", [](DisparityTuning& t) { t.clear_static_param(); }, "Tuning data doesn't have static info."},
      {"neither: region first", [](DisparityTuning& t) { t.Clear(); }, "Tuning data doesn't have region info."},
  };
  for (const Case& c : cases) {
    DisparityTuning m = DisparityMessage();
    c.change(m);
    auto block = MakeBlock(m);
    auto out = PatternFilled<DisparityOut>();
    EXPECT_EQ(TranslateDisparity(*block, kDisparityInput, out).message(), c.message) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(out, {})) << c.name;
  }
  auto other = MakeBlock(kestcam::brindlecove::DpcTuning());
  auto out = PatternFilled<DisparityOut>();
  EXPECT_EQ(TranslateDisparity(*other, kDisparityInput, out).message(), "Invalid TuningBlock!");
  EXPECT_TRUE(UnnamedBitsKept(out, {}));
}

// Register path for an enabled block. Here table entry k follows the low max slope x 32767 x k /
// 65 and the low threshold x 15 x k / 65, rounded to nearest and held below full scale, so at most
// 32766 and 14.
TEST(DisparityRegister, ConfigurationAndTable) {
  DisparityTuning m = DisparityMessage();
  m.mutable_static_param()->set_max_slope_allowed_low(2.0f);  // saturates from entry 33
  m.mutable_dynamic_param()->set_disparity_threshold_low(1.0f);
  auto block = MakeBlock(m);
  auto config = PatternFilled<GiConfig>();
  auto lut = PatternFilled<GiLut>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateDisparity",
                                  [&] { s = TranslateDisparity(*block, kDisparityInput, config, lut); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(config.Get(GiConfig::kEnable), 1u);
  // The register numbers the pixel orders differently from the record, where GRBG is 0, so codes
  // can't be shared between the two outputs.
  EXPECT_EQ(config.Get(GiConfig::kPixelOrder), 1u);   // GRBG in v9aa order
  EXPECT_EQ(config.Get(GiConfig::kHalfHeight), 1500u);  // toward zero
  EXPECT_EQ(config.Get(GiConfig::kHalfWidth), 2000u);
  EXPECT_TRUE(
      UnnamedBitsKept(config, {GiConfig::kEnable, GiConfig::kPixelOrder, GiConfig::kHalfHeight, GiConfig::kHalfWidth}));
  struct Entry {
    int k;
    uint64_t slope, threshold;
  };
  // The rows sit where the result changes behaviour: the zero entry, rounding down and up, the
  // last slope before saturation and the first after it, and the end of the table. At k = 33, 33 x
  // 1008.215 = 33271.1 exceeds the scale and becomes 32766.
  const Entry entries[] = {
      {0, 0, 0},
      {1, 1008, 0},     // 2 x 32767 / 65 = 1008.2; 15 / 65 = 0.23
      {2, 2016, 0},     // 0.46
      {3, 3025, 1},     // 3024.6; 0.69
      {32, 32263, 7},   // 32262.9; 7.38
      {33, 32766, 8},   // 33271.1, clamped below 32767; 7.6
      {62, 32766, 14},  // 14.3
      {64, 32766, 14},  // 14.77, clamped below 15
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(lut.Get(GiLut::SlopeLimit(e.k)), e.slope) << e.k;
    EXPECT_EQ(lut.Get(GiLut::Threshold(e.k)), e.threshold) << e.k;
  }
  // The high halves, words 4 to 7 of each unit and the second entry of unit 32
  // are kept.
  EXPECT_TRUE(UnnamedBitsKept(lut, DisparityLutFields()));
  // Word 257 is where the second entry of unit 32 would go; a loop that wrote whole pairs past the
  // last entry would change it.
  EXPECT_EQ(lut.words[8 * 32 + 1], translators::testing::kPattern);
}

// With enable off the dynamic part isn't needed: the call succeeds without it, whereas an enabled
// block lacking it fails. The pixel order, the half sizes and the table keep their old contents,
// so a caller can't count on them being set.
TEST(DisparityRegister, DisabledBlockWritesOnlyEnable) {
  DisparityTuning m = DisparityMessage();
  m.set_enable(false);
  m.clear_dynamic_param();
  auto block = MakeBlock(m);
  auto config = PatternFilled<GiConfig>();
  auto lut = PatternFilled<GiLut>();
  ASSERT_TRUE(TranslateDisparity(*block, kDisparityInput, config, lut).ok());
  EXPECT_EQ(config.Get(GiConfig::kEnable), 0u);
  EXPECT_TRUE(UnnamedBitsKept(config, {GiConfig::kEnable}));
  EXPECT_TRUE(UnnamedBitsKept(lut, {}));
}

// The size check comes before the early return for a disabled block, since height 0 fails even
// with enable off. A failure leaves both outputs untouched, the enable bit included.
TEST(DisparityRegister, Failures) {
  struct Case {
    std::string name;
    std::function<void(DisparityTuning&)> change;
    int width, height;
    std::string message;
  };
  const Case cases[] = {
      {"no static", [](DisparityTuning& t) { t.clear_static_param(); }, 4000, 3000,
       "DisparityTuning proto doesn't have static param!"},
      {"no dynamic", [](DisparityTuning& t) { t.clear_dynamic_param(); }, 4000, 3000,
       "DisparityTuning proto doesn't have dynamic param!"},
      {"width 0", [](DisparityTuning&) {}, 0, 3000, "bayer_width or bayer_height is not positive!"},
      {"height 0, disabled", [](DisparityTuning& t) { t.set_enable(false); }, 4000, 0,
       "bayer_width or bayer_height is not positive!"},
  };
  for (const Case& c : cases) {
    DisparityTuning m = DisparityMessage();
    c.change(m);
    auto block = MakeBlock(m);
    auto config = PatternFilled<GiConfig>();
    auto lut = PatternFilled<GiLut>();
    DisparityInput in = kDisparityInput;
    in.bayer_width = c.width;
    in.bayer_height = c.height;
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateDisparity", [&] { s = TranslateDisparity(*block, in, config, lut); }))
        << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(config, {})) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(lut, {})) << c.name;
  }
  auto other = MakeBlock(kestcam::brindlecove::DpcTuning());
  auto config = PatternFilled<GiConfig>();
  auto lut = PatternFilled<GiLut>();
  EXPECT_EQ(TranslateDisparity(*other, kDisparityInput, config, lut).message(), "Invalid TuningBlock!");
}

TEST(DisparityDefaults, RecordAndTableFromTheDefaultMessage) {
  auto out = PatternFilled<DisparityOut>();
  auto fixed = PatternFilled<DisparityIppFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultDisparity", [&] { s = GetDefaultDisparity(out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  // Words 4 to 9 are read as 12 bits, word 10 as 16 and the two sizes as 15. Word 10 packs two
  // numbers, 32 in the low byte and 10 above it, so it reads 32 + 10 x 256 = 2592.
  for (uint32_t w = 4; w <= 12; ++w) {
    const uint64_t want[] = {256, 256, 192, 192, 10, 10, 32 | 10 << 8, 4032, 3024};
    EXPECT_EQ(out.Get(BitField::InWord(w, 0, w == 10 ? 15 : w >= 11 ? 14 : 11)), want[w - 4]) << w;
  }
  EXPECT_EQ(out.Get(DisparityOut::kPixelOrder), 1u);
  EXPECT_EQ(out.Get(DisparityOut::kSensorKind), 2u);
  EXPECT_EQ(out.Get(BitField::InWord(3, 0, 4)), 0x1Fu);
  EXPECT_TRUE(UnnamedBitsKept(out, DisparityRecordFields()));

  auto config = PatternFilled<GiConfig>();
  auto lut = PatternFilled<GiLut>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultDisparity", [&] { s = GetDefaultDisparity(config, lut); }));
  ASSERT_TRUE(s.ok()) << s.message();
  // The slope reads 1512 of 32767 where the record has 192 of 4095: both are about 4.7 % of their
  // scale, with the last table entry lowered by the factor 64 / 65. The half height of 1512 is
  // unrelated; it is 3024 / 2.
  EXPECT_EQ(lut.Get(GiLut::SlopeLimit(64)), 1512u);
  EXPECT_EQ(lut.Get(GiLut::Threshold(64)), 1u);
  EXPECT_EQ(lut.Get(GiLut::SlopeLimit(0)), 0u);
  EXPECT_EQ(lut.Get(GiLut::Threshold(0)), 0u);
  EXPECT_EQ(config.Get(GiConfig::kPixelOrder), 0u);
  EXPECT_EQ(config.Get(GiConfig::kHalfWidth), 2016u);
  EXPECT_EQ(config.Get(GiConfig::kHalfHeight), 1512u);
}

// The fixed record as published, word by word, over the 0xA5A5A5A5 pattern.
constexpr uint32_t kDisparityFixedWords[] = {
    0xA5A5BFFFu, 0xA5A5A5ACu, 0xA5A58800u, 0xA5A5A5A1u, 0xA5A58000u, 0xA5A5BFFBu,
    0xA5A5A500u, 0xA5A5A5A0u, 0xA5A5BFFBu, 0xA5A5BFFBu, 0xA5A5A500u, 0xA5A5A5A0u,
    0xA5A580C8u, 0xA5A58078u, 0xA5A5A5A9u, 0xA5A5A590u, 0xA5A5A5AAu, 0xA5A58000u,
    0xA5A5BFFBu, 0xA5A5A481u, 0xA5A5A5ADu, 0xA5A5A5AEu, 0xA5A58000u, 0xA5A58000u,
    0xA5A5A5A4u, 0xA5A5A5A0u, 0xA5A580CFu, 0xA5A5819Eu, 0xA5A5A480u, 0xA5A5A400u,
    0xA5A5A480u, 0xA5A5A500u, 0xA5A58000u, 0xA5A58000u, 0xA5A5A500u, 0xA5A5A500u,
    0xA5A5A400u, 0xA5A5A41Eu, 0xA5A58000u, 0xA5A58000u, 0xA5A5A400u, 0xA5A5A400u,
    0xA5A5BFFBu, 0xA5A58000u, 0xA5A58200u, 0xA5A58400u, 0xA5A5A5A6u, 0xA5A5A5A5u,
    0xA5A5A5A5u, 0xA5A5A5A1u, 0xA5A58000u, 0xA5A5A477u, 0xA5A5A5A0u, 0xA5A5A5A0u,
    0xA5A58000u, 0xA5A5A477u, 0xA5A5A5A0u, 0xA5A5A5A0u, 0xA5A5BFF0u, 0xA5A5A5A5u,
    0xA5A5A5A6u, 0xA5A5A5A0u, 0xA5A5A5A0u, 0xA5A58400u, 0xA5A5A5A5u, 0xA5A5A5A6u,
    0xA5A581F4u, 0xA5A581F4u, 0xA5A5A5A6u, 0xA5A5A580u, 0xA5A5A5A4u, 0xA5A5BFFFu,
    0xA5A58000u, 0xA5A58000u, 0xA5A58000u, 0xA5A5BFFBu, 0xA5A5A5ABu, 0xA5A5A5A5u,
    0xA5A5ACE1u, 0x00000000u, 0xA5A5A5A4u, 0xA5A58000u, 0xA5A58000u, 0xA5A5A584u,
    0xA5A5A5A4u, 0xA5A5A400u, 0xA5A5A400u, 0xA5A5A500u, 0xA5A5A500u, 0xA5A5A5A5u,
    0xA5A5A5A5u, 0xA5A5A464u, 0xA5A5A464u, 0xA5A5A564u, 0xA5A5A564u, 0xA5A5A5A0u,
    0xA5A5A400u, 0xA5A5A5A4u, 0xA5A58000u, 0xA5A58000u, 0xA5A5A5A4u, 0xA5A5A000u,
    0xA5A5A077u, 0xA5A5A5A4u, 0xA5A5A5A4u, 0xA5A5A5A4u, 0xA5A5A000u, 0xA5A5A000u,
    0xA5A5A000u, 0xA5A5A400u, 0xA5A5A5AAu, 0xA5A5A5A4u, 0xA5A5A400u, 0xA5A5A400u,
    0xA5A5A400u, 0xA5A5A000u, 0xA5A5A000u, 0xA5A5A5A4u, 0xA5A5A400u, 0xA5A5A400u,
    0xA5A5A400u, 0xA5A5A000u, 0xA5A5A000u, 0xA5A5A5A4u, 0xA5A5A5A4u, 0xA5A5A580u,
    0xA5A5A580u, 0xA5A5A5A4u, 0xA5A58000u, 0xA5A58000u, 0xA5A5A5A4u, 0xA5A5A5A4u,
    0xA5A5A5A4u, 0xA5A5A5A4u, 0xA5A5A5A4u, 0xA5A5A000u, 0xA5A5A000u, 0xA5A5A5A0u,
    0xA5A5A5A0u, 0xA5A5A5A4u, 0xA5A5A000u, 0xA5A58200u, 0xA5A58400u, 0xA5A5A5A6u,
    0xA5A5A000u, 0xA5A5A5A4u,
};

// Bits the fixed record doesn't set stay at the pattern in the expected words, so a write outside
// its field shows as well as a wrong value. The fields read afterwards give some words as numbers:
// word 78 is 0xA5A5ACE1, whose low 14 bits are 0x2CE1 = 11489.
TEST(DisparityDefaults, FixedRecordHoldsItsPublishedWords) {
  auto out = PatternFilled<DisparityOut>();
  auto fixed = PatternFilled<DisparityIppFixedOutput>();
  ASSERT_TRUE(GetDefaultDisparity(out, fixed).ok());
  EXPECT_TRUE(translators::testing::RecordWordsAre(fixed, kDisparityFixedWords));
  EXPECT_EQ(fixed.Get(BitField::InWord(78, 0, 13)), 11489u);
  EXPECT_EQ(fixed.Get(BitField::InWord(143, 0, 3)), 6u);
  EXPECT_EQ(fixed.words[47], translators::testing::kPattern);
  EXPECT_EQ(fixed.words[48], translators::testing::kPattern);
}

}  // namespace
}  // namespace cadmo
