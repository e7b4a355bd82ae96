// The noise-map stage of temporal noise reduction and its intensity tables.
#include <google/protobuf/text_format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/gtnr_online_translator.h"
#include "ispture/translators/testing/fixed_record_checks.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::GammaTuning;
using kestcam::brindlecove::GtnrTuning;
using kestcam::brindlecove::RgbYuvConversionTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using N = GtnrNmapOutput;

// Parses a text-format proto for the tests. The check is an EXPECT because ASSERT macros need a
// function returning void, so bad text is reported together with the text itself, and the caller
// still gets a message back and runs on with it.
template <typename T>
T ParseNmapMessage(const std::string& text) {
  T t;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &t)) << text;
  return t;
}

// The knot inputs go to the static part and the outputs to the dynamic part, in two separate
// loops. The lists may therefore differ in length, which the tests of bad lists rely on. An empty
// list never reaches its mutable_ call, so that part of the message stays unset.
GammaTuning NmapGamma(std::vector<float> x, std::vector<float> g) {
  GammaTuning t;
  for (float v : x) t.mutable_static_param()->add_gamma_x(v);
  for (float v : g) t.mutable_dynamic_param()->add_gamma_g(v);
  return t;
}

// Knots on the line y = x that do not start at 0: the gamma slope is 1 everywhere.
GammaTuning LinearGamma() { return NmapGamma({0.25f, 0.5f, 0.75f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}); }

// Fills the four channel lists row by row, so node (x, y) lands at index y * width + x. The gain
// function gets the channel first: 0 for r, 1 for gr, 2 for gb and 3 for b. Tests that need a
// damaged table truncate one list afterwards, while width and height keep their values.
kestcam::LscTables NmapTables(int width, int height, const std::function<float(int, int, int)>& gain) {
  kestcam::LscTables t;
  t.set_width(width);
  t.set_height(height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      t.add_lsc_grid_gain_r(gain(0, x, y));
      t.add_lsc_grid_gain_gr(gain(1, x, y));
      t.add_lsc_grid_gain_gb(gain(2, x, y));
      t.add_lsc_grid_gain_b(gain(3, x, y));
    }
  }
  return t;
}

// A flat curve. The default of 256 entries is the length the translator accepts; 255 is passed to
// provoke the size error.
std::vector<float> NmapCurve(float gain, int size = 256) { return std::vector<float>(size, gain); }

