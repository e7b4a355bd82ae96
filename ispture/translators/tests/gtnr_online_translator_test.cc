// The pyramid stage of temporal noise reduction: geometry and downscaler, the
// tone curve and its gain, failures and defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadmo/time.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/gtnr_online_translator.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::GtnrTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using GpyrOut = GtnrGpyrOutput;
using GpyrFixedOut = GtnrGpyrFixedOutput;

// The call to mutable_static_param looks idle, but it marks the static part as present; without it
// the translation fails with the message about missing static info. The threshold of 0.5 comes out
// as 128 in the record.
GtnrTuning OnlineGtnr(bool enable = true, float aliasing = 0.5f) {
  GtnrTuning t;
  t.set_enable(enable);
  t.mutable_static_param();
  t.mutable_dynamic_param()->set_aliasing_flat_shift_threshold(aliasing);
  return t;
}

// At namespace scope because it is the default argument below, and the input keeps just a view of
// it.
const std::vector<float> kGpyrUnitGains(128, 1.0f);

// The returned input refers to the gains without owning them, so the vector has to outlive it.
// Pass a named vector, not a temporary, which would be gone before the input is used.
GtnrGpyrInput MakeGpyrInput(GenericSize<int> gp, GenericRect<int> crop, GenericSize<int> out,
                            const std::vector<float>& gains = kGpyrUnitGains) {
  GtnrGpyrInput in;
  in.gp_input_resolution = gp;
  in.itsc_out_crop = crop;
  in.itsc_out_resolution = out;
  in.bayer_pattern = kestcam::GRBG;
  in.ipp_bit_depth = 14;
  in.gtm_gain = Span<const float>(gains.data(), gains.size());
  return in;
}

// The full 4032 x 3024 frame. Against it, an output of 2016 x 1512 is ratio 2 and 4032 x 3024 is
// ratio 1.
const GenericRect<int> kFull = GenericRect<int>::FromLtrb(0, 0, 4032, 3024);

// The fields a successful translation writes, used to check that the bits outside them keep the
// pattern.
std::vector<BitField> GpyrAllFields() {
  std::vector<BitField> f = {
      GpyrOut::kBypass,         GpyrOut::kPyramidLevels,     GpyrOut::kIppBitDepth,
      GpyrOut::kPixelOrder,     GpyrOut::kCropHalfHeight,    GpyrOut::kCropHalfWidth,
      GpyrOut::kCropHalfTop,    GpyrOut::kCropHalfLeft,      GpyrOut::kYdsEnable,
      GpyrOut::kYdsReservedLow, GpyrOut::kYdsReservedHigh,   GpyrOut::kYdsStepX,
      GpyrOut::kYdsStepY,       GpyrOut::kYdsOutHalfHeight,  GpyrOut::kYdsOutHalfWidth,
      GpyrOut::kWord11,         GpyrOut::kPyramidLevelsCopy, GpyrOut::kAliasingFlatShiftThreshold};
  // The tone curve goes last and in index order. The test of the defaults drops the final element
  // to leave out the last entry, so nothing may be appended after this loop.
  for (int n = 0; n < GpyrOut::kToneCurveEntries; ++n) f.push_back(GpyrOut::ToneCurve(n));
  return f;
}

// Both ends are included: 0 to 7 gives eight values.
std::vector<int> GpyrCurve(const GpyrOut& out, int from, int to) {
  std::vector<int> v;
  for (int n = from; n <= to; ++n) v.push_back(static_cast<int>(out.Get(GpyrOut::ToneCurve(n))));
  return v;
}

