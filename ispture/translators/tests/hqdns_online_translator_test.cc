// Bayer denoise.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/hqdns_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::HqdnsDynamicParam;
using kestcam::brindlecove::HqdnsTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using HqdnsOut = HqdnsOutput;

// Red, green, green, blue. With std factors of 1 the strengths come out as 16 x gain: 32, 16 and
// 24. HqdnsConfig takes the gains by pointer, so the array must outlive the configs.
constexpr float kWbGains[4] = {2.0f, 1.0f, 1.0f, 1.5f};

HqdnsConfig Config(int width = 4032, int height = 3024) {
  return HqdnsConfig{kestcam::BGGR, kestcam::SENSOR_TYPE_BAYER, {width, height}, 1.0f, kWbGains, 1};
}

// A complete, valid message that the failure test breaks one piece at a time. Many of its numbers
// don't fit their fields or have a fraction, so that a wrong width or a wrong rounding shows up in
// the tuned words.
HqdnsTuning HqdnsMessage() {
  HqdnsTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_enable_low_power(true);
  HqdnsDynamicParam* d = t.mutable_dynamic_param();
  d->set_shading_param_a(1.5f);
  d->set_std_factor_r(1.0f);
  d->set_std_factor_g(1.0f);
  d->set_std_factor_b(1.0f);
  // The last value drops from 0.1 to 0.05 so that the table has a negative slope to pack.
  for (float v : {0.0f, 0.01f, 0.02f, 0.03f, 0.05f, 0.08f, 0.1f, 0.05f}) d->add_std_lut_y(v);
  for (int i = 0; i < 8; ++i) d->add_std_lut_c(0.0f);
  d->set_slope_est_support(17.0f);  // masked to 1
  d->set_slope_thresh_low(100.4f);
  d->set_slope_thresh_high(-1.0f);  // 1023 in 10 bits
  d->set_residual_coring_reduce(16.5f);
  d->set_residual_limit_reduce(128.0f);
  d->set_max_slope_low(8.0f);
  d->set_max_slope_high(9.0f);
  d->set_g_lpf_for_g_denoise(3.0f);
  d->set_rb_lpf_for_g_denoise(4.0f);
  d->set_g_lpf_for_rb_denoise(5.0f);
  d->set_rb_lpf_for_rb_denoise(6.0f);
  // The retired thresholds, by field number: low G 19, high B 4097 (masked to 1).
  d->GetReflection()->SetFloat(d, HqdnsDynamicParam::descriptor()->FindFieldByNumber(18), 19.0f);
  // Numbers 18 and 23 must stay float fields of the message: FindFieldByNumber gives null for a
  // number that doesn't exist, and SetFloat aborts on a field of another type.
  d->GetReflection()->SetFloat(d, HqdnsDynamicParam::descriptor()->FindFieldByNumber(23), 4097.0f);
  // The return noise fields drop the fraction, whereas the coring field above rounds: 16.9 gives
  // 16, but 16.5 gives 17.
  d->set_return_noise_r_factor(16.9f);  // truncated
  d->set_return_noise_limit_r(64.9f);
  d->set_return_noise_g_factor(2048.0f);  // masked to 0
  d->set_return_noise_limit_b(-1.0f);     // 4095 in 12 bits
  return t;
}

// Takes a word and an inclusive bit range, so the expected position is written in the test itself
// and not taken from the output's field names.
uint64_t HqdnsBits(const HqdnsOut& out, uint32_t word, uint32_t lo, uint32_t hi) {
  return out.Get(BitField::InWord(word, lo, hi));
}

// These fields depend on the config, not on the tuning, and are written before the block's type is
// checked. A failure past the size check therefore leaves them in the record.
std::vector<BitField> ImageFields() {
  return {HqdnsOut::kNoBayerPattern, HqdnsOut::kHalfWidth, HqdnsOut::kHalfHeight, HqdnsOut::kWidth,
          HqdnsOut::kHeight,         HqdnsOut::kPixelOrder, HqdnsOut::kWord7Flags, HqdnsOut::kSizeClass};
}

