// Defect pixel correction.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/testing/fixed_record_checks.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::DpcDynamicParam;
using kestcam::brindlecove::DpcTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using DpcOut = DpcIppOutput;

// Tests copy this and set dpc_mode to 0 to get a switched-off frame; as it stands, the translator
// goes on to read the tuning block.
constexpr DpcInput kDpcInput{kestcam::GBRG, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f, 4000, 3000, 1};

// Each list i holds 0.1 x (i + 1) + 0.02 x k at k = 0..4.
DpcTuning DpcMessage() {
  DpcTuning t;
  t.set_enable(true);
  // Calling the mutable accessor is enough to make the static part present, though empty; without
  // it the translation would stop with the static info error.
  t.mutable_static_param();
  DpcDynamicParam* d = t.mutable_dynamic_param();
  d->set_contrast_diff_factor(0.251969f);
  d->set_max_mask_level(0.5f);
  int list = 0;
  // The order of this list decides the values, so moving an entry changes the expected codes. The
  // seven ranges don't overlap: the dir base thresholds, third, run from 0.30 to 0.38 and the next
  // list starts at 0.40, so a list stored in another list's words shows up as a wrong code.
  for (auto* l : {d->mutable_predespeckle_main_thresholds(), d->mutable_direction_effective_thresholds(),
                  d->mutable_dir_base_thresholds(), d->mutable_omni_dynamic_threshold_weights(),
                  d->mutable_omni_std_thresholds(), d->mutable_omni_tol_var_green_scales(),
                  d->mutable_omni_tol_var_rb_scales()}) {
    ++list;
    // Five elements per list is the length the translator insists on; the failure test has lists
    // of four, six and none refused.
    for (int k = 0; k < 5; ++k) l->Add(0.1f * static_cast<float>(list) + 0.02f * static_cast<float>(k));
  }
  return t;
}

// The fields that depend on the input only, and the bypass bits.
std::vector<BitField> InputFields() {
  // Apart from the two bypass bits, these are written before the tuning block is looked at, so
  // they are filled in even when a part of the message is missing.
  return {DpcOut::kBypass,
          DpcOut::kBypassCopy,
          DpcOut::kPixelOrder,
          BitField::InWord(1, 4, 4),
          BitField::InWord(1, 8, 8),
          BitField::InWord(1, 12, 12),
          BitField::InWord(5, 0, 0),
          BitField::InWord(6, 16, 21),
          BitField::InWord(7, 0, 13),
          BitField::InWord(8, 16, 16),
          BitField::InWord(8, 20, 20),
          DpcOut::kWidth[0],
          DpcOut::kWidth[1],
          DpcOut::kHeight[0],
          DpcOut::kHeight[1],
          DpcOut::kSensorKind};
}

std::vector<BitField> DpcAllFields() {
  std::vector<BitField> f = InputFields();
  f.insert(f.end(), {DpcOut::kContrastDiff[0], DpcOut::kContrastDiff[1], DpcOut::kMaxMaskLevel});
  // The lists have five entries each, in three layouts: two 14-bit values per word, four bytes per
  // word, or four 7-bit values at byte offsets. The fifth entry thus starts the third word of a
  // 14-bit list but the second word of the others.
  for (uint32_t i = 0; i < 5; ++i) {
    for (uint32_t first : {DpcOut::kPredespeckle, DpcOut::kOmniStd, DpcOut::kOmniDynamicWeights, DpcOut::kDirBase}) {
      f.push_back(DpcOut::Pair14(first, i));
    }
    f.push_back(DpcOut::DirectionEffective(i));
    f.push_back(DpcOut::Scale7(DpcOut::kTolVarGreen, i));
    f.push_back(DpcOut::Scale7(DpcOut::kTolVarRb, i));
  }
  return f;
}

