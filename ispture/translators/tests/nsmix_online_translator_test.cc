// Noise and sharpness mixing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/nsmix_online_translator.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/nsmix_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::NsmixTuning;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;

// Checks the translation of an Nsmix tuning message into packed hardware words. Each test builds a
// complete message, changes what it studies, wraps it in a block and translates it into an output
// prefilled with a known bit pattern, so that untouched bits can be told from written ones. The
// tests cover scaling and clamping of single fields, the order and size rules of the repeated
// lists, what has already been written when a call fails, the switched-off mode and the defaults.
// The shared input describes an enabled Bayer frame; tests that need another sensor or mode pass
// their own.
constexpr NsmixInput kNsmixInput{kestcam::SENSOR_TYPE_BAYER, 4000, 3000, 1};

// Builds the smallest message the translator accepts, which each test then alters. The list
// lengths are exact requirements: four edge limits, four texture limits, three gains, three
// thresholds and 32 curve entries. One entry more or fewer makes the translation fail, so a change
// to these loops breaks nearly every test here.
NsmixTuning NsmixMessage() {
  NsmixTuning t;
  t.set_enable(true);
  // Calling the mutable accessor marks the submessage as present even though no field is set.
  // Without it the translator reports missing static info.
  t.mutable_static_param();
  auto* d = t.mutable_dynamic_param();
  for (int i = 0; i < 4; ++i) {
    d->add_edge_limits(0.5f);
    d->add_texture_limits(0.5f);
  }
  for (int i = 0; i < 3; ++i) {
    d->add_noise_shape_gains(0.5f);
    d->add_noise_shape_thresholds(0.5f);
  }
  // Dividing by 31 makes the ramp run from exactly 0 to exactly 1, so the first and last entries
  // test both ends of the 14-bit range, 0 and 16383.
  for (int i = 0; i < 32; ++i) d->add_noise_gain_lut(static_cast<float>(i) / 31.0f);
  return t;
}

// Reads a field by its position instead of a named accessor, which ties the expected layout to
// literal bit numbers. Both ends are inclusive: bits 0 to 9 form a 10-bit field with a maximum of
// 1023.
uint64_t NsmixBits(const NsmixItpOutput& out, uint32_t word, uint32_t lo, uint32_t hi) {
  return out.Get(BitField::InWord(word, lo, hi));
}

// Words 38 to 53: the noise gain curve.
std::vector<BitField> NsmixCurveFields() {
  std::vector<BitField> f;
  // Two 14-bit entries share a word, so 32 entries fill 16 words. The two spare bits above an
  // entry belong to no field in this list and must therefore keep their old value.
  for (uint32_t k = 0; k < 32; ++k) f.push_back(NsmixItpOutput::NoiseGain(k));
  return f;
}