// Steps are scaled so that 32768 is a ratio of 1, which makes 49152 a ratio of 1.5. Sizes and
// offsets are stored halved. At ratio 1 the downscaler is off and its output size is written as 0.
TEST(GtnrPyramid, GeometryAndTheLumaDownscaler) {
  struct Case {
    GtnrGpyrInput input;
    // Expected number of pyramid levels, the downscaler's enable bit, its steps, and half its
    // output size.
    uint64_t levels, yds, step_x, step_y, half_w, half_h;
  };
  const std::vector<Case> cases = {
      // Ratio 2 (k = 0): the geometric step 65568 is capped by the ratio's 65536.
      {MakeGpyrInput({2016, 1512}, kFull, {2016, 1512}), 4, 1, 65536, 65536, 1008, 756},
      // Ratio 1: no downscaler.
      {MakeGpyrInput({4032, 3024}, kFull, {4032, 3024}), 5, 0, 32768, 32768, 0, 0},
      // Ratio 2.5: one extra level (residual 1.25) and twice the output size.
      {MakeGpyrInput({4032, 3024}, GenericRect<int>::FromLtrb(0, 0, 4000, 3000), {1600, 1200}), 5, 1, 40960, 40960,
       1600, 1200},
      // Ratio 1.5 with a crop off the origin.
      {MakeGpyrInput({1344, 1008}, GenericRect<int>::FromLtrb(10, 20, 2026, 1532), {1344, 1008}), 4, 1, 49152, 49152,
       672, 504},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.input.itsc_out_crop << " on " << c.input.itsc_out_resolution);
    auto out = PatternFilled<GpyrOut>();
    auto block = MakeBlock(OnlineGtnr());
    ASSERT_TRUE(TranslateGtnr(*block, c.input, out).ok());
    EXPECT_EQ(out.Get(GpyrOut::kPyramidLevels), c.levels);
    EXPECT_EQ(out.Get(GpyrOut::kPyramidLevelsCopy), c.levels);
    EXPECT_EQ(out.Get(GpyrOut::kYdsEnable), c.yds);
    EXPECT_EQ(out.Get(GpyrOut::kYdsStepX), c.step_x);
    EXPECT_EQ(out.Get(GpyrOut::kYdsStepY), c.step_y);
    EXPECT_EQ(out.Get(GpyrOut::kYdsOutHalfWidth), c.half_w);
    EXPECT_EQ(out.Get(GpyrOut::kYdsOutHalfHeight), c.half_h);
    // In the case off the origin the crop runs from (10, 20) to (2026, 1532), so the fields hold a
    // half size of 1008 x 756 and half offsets of 5 and 10.
    const GenericRect<int>& crop = c.input.itsc_out_crop;
    EXPECT_EQ(out.Get(GpyrOut::kCropHalfWidth), static_cast<uint64_t>((crop.right() - crop.left()) / 2));
    EXPECT_EQ(out.Get(GpyrOut::kCropHalfHeight), static_cast<uint64_t>((crop.bottom() - crop.top()) / 2));
    EXPECT_EQ(out.Get(GpyrOut::kCropHalfLeft), static_cast<uint64_t>(crop.left() / 2));
    EXPECT_EQ(out.Get(GpyrOut::kCropHalfTop), static_cast<uint64_t>(crop.top() / 2));
    EXPECT_EQ(out.Get(GpyrOut::kBypass), 0u);
    EXPECT_EQ(out.Get(GpyrOut::kPixelOrder), 1u);
    EXPECT_EQ(out.Get(GpyrOut::kIppBitDepth), 14u);
    EXPECT_EQ(out.Get(GpyrOut::kWord11), 1u);
    EXPECT_EQ(out.Get(GpyrOut::kAliasingFlatShiftThreshold), 128u);
    EXPECT_EQ(out.Get(GpyrOut::kYdsReservedLow) | out.Get(GpyrOut::kYdsReservedHigh), 0u);
    // The record was filled with the pattern first, so this catches writes beyond the listed
    // fields.
    EXPECT_TRUE(UnnamedBitsKept(out, GpyrAllFields()));
  }
}

