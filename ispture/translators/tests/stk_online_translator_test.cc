// Spatial noise reduction.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ispture/translators/stk_online_translator.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/bvq/protos/stk_param.pb.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::RgbYuvConversionTuning;
using kestcam::brindlecove::StkTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;

// Row by row 3 x 3 identity. With it in two of the three input matrices, the output shows the
// effect of the third alone.
constexpr std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Takes lists of any length, because the failure cases need a block with too few coefficients.
RgbYuvConversionTuning Conversion(std::vector<float> rgb2yuv, std::vector<float> yuv2rgb) {
  RgbYuvConversionTuning t;
  for (float v : rgb2yuv) t.mutable_static_param()->add_rgb2yuv_coefficients(v);
  for (float v : yuv2rgb) t.mutable_static_param()->add_yuv2rgb_coefficients(v);
  return t;
}
std::vector<float> IdentityList() { return {kIdentity.begin(), kIdentity.end()}; }

// A complete message: every level at `level`, luma curve 1.0, gamma tables 0 .. 30.
StkTuning StkMessage(float level = 3.0f) {
  StkTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_enable_prepostgamma(true);
  // The repeated fields must have exact lengths: 4 values per strength and 31 for the luma curve,
  // or the translator rejects the message. Tests that want other strengths clear a list before
  // adding to it, since add_ would append to these.
  auto* d = t.mutable_dynamic_param();
  for (int i = 0; i < 4; ++i) {
    d->add_horizontal_nr_mid_freq(level);
    d->add_horizontal_nr_low_freq(level);
    d->add_horizontal_nr_lowest_freq(level);
    d->add_vertical_nr(level);
  }
  for (int i = 0; i < 31; ++i) {
    d->add_luma_based_nr_control(1.0f);
    d->add_forward_gamma_table(static_cast<float>(i));
    d->add_inverse_gamma_table(static_cast<float>(i));
  }
  for (int i = 0; i < 2; ++i) {
    d->add_horizontal_nr_low_freq_coring(0.0f);
    d->add_horizontal_nr_lowest_freq_coring(0.0f);
  }
  d->set_vertical_nr_filter_length(6);
  d->set_radial_gain(0.5f);
  d->set_flat_ratio_from_center(0.8f);
  return t;
}

// Owns what the input config points to. Input() hands out raw pointers to the conversion block and
// to ccm, so a config must not outlive its Fixture, and it has to be fetched again after
// conversion is replaced. Assigning new values to ccm keeps its address.
struct Fixture {
  std::unique_ptr<IspTuningBlock<RgbYuvConversionTuning>> conversion =
      MakeBlock(Conversion(IdentityList(), IdentityList()));
  std::array<float, 9> ccm = kIdentity;
  StkInputConfig Input() {
    StkInputConfig in;
    // Chosen for round results: half the diagonal of 4000 x 3000 is sqrt(2000^2 + 1500^2) = 2500,
    // and the crops add up to the offsets 10 + 1 = 11 and 20 + 2 = 22.
    in.sensor_resolution = {4000, 3000};
    in.sensor_crop = {10, 20};
    in.bayer_crop = {1, 2};
    in.bds_scale_x = 1;
    in.bds_scale_y = 1;
    in.unit_scale_value = 1;
    in.rgb_yuv_conversion = conversion.get();
    in.ccm = ccm.data();
    in.stk_mode = 1;
    return in;
  }
};

std::vector<uint64_t> StkSlots(const StkOutput& out, uint32_t first, uint32_t count) {
  std::vector<uint64_t> v;
  for (uint32_t i = 0; i < count; ++i) v.push_back(out.Get(StkOutput::Slot(first + i)));
  return v;
}

// Matrix slots hold 16-bit two's complement, so the cast brings the sign back: a stored 0xFF80
// reads as -128.
int16_t StkSigned(const StkOutput& out, uint32_t slot) { return static_cast<int16_t>(out.Get(StkOutput::Slot(slot))); }

