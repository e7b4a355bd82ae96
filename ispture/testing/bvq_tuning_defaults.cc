/*
 * Builds tuning blocks in memory by filling protobuf messages with fixed numbers. Each block
 * starts from one of three helpers: a new message with its top-level enable set, the same with
 * static_param.enable set too, or a message parsed from a text constant. The getter then writes
 * its fields through mutable_tuning() and hands the block to the caller as a TuningBlock. The two
 * modifiers at the end go the other way: they take such a block, recover its GTNR type by a
 * dynamic cast and change the message in place. Nothing is shared between calls except read-only
 * constants, so each getter returns an independent block.
 */
#include "ispture/testing/bvq_tuning_defaults.h"

#include <google/protobuf/text_format.h>

#include <string>

#include "cadmo/log.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/disparity_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_sharpener_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_stats_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sensor_gamma_param.pb.h"
#include "ispture/testing/parse_offline_util.h"

namespace cadmo_testing {

namespace bc = kestcam::brindlecove;
using cadmo::IspTuningBlock;
using cadmo::TuningBlock;

namespace {

constexpr const char* kFile = "ispture/testing/bvq_tuning_defaults";

// Full-range BT.601 conversion.
constexpr float kRgb2YuvOffsets[] = {0, 0.5f, 0.5f};
constexpr float kRgb2YuvCoefficients[] = {0.299f,  0.587f,   0.114f,   -0.1687f, -0.3313f,
                                          0.5f,    0.5f,     -0.4187f, -0.0813f};
// The inverse, also row-major: R = Y + 1.402 Cr, and B = Y + 1.772 Cb. It holds for chroma centred
// on zero, so the 0.5 offsets have to come off before it is applied.
constexpr float kYuv2RgbCoefficients[] = {1, 0, 1.402f, 1, -0.34414f, -0.71414f, 1, 1.772f, 0};

// The 65-point curve: its input grid and its values.
constexpr float kGammaX[] = {
    0,        0.001953, 0.003906, 0.005859, 0.007812, 0.011719, 0.015625, 0.019531, 0.023438,
    0.027344, 0.03125,  0.035156, 0.039062, 0.042969, 0.046875, 0.050781, 0.054688, 0.058594,
    0.0625,   0.070312, 0.078125, 0.085938, 0.09375,  0.101562, 0.109375, 0.117188, 0.125,
    0.132812, 0.140625, 0.148438, 0.15625,  0.164062, 0.171875, 0.179688, 0.1875,   0.203125,
    0.21875,  0.234375, 0.25,     0.265625, 0.28125,  0.296875, 0.3125,   0.34375,  0.375,
    0.40625,  0.4375,   0.46875,  0.5,      0.53125,  0.5625,   0.59375,  0.625,    0.65625,
    0.6875,   0.71875,  0.75,     0.78125,  0.8125,   0.84375,  0.875,    0.90625,  0.9375,
    0.96875,  1};
// Paired with kGammaX by index: entry 18 maps 0.0625 to 0.250061 and entry 48 maps 0.5 to
// 0.852173. The grid is finer near black, where the curve is steepest: its step grows from 1/512
// at the start to 1/32 from 0.3125 upwards. A point added to one array needs its partner at the
// same index in the other.
constexpr float kGammaY[] = {
    0,        0.006897, 0.013794, 0.020813, 0.027832, 0.042053, 0.056213, 0.071106, 0.085938,
    0.101807, 0.117615, 0.134521, 0.151367, 0.16864,  0.185913, 0.202637, 0.21936,  0.234741,
    0.250061, 0.276184, 0.302307, 0.324829, 0.34729,  0.36792,  0.388489, 0.407471, 0.426392,
    0.443909, 0.461426, 0.477661, 0.493835, 0.509033, 0.52417,  0.53833,  0.552429, 0.57782,
    0.603149, 0.624878, 0.646545, 0.6651,   0.683594, 0.699524, 0.715454, 0.742249, 0.768982,
    0.791626, 0.81427,  0.833252, 0.852173, 0.867554, 0.882935, 0.895142, 0.907288, 0.917053,
    0.926819, 0.934998, 0.943115, 0.950562, 0.958008, 0.965149, 0.97229,  0.979248, 0.986206,
    0.993042, 1};
// gtnr::GetGammaDefaults() appends both arrays whole, so a lost or extra entry would pair inputs
// with the wrong values. The check turns that into a build error.
static_assert(std::size(kGammaX) == 65 && std::size(kGammaY) == 65);

// Parsed at run time, so the compiler does not check field names here against the schema. The luma
// switches, min_curr_weights and noise_factors hold one entry for each of the 5 pyramid levels and
// have to change together with num_pyramid_levels. Unlike the text below, this one spells out
// enable_mvlpf and 32 noise-scale gains of 1, the same count that ParseOfflineBvqGtnrTuningBlock()
// fills in.
constexpr const char* kGtnrDefaultsText = R"pb(
  enable: true
  static_param {
    enable_inpainting: true
    enable_zero_motion_vector_check: true
    num_pyramid_levels: 5
    enable_luma_levels: [ true, true, true, true, true ]
    enable_mvlpf: false
  }
  dynamic_param {
    min_curr_weights: [ 0.4, 0.4, 0.5, 0.5, 0.5 ]
    c_middle: 16
    noise_factors: [ 1, 0.5, 0.5, 0.25, 0.25 ]
    chroma_min_curr_weight: 0.5
    chroma_noise_factor: 0.25
    alignment_error_multiplier: 0.8
    aliasing_flat_shift_threshold: 0.0075
    valid_gradient_intensity: 0.03125
    matching_error_weighting: 0.375
    motion_sigmoid_slope_denominator: 0.125
    motion_penalty_strength: 1.0
    noise_scale: 1.0
    noise_scale_gains: [ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 ]
  }
)pb";

// static_param.enable (true) is set after parsing: the text-format parser warns
// of the deprecated field.
constexpr const char* kDenoiseChromaAndLumaText = R"pb(
  enable: true
  static_param {
    enable_inpainting: true
    enable_zero_motion_vector_check: true
    num_pyramid_levels: 5
    enable_luma_levels: [ true, true, true, true, true ]
  }
  dynamic_param {
    min_curr_weights: [ 0.4, 0.4, 0.5, 0.5, 0.5 ]
    c_middle: 16
    noise_factors: [ 1, 0.5, 0.5, 0.25, 0.25 ]
    chroma_min_curr_weight: 0.5
    chroma_noise_factor: 0.25
    alignment_error_multiplier: 0.8
    aliasing_flat_shift_threshold: 0.0075
    valid_gradient_intensity: 0.03125
    matching_error_weighting: 0.375
    motion_sigmoid_slope_denominator: 0.125
    motion_penalty_strength: 1.0
    noise_scale: 1.0
  }
)pb";

