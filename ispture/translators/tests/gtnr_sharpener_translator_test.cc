// The sharpener after temporal noise reduction: packing, the tone-mapping
// adaptation of its noise model, and the defaults.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/gtnr_sharpener_translator.h"
#include "ispture/translators/testing/fixed_record_checks.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_sharpener_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::GtnrSharpenerTuning;
using translators::testing::kBytePattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using S = GtnrSharpenerOutput;
using SharpenerField = cadmo_registers::BitField;

// Uses EXPECT_TRUE because gtest's ASSERT macros return no value and can't stand in a function
// that returns a message. After a parse failure the caller goes on with what t holds.
GtnrSharpenerTuning ParseSharpenerTuning(const std::string& text) {
  GtnrSharpenerTuning t;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &t)) << text;
  return t;
}

// List("a", 2, "8") gives "a: [8, 8] " with one trailing space. The lambda that cuts a list out of
// the tuning text in the failure test counts on this spacing, so both must change together.
std::string List(const std::string& name, int count, const std::string& value) {
  std::string s = name + ": [";
  for (int i = 0; i < count; ++i) s += (i ? ", " : "") + value;
  return s + "] ";
}

// Nodes of 0.25 (packed 256): adaptation to a flat curve keeps most of them.
std::string Tuning(int ink = 0, float soft = 0.0625f, int level2_nodes = 9, int strengths = 3) {
  // Curve specs are in packed units, the noise tables are fractions of 1023. Levels 1 and 3 of the
  // noise table open with 1.0 and -0.1 to reach both ends of the 10-bit range. level2_nodes and
  // strengths let a caller make a list of the wrong length.
  return "enable: true static_param { enable_low_power: true select_ink_mode_disable_soft_clip: " +
         std::to_string(ink) + " } dynamic_param { soft_clip_strength: " + std::to_string(soft) + " " +
         List("curve_lut_spec_l1", 5, "8") + List("curve_lut_spec_l2", 5, "40.5") + List("curve_lut_spec_l3", 5, "2000") +
         "noise_model_lut_level_1_y: [1.0, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25] " +
         List("noise_model_lut_level_2_y", level2_nodes, "0.25") +
         "noise_model_lut_level_3_y: [-0.1, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25] " +
         List("noise_model_luma_strengths", strengths, "0.5") + List("noise_model_radial_gain_lut_level_1", 9, "0.3") +
         List("noise_model_radial_gain_lut_level_2", 9, "0.3") + List("noise_model_radial_gain_lut_level_3", 9, "0.3") +
         List("radial_sharpening_gain_lut_level_1", 9, "0.75") + List("radial_sharpening_gain_lut_level_2", 9, "0.75") +
         List("radial_sharpening_gain_lut_level_3", 9, "0.75") + "}";
}

// A flat curve. The adaptation accepts 257 points; tests pass 256 and 258 to have them refused.
std::vector<float> SharpenerCurve(float gain, int size = 257) { return std::vector<float>(size, gain); }

// What is in the record once the curve specs are packed and before the noise tables are checked.
// The failure test uses it to show that a rejected noise table leaves the other bits at the fill
// pattern.
std::vector<SharpenerField> CurveAndSoftClipFields() {
  std::vector<SharpenerField> f = {S::kBypass,          S::kLowPower,          S::kInkMode,
                                   S::kSoftClipEnable,  S::kSoftClipStrength0, S::kSoftClipStrength1,
                                   S::kSoftClipConstant};
  for (int n = 0; n < 15; ++n) f.push_back(S::CurveLutSpec(n));
  return f;
}

// The list must match what the translator writes: a missing field makes UnnamedBitsKept fail, and
// a surplus one hides stray writes to its bits.
std::vector<SharpenerField> SharpenerAllFields() {
  std::vector<SharpenerField> f = CurveAndSoftClipFields();
  // 27 nodes are three levels of nine: node k of a level has index level * 9 + k, so 0, 9 and 18
  // open the levels.
  for (int n = 0; n < 27; ++n) {
    f.insert(f.end(), {S::NoiseModelLut(n), S::RadialSharpeningGainLut(n), S::NoiseModelRadialGainLut(n)});
  }
  for (int n = 0; n < 3; ++n) f.push_back(S::NoiseModelLumaStrength(n));
  return f;
}

