// Demosaic: 45 scaled parameters, the sensor's pixel order, type and width, and
// the defaults with their fixed record.
#include <cstdint>

#include "cadmo/trace.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/dmsc_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::DmscDynamicParam;
using kestcam::brindlecove::DmscTuning;
using translators::kInvalidTuningBlock;
using translators::kNoRegionInfo;
using translators::kNoStaticInfo;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;

namespace {

using D = DmscDynamicParam;
using Getter = float (D::*)() const;

// One parameter: value x scale, rounded and clamped to [0, max]; or, without a
// getter, a constant.
struct Field {
  // The word index and the first and last bit of the field, both inclusive.
  uint32_t word, lo, hi;
  // Member function pointer to the parameter's getter; null marks a constant.
  Getter value;
  // Not read for a constant, which therefore leaves it at 0.
  float scale;
  // The clamp's upper limit, or the constant itself when there is no getter. It must fit the bits
  // lo to hi: 256 needs the nine bits 0 to 8, 4096 the thirteen bits 0 to 12.
  int64_t max;
};

// Puts the value in `max`, where TranslateDmsc() picks it up unscaled.
constexpr Field Constant(uint32_t word, uint32_t lo, uint32_t hi, int64_t value) {
  return {word, lo, hi, nullptr, 0, value};
}

// In record order.
constexpr Field kFields[] = {
    {3, 0, 4, &D::hpf_power, 31, 31},
    {4, 0, 6, &D::gradient_weight, 127, 127},
    {4, 8, 14, &D::mono_weight, 127, 127},
    {4, 16, 22, &D::diagonal_weight, 127, 127},
    Constant(4, 24, 27, 6),
    {5, 0, 8, &D::merge_dir_contrast_threshold, 256, 256},
    Constant(5, 16, 23, 8),
    {6, 0, 6, &D::desat_strength, 127, 127},
    {6, 16, 27, &D::alias_detect_threshold, 4095, 4095},
    {7, 0, 4, &D::desat_limit, 16, 16},
    {8, 0, 7, &D::extract_sat_power, 255, 255},
    Constant(8, 8, 10, 0),
    Constant(8, 12, 14, 0),
    Constant(8, 15, 15, 1),
    {9, 0, 7, &D::green_detect_power, 255, 255},
    {10, 0, 7, &D::extract_grid_hv, 255, 255},
    {10, 8, 15, &D::extract_grid_hv_protect, 255, 255},
    {10, 16, 23, &D::extract_dir_hv, 255, 255},
    {11, 0, 11, &D::extract_dir_hv_threshold, 4095, 4095},
    {12, 0, 7, &D::add_colors_saturation_power, 255, 255},
    Constant(12, 8, 23, 2),
    {13, 0, 9, &D::clean_f_gain_t_lh_pos, 1023, 1023},
    {13, 16, 25, &D::clean_f_gain_t_lh_neg, 1023, 1023},
    {14, 0, 9, &D::clean_f_gain_t_hl_pos, 1023, 1023},
    {14, 16, 25, &D::clean_f_gain_t_hl_neg, 1023, 1023},
    {15, 0, 9, &D::clean_f_gain_t_hh_pos, 1023, 1023},
    {15, 16, 25, &D::clean_f_gain_t_hh_neg, 1023, 1023},
    {16, 0, 9, &D::clean_f_gain_e_lh_pos, 1023, 1023},
    {16, 16, 25, &D::clean_f_gain_e_lh_neg, 1023, 1023},
    {17, 0, 9, &D::clean_f_gain_e_hl_pos, 1023, 1023},
    {17, 16, 25, &D::clean_f_gain_e_hl_neg, 1023, 1023},
    {18, 0, 9, &D::clean_f_gain_e_hh_pos, 1023, 1023},
    {18, 16, 25, &D::clean_f_gain_e_hh_neg, 1023, 1023},
    {19, 0, 11, &D::clean_f_thr_lh_pos, 4095, 4095},
    {19, 16, 27, &D::clean_f_thr_lh_neg, 4095, 4095},
    {20, 0, 11, &D::clean_f_thr_hl_pos, 4095, 4095},
    {20, 16, 27, &D::clean_f_thr_hl_neg, 4095, 4095},
    {21, 0, 11, &D::clean_f_thr_hh_pos, 4095, 4095},
    {21, 16, 27, &D::clean_f_thr_hh_neg, 4095, 4095},
    {22, 0, 9, &D::clean_f_gain_grid_dir, 1023, 1023},
    Constant(22, 16, 27, 0),
    {23, 0, 9, &D::edge_desat_fsharp_gain_p, 1023, 1023},
    {23, 16, 25, &D::edge_desat_fsharp_gain_m, 1023, 1023},
    {24, 0, 11, &D::edge_desat_fsharp_thres_p, 4095, 4095},
    {24, 16, 27, &D::edge_desat_fsharp_thres_m, 4095, 4095},
    {25, 0, 9, &D::edge_desat_ogsharp_gain_p, 1023, 1023},
    {25, 16, 25, &D::edge_desat_ogsharp_gain_m, 1023, 1023},
    {26, 0, 11, &D::edge_desat_ogsharp_thres_p, 4095, 4095},
    {26, 16, 27, &D::edge_desat_ogsharp_thres_m, 4095, 4095},
    {27, 0, 12, &D::edge_desat_limit_p, 4096, 4096},
    {27, 16, 28, &D::edge_desat_limit_m, 4096, 4096},
    {28, 0, 9, &D::edge_desat_red_preserve_gain, 1023, 1023},
};

}  // namespace

