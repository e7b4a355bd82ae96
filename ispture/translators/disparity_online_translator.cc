// Green imbalance correction: the pipeline record, the v9aa configuration with
// its table of slope limits and thresholds, and their defaults.
#include <cstdint>

#include "cadmo/trace.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"

namespace cadmo {

using kestcam::brindlecove::DisparityTuning;
using translators::kInvalidTuningBlock;
using translators::kNoRegionInfo;
using translators::kNoStaticInfo;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;

namespace {

// Goes into the missing-parameter messages of the v9aa overload; the pipeline overload returns the
// shared texts instead.
constexpr const char* kMessageName = "DisparityTuning";

// The scale is also the upper limit, so 0 to 1 covers the whole code range. On a scale of 4095,
// 0.046875 gives 192, 1.5 gives 4095 and a negative value gives 0.
int64_t Scaled(float value, float scale) { return RoundClamp(value * scale, 0, static_cast<int64_t>(scale)); }

}  // namespace

Status TranslateDisparity(const TuningBlock& block, const DisparityInput& input, DisparityIppOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateDisparity");
  const DisparityTuning* tuning = GetTuningProto<DisparityTuning>(block);
  // All three checks come before the first Set, so a failure leaves the record untouched. Both
  // parameter groups are required even when the tuning is disabled.
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  const auto& s = tuning->static_param();
  const auto& d = tuning->dynamic_param();
  using O = DisparityIppOutput;
  // One flag drives three fields: the bypass bit takes its inverse, the enable and copy bits take
  // it directly. The remaining fields are written whether or not the block is enabled.
  const bool enable = tuning->enable();
  output.Set(O::kBypass, !enable);
  output.Set(O::kEnable, enable);
  output.Set(O::kWord1Constant, 0x1D0u >> 1);  // bits 4, 6, 7 and 8 of the word
  // Only a mono sensor gets 3; every other type is treated alike.
  output.Set(O::kSensorKind, input.sensor_type == kestcam::SENSOR_TYPE_MONO ? 3 : 2);
  output.Set(O::kPixelOrder, kestcam::GetMainIspPixelOrder(input.bayer_pattern));
  // InWord takes the word, then the first and last bit. The zeros are written explicitly so that
  // these bits do not depend on what the record held before.
  output.Set(BitField::InWord(2, 4, 4), 1);
  output.Set(BitField::InWord(2, 8, 8), 0);
  output.Set(BitField::InWord(2, 12, 12), 0);
  output.Set(O::kEnableCopy, enable);
  output.Set(O::kEnable5x7, s.enable_5x7());
  output.Set(O::kEnableSlopeEstimation, s.enable_slope_estimation());
  output.Set(BitField::InWord(3, 3, 4), 3);
  // The limits come from two groups: the maximum slopes are static, while the thresholds and the
  // radial values are dynamic.
  output.Set(O::kDisparityThresholdLow, Scaled(d.disparity_threshold_low(), 4095));
  output.Set(O::kDisparityThresholdHigh, Scaled(d.disparity_threshold_high(), 4095));
  output.Set(O::kMaxSlopeLow, Scaled(s.max_slope_allowed_low(), 4095));
  output.Set(O::kMaxSlopeHigh, Scaled(s.max_slope_allowed_high(), 4095));
  output.Set(O::kSlopeThresholdLow, Scaled(d.slope_threshold_low(), 4095));
  output.Set(O::kSlopeThresholdHigh, Scaled(d.slope_threshold_high(), 4095));
  // The radial pair uses a scale of 255 where the limits above use 4095: the default power
  // 0.125490 gives 32.
  output.Set(O::kRadialPower, Scaled(d.radial_power(), 255));
  output.Set(O::kRadialLimit, Scaled(d.radial_limit(), 255));
  // Sizes are cut to their low 15 bits, so values up to 32767 arrive unchanged.
  output.Set(O::kWidth, Masked(input.bayer_width, 15));
  output.Set(O::kHeight, Masked(input.bayer_height, 15));
  return OkStatus();
}

Status TranslateDisparity(const TuningBlock& block, const DisparityInput& input, GreenImbalanceConfigValue& config,
                          GreenImbalanceLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "TranslateDisparity");
  const DisparityTuning* tuning = GetTuningProto<DisparityTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return translators::NoStaticParam(kMessageName);
  const bool enable = tuning->enable();
  // Unlike the pipeline overload, this one needs the dynamic group only when enabled. The size
  // check below applies either way.
  if (enable && !tuning->has_dynamic_param()) return translators::NoDynamicParam(kMessageName);
  if (input.bayer_width <= 0 || input.bayer_height <= 0) {
    return InvalidArgumentError("bayer_width or bayer_height is not positive!");
  }
  using C = GreenImbalanceConfigValue;
  config.Set(C::kEnable, enable);
  // When disabled, only the enable bit is written; the other configuration fields and the whole
  // table keep their contents.
  if (!enable) return OkStatus();
  config.Set(C::kPixelOrder, kestcam::GetHarnetPixelOrder(input.bayer_pattern));
  // Integer halves: 3024 gives 1512, and an odd 3025 gives 1512 too.
  config.Set(C::kHalfHeight, static_cast<uint32_t>(input.bayer_height / 2));
  config.Set(C::kHalfWidth, static_cast<uint32_t>(input.bayer_width / 2));
  // The table is built from the two low values alone; the high ones are not read here.
  const float slope = tuning->static_param().max_slope_allowed_low();
  const float threshold = tuning->dynamic_param().disparity_threshold_low();
  for (int k = 0; k < GreenImbalanceLutValue::kEntries; ++k) {
    const auto kf = static_cast<float>(k);
    // A straight line through zero: entry k holds k / 65 of the scaled limit. With the default
    // slope 0.046875, k = 13 gives a fifth of 0.046875 x 32767, rounded to 307. The ceiling is one
    // below the scale factor.
    lut.Set(GreenImbalanceLutValue::SlopeLimit(k), RoundClamp(slope * kf * 32767.0f / 65.0f, 0, 32766));
    // The same line on a scale of 15, so steps are coarse: a threshold of 1.0 gives 3 at k = 13.
    // Small thresholds round to 0 for the low entries.
    lut.Set(GreenImbalanceLutValue::Threshold(k), RoundClamp(threshold * kf * 15.0f / 65.0f, 0, 14));
  }
  return OkStatus();
}