// Every field the translator writes.
std::vector<BitField> StkFields() {
  // Passed to UnnamedBitsKept after a full translation. A field added to the translator has to be
  // added here too, otherwise its write counts as a disturbed bit.
  std::vector<BitField> f = {StkOutput::kBypass, StkOutput::kPrePostGammaEnable, StkOutput::kVerticalFilterLength,
                             StkOutput::kVerticalFilterLengthMinusOne, StkOutput::kYHorizontalEmphasis,
                             StkOutput::kWord97, StkOutput::kYAddbackThreshold, StkOutput::kCAddbackThreshold,
                             StkOutput::kWord100Low, StkOutput::kYAddbackGain, StkOutput::kWord101Low,
                             StkOutput::kCAddbackGain, StkOutput::kHfCAddbackWeight, StkOutput::kWord103Low,
                             StkOutput::kHfYAddbackCoring, StkOutput::kRadialMantissa, StkOutput::kRadialShift,
                             StkOutput::kFlatRadiusSquared, StkOutput::kSensorWidth, StkOutput::kSensorHeight,
                             StkOutput::kScaleX, StkOutput::kScaleY, StkOutput::kOffsetX, StkOutput::kOffsetY};
  for (uint32_t s = 4; s < 144; ++s) f.push_back(StkOutput::Slot(s));
  // The coring slots come in two groups of three; 147 and 151, which follow each group, are not in
  // the list.
  for (uint32_t s : {144u, 145u, 146u, 148u, 149u, 150u}) f.push_back(StkOutput::Coring(s));
  // Three vertical banks of twelve slots each, six mantissas followed by six shifts.
  for (uint32_t s = 152; s < 188; ++s) f.push_back(StkOutput::Slot(s));
  for (uint32_t s = 214; s < 338; ++s) f.push_back(StkOutput::Slot(s));
  for (uint32_t s = 350; s < 368; ++s) f.push_back(StkOutput::Slot(s));
  return f;
}

TEST(StkLevels, StrengthsBecomeNormShiftPairsInEveryBank) {
  struct Case {
    float strength;
    uint64_t mantissa, shift;
  };
  // Read as mantissa / 2^shift, the weight falls as the strength rises: 63 for 0.0, 63 / 64 for
  // 3.0, 32 / 1024 for 5.5. From 6.0 up the mantissa is 0, and 7.0 gives the same pair as 6.0.
  const Case cases[] = {{5.5f, 32, 10}, {6.0f, 0, 10}, {0.0f, 63, 0}, {3.0f, 63, 6}, {7.0f, 0, 10}};
  Fixture fx;
  for (const Case& c : cases) {
    auto block = MakeBlock(StkMessage(c.strength));
    auto out = PatternFilled<StkOutput>();
    ASSERT_TRUE(TranslateStkB0(fx.Input(), *block, out).ok());
    for (uint32_t first : {StkOutput::kLowestMantissa, StkOutput::kLowMantissa, StkOutput::kMidMantissa,
                           StkOutput::kVerticalMantissa}) {
      EXPECT_EQ(out.Get(StkOutput::Slot(first)), c.mantissa) << c.strength;
      // A group stores its six mantissas first, so the shift belonging to a mantissa is six slots
      // further on.
      EXPECT_EQ(out.Get(StkOutput::Slot(first + 6)), c.shift) << c.strength;
    }
  }
}

