// The hue, saturation and value region shift.
#include <cmath>
#include <functional>
#include <string>

#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/colour_translators.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/prc_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::PrcDynamicParam;
using kestcam::brindlecove::PrcTuning;
using translators::kInvalidTuningBlock;
using translators::kNoRegionInfo;
using translators::kNoStaticInfo;
using translators::kOutputIsNull;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;
using Values = google::protobuf::RepeatedField<float>;

namespace {

// Turns the float region lists of a PrcTuning into 16-bit codes in a PrcOutput record. One table,
// kLists, drives the work: its row order is the record's list order, and each row knows how to
// read, encode and size its list. TranslatePrc checks the whole message first and then writes, so
// a refused message leaves the record untouched. GetDefaultPrc builds a message with the same
// table and passes it through TranslatePrc, so defaults and tuned values share one encoding.
constexpr int kRegions = PrcOutput::kRegions;

// round(v) limited to lo .. hi; products and quotients are single precision.
int64_t Code(float v, int64_t lo, int64_t hi) { return RoundClamp(v, lo, hi); }

// A base-2 exponent of 0 to 15; 0 for a zero value and for a logarithm that is
// not a number (a negative value).
int64_t Exponent(float v, float scale, float divisor = 1.0f) {
  // Zero is answered here because its logarithm is minus infinity.
  if (v == 0) return 0;
  // For a hue distance of 15 degrees, 15 * 24575 / 360 is about 1024, whose logarithm rounds to
  // 10. A saturation distance of 0.5 gives about 4095.5 and so 12.
  const float e = std::log2(v * scale / divisor);
  // Only a NaN differs from itself, so this catches it before the conversion to an integer. Tiny
  // positive inputs have a negative logarithm and are limited to 0.
  return e != e ? 0 : Code(std::round(e), 0, 15);
}

// One row of the table. The const getter and the code function serve TranslatePrc, the mutable
// getter serves GetDefaultPrc, and the name appears only in the error text for a short list.
struct List {
  const char* name;
  const Values& (PrcDynamicParam::*values)() const;
  int64_t (*code)(float);
  Values* (PrcDynamicParam::*mutable_values)();
};

// The fifteen lists in the record's order, with their entry codes.
const List kLists[] = {
    {"outer_hue_low", &PrcDynamicParam::outer_hue_low, [](float v) { return Code(v * 49151.0f / 360.0f, 0, 49151); },
     &PrcDynamicParam::mutable_outer_hue_low},
    {"outer_hue_high", &PrcDynamicParam::outer_hue_high,
     [](float v) { return Code(v * 49151.0f / 360.0f + 2.0f, 2, 49153); }, &PrcDynamicParam::mutable_outer_hue_high},
    {"outer_sat_low", &PrcDynamicParam::outer_sat_low, [](float v) { return Code(v * 16381.0f, 0, 16381); },
     &PrcDynamicParam::mutable_outer_sat_low},
    {"outer_sat_high", &PrcDynamicParam::outer_sat_high, [](float v) { return Code(v * 16381.0f + 2.0f, 2, 16383); },
     &PrcDynamicParam::mutable_outer_sat_high},
    {"outer_val_low", &PrcDynamicParam::outer_val_low, [](float v) { return Code(v * 16381.0f, 0, 16381); },
     &PrcDynamicParam::mutable_outer_val_low},
    {"outer_val_high", &PrcDynamicParam::outer_val_high, [](float v) { return Code(v * 16381.0f + 2.0f, 2, 16383); },
     &PrcDynamicParam::mutable_outer_val_high},
    {"inner_distance_hue_low", &PrcDynamicParam::inner_distance_hue_low,
     [](float v) { return Exponent(v, 24575.0f, 360.0f); }, &PrcDynamicParam::mutable_inner_distance_hue_low},
    {"inner_distance_hue_high", &PrcDynamicParam::inner_distance_hue_high,
     [](float v) { return Exponent(v, 24575.0f, 360.0f); }, &PrcDynamicParam::mutable_inner_distance_hue_high},
    {"inner_distance_sat_low", &PrcDynamicParam::inner_distance_sat_low, [](float v) { return Exponent(v, 8191.0f); },
     &PrcDynamicParam::mutable_inner_distance_sat_low},
    {"inner_distance_sat_high", &PrcDynamicParam::inner_distance_sat_high,
     [](float v) { return Exponent(v, 8191.0f); }, &PrcDynamicParam::mutable_inner_distance_sat_high},
    {"inner_distance_val_low", &PrcDynamicParam::inner_distance_val_low, [](float v) { return Exponent(v, 8191.0f); },
     &PrcDynamicParam::mutable_inner_distance_val_low},
    {"inner_distance_val_high", &PrcDynamicParam::inner_distance_val_high,
     [](float v) { return Exponent(v, 8191.0f); }, &PrcDynamicParam::mutable_inner_distance_val_high},
    {"shift_vector_hue", &PrcDynamicParam::shift_vector_hue,
     [](float v) { return Code(v * 24575.0f * 2.0f / 360.0f, -24575, 24575); },
     &PrcDynamicParam::mutable_shift_vector_hue},
    {"shift_vector_sat", &PrcDynamicParam::shift_vector_sat, [](float v) { return Code(v * 8191.0f * 2.0f, -8191, 8191); },
     &PrcDynamicParam::mutable_shift_vector_sat},
    {"shift_vector_val", &PrcDynamicParam::shift_vector_val, [](float v) { return Code(v * 8191.0f * 2.0f, -8191, 8191); },
     &PrcDynamicParam::mutable_shift_vector_val},
};
// TranslatePrc indexes the table up to PrcOutput::kLists, so a missing row would be read out of
// bounds. The check covers the count only: swapping two rows still compiles and sends their values
// to each other's place in the record.
static_assert(sizeof(kLists) / sizeof(kLists[0]) == PrcOutput::kLists);

}  // namespace