// One frame's inputs: a 4032 x 3024 pyramid input, the full crop at ratio 1.
struct Frame {
  // Other tests edit this string in place: one replaces the first 12 characters, "enable: true",
  // and another searches for the 14 characters "radial_gain: 1". Keep that spelling and the
  // position of the first field, or those edits will corrupt the text or throw. The 32 gains match
  // the length that the size check demands.
  std::string tuning_text =
      "enable: true static_param { num_pyramid_levels: 5 } dynamic_param { noise_scale: 1.5 radial_gain: 1 "
      "noise_scale_gains: [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
      "1, 1, 1] }";
  // The identity is its own inverse and its rows sum to 1, so with this default the raw noise
  // coefficients equal the luma ones.
  cadmo_api::ColorCorrectionTransformParams ccm{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // The two middle gains differ on purpose: their mean, 1.25, is what the middle output channel
  // has to show, so picking one of them instead of averaging would be noticed.
  std::array<float, 4> wb = {2.0f, 1.0f, 1.5f, 1.25f};
  // 17 x 13 nodes is the size of the stage's own grid, so these tables need no halving.
  kestcam::LscTables lsc = NmapTables(17, 13, [](int, int, int) { return 1.0f; });
  GammaTuning gamma = LinearGamma();
  RgbYuvConversionTuning rgb2yuv =
      ParseNmapMessage<RgbYuvConversionTuning>("static_param { rgb2yuv_coefficients: [0.299, 0.587, 0.114] }");
  std::vector<float> gtm = NmapCurve(1.0f);
  GtnrNmapInput input;

  // Crop, output and pyramid input have the same size. The downscaling ratio is then 1 in both
  // directions and the shading crop covers the whole input, so a test that changes one of them
  // departs from a neutral case.
  Frame() {
    input.itsc_out_crop = GenericRect<int>::FromLtrb(0, 0, 4032, 3024);
    input.itsc_out_resolution = {4032, 3024};
    input.gp_input_resolution = {4032, 3024};
    input.noise_model = {1e-5, 0};
  }
  // Builds fresh tuning blocks from the current members on each call, so a test can change a
  // member between two runs and see the effect. The blocks are locals and the input holds raw
  // pointers to them, which is enough because the translation finishes before they go out of
  // scope.
  Status Run(N& out) {
    auto gtnr = MakeBlock(ParseNmapMessage<GtnrTuning>(tuning_text));
    auto gamma_block = MakeBlock(gamma);
    auto conversion = MakeBlock(rgb2yuv);
    // Working on a copy keeps pointers to the local blocks out of the stored input, where they
    // would dangle after the return.
    GtnrNmapInput in = input;
    // A matrix pointer set by the test is kept, and the member is used otherwise. The pointers
    // below are overwritten regardless, so a test for a null pointer has to build its own input
    // instead of calling Run.
    in.ccm = in.ccm == nullptr ? &ccm : in.ccm;
    in.wb = &wb;
    in.lsc_tables = &lsc;
    in.gamma = gamma_block.get();
    in.rgb2yuv = conversion.get();
    in.gtm_gain = gtm;
    return TranslateGtnr(*gtnr, in, out);
  }
};

// Reads a 13-bit field as two's complement: values from 4096 up stand for v - 8192. For example
// 8185 becomes -7, while 92 stays 92. The argument has to be below 8192, as a 13-bit field is.
int64_t Signed13(uint64_t v) { return v >= 4096 ? static_cast<int64_t>(v) - 8192 : static_cast<int64_t>(v); }

// Lists the fields that a full translation, and the defaults, may write. Passed to
// UnnamedBitsKept, the list makes a stray write to other bits show up against the pattern fill. A
// field added to the translator has to be added here as well.
std::vector<cadmo_registers::BitField> NamedFields() {
  std::vector<cadmo_registers::BitField> f = {N::kBypass, N::kNmapPyramidLevels, N::kGridSteps, N::kGridOffsets,
                                              N::kNoiseScale};
  // The three output channels have the same set of fields: white balance, both noise coefficients
  // and one shading gain per grid node.
  for (int c = 0; c < 3; ++c) {
    f.insert(f.end(), {N::WbGain(c), N::LumaNoiseCoef(c), N::RawNoiseCoef(c)});
    for (int i = 0; i < N::kShadingGridPoints; ++i) f.push_back(N::ShadingGain(c, i));
  }
  for (int n = 0; n < 2; ++n) f.insert(f.end(), {N::NoiseModelMantissa(n), N::NoiseModelExponent(n)});
  for (int i = 0; i < N::kIntensityEntries; ++i) f.push_back(N::IntensityLut(i));
  return f;
}

// A table entry packs two results into one word: the variance in bits 0 to 15 and the inverse tone
// curve in bits 16 to 23. The third helper reads what lies above them, which is expected to be 0.
uint64_t Variance(const N& out, int i) { return out.Get(N::IntensityLut(i)) & 0xFFFF; }
uint64_t Inverse(const N& out, int i) { return (out.Get(N::IntensityLut(i)) >> 16) & 0xFF; }
uint64_t Top(const N& out, int i) { return out.Get(N::IntensityLut(i)) >> 24; }

// One gain for 8 table entries: 32 gains span the 256 entries.
std::vector<float> UnitGains() { return std::vector<float>(32, 1.0f); }

// Overload for the intensity tables alone, without a Frame. It takes the gamma by reference and
// passes its address, so it cannot express a null gamma; the test for that calls the translator
// function directly.
Status NmapTables(const std::vector<float>& gains, const GammaTuning& gamma, const std::vector<float>& gtm, N& out) {
  return translators::WriteGtnrIntensityTables(gains, &gamma, gtm, out);
}

// With noise gain, gamma slope and tone-mapping gain all at 1, the variance is 1 in all 256
// entries. That leaves the inverse curve as the one part that varies, so its values can be checked
// on their own.
TEST(GtnrIntensityTables, UnitGainsAndALinearGammaGiveGainOneAndTheInverseCurveOfTheMeanGain) {
  auto out = PatternFilled<N>();
  ASSERT_TRUE(NmapTables(UnitGains(), LinearGamma(), NmapCurve(1.0f), out).ok());
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(Variance(out, i), 1u) << i;
    ASSERT_EQ(Top(out, i), 0u) << i;
  }
  // e = 0.5: the curve reaches 5.07 at code 1, 9.46 at 2 and 13.39 at 3, so the
  // inverse runs 0, 0.2, ... 1.0, 1.25, ... 2.0 (0 raised to 1), then 3 at 13.
  const std::vector<uint64_t> first = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Inverse(out, i), first[i]) << i;
  EXPECT_EQ(Inverse(out, 13), 3u);
  EXPECT_EQ(Inverse(out, 255), 255u);
  // The inverse of a rising curve must not fall, and this covers the entries between the spot
  // checks above.
  for (int i = 1; i < 256; ++i) EXPECT_GE(Inverse(out, i), Inverse(out, i - 1)) << i;
  // The field list holds just the intensity entries, because this function must leave the rest of
  // the record to the other steps of the translation.
  EXPECT_TRUE(UnnamedBitsKept(out, [] {
    std::vector<cadmo_registers::BitField> f;
    for (int i = 0; i < 256; ++i) f.push_back(N::IntensityLut(i));
    return f;
  }()));
}