TEST(NsmixFields, ScaledOneMinusAndCentredFields) {
  using Setter = std::function<void(kestcam::brindlecove::NsmixDynamicParam&)>;
  struct Case {
    std::string name;
    Setter set;
    uint32_t word, lo, hi;
    uint64_t want;
  };
  using P = kestcam::brindlecove::NsmixDynamicParam;
  // The expected values follow from a scale, rounding and sometimes a transform. Radial noise is
  // scaled by 1023 and has its top bit flipped: 0.1 gives 102, stored as 614; 0.5 gives 512,
  // stored as 0; 1.0 gives 1023, stored as 511. The antihalo, flat suppress and despeckle rows
  // store one minus the value, so 0.25 for despeckle becomes 0.75 x 2047, or 1535.
  const Case cases[] = {
      {"radial noise 0", [](P& d) { d.set_radial_noise_add_power(0.0f); }, 25, 0, 9, 512},
      {"radial noise 0.1", [](P& d) { d.set_radial_noise_add_power(0.1f); }, 25, 0, 9, 614},
      {"radial noise 0.5", [](P& d) { d.set_radial_noise_add_power(0.5f); }, 25, 0, 9, 0},
      {"radial noise 1.0", [](P& d) { d.set_radial_noise_add_power(1.0f); }, 25, 0, 9, 511},
      {"antihalo extent 0", [](P& d) { d.set_edge_antihalo_extent_bright(0.0f); }, 23, 8, 15, 255},
      {"antihalo extent 1", [](P& d) { d.set_edge_antihalo_extent_bright(1.0f); }, 23, 8, 15, 0},
      {"flat sharp suppress", [](P& d) { d.set_flat_region_sharp_suppress_dark(0.5f); }, 22, 0, 3, 6},
      {"suppress pos low", [](P& d) { d.set_wide_edge_suppress_dark_pos(0.5f); }, 3, 0, 9, 512},
      {"suppress neg high", [](P& d) { d.set_wide_edge_suppress_dark_neg(2.0f); }, 3, 16, 25, 1023},
      {"power bright high", [](P& d) { d.set_fine_texture_sharp_power_bright(0.25f); }, 14, 16, 25, 256},
      {"negative clamps at 0", [](P& d) { d.set_grass_texture_power(-1.0f); }, 15, 0, 7, 0},
      {"despeckle", [](P& d) { d.set_fine_noise_add_despeckle_bright(0.25f); }, 17, 16, 26, 1535},
      {"noise add power", [](P& d) { d.set_fine_noise_add_power_dark(0.5f); }, 16, 8, 13, 16},
      {"interp factor", [](P& d) { d.set_edge_limit_func_interp_factor(0.5f); }, 29, 0, 4, 8},
      {"hf detector", [](P& d) { d.set_high_frequency_detector_threshold(1.0f); }, 37, 0, 8, 511},
  };
  for (const Case& c : cases) {
    // A new message and output for each case keep one setter's effect, or bits written earlier,
    // from reaching the next case.
    NsmixTuning m = NsmixMessage();
    c.set(*m.mutable_dynamic_param());
    auto block = MakeBlock(m);
    auto out = PatternFilled<NsmixItpOutput>();
    ASSERT_TRUE(TranslateNsmixB0(*block, kNsmixInput, out).ok()) << c.name;
    EXPECT_EQ(NsmixBits(out, c.word, c.lo, c.hi), c.want) << c.name;
  }
}