// Looks at raw bytes because Set and Get share a field's offset and would agree with each other
// even if that offset were wrong.
TEST(GtnrSharpener, FieldsLandAtTheirByteOffsets) {
  // Every 10-bit field read straight from the bytes, little-endian.
  S out;
  // Bits 10-15 of the word are the top six bits of byte 15, giving 0xFC; bits 16-19 are the low
  // four of byte 16, giving 0x0F.
  out.Set(S::CurveLutSpec(4), 0x3FF);  // word at byte 14, bits 10-19
  EXPECT_EQ(out.bytes[15], 0xFCu);
  EXPECT_EQ(out.bytes[16], 0x0Fu);
  // Bit 11 of the word is bit 3 of byte 31, hence 0x08. Bit 10 is a gap between nodes 0 and 1.
  out.Set(S::NoiseModelLut(1), 1);  // byte 30, bit 11
  EXPECT_EQ(out.bytes[31], 0x08u);
  out.Set(S::NoiseModelLut(2), 1);  // byte 30, bit 21
  EXPECT_EQ(out.bytes[32], 0x20u);
  out.Set(S::NoiseModelRadialGainLut(26), 0x3FF);  // byte 138, bits 20-29
  EXPECT_EQ(out.bytes[140], 0xF0u);
  EXPECT_EQ(out.bytes[141], 0x3Fu);
}

TEST(GtnrSharpener, SoftClipInkModeAndPacking) {
  struct Case {
    int ink;
    float soft;
    uint64_t enable, ink_byte, s0, s1;
  };
  // 0.1 x 192 = 19.2 is limited to 16.
  for (const Case& c : std::vector<Case>{
           {0, 0.0625f, 1, 0, 6, 12}, {0, 0.1f, 1, 0, 10, 16}, {0, 0, 1, 0, 0, 0}, {3, 0.0625f, 0, 3, 6, 12},
           {0x1FF, 0.0625f, 0, 0xFF, 6, 12}}) {
    auto block = MakeBlock(ParseSharpenerTuning(Tuning(c.ink, c.soft)));
    auto out = PatternFilled<S>();
    ASSERT_TRUE(TranslateGtnrSharpener(*block, SharpenerCurve(1.0f), out).ok()) << c.ink << " " << c.soft;
    EXPECT_EQ(out.Get(S::kSoftClipEnable), c.enable);
    EXPECT_EQ(out.bytes[5], c.ink_byte);
    EXPECT_EQ(out.Get(S::kSoftClipStrength0), c.s0) << c.soft;
    EXPECT_EQ(out.Get(S::kSoftClipStrength1), c.s1) << c.soft;
    // Bits 15 and 25 set, 11-14, 16-24 and 26-30 clear, bit 31 kept.
    EXPECT_EQ(out.Get(S::kSoftClipConstant), (1u << 4) | (1u << 14));
    // Byte 9 bit 7 is bit 31 of the word at byte 6, the one bit there that the soft clip fields
    // leave alone.
    EXPECT_EQ(out.bytes[9] & 0x80, kBytePattern & 0x80);
    EXPECT_EQ(out.Get(S::kLowPower), 1u);
    EXPECT_EQ(out.Get(S::kBypass), 0u);
    EXPECT_TRUE(UnnamedBitsKept(out, SharpenerAllFields()));
  }
}