Status TranslatePrc(const TuningBlock& tuning_block, PrcOutput& out, TonemapMode mode) {
  auto trace = PerfTrace(kTraceLevel, "TranslatePrc");
  // Mode 0 returns before the block is looked up, so it succeeds even with an invalid block and
  // writes nothing but bypass.
  if (mode == 0) {
    out.Set(PrcOutput::kBypass, 1);
    return OkStatus();
  }
  const auto* tuning = GetTuningProto<PrcTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  // The static part only has to be present; none of its fields is read.
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  const PrcDynamicParam& d = tuning->dynamic_param();
  // All the lists are measured before the first write, because Get(i) below needs kRegions
  // entries. Longer lists pass, and their extra entries are ignored.
  for (const List& list : kLists) {
    const int size = (d.*list.values)().size();
    if (size < kRegions) {
      return InvalidArgumentError(StrCat("Tuning data has too few ", list.name, " values: ", std::to_string(size)));
    }
  }
  // A disabled tuning sets bypass, yet its lists are still converted and written.
  out.Set(PrcOutput::kBypass, !tuning->enable());
  for (int n = 0; n < PrcOutput::kLists; ++n) {
    const Values& values = (d.*kLists[n].values)();
    // The mask stores negative shifts in 16-bit two's complement: a hue shift of -36 degrees
    // becomes -4915 and is stored as 60621. The other lists never have negative codes.
    for (int i = 0; i < kRegions; ++i) out.Set(PrcOutput::Entry(n, i), Masked(kLists[n].code(values.Get(i)), 16));
  }
  return OkStatus();
}

Status GetDefaultPrc(PrcOutput& out, PrcConfigurationValue* config) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultPrc");
  if (config == nullptr) return InvalidArgumentError(kOutputIsNull);
  PrcTuning message;
  message.set_enable(false);
  // Creates an empty static part, without which TranslatePrc would refuse the message.
  message.mutable_static_param();
  auto* d = message.mutable_dynamic_param();
  // Zero-filled lists of exactly kRegions entries pass the size check. They encode to 0, except
  // the three outer high bounds, whose offset makes them 2.
  for (const List& list : kLists) (d->*list.mutable_values)()->Resize(kRegions, 0.0f);
  // Mode 2 stands for any non-zero mode here; 0 would stop at bypass and leave the lists
  // unwritten.
  return translators::DefaultsThroughTranslator(
      std::move(message), [&](const TuningBlock& block) { return TranslatePrc(block, out, static_cast<TonemapMode>(2)); },
      [&] { config->Set(PrcConfigurationValue::kConfig, 0); });
}

}  // namespace cadmo