// The variance is the square of the tone-mapping gain after limiting it to 1 to 16: 4 gives 16,
// 0.25 counts as 1 and gives 1, and 100 counts as 16 and gives 256. The inverse curve follows the
// same limited gain: e is 0.5 at gain 1 and falls to 0.125 at gain 4.
TEST(GtnrIntensityTables, ToneMappingGainsCountBetweenOneAndSixteen) {
  struct Case {
    float gtm;
    uint64_t variance;  // where D is 1
    uint64_t inverse13;  // 1 for e = 0.125 (the curve is at 13.8 by code 1), 3 for e = 0.5
  };
  for (const Case& c : std::vector<Case>{{1.0f, 1, 3}, {4.0f, 16, 1}, {0.25f, 1, 3}, {16.0f, 256, 1},
                                         {100.0f, 256, 1}}) {
    N out;
    ASSERT_TRUE(NmapTables(UnitGains(), LinearGamma(), NmapCurve(c.gtm), out).ok());
    EXPECT_EQ(Variance(out, 100), c.variance) << c.gtm;
    EXPECT_EQ(Inverse(out, 13), c.inverse13) << c.gtm;
  }
  // Per entry too: a gain of 0.5 at entry 200 counts as 1, 40 at entry 201 as 16.
  std::vector<float> gtm = NmapCurve(4.0f);
  // The two odd entries lie on opposite sides of the limits, and entry 199 next to them must keep
  // 4 squared. This shows that the limit acts on single entries and not on the curve's mean.
  gtm[200] = 0.5f;
  gtm[201] = 40.0f;
  N out;
  ASSERT_TRUE(NmapTables(UnitGains(), LinearGamma(), gtm, out).ok());
  EXPECT_EQ(Variance(out, 199), 16u);
  EXPECT_EQ(Variance(out, 200), 1u);
  EXPECT_EQ(Variance(out, 201), 256u);
}

TEST(GtnrIntensityTables, GammaSlopeAndTunableGains) {
  const std::vector<float> gtm = NmapCurve(16.0f);  // v = 16 D, so D shows in the variance
  struct Case {
    std::string name;
    GammaTuning gamma;
    // Pairs of table entry and expected variance; entries not named here are not checked.
    std::vector<std::pair<int, uint64_t>> want;
  };
  const std::vector<Case> cases = {
      // A first knot at 0 starts at x = 1 with output 0: D[1] = 0 (raised to 1);
      // D[2] = (153.6 / 127) / 2; D[0] = gamma_g[0].
      {"first knot at 0", NmapGamma({0, 0.5f, 1}, {0.2f, 0.6f, 1}), {{0, 10}, {1, 1}, {2, 94}}},
      {"first output 0", NmapGamma({0, 0.5f, 1}, {0, 0.6f, 1}), {{0, 256}, {1, 1}}},
      // Below 0.25 the gains stay; from 64 on D = curve / x, 2 at 64 and 255.33 / 255
      // at 255; D[0] = 0.5 / 0.25.
      {"bent curve", NmapGamma({0.25f, 1}, {0.5f, 1}), {{0, 1024}, {10, 256}, {64, 1024}, {255, 257}}},
  };
  for (const Case& c : cases) {
    N out;
    ASSERT_TRUE(NmapTables(UnitGains(), c.gamma, gtm, out).ok()) << c.name;
    for (auto [i, want] : c.want) EXPECT_EQ(Variance(out, i), want) << c.name << " entry " << i;
  }
  // Gains 1 + k / 8 at entries 8k: entry 4 is half way between the first two;
  // the last segment extrapolates past the last gain (entries 248 to 255 with 32
  // gains, t up to 1.875). Tone-mapping gain 16 shows the gain times 16, squared.
  std::vector<float> gains = UnitGains();
  // Gain k belongs to entry 8k, so the last one, 1 + 31 / 8 = 4.875, sits at entry 248. Entry 255
  // is 7 / 8 of a step beyond it: 4.875 + 0.875 x 0.125 = 4.984375. With the linear gamma the
  // slope is 1, and the variance shows these gains directly.
  for (int k = 1; k < 32; ++k) gains[k] = 1.0f + static_cast<float>(k) / 8.0f;
  N out;
  ASSERT_TRUE(NmapTables(gains, LinearGamma(), gtm, out).ok());
  EXPECT_EQ(Variance(out, 4), 289u);     // (16 x 1.0625)^2
  EXPECT_EQ(Variance(out, 12), 361u);    // (16 x 1.1875)^2
  EXPECT_EQ(Variance(out, 248), 6084u);  // (16 x 4.875)^2
  EXPECT_EQ(Variance(out, 255), 6360u);  // (16 x 4.984375)^2
  EXPECT_EQ(Variance(out, 0), 256u);     // D[0] is the gamma slope alone
}

// Knot positions are scaled to the 256-entry table and limited to its edges before a segment is
// drawn. Without the limit a segment could index outside the table, and its slope would change as
// well, so the expected values catch both effects.
TEST(GtnrIntensityTables, KnotsOutsideZeroToOneStayOnTheTable) {
  // Tone-mapping gain 16: the variance shows (16 D)^2, so D = 1 reads 256.
  const std::vector<float> gtm = NmapCurve(16.0f);
  // -0.5 and 2.0 end on the table's edges, 0 and 256: the segment from (0, 0) to
  // (256, 256) is the identity, so D = 1 everywhere but at 0, where the slope
  // 0 / -0.5 gives 0 (raised to 1). Unclamped, the segment would run from -128
  // to 512, past the 256-entry table, and give D[1] = 51.6.
  N out;
  ASSERT_TRUE(NmapTables(UnitGains(), NmapGamma({-0.5f, 2.0f}, {0, 1}), gtm, out).ok());
  EXPECT_EQ(Variance(out, 0), 1u);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(Variance(out, i), 256u) << i;
  // 3.0 ends the first segment at 256: from (128, 128) to (256, 230.4); the later
  // knots start at 256 and draw nothing. Below 128 the gains stay.
  ASSERT_TRUE(NmapTables(UnitGains(), NmapGamma({0.5f, 3.0f, 1.0f}, {0.5f, 0.9f, 1.0f}), gtm, out).ok());
  EXPECT_EQ(Variance(out, 100), 256u);
  EXPECT_EQ(Variance(out, 128), 256u);
  // The segment climbs 102.4 over 128 entries, or 0.8 per entry, so entry 192 is at 128 + 64 x 0.8
  // = 179.2. Then 16 x 179.2 / 192 = 14.93, and its square rounds to 223.
  EXPECT_EQ(Variance(out, 192), 223u);  // D = 179.2 / 192
  EXPECT_EQ(Variance(out, 255), 208u);  // D = 229.6 / 255
}