// Fields whose range lies below what their bits hold clamp at their range.
TEST(NsmixFields, LargeValuesClampAtEachFieldsOwnRange) {
  using P = kestcam::brindlecove::NsmixDynamicParam;
  using Setter = void (P::*)(float);
  // Plain member pointers are enough here because every row calls a setter that takes one float.
  // Rows have no name, so the trace in the loop identifies a failing one by its bits.
  struct Case {
    Setter set;
    float value;
    uint32_t word, lo, hi;
    // This limit is smaller than the field's capacity. Six bits can hold 63, yet the noise powers
    // must stop at 32; a clamp based on bit width alone would let 3.0 through as 63.
    uint64_t want;
  } cases[] = {
      {&P::set_local_contrast_power_dark, 3.0f, 15, 8, 15, 128},
      {&P::set_local_contrast_power_bright, 3.0f, 15, 16, 24, 128},
      {&P::set_fine_noise_extra_power_dark, 3.0f, 16, 0, 5, 32},
      {&P::set_fine_noise_add_power_dark, 3.0f, 16, 8, 13, 32},
      {&P::set_wide_noise_extra_power_dark, 3.0f, 18, 0, 5, 32},
      {&P::set_wide_noise_add_power_dark, 3.0f, 18, 8, 13, 32},
      {&P::set_wide_wide_noise_extra_power_dark, 3.0f, 19, 0, 5, 32},
      {&P::set_wide_wide_noise_add_power_dark, 3.0f, 19, 8, 13, 32},
      {&P::set_flat_region_sharp_suppress_extent_dark, 3.0f, 20, 0, 11, 4094},
      {&P::set_flat_region_sharp_suppress_extent_bright, 3.0f, 20, 16, 27, 4094},
      {&P::set_flat_region_noise_add_base_dark, 3.0f, 21, 0, 12, 4096},
      {&P::set_flat_region_noise_add_base_bright, 3.0f, 21, 16, 28, 4096},
      // 1 - v: a value below 0 asks for more than the range.
      {&P::set_flat_region_sharp_suppress_dark, -1.0f, 22, 0, 3, 12},
      {&P::set_flat_region_sharp_suppress_bright, -1.0f, 22, 4, 7, 12},
      {&P::set_flat_region_noise_add_suppress_dark, -1.0f, 22, 8, 11, 12},
      {&P::set_flat_region_noise_add_suppress_bright, -1.0f, 22, 12, 15, 12},
      {&P::set_edge_limit_func_interp_factor, 3.0f, 29, 0, 4, 16},
      {&P::set_texture_limit_func_interp_factor, 3.0f, 30, 0, 4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "word " << c.word << " bits " << c.lo << "-" << c.hi);
    NsmixTuning m = NsmixMessage();
    (m.mutable_dynamic_param()->*c.set)(c.value);
    auto block = MakeBlock(m);
    auto out = PatternFilled<NsmixItpOutput>();
    ASSERT_TRUE(TranslateNsmixB0(*block, kNsmixInput, out).ok());
    EXPECT_EQ(NsmixBits(out, c.word, c.lo, c.hi), c.want);
  }
  // The gains are a repeated field without a plain float setter, so they cannot be rows of the
  // table. Their 11 bits could hold 2047, but 1.5 must stop at 1024 in each of the three words.
  NsmixTuning m = NsmixMessage();
  auto* gains = m.mutable_dynamic_param()->mutable_noise_shape_gains();
  for (int i = 0; i < 3; ++i) gains->Set(i, 1.5f);
  auto block = MakeBlock(m);
  auto out = PatternFilled<NsmixItpOutput>();
  ASSERT_TRUE(TranslateNsmixB0(*block, kNsmixInput, out).ok());
  for (uint32_t w = 33; w <= 35; ++w) EXPECT_EQ(NsmixBits(out, w, 16, 26), 1024u) << w;
}

TEST(NsmixFields, LimitsSensorAndConstants) {
  NsmixTuning m = NsmixMessage();
  auto* d = m.mutable_dynamic_param();
  // The helper has already added four entries, so they must be cleared first; otherwise the list
  // would hold eight and be refused.
  d->clear_edge_limits();
  for (float v : {0.1f, 0.2f, 0.3f, 0.4f}) d->add_edge_limits(v);
  m.mutable_static_param()->set_enable_low_power(true);
  auto block = MakeBlock(m);
  auto out = PatternFilled<NsmixItpOutput>();
  ASSERT_TRUE(TranslateNsmixB0(*block, NsmixInput{kestcam::SENSOR_TYPE_MONO, 4000, 3000, 1}, out).ok());
  // The bytes do not follow list order: the second and third limits are swapped. Scaled by 255 and
  // rounded, 0.1, 0.2, 0.3 and 0.4 give 26, 51, 77 and 102, and the 77 of the third entry sits in
  // the second byte.
  EXPECT_EQ(out.words[31], 26u | 77u << 8 | 51u << 16 | 102u << 24);
  EXPECT_EQ(out.Get(NsmixItpOutput::kLowPower), 1u);
  EXPECT_EQ(out.Get(NsmixItpOutput::kMonoSensor), 1u);
  EXPECT_EQ(out.Get(NsmixItpOutput::kSensorWidth), 4000u);
  EXPECT_EQ(out.Get(NsmixItpOutput::kSensorHeight), 3000u);
  EXPECT_EQ(NsmixBits(out, 24, 16, 29), 1112u);
  EXPECT_EQ(NsmixBits(out, 25, 16, 27), 2048u);
  EXPECT_EQ(NsmixBits(out, 36, 0, 8), 30u);
  EXPECT_EQ(NsmixBits(out, 33, 16, 26), 512u);
  EXPECT_EQ(out.Get(NsmixItpOutput::NoiseGain(0)), 0u);
  EXPECT_EQ(out.Get(NsmixItpOutput::NoiseGain(31)), 16383u);
  EXPECT_EQ(NsmixBits(out, 38, 14, 15), 2u);  // the bits between the curve's entries are kept (pattern 0xA5A5A5A5)
}