TEST(StkLevels, FourStrengthsFillSixPairsAndTheBanksAreCopied) {
  StkTuning m = StkMessage();
  auto* d = m.mutable_dynamic_param();
  // The lists already hold four values from StkMessage, and adding without clearing would make
  // them eight long.
  d->clear_horizontal_nr_low_freq();
  d->clear_vertical_nr();
  for (float v : {0.f, 1.f, 2.f, 3.f}) {
    d->add_horizontal_nr_low_freq(v);
    d->add_vertical_nr(v);
  }
  d->set_horizontal_nr_mid_freq(0, 6.0f);  // shift 10 stays 10 in the third bank
  Fixture fx;
  auto block = MakeBlock(m);
  auto out = PatternFilled<StkOutput>();
  ASSERT_TRUE(TranslateStkB0(fx.Input(), *block, out).ok());
  const std::vector<uint64_t> mantissas = {63, 63, 63, 32, 63, 63};
  const std::vector<uint64_t> shifts = {0, 2, 2, 3, 6, 6};
  // Shifts of the third bank are those of the first plus one, limited to 10; its mantissas are
  // unchanged.
  const std::vector<uint64_t> third = {1, 3, 3, 4, 7, 7};
  EXPECT_EQ(StkSlots(out, StkOutput::kLowMantissa, 6), mantissas);
  EXPECT_EQ(StkSlots(out, StkOutput::kLowMantissa + 6, 6), shifts);
  // The horizontal banks hold the lowest, low and mid groups in that order, twelve slots each, so
  // + 12 reaches the low group and + 24 the mid group.
  EXPECT_EQ(StkSlots(out, StkOutput::kSecondBank + 12, 12), StkSlots(out, StkOutput::kLowMantissa, 12));
  EXPECT_EQ(StkSlots(out, StkOutput::kThirdBank + 12, 6), mantissas);
  EXPECT_EQ(StkSlots(out, StkOutput::kThirdBank + 18, 6), third);
  EXPECT_EQ(StkSlots(out, StkOutput::kVerticalMantissa, 6), mantissas);
  EXPECT_EQ(StkSlots(out, StkOutput::kSecondVerticalBank, 12), StkSlots(out, StkOutput::kVerticalMantissa, 12));
  EXPECT_EQ(StkSlots(out, StkOutput::kThirdVerticalBank + 6, 6), third);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kMidMantissa + 6)), 10u);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kThirdBank + 24 + 6)), 10u);
  EXPECT_TRUE(UnnamedBitsKept(out, StkFields()));
}

TEST(StkScalars, RadialGainFlatRegionAndGeometry) {
  struct Radial {
    float gain;
    uint64_t mantissa, shift;
  };
  // A gain of 1.0 already brings the mantissa to 0, and 1.5 gives the same pair, so larger gains
  // have no further effect. A gain of 0 gives the largest mantissa, 127, with no shift.
  const Radial radials[] = {{0.445f, 120, 3}, {0.5f, 95, 3}, {0.72f, 125, 5}, {1.0f, 0, 5}, {1.5f, 0, 5},
                            {0.0f, 127, 0}};
  Fixture fx;
  for (const Radial& r : radials) {
    StkTuning m = StkMessage();
    m.mutable_dynamic_param()->set_radial_gain(r.gain);
    auto block = MakeBlock(m);
    auto out = PatternFilled<StkOutput>();
    ASSERT_TRUE(TranslateStkB0(fx.Input(), *block, out).ok());
    EXPECT_EQ(out.Get(StkOutput::kRadialMantissa), r.mantissa) << r.gain;
    EXPECT_EQ(out.Get(StkOutput::kRadialShift), r.shift) << r.gain;
  }
  struct Scale {
    int32_t factor, unit;
    uint64_t scale;
  };
  // The scale is factor x 1024 / unit, so 3 / 2 gives 1536. It is limited to 16383, which 100 x
  // 1024 = 102400 exceeds. The largest int32 factor checks that the product is not formed in 32
  // bits, where it would overflow.
  const Scale scales[] = {{2, 1, 2048}, {1, 1, 1024}, {3, 2, 1536}, {100, 1, 16383}, {2147483647, 1, 16383}};
  for (const Scale& s : scales) {
    auto block = MakeBlock(StkMessage());
    auto in = fx.Input();
    in.bds_scale_x = s.factor;
    in.bds_scale_y = s.factor;
    in.unit_scale_value = s.unit;
    auto out = PatternFilled<StkOutput>();
    ASSERT_TRUE(TranslateStkB0(in, *block, out).ok());
    EXPECT_EQ(out.Get(StkOutput::kScaleX), s.scale) << s.factor << "/" << s.unit;
    EXPECT_EQ(out.Get(StkOutput::kScaleY), s.scale) << s.factor << "/" << s.unit;
    // The flat radius is 0.8 of the half diagonal, 2000, and is stored squared. It does not change
    // with the scale factors.
    EXPECT_EQ(out.Get(StkOutput::kFlatRadiusSquared), 4000000u);  // r = 0.8 x 2500
    EXPECT_EQ(out.Get(StkOutput::kOffsetX), 11u);
    EXPECT_EQ(out.Get(StkOutput::kOffsetY), 22u);
    EXPECT_EQ(out.Get(StkOutput::kSensorWidth), 4000u);
    EXPECT_EQ(out.Get(StkOutput::kSensorHeight), 3000u);
  }
}