// The length checks have to come before the first write. Each case starts from a pattern-filled
// record and expects it back unchanged, together with the exact message.
TEST(GtnrIntensityTables, BadListsFailBeforeAnyWordIsWritten) {
  struct Case {
    std::string name;
    std::vector<float> gains;
    GammaTuning gamma;
    std::vector<float> gtm;
    std::string message;
  };
  // 257 is one more than the table holds. The 256-element copy lets one list be too long while the
  // other is within the limit, so the limit on outputs and the limit on inputs are tested
  // separately.
  std::vector<float> x257(257), g257(257);
  for (int i = 0; i < 257; ++i) x257[i] = g257[i] = static_cast<float>(i) / 256.0f;
  std::vector<float> x256(x257.begin(), x257.end() - 1);
  const std::vector<Case> cases = {
      {"empty tone curve", UnitGains(), LinearGamma(), {}, "Inputs contain nullptr!"},
      {"257 outputs", UnitGains(), NmapGamma(x256, g257), NmapCurve(1),
       "It is not expected to have larger gamma index: 257"},
      {"257 inputs", UnitGains(), NmapGamma(x257, x256), NmapCurve(1),
       "It is not expected to have larger gamma index: 257"},
      {"31 gains", std::vector<float>(31, 1.0f), LinearGamma(), NmapCurve(1),
       "Noise map input 'noise_scale_gains' has wrong size value: 31"},
      {"no outputs", UnitGains(), NmapGamma({0.5f}, {}), NmapCurve(1),
       "Noise map input 'gamma_g' has wrong size value: 0"},
      {"short inputs", UnitGains(), NmapGamma({0.5f}, {0.5f, 1}), NmapCurve(1),
       "Noise map input 'gamma_x' has wrong size value: 1"},
      {"short tone curve", UnitGains(), LinearGamma(), NmapCurve(1, 255),
       "Noise map input 'gtm_gain' has wrong size value: 255"},
  };
  for (const Case& c : cases) {
    auto out = PatternFilled<N>();
    const Status s = NmapTables(c.gains, c.gamma, c.gtm, out);
    EXPECT_EQ(s, InvalidArgumentError(c.message)) << c.name;
    // The empty field list means that no bit at all may differ from the pattern.
    EXPECT_TRUE(UnnamedBitsKept(out, {})) << c.name;
  }
  auto out = PatternFilled<N>();
  // Called directly because the helper above takes the gamma by reference and cannot pass null.
  EXPECT_EQ(translators::WriteGtnrIntensityTables(UnitGains(), nullptr, NmapCurve(1), out),
            InvalidArgumentError("Inputs contain nullptr!"));
}

// Gains and coefficients are stored with 8 fractional bits, so 1.0 reads 256 and the noise scale
// of 1.5 reads 384. The first run uses neutral inputs; the second changes the matrix alone to
// separate the luma coefficients from the raw ones.
TEST(GtnrNmap, ColourCoefficientsWhiteBalanceAndNoiseScale) {
  Frame f;
  auto out = PatternFilled<N>();
  ASSERT_TRUE(f.Run(out).ok());
  // 0.299^2, 0.587^2 and 0.114^2 times 256; the identity's row sums are 1.
  const std::vector<int64_t> want = {23, 88, 3};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Signed13(out.Get(N::LumaNoiseCoef(c))), want[c]) << c;
    EXPECT_EQ(Signed13(out.Get(N::RawNoiseCoef(c))), want[c]) << c;
  }
  EXPECT_EQ(out.Get(N::WbGain(0)), 512u);
  // The mean of the two middle gains, (1.0 + 1.5) / 2 = 1.25, times 256. The last channel is 320
  // as well, but from its own gain of 1.25.
  EXPECT_EQ(out.Get(N::WbGain(1)), 320u);
  EXPECT_EQ(out.Get(N::WbGain(2)), 320u);
  EXPECT_EQ(out.Get(N::kNoiseScale), 384u);
  EXPECT_EQ(out.Get(N::kBypass), 0u);
  // The tuning asks for 5 pyramid levels and the field holds 4.
  EXPECT_EQ(out.Get(N::kNmapPyramidLevels), 4u);
  EXPECT_TRUE(UnnamedBitsKept(out, NamedFields()));

  // A matrix whose inverse rows sum to 0.5 (twice the identity) halves the raw
  // coefficients; a negative entry gives a negative sum.
  f.ccm = {{2, 0, 0, 0, 2, 0, 0, 0, -2}};
  ASSERT_TRUE(f.Run(out).ok());
  EXPECT_EQ(Signed13(out.Get(N::LumaNoiseCoef(0))), 92);  // (0.598)^2 * 256
  // The raw coefficient is the luma one times the row sum of the inverse matrix, taken before
  // rounding: 0.3576 x 0.5 x 256 = 45.8, which rounds to 46.
  EXPECT_EQ(Signed13(out.Get(N::RawNoiseCoef(0))), 46);
  // The squared luma term loses the sign of the matrix entry, so the minus can come from the
  // inverse's row sum alone. The product is -6.65 and rounds to -7, which the field stores as
  // 8185.
  EXPECT_EQ(Signed13(out.Get(N::RawNoiseCoef(2))), -7);  // 0.0520 * -0.5 * 256
}