Status TranslateDmsc(const TuningBlock& block, const DmscInput& input, DmscOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateDmsc");
  const DmscTuning* tuning = GetTuningProto<DmscTuning>(block);
  // These checks all precede the first Set, so an error leaves the record unchanged. The dynamic
  // and static groups are both required, even for a disabled tuning.
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  // Bypassing does not shorten the work: the parameters below are still written.
  output.Set(DmscOutput::kBypass, !tuning->enable());
  output.Set(DmscOutput::kLowPower, tuning->static_param().enable_low_power());
  output.Set(DmscOutput::kPixelOrder, kestcam::GetMainIspPixelOrder(input.bayer_pattern));
  output.Set(DmscOutput::kMonoSensor, input.sensor_type == kestcam::SENSOR_TYPE_MONO);
  // Keeps the low 15 bits, so widths up to 32767 are stored as given.
  output.Set(DmscOutput::kBayerWidth, Masked(input.bayer_width, 15));
  const DmscDynamicParam& d = tuning->dynamic_param();
  // The table drives all the remaining writes, so a parameter is added or moved by editing its
  // row, not this loop.
  for (const Field& f : kFields) {
    // A null getter yields the constant as it stands. Otherwise the getter is called on the
    // dynamic group: hpf_power 0.3226 x 31 is about 10.0006 and gives 10, while 2.0 is limited to
    // 31 and a negative value to 0.
    const int64_t value = f.value == nullptr ? f.max : RoundClamp((d.*f.value)() * f.scale, 0, f.max);
    // The clamp starts at 0 and the constants in the table are not negative, so the cast to
    // unsigned keeps the value.
    output.Set(BitField::InWord(f.word, f.lo, f.hi), static_cast<uint64_t>(value));
  }
  return OkStatus();
}