TEST(StkMatrices, DiagonalAboveTwoIsSpreadOverItsRowBeforeInversion) {
  Fixture fx;
  // The diagonal is cut to 2.0 and the excess 0.6 is shared equally by the other two elements of
  // the row, which keeps the row sum at 2.6. Elements are stored x 256, so 0.3 becomes 76.8,
  // rounded to 77.
  fx.ccm = {2.6f, 0, 0, 0, 1, 0, 0, 0, 1};
  auto block = MakeBlock(StkMessage());
  auto out = PatternFilled<StkOutput>();
  ASSERT_TRUE(TranslateStkB0(fx.Input(), *block, out).ok());
  // With identity conversions, yuvToRgb is the adjusted matrix itself.
  const std::vector<int> adjusted = {512, 77, 77, 0, 256, 0, 0, 0, 256};  // 2.0, 0.3, 0.3
  std::vector<int> got;
  for (uint32_t i = 0; i < 9; ++i) got.push_back(StkSigned(out, StkOutput::kYuvToRgbMatrix + i));
  EXPECT_EQ(got, adjusted);
  // Its inverse: 0.5, -0.15, -0.15 in the first row.
  EXPECT_EQ(StkSigned(out, StkOutput::kRgbToYuvMatrix + 0), 128);
  // -0.15 x 256 = -38.4, rounded to -38. Inverting the matrix before the adjustment would give 0
  // here.
  EXPECT_EQ(StkSigned(out, StkOutput::kRgbToYuvMatrix + 1), -38);
  EXPECT_EQ(StkSigned(out, StkOutput::kRgbToYuvMatrix + 2), -38);
  EXPECT_EQ(StkSigned(out, StkOutput::kRgbToYuvMatrix + 4), 256);
}

TEST(StkMatrices, ElementsAreClampedToTheirSignedRange) {
  Fixture fx;
  // The stored range is -1024 to 1023. The inverse 10.0 x 256 = 2560 passes the upper end, while
  // the forward matrix stays inside it with 0.1 x -5 x 256 = -128.
  fx.ccm = {0.1f, 0, 0, 0, 1, 0, 0, 0, 1};  // inverse 10.0 clamps at 1023
  fx.conversion = MakeBlock(Conversion(IdentityList(), {-5, 0, 0, 0, 1, 0, 0, 0, 1}));
  auto block = MakeBlock(StkMessage());
  auto out = PatternFilled<StkOutput>();
  ASSERT_TRUE(TranslateStkB0(fx.Input(), *block, out).ok());
  EXPECT_EQ(StkSigned(out, StkOutput::kRgbToYuvMatrix), 1023);
  EXPECT_EQ(StkSigned(out, StkOutput::kYuvToRgbMatrix), -128);  // 0.1 x -5
  // With the matrix back at identity, -5 x 256 = -1280 goes past the lower end and is stored as
  // -1024.
  fx.ccm = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  fx.conversion = MakeBlock(Conversion(IdentityList(), {-5, 0, 0, 0, 1, 0, 0, 0, 1}));
  ASSERT_TRUE(TranslateStkB0(fx.Input(), *block, out).ok());
  EXPECT_EQ(StkSigned(out, StkOutput::kYuvToRgbMatrix), -1024);
}

