// Local-contrast sharpening, the Bayer noise filter and the edge detector.
#include "ispture/translators/sharp_nfltr_edgedet_translators.h"

#include <cstdint>
#include <utility>

#include "cadmo/trace.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/edgedet_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nfltr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"

namespace cadmo {

using cadmo_registers::bvq::itp::EdgedetMagnitudeControlValue;
using kestcam::brindlecove::EdgedetTuning;
using kestcam::brindlecove::NfltrTuning;
using kestcam::brindlecove::SharpTuning;
using translators::CheckedTuning;
using translators::kOutputIsNull;
using translators::kTraceLevel;
using translators::RoundClamp;
using translators::RoundMasked;
using translators::FixedField;

namespace {

// Bits 7-20 of word 2 around the power.
constexpr uint32_t kLcPowerConstant = 0x3E100;

// Converts a SharpTuning into the sharpening record for both public entry points: TranslateSharpB0
// passes the frame's Bayer pattern, GetDefaultSharpB0 a built-in message and RGGB. The block is
// checked before the first write. A disabled tuning only sets bypass; the other fields are still
// filled in.
Status TranslateSharpCommon(const TuningBlock& block, kestcam::BayerPattern bayer_pattern, SharpItpOutput& out) {
  const SharpTuning* tuning = nullptr;
  // CheckedTuning fills in the pointer on success, so tuning may be used only after this test.
  if (Status s = CheckedTuning(block, tuning); !s.ok()) return s;
  const auto& d = tuning->dynamic_param();
  using O = SharpItpOutput;
  out.Set(O::kBypass, !tuning->enable());
  out.Set(O::kLowPower, tuning->static_param().enable_low_power());
  const int64_t power = RoundClamp(d.lc_power() * 63.0f, 0, 63);
  // Doubling puts the 6-bit power in bits 1 to 6 and leaves bit 0 clear. The largest value, 126,
  // stays below the constant's lowest set bit, so the addition cannot carry into it: full power
  // gives 0x3E17E.
  out.Set(O::kLcPower, 2 * power + kLcPowerConstant);
  out.Set(O::kLcThreshold, RoundClamp(d.lc_threshold() * 1023.0f, 0, 1023));
  out.Set(O::kWord3Constant, 128);
  // From +255 (no suppression) down to -255, in 9-bit two's complement.
  const float s = d.lc_suppression();
  // The result is masked, not limited, so the suppression has to stay within 0 to 1 to fit 9 bits.
  // A value of 1 gives -255, stored as 257; the default 0.453 gives 24.
  out.Set(O::kLcSuppression, RoundMasked((1.0f - s) * 255.0f - s * 255.0f, 9));
  out.Set(O::kWord3Zero, 0);
  out.Set(O::kPixelOrder, kestcam::GetMainIspPixelOrder(bayer_pattern));
  return OkStatus();
}

// Each row holds a word index, the lowest and highest bit of the field, and its value. A value has
// to fit the width its bits span.
constexpr FixedField kSharpFixed[] = {{0, 0, 31, 0x04081000}, {1, 0, 2, 3},     {2, 0, 7, 64},
                                    {3, 0, 11, 15},         {4, 0, 6, 8},     {5, 0, 0, 1},
                                    {6, 0, 15, 1048},       {7, 0, 11, 256},  {8, 0, 24, 0x800004}};

// Same row layout as kSharpFixed. Word 3 takes two rows because its fields, bits 0 to 4 and 16 to
// 20, are not adjacent.
constexpr FixedField kNfltrFixed[] = {{0, 0, 7, 63}, {1, 0, 9, 3}, {2, 0, 9, 12}, {3, 0, 4, 0},
                                    {3, 16, 20, 0}, {4, 0, 0, 0}, {5, 0, 4, 0}, {6, 0, 3, 0},
                                    {7, 0, 10, 0}};

// 32 / gain, low 6 bits: a gain below 0.5 wraps.
uint32_t InverseGain(float gain) { return RoundMasked(32.0f / gain, 6); }

}  // namespace

// Adds only the trace to the shared conversion.
Status TranslateSharpB0(const TuningBlock& block, kestcam::BayerPattern bayer_pattern, SharpItpOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateSharpB0");
  return TranslateSharpCommon(block, bayer_pattern, out);
}

Status GetDefaultSharpB0(SharpItpOutput& out, SharpItpFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultSharpB0");
  SharpTuning message;
  message.set_enable(true);
  message.mutable_static_param()->set_enable_low_power(false);
  // 0.00293 * 1023 is about 2.997, so the threshold code becomes 3.
  message.mutable_dynamic_param()->set_lc_threshold(0.00293f);
  message.mutable_dynamic_param()->set_lc_suppression(0.453f);
  return translators::DefaultsThroughTranslator(
      std::move(message), [&](const TuningBlock& block) { return TranslateSharpCommon(block, kestcam::RGGB, out); },
      [&] { translators::WriteFixedFields(kSharpFixed, fixed); });
}

Status TranslateNfltr(const TuningBlock& block, const NfltrInput& input, NfltrItpOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateNfltr");
  const NfltrTuning* tuning = nullptr;
  if (Status s = CheckedTuning(block, tuning); !s.ok()) return s;
  // The check comes before the first Set, and the array must hold four gains, since g[3] is read
  // below.
  if (input.wb_gains == nullptr) return InvalidArgumentError("White-balance gains are missing.");
  const float* g = input.wb_gains;
  using O = NfltrItpOutput;
  out.Set(O::kBypass, !tuning->enable());
  out.Set(O::kPixelOrder, kestcam::GetMainIspPixelOrder(input.bayer_pattern));
  out.Set(O::kInverseGainFirst, InverseGain(g[0]));
  // The two middle gains share one field, so their mean is inverted: 1.0 and 1.5 average 1.25, and
  // 32 / 1.25 = 25.6 is stored as 26.
  out.Set(O::kInverseGainGreen, InverseGain((g[1] + g[2]) * 0.5f));
  out.Set(O::kInverseGainLast, InverseGain(g[3]));
  return OkStatus();
}

// Writes finished codes without a tuning message or gains, so a change to InverseGain does not
// reach these defaults.
Status GetDefaultNfltr(NfltrItpOutput& out, NfltrItpFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultNfltr");
  using O = NfltrItpOutput;
  out.Set(O::kBypass, 0);
  // In the 32 / gain scale, 30, 32 and 18 correspond to gains of about 1.07, 1.0 and 1.78.
  out.Set(O::kInverseGainFirst, 30);
  out.Set(O::kInverseGainGreen, 32);
  out.Set(O::kInverseGainLast, 18);
  out.Set(O::kPixelOrder, 1);
  translators::WriteFixedFields(kNfltrFixed, fixed);
  return OkStatus();
}

Status TranslateEdgedet(const TuningBlock& block, EdgedetItpOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateEdgedet");
  const EdgedetTuning* tuning = nullptr;
  if (Status s = CheckedTuning(block, tuning); !s.ok()) return s;
  // The message holds an enable and the record a bypass, hence the inversion.
  out.Set(EdgedetItpOutput::kBypass, !tuning->enable());
  out.Set(EdgedetItpOutput::kLowPower, tuning->static_param().enable_low_power());
  return OkStatus();
}

Status GetDefaultEdgedet(EdgedetItpOutput& out, EdgedetMagnitudeControlValue* reg) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultEdgedet");
  // Tested first so that a null register leaves the output record unchanged as well.
  if (reg == nullptr) return InvalidArgumentError(kOutputIsNull);
  out.Set(EdgedetItpOutput::kBypass, 0);
  out.Set(EdgedetItpOutput::kLowPower, 0);
  // Only the default path writes this register; TranslateEdgedet has no access to it.
  reg->Set(EdgedetMagnitudeControlValue::kEnable, 1);
  reg->Set(EdgedetMagnitudeControlValue::kMode, 2);
  return OkStatus();
}

}  // namespace cadmo