// Half sizes are stored as 32768 minus size / 2 in whole numbers: width 487 gives 32768 - 243.
// Full sizes keep 14 bits, so 20001 reads back as 20001 - 16384 = 3617. A height of 5000 doesn't
// lift the size class: width 486 stays in class 0.
TEST(HqdnsImage, SizesPixelOrderAndSizeClass) {
  struct Case {
    int width, height;
    uint64_t half_width, half_height, size_class;
  };
  const Case cases[] = {
      {4032, 3024, (32768 - 2016), (32768 - 1512), 6},
      {32, 32, 32768 - 16, 32768 - 16, 0},
      {487, 5000, 32768 - 243, 32768 - 2500, 1},  // 486 lies below 487
      {486, 5000, 32768 - 243, 32768 - 2500, 0},
      {9000, 6000, 32768 - 4500, 32768 - 3000, 7},
      {20001, 20001, (32768 - 10000), (32768 - 10000), 7},
  };
  for (const Case& c : cases) {
    auto block = MakeBlock(HqdnsMessage());
    auto out = PatternFilled<HqdnsOut>();
    HqdnsConfig config = Config(c.width, c.height);
    config.hqdns_mode = 0;  // image description and bypass only
    ASSERT_TRUE(TranslateHqdnsB0(*block, config, out).ok()) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kHalfWidth), c.half_width) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kHalfHeight), c.half_height) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kWidth), static_cast<uint64_t>(c.width) & 0x3FFF) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kHeight), static_cast<uint64_t>(c.height) & 0x3FFF) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kSizeClass), c.size_class) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kWord7Flags), (1u << 10) | (1u << 24)) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kPixelOrder), 2u) << c.width;  // BGGR
    EXPECT_EQ(out.Get(HqdnsOut::kNoBayerPattern), 0u) << c.width;
    EXPECT_EQ(out.Get(HqdnsOut::kBypass), 1u) << c.width;
    std::vector<BitField> fields = ImageFields();
    fields.push_back(HqdnsOut::kBypass);
    EXPECT_TRUE(UnnamedBitsKept(out, fields)) << c.width;
  }
  // Too small: refused before anything, even before the block's type.
  for (auto [w, h] : {std::pair{31, 100}, std::pair{100, 31}, std::pair{0, 0}, std::pair{-64, 3000}}) {
    // A block of the wrong type has an error message of its own, so getting the size message shows
    // which check runs first. 31 is one below the smallest size accepted above.
    auto other = MakeBlock(kestcam::brindlecove::DpcTuning());
    auto out = PatternFilled<HqdnsOut>();
    Status s;
    // A C++17 lambda can't capture structured bindings directly, hence the copies w = w and h = h.
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateHqdnsB0", [&, w = w, h = h] { s = TranslateHqdnsB0(*other, Config(w, h), out); }));
    EXPECT_EQ(s.message(), "Invalid resolution parameters.") << w << " x " << h;
    EXPECT_TRUE(UnnamedBitsKept(out, {}));
  }
}