TEST(StkMatrices, DeterminantThreshold) {
  Fixture fx;
  auto block = MakeBlock(StkMessage());
  // The determinant of a diagonal matrix is the product of its diagonal, here 1.5e-5. This one is
  // accepted and 0.9e-5 below is refused, so the limit lies between them.
  fx.ccm = {1.5e-5f, 0, 0, 0, 1, 0, 0, 0, 1};
  auto out = PatternFilled<StkOutput>();
  EXPECT_TRUE(TranslateStkB0(fx.Input(), *block, out).ok());

  fx.ccm = {0.9e-5f, 0, 0, 0, 1, 0, 0, 0, 1};
  // Refilled because the successful call above wrote the whole record, and the check at the end
  // needs the pattern back.
  out = PatternFilled<StkOutput>();
  // Created after the first translation, so the two captured lines come from the failing call
  // alone.
  platform::log::CaptureSink sink;
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateStkB0", [&] { s = TranslateStkB0(fx.Input(), *block, out); }));
  EXPECT_EQ(s.message(), "Color correction matrix is NOT invertible!");
  EXPECT_TRUE(sink.Contains("CCM gains: 9e-06 0 0 0 1 0 0 0 1"));
  EXPECT_TRUE(sink.Contains("Determinant of color correction matrix: 9e-06"));
  EXPECT_EQ(sink.Lines().size(), 2u);
  // Geometry and scale stay written; nothing of the tuning is.
  EXPECT_TRUE(UnnamedBitsKept(out, {StkOutput::kSensorWidth, StkOutput::kSensorHeight, StkOutput::kScaleX,
                                    StkOutput::kScaleY, StkOutput::kOffsetX, StkOutput::kOffsetY}));
}

TEST(StkFailures, ChecksAndWhatTheyLeaveBehind) {
  Fixture fx;
  StkTuning no_static = StkMessage();
  no_static.clear_static_param();
  StkTuning no_dynamic = StkMessage();
  no_dynamic.clear_dynamic_param();
  StkTuning short_luma = StkMessage();
  // Leaves 30 of the 31 values, the count that the expected message quotes.
  short_luma.mutable_dynamic_param()->mutable_luma_based_nr_control()->RemoveLast();
  StkTuning short_level = StkMessage();
  short_level.mutable_dynamic_param()->mutable_vertical_nr()->RemoveLast();
  auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
  auto short_conversion = MakeBlock(Conversion({1, 0, 0}, IdentityList()));
  auto no_conversion_lists = MakeBlock(RgbYuvConversionTuning());

  struct Case {
    std::string name;
    const TuningBlock* block;
    // May be empty: the cases that differ only in their block pass nullptr, which is why the loop
    // tests it before calling.
    std::function<void(StkInputConfig&)> change;
    std::string message;
  };
  // The cases hold raw pointers, so each block needs a named owner that lives to the end of the
  // loop.
  auto b_static = MakeBlock(no_static), b_dynamic = MakeBlock(no_dynamic), b_luma = MakeBlock(short_luma),
       b_level = MakeBlock(short_level), good = MakeBlock(StkMessage());
  const Case cases[] = {
      {"other block", other.get(), nullptr, "Invalid TuningBlock!"},
      {"no static", b_static.get(), nullptr, "Tuning data doesn't have static info."},
      {"no dynamic", b_dynamic.get(), nullptr, "Tuning data doesn't have dynamic info."},
      {"short luma", b_luma.get(), nullptr, "luma_based_nr_control needs 31 values, got 30"},
      {"short level", b_level.get(), nullptr, "vertical_nr needs 4 values, got 3"},
      {"no ccm", good.get(), [](StkInputConfig& in) { in.ccm = nullptr; },
       "Color correction matrix (ccm) is missing."},
      {"no conversion", good.get(), [](StkInputConfig& in) { in.rgb_yuv_conversion = nullptr; },
       "RGB/YUV conversion block is missing."},
      {"conversion of another type", good.get(), [&](StkInputConfig& in) { in.rgb_yuv_conversion = other.get(); },
       "RGB/YUV conversion block is not an RgbYuvConversionTuning block."},
      {"short conversion", good.get(), [&](StkInputConfig& in) { in.rgb_yuv_conversion = short_conversion.get(); },
       "rgb2yuv_coefficients needs 9 values, got 3"},
      {"conversion without lists", good.get(),
       [&](StkInputConfig& in) { in.rgb_yuv_conversion = no_conversion_lists.get(); },
       "rgb2yuv_coefficients needs 9 values, got 0"},
  };
  for (const Case& c : cases) {
    auto in = fx.Input();
    if (c.change) c.change(in);
    auto out = PatternFilled<StkOutput>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateStkB0", [&] { s = TranslateStkB0(in, *c.block, out); })) << c.name;
    EXPECT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    // These checks all run before the first write. That differs from a singular matrix or a zero
    // unit scale, which are found after part of the geometry is in the record.
    EXPECT_TRUE(UnnamedBitsKept(out, {})) << c.name;
  }

  auto in = fx.Input();
  // The division for the scale fails here after the sensor size and offsets have been written, so
  // only the two scale fields are missing from the geometry.
  in.unit_scale_value = 0;
  auto out = PatternFilled<StkOutput>();
  Status s = TranslateStkB0(in, *good, out);
  EXPECT_EQ(s.message(), "TranslateInputConfig: Unit scale value cannot be 0.");
  EXPECT_TRUE(UnnamedBitsKept(out, {StkOutput::kSensorWidth, StkOutput::kSensorHeight, StkOutput::kOffsetX,
                                    StkOutput::kOffsetY}));
}

