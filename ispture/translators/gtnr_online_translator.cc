// The pyramid stage of temporal noise reduction: its registers and defaults.
#include "ispture/translators/gtnr_online_translator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/gtnr_geometry.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::GtnrTuning;
using translators::kTraceLevel;
using translators::Masked;
using O = GtnrGpyrOutput;
using F = GtnrGpyrFixedOutput;

namespace {

// Fills the registers and settings of the pyramid, alignment and merge stages, the motion-vector
// filter settings and the Tarn60 alignment settings. The input and output types choose the
// TranslateGtnr overload; each one fetches the tuning from the block, checks its parts and
// converts tuned values to limited fixed-point numbers. The frame size limits the pyramid levels,
// and the pyramid and alignment stages pass that count to the downscaling calculation, so equal
// sizes give them equal levels and scale. The B0 variants share their main step with the plain
// ones and differ in what they write before it. A failure can leave the output partly written.
constexpr const char* kSource = "v9_shared/bvq/translators/gtnr_online_translator";
constexpr std::string_view kNotGtnr = "Tuning block passed to TranslateGtnr is does not contain GTNR data!";
constexpr int kMaxPyramidLevels = 5;
constexpr int kGtmGainEntries = 128;
constexpr int64_t kUnitStep = 32768;  // Q15
// 2.0 in the same units, the largest step the downscaler is given. It needs 17 bits, hence the
// field width used for the steps.
constexpr int64_t kMaxStep = 65536;

// `value` limited to 1 to 16; not-a-number counts as 1.
float GainInRange(float value) { return std::fmin(std::fmax(value, 1.0f), 16.0f); }

// Halves a pixel count and keeps 12 bits: 4032 becomes 2016, and an odd count loses its last
// pixel. A size of 8192 or more wraps, 8192 itself to 0. The shift is done on the unsigned value,
// so a negative offset also gives a defined result.
uint32_t Half12(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value) >> 1) & 0xFFFu; }

// Gives the gain for the tone curve, between 1 and 16. When the three exposure values are
// positive, it is the square root of the numerator over the smaller denominator: 8 with 2 and 4
// gives 2. Otherwise it is the mean of tone-map gains 1 to 63, so the table's size must be checked
// before the call.
float ToneCurveGain(const GtnrGpyrInput& input) {
  if (input.gain_denominator_a > 0 && input.gain_numerator > 0 && input.gain_denominator_b > 0) {
    return GainInRange(
        std::sqrt(input.gain_numerator / std::min(input.gain_denominator_a, input.gain_denominator_b)));
  }
  float sum = 0;
  for (int i = 1; i < 64; ++i) sum += GainInRange(input.gtm_gain[i]);
  return sum / 63.0f;
}

// The luma downscaler: on for a residual ratio above 1, with its output size and
// steps.
Status WriteDownscaler(const GtnrGpyrInput& input, const ScaleInfo& scale, GtnrGpyrOutput& output) {
  const float m = std::max(scale.width_ratio, scale.height_ratio);
  // The negated range test also turns the downscaler off for a ratio that is not a number. Sizes
  // and steps are still written, so no values from an earlier frame remain.
  if (!(m > 1.0f && m <= 2.0f)) {
    output.Set(O::kYdsEnable, 0);
    output.Set(O::kYdsOutHalfHeight, 0);
    output.Set(O::kYdsOutHalfWidth, 0);
    output.Set(O::kYdsStepX, kUnitStep);
    output.Set(O::kYdsStepY, kUnitStep);
    return OkStatus();
  }
  const int k = scale.downscaling_comp_factor;
  output.Set(O::kYdsEnable, 1);
  // A compensated downscaling leaves an extra halving to the pyramid, so the downscaler's output
  // is twice the image-transform output. The sizes are widened to 64 bits before the shift.
  const int64_t fw = Half12(int64_t{input.itsc_out_resolution.width} << k);
  const int64_t fh = Half12(int64_t{input.itsc_out_resolution.height} << k);
  output.Set(O::kYdsOutHalfHeight, static_cast<uint64_t>(fh));
  output.Set(O::kYdsOutHalfWidth, static_cast<uint64_t>(fw));
  // The step divides by the half size minus 1, so a half size of 1 would divide by zero. The
  // enable bit and the sizes are already written at this point.
  if (fw <= 1) return InvalidArgumentError(StrCat("YDS output width must be greater than 1: ", fw));
  if (fh <= 1) return InvalidArgumentError(StrCat("YDS output height must be greater than 1: ", fh));
  const GenericRect<int>& crop = input.itsc_out_crop;
  const int64_t cw = Half12(int64_t{crop.right()} - crop.left());
  const int64_t ch = Half12(int64_t{crop.bottom()} - crop.top());
  auto step = [](int64_t half_crop, int64_t half_out, float ratio) {
    // Maps the first and last samples of the crop onto those of the output, hence the minus 1 on
    // both sides. The smallest of this, the ratio and 2.0 is used. A crop of 4032 scaled to 1008
    // with one extra level has halves 2016 and 1008: the geometric step is 65568, the ratio gives
    // 65536, and 65536 is written. An axis with a ratio below 1 gets a step of 1.0.
    const int64_t geometric = (half_crop * kUnitStep - kUnitStep) / (half_out - 1);
    const int64_t q = translators::RoundClamp(static_cast<double>(ratio) * kUnitStep, 0, 1 << 30);
    if (q < kUnitStep) return kUnitStep;
    return std::min({geometric, q, kMaxStep});
  };
  output.Set(O::kYdsStepX, Masked(step(cw, fw, scale.width_ratio), 17));
  output.Set(O::kYdsStepY, Masked(step(ch, fh, scale.height_ratio), 17));
  return OkStatus();
}

