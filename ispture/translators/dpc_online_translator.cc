// Defect pixel correction: the pipeline record with its seven threshold lists,
// the v9aa register with six strengths from one threshold, and their defaults.
#include <array>
#include <cstdint>
#include <string>

#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"

namespace cadmo {

using kestcam::brindlecove::DpcDynamicParam;
using kestcam::brindlecove::DpcTuning;
using translators::kInvalidTuningBlock;
using translators::kNoRegionInfo;
using translators::kNoStaticInfo;
using translators::kOutputIsNull;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;
using Repeated = google::protobuf::RepeatedField<float>;

namespace {

// TranslateDpc refuses a list of another length, and WriteList then reads exactly this many
// entries without a check of its own.
constexpr int kListSize = 5;

// The fields that depend on the input only.
void WriteInputFields(const DpcInput& input, DpcIppOutput& out) {
  out.Set(DpcIppOutput::kPixelOrder, kestcam::GetMainIspPixelOrder(input.bayer_pattern));
  out.Set(BitField::InWord(1, 4, 4), 1);
  out.Set(BitField::InWord(1, 8, 8), 0);
  out.Set(BitField::InWord(1, 12, 12), 0);
  out.Set(BitField::InWord(5, 0, 0), 0);
  out.Set(BitField::InWord(6, 16, 16), 1);
  out.Set(BitField::InWord(6, 17, 21), 0);
  out.Set(BitField::InWord(7, 0, 13), 0);
  out.Set(BitField::InWord(8, 16, 16), 0);
  out.Set(BitField::InWord(8, 20, 20), 0);
  // Zero and negative sizes go through Masked here without an error; the register overload below
  // refuses them instead.
  for (const BitField& f : DpcIppOutput::kWidth) out.Set(f, Masked(input.bayer_width, 15));
  for (const BitField& f : DpcIppOutput::kHeight) out.Set(f, Masked(input.bayer_height, 15));
  // Every sensor type other than mono is written as 1, a value outside the enum included.
  out.Set(DpcIppOutput::kSensorKind, input.sensor_type == kestcam::SENSOR_TYPE_MONO ? 3 : 1);
}

// Both flags are set together so that they cannot disagree. Mode 0 passes true; otherwise the
// caller passes the inverse of the tuning's enable.
void SetBypass(DpcIppOutput& out, bool bypass) {
  out.Set(DpcIppOutput::kBypass, bypass);
  out.Set(DpcIppOutput::kBypassCopy, bypass);
}

// `field_of` maps a list index to its bit field, so one loop serves each packing. `scale` is both
// the multiplier and the upper bound: at 16383 an entry of 0.029299 becomes 480, one above 1
// becomes 16383 and a negative one becomes 0. The list must already be known to hold kListSize
// entries.
template <typename FieldOf>
void WriteList(const Repeated& list, float scale, FieldOf field_of, DpcIppOutput& out) {
  for (int i = 0; i < kListSize; ++i) {
    out.Set(field_of(static_cast<uint32_t>(i)), RoundClamp(list.Get(i) * scale, 0, static_cast<int64_t>(scale)));
  }
}

}  // namespace

// Fields are written as the call proceeds, so an error return leaves the record partly filled: the
// input fields are set by then, and after a list size error the bypass, contrast and mask level
// too.
Status TranslateDpc(const TuningBlock& block, const DpcInput& input, DpcIppOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateDpc");
  WriteInputFields(input, output);
  // Mode 0 succeeds before the block is looked at, so a block of the wrong type or without
  // parameters is no error here.
  if (input.dpc_mode == 0) {
    SetBypass(output, true);
    return OkStatus();
  }
  const DpcTuning* tuning = GetTuningProto<DpcTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  // The register overload tests the two parts in the opposite order, so a message with neither
  // gives a different error there.
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  const DpcDynamicParam& d = tuning->dynamic_param();

  // A disabled tuning sets the bypass but does not end the call: the thresholds are still written
  // and a wrong list size is still an error.
  SetBypass(output, !tuning->enable());
  // The factor counts in 127ths: the default 0.251969 becomes 32.
  const int64_t contrast = RoundClamp(d.contrast_diff_factor() * 127.0f, 0, 127);
  for (const BitField& f : DpcIppOutput::kContrastDiff) output.Set(f, contrast);
  output.Set(DpcIppOutput::kMaxMaskLevel, RoundClamp(d.max_mask_level() * 4.0f, 0, 4));

  // All seven sizes are tested before the first list is written, so a wrong size leaves no list
  // half replaced.
  for (const Repeated* list : {&d.predespeckle_main_thresholds(), &d.direction_effective_thresholds(),
                               &d.dir_base_thresholds(), &d.omni_dynamic_threshold_weights(),
                               &d.omni_std_thresholds(), &d.omni_tol_var_green_scales(),
                               &d.omni_tol_var_rb_scales()}) {
    if (list->size() != kListSize) return InvalidArgumentError(StrCat("dpc size is wrong: ", d.DebugString()));
  }
  // The inner lambda captures `first_word` by value, because it is used after the outer call has
  // returned.
  const auto pair14 = [](uint32_t first_word) {
    return [first_word](uint32_t i) { return DpcIppOutput::Pair14(first_word, i); };
  };
  const auto scale7 = [](uint32_t first_word) {
    return [first_word](uint32_t i) { return DpcIppOutput::Scale7(first_word, i); };
  };
  // Each scale is the largest number its field width holds: 16383 for 14 bits, 255 for 8 and 127
  // for 7. An effective threshold of 0.721569 becomes 184.
  WriteList(d.predespeckle_main_thresholds(), 16383.0f, pair14(DpcIppOutput::kPredespeckle), output);
  WriteList(d.direction_effective_thresholds(), 255.0f, DpcIppOutput::DirectionEffective, output);
  WriteList(d.omni_std_thresholds(), 16383.0f, pair14(DpcIppOutput::kOmniStd), output);
  WriteList(d.omni_dynamic_threshold_weights(), 16383.0f, pair14(DpcIppOutput::kOmniDynamicWeights), output);
  WriteList(d.omni_tol_var_green_scales(), 127.0f, scale7(DpcIppOutput::kTolVarGreen), output);
  WriteList(d.omni_tol_var_rb_scales(), 127.0f, scale7(DpcIppOutput::kTolVarRb), output);
  WriteList(d.dir_base_thresholds(), 16383.0f, pair14(DpcIppOutput::kDirBase), output);
  return OkStatus();
}

Status TranslateDpc(const TuningBlock& block, const DpcInput& input, DpcConfigValue* output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateDpc");
  if (output == nullptr) return InvalidArgumentError("V9AA algo params is null.");
  // The pixel order is written before the mode test, so a disabled register still carries it.
  output->Set(DpcConfigValue::kPixelOrder, kestcam::GetHarnetPixelOrder(input.bayer_pattern));
  // Mode 0 clears the enable field and leaves the strengths as they were.
  if (input.dpc_mode == 0) {
    output->Set(DpcConfigValue::kEnable, 0);
    return OkStatus();
  }
  const DpcTuning* tuning = GetTuningProto<DpcTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return translators::NoStaticParam("DpcTuning");
  if (!tuning->has_dynamic_param()) return translators::NoDynamicParam("DpcTuning");
  // The size is tested but not written to the register, and the test comes after the mode 0
  // return, so a disabled call accepts any size.
  if (input.bayer_width <= 0 || input.bayer_height <= 0) {
    return InvalidArgumentError("bayer_width or bayer_height is not positive!");
  }
  output->Set(DpcConfigValue::kEnable, tuning->enable());
  const float t = tuning->dynamic_param().v9aa_dpc_threshold();
  // Each strength is (1 - t) or t times its full scale.
  constexpr std::array<std::pair<int64_t, bool>, 6> kStrengths = {
      {{38, true}, {21, false}, {6554, true}, {4915, true}, {19, true}, {32, true}}};
  for (size_t i = 0; i < kStrengths.size(); ++i) {
    const auto [scale, one_minus] = kStrengths[i];
    const float weight = one_minus ? 1.0f - t : t;
    // The clamp covers thresholds outside 0 to 1: at 1.5 the inverted weights are negative and
    // give 0, and the direct one stops at 21.
    output->Set(DpcConfigValue::kStrength[i], RoundClamp(weight * static_cast<float>(scale), 0, scale));
  }
  return OkStatus();
}

namespace translators::dpc {

DpcTuning GetDefaultTuning() {
  DpcTuning t;
  t.set_enable(true);
  // Nothing is set in the static part, but asking for it marks it present, which both translators
  // require.
  t.mutable_static_param();
  DpcDynamicParam* d = t.mutable_dynamic_param();
  d->set_contrast_diff_factor(0.251969f);
  d->set_max_mask_level(0.5f);
  // The array parameter fixes the length: a sixth value does not compile, but a missing one would
  // silently become 0.
  const auto append = [](Repeated* list, std::array<float, 5> values) {
    for (float v : values) list->Add(v);
  };
  append(d->mutable_predespeckle_main_thresholds(), {0.029299f, 0.039065f, 0.053714f, 0.073247f, 0.097662f});
  append(d->mutable_direction_effective_thresholds(), {0.721569f, 0.752941f, 0.784314f, 0.862745f, 0.941176f});
  // This list does not rise throughout: its first two entries translate to 224 and 160.
  append(d->mutable_dir_base_thresholds(), {0.013673f, 0.009766f, 0.023439f, 0.028322f, 0.033205f});
  append(d->mutable_omni_dynamic_threshold_weights(), {0.011231f, 0.013673f, 0.023439f, 0.033205f, 0.046878f});
  append(d->mutable_omni_std_thresholds(), {0.013673f, 0.023439f, 0.038088f, 0.062504f, 0.08106f});
  append(d->mutable_omni_tol_var_green_scales(), {0.188976f, 0.220472f, 0.251969f, 0.283465f, 0.314961f});
  append(d->mutable_omni_tol_var_rb_scales(), {0.188976f, 0.220472f, 0.251969f, 0.283465f, 0.314961f});
  return t;
}

}  // namespace translators::dpc

namespace {

// The last value is a non-zero mode, so the defaults take the full path instead of the mode 0
// shortcut, and the positive size passes the register overload's test.
constexpr DpcInput kDefaultInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f, 4032, 3024, 2};

}  // namespace

// The default tuning goes through the same TranslateDpc as a real one, so defaults share its
// scaling, rounding and clamping.
Status GetDefaultDpc(DpcIppOutput& output, DpcIppFixedOutput& fixed_output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultDpc");
  return translators::DefaultsThroughTranslator(
      translators::dpc::GetDefaultTuning(),
      [&](const TuningBlock& block) { return TranslateDpc(block, kDefaultInput, output); },
      [&] { translators::WriteFixedFields(translators::kDpcFixedFields, fixed_output); });
}

Status GetDefaultDpc(DpcConfigValue* output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultDpc");
  // The test has to come first, since the last lambda below writes through the pointer.
  if (output == nullptr) return InvalidArgumentError(kOutputIsNull);
  return translators::DefaultsThroughTranslator(
      translators::dpc::GetDefaultTuning(),
      [&](const TuningBlock& block) { return TranslateDpc(block, kDefaultInput, output); },
      [&] {
        // These bits do not come from the tuning, and TranslateDpc does not fill them on its own.
        output->Set(BitField::Bits(1, 49), 0x140020020006u);
        output->Set(BitField::Bits(106, 127), 0x7800u);
        output->Set(BitField::Bits(128, 137), 0x3F0u);
      });
}

}  // namespace cadmo