TEST(StkMode, OffSetsBypassAndCopiesTheBanksWithoutReadingTheTuning) {
  auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
  StkInputConfig in;  // no conversion block, no matrix
  in.stk_mode = 0;
  auto out = PatternFilled<StkOutput>();
  // Seeded before the call, because with the mode off the first bank is not rewritten and serves
  // as the source of the copies. The value 12 lies above the limit of 10, so the two copies come
  // out differently: the second bank takes 12 as it is, the third gets 12 + 1 limited to 10.
  out.Set(StkOutput::Slot(StkOutput::kLowestMantissa + 6), 12);
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateStkB0", [&] { s = TranslateStkB0(in, *other, out); }));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(out.Get(StkOutput::kBypass), 1u);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kSecondBank + 6)), 12u);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kThirdBank + 6)), 10u);
  // A mantissa that was not seeded: the pattern itself is copied, since mantissas are not limited.
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kThirdBank)), 0xA5A5u);
  // The source shift is the pattern 0xA5A5, so adding one and limiting gives 10 here as well.
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kThirdVerticalBank + 6)), 10u);
  std::vector<BitField> banks = {StkOutput::kBypass, StkOutput::Slot(StkOutput::kLowestMantissa + 6)};
  // Slots 72 to 143 are the second and third horizontal banks of 36 slots each, and 164 to 187 the
  // second and third vertical banks of twelve.
  for (uint32_t s2 = 72; s2 < 144; ++s2) banks.push_back(StkOutput::Slot(s2));
  for (uint32_t s2 = 164; s2 < 188; ++s2) banks.push_back(StkOutput::Slot(s2));
  EXPECT_TRUE(UnnamedBitsKept(out, banks));
}