namespace translators {

// Fills every tuning field that either overload reads. Each low value equals its high partner.
void SetDefaultTuning(DisparityTuning* tuning) {
  tuning->set_enable(true);
  auto* s = tuning->mutable_static_param();
  s->set_enable_5x7(true);
  s->set_enable_slope_estimation(true);
  // On the 4095 scale the slope limits give 192, the disparity thresholds 256 and the slope
  // thresholds 10.
  s->set_max_slope_allowed_low(0.046875f);
  s->set_max_slope_allowed_high(0.046875f);
  auto* d = tuning->mutable_dynamic_param();
  d->set_disparity_threshold_low(0.062515f);
  d->set_disparity_threshold_high(0.062515f);
  d->set_slope_threshold_low(0.002442f);
  d->set_slope_threshold_high(0.002442f);
  d->set_radial_power(0.125490f);
  d->set_radial_limit(0.039216f);
}

}  // namespace translators

namespace {

// Both sizes are positive, as the v9aa overload demands, and a Bayer sensor selects kSensorKind 2.
constexpr DisparityInput kDefaultInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f, 4032, 3024};

DisparityTuning DefaultMessage() {
  DisparityTuning t;
  translators::SetDefaultTuning(&t);
  return t;
}

}  // namespace

Status GetDefaultDisparity(DisparityIppOutput& output, DisparityIppFixedOutput& fixed_output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultDisparity");
  // The second callback fills the fixed record from a field table; it needs neither the tuning nor
  // the input.
  return translators::DefaultsThroughTranslator(
      DefaultMessage(), [&](const TuningBlock& block) { return TranslateDisparity(block, kDefaultInput, output); },
      [&] { translators::WriteFixedFields(translators::kDisparityFixedFields, fixed_output); });
}

Status GetDefaultDisparity(GreenImbalanceConfigValue& config, GreenImbalanceLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultDisparity");
  // The default message is enabled, so the translation goes past the early return and fills the
  // table as well.
  return translators::DefaultsThroughTranslator(DefaultMessage(), [&](const TuningBlock& block) {
    return TranslateDisparity(block, kDefaultInput, config, lut);
  });
}

}  // namespace cadmo
