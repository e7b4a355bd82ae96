// Bayer denoise: the image description, white-balance strengths, shading and
// slope controls, the return of noise and the luma and chroma noise tables.
#include <array>
#include <cmath>
#include <cstdint>

#include "cadmo/trace.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/hqdns_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::HqdnsDynamicParam;
using kestcam::brindlecove::HqdnsTuning;
using translators::kInvalidTuningBlock;
using translators::kNoDynamicInfo;
using translators::kNoStaticInfo;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundMasked;
using translators::ToInt64;
using translators::TruncateClamp;
using O = HqdnsOutput;

namespace {

// Fills the Bayer denoise record from a tuning message, the white-balance gains and the image
// geometry. TranslateHqdnsB0() writes the geometry first through SetSensorType(), then the noise
// tables, the channel strengths and last the words of WriteTuned(). A noise table passes through
// the record itself: WriteTableValues() stores the values and WriteTableSlopes() reads them back,
// so those two calls must keep that order. GetDefaultHqdnsB0() shares the geometry and table steps
// but takes the tuned words from literals. Checks are interleaved with writes, so a failing call
// can leave the record partly filled.
constexpr int kMinImageSide = 32;
// Upper limits of the shorter image side, ascending. SetSensorType() counts the limits strictly
// below the side, so a side of 486 is still class 0 and 487 is class 1.
constexpr std::array<int, 8> kSizeClassLimits = {486, 686, 972, 1374, 1944, 2748, 3888, 5498};
// The inputs are unevenly spaced, denser near black, and end at 4095 rather than 4096. The last
// interval is therefore 2047 wide, which the slopes take into account.
constexpr std::array<int, 8> kTableInputs = {0, 64, 128, 256, 640, 1024, 2048, 4095};
constexpr int kTableSize = 8;

// Both bit positions are inclusive: bits 12 to 15 of a word take a 4-bit value.
void Set(HqdnsOutput& out, uint32_t word, uint32_t lo, uint32_t hi, uint64_t value) {
  out.Set(BitField::InWord(word, lo, hi), value);
}

// Truncated with `bits` bits kept.
uint32_t TruncatedMasked(float value, int bits) { return Masked(ToInt64(value), bits); }

// The inputs and values of one noise table.
void WriteTableValues(uint32_t table, const std::array<int64_t, kTableSize>& values, HqdnsOutput& out) {
  for (uint32_t i = 0; i < kTableSize; ++i) {
    out.Set(O::TableInput(table, i), static_cast<uint64_t>(kTableInputs[i]));
    out.Set(O::TableValue(table, i), static_cast<uint64_t>(values[i]));
  }
}

// The slopes between the values the table holds, 11 fraction bits, the last
// repeating the one before.
void WriteTableSlopes(uint32_t table, HqdnsOutput& out) {
  // Declared outside the loop because the last interval's slope is needed once more after it.
  int64_t slope = 0;
  for (uint32_t i = 0; i + 1 < kTableSize; ++i) {
    // The values come back from the record, so they must have been written before. Both are
    // widened to signed 64 bits first, since a falling table would wrap in an unsigned difference.
    const auto rise = static_cast<float>(static_cast<int64_t>(out.Get(O::TableValue(table, i + 1))) -
                                         static_cast<int64_t>(out.Get(O::TableValue(table, i))));
    const auto run = static_cast<float>(kTableInputs[i + 1] - kTableInputs[i]);
    // For example, values 2 and 6 at inputs 0 and 64 give 4 * 2048 / 64 = 128, a slope of 0.0625.
    slope = ToInt64(std::round(rise * 2048.0f / run));
    out.Set(O::TableSlope(table, i), Masked(slope, 16));
  }
  // Eight points have seven intervals, so the eighth entry has no slope of its own.
  out.Set(O::TableSlope(table, kTableSize - 1), Masked(slope, 16));
}

// Scales values of 0 to 1 to 12-bit codes, so 0.01 gives 40.95 and is stored as 41. Values outside
// that range are clamped. The caller must have checked that the list holds exactly eight entries,
// because the loop reads them by index without a test.
std::array<int64_t, kTableSize> TableValuesOf(const google::protobuf::RepeatedField<float>& list) {
  std::array<int64_t, kTableSize> v{};
  for (int i = 0; i < kTableSize; ++i) {
    v[static_cast<size_t>(i)] = translators::RoundClamp(list.Get(i) * 4095.0f, 0, 4095);
  }
  return v;
}

// Writes words 12 to 24. It has no failure path of its own, so the caller must first refuse a
// residual_limit_reduce below 1.
void WriteTuned(const HqdnsDynamicParam& d, HqdnsOutput& out) {
  Set(out, 12, 12, 15, RoundMasked(d.slope_est_support(), 4));
  Set(out, 13, 0, 9, RoundMasked(d.slope_thresh_low(), 10));
  Set(out, 13, 16, 25, RoundMasked(d.slope_thresh_high(), 10));
  Set(out, 14, 0, 11, RoundMasked(d.residual_coring_reduce(), 12));
  Set(out, 15, 0, 11, RoundMasked(d.residual_limit_reduce(), 12));
  // The reciprocal of the limit, scaled by 8192. A limit of 128 gives 64, and the smallest
  // permitted limit of 1 gives 8192, which still fits the 14 bits.
  Set(out, 15, 12, 25, RoundMasked(8192.0f / d.residual_limit_reduce(), 14));
  Set(out, 16, 0, 9, RoundMasked(d.max_slope_low(), 10));
  Set(out, 16, 16, 25, RoundMasked(d.max_slope_high(), 10));
  Set(out, 17, 0, 2, RoundMasked(d.g_lpf_for_g_denoise(), 3));
  Set(out, 17, 4, 6, RoundMasked(d.rb_lpf_for_g_denoise(), 3));
  Set(out, 18, 0, 2, RoundMasked(d.g_lpf_for_rb_denoise(), 3));
  Set(out, 18, 4, 6, RoundMasked(d.rb_lpf_for_rb_denoise(), 3));
  // The thresholds are retired from the schema but still programmed: read by
  // field number (low and high of G, R and B are fields 18 to 23).
  const auto* reflection = d.GetReflection();
  // GetFloat() requires a float field that belongs to this message, so fields 18 to 23 must keep
  // both their numbers and their type.
  const auto* descriptor = HqdnsDynamicParam::descriptor();
  for (uint32_t i = 0; i < 6; ++i) {
    const float value = reflection->GetFloat(d, descriptor->FindFieldByNumber(18 + static_cast<int>(i)));
    // Two thresholds share a word, the even one in the low half: i = 0 goes to word 19 bits 0 to
    // 11, and i = 5 to word 21 bits 16 to 27.
    Set(out, 19 + i / 2, 16 * (i % 2), 16 * (i % 2) + 11, RoundMasked(value, 12));
  }
  const std::array<std::pair<float, float>, 3> kReturnNoise = {{{d.return_noise_r_factor(), d.return_noise_limit_r()},
                                                               {d.return_noise_g_factor(), d.return_noise_limit_g()},
                                                               {d.return_noise_b_factor(), d.return_noise_limit_b()}}};
  for (uint32_t c = 0; c < kReturnNoise.size(); ++c) {
    // Factor and limit are truncated, unlike the rounded fields above: 16.9 is stored as 16.
    Set(out, 22 + c, 0, 10, TruncatedMasked(kReturnNoise[c].first, 11));
    Set(out, 22 + c, 11, 22, TruncatedMasked(kReturnNoise[c].second, 12));
  }
}

// A channel's strength with 4 fraction bits, truncated.
int64_t Strength(float strength) { return TruncateClamp(strength * 16.0f, 0, 63); }

}  // namespace