TEST(StkDefaults, DefaultMessageAndFixedRecord) {
  Fixture fx;
  auto out = PatternFilled<StkOutput>();
  auto fixed = PatternFilled<StkFixedOutput>();
  Status s;
  // The geometry and matrices come from the input, while the tuning is the translator's own
  // default message, so the Fixture supplies no StkTuning.
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultStkB0", [&] { s = GetDefaultStkB0(fx.Input(), out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(StkOutput::kBypass), 0u);
  EXPECT_EQ(out.Get(StkOutput::kPrePostGammaEnable), 1u);
  EXPECT_EQ(out.Get(StkOutput::kRadialMantissa), 120u);
  EXPECT_EQ(out.Get(StkOutput::kRadialShift), 3u);
  EXPECT_EQ(out.Get(StkOutput::kYHorizontalEmphasis), 9u);  // 1.8 x 5
  EXPECT_EQ(out.Get(StkOutput::kYAddbackGain), 128u);
  EXPECT_EQ(out.Get(StkOutput::kCAddbackGain), 16u);
  EXPECT_EQ(out.Get(StkOutput::kHfCAddbackWeight), 7u);
  EXPECT_EQ(out.Get(StkOutput::kVerticalFilterLength), 6u);
  EXPECT_EQ(out.Get(StkOutput::kVerticalFilterLengthMinusOne), 5u);
  EXPECT_EQ(out.Get(StkOutput::kWord97), 0x200000u);
  // The curve is stored x 63.75 and rounded: 0.75 gives 47.8, hence 48, and 1.0 gives 64.
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kLumaNrControl)), 48u);       // 0.75 x 63.75
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kLumaNrControl + 30)), 64u);  // 63.75
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kLumaNrControlLastSlope)), 0u);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kForwardGammaKnots + 8)), 2185u);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kForwardGamma + 1)), 898u);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kInverseGammaKnots + 28)), 15327u);
  EXPECT_EQ(out.Get(StkOutput::Slot(StkOutput::kInverseGamma + 30)), 16383u);
  EXPECT_TRUE(UnnamedBitsKept(out, StkFields()));

  EXPECT_EQ(fixed.Get(StkFixedOutput::kWord3), 0x432u);
  EXPECT_EQ(fixed.Get(StkFixedOutput::kWord6[2]), 6u);
  EXPECT_EQ(fixed.Get(StkFixedOutput::kWord18[1]), 15u);
  EXPECT_EQ(fixed.Get(BitField::Half(40 + 30)), 3840u);
  // The final value is smaller than the 3840 before it, and the two add up to 4096. In the same
  // way 61440 + 4096 = 65536 below, a sum that would no longer fit in a half word.
  EXPECT_EQ(fixed.Get(BitField::Half(40 + 31)), 256u);
  EXPECT_EQ(fixed.Get(BitField::Half(72 + 30)), 61440u);
  EXPECT_EQ(fixed.Get(BitField::Half(72 + 31)), 4096u);
  EXPECT_EQ(fixed.Get(BitField::Half(104 + 3)), 57u);
  EXPECT_EQ(fixed.Get(BitField::Half(135)), 0u);

  // A missing conversion block or matrix writes nothing.
  for (int missing = 0; missing < 3; ++missing) {
    auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
    auto in = fx.Input();
    if (missing == 0) in.rgb_yuv_conversion = nullptr;
    if (missing == 1) in.rgb_yuv_conversion = other.get();
    if (missing == 2) in.ccm = nullptr;
    auto o = PatternFilled<StkOutput>();
    auto f = PatternFilled<StkFixedOutput>();
    // One message covers all three cases, including a conversion block that is present but has
    // another type. TranslateStkB0 itself words each of them differently.
    EXPECT_EQ(GetDefaultStkB0(in, o, f).message(), "GetDefault: Input is null pointer!");
    EXPECT_TRUE(UnnamedBitsKept(o, {}));
    EXPECT_TRUE(UnnamedBitsKept(f, {}));
  }
  // A failing translator leaves the fixed record untouched.
  auto in = fx.Input();
  // The zero unit scale passes the input checks and fails only inside the translation, which shows
  // that the fixed record is filled after the translation has succeeded.
  in.unit_scale_value = 0;
  auto f = PatternFilled<StkFixedOutput>();
  EXPECT_FALSE(GetDefaultStkB0(in, out, f).ok());
  EXPECT_TRUE(UnnamedBitsKept(f, {}));
}

}  // namespace
}  // namespace cadmo