using A = GtnrAlignOutput;
using AF = GtnrAlignFixedOutput;
using M = GtnrMergeOutput;
using MF = GtnrMergeFixedOutput;
using translators::RoundClamp;

constexpr int kMinPyramidLevels = 2;
// The registers have six slots for each of these lists. The sixth is filled from the separate
// chroma values.
constexpr int kTunedLists = 5;  // min_curr_weights and noise_factors
constexpr int kBrightnessRampFrames = 5;

// The share of the tuned value while the brightness converges: 0 on the frame it
// starts to change, 1 after five frames.
double ConvergedShare(int32_t frames) { return 1.0 - (1.0 - frames / static_cast<double>(kBrightnessRampFrames)); }

// The flag changes only the wording of the message; the checks are the same.
Status CheckParts(const GtnrTuning& tuning, bool prefixed) {
  const std::string prefix = prefixed ? "GTNR tuning" : "Tuning";
  if (!tuning.has_dynamic_param()) return InvalidArgumentError(prefix + " data doesn't have dynamic info.");
  if (!tuning.has_static_param()) return InvalidArgumentError(prefix + " data doesn't have static info.");
  return OkStatus();
}

Status WrongSize(std::string_view list, int size) {
  return InvalidArgumentError(
      StrCat("GTNR tuning parameter '", std::string(list), "' has wrong size value: ", size));
}

Status TooFewLevels(int levels) {
  return InvalidArgumentError(StrCat("Gtnr number of pyramid level is ", levels, ", but it should not be less than ",
                                     kMinPyramidLevels));
}