namespace {

// Gives a value to every parameter that kFields reads. Most are decimal fractions that reach a
// whole code only after scaling and rounding, so changing a digit or a scale can move the code.
DmscTuning DefaultMessage() {
  DmscTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_enable_low_power(false);
  D* d = t.mutable_dynamic_param();
  d->set_hpf_power(0.3226f);
  // On the 127 scale this gives 64, and mono_weight below gives 16.
  d->set_gradient_weight(0.5039f);
  d->set_mono_weight(0.126f);
  d->set_diagonal_weight(0.0f);
  // The scale is 256 here, not 255, so the product is exactly 16.
  d->set_merge_dir_contrast_threshold(0.0625f);
  d->set_desat_strength(0.5039f);
  // Gives 20 on the 4095 scale: 0.0049 x 4095 is about 20.07.
  d->set_alias_detect_threshold(0.0049f);
  d->set_desat_limit(0.5f);
  d->set_extract_sat_power(0.0784f);
  d->set_green_detect_power(0.0471f);
  d->set_extract_grid_hv(0.1569f);
  d->set_extract_grid_hv_protect(0.1961f);
  d->set_extract_dir_hv(0.0236f);
  d->set_extract_dir_hv_threshold(0.0049f);
  d->set_add_colors_saturation_power(0.1255f);
  // The setters share one signature, which lets a single list hold them. The parameters listed all
  // have a scale of 1023, so each gets the code 256.
  for (auto set : {&D::set_clean_f_gain_t_lh_pos, &D::set_clean_f_gain_t_lh_neg, &D::set_clean_f_gain_t_hl_pos,
                   &D::set_clean_f_gain_t_hl_neg, &D::set_clean_f_gain_t_hh_pos, &D::set_clean_f_gain_t_hh_neg,
                   &D::set_clean_f_gain_e_lh_pos, &D::set_clean_f_gain_e_lh_neg, &D::set_clean_f_gain_e_hl_pos,
                   &D::set_clean_f_gain_e_hl_neg, &D::set_clean_f_gain_e_hh_pos, &D::set_clean_f_gain_e_hh_neg,
                   &D::set_clean_f_gain_grid_dir, &D::set_edge_desat_red_preserve_gain}) {
    (d->*set)(0.2502f);
  }
  // These thresholds use the 4095 scale: 0.0625 gives 255.94, rounded to 256.
  for (auto set : {&D::set_clean_f_thr_lh_pos, &D::set_clean_f_thr_lh_neg, &D::set_clean_f_thr_hl_pos,
                   &D::set_clean_f_thr_hl_neg, &D::set_clean_f_thr_hh_pos, &D::set_clean_f_thr_hh_neg}) {
    (d->*set)(0.0625f);
  }
  // Sharpening gains are on the 1023 scale, where 0.1877 gives 192.
  for (auto set : {&D::set_edge_desat_fsharp_gain_p, &D::set_edge_desat_fsharp_gain_m,
                   &D::set_edge_desat_ogsharp_gain_p, &D::set_edge_desat_ogsharp_gain_m}) {
    (d->*set)(0.1877f);
  }
  // On the 4095 scale 0.0156 gives 63.88, rounded to 64.
  for (auto set : {&D::set_edge_desat_fsharp_thres_p, &D::set_edge_desat_fsharp_thres_m,
                   &D::set_edge_desat_ogsharp_thres_p, &D::set_edge_desat_ogsharp_thres_m}) {
    (d->*set)(0.0156f);
  }
  // The two limits differ widely: on their scale of 4096 they give exactly 128 and 3072.
  d->set_edge_desat_limit_p(0.03125f);
  d->set_edge_desat_limit_m(0.75f);
  return t;
}

// With a Bayer sensor the mono bit is 0, and 4032 fits the 15-bit width field.
constexpr DmscInput kDefaultInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 4032};

}  // namespace

Status GetDefaultDmsc(DmscOutput& output, DmscFixedOutput& fixed_output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultDmsc");
  // Defaults take the same path as real tuning, so they get the same scaling and limits. The fixed
  // record comes from its own table through the second callback and does not depend on the
  // message.
  return translators::DefaultsThroughTranslator(
      DefaultMessage(), [&](const TuningBlock& block) { return TranslateDmsc(block, kDefaultInput, output); },
      [&] { translators::WriteFixedFields(translators::kDmscFixedFields, fixed_output); });
}

}  // namespace cadmo