// The gain is visible through the first eight curve entries: a gain of 1 starts 0, 9, 17 and a
// gain of 2 starts 0, 18, 31. Swapping the two denominators must not change the result. With the
// numerator at 0 the curve follows the tone-mapping gains. In the last case those gains are 2, yet
// the curve is that of gain 1, so they are ignored once the numerator and both denominators are
// set.
TEST(GtnrPyramid, ToneCurveGainIsDirectOrTheMeanOfTheToneMappingGains) {
  struct Case {
    float a, b, numerator;
    std::vector<float> gains;
    std::vector<int> begins;
  };
  std::vector<float> twos(128, 2.0f);
  // Entries 1 to 63: a third each of 0.25 (counts as 1), 3 and 2, a mean of 2.
  std::vector<float> mixed(128, 9.0f);
  // Each of the three values fills 21 of the 63 entries, and with 0.25 counted as 1 the sum is 21
  // x (1 + 3 + 2) = 126, so the mean is 2. Without raising 0.25 to 1 it would be 1.75. The large
  // values outside the range would pull the mean up if they were read.
  for (int i = 1; i < 64; ++i) mixed[i] = i % 3 == 0 ? 0.25f : (i % 3 == 1 ? 3.0f : 2.0f);
  mixed[0] = 100.0f;  // entry 0 and entries past 63 are not read
  const std::vector<Case> cases = {
      {1, 2, 4, kGpyrUnitGains, {0, 18, 31, 42, 50, 58, 64, 70}},
      {2, 1, 4, kGpyrUnitGains, {0, 18, 31, 42, 50, 58, 64, 70}},
      {1, 2, 0, twos, {0, 18, 31, 42, 50, 58, 64, 70}},
      {1, 2, 0, kGpyrUnitGains, {0, 9, 17, 23, 29, 34, 39, 44}},
      {1, 2, 0, mixed, {0, 18, 31, 42, 50, 58, 64, 70}},
      {0, 2, 4, twos, {0, 18, 31, 42, 50, 58, 64, 70}},
      {1, 4, 1, twos, {0, 9, 17, 23, 29, 34, 39, 44}},  // sqrt(1) stays at the floor of 1
  };
  auto block = MakeBlock(OnlineGtnr());
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.numerator << " " << c.gains[1]);
    GtnrGpyrInput in = MakeGpyrInput({2016, 1512}, kFull, {2016, 1512}, c.gains);
    in.gain_denominator_a = c.a;
    in.gain_denominator_b = c.b;
    in.gain_numerator = c.numerator;
    GpyrOut out;
    ASSERT_TRUE(TranslateGtnr(*block, in, out).ok());
    EXPECT_EQ(GpyrCurve(out, 0, 7), c.begins);
  }
  GpyrOut out;
  ASSERT_TRUE(TranslateGtnr(*block, MakeGpyrInput({2016, 1512}, kFull, {2016, 1512}), out).ok());
  // The curve reaches 255 at entry 127, and the extra entry 128 repeats it.
  EXPECT_EQ(GpyrCurve(out, 120, 128), (std::vector<int>{247, 248, 249, 251, 252, 253, 254, 255, 255}));
  for (float g : {1.0f, 2.5f, 16.0f}) {
    // Calls the curve function directly, with no geometry involved. For a low, a middle and a high
    // gain the curve must not fall and has to be at full scale by entry 127.
    const auto curve = translators::GtnrToneCurve(g);
    for (int n = 1; n < GpyrOut::kToneCurveEntries; ++n) ASSERT_GE(curve[n], curve[n - 1]) << g << " " << n;
    EXPECT_EQ(curve[127], 255) << g;
  }
}

// Both records start from the same pattern and get the same input. Once the bypass bit is set back
// to 0, equal words prove that this bit is the one difference.
TEST(GtnrPyramid, ADisabledBlockIsStillComputedWithBypass) {
  const GtnrGpyrInput in = MakeGpyrInput({2016, 1512}, kFull, {2016, 1512});
  auto on = PatternFilled<GpyrOut>(), off = PatternFilled<GpyrOut>();
  ASSERT_TRUE(TranslateGtnr(*MakeBlock(OnlineGtnr(true)), in, on).ok());
  ASSERT_TRUE(TranslateGtnr(*MakeBlock(OnlineGtnr(false)), in, off).ok());
  EXPECT_EQ(off.Get(GpyrOut::kBypass), 1u);
  off.Set(GpyrOut::kBypass, 0);
  EXPECT_EQ(off.words, on.words);
}