// The alignment step shared by the plain and B0 translations. The callers have checked both tuning
// parts. It writes every alignment register these translations set except the zero-motion
// sensitivity, which is left to TranslateGtnrB0 and the defaults.
Status AlignStep(const GtnrTuning& tuning, const GtnrAlignInput& input, GtnrAlignOutput& output) {
  const auto& st = tuning.static_param();
  const auto& dy = tuning.dynamic_param();
  output.Set(A::kBypass, tuning.enable() ? 0 : 1);
  output.Set(A::kInpaintingDisable, st.enable_inpainting() ? 0 : 1);
  output.Set(A::kZeroMvCheckEnable, st.enable_zero_motion_vector_check() ? 1 : 0);
  // The limit here is the fixed maximum of 5 and not the tuned level count. A 1920 x 1080 frame
  // gets 4.
  const int levels = LimitPyramidLevels(input.gp_input_resolution, kMaxPyramidLevels);
  // The scale of the smallest level against the first, 16 for 5 levels. The test avoids a shift by
  // a negative count when there are no levels.
  output.Set(A::kTopLevelScale, Masked(levels >= 1 ? int64_t{1} << (levels - 1) : 0, 7));
  StatusOr<ScaleInfo> scale = CalculateDownscaling(input.itsc_out_crop, input.itsc_out_resolution, levels);
  CADMO_RETURN_IF_ERROR(scale.status(), PublishedLine(1302), kSource);
  const int k = scale->downscaling_comp_factor;
  output.Set(A::kAlignPyramidLevels, Masked(levels, 3));
  // This is 2, or 3 when the downscaling is compensated by an extra level. The alignment input
  // size is doubled in the same case.
  output.Set(A::kAlignLevelShift, Masked(k + 2, 3));
  const int64_t width = int64_t{input.itsc_out_resolution.width} << k;
  const int64_t height = int64_t{input.itsc_out_resolution.height} << k;
  output.Set(A::kAlignInputWidth, Masked(width, 13));
  output.Set(A::kAlignInputHeight, Masked(height, 13));
  output.Set(A::kValidGradientIntensity, RoundClamp(dy.valid_gradient_intensity() * 256.0, 0, 255));
  output.Set(A::kMatchingErrorWeighting, RoundClamp(dy.matching_error_weighting() * 65536.0, 0, 65535));
  double slope = dy.motion_sigmoid_slope_denominator();
  double penalty = dy.motion_penalty_strength();
  double theta = dy.motion_sigmoid_theta() * 256.0;
  if (input.brightness_converging_frame_count.has_value()) {
    // From 1.0 and a threshold of 0.039 towards the tuned values.
    const double c = ConvergedShare(*input.brightness_converging_frame_count);
    // After 2 of 5 frames the share c is 0.4: a tuned slope of 0.2 becomes 0.6 + 0.08 = 0.68,
    // stored as 11, and a tuned theta of 0.1 becomes 0.0634, stored as 16. At frame 0 the slope
    // and the penalty are 1.0 and reach their register limits, 15 and 255.
    const double b = 1.0 - c;
    slope = b + dy.motion_sigmoid_slope_denominator() * c;
    penalty = b + dy.motion_penalty_strength() * c;
    theta = (b * 0.039 + c * dy.motion_sigmoid_theta()) * 256.0;
  }
  output.Set(A::kMotionSigmoidSlope, RoundClamp(slope * 16.0, 0, 15));
  output.Set(A::kMotionPenaltyStrength, RoundClamp(penalty * 256.0, 0, 255));
  // The threshold is tuned for a 1920 x 1080 frame.
  const auto t = static_cast<double>(RoundClamp(theta, 0, 255));
  // The axis that grew less decides. For 4032 x 3024 and a threshold of 10, the width gives 21 and
  // the height 28, so 21 is written. The result is limited again afterwards, since a large frame
  // can scale the threshold past 255.
  const int64_t by_width = RoundClamp(static_cast<double>(width) / 1920.0 * t, INT32_MIN, INT32_MAX);
  const int64_t by_height = RoundClamp(static_cast<double>(height) / 1080.0 * t, INT32_MIN, INT32_MAX);
  output.Set(A::kMotionSigmoidTheta, translators::Clamp(std::min(by_width, by_height), 0, 255));
  return OkStatus();
}