// Its enable fields are the caller's.
constexpr const char* kSharpenerDefaultsText = R"pb(
  static_param {
    enable_low_power: false
    select_ink_mode_disable_soft_clip: 0
  }
  dynamic_param {
    soft_clip_strength: 0.0625
    noise_model_lut_level_1_y: [ 0.1329, 0.1945, 0.2287, 0.2463, 0.2502, 0.2434, 0.2317, 0.1955, 0.13 ]
    noise_model_lut_level_2_y: [ 0.086, 0.1662, 0.2199, 0.2454, 0.2502, 0.2346, 0.1984, 0.1681, 0.086 ]
    noise_model_lut_level_3_y: [ 0.089, 0.1642, 0.219, 0.2454, 0.2502, 0.2336, 0.1906, 0.129, 0.089 ]
    noise_model_radial_gain_lut_level_1: [ 0.2502, 0.2669, 0.2815, 0.2952, 0.3089, 0.3089, 0.3089, 0.3089, 0.3089 ]
    noise_model_radial_gain_lut_level_2: [ 0.2502, 0.2688, 0.2786, 0.2884, 0.2972, 0.2972, 0.2972, 0.2972, 0.2972 ]
    noise_model_radial_gain_lut_level_3: [ 0.2502, 0.2600, 0.2708, 0.2757, 0.2805, 0.2805, 0.2805, 0.2805, 0.2805 ]
    noise_model_luma_strengths: [ 0.06256, 0.06256, 0.06256 ]
    radial_sharpening_gain_lut_level_1: [ 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625 ]
    radial_sharpening_gain_lut_level_2: [ 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625 ]
    radial_sharpening_gain_lut_level_3: [ 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625 ]
    curve_lut_spec_l1: [ 8, 31, 64, 128, 62 ]
    curve_lut_spec_l2: [ 6, 41, 64, 128, 61 ]
    curve_lut_spec_l3: [ 6, 41, 64, 128, 62 ]
  }
)pb";

// Sets the top-level enable only and leaves static_param absent, for messages whose static switch
// the caller does not want to touch or sets by itself.
template <typename X>
std::unique_ptr<IspTuningBlock<X>> NewBlock(bool enable) {
  auto block = std::make_unique<IspTuningBlock<X>>();
  block->mutable_tuning()->set_enable(enable);
  return block;
}