// Pins both the error text and how far the translator gets before it stops. A missing submessage
// is noticed before anything is written, while a wrong list length is noticed midway and leaves a
// partly filled output. Callers must therefore not use the output after an error.
TEST(NsmixFailures, MessagesAndWhatIsWrittenBefore) {
  using Change = std::function<void(NsmixTuning&)>;
  struct Case {
    std::string name;
    Change change;
    std::string message;
    bool words_written;
  };
  const Case cases[] = {
      {"no dynamic", [](NsmixTuning& t) { t.clear_dynamic_param(); }, "Tuning data doesn't have region info.", false},
      {"no static", [](NsmixTuning& t) { t.clear_static_param(); }, "Tuning data doesn't have static info.", false},
      {"edge limits", [](NsmixTuning& t) { t.mutable_dynamic_param()->add_edge_limits(0); },
       "Edge limit control number is wrong: 5", true},
      {"texture limits", [](NsmixTuning& t) { t.mutable_dynamic_param()->mutable_texture_limits()->RemoveLast(); },
       "Texture limit control number is wrong: 3", true},
      {"shape gains", [](NsmixTuning& t) { t.mutable_dynamic_param()->clear_noise_shape_gains(); },
       "Noise shape gains number is wrong: 0", true},
      {"shape thresholds", [](NsmixTuning& t) { t.mutable_dynamic_param()->add_noise_shape_thresholds(0); },
       "Noise shape thresholdss number is wrong: 4", true},
      {"gain lut", [](NsmixTuning& t) { t.mutable_dynamic_param()->mutable_noise_gain_lut()->RemoveLast(); },
       "Noise gain lut size is wrong: 31", true},
  };
  for (const Case& c : cases) {
    NsmixTuning m = NsmixMessage();
    c.change(m);
    auto block = MakeBlock(m);
    auto out = PatternFilled<NsmixItpOutput>();
    Status s;
    // The call runs inside the lambda, so the status is set only once this check has executed the
    // lambda. The check also covers the error path: the named scope has to close on an early
    // return too.
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateNsmixB0", [&] { s = TranslateNsmixB0(*block, kNsmixInput, out); }))
        << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    // Word 3 serves as the probe for early writes: it differs from the pattern once the ordinary
    // fields have been stored.
    EXPECT_EQ(out.words[3] != translators::testing::kPattern, c.words_written) << c.name;
    // With an empty list of named fields the helper demands that the whole output is unchanged,
    // which must hold exactly when no words were expected.
    EXPECT_TRUE(UnnamedBitsKept(out, {}) == !c.words_written) << c.name;
    if (c.name == "edge limits" || c.name == "texture limits") {
      // The interpolation-factor words, constant bits included, come after both lists.
      EXPECT_EQ(out.words[29], translators::testing::kPattern) << c.name;
      EXPECT_EQ(out.words[30], translators::testing::kPattern) << c.name;
    }
    if (c.name == "gain lut") {
      EXPECT_EQ(NsmixBits(out, 36, 0, 8), 30u);  // every word before the curve is written
      // The single range covers bits 0 to 1215, that is words 0 to 37. Everything from word 38 on
      // must still hold the pattern, so the curve's length is checked before its first entry is
      // stored.
      EXPECT_TRUE(UnnamedBitsKept(out, {BitField::Bits(0, 38 * 32 - 1)}));
    }
  }
  auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
  auto out = PatternFilled<NsmixItpOutput>();
  EXPECT_EQ(TranslateNsmixB0(*other, kNsmixInput, out).message(), "Invalid TuningBlock!");
  EXPECT_TRUE(UnnamedBitsKept(out, {}));
}