// The merge step shared by both merge translations, which write the bit-depth flags before calling
// it. The lists and the level count are checked in turn, so some registers may already be set when
// a later check fails.
Status MergeStep(const GtnrTuning& tuning, const GtnrMergeInput& input, GtnrMergeOutput& output) {
  CADMO_RETURN_IF_ERROR(CheckParts(tuning, false), PublishedLine(1380), kSource);
  const auto& st = tuning.static_param();
  const auto& dy = tuning.dynamic_param();
  // The lists are read by position: a short list is refused before it is read.
  if (dy.min_curr_weights_size() < kTunedLists) return WrongSize("min_curr_weights", dy.min_curr_weights_size());
  if (dy.noise_factors_size() < kTunedLists) return WrongSize("noise_factors", dy.noise_factors_size());
  const uint64_t bypass = tuning.enable() ? 0 : 1;
  output.Set(M::kBypass, bypass);
  output.Set(M::kBypass1, bypass);
  output.Set(M::kBypass2, bypass);
  // Unlike the alignment step, the limit here is the tuned level count. Merging needs at least two
  // levels, so a frame too small for them is an error and not a bypass.
  const int levels = LimitPyramidLevels(input.gp_input_resolution, st.num_pyramid_levels());
  if (levels <= 1) return TooFewLevels(levels);
  // The list of luma switches needs only as many entries as the frame has levels, up to five. A
  // longer list is accepted and its tail ignored.
  const int luma_read = std::min(levels, kTunedLists);
  if (st.enable_luma_levels_size() < luma_read) return WrongSize("enable_luma_levels", st.enable_luma_levels_size());
  output.Set(M::kMergePyramidLevels, Masked(levels, 4));
  // Two bits hold the level count less 2: 2, 3, 4 and 5 levels become 0, 1, 2 and 3.
  // GetDefaultGtnr writes 3 for its 5 levels.
  output.Set(M::kMergeLevelCode, Masked(levels + 2, 2));
  auto off = [&](int level) -> uint64_t { return st.enable_luma_levels(level) ? 0 : 1; };
  // Levels the frame does not have are never merged; with two levels the bits of
  // levels 2 to 4 stay as they are.
  for (int level = 0; level < kTunedLists; ++level) {
    if (level < luma_read) {
      output.Set(M::LumaLevelDisable(level), off(level));
    } else if (levels >= 3) {
      output.Set(M::LumaLevelDisable(level), 1);
    }
  }
  for (int n = 0; n < kTunedLists; ++n) {
    // 1024 would be 1.0, so a tuned weight of 1.0 is stored as 1023. The sixth weight comes from
    // the chroma value.
    output.Set(M::MinCurrWeight(n), RoundClamp(dy.min_curr_weights(n) * 1024.0, 0, 1023));
  }
  output.Set(M::MinCurrWeight(5), RoundClamp(dy.chroma_min_curr_weight() * 1024.0, 0, 1023));
  output.Set(M::kWord8Low, 0);
  output.Set(M::kWord8Bit16, 0);
  output.Set(M::kWord9Constant, 0x0400);
  output.Set(M::kCMiddle, RoundClamp(dy.c_middle() * 4.0, 0, 255));
  // Here 128 stands for 1.0, and the limit of 255 is just under 2. The fifth factor is handled on
  // its own because it can follow the brightness.
  for (int n = 0; n < 4; ++n) output.Set(M::NoiseFactor(n), RoundClamp(dy.noise_factors(n) * 128.0, 0, 255));
  const int64_t q4 = RoundClamp(dy.noise_factors(4) * 128.0, 0, 255);
  // While the brightness converges, the last luma factor grows from 0 towards its tuned value,
  // unless Tarn60 alignment is on. After 2 frames a register value of 32 becomes 0.4 * 32 = 12.8,
  // stored as 13.
  if (input.brightness_converging_frame_count.has_value() && !st.enable_tarn60_align()) {
    const double c = ConvergedShare(*input.brightness_converging_frame_count);
    output.Set(M::NoiseFactor(4), RoundClamp(c * static_cast<double>(q4), 0, 128));
  } else {
    output.Set(M::NoiseFactor(4), static_cast<uint64_t>(q4));
  }
  output.Set(M::kAlignmentErrorMultiplier, RoundClamp(dy.alignment_error_multiplier() * 1024.0, 0, 1023));
  output.Set(M::NoiseFactor(5), RoundClamp(dy.chroma_noise_factor() * 128.0, 0, 255));
  const float shift = 4.0f * dy.alignment_error_shift();
  // A tuned shift of 0 gives 6, 0.5 gives 4 and 1 gives 2. Values outside 0 to 1 stay at these
  // ends.
  output.Set(M::kAlignmentErrorShift, RoundClamp(6.0 - static_cast<double>(shift), 2, 6));
  const uint64_t large = st.enable_large_tile_height() ? 1 : 0;
  output.Set(M::kLargeTileHeight, large);
  output.Set(M::kLargeTileHeight1, large);
  return OkStatus();
}

// Both merge translations call this before using the depth, so a depth other than 10 means 8 in
// the code that follows.
Status MergeInputDepth(int32_t depth) {
  if (depth == 8 || depth == 10) return OkStatus();
  return InvalidArgumentError(StrCat("Gtnr itp out bit depth is ", depth, ", but it should be either 8 or 10."));
}