// X needs a static_param message with a bool field named enable, because SetStaticEnable() finds
// both by name at run time and the compiler cannot check it.
template <typename X>
std::unique_ptr<IspTuningBlock<X>> NewBlockWithStaticEnable(bool enable) {
  auto block = NewBlock<X>(enable);
  internal::SetStaticEnable(block->mutable_tuning(), enable);
  return block;
}

// Fields that the text does not name stay unset. The parse clears the message before filling it,
// so whatever a caller sets in code has to come after this call.
template <typename X>
std::unique_ptr<IspTuningBlock<X>> FromText(const char* text) {
  auto block = std::make_unique<IspTuningBlock<X>>();
  google::protobuf::TextFormat::ParseFromString(text, block->mutable_tuning());
  return block;
}

// Replaces the contents of the field, where Add() with a range would append. A field already
// resized to 9 zeros therefore ends with 9 values, not 18.
template <typename Field>
void Assign(Field* field, const float* begin, const float* end) {
  field->Assign(begin, end);
}

// The GTNR message of `block`, or null (logged) for a block of another type.
bc::GtnrTuning* GtnrOf(TuningBlock* block, int line) {
  // A dynamic cast of a null pointer gives null, so the single check below covers both a missing
  // block and one of another type. The log text then tells them apart, and GetName() is reached
  // only for a block that exists. `line` is the caller's, so the log entry points at the modifier
  // that was called and not at this helper.
  auto* gtnr = dynamic_cast<IspTuningBlock<bc::GtnrTuning>*>(block);
  if (gtnr == nullptr) {
    cadmo::LogLine(cadmo::LogSeverity::kError, kFile, line,
                   block == nullptr ? "No GtnrTuning block given"
                                    : "Not a GtnrTuning block: " + block->GetName());
    return nullptr;
  }
  // Points into the block, which keeps ownership; the pointer is good only as long as the block
  // lives.
  return gtnr->mutable_tuning();
}

}  // namespace

std::unique_ptr<cadmo::IspTuningBundle> CreateEmptyBvqTuningBundle() {
  return std::make_unique<cadmo::IspTuningBundle>();
}

// `enable` drives four switches: the top-level one, static_param.enable, the 5x7 option and slope
// estimation. The slope limits, thresholds and radial values are written either way, so a disabled
// block still carries them.
std::unique_ptr<TuningBlock> GetGreenImbalanceDefaults(bool enable) {
  auto block = NewBlockWithStaticEnable<bc::DisparityTuning>(enable);
  auto& t = *block->mutable_tuning();
  t.mutable_static_param()->set_enable_5x7(enable);
  t.mutable_static_param()->set_enable_slope_estimation(enable);
  t.mutable_static_param()->set_max_slope_allowed_low(0.046875f);
  t.mutable_static_param()->set_max_slope_allowed_high(0.046875f);
  t.mutable_dynamic_param()->set_disparity_threshold_low(0.039072f);
  t.mutable_dynamic_param()->set_disparity_threshold_high(0.062515f);
  t.mutable_dynamic_param()->set_radial_power(0.12549f);
  t.mutable_dynamic_param()->set_radial_limit(0.039216f);
  return block;
}

std::unique_ptr<TuningBlock> GetBlcDefaults(bool enable) {
  auto block = NewBlockWithStaticEnable<bc::BlcTuning>(enable);
  auto* d = block->mutable_tuning()->mutable_dynamic_param();
  for (auto* offsets : {d->mutable_offsets_r(), d->mutable_offsets_gr(), d->mutable_offsets_gb(),
                        d->mutable_offsets_b()}) {
    // The lists of a new block are empty and Set() needs an existing index, so the four entries
    // are created first. Enabled, each channel holds 3.2, 0, 0, 0; disabled, four zeros.
    offsets->Resize(4, 0.0f);
    if (enable) offsets->Set(0, 3.2f);
  }
  return block;
}

// The arrays get their full lengths of 3, 9 and 9 in both cases. A disabled block thus holds zeros
// instead of empty lists, and `enable` decides only whether the BT.601 numbers replace them.
std::unique_ptr<TuningBlock> GetCscDefaults(bool enable) {
  auto block = NewBlockWithStaticEnable<bc::RgbYuvConversionTuning>(enable);
  auto* s = block->mutable_tuning()->mutable_static_param();
  s->mutable_rgb2yuv_offsets()->Resize(3, 0.0f);
  s->mutable_rgb2yuv_coefficients()->Resize(9, 0.0f);
  s->mutable_yuv2rgb_coefficients()->Resize(9, 0.0f);
  if (enable) {
    Assign(s->mutable_rgb2yuv_offsets(), std::begin(kRgb2YuvOffsets), std::end(kRgb2YuvOffsets));
    Assign(s->mutable_rgb2yuv_coefficients(), std::begin(kRgb2YuvCoefficients),
           std::end(kRgb2YuvCoefficients));
    Assign(s->mutable_yuv2rgb_coefficients(), std::begin(kYuv2RgbCoefficients),
           std::end(kYuv2RgbCoefficients));
  }
  return block;
}