// The second row is twice the first, so the determinant is 0. The luma coefficients need just the
// matrix itself and are written before the inversion is tried, so a failed call leaves a partly
// filled record that callers must not use.
TEST(GtnrNmap, ASingularMatrixFailsAfterTheLumaCoefficients) {
  Frame f;
  f.ccm = {{1, 2, 3, 2, 4, 6, 0, 0, 1}};
  auto out = PatternFilled<N>();
  EXPECT_EQ(f.Run(out), InvalidArgumentError("Input CCM is NOT invertible!"));
  EXPECT_EQ(Signed13(out.Get(N::LumaNoiseCoef(0))), 376);  // (0.299^2 + (0.587 x 2)^2) x 256
  // These words belong to steps after the inversion and must still hold the pattern. Words 16 and
  // 272 are where the intensity and the shading tables begin.
  for (int w : {4, 8, 9, 10, 16, 272}) EXPECT_EQ(out.words[w], kPattern) << w;
}

// A factor of 2 is removed from the ratio before the step is derived, so ratios 1 and 2 share one
// step while 1.5 keeps its own. In the last case the crop is 4016 x 3012: across, 4016 / 2678 is
// just under 1.5 and the step is 3120; down, 3012 / 2008 is exactly 1.5 and it is 3121. The two
// axes are therefore computed independently.
TEST(GtnrNmap, GridStepsFollowTheResidualDownscaling) {
  struct Case {
    std::string name;
    GenericRect<int> crop;
    GenericSize<int> out;
    // Both words pack x into the low half and y into the high half: the steps in word 2, the
    // crop's left and top corner in word 3.
    uint32_t word2, word3;
  };
  const std::vector<Case> cases = {
      // Ratio 1.0 and 2.0 truncate 524288 / 252 and 393216 / 189 (2080.5).
      {"ratio 1", GenericRect<int>::FromLtrb(0, 0, 4032, 3024), {4032, 3024}, 2080u | 2080u << 16, 0},
      {"ratio 2", GenericRect<int>::FromLtrb(0, 0, 4032, 3024), {2016, 1512}, 2080u | 2080u << 16, 0},
      // Ratio 1.5: round(49152 x 16 / 252) = 3121, and the crop corner.
      {"ratio 1.5", GenericRect<int>::FromLtrb(0, 0, 4032, 3024), {2688, 2016}, 3121u | 3121u << 16, 0},
      {"ratio 1.5 off the corner", GenericRect<int>::FromLtrb(16, 12, 4032, 3024), {2678, 2008},
       3120u | 3121u << 16, 16u | 12u << 16},
  };
  for (const Case& c : cases) {
    Frame f;
    f.input.itsc_out_crop = c.crop;
    f.input.itsc_out_resolution = c.out;
    auto out = PatternFilled<N>();
    ASSERT_TRUE(f.Run(out).ok()) << c.name;
    // The words are compared whole although the record starts out pattern-filled, so leftovers in
    // either half would fail the check.
    EXPECT_EQ(out.words[2], c.word2) << c.name;
    EXPECT_EQ(out.words[3], c.word3) << c.name;
  }
}