// The defaults of the three alignment variants, which differ only in word5; it is written to both
// halves of fixed word 5. The sizes and levels belong together: a 4032 x 3024 input with 5 levels
// and a top-level scale of 2^4 = 16.
Status WriteAlignDefaults(GtnrAlignOutput& output, GtnrAlignFixedOutput& fixed, uint64_t word5) {
  output.Set(A::kBypass, 0);
  output.Set(A::kAlignInputWidth, 4032);
  output.Set(A::kAlignInputHeight, 3024);
  output.Set(A::kAlignPyramidLevels, 5);
  output.Set(A::kAlignLevelShift, 2);
  output.Set(A::kValidGradientIntensity, 8);
  output.Set(A::kZeroMvCheckEnable, 1);
  output.Set(A::kZeroMvSensitivity, 64);
  output.Set(A::kInpaintingDisable, 0);
  // In the units AlignStep uses, this is 24619 / 65536, about 0.376. The slope of 2 below is 2 /
  // 16 = 0.125.
  output.Set(A::kMatchingErrorWeighting, 0x602B);
  output.Set(A::kMotionSigmoidSlope, 2);
  output.Set(A::kMotionPenaltyStrength, 255);
  output.Set(A::kTopLevelScale, 16);
  constexpr uint64_t kWord0[] = {16, 16, 12, 12}, kWord2[] = {3, 4, 4, 4}, kWord3[] = {6, 6, 6, 3};
  for (int n = 0; n < 4; ++n) {
    fixed.Set(AF::Word0Byte(n), kWord0[n]);
    fixed.Set(AF::Word2Byte(n), kWord2[n]);
    fixed.Set(AF::Word3Byte(n), kWord3[n]);
  }
  fixed.Set(AF::kWord1, 2);
  fixed.Set(AF::kWord4, 0x7333);
  fixed.Set(AF::kWord5Low, word5);
  fixed.Set(AF::kWord5High, word5);
  fixed.Set(AF::kWord6, 1);
  fixed.Set(AF::kWord7, 1);
  return OkStatus();
}

}  // namespace

namespace translators {

// Samples a power curve with exponent 1 / (2 * gain), scaled so that inputs 0 and 1 give 0 and
// 255. At a gain of 1 it is close to a square root, and entry 1 is 9.49, stored as 9. The gain
// must be above zero; ToneCurveGain supplies 1 to 16.
std::array<uint8_t, GtnrGpyrOutput::kToneCurveEntries> GtnrToneCurve(float gain) {
  std::array<uint8_t, GtnrGpyrOutput::kToneCurveEntries> curve{};
  const float e = 1.0f / (gain + gain);
  const float p0 = std::pow(0.01f, e);
  const float d = std::pow(1.01f, e) - p0;
  for (int n = 1; n < GtnrGpyrOutput::kToneCurveEntries; ++n) {
    const float x = static_cast<float>(n) / 127.0f + 0.01f;
    const int64_t v = RoundClamp((std::pow(x, e) - p0) / d * 255.0f, 0, 255);
    // Each entry is at least as large as the one before, so rounding cannot make the curve fall.
    curve[n] = static_cast<uint8_t>(std::max<int64_t>(curve[n - 1], v));
  }
  return curve;
}

}  // namespace translators

// Fills the pyramid stage's registers. The two width checks come before any write, while the
// scale, the downscaler sizes and the tone-map table are checked after several registers have been
// set.
Status TranslateGtnr(const TuningBlock& block, const GtnrGpyrInput& input, GtnrGpyrOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGtnr");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(kNotGtnr));
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(std::string(translators::kNoDynamicInfo));
  if (!tuning->has_static_param()) return InvalidArgumentError(std::string(translators::kNoStaticInfo));
  if (input.gp_input_resolution.width % 4 != 0) {
    return InvalidArgumentError(StrCat("GPYR input resolution is not % 4 = 0:", input.gp_input_resolution.width));
  }
  if (input.itsc_out_resolution.width % 2 != 0) {
    return InvalidArgumentError(StrCat("ITSC output resolution is not % 2 = 0:", input.itsc_out_resolution.width));
  }
  output.Set(O::kBypass, tuning->enable() ? 0 : 1);
  output.Set(O::kPixelOrder, Masked(kestcam::GetHarnetPixelOrder(input.bayer_pattern), 2));
  output.Set(O::kIppBitDepth, Masked(input.ipp_bit_depth, 4));
  output.Set(O::kWord11, 1);
  const int levels = LimitPyramidLevels(input.gp_input_resolution, kMaxPyramidLevels);
  output.Set(O::kPyramidLevels, Masked(levels, 3));
  output.Set(O::kPyramidLevelsCopy, Masked(levels, 3));
  output.Set(O::kAliasingFlatShiftThreshold,
             translators::RoundClamp(tuning->dynamic_param().aliasing_flat_shift_threshold() * 256.0, 0, 255));
  StatusOr<ScaleInfo> scale = CalculateDownscaling(input.itsc_out_crop, input.itsc_out_resolution, levels);
  CADMO_RETURN_IF_ERROR(scale.status(), PublishedLine(1190), kSource);
  const GenericRect<int>& crop = input.itsc_out_crop;
  // The crop is stored in half pixels counts, size and origin alike. The differences are taken in
  // 64 bits, because far-apart int coordinates could overflow.
  output.Set(O::kCropHalfHeight, Half12(int64_t{crop.bottom()} - crop.top()));
  output.Set(O::kCropHalfWidth, Half12(int64_t{crop.right()} - crop.left()));
  output.Set(O::kCropHalfTop, Half12(crop.top()));
  output.Set(O::kCropHalfLeft, Half12(crop.left()));
  CADMO_RETURN_IF_ERROR(WriteDownscaler(input, *scale, output), PublishedLine(1214), kSource);
  output.Set(O::kYdsReservedLow, 0);
  output.Set(O::kYdsReservedHigh, 0);
  // This must come before ToneCurveGain, which reads the table by position without checking its
  // size. The size has to match exactly here; a longer table is refused too.
  if (input.gtm_gain.size() != kGtmGainEntries) {
    return InvalidArgumentError(StrCat("GTM gain size should be ", kGtmGainEntries));
  }
  const auto curve = translators::GtnrToneCurve(ToneCurveGain(input));
  for (int n = 0; n < O::kToneCurveEntries; ++n) output.Set(O::ToneCurve(n), curve[n]);
  return OkStatus();
}