TEST(HqdnsFields, StrengthsTablesAndTunedWords) {
  auto block = MakeBlock(HqdnsMessage());
  auto out = PatternFilled<HqdnsOut>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateHqdnsB0", [&] { s = TranslateHqdnsB0(*block, Config(), out); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(HqdnsOut::kBypass), 0u);
  EXPECT_EQ(out.Get(HqdnsOut::kLowPower), 1u);
  EXPECT_EQ(out.Get(HqdnsOut::kRedStrength), 32u);
  EXPECT_EQ(out.Get(HqdnsOut::kGreenStrength), 16u);
  EXPECT_EQ(out.Get(HqdnsOut::kBlueStrength), 24u);
  // 1.5 x 16384 = 24576; the one tuned value fills all four slots.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(out.Get(HqdnsOut::ShadingA(i)), 24576u) << i;
  struct Case {
    const char* name;
    uint32_t word, lo, hi;
    uint64_t want;
  };
  // Expected values show which conversion a field gets: rounding, cutting the fraction, or masking
  // to the field's width. The residual limit is stored beside a reciprocal, where 128 gives 64,
  // equal to 8192 / 128.
  const Case cases[] = {
      {"slope support masked", 12, 12, 15, 1},
      {"slope low rounded", 13, 0, 9, 100},
      {"slope high masked", 13, 16, 25, 1023},
      {"coring rounds half up", 14, 0, 11, 17},
      {"limit reduce", 15, 0, 11, 128},
      {"limit reciprocal", 15, 12, 25, 64},
      {"max slope low", 16, 0, 9, 8},
      {"max slope high", 16, 16, 25, 9},
      {"g lpf for g", 17, 0, 2, 3},
      {"rb lpf for g", 17, 4, 6, 4},
      {"g lpf for rb", 18, 0, 2, 5},
      {"rb lpf for rb", 18, 4, 6, 6},
      {"thres low g", 19, 0, 11, 19},
      {"thres high b masked", 21, 16, 27, 1},
      {"return noise r truncated", 22, 0, 10, 16},
      {"return limit r truncated", 22, 11, 22, 64},
      {"return noise g masked", 23, 0, 10, 0},
      {"return limit b two's complement", 24, 11, 22, 4095},
  };
  for (const Case& c : cases) EXPECT_EQ(HqdnsBits(out, c.word, c.lo, c.hi), c.want) << c.name;

  // Luma values 0, 41, 82, 123, 205, 328, 410, 205 (x 4095) and their slopes.
  const uint64_t values[8] = {0, 41, 82, 123, 205, 328, 410, 205};
  // A slope is the step in value over the step in input, x 2048, rounded: 41 / 64 x 2048 = 1312,
  // and 82 / 384 x 2048 = 437.3 gives 437. The last node has no successor and repeats the slope
  // before it.
  const int64_t slopes[8] = {1312, 1312, 656, 437, 656, 164, -205, -205};
  const uint64_t inputs[8] = {0, 64, 128, 256, 640, 1024, 2048, 4095};
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(out.Get(HqdnsOut::TableInput(HqdnsOut::kLumaTable, i)), inputs[i]) << i;
    EXPECT_EQ(out.Get(HqdnsOut::TableValue(HqdnsOut::kLumaTable, i)), values[i]) << i;
    // Get returns the 16 bits unsigned; the cast brings back the sign, as -205 is stored as 65331.
    EXPECT_EQ(static_cast<int16_t>(out.Get(HqdnsOut::TableSlope(HqdnsOut::kLumaTable, i))), slopes[i]) << i;
    // Eight chroma values of 0.0: values and slopes 0.
    EXPECT_EQ(out.Get(HqdnsOut::TableInput(HqdnsOut::kChromaTable, i)), inputs[i]) << i;
    EXPECT_EQ(out.Get(HqdnsOut::TableValue(HqdnsOut::kChromaTable, i)), 0u) << i;
    EXPECT_EQ(out.Get(HqdnsOut::TableSlope(HqdnsOut::kChromaTable, i)), 0u) << i;
  }
  // Two table entries share a word, the earlier one in the low 16 bits.
  EXPECT_EQ(out.words[25], 64u << 16);  // inputs 0 and 64
}