// The curve's length is checked after the tables are packed. Failing there leaves the nodes as
// they were before a curve could change them, so plain packing can be checked here.
TEST(GtnrSharpener, ACurveOf256FailsLastWithEveryTableUnadapted) {
  auto block = MakeBlock(ParseSharpenerTuning(Tuning()));
  auto out = PatternFilled<S>();
  EXPECT_EQ(TranslateGtnrSharpener(*block, SharpenerCurve(1.0f, 256), out),
            InvalidArgumentError("Input GTM gain LUT size is wrong."));
  // Curve values are rounded and limited; the others are x 1023: 1.0, 0.25 and
  // -0.1 pack as 1023, 256 and 0.
  const std::vector<uint64_t> curves = {8, 41, 1023};
  // n / 5 picks the level, as each level has five equal nodes: 0-4 hold 8, 5-9 hold 41, 10-14 hold
  // 1023.
  for (int n = 0; n < 15; ++n) EXPECT_EQ(out.Get(S::CurveLutSpec(n)), curves[n / 5]) << n;
  EXPECT_EQ(out.Get(S::NoiseModelLut(0)), 1023u);
  EXPECT_EQ(out.Get(S::NoiseModelLut(9)), 256u);
  EXPECT_EQ(out.Get(S::NoiseModelLut(18)), 0u);
  for (int n : {1, 8, 10, 26}) EXPECT_EQ(out.Get(S::NoiseModelLut(n)), 256u) << n;
  for (int n = 0; n < 27; ++n) {
    // 0.3 x 1023 = 306.9 rounds to 307, 0.75 x 1023 = 767.25 to 767, and the 0.5 strengths below,
    // 511.5, go up to 512.
    EXPECT_EQ(out.Get(S::NoiseModelRadialGainLut(n)), 307u) << n;
    EXPECT_EQ(out.Get(S::RadialSharpeningGainLut(n)), 767u) << n;
  }
  for (int n = 0; n < 3; ++n) EXPECT_EQ(out.Get(S::NoiseModelLumaStrength(n)), 512u);
  EXPECT_TRUE(UnnamedBitsKept(out, SharpenerAllFields()));
}

// The four rows marked true fail after the soft clip and curve specs are packed; for the others
// the test compares the status alone.
TEST(GtnrSharpener, EveryFailureInItsOrder) {
  struct Case {
    std::string name, tuning;
    std::vector<float> curve;
    std::string message;
    bool curve_fields_written;
  };
  const std::string base = Tuning();
  auto without = [&](const std::string& field) {
    std::string t = base;
    const size_t at = t.find(field + ": [");
    // The + 2 takes in the closing bracket and the space after it. The field then parses with no
    // elements, which gives the 0 in sizes such as 9 9 0.
    t.erase(at, t.find(']', at) + 2 - at);
    return t;
  };
  const std::vector<Case> cases = {
      {"no dynamic part", "static_param {}", SharpenerCurve(1), "Tuning data doesn't have region info.", false},
      {"no static part", "dynamic_param {}", SharpenerCurve(1), "Tuning data doesn't have static info.", false},
      {"empty curve", base, {}, "Input GTM gain LUT is null.", false},
      {"short curve spec", without("curve_lut_spec_l2"), SharpenerCurve(1), "Curve lut spec lengths are wrong.", false},
      {"noise 9 8 9", Tuning(0, 0.0625f, 8), SharpenerCurve(1), "Noise model size is wrong: 9 8 9", true},
      {"two strengths", Tuning(0, 0.0625f, 9, 2), SharpenerCurve(1), "Noise model strength control number is wrong: 2",
       true},
      {"no radial noise", without("noise_model_radial_gain_lut_level_3"), SharpenerCurve(1),
       "Noise model radial gain size is wrong: 9 9 0", true},
      {"no radial sharpening", without("radial_sharpening_gain_lut_level_1"), SharpenerCurve(1),
       "Radial control LUT size is wrong: 0 9 9", true},
  };
  for (const Case& c : cases) {
    auto block = MakeBlock(ParseSharpenerTuning(c.tuning));
    auto out = PatternFilled<S>();
    EXPECT_EQ(TranslateGtnrSharpener(*block, c.curve, out), InvalidArgumentError(c.message)) << c.name;
    if (c.curve_fields_written) {
      // From the base tuning: 0.0625 x 192 = 12. Node 14 is the last curve spec, so finding it
      // written shows that packing reached the end of the specs.
      EXPECT_EQ(out.Get(S::kSoftClipStrength1), 12u) << c.name;
      EXPECT_EQ(out.Get(S::CurveLutSpec(14)), 1023u) << c.name;
    }
  }
  // Noise 9 8 9 writes nothing past the soft clip.
  auto block = MakeBlock(ParseSharpenerTuning(Tuning(0, 0.0625f, 8)));
  auto out = PatternFilled<S>();
  EXPECT_FALSE(TranslateGtnrSharpener(*block, SharpenerCurve(1), out).ok());
  // Level 1 has the right nine nodes but must stay unwritten too: the three sizes are checked
  // before a node is packed.
  EXPECT_TRUE(UnnamedBitsKept(out, CurveAndSoftClipFields()));
  auto blc = MakeBlock(kestcam::brindlecove::BlcTuning());
  EXPECT_EQ(TranslateGtnrSharpener(*blc, SharpenerCurve(1), out), InvalidArgumentError("Invalid TuningBlock!"));
  // The scope has to close on an early return as well, so this runs a call that fails.
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnrSharpener",
                                  [&] { EXPECT_FALSE(TranslateGtnrSharpener(*blc, SharpenerCurve(1), out).ok()); }));
}