// Shading gains have 12 fractional bits: 4096 is 1.0 and 8192 is 2.0. The two parts of the test
// cover the halving of a double-size table and the scaling by the tuning's radial gain.
TEST(GtnrNmap, ShadingGainsOnTheStageGrid) {
  // A 33 x 25 table is halved first: its odd nodes (5.0) must not show.
  Frame f;
  // Halving 33 x 25 to 17 x 13 must pick the even nodes. If neighbours were averaged in, the 5.0
  // nodes would push the result above 2.0.
  f.lsc = NmapTables(33, 25, [](int, int x, int y) { return x % 2 == 0 && y % 2 == 0 ? 2.0f : 5.0f; });
  N out;
  ASSERT_TRUE(f.Run(out).ok());
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < N::kShadingGridPoints; ++i) ASSERT_EQ(out.Get(N::ShadingGain(c, i)), 8192u) << c << " " << i;
  }
  // Strength 0.5 halves the correction: a corner of 3.0 becomes 2.0; greens are
  // averaged.
  Frame weak;
  weak.tuning_text = Frame().tuning_text;
  weak.tuning_text.replace(weak.tuning_text.find("radial_gain: 1"), 14, "radial_gain: 0.5");
  // The corner greens are 3.0 and 1.0, with a mean of 2.0, which strength 0.5 brings to 1.5, or
  // 6144. Red and blue at 3.0 become 2.0. The remaining nodes are 1.0 and have no correction to
  // weaken, which the check on node 1 confirms.
  weak.lsc = NmapTables(17, 13, [](int ch, int x, int y) {
    if (x == 0 && y == 0) return ch == 1 ? 3.0f : (ch == 2 ? 1.0f : 3.0f);
    return 1.0f;
  });
  ASSERT_TRUE(weak.Run(out).ok());
  EXPECT_EQ(out.Get(N::ShadingGain(0, 0)), 8192u);
  EXPECT_EQ(out.Get(N::ShadingGain(1, 0)), 6144u);  // (2 - 1) x 0.5 + 1
  EXPECT_EQ(out.Get(N::ShadingGain(2, 0)), 8192u);
  EXPECT_EQ(out.Get(N::ShadingGain(0, 1)), 4096u);
}

// The value is doubled until 256 times it exceeds 255, and the number of doublings is the
// exponent. 1.5 needs none and reads 384 with exponent 0. Zero and negative values would never get
// there, and 1e-13 is too small to be coded, so these give 0 for both parts.
TEST(GtnrNmap, NoiseModelCodedAsMantissaAndExponent) {
  struct Case {
    double v;
    uint64_t mantissa, exponent;
  };
  // 1e-5 x 2^17 x 256 = 335.5; 1.0 is over 255 at once; negatives code as 0.
  for (const Case& c : std::vector<Case>{{1e-5, 336, 17}, {0, 0, 0}, {1.0, 256, 0}, {1.5, 384, 0}, {-0.25, 0, 0},
                                         {1e-13, 0, 0}}) {
    Frame f;
    // The second term is half the first, so it needs one more doubling to arrive at the same
    // point: 0.5 has exponent 1 where 1.0 has 0.
    f.input.noise_model = {c.v, c.v / 2};
    N out;
    ASSERT_TRUE(f.Run(out).ok()) << c.v;
    EXPECT_EQ(out.Get(N::NoiseModelMantissa(0)), c.mantissa) << c.v;
    EXPECT_EQ(out.Get(N::NoiseModelExponent(0)), c.exponent) << c.v;
    // Values coded as 0 have exponent 0 for their half too, so the rule of one more doubling does
    // not hold for them.
    if (c.mantissa != 0) {
      EXPECT_EQ(out.Get(N::NoiseModelExponent(1)), c.exponent + 1) << c.v;
    }
  }
}