TEST(HqdnsFailures, OrderAndWhatStaysWritten) {
  // Stages stand in the order they are written, so reaching one implies the earlier ones. The >=
  // tests below depend on this order.
  enum Written { kImage, kBypass, kShading, kTables, kStrengths };
  struct Case {
    std::string name;
    std::function<void(HqdnsTuning&, HqdnsConfig&)> change;
    std::string message;
    Written written;
  };
  const Case cases[] = {
      {"no static", [](HqdnsTuning& t, HqdnsConfig&) { t.clear_static_param(); },
       "Tuning data doesn't have static info.", kImage},
      {"no dynamic", [](HqdnsTuning& t, HqdnsConfig&) { t.clear_dynamic_param(); },
       "Tuning data doesn't have dynamic info.", kBypass},
      {"7 luma", [](HqdnsTuning& t, HqdnsConfig&) { t.mutable_dynamic_param()->mutable_std_lut_y()->RemoveLast(); },
       "Invalid input lut size", kShading},
      {"9 chroma", [](HqdnsTuning& t, HqdnsConfig&) { t.mutable_dynamic_param()->add_std_lut_c(0.0f); },
       "Invalid input lut size", kShading},
      {"no white balance", [](HqdnsTuning&, HqdnsConfig& c) { c.wb_gains = nullptr; },
       "Config data doesn't have WB info.", kTables},
      {"limit reduce 0.5", [](HqdnsTuning& t, HqdnsConfig&) { t.mutable_dynamic_param()->set_residual_limit_reduce(0.5f); },
       "residual_limit_reduce is invalid.", kStrengths},
      {"limit reduce nan",
       [](HqdnsTuning& t, HqdnsConfig&) {
         // Ordered comparisons with NaN are false, so a check written as value < limit would let
         // it through; this row requires that it is refused.
         t.mutable_dynamic_param()->set_residual_limit_reduce(std::numeric_limits<float>::quiet_NaN());
       },
       "residual_limit_reduce is invalid.", kStrengths},
  };
  for (const Case& c : cases) {
    HqdnsTuning m = HqdnsMessage();
    HqdnsConfig config = Config();
    c.change(m, config);
    auto block = MakeBlock(m);
    auto out = PatternFilled<HqdnsOut>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateHqdnsB0", [&] { s = TranslateHqdnsB0(*block, config, out); })) << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    std::vector<BitField> fields = ImageFields();
    if (c.written >= kBypass) fields.insert(fields.end(), {HqdnsOut::kBypass, HqdnsOut::kLowPower});
    if (c.written >= kShading) {
      for (uint32_t i = 0; i < 4; ++i) fields.push_back(HqdnsOut::ShadingA(i));
    }
    // Luma inputs and values are written before the chroma length is checked, but the slopes are
    // not. With 7 luma values the failure comes earlier and both tables stay untouched.
    if (c.written == kShading && c.name == "9 chroma") {
      for (uint32_t i = 0; i < 16; ++i)
        fields.push_back(BitField::Half(HqdnsOut::kLumaTable + i));  // luma inputs and values
    }
    if (c.written >= kTables) {
      // A table is 24 halves: eight inputs, eight values, eight slopes.
      for (uint32_t i = 0; i < 24; ++i) {
        fields.push_back(BitField::Half(HqdnsOut::kLumaTable + i));
        fields.push_back(BitField::Half(HqdnsOut::kChromaTable + i));
      }
    }
    // The strengths go in before residual_limit_reduce is checked, so they remain after that
    // failure while the tuned words keep the pattern.
    if (c.written >= kStrengths)
      fields.insert(fields.end(), {HqdnsOut::kGreenStrength, HqdnsOut::kRedStrength, HqdnsOut::kBlueStrength});
    EXPECT_TRUE(UnnamedBitsKept(out, fields)) << c.name;
  }
  auto other = MakeBlock(kestcam::brindlecove::DpcTuning());
  auto out = PatternFilled<HqdnsOut>();
  // The size is valid here, so the image fields are written before the block's type is refused.
  EXPECT_EQ(TranslateHqdnsB0(*other, Config(), out).message(), "Invalid TuningBlock!");
  EXPECT_TRUE(UnnamedBitsKept(out, ImageFields()));
}