// The three levels get the same nine packed values, so one expected list serves them all. values
// needs nine entries, as it is indexed without a check.
S WithLevels(const std::vector<uint64_t>& values) {
  auto out = PatternFilled<S>();
  for (int level = 0; level < 3; ++level) {
    for (int k = 0; k < 9; ++k) out.Set(S::NoiseModelLut(level * 9 + k), values[k]);
  }
  return out;
}

std::vector<uint64_t> Level(const S& out, int level) {
  std::vector<uint64_t> v;
  for (int k = 0; k < 9; ++k) v.push_back(out.Get(S::NoiseModelLut(level * 9 + k)));
  return v;
}

// Runs the adaptation alone, on packed nodes. Node 0 keeps its value in each row. With a curve of
// ones, r just below 1 turns 199 into 198: the product is cut to an integer, not rounded. Node 5
// has r exactly 1 and keeps 249.
TEST(GtnrSharpener, NoiseModelFollowsTheToneCurve) {
  const std::vector<uint64_t> levels = {136, 199, 234, 252, 256, 249, 237, 200, 133};
  struct Case {
    std::string name;
    std::vector<float> curve;
    std::vector<uint64_t> want;
  };
  std::vector<float> huge = SharpenerCurve(65535.0f);
  const std::vector<Case> cases = {
      // z = x: r just below 1 (the 1e-8 term) for nodes 1 to 4, exactly 1 above.
      {"ones", SharpenerCurve(1.0f), {136, 198, 233, 251, 255, 249, 237, 200, 133}},
      {"twos", SharpenerCurve(2.0f), {136, 333, 421, 471, 499, 507, 506, 494, 478}},
      // Nodes 6 to 8 lie above the curve's reach: z = 0.5 there.
      {"halves", SharpenerCurve(0.5f), {136, 103, 122, 127, 121, 102, 253, 356, 478}},
      // Gains below 0 count as 0: nothing reaches any node, r is huge.
      {"negative", SharpenerCurve(-1.0f), {136, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023}},
  };
  for (const Case& c : cases) {
    S out = WithLevels(levels);
    ASSERT_TRUE(AdaptNoiseModelFromGtm(c.curve, out).ok()) << c.name;
    for (int level = 0; level < 3; ++level) EXPECT_EQ(Level(out, level), c.want) << c.name << " level " << level;
    // Bit 10 and bits 31 of the first word, bits 30-31 of the others are kept.
    std::vector<SharpenerField> fields;
    for (int n = 0; n < 27; ++n) fields.push_back(S::NoiseModelLut(n));
    EXPECT_TRUE(UnnamedBitsKept(out, fields)) << c.name;
  }
  // Gain 4 gives r = 4 on flat nodes of 300: 1200 is written as 1023.
  S flat = WithLevels(std::vector<uint64_t>(9, 300));
  // On a flat table interpolation gives 300 wherever it reads, which leaves r as the sole factor.
  // Node 0 stays at 300 because it isn't scaled.
  ASSERT_TRUE(AdaptNoiseModelFromGtm(SharpenerCurve(4.0f), flat).ok());
  EXPECT_EQ(Level(flat, 1), std::vector<uint64_t>({300, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023}));
  // Above 65535 counts as 65535.
  S a = WithLevels(levels), b = WithLevels(levels);
  std::vector<float> beyond = SharpenerCurve(1e9f);
  ASSERT_TRUE(AdaptNoiseModelFromGtm(huge, a).ok());
  ASSERT_TRUE(AdaptNoiseModelFromGtm(beyond, b).ok());
  EXPECT_EQ(a.bytes, b.bytes);
  S untouched = WithLevels(levels);
  // One point too many is refused like one too few, and before a node is changed, as the byte
  // comparison below confirms.
  EXPECT_EQ(AdaptNoiseModelFromGtm(SharpenerCurve(1.0f, 258), untouched),
            InvalidArgumentError("Input GTM gain LUT size is wrong."));
  EXPECT_EQ(untouched.bytes, WithLevels(levels).bytes);
}