// Several elements are read at literal words and bits, so a mistake in the field helpers can't
// cancel itself out. The list scales are 16383, 255 and 127, rounded to nearest: 0.76 x 127 =
// 96.52 gives 97 and 0.5 x 16383 = 8191.5 gives 8192.
TEST(DpcRecord, ThresholdListsLandInTheirWords) {
  auto block = MakeBlock(DpcMessage());
  auto out = PatternFilled<DpcOut>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateDpc", [&] { s = TranslateDpc(*block, kDpcInput, out); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(DpcOut::kBypass), 0u);
  EXPECT_EQ(out.Get(DpcOut::kBypassCopy), 0u);
  EXPECT_EQ(out.Get(DpcOut::kContrastDiff[0]), 32u);
  EXPECT_EQ(out.Get(DpcOut::kContrastDiff[1]), 32u);
  EXPECT_EQ(out.Get(DpcOut::kMaxMaskLevel), 2u);
  EXPECT_EQ(out.Get(DpcOut::kPixelOrder), 3u);  // GBRG
  EXPECT_EQ(out.Get(DpcOut::kSensorKind), 1u);
  EXPECT_EQ(out.Get(DpcOut::kWidth[0]), 4000u);
  EXPECT_EQ(out.Get(DpcOut::kWidth[1]), 4000u);
  EXPECT_EQ(out.Get(DpcOut::kHeight[0]), 3000u);
  EXPECT_EQ(out.Get(DpcOut::kHeight[1]), 3000u);
  EXPECT_EQ(out.Get(BitField::InWord(6, 16, 21)), 1u);
  struct Case {
    const char* name;
    BitField field;
    uint64_t want;
  };
  const Case cases[] = {
      {"predespeckle[0]", DpcOut::Pair14(DpcOut::kPredespeckle, 0), 1638},      // 0.1 x 16383
      {"predespeckle[1] high half", DpcOut::Pair14(DpcOut::kPredespeckle, 1), 1966},
      {"predespeckle[4] word 11", BitField::InWord(11, 0, 13), 2949},  // 0.18
      {"direction[0] byte 0", BitField::InWord(12, 0, 7), 51},         // 0.2 x 255
      {"direction[3] byte 3", BitField::InWord(12, 24, 31), 66},       // 0.26
      {"direction[4] word 13", BitField::InWord(13, 0, 7), 71},        // 0.28
      {"dir base[0] word 24", BitField::InWord(24, 0, 13), 4915},      // 0.3
      {"dir base[4] word 26", BitField::InWord(26, 0, 13), 6226},      // 0.38
      {"dynamic weights[1] word 17", BitField::InWord(17, 16, 29), 6881},  // 0.42
      {"std[0] word 14", BitField::InWord(14, 0, 13), 8192},           // 0.5
      {"green scales[2] word 20", BitField::InWord(20, 16, 22), 81},   // 0.64 x 127
      {"green scales[4] word 21", BitField::InWord(21, 0, 6), 86},     // 0.68
      {"rb scales[3] word 22", BitField::InWord(22, 24, 30), 97},      // 0.76
  };
  for (const Case& c : cases) EXPECT_EQ(out.Get(c.field), c.want) << c.name;
  EXPECT_TRUE(UnnamedBitsKept(out, DpcAllFields()));
}

// Reals clamp to the range 0 to 1, so a max mask level of 3.0 ends at 4, twice the code of 0.5,
// and a scale of -1.0 ends at 0. Sizes are cut to 15 bits instead: 40000 becomes 7232 and 33000
// becomes 232.
TEST(DpcRecord, ScalesClampAndSensorKinds) {
  DpcTuning m = DpcMessage();
  m.set_enable(false);
  DpcDynamicParam* d = m.mutable_dynamic_param();
  d->set_contrast_diff_factor(-0.5f);
  d->set_max_mask_level(3.0f);
  d->set_omni_std_thresholds(0, 2.0f);
  d->set_omni_tol_var_rb_scales(4, -1.0f);
  auto block = MakeBlock(m);
  auto out = PatternFilled<DpcOut>();
  const DpcInput mono{kestcam::RGGB, kestcam::SENSOR_TYPE_MONO, 10, 1.0f, 40000, 33000, 2};
  ASSERT_TRUE(TranslateDpc(*block, mono, out).ok());
  EXPECT_EQ(out.Get(DpcOut::kBypass), 1u);  // a disabled block is still translated
  EXPECT_EQ(out.Get(DpcOut::kBypassCopy), 1u);
  EXPECT_EQ(out.Get(DpcOut::kContrastDiff[0]), 0u);
  EXPECT_EQ(out.Get(DpcOut::kMaxMaskLevel), 4u);
  EXPECT_EQ(out.Get(DpcOut::Pair14(DpcOut::kOmniStd, 0)), 16383u);
  EXPECT_EQ(out.Get(DpcOut::Scale7(DpcOut::kTolVarRb, 4)), 0u);
  EXPECT_EQ(out.Get(DpcOut::kSensorKind), 3u);
  EXPECT_EQ(out.Get(DpcOut::kWidth[0]), 40000u & 0x7FFF);
  EXPECT_EQ(out.Get(DpcOut::kHeight[1]), 33000u & 0x7FFF);
  EXPECT_EQ(out.Get(DpcOut::kPixelOrder), 1u);  // RGGB
}