// Without a pattern the no-pattern bit is set and the pixel order falls back to 1, RGGB. With GBRG
// the bit is clear and the order is 3.
TEST(HqdnsDefaults, FixedValuesWithAndWithoutPattern) {
  auto out = PatternFilled<HqdnsOut>();
  auto fixed = PatternFilled<HqdnsFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultHqdnsB0",
                                  [&] { s = GetDefaultHqdnsB0({4032, 3024}, std::nullopt, out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(HqdnsOut::kBypass), 0u);
  EXPECT_EQ(out.Get(HqdnsOut::kLowPower), 0u);
  EXPECT_EQ(out.Get(HqdnsOut::kNoBayerPattern), 1u);
  EXPECT_EQ(HqdnsBits(out, 2, 0, 13), 0x3FEFu);
  EXPECT_EQ(out.Get(HqdnsOut::kPixelOrder), 1u);  // RGGB
  EXPECT_EQ(out.Get(HqdnsOut::kSizeClass), 6u);
  EXPECT_EQ(out.Get(HqdnsOut::kRedStrength), 22u);
  EXPECT_EQ(out.Get(HqdnsOut::ShadingA(3)), 40000u);
  // 34952 is 0x8888, an 8 in each group of four bits. Bits 12-15 of this word are the slope
  // support of the tuned test.
  EXPECT_EQ(HqdnsBits(out, 12, 4, 19), 34952u);
  EXPECT_EQ(HqdnsBits(out, 15, 12, 25), 64u);
  EXPECT_EQ(HqdnsBits(out, 24, 11, 22), 64u);
  const uint64_t values[8] = {2, 6, 8, 11, 16, 20, 28, 39};
  // Same rule as for the tuned tables: 5 / 384 x 2048 = 26.7 gives 27, and the last slope repeats
  // 11.
  const uint64_t slopes[8] = {128, 64, 48, 27, 21, 16, 11, 11};
  for (uint32_t table : {HqdnsOut::kLumaTable, HqdnsOut::kChromaTable}) {
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(out.Get(HqdnsOut::TableValue(table, i)), values[i]) << i;
      EXPECT_EQ(out.Get(HqdnsOut::TableSlope(table, i)), slopes[i]) << i;
    }
  }
  EXPECT_EQ(out.Get(HqdnsOut::TableInput(HqdnsOut::kChromaTable, 7)), 4095u);

  // Filling out again removes the first call's results, so the checks below see what the second
  // call wrote.
  out = PatternFilled<HqdnsOut>();
  ASSERT_TRUE(GetDefaultHqdnsB0({4000, 3000}, kestcam::GBRG, out, fixed).ok());
  EXPECT_EQ(out.Get(HqdnsOut::kNoBayerPattern), 0u);
  EXPECT_EQ(out.Get(HqdnsOut::kPixelOrder), 3u);

  // A size below 32 writes no fixed record.
  auto untouched = PatternFilled<HqdnsFixedOutput>();
  EXPECT_EQ(GetDefaultHqdnsB0({31, 3000}, std::nullopt, out, untouched).message(), "Invalid resolution parameters.");
  EXPECT_TRUE(UnnamedBitsKept(untouched, {}));
}

TEST(HqdnsDefaults, FixedRecordHoldsTheHardwareConstants) {
  auto out = PatternFilled<HqdnsOut>();
  auto fixed = PatternFilled<HqdnsFixedOutput>();
  ASSERT_TRUE(GetDefaultHqdnsB0({4032, 3024}, kestcam::RGGB, out, fixed).ok());
  // Every word of the record: the constants in their fields, the pattern
  // (0xA5A5A5A5) in the bits around them.
  const uint32_t want[] = {
      0xBBBBBBBB, 0xBBBBBBBB, 0xA5A58511, 0xA5A5A5A6, 0xA528B2B2, 0xA53FA9A9, 0xA5A5A00A, 0xA455500B,
      0xB0204000, 0xA5A44000, 0xA5A44000, 0xA5A44000, 0xA5A44000, 0xA5A5E460, 0xA5A5E460, 0xA5A5A5C4,
      0xA5A5A5AF, 0xA5A5A5FF, 0x00FF03FF, 0x00FF03FF, 0x003F00FF, 0x000F00FF, 0xA5A5000F,
  };
  // ASSERT ends the test on a length mismatch, as the loop could otherwise index past the end of
  // the record.
  ASSERT_EQ(fixed.words.size(), std::size(want));
  for (size_t w = 0; w < std::size(want); ++w) {
    EXPECT_EQ(fixed.words[w], want[w]) << "word " << w << ": 0x" << std::hex << fixed.words[w];
  }
  EXPECT_EQ(fixed.words[0], 0xBBBBBBBBu);
  EXPECT_EQ(fixed.words[21], 983295u);
  // Bits 0-28 of 0xB0204000 are 0x10204000, or 270548992; the top three bits come from the
  // pattern.
  EXPECT_EQ(fixed.Get(BitField::InWord(8, 0, 28)), 270548992u);
  EXPECT_EQ(fixed.words[22] >> 16, kPattern >> 16);
}

}  // namespace
}  // namespace cadmo