namespace translators {

// Both entry points call this, so translated and default records describe the image alike. A side
// under 32 is refused before anything is written.
Status SetSensorType(GenericSize<int> image_size, std::optional<kestcam::BayerPattern> pattern, HqdnsOutput& output) {
  if (image_size.width < kMinImageSide || image_size.height < kMinImageSide) {
    return InvalidArgumentError("Invalid resolution parameters.");
  }
  output.Set(O::kNoBayerPattern, !pattern.has_value());
  // Without a pattern the flag above is set, and the order field still gets a definite value, that
  // of RGGB.
  output.Set(O::kPixelOrder, kestcam::GetMainIspPixelOrder(pattern.value_or(kestcam::RGGB)));
  // Minus half the size as a 15-bit two's complement number: a width of 4032 gives -2016, stored
  // as 30752.
  output.Set(O::kHalfWidth, Masked(-(image_size.width / 2), 15));
  output.Set(O::kHalfHeight, Masked(-(image_size.height / 2), 15));
  output.Set(O::kWidth, Masked(image_size.width, 14));
  output.Set(O::kHeight, Masked(image_size.height, 14));
  output.Set(O::kWord7Flags, (1u << 10) | (1u << 24));
  const int side = image_size.width < image_size.height ? image_size.width : image_size.height;
  uint32_t size_class = 0;
  // A 4032 x 3024 image has a shorter side of 3024, which exceeds six limits (up to 2748) and
  // gives class 6.
  for (int limit : kSizeClassLimits) size_class += limit < side ? 1 : 0;
  // A side above 5498 exceeds all eight limits, and the count of 8 is held at 7.
  output.Set(O::kSizeClass, size_class < 7 ? size_class : 7);
  return OkStatus();
}

}  // namespace translators