Status TranslateGtnr(const TuningBlock& block, const GtnrAlignInput& input, GtnrAlignOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGtnr");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(kNotGtnr));
  CADMO_RETURN_IF_ERROR(CheckParts(*tuning, false), PublishedLine(1290), kSource);
  return AlignStep(*tuning, input, output);
}

// The same as the plain alignment translation, plus the zero-motion sensitivity. In that register
// 64 stands for 1.0, and 255 is just under 4.
Status TranslateGtnrB0(const TuningBlock& block, const GtnrAlignInput& input, GtnrAlignOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGtnrB0");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(kNotGtnr));
  // The sensitivity comes first, before the parts are checked (an absent
  // dynamic part gives its default, 0).
  output.Set(A::kZeroMvSensitivity, RoundClamp(tuning->dynamic_param().zero_motion_vector_sensitivity() * 64.0, 0, 255));
  CADMO_RETURN_IF_ERROR(CheckParts(*tuning, false), PublishedLine(1340), kSource);
  return AlignStep(*tuning, input, output);
}

Status GetDefaultGtnr(GtnrAlignOutput& output, GtnrAlignFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultGtnr");
  return WriteAlignDefaults(output, fixed, 127);
}

// The same defaults as the plain variant except for fixed word 5, which is 0 here, 127 there and
// 255 in the Pro variant.
Status GetDefaultGtnrB0(GtnrAlignOutput& output, GtnrAlignFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultGtnrB0");
  return WriteAlignDefaults(output, fixed, 0);
}

Status GetDefaultGtnrPro(GtnrAlignOutput& output, GtnrAlignFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultGtnrPro");
  return WriteAlignDefaults(output, fixed, 255);
}

// Requires equal input and output depths, so one flag serves all three depth registers. The two
// input flags are written before the depths are compared and remain set if they differ.
Status TranslateGtnr(const TuningBlock& block, const GtnrMergeInput& input, GtnrMergeOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGtnr");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(kNotGtnr));
  CADMO_RETURN_IF_ERROR(MergeInputDepth(input.itp_out_bit_depth), PublishedLine(1360), kSource);
  const uint64_t ten = input.itp_out_bit_depth == 10 ? 1 : 0;
  output.Set(M::kItpOut10Bit, ten);
  output.Set(M::kMergeOut10BitFull, ten);
  if (input.gtnr_merge_out_bit_depth != input.itp_out_bit_depth) {
    return InvalidArgumentError(StrCat("Gtnr merge out bit depth is ", input.gtnr_merge_out_bit_depth,
                                       " and input bit depth is ", input.itp_out_bit_depth,
                                       " but in A0, these should be matched."));
  }
  output.Set(M::kMergeOut10Bit, ten);
  return MergeStep(*tuning, input, output);
}