TEST(GtnrPyramid, FailuresStopWhereTheyAreFound) {
  testing::FakeClock clock(FromUnixSeconds(11'000'000));
  // Both parts are removed here, yet the message about the dynamic part is expected, which fixes
  // the order of the two checks.
  GtnrTuning no_dynamic = OnlineGtnr();
  no_dynamic.clear_dynamic_param();
  no_dynamic.clear_static_param();
  GtnrTuning no_static = OnlineGtnr();
  no_static.clear_static_param();
  // One entry short of the 128 required.
  const std::vector<float> short_gains(127, 1.0f);
  struct Case {
    std::shared_ptr<TuningBlock> block;
    GtnrGpyrInput input;
    // An empty text marks a case that must succeed.
    const char* error;
  };
  const GtnrGpyrInput good = MakeGpyrInput({2016, 1512}, kFull, {2016, 1512});
  // The case that succeeds has an output as tiny as the failing one after it, but at ratio 1,
  // where the downscaler is off and its minimum size does not apply. An 8 x 4 crop onto the same 4
  // x 2 output is ratio 2, and half the output height is then 1, which is refused. The full frame
  // onto 1008 x 756 is ratio 4.
  const std::vector<Case> cases = {
      {MakeBlock(kestcam::brindlecove::BlcTuning()), good,
       "Tuning block passed to TranslateGtnr is does not contain GTNR data!"},
      {MakeBlock(no_dynamic), good, "Tuning data doesn't have dynamic info."},
      {MakeBlock(no_static), good, "Tuning data doesn't have static info."},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2018, 1512}, kFull, {2016, 1512}),
       "GPYR input resolution is not % 4 = 0:2018"},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, kFull, {2015, 1512}),
       "ITSC output resolution is not % 2 = 0:2015"},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, kFull, {1008, 756}),
       "downscaling_comp_factor is invalid! 1"},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, GenericRect<int>::FromLtrb(0, 0, 4, 4), {2, 2}),
       "YDS output width must be greater than 1: 1"},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, GenericRect<int>::FromLtrb(0, 0, 4, 2), {4, 2}), ""},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, GenericRect<int>::FromLtrb(0, 0, 8, 4), {4, 2}),
       "YDS output height must be greater than 1: 1"},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, kFull, {0, 1512}),
       "Width and height is zero! Can't work! width height = 0  1512"},
      {MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, kFull, {2016, 1512}, short_gains),
       "GTM gain size should be 128"},
  };
  for (const auto& c : cases) {
    auto out = PatternFilled<GpyrOut>();
    const Status s = TranslateGtnr(*c.block, c.input, out);
    if (*c.error == 0) {
      EXPECT_TRUE(s.ok()) << s.message();
      continue;
    }
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.error;
    EXPECT_EQ(s.message(), c.error);
  }
  // The short gain curve fails after every other word is written.
  auto full = PatternFilled<GpyrOut>(), cut = PatternFilled<GpyrOut>();
  ASSERT_TRUE(TranslateGtnr(*MakeBlock(OnlineGtnr()), good, full).ok());
  ASSERT_FALSE(
      TranslateGtnr(*MakeBlock(OnlineGtnr()), MakeGpyrInput({2016, 1512}, kFull, {2016, 1512}, short_gains), cut).ok());
  // Turns the complete record into what the failed call should leave: the same words, with the
  // tone curve entries still at the pattern. A caller that gets this error therefore holds a
  // record that is filled except for its curve.
  for (int n = 0; n < GpyrOut::kToneCurveEntries; ++n) full.Set(GpyrOut::ToneCurve(n), kPattern & 0xFF);
  EXPECT_EQ(cut.words, full.words);
}

// The status is dropped on purpose, because the scope has to close whatever the outcome. The calls
// cover a good block, a block of the wrong type that returns early, and the defaults.
TEST(GtnrPyramid, TraceScopeClosesOnEveryPath) {
  const GtnrGpyrInput good = MakeGpyrInput({2016, 1512}, kFull, {2016, 1512});
  auto block = MakeBlock(OnlineGtnr());
  auto other = MakeBlock(kestcam::brindlecove::BlcTuning());
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr", [&] { GpyrOut o; (void)TranslateGtnr(*block, good, o); }));
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr", [&] { GpyrOut o; (void)TranslateGtnr(*other, good, o); }));
  EXPECT_TRUE(ScopeOpensAndCloses("GetDefaultGtnr", [&] { GpyrOut o; GpyrFixedOut f; (void)GetDefaultGtnr(o, f); }));
}