// The cases are listed in the order in which the translator finds the faults, and the second loop
// depends on that order. A new case has to go in at the position of its check, not at the end.
TEST(GtnrNmap, EveryFailureInItsOrder) {
  const std::string kDyn = " dynamic_param { noise_scale_gains: [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
                           "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1] radial_gain: 1 }";
  struct Case {
    std::string name;
    std::function<void(Frame&)> change;
    std::string message;
  };
  // Failures in preparing the shading tables carry this text after the specific message, so the
  // last cases append it.
  const std::string shading = "; Shading tables are something wrong";
  const std::vector<Case> cases = {
      {"no dynamic part", [](Frame& f) { f.tuning_text = "static_param {}"; }, "Tuning data doesn't have dynamic info."},
      {"no static part", [&](Frame& f) { f.tuning_text = kDyn; }, "Tuning data doesn't have static info."},
      {"empty tone curve", [](Frame& f) { f.gtm.clear(); }, "Inputs contain nullptr!"},
      {"pyramid input 0 x 0", [](Frame& f) { f.input.gp_input_resolution = {0, 0}; }, "gp_input_resolution is zero"},
      {"pyramid input width 0", [](Frame& f) { f.input.gp_input_resolution = {0, 3024}; },
       "gp_input_resolution is zero"},
      {"pyramid input height 0", [](Frame& f) { f.input.gp_input_resolution = {4032, 0}; },
       "gp_input_resolution is zero"},
      {"output 0 x 0", [](Frame& f) { f.input.itsc_out_resolution = {0, 0}; }, "itsc_out_resolution is zero"},
      {"empty crop", [](Frame& f) { f.input.itsc_out_crop = GenericRect<int>::FromLtrb(5, 5, 5, 5); },
       "itsc_out_crop is invalid"},
      {"ratio mismatch", [](Frame& f) { f.input.itsc_out_resolution = {4032, 1512}; },
       "Width and height downscaling ratio difference is too huge! Ratio of width height = 1  2"},
      {"short luma row", [](Frame& f) { f.rgb2yuv.mutable_static_param()->clear_rgb2yuv_coefficients(); },
       "Noise map input 'rgb2yuv_coefficients' has wrong size value: 0"},
      {"singular matrix", [](Frame& f) { f.ccm = {}; }, "Input CCM is NOT invertible!"},
      {"gamma of 257",
       [](Frame& f) { f.gamma = NmapGamma(std::vector<float>(257, 0.5f), std::vector<float>(257, 0.5f)); },
       "It is not expected to have larger gamma index: 257"},
      {"16 x 12 table", [](Frame& f) { f.lsc = NmapTables(16, 12, [](int, int, int) { return 1.0f; }); },
       "Shading table is wrong to use! width height: 16 12" + shading},
      {"crop right beyond the input", [](Frame& f) { f.input.gp_input_resolution = {4000, 3024}; },
       "Shading table will get wrong lsc crop! input width: 4000 itsc crop left0 itsc crop width4032" + shading},
      {"crop bottom beyond the input", [](Frame& f) { f.input.gp_input_resolution = {4032, 3000}; },
       "Shading table will get wrong lsc crop! input height: 3000 itsc crop top0 itsc crop height3024" + shading},
      {"crop beside the input",
       [](Frame& f) {
         // The output has the crop's own size of 100 x 75, which makes the ratio 1. The ratio
         // check then passes and the call gets as far as the overlap check.
         f.input.itsc_out_crop = GenericRect<int>::FromLtrb(-200, -150, -100, -75);
         f.input.itsc_out_resolution = {100, 75};
       },
       "Shading table will get wrong lsc crop! the itsc crop -200 -150 -100 -75 does not overlap the input" + shading},
  };
  // First each fault alone, on an otherwise valid frame.
  for (const Case& c : cases) {
    Frame f;
    c.change(f);
    N out;
    const Status s = f.Run(out);
    EXPECT_EQ(s, InvalidArgumentError(c.message)) << c.name;
  }
  // The order: with every fault from case i on present (case i made last, so it
  // wins where two change the same input), case i's message comes. The crop
  // beside the input is left out: its crop would hide the ratio mismatch.
  for (size_t i = 0; i + 1 < cases.size(); ++i) {
    Frame f;
    // The postfix decrement makes j start at the second to last case and run down to i itself.
    // With 16 cases, j goes from 14 to i, which skips the last case. Going downwards lets earlier
    // cases overwrite later ones that set the same input.
    for (size_t j = cases.size() - 1; j-- > i;) cases[j].change(f);
    cases[i].change(f);
    N out;
    EXPECT_EQ(f.Run(out), InvalidArgumentError(cases[i].message)) << "faults from " << cases[i].name << " on";
  }
  // Wrong block types.
  Frame f;
  // A block of another tuning type. It is passed in turn as the main block, the conversion and the
  // gamma, while the other arguments stay valid.
  auto blc = MakeBlock(kestcam::brindlecove::BlcTuning());
  auto gtnr = MakeBlock(ParseNmapMessage<GtnrTuning>(f.tuning_text));
  auto gamma = MakeBlock(f.gamma);
  auto conversion = MakeBlock(f.rgb2yuv);
  // The input is put together by hand because Run builds its own blocks and replaces the pointers,
  // which would hide wrong types and nulls.
  GtnrNmapInput in = f.input;
  in.ccm = &f.ccm;
  in.wb = &f.wb;
  in.lsc_tables = &f.lsc;
  in.gtm_gain = f.gtm;
  in.gamma = gamma.get();
  in.rgb2yuv = blc.get();
  N out;
  EXPECT_EQ(TranslateGtnr(*blc, in, out),
            InvalidArgumentError("Tuning block passed to TranslateGtnr is does not contain GTNR data!"));
  EXPECT_EQ(TranslateGtnr(*gtnr, in, out), InvalidArgumentError("rgb2yuv can't be parsed to RgbYuvConversionTuning."));
  // The conversion has to be valid again before the gamma goes wrong, since the conversion's type
  // is checked first.
  in.rgb2yuv = conversion.get();
  in.gamma = blc.get();
  EXPECT_EQ(TranslateGtnr(*gtnr, in, out), InvalidArgumentError("gamma can't be parsed to GammaTuning."));
  for (auto clear : std::vector<std::function<void(GtnrNmapInput&)>>{
           [](GtnrNmapInput& i) { i.ccm = nullptr; }, [](GtnrNmapInput& i) { i.gamma = nullptr; },
           [](GtnrNmapInput& i) { i.wb = nullptr; }, [](GtnrNmapInput& i) { i.lsc_tables = nullptr; },
           [](GtnrNmapInput& i) { i.rgb2yuv = nullptr; }}) {
    // The input still carries the wrong gamma from the check above, so the copy gets the good one
    // back first and the cleared pointer is the single fault. The copy also keeps one cleared
    // pointer from carrying over to the next round.
    GtnrNmapInput one = in;
    one.gamma = gamma.get();
    clear(one);
    EXPECT_EQ(TranslateGtnr(*gtnr, one, out), InvalidArgumentError("Inputs contain nullptr!"));
  }
}