// Unlike the plain translation, this accepts different input and output depths, such as 10 bits in
// and 8 bits out. The output depth is checked on its own.
Status TranslateGtnrB0(const TuningBlock& block, const GtnrMergeInput& input, GtnrMergeOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGtnrB0");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(kNotGtnr));
  CADMO_RETURN_IF_ERROR(MergeInputDepth(input.itp_out_bit_depth), PublishedLine(1370), kSource);
  output.Set(M::kItpOut10Bit, input.itp_out_bit_depth == 10 ? 1 : 0);
  if (input.gtnr_merge_out_bit_depth == 8) {
    output.Set(M::kMergeOut10Bit, 0);
    output.Set(M::kMergeOut10BitFull, 0);
  } else if (input.gtnr_merge_out_bit_depth == 10) {
    output.Set(M::kMergeOut10Bit, 1);
    // With a 10-bit output in low-power mode, this flag is cleared while the other output flag
    // stays 1. The two output flags therefore differ only in this case.
    output.Set(M::kMergeOut10BitFull, tuning->static_param().enable_low_power() ? 0 : 1);
  } else {
    return InvalidArgumentError(StrCat("Gtnr merge out bit depth is ", input.gtnr_merge_out_bit_depth,
                                       ", but it should be either 8 or 10."));
  }
  return MergeStep(*tuning, input, output);
}

Status GetDefaultGtnr(GtnrMergeOutput& output, GtnrMergeFixedOutput& fixed) {
  for (BitField f : {M::kBypass, M::kBypass1, M::kBypass2}) output.Set(f, 0);
  for (int level = 0; level < kTunedLists; ++level) output.Set(M::LumaLevelDisable(level), 0);
  for (BitField f : {M::kItpOut10Bit, M::kMergeOut10Bit, M::kMergeOut10BitFull}) output.Set(f, 1);
  output.Set(M::kMergePyramidLevels, 5);
  // In MergeStep's units the weights are 0.4 for the first two slots and 0.5 for the rest, and the
  // factors fall from 1.0 through 0.5 to 0.25. The last slot of each list is the chroma value.
  constexpr uint64_t kWeights[] = {410, 410, 512, 512, 512, 512};
  constexpr uint64_t kFactors[] = {128, 64, 64, 32, 32, 32};
  for (int n = 0; n < 6; ++n) {
    output.Set(M::MinCurrWeight(n), kWeights[n]);
    output.Set(M::NoiseFactor(n), kFactors[n]);
  }
  output.Set(M::kWord8Low, 0);
  output.Set(M::kWord8Bit16, 0);
  output.Set(M::kWord9Constant, 0x0400);
  output.Set(M::kCMiddle, 64);
  output.Set(M::kAlignmentErrorShift, 6);
  // 819 / 1024 is about 0.8. The shift of 6 above is what MergeStep writes for a tuned shift of 0.
  output.Set(M::kAlignmentErrorMultiplier, 819);
  output.Set(M::kMergeLevelCode, 3);
  output.Set(M::kLargeTileHeight, 0);
  output.Set(M::kLargeTileHeight1, 0);
  // Four bytes are packed into the first word with 17 lowest. The merge translations do not take
  // these fixed words, so they are set only here.
  fixed.words = {17u | 34u << 8 | 52u << 16 | 8u << 24, 0x80808080u, 0x80808080u};
  return OkStatus();
}

Status TranslateGtnr(const TuningBlock& block, GtnrMvlpfOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGtnr");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(kNotGtnr));
  CADMO_RETURN_IF_ERROR(CheckParts(*tuning, true), PublishedLine(1420), kSource);
  const auto& st = tuning->static_param();
  const auto& dy = tuning->dynamic_param();
  output.enable = st.enable_mvlpf() ? 1 : 0;
  output.largerFilterSize = st.mvlpf_larger_filter_size() ? 1 : 0;
  // With the filter off, strength and thresholds keep the values the caller had in them, and the
  // length of the threshold list is not checked.
  if (!st.enable_mvlpf()) return OkStatus();
  // 16 stands for 1.0 and is the highest result: a tuned strength of 0.5 gives 8, and 1.0 or more
  // gives 16.
  output.strength = static_cast<int32_t>(std::min<int64_t>(RoundClamp(dy.mvlpf_strength() * 16.0, 0, 31), 16));
  if (dy.mvlpf_diff_thresholds_size() != 3) return WrongSize("mvlpf_diff_thresholds", dy.mvlpf_diff_thresholds_size());
  for (int i = 0; i < 3; ++i) {
    output.diffThresholds[i] = static_cast<int32_t>(RoundClamp(dy.mvlpf_diff_thresholds(i), 0, 63));
  }
  return OkStatus();
}

