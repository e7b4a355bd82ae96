// The pyramid stage of temporal noise reduction: its registers and defaults.
#include "ispture/translators/gtnr_online_translator.h"

#include <algorithm>
#include <cmath>
#include <string>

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

constexpr const char* kSource = "v9_shared/bvq/translators/gtnr_online_translator";
constexpr std::string_view kNotGtnr = "Tuning block passed to TranslateGtnr is does not contain GTNR data!";
constexpr int kMaxPyramidLevels = 5;
constexpr int kGtmGainEntries = 128;
constexpr int64_t kUnitStep = 32768;  // Q15
constexpr int64_t kMaxStep = 65536;

// `value` limited to 1 to 16; not-a-number counts as 1.
float GainInRange(float value) { return std::fmin(std::fmax(value, 1.0f), 16.0f); }

uint32_t Half12(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value) >> 1) & 0xFFFu; }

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
  const int64_t fw = Half12(int64_t{input.itsc_out_resolution.width} << k);
  const int64_t fh = Half12(int64_t{input.itsc_out_resolution.height} << k);
  output.Set(O::kYdsOutHalfHeight, static_cast<uint64_t>(fh));
  output.Set(O::kYdsOutHalfWidth, static_cast<uint64_t>(fw));
  if (fw <= 1) return InvalidArgumentError(StrCat("YDS output width must be greater than 1: ", fw));
  if (fh <= 1) return InvalidArgumentError(StrCat("YDS output height must be greater than 1: ", fh));
  const GenericRect<int>& crop = input.itsc_out_crop;
  const int64_t cw = Half12(int64_t{crop.right()} - crop.left());
  const int64_t ch = Half12(int64_t{crop.bottom()} - crop.top());
  auto step = [](int64_t half_crop, int64_t half_out, float ratio) {
    const int64_t geometric = (half_crop * kUnitStep - kUnitStep) / (half_out - 1);
    const int64_t q = translators::RoundClamp(static_cast<double>(ratio) * kUnitStep, 0, 1 << 30);
    if (q < kUnitStep) return kUnitStep;
    return std::min({geometric, q, kMaxStep});
  };
  output.Set(O::kYdsStepX, Masked(step(cw, fw, scale.width_ratio), 17));
  output.Set(O::kYdsStepY, Masked(step(ch, fh, scale.height_ratio), 17));
  return OkStatus();
}

}  // namespace

namespace translators {

std::array<uint8_t, GtnrGpyrOutput::kToneCurveEntries> GtnrToneCurve(float gain) {
  std::array<uint8_t, GtnrGpyrOutput::kToneCurveEntries> curve{};
  const float e = 1.0f / (gain + gain);
  const float p0 = std::pow(0.01f, e);
  const float d = std::pow(1.01f, e) - p0;
  for (int n = 1; n < GtnrGpyrOutput::kToneCurveEntries; ++n) {
    const float x = static_cast<float>(n) / 127.0f + 0.01f;
    const int64_t v = RoundClamp((std::pow(x, e) - p0) / d * 255.0f, 0, 255);
    curve[n] = static_cast<uint8_t>(std::max<int64_t>(curve[n - 1], v));
  }
  return curve;
}

}  // namespace translators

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
  CADMO_RETURN_IF_ERROR(scale.status(), 1190, kSource);
  const GenericRect<int>& crop = input.itsc_out_crop;
  output.Set(O::kCropHalfHeight, Half12(int64_t{crop.bottom()} - crop.top()));
  output.Set(O::kCropHalfWidth, Half12(int64_t{crop.right()} - crop.left()));
  output.Set(O::kCropHalfTop, Half12(crop.top()));
  output.Set(O::kCropHalfLeft, Half12(crop.left()));
  CADMO_RETURN_IF_ERROR(WriteDownscaler(input, *scale, output), 1214, kSource);
  output.Set(O::kYdsReservedLow, 0);
  output.Set(O::kYdsReservedHigh, 0);
  if (input.gtm_gain.size() != kGtmGainEntries) {
    return InvalidArgumentError(StrCat("GTM gain size should be ", kGtmGainEntries));
  }
  const auto curve = translators::GtnrToneCurve(ToneCurveGain(input));
  for (int n = 0; n < O::kToneCurveEntries; ++n) output.Set(O::ToneCurve(n), curve[n]);
  return OkStatus();
}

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
  const auto curve = translators::GtnrToneCurve(1.0f);
  for (int n = 0; n + 1 < O::kToneCurveEntries; ++n) output.Set(O::ToneCurve(n), curve[n]);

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