// Mode 0 is handled before the block's type is checked: a block of another module passes here,
// though it is refused when the mode is on. Both bypass bits are set and the threshold words keep
// their old contents.
TEST(DpcRecord, SwitchedOffFrameReadsNoBlock) {
  auto other = MakeBlock(kestcam::brindlecove::BlcTuning());
  auto out = PatternFilled<DpcOut>();
  DpcInput off = kDpcInput;
  off.dpc_mode = 0;
  ASSERT_TRUE(TranslateDpc(*other, off, out).ok());
  EXPECT_EQ(out.Get(DpcOut::kBypass), 1u);
  EXPECT_EQ(out.Get(DpcOut::kBypassCopy), 1u);
  EXPECT_EQ(out.Get(DpcOut::kWidth[1]), 4000u);
  EXPECT_TRUE(UnnamedBitsKept(out, InputFields()));
}

// The two kinds of failure stop at different points. A missing part is found after the input's
// fields are written but before the bypass bits; a list of the wrong length is found later, once
// bypass, contrast and mask level are in place. Either error therefore leaves a partly written
// record.
TEST(DpcRecord, FailuresAndWhatTheyLeaveWritten) {
  using Change = std::function<void(DpcTuning&)>;
  struct Case {
    std::string name;
    Change change;
    std::string message;  // a trailing dump is checked separately
    bool head_written;    // word 0 and words 2 to 4
  };
  const Case cases[] = {
      {"no dynamic", [](DpcTuning& t) { t.clear_dynamic_param(); }, "Tuning data doesn't have region info.", false},
      {"no static", [](DpcTuning& t) { t.clear_static_param(); }, "Tuning data doesn't have static info.", false},
      {"4 predespeckle", [](DpcTuning& t) { t.mutable_dynamic_param()->mutable_predespeckle_main_thresholds()->RemoveLast(); },
       "dpc size is wrong: ", true},
      {"6 direction", [](DpcTuning& t) { t.mutable_dynamic_param()->add_direction_effective_thresholds(0.5f); },
       "dpc size is wrong: ", true},
      {"empty dir base", [](DpcTuning& t) { t.mutable_dynamic_param()->clear_dir_base_thresholds(); },
       "dpc size is wrong: ", true},
      {"6 rb scales", [](DpcTuning& t) { t.mutable_dynamic_param()->add_omni_tol_var_rb_scales(0.5f); },
       "dpc size is wrong: ", true},
  };
  for (const Case& c : cases) {
    DpcTuning m = DpcMessage();
    c.change(m);
    auto block = MakeBlock(m);
    auto out = PatternFilled<DpcOut>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateDpc", [&] { s = TranslateDpc(*block, kDpcInput, out); })) << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    std::vector<BitField> written = InputFields();
    if (c.head_written) {
      // The dump of the dynamic part follows the text.
      EXPECT_EQ(std::string(s.message()), c.message + m.dynamic_param().DebugString()) << c.name;
      // Pins one literal piece of the dump, since the comparison above would also hold if the dump
      // were empty.
      EXPECT_NE(std::string(s.message()).find("contrast_diff_factor: 0.251969"), std::string::npos) << c.name;
      EXPECT_EQ(out.Get(DpcOut::kContrastDiff[1]), 32u) << c.name;
      EXPECT_EQ(out.Get(DpcOut::kMaxMaskLevel), 2u) << c.name;
      written.insert(written.end(), {DpcOut::kContrastDiff[0], DpcOut::kContrastDiff[1], DpcOut::kMaxMaskLevel});
    } else {
      EXPECT_EQ(s.message(), c.message) << c.name;
      // The same set as InputFields without the two bypass bits, so a new input field has to be
      // added in both places.
      written = {DpcOut::kPixelOrder, BitField::InWord(1, 4, 4), BitField::InWord(1, 8, 8), BitField::InWord(1, 12, 12),
                 BitField::InWord(5, 0, 0), BitField::InWord(6, 16, 21), BitField::InWord(7, 0, 13),
                 BitField::InWord(8, 16, 16), BitField::InWord(8, 20, 20), DpcOut::kWidth[0], DpcOut::kWidth[1],
                 DpcOut::kHeight[0], DpcOut::kHeight[1], DpcOut::kSensorKind};
    }
    // With just the rb scales too long, the six correct lists aren't stored either: the lengths
    // have to be checked before the first threshold is written.
    EXPECT_TRUE(UnnamedBitsKept(out, written)) << c.name;  // words 9 to 26 untouched
  }
  auto other = MakeBlock(kestcam::brindlecove::BlcTuning());
  auto out = PatternFilled<DpcOut>();
  EXPECT_EQ(TranslateDpc(*other, kDpcInput, out).message(), "Invalid TuningBlock!");
  EXPECT_EQ(out.Get(DpcOut::kWidth[0]), 4000u);  // the input's fields come first
  // Word 0 holds the bypass bits, which a wrong block type must not reach.
  EXPECT_EQ(out.words[0], kPattern);
}