// The last input value, 0, switches the block off. Only the bypass bit and the curve entries may
// then change, so all other words keep what the caller had in them, and the zero frame size is
// never stored.
TEST(NsmixMode, OffSetsOnlyBypassAndStillWritesTheCurve) {
  auto block = MakeBlock(NsmixMessage());
  auto out = PatternFilled<NsmixItpOutput>();
  ASSERT_TRUE(TranslateNsmixB0(*block, NsmixInput{kestcam::SENSOR_TYPE_BAYER, 0, 0, 0}, out).ok());
  EXPECT_EQ(out.Get(NsmixItpOutput::kBypass), 1u);
  std::vector<BitField> fields = NsmixCurveFields();
  fields.push_back(NsmixItpOutput::kBypass);
  EXPECT_TRUE(UnnamedBitsKept(out, fields));
  EXPECT_EQ(out.Get(NsmixItpOutput::NoiseGain(31)), 16383u);

  // A switched-off frame with a block of another type is refused instead of
  // reading a message that is not there.
  auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
  out = PatternFilled<NsmixItpOutput>();
  EXPECT_EQ(TranslateNsmixB0(*other, NsmixInput{kestcam::SENSOR_TYPE_BAYER, 0, 0, 0}, out).message(),
            "Invalid TuningBlock!");
}

// The defaults fill two records, the shared one and a fixed one. The curve words of the shared
// record stay as the caller left them, so they hold no usable curve after this call alone.
TEST(NsmixDefaults, SharedPartAndFixedRecordButNoCurve) {
  auto out = PatternFilled<NsmixItpOutput>();
  auto fixed = PatternFilled<NsmixItpFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultNsmixB0", [&] { s = GetDefaultNsmixB0(out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  for (uint32_t w = 38; w < 54; ++w) EXPECT_EQ(out.words[w], translators::testing::kPattern) << w;
  EXPECT_EQ(out.Get(NsmixItpOutput::kBypass), 0u);
  EXPECT_EQ(out.Get(NsmixItpOutput::kSensorWidth), 4032u);
  EXPECT_EQ(out.Get(NsmixItpOutput::kSensorHeight), 3024u);
  EXPECT_EQ(NsmixBits(out, 28, 0, 9), 28u);      // texture_only_sharp_power_dark 0.02737
  EXPECT_EQ(NsmixBits(out, 22, 0, 3), 6u);       // flat_region_sharp_suppress_dark 0.5
  EXPECT_EQ(NsmixBits(out, 25, 0, 9), 10u);      // radial noise 0.5103 -> 522 - 512
  EXPECT_EQ(out.words[31] & 0xFF, 36u);     // 0.1412 x 255
  EXPECT_EQ(fixed.words[17], 0x08080808u);
  EXPECT_EQ(fixed.Get(BitField::InWord(0, 19, 27)), 236u);
  // The expected value has zeros at bits 10, 11, 25 and 26, so the gaps inside this range must be
  // cleared and not left with the pattern.
  EXPECT_EQ(fixed.Get(BitField::InWord(1, 0, 26)), 0x1fff3ffu);
  EXPECT_EQ(fixed.Get(NsmixItpFixedOutput::TableEntry(0)), 0u);
  EXPECT_EQ(fixed.Get(NsmixItpFixedOutput::TableEntry(18)), 896u);
  EXPECT_EQ(fixed.Get(NsmixItpFixedOutput::TableEntry(31)), 512u);
  EXPECT_EQ(fixed.Get(BitField::InWord(36, 0, 0)), 1u);
}

}  // namespace
}  // namespace cadmo