// The defaults match a full frame at ratio 1: half sizes of 2016 x 1512, steps of 32768 with the
// downscaler off, and the tone curve for a gain of 1.
TEST(GtnrPyramid, Defaults) {
  auto out = PatternFilled<GpyrOut>();
  auto fixed = PatternFilled<GpyrFixedOut>();
  ASSERT_TRUE(GetDefaultGtnr(out, fixed).ok());
  const std::vector<std::pair<BitField, uint64_t>> want = {
      {GpyrOut::kBypass, 0},         {GpyrOut::kPyramidLevels, 5},     {GpyrOut::kIppBitDepth, 14},
      {GpyrOut::kPixelOrder, 1},     {GpyrOut::kCropHalfHeight, 1512}, {GpyrOut::kCropHalfWidth, 2016},
      {GpyrOut::kCropHalfTop, 0},    {GpyrOut::kCropHalfLeft, 0},      {GpyrOut::kYdsEnable, 0},
      {GpyrOut::kYdsReservedLow, 0}, {GpyrOut::kYdsReservedHigh, 0},   {GpyrOut::kYdsStepX, 32768},
      {GpyrOut::kYdsStepY, 32768},   {GpyrOut::kYdsOutHalfHeight, 0},  {GpyrOut::kYdsOutHalfWidth, 0},
      {GpyrOut::kWord11, 1},         {GpyrOut::kPyramidLevelsCopy, 5}, {GpyrOut::kAliasingFlatShiftThreshold, 30}};
  for (const auto& [field, value] : want) EXPECT_EQ(out.Get(field), value) << field.first;
  EXPECT_EQ(GpyrCurve(out, 0, 7), (std::vector<int>{0, 9, 17, 23, 29, 34, 39, 44}));
  EXPECT_EQ(GpyrCurve(out, 120, 127), (std::vector<int>{247, 248, 249, 251, 252, 253, 254, 255}));
  EXPECT_EQ(out.Get(GpyrOut::ToneCurve(128)), kPattern & 0xFF);  // entry 128 is not written
  std::vector<BitField> fields = GpyrAllFields();
  // Removes the last tone curve entry from the list, so that the check below also requires it to
  // keep the pattern. It depends on the list ending with that entry.
  fields.pop_back();
  EXPECT_TRUE(UnnamedBitsKept(out, fields));
  const std::vector<std::pair<BitField, uint64_t>> want_fixed = {
      {GpyrFixedOut::kWord0, 0},      {GpyrFixedOut::kWord1, 64},     {GpyrFixedOut::kWord2, 128},
      {GpyrFixedOut::kWord3, 64},     {GpyrFixedOut::kWord4Byte0, 4}, {GpyrFixedOut::kWord4Byte1, 2},
      {GpyrFixedOut::kWord4Byte2, 1}, {GpyrFixedOut::kWord5, 4},      {GpyrFixedOut::kWord6Low, 52},
      {GpyrFixedOut::kWord6Mid, 34},  {GpyrFixedOut::kWord6High, 17}, {GpyrFixedOut::kWord7, 8},
      {GpyrFixedOut::kWord8, 4},      {GpyrFixedOut::kWord9, 0x180E}, {GpyrFixedOut::kWord10, 128},
      {GpyrFixedOut::kWord11, 128}};
  std::vector<BitField> fixed_fields;
  // Collects the fields while checking their values, so the list for the final check cannot drift
  // from the table above.
  for (const auto& [field, value] : want_fixed) {
    EXPECT_EQ(fixed.Get(field), value) << field.first;
    fixed_fields.push_back(field);
  }
  EXPECT_TRUE(UnnamedBitsKept(fixed, fixed_fields));
}

}  // namespace
}  // namespace cadmo