TEST(DpcRegister, StrengthsFromOneThreshold) {
  struct Case {
    float t;
    uint64_t want[6];
  };
  // Strength 1 grows with the threshold as 21 x t; the other five shrink as their value at 0 times
  // 1 - t. At t = 0.5 the fourth is 4915 x 0.5 = 2457.5, rounded to 2458, and the first is exactly
  // 19.
  const Case cases[] = {
      {0.0f, {38, 0, 6554, 4915, 19, 32}},
      {0.5f, {19, 11, 3277, 2458, 10, 16}},  // halves away from zero: 10.5 -> 11, 9.5 -> 10
      {1.0f, {0, 21, 0, 0, 0, 0}},
      {-1.0f, {38, 0, 6554, 4915, 19, 32}},  // clamped to the full scale
      {2.0f, {0, 21, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DpcTuning m = DpcMessage();
    m.mutable_dynamic_param()->set_v9aa_dpc_threshold(c.t);
    auto block = MakeBlock(m);
    auto reg = PatternFilled<DpcConfigValue>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateDpc", [&] { s = TranslateDpc(*block, kDpcInput, &reg); }));
    ASSERT_TRUE(s.ok()) << s.message();
    std::vector<BitField> fields = {DpcConfigValue::kEnable, DpcConfigValue::kPixelOrder};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(reg.Get(DpcConfigValue::kStrength[i]), c.want[i]) << "t " << c.t << " strength " << i;
      fields.push_back(DpcConfigValue::kStrength[i]);
    }
    EXPECT_EQ(reg.Get(DpcConfigValue::kEnable), 1u);
    EXPECT_EQ(reg.Get(DpcConfigValue::kPixelOrder), 2u);  // GBRG in v9aa order
    EXPECT_TRUE(UnnamedBitsKept(reg, fields));
  }
}

// Missing parts are reported static first here, the reverse of the record path. The pixel order is
// exempt from the pattern check because it may already be set when a check fails; the enable bit
// and the strengths must not be.
TEST(DpcRegister, FailuresAndTheSwitchedOffFrame) {
  struct Case {
    std::string name;
    std::function<void(DpcTuning&)> change;
    int width, height;
    std::string message;
  };
  const Case cases[] = {
      {"no static", [](DpcTuning& t) { t.clear_static_param(); }, 4000, 3000,
       "DpcTuning proto doesn't have static param!"},
      {"no dynamic", [](DpcTuning& t) { t.clear_dynamic_param(); }, 4000, 3000,
       "DpcTuning proto doesn't have dynamic param!"},
      {"neither: static first", [](DpcTuning& t) { t.Clear(); }, 4000, 3000,
       "DpcTuning proto doesn't have static param!"},
      {"width 0", [](DpcTuning&) {}, 0, 3000, "bayer_width or bayer_height is not positive!"},
      {"height -1", [](DpcTuning&) {}, 4000, -1, "bayer_width or bayer_height is not positive!"},
  };
  for (const Case& c : cases) {
    DpcTuning m = DpcMessage();
    c.change(m);
    auto block = MakeBlock(m);
    auto reg = PatternFilled<DpcConfigValue>();
    DpcInput in = kDpcInput;
    in.bayer_width = c.width;
    in.bayer_height = c.height;
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateDpc", [&] { s = TranslateDpc(*block, in, &reg); })) << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(reg, {DpcConfigValue::kPixelOrder})) << c.name;
  }
  // The register path takes a pointer and answers null with an error status instead of writing;
  // the cast gives the null the type of that overload.
  auto block = MakeBlock(DpcMessage());
  EXPECT_EQ(TranslateDpc(*block, kDpcInput, static_cast<DpcConfigValue*>(nullptr)).message(),
            "V9AA algo params is null.");
  auto other = MakeBlock(kestcam::brindlecove::BlcTuning());
  auto reg = PatternFilled<DpcConfigValue>();
  EXPECT_EQ(TranslateDpc(*other, kDpcInput, &reg).message(), "Invalid TuningBlock!");

  // This frame also has a block of the wrong type and a width of 0. Neither is reported, so mode 0
  // returns ahead of both checks, after writing the pixel order and clearing enable.
  DpcInput off = kDpcInput;
  off.dpc_mode = 0;
  off.bayer_width = 0;
  reg = PatternFilled<DpcConfigValue>();
  ASSERT_TRUE(TranslateDpc(*other, off, &reg).ok());
  EXPECT_EQ(reg.Get(DpcConfigValue::kEnable), 0u);
  EXPECT_EQ(reg.Get(DpcConfigValue::kPixelOrder), 2u);
  EXPECT_TRUE(UnnamedBitsKept(reg, {DpcConfigValue::kEnable, DpcConfigValue::kPixelOrder}));
}

// The defaults are translated first and constants are laid over them afterwards; in the other
// order the translated pixel order would replace part of the constant. The strengths equal those
// of threshold 0 in the test above and must survive the constants.
TEST(DpcDefaults, RegisterStrengthsThenConstantBits) {
  auto reg = PatternFilled<DpcConfigValue>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultDpc", [&] { s = GetDefaultDpc(&reg); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(reg.Get(DpcConfigValue::kEnable), 1u);
  const uint64_t strengths[6] = {38, 0, 6554, 4915, 19, 32};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(reg.Get(DpcConfigValue::kStrength[i]), strengths[i]) << i;
  // Bits 1 to 49 are the constant: the RGGB pixel order 0 becomes 3.
  EXPECT_EQ(reg.Get(DpcConfigValue::kPixelOrder), 3u);
  // Bit n of this value is register bit n + 1. Its bits 17, 29, 42 and 44 are therefore the
  // register bits 18, 30, 43 and 45 tested next, and the closing 6 sets register bits 2 and 3.
  EXPECT_EQ(reg.Get(BitField::Bits(1, 49)), 0x140020020006u);
  for (uint32_t bit : {18u, 30u, 43u, 45u}) EXPECT_EQ(reg.Get(BitField::Bits(bit, bit)), 1u) << bit;
  // Counted from bit 106, 0x7800 has its bits 11 to 14 set, which are register bits 117 to 120, as
  // the next line confirms.
  EXPECT_EQ(reg.Get(BitField::Bits(106, 127)), 0x7800u);
  EXPECT_EQ(reg.Get(BitField::Bits(117, 120)), 0xFu);
  EXPECT_EQ(reg.Get(BitField::Bits(128, 137)), 0x3F0u);
  EXPECT_TRUE(UnnamedBitsKept(reg, {BitField::Bits(0, 137)}));
  EXPECT_EQ(GetDefaultDpc(static_cast<DpcConfigValue*>(nullptr)).message(), "Output is null pointer!");
}

// Success already shows that the default lists have five entries each, as a wrong length is
// refused. The pixel order reads 1 here, while the register's translated code for the default
// order is 0, before its constant replaces it.
TEST(DpcDefaults, PipelineRecordFromTheDefaultMessage) {
  auto out = PatternFilled<DpcOut>();
  auto fixed = PatternFilled<DpcIppFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultDpc", [&] { s = GetDefaultDpc(out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(DpcOut::kBypass), 0u);
  EXPECT_EQ(out.Get(DpcOut::kPixelOrder), 1u);
  EXPECT_EQ(out.Get(DpcOut::kWidth[0]), 4032u);
  EXPECT_EQ(out.Get(DpcOut::kHeight[0]), 3024u);
  EXPECT_EQ(out.Get(DpcOut::kContrastDiff[0]), 32u);
  EXPECT_EQ(out.Get(DpcOut::Pair14(DpcOut::kPredespeckle, 0)), 480u);     // 0.029299 x 16383
  EXPECT_EQ(out.Get(DpcOut::DirectionEffective(4)), 240u);           // 0.941176 x 255
  EXPECT_EQ(out.Get(DpcOut::Scale7(DpcOut::kTolVarGreen, 0)), 24u);       // 24 / 127
  EXPECT_EQ(out.Get(DpcOut::Scale7(DpcOut::kTolVarRb, 4)), 40u);          // 40 / 127
  EXPECT_EQ(out.Get(DpcOut::Pair14(DpcOut::kDirBase, 1)), 160u);          // 0.009766 x 16383
  EXPECT_TRUE(UnnamedBitsKept(out, DpcAllFields()));
}

// The fixed record as published, word by word, over the 0xA5A5A5A5 pattern.
constexpr uint32_t kDpcFixedWords[] = {
    0x88988FA0u, 0xA5A5A5A2u, 0xA43AA58Fu, 0xA43FA43Cu, 0xA44BA445u, 0xA5A5A5A4u,
    0xA5A540A5u, 0xA5A5A5A4u, 0xA5A5A5A4u, 0xA5A5A5A4u, 0xA5A5A5A5u, 0xA5A5A5A4u,
    0xAFFF8FDCu, 0xA5A7A800u, 0xA5A48000u, 0x00008000u, 0xA5A5A5A5u, 0xA5A59494u,
    0xA5A5A5A5u, 0xA5AAA5A5u, 0x45A5A720u, 0x8000A5A4u, 0xA5A5A4A4u, 0x06423C24u,
    0xA5A5A5A5u, 0xA580817Cu, 0xA5A5A5A8u, 0xA5A5A5A5u, 0xA5A5A5A2u, 0xA510A5A5u,
    0xA5A5A4A0u, 0xA5A88100u, 0x8000B818u, 0x802C8020u, 0x80508038u, 0xA5A58080u,
    0x80148010u, 0x8028801Cu, 0xA5A58040u,
};

// Compares whole words first, then gives some as numbers. Word 23 is read in full, 0x06423C24 =
// 105004068, while word 32, 0x8000B818, yields its low 13 bits, 0x1818 = 6168.
TEST(DpcDefaults, FixedRecordHoldsItsPublishedWords) {
  auto out = PatternFilled<DpcOut>();
  auto fixed = PatternFilled<DpcIppFixedOutput>();
  ASSERT_TRUE(GetDefaultDpc(out, fixed).ok());
  EXPECT_TRUE(translators::testing::RecordWordsAre(fixed, kDpcFixedWords));
  EXPECT_EQ(fixed.words[23], 105004068u);
  EXPECT_EQ(fixed.Get(BitField::InWord(32, 0, 12)), 6168u);
  EXPECT_EQ(fixed.Get(BitField::InWord(38, 0, 13)), 64u);
}

}  // namespace
}  // namespace cadmo