TEST(GtnrSharpener, Defaults) {
  auto out = PatternFilled<S>();
  auto fixed = PatternFilled<GtnrSharpenerFixedOutput>();
  EXPECT_TRUE(ScopeOpensAndCloses("GetDefaultGtnrSharpener", [&] { ASSERT_TRUE(GetDefaultGtnrSharpener(out, fixed).ok()); }));
  EXPECT_EQ(out.Get(S::kBypass), 0u);
  EXPECT_EQ(out.Get(S::kLowPower), 0u);
  EXPECT_EQ(out.Get(S::kInkMode), 0u);
  // Reads 31 bits from bit 48, which is byte 6, in one go: enable at bit 0, the strengths from
  // bits 1 and 6, and the constant bits 15 and 25.
  EXPECT_EQ(out.Get(SharpenerField{48, 31}), 1u | 6u << 1 | 12u << 6 | 1u << 15 | 1u << 25);
  const std::vector<uint64_t> curves = {8, 31, 64, 128, 62, 6, 41, 64, 128, 61, 6, 41, 64, 128, 62};
  for (int n = 0; n < 15; ++n) EXPECT_EQ(out.Get(S::CurveLutSpec(n)), curves[n]) << n;
  // The defaults take no tone curve, so these nodes are stored as they stand. The first level is
  // the table that the tone curve test adapts.
  const std::vector<std::vector<uint64_t>> noise = {{136, 199, 234, 252, 256, 249, 237, 200, 133},
                                                    {88, 170, 225, 251, 256, 240, 203, 172, 88},
                                                    {91, 168, 224, 251, 256, 239, 195, 132, 91}};
  const std::vector<std::vector<uint64_t>> radial = {{256, 273, 288, 302, 316, 316, 316, 316, 316},
                                                     {256, 275, 285, 295, 304, 304, 304, 304, 304},
                                                     {256, 266, 277, 282, 287, 287, 287, 287, 287}};
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(Level(out, level), noise[level]);
    EXPECT_EQ(out.Get(S::NoiseModelLumaStrength(level)), 64u);
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(out.Get(S::NoiseModelRadialGainLut(level * 9 + k)), radial[level][k]);
      EXPECT_EQ(out.Get(S::RadialSharpeningGainLut(level * 9 + k)), 256u);
    }
  }
  EXPECT_TRUE(UnnamedBitsKept(out, SharpenerAllFields()));
  // Rows are word, lowest bit, highest bit, value, both bits included: {5, 13, 24, 512} is 512 in
  // bits 13-24 of word 5. Words 13 and 14 must hold written zeros, not the fill pattern.
  const translators::FixedField table[] = {
      {0, 0, 11, 256}, {1, 0, 10, 257}, {2, 0, 15, 16}, {3, 0, 0, 1},
      {4, 0, 7, 1}, {4, 8, 15, 66}, {4, 16, 22, 56},
      {5, 0, 11, 300}, {5, 13, 24, 512},
      {6, 0, 7, 44}, {6, 8, 15, 33}, {6, 16, 23, 3}, {6, 24, 31, 32},
      {7, 0, 7, 1}, {7, 8, 15, 194}, {7, 16, 22, 33},
      {8, 0, 11, 200}, {8, 13, 24, 512},
      {9, 0, 7, 44}, {9, 8, 15, 145}, {9, 16, 23, 1}, {9, 24, 31, 32},
      {10, 0, 7, 1}, {10, 8, 15, 194}, {10, 16, 22, 78},
      {11, 0, 11, 200}, {11, 13, 24, 512},
      {12, 0, 7, 44}, {12, 8, 15, 145}, {12, 16, 23, 1}, {12, 24, 31, 32},
      {13, 0, 23, 0}, {14, 0, 24, 0},
      {15, 0, 9, 256}, {15, 10, 19, 256}, {15, 20, 29, 256},
      {16, 0, 9, 256}, {16, 10, 19, 256}, {16, 20, 29, 256},
      {17, 0, 9, 256}, {17, 10, 19, 256}, {17, 20, 29, 256},
  };
  EXPECT_TRUE(translators::testing::FixedRecordMatches(fixed, table));
}

}  // namespace
}  // namespace cadmo