// Fills in the settings even when the alignment is disabled, so a frame with too few levels is an
// error in that case as well.
Status TranslateGtnr(const TuningBlock& block, const Tarn60AlignInput& input, Tarn60AlignOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGtnr");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(kNotGtnr));
  CADMO_RETURN_IF_ERROR(CheckParts(*tuning, true), PublishedLine(1450), kSource);
  const auto& st = tuning->static_param();
  output.enable = st.enable_tarn60_align() ? 1 : 0;
  const int levels = LimitPyramidLevels(input.gp_input_resolution, st.num_pyramid_levels());
  if (levels <= 1) return TooFewLevels(levels);
  // Adds the scale of the top level and takes off 32 rows unless large tiles are on. A height of
  // 1080 with 5 levels gives 1080 + 16 - 32 = 1064, or 1096 with large tiles. The limit of 30 on
  // the shift and the 64-bit sum keep the arithmetic in range before the result is narrowed.
  const int64_t height = int64_t{input.tnr_merge_input_resolution.height} + (int64_t{1} << std::min(levels - 1, 30)) -
                         (st.enable_large_tile_height() ? 0 : 32);
  output.alignHeight = static_cast<int32_t>(translators::Clamp(height, INT32_MIN, INT32_MAX));
  // These two values are passed on as tuned, without the scaling and limits the register fields
  // get.
  output.zeroMvSensitivity = tuning->dynamic_param().tarn60_zero_motion_vector_sensitivity();
  output.globalRegularizationStrength = tuning->dynamic_param().tarn60_global_regularization_strength();
  return OkStatus();
}

// Describes a 4032 x 3024 frame of 14 bits with 5 levels; the crop is stored halved, as 2016 x
// 1512. The downscaler words equal those WriteDownscaler writes when it is off.
Status GetDefaultGtnr(GtnrGpyrOutput& output, GtnrGpyrFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultGtnr");
  output.Set(O::kBypass, 0);
  output.Set(O::kPyramidLevels, 5);
  output.Set(O::kIppBitDepth, 14);
  output.Set(O::kPixelOrder, 1);
  output.Set(O::kCropHalfHeight, 1512);
  output.Set(O::kCropHalfWidth, 2016);
  output.Set(O::kCropHalfTop, 0);
  output.Set(O::kCropHalfLeft, 0);
  output.Set(O::kYdsEnable, 0);
  output.Set(O::kYdsReservedLow, 0);
  output.Set(O::kYdsReservedHigh, 0);
  output.Set(O::kYdsStepX, kUnitStep);
  output.Set(O::kYdsStepY, kUnitStep);
  output.Set(O::kYdsOutHalfHeight, 0);
  output.Set(O::kYdsOutHalfWidth, 0);
  output.Set(O::kWord11, 1);
  output.Set(O::kPyramidLevelsCopy, 5);
  output.Set(O::kAliasingFlatShiftThreshold, 30);
  // A gain of 1 is the lowest ToneCurveGain can return and gives the gentlest curve.
  const auto curve = translators::GtnrToneCurve(1.0f);
  for (int n = 0; n + 1 < O::kToneCurveEntries; ++n) output.Set(O::ToneCurve(n), curve[n]);

  // The fixed words do not depend on tuning or frame, and the pyramid translation does not write
  // them.
  fixed.Set(F::kWord0, 0);
  fixed.Set(F::kWord1, 64);
  fixed.Set(F::kWord2, 128);
  fixed.Set(F::kWord3, 64);
  fixed.Set(F::kWord4Byte0, 4);
  fixed.Set(F::kWord4Byte1, 2);
  fixed.Set(F::kWord4Byte2, 1);
  fixed.Set(F::kWord5, 4);
  fixed.Set(F::kWord6Low, 52);
  fixed.Set(F::kWord6Mid, 34);
  fixed.Set(F::kWord6High, 17);
  fixed.Set(F::kWord7, 8);
  fixed.Set(F::kWord8, 4);
  fixed.Set(F::kWord9, 0x180E);
  fixed.Set(F::kWord10, 128);
  fixed.Set(F::kWord11, 128);
  return OkStatus();
}

}  // namespace cadmo