// The tables pass through a halving and a crop helper, and a list that is too short can fail in
// either one. Just the end of the message is compared for those two, because the text in front of
// it comes from the helper.
TEST(GtnrNmap, LensShadingHelperFailuresCarryTheirOwnTexts) {
  Frame half;
  // The size of 33 x 25 forces the halving step; the blue list is then cut to 10 entries, far
  // fewer than the size calls for.
  half.lsc = NmapTables(33, 25, [](int, int, int) { return 1.0f; });
  half.lsc.mutable_lsc_grid_gain_b()->Truncate(10);
  N out;
  Status s = half.Run(out);
  EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(s.message()),
              ::testing::EndsWith("; LscDownsample2x has some problem!; Shading tables are something wrong"));
  Frame crop;
  crop.lsc.mutable_lsc_grid_gain_r()->Truncate(10);
  crop.input.gp_input_resolution = {4040, 3030};  // a crop inside the input: the tables are resampled
  s = crop.Run(out);
  EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(s.message()),
              ::testing::EndsWith("; LscCrop has an error; Shading tables are something wrong"));
  // A crop of the whole input hands the tables back as they are: short lists are
  // refused before they are read.
  Frame whole;
  // The grid has 17 x 13 = 221 nodes, so 220 entries are one short, the smallest shortage the
  // check has to notice.
  whole.lsc.mutable_lsc_grid_gain_gb()->Truncate(220);
  EXPECT_EQ(whole.Run(out),
            InvalidArgumentError("LscCrop gave a table smaller than the stage's grid; Shading tables are something wrong"));
}

// Disabling sets the bypass bit, yet the rest is still computed and can still fail. The scope
// checks cover a successful run, a failing one and the defaults, so an early return must close its
// trace scope too.
TEST(GtnrNmap, DisabledStillTranslatesAndTracesEveryPath) {
  Frame f;
  // Swaps exactly the 12 characters "enable: true" at the start of the text.
  f.tuning_text.replace(0, 12, "enable: false");
  N out;
  ASSERT_TRUE(f.Run(out).ok());
  EXPECT_EQ(out.Get(N::kBypass), 1u);
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr", [&] { ASSERT_TRUE(f.Run(out).ok()); }));
  // A cleared matrix is singular, which gives an error return from the middle of the translation.
  f.ccm = {};
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr", [&] { EXPECT_FALSE(f.Run(out).ok()); }));
  GtnrNmapFixedOutput fixed;
  EXPECT_TRUE(ScopeOpensAndCloses("GetDefaultGtnr", [&] { ASSERT_TRUE(GetDefaultGtnr(out, fixed).ok()); }));
}

// The defaults describe a neutral frame: steps as at ratio 1, no crop offset, and gains of 1.0.
TEST(GtnrNmap, Defaults) {
  auto out = PatternFilled<N>();
  auto fixed = PatternFilled<GtnrNmapFixedOutput>();
  ASSERT_TRUE(GetDefaultGtnr(out, fixed).ok());
  EXPECT_EQ(out.Get(N::kBypass), 0u);
  EXPECT_EQ(out.Get(N::kNmapPyramidLevels), 4u);
  EXPECT_EQ(out.words[2], 2080u | 2080u << 16);
  EXPECT_EQ(out.words[3], 0u);
  // Three white balance gains of 1.0, packed 10 bits apart and read as one 30-bit value.
  EXPECT_EQ(out.Get(cadmo_registers::BitField::InWord(4, 0, 29)), 256u | 256u << 10 | 256u << 20);
  const std::vector<uint64_t> coefficients = {47, 116, 20};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(out.Get(N::LumaNoiseCoef(c)), coefficients[c]);
    EXPECT_EQ(out.Get(N::RawNoiseCoef(c)), coefficients[c]);
  }
  EXPECT_EQ(out.Get(N::kNoiseScale), 256u);
  // Mantissa / 256 / 2^exponent gives the coded value: 356 with exponent 17 is about 1.06e-5, and
  // 442 with exponent 19 is about 3.3e-6.
  EXPECT_EQ(out.Get(N::NoiseModelMantissa(0)), 356u);
  EXPECT_EQ(out.Get(N::NoiseModelExponent(0)), 17u);
  EXPECT_EQ(out.Get(N::NoiseModelMantissa(1)), 442u);
  EXPECT_EQ(out.Get(N::NoiseModelExponent(1)), 19u);
  const std::vector<std::pair<int, uint32_t>> curve = {{0, 1}, {3, 2}, {15, 4}, {47, 16}, {128, 76},
                                                       {130, 79}, {200, 165}, {254, 253}, {255, 255}};
  // The whole word is compared: variance 1 in the low half, the inverse curve in the byte above it
  // and 0 on top. Entry 128 is thus 1 | 76 << 16.
  for (auto [i, byte] : curve) EXPECT_EQ(out.words[16 + i], 1u | byte << 16) << i;
  for (int i = 1; i < 256; ++i) EXPECT_GE(out.words[16 + i], out.words[15 + i]) << i;
  // 663 words, three channels of 221 nodes, at a gain of 1.0.
  for (int w = 272; w < 935; ++w) ASSERT_EQ(out.words[w], 4096u) << w;
  EXPECT_TRUE(UnnamedBitsKept(out, NamedFields()));
  const translators::FixedField table[] = {{0, 0, 7, 17}, {0, 16, 23, 13}, {1, 0, 7, 17}};
  EXPECT_TRUE(translators::testing::FixedRecordMatches(fixed, table));
}

}  // namespace
}  // namespace cadmo