// The single point maps input 1 to output 1 for all three channels and does not depend on
// `enable`. The function of the same name in the gtnr namespace builds the 65-point curve; inside
// that namespace an unqualified call finds that one.
std::unique_ptr<TuningBlock> GetGammaDefaults(bool enable) {
  auto block = NewBlockWithStaticEnable<bc::GammaTuning>(enable);
  auto& t = *block->mutable_tuning();
  t.mutable_dynamic_param()->add_gamma_r(1.0f);
  t.mutable_dynamic_param()->add_gamma_g(1.0f);
  t.mutable_dynamic_param()->add_gamma_b(1.0f);
  t.mutable_static_param()->add_gamma_x(1.0f);
  return block;
}

std::unique_ptr<TuningBlock> GetDpcDefaults(bool enable) {
  constexpr int kPasses = 5;
  auto block = NewBlockWithStaticEnable<bc::DpcTuning>(enable);
  auto* d = block->mutable_tuning()->mutable_dynamic_param();
  d->set_v9aa_dpc_threshold(0.375f);
  // One loop fills all seven lists, which keeps them at the same length of kPasses entries. The
  // zeros and the 0.375 threshold above are the same whether the block is enabled or not.
  for (int i = 0; i < kPasses; ++i) {
    d->add_predespeckle_main_thresholds(0.0f);
    d->add_direction_effective_thresholds(0.0f);
    d->add_dir_base_thresholds(0.0f);
    d->add_omni_dynamic_threshold_weights(0.0f);
    d->add_omni_std_thresholds(0.0f);
    d->add_omni_tol_var_green_scales(0.0f);
    d->add_omni_tol_var_rb_scales(0.0f);
  }
  return block;
}

// Each channel gets 33 * 25 = 825 copies of its gain, so row or column order makes no difference
// here. The gains are stored even when `enable` is false. A default-constructed LscGridGains gives
// tables of 1.0.
std::unique_ptr<TuningBlock> GetLscDefaults(bool enable, const LscGridGains& gains) {
  constexpr int kWidth = 33;
  constexpr int kHeight = 25;
  auto block = NewBlock<bc::LscTuning>(enable);
  auto* tables = block->mutable_tuning()->mutable_dynamic_param()->mutable_lsc_tables();
  // The stored dimensions and the Resize() counts below come from the same constants; keep it so,
  // since the flat tables carry no shape of their own.
  tables->set_height(kHeight);
  tables->set_width(kWidth);
  tables->mutable_lsc_grid_gain_r()->Resize(kWidth * kHeight, gains.r);
  tables->mutable_lsc_grid_gain_gr()->Resize(kWidth * kHeight, gains.gr);
  tables->mutable_lsc_grid_gain_gb()->Resize(kWidth * kHeight, gains.gb);
  tables->mutable_lsc_grid_gain_b()->Resize(kWidth * kHeight, gains.b);
  return block;
}

// `enable` reaches only the top-level switch; both thresholds are stored regardless.
std::unique_ptr<TuningBlock> GetLscStatsDefaults(bool enable) {
  auto block = NewBlock<bc::LscStatsTuning>(enable);
  auto* s = block->mutable_tuning()->mutable_static_param();
  s->set_lsc_stats_dark_threshold(10);
  s->set_lsc_stats_saturation_threshold(32000);
  return block;
}

std::unique_ptr<TuningBlock> GetLtmDefaults(bool enable) {
  auto block = NewBlock<bc::LtmTuning>(enable);
  auto& t = *block->mutable_tuning();
  // True whatever `enable` says: for this block the argument controls only the top-level switch.
  internal::SetStaticEnable(&t, true);
  // dynamic_param is marked deprecated in the schema; reached through reflection.
  const auto* field = t.GetDescriptor()->FindFieldByName("dynamic_param");
  // Reflection returns a plain Message pointer, and MutableMessage() creates the submessage if it
  // is absent. The static cast is unchecked, so it holds only while dynamic_param is declared in
  // the schema as an LtmDynamicParam; a change of that type or of the field's name has to be
  // carried over here by hand.
  auto* d = static_cast<bc::LtmDynamicParam*>(t.GetReflection()->MutableMessage(&t, field));
  d->set_grid_filter_strength(1.0f);
  d->set_long_tet_filter_strength(1.0f);
  d->set_short_tet_filter_strength(1.0f);
  return block;
}