Status TranslateHqdnsB0(const TuningBlock& block, const HqdnsConfig& config, HqdnsOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateHqdnsB0");
  if (Status s = translators::SetSensorType(config.image_resolution, config.bayer_pattern, output); !s.ok()) {
    return s;
  }
  // Mode 0 is settled before the block is looked at, so it succeeds whatever the block holds. The
  // geometry has already been written by then.
  if (config.hqdns_mode == 0) {
    output.Set(O::kBypass, 1);
    return OkStatus();
  }
  const HqdnsTuning* tuning = GetTuningProto<HqdnsTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  // A disabled block sets the bypass flag but does not return early: the rest is still checked and
  // written, and missing data still fails the call.
  output.Set(O::kBypass, !tuning->enable());
  output.Set(O::kLowPower, tuning->static_param().enable_low_power());
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoDynamicInfo);
  const HqdnsDynamicParam& d = tuning->dynamic_param();
  // 14 fraction bits in 17 bits: 1.0 becomes 16384, and values from 8.0 up stop at 131071. All
  // four fields get the same value.
  const int64_t shading = TruncateClamp(d.shading_param_a() * 16384.0f, 0, 131071);
  for (uint32_t i = 0; i < 4; ++i) output.Set(O::ShadingA(i), static_cast<uint64_t>(shading));

  if (d.std_lut_y_size() != kTableSize) return InvalidArgumentError("Invalid input lut size");
  WriteTableValues(O::kLumaTable, TableValuesOf(d.std_lut_y()), output);
  // By now the luma values are in the record, so a chroma list of the wrong size leaves them there
  // without new slopes.
  if (d.std_lut_c_size() != kTableSize) return InvalidArgumentError("Invalid input lut size");
  WriteTableValues(O::kChromaTable, TableValuesOf(d.std_lut_c()), output);
  WriteTableSlopes(O::kLumaTable, output);
  WriteTableSlopes(O::kChromaTable, output);

  if (config.wb_gains == nullptr) return InvalidArgumentError("Config data doesn't have WB info.");
  const float* wb = config.wb_gains;  // R, Gr, Gb, B
  // Green uses the mean of the Gr and Gb gains. With a factor of 1.0 and both gains 1.0 the code
  // is 16; anything from 3.9375 up is held at 63.
  output.Set(O::kGreenStrength, Strength(d.std_factor_g() * (wb[1] + wb[2]) / 2.0f));
  output.Set(O::kRedStrength, Strength(wb[0] * d.std_factor_r()));
  output.Set(O::kBlueStrength, Strength(wb[3] * d.std_factor_b()));

  // Not a number is refused too: its reciprocal has no code.
  if (!(d.residual_limit_reduce() >= 1.0f)) return InvalidArgumentError("residual_limit_reduce is invalid.");
  WriteTuned(d, output);
  return OkStatus();
}

// Needs no tuning block. If the image size is refused, the bypass, low-power and word 2 fields are
// already written, while fixed_output is untouched.
Status GetDefaultHqdnsB0(GenericSize<int> image_size, std::optional<kestcam::BayerPattern> pattern,
                         HqdnsOutput& output, HqdnsFixedOutput& fixed_output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultHqdnsB0");
  output.Set(O::kBypass, 0);
  output.Set(O::kLowPower, 0);
  Set(output, 2, 0, 14, 0x3FEF);
  if (Status s = translators::SetSensorType(image_size, pattern, output); !s.ok()) return s;
  // Entries are word, low bit, high bit and value. Values that depend on each other must be
  // changed together: word 15 holds the limit 128 and its scaled reciprocal 8192 / 128 = 64.
  constexpr translators::FixedField kDefaults[] = {
      {6, 0, 5, 16},    {6, 8, 13, 22},   {6, 16, 21, 22},  {8, 0, 16, 40000}, {9, 0, 16, 40000}, {10, 0, 16, 40000},
      {11, 0, 16, 40000}, {12, 4, 19, 34952}, {13, 0, 9, 8}, {13, 16, 25, 64}, {14, 0, 11, 16},  {15, 0, 11, 128},
      {15, 12, 25, 64}, {16, 0, 9, 0},    {16, 16, 25, 0},  {17, 0, 2, 3},    {17, 4, 6, 4},     {18, 0, 2, 4},
      {18, 4, 6, 4},    {19, 0, 11, 19},  {19, 16, 27, 16}, {20, 0, 11, 77},  {20, 16, 27, 64},  {21, 0, 11, 77},
      {21, 16, 27, 64}, {22, 0, 10, 16},  {22, 11, 22, 64}, {23, 0, 10, 16},  {23, 11, 22, 64},  {24, 0, 10, 16},
      {24, 11, 22, 64}};
  translators::WriteFixedFields(kDefaults, output);
  // These are already 12-bit codes, so they bypass TableValuesOf(). Their slopes run from 128 in
  // the first interval to 11 in the last.
  constexpr std::array<int64_t, kTableSize> kNoise = {2, 6, 8, 11, 16, 20, 28, 39};
  for (uint32_t table : {O::kLumaTable, O::kChromaTable}) {
    WriteTableValues(table, kNoise, output);
    WriteTableSlopes(table, output);
  }
  translators::WriteFixedFields(translators::kHqdnsFixedFields, fixed_output);
  return OkStatus();
}

}  // namespace cadmo
