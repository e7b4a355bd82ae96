// Sensor gamma: the 129-point curve into the pipeline record (14 fraction bits,
// 128 points and a last segment) or the v9aa linearization table (15 fraction
// bits, four equal channels); a block without a curve gets the identity.
#include <cstdint>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/sensor_gamma_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::SensorGammaTuning;
using translators::kInvalidTuningBlock;
using translators::kTraceLevel;
using translators::RoundClamp;

namespace {

constexpr const char* kSourceFile = "v9_shared/bvq/translators/sensor_gamma_online_translator";
constexpr int kCurvePoints = 129;

Status CheckCurveSize(const SensorGammaTuning& tuning) {
  const int count = tuning.dynamic_param().gamma_y_size();
  if (count != kCurvePoints) {
    return InvalidArgumentError(StrCat("Gamma y size is wrong! can't be converted to hardware lut: ", count));
  }
  return OkStatus();
}

// Logged at error severity, as the translator's own rules give it; the block
// message's field notes speak of a warning. The translator's rules decide what
// the translator does, so they hold.
void LogIdentityFallback(int line) {
  if (!IsLogSeverityOn(LogSeverity::kError)) return;
  LogLine(LogSeverity::kError, kSourceFile, line, "Sensor Gamma doesn't have dynamic parameters. Set it to linear.");
}

// Point i of the pipeline curve and the last segment above point 127.
void WritePipelineCurve(const float* gamma_y, SensorGammaIppOutput& out) {
  int64_t last_point = 0;
  for (int i = 0; i < SensorGammaIppOutput::kPoints; ++i) {
    last_point = RoundClamp(gamma_y[i] * 16384.0f, 0, 32767);
    out.Set(SensorGammaIppOutput::Point(i), static_cast<uint64_t>(last_point));
  }
  // Only the segment is limited to its field: the curve's end may lie beyond
  // what a point can hold (the wide bounds only keep the arithmetic defined).
  const int64_t end = RoundClamp(gamma_y[SensorGammaIppOutput::kPoints] * 16384.0f, INT32_MIN, INT32_MAX);
  out.Set(SensorGammaIppOutput::kLastSegment, RoundClamp(static_cast<double>(end - last_point), 0, 32767));
}

void WriteIdentityPipelineCurve(SensorGammaIppOutput& out) {
  for (int i = 0; i < SensorGammaIppOutput::kPoints; ++i) {
    out.Set(SensorGammaIppOutput::Point(i), static_cast<uint64_t>(128 * i));
  }
  out.Set(SensorGammaIppOutput::kLastSegment, 128);
}

void WriteLutEntry(int i, uint64_t value, LinearizationLutValue& lut) {
  for (int c = 0; c < 4; ++c) lut.Set(LinearizationLutValue::Entry(i, c), value);
}

}  // namespace

Status TranslateSensorGammaPro(const TuningBlock& block, SensorGammaIppOutput& output, TonemapMode mode) {
  auto trace = PerfTrace(kTraceLevel, "TranslateSensorGammaPro");
  if (mode == 0) {
    output.Set(SensorGammaIppOutput::kBypass, 1);
    return OkStatus();
  }
  const SensorGammaTuning* tuning = GetTuningProto<SensorGammaTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  output.Set(SensorGammaIppOutput::kBypass, !tuning->enable());
  if (!tuning->enable()) return OkStatus();
  if (tuning->has_dynamic_param()) {
    CADMO_RETURN_IF_ERROR(CheckCurveSize(*tuning), PublishedLine(84), kSourceFile);
    WritePipelineCurve(tuning->dynamic_param().gamma_y().data(), output);
  } else {
    WriteIdentityPipelineCurve(output);
    LogIdentityFallback(PublishedLine(98));
  }
  return OkStatus();
}

Status TranslateSensorGamma(const TuningBlock& block, kestcam::BayerPattern bayer_pattern,
                            LinearizationConfigValue& config, LinearizationLutValue& lut, TonemapMode mode) {
  auto trace = PerfTrace(kTraceLevel, "TranslateSensorGamma");
  const SensorGammaTuning* tuning = GetTuningProto<SensorGammaTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (mode == 0) {
    config.Set(LinearizationConfigValue::kEnable, 0);
    return OkStatus();
  }
  config.Set(LinearizationConfigValue::kEnable, tuning->enable());
  if (!tuning->enable()) return OkStatus();
  config.Set(LinearizationConfigValue::kPixelOrder, kestcam::GetHarnetPixelOrder(bayer_pattern));
  if (tuning->has_dynamic_param()) {
    CADMO_RETURN_IF_ERROR(CheckCurveSize(*tuning), PublishedLine(124), kSourceFile);
    const auto& gamma_y = tuning->dynamic_param().gamma_y();
    for (int i = 0; i < kCurvePoints; ++i) {
      WriteLutEntry(i, static_cast<uint64_t>(RoundClamp(gamma_y.Get(i) * 32768.0f, 0, 32768)), lut);
    }
  } else {
    for (int i = 0; i < kCurvePoints - 1; ++i) WriteLutEntry(i, static_cast<uint64_t>(256 * i), lut);
    WriteLutEntry(kCurvePoints - 1, 32768, lut);
    LogIdentityFallback(PublishedLine(137));
  }
  return OkStatus();
}

namespace {

SensorGammaTuning DefaultMessage() {
  SensorGammaTuning t;
  t.set_enable(true);
  t.mutable_static_param();
  auto* d = t.mutable_dynamic_param();
  for (int i = 0; i < kCurvePoints; ++i) d->add_gamma_y(static_cast<float>(i) / 128.0f);
  return t;
}

constexpr auto kDefaultMode = static_cast<TonemapMode>(2);

}  // namespace

Status GetDefaultSensorGammaPro(SensorGammaIppOutput& output, SensorGammaIppFixedOutput& fixed_output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultSensorGammaPro");
  return translators::DefaultsThroughTranslator(
      DefaultMessage(),
      [&](const TuningBlock& block) { return TranslateSensorGammaPro(block, output, kDefaultMode); },
      [&] { translators::WriteFixedFields(translators::kSensorGammaFixedFields, fixed_output); });
}

Status GetDefaultSensorGamma(LinearizationConfigValue& config, LinearizationLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultSensorGamma");
  return translators::DefaultsThroughTranslator(DefaultMessage(), [&](const TuningBlock& block) {
    return TranslateSensorGamma(block, kestcam::RGGB, config, lut, kDefaultMode);
  });
}

}  // namespace cadmo