std::unique_ptr<TuningBlock> GetSensorGammaDefaults(bool enable) {
  constexpr int kPoints = 129;
  constexpr float kStep = 1.0f / 129;
  auto block = NewBlock<bc::SensorGammaTuning>(enable);
  auto* gamma_y = block->mutable_tuning()->mutable_dynamic_param()->mutable_gamma_y();
  // Creates all the entries as zeros, which is what a disabled block keeps. When enabled, the loop
  // overwrites them with a straight ramp that starts at 0.
  gamma_y->Resize(kPoints, 0.0f);
  if (enable) {
    for (int i = 0; i < kPoints; ++i) gamma_y->Set(i, static_cast<float>(i) * kStep);
  }
  return block;
}

namespace gtnr {

// Takes no `enable`: the top-level switch comes from the text, as true.
std::unique_ptr<TuningBlock> GetGtnrDefaults() { return FromText<bc::GtnrTuning>(kGtnrDefaultsText); }

std::unique_ptr<TuningBlock> GetDenoiseChromaAndLuma() {
  auto block = FromText<bc::GtnrTuning>(kDenoiseChromaAndLumaText);
  // Has to follow the parse, which would otherwise clear the value again.
  internal::SetStaticEnable(block->mutable_tuning(), true);
  return block;
}

std::unique_ptr<TuningBlock> GetSharpenerDefaults(bool enable) {
  auto block = FromText<bc::GtnrSharpenerTuning>(kSharpenerDefaultsText);
  // The text holds no enable field, so both switches are set here, after the parse. The
  // noise-model and curve numbers are present in a disabled block as well.
  block->mutable_tuning()->set_enable(enable);
  internal::SetStaticEnable(block->mutable_tuning(), enable);
  return block;
}

std::unique_ptr<TuningBlock> GetGammaDefaults(bool enable) {
  auto block = NewBlockWithStaticEnable<bc::GammaTuning>(enable);
  auto& t = *block->mutable_tuning();
  // Add() appends, and the lists of a new block are empty, so exactly 65 points result. Green and
  // blue are copied from red below, which gives the three channels one identical curve.
  t.mutable_static_param()->mutable_gamma_x()->Add(std::begin(kGammaX), std::end(kGammaX));
  auto* d = t.mutable_dynamic_param();
  d->mutable_gamma_r()->Add(std::begin(kGammaY), std::end(kGammaY));
  *d->mutable_gamma_g() = d->gamma_r();
  *d->mutable_gamma_b() = d->gamma_r();
  return block;
}

// Fills only the forward matrix, and does so even when disabled. The offsets and the inverse
// matrix stay empty, unlike in GetCscDefaults(), which sizes all three.
std::unique_ptr<TuningBlock> GetRgbYuvConversionDefaults(bool enable) {
  auto block = NewBlockWithStaticEnable<bc::RgbYuvConversionTuning>(enable);
  Assign(block->mutable_tuning()->mutable_static_param()->mutable_rgb2yuv_coefficients(),
         std::begin(kRgb2YuvCoefficients), std::end(kRgb2YuvCoefficients));
  return block;
}

void SetGtnrDenoiseLowPowerMode(TuningBlock* block) {
  bc::GtnrTuning* t = GtnrOf(block, __LINE__);
  if (t == nullptr) return;
  // Changes this one flag and keeps every other setting of the block, so it can be combined with
  // SetGtnrMvlpfDefaults() in either order.
  t->mutable_static_param()->set_enable_low_power(true);
}

// Turns on what kGtnrDefaultsText switches off explicitly, and supplies the thresholds and
// strength that the text leaves out.
void SetGtnrMvlpfDefaults(TuningBlock* block) {
  bc::GtnrTuning* t = GtnrOf(block, __LINE__);
  if (t == nullptr) return;
  t->mutable_static_param()->set_enable_mvlpf(true);
  auto* d = t->mutable_dynamic_param();
  // Without the clear, a second call would append again and leave 1, 2, 3, 1, 2, 3. With it,
  // repeated calls end in the same three thresholds, and any that the block had before are
  // replaced.
  d->clear_mvlpf_diff_thresholds();
  d->add_mvlpf_diff_thresholds(1.0f);
  d->add_mvlpf_diff_thresholds(2.0f);
  d->add_mvlpf_diff_thresholds(3.0f);
  d->set_mvlpf_strength(1.0f);
}

}  // namespace gtnr
}  // namespace cadmo_testing
