// Noise and sharpness mixing: per-class suppress and power fields, limit curves,
// noise shape, high-frequency detector and the noise gain curve.
#include "ispture/translators/nsmix_online_translator.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/nsmix_param.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {

using kestcam::brindlecove::NsmixDynamicParam;
using kestcam::brindlecove::NsmixTuning;
using translators::kInvalidTuningBlock;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;
using Repeated = google::protobuf::RepeatedField<float>;

namespace {

// Turns the floats of an NsmixTuning message into packed register fields, mostly by walking a
// table that pairs bit ranges with message getters. Everything tuned goes through one conversion,
// scale then round then clamp, so out-of-range tuning saturates instead of spilling into
// neighbouring bits. TranslateNsmixCommon writes the part shared by the frame path and the
// defaults; TranslateNsmixB0 adds the noise gain curve after it. The repeated lists have their
// lengths checked just before they are written, so an error leaves the earlier words in place. The
// defaults are a message run through the same common path, plus a separate set of fixed registers.
constexpr const char* kSourceFile = "v9_shared/bvq/translators/nsmix_online_translator";

using Getter = float (NsmixDynamicParam::*)() const;

// One tuned field: value x scale (or (1 - value) x scale), rounded and clamped
// to [0, max]. The limit is the field's own range, which can lie below what
// its bits hold (a local-contrast power of 128 in 8 or 9 bits).
struct Scaled {
  // Both bit positions are inclusive: lo 0 and hi 9 make a ten-bit field that holds up to 1023.
  uint32_t word, lo, hi;
  // A pointer to the message getter, called on the frame's dynamic parameters, which lets one loop
  // serve every row.
  Getter value;
  // Equal to max in every row of the table, so a tuned 1.0 lands exactly on the field's upper
  // limit.
  float scale;
  int64_t max;
  // Left out by most rows. When set, a larger tuned value gives a smaller register: with scale 12,
  // 0.75 becomes (1 - 0.75) x 12 = 3.
  bool one_minus = false;
};

using D = NsmixDynamicParam;
// Words 3 to 28, in record order.
const Scaled kScaledFields[] = {
    {3, 0, 9, &D::wide_edge_suppress_dark_pos, 1023, 1023},
    {3, 16, 25, &D::wide_edge_suppress_dark_neg, 1023, 1023},
    {4, 0, 9, &D::wide_edge_suppress_bright_pos, 1023, 1023},
    {4, 16, 25, &D::wide_edge_suppress_bright_neg, 1023, 1023},
    {5, 0, 9, &D::fine_edge_suppress_dark_pos, 1023, 1023},
    {5, 16, 25, &D::fine_edge_suppress_dark_neg, 1023, 1023},
    {6, 0, 9, &D::fine_edge_suppress_bright_pos, 1023, 1023},
    {6, 16, 25, &D::fine_edge_suppress_bright_neg, 1023, 1023},
    {7, 0, 9, &D::wide_texture_suppress_dark_pos, 1023, 1023},
    {7, 16, 25, &D::wide_texture_suppress_dark_neg, 1023, 1023},
    {8, 0, 9, &D::wide_texture_suppress_bright_pos, 1023, 1023},
    {8, 16, 25, &D::wide_texture_suppress_bright_neg, 1023, 1023},
    {9, 0, 9, &D::fine_texture_suppress_dark_pos, 1023, 1023},
    {9, 16, 25, &D::fine_texture_suppress_dark_neg, 1023, 1023},
    {10, 0, 9, &D::fine_texture_suppress_bright_pos, 1023, 1023},
    {10, 16, 25, &D::fine_texture_suppress_bright_neg, 1023, 1023},
    {11, 0, 9, &D::wide_edge_sharp_power_dark, 1023, 1023},
    {11, 16, 25, &D::wide_edge_sharp_power_bright, 1023, 1023},
    {12, 0, 9, &D::fine_edge_sharp_power_dark, 1023, 1023},
    {12, 16, 25, &D::fine_edge_sharp_power_bright, 1023, 1023},
    {13, 0, 9, &D::wide_texture_sharp_power_dark, 1023, 1023},
    {13, 16, 25, &D::wide_texture_sharp_power_bright, 1023, 1023},
    {14, 0, 9, &D::fine_texture_sharp_power_dark, 1023, 1023},
    {14, 16, 25, &D::fine_texture_sharp_power_bright, 1023, 1023},
    {15, 0, 7, &D::grass_texture_power, 255, 255},
    {15, 8, 15, &D::local_contrast_power_dark, 128, 128},
    {15, 16, 24, &D::local_contrast_power_bright, 128, 128},
    {16, 0, 5, &D::fine_noise_extra_power_dark, 32, 32},
    {16, 8, 13, &D::fine_noise_add_power_dark, 32, 32},
    {17, 0, 10, &D::fine_noise_add_despeckle_dark, 2047, 2047, true},
    {17, 16, 26, &D::fine_noise_add_despeckle_bright, 2047, 2047, true},
    {18, 0, 5, &D::wide_noise_extra_power_dark, 32, 32},
    {18, 8, 13, &D::wide_noise_add_power_dark, 32, 32},
    {19, 0, 5, &D::wide_wide_noise_extra_power_dark, 32, 32},
    {19, 8, 13, &D::wide_wide_noise_add_power_dark, 32, 32},
    {20, 0, 11, &D::flat_region_sharp_suppress_extent_dark, 4094, 4094},
    {20, 16, 27, &D::flat_region_sharp_suppress_extent_bright, 4094, 4094},
    {21, 0, 12, &D::flat_region_noise_add_base_dark, 4096, 4096},
    {21, 16, 28, &D::flat_region_noise_add_base_bright, 4096, 4096},
    {22, 0, 3, &D::flat_region_sharp_suppress_dark, 12, 12, true},
    {22, 4, 7, &D::flat_region_sharp_suppress_bright, 12, 12, true},
    {22, 8, 11, &D::flat_region_noise_add_suppress_dark, 12, 12, true},
    {22, 12, 15, &D::flat_region_noise_add_suppress_bright, 12, 12, true},
    {22, 16, 24, &D::edge_antihalo_strength_hf, 511, 511},
    {23, 0, 7, &D::edge_antihalo_extent_dark, 255, 255, true},
    {23, 8, 15, &D::edge_antihalo_extent_bright, 255, 255, true},
    {23, 16, 23, &D::edge_antihalo_strength_dark, 255, 255},
    {23, 24, 31, &D::edge_antihalo_strength_bright, 255, 255},
    {24, 0, 9, &D::radial_sharp_power, 1023, 1023},
    {26, 0, 9, &D::texture_only_suppress_dark_pos, 1023, 1023},
    {26, 16, 25, &D::texture_only_suppress_dark_neg, 1023, 1023},
    {27, 0, 9, &D::texture_only_suppress_bright_pos, 1023, 1023},
    {27, 16, 25, &D::texture_only_suppress_bright_neg, 1023, 1023},
    {28, 0, 9, &D::texture_only_sharp_power_dark, 1023, 1023},
    {28, 16, 25, &D::texture_only_sharp_power_bright, 1023, 1023},
};

using Constant = translators::FixedField;
// Constant bits between the tuned fields of words 16 to 25.
constexpr Constant kConstants[] = {{16, 16, 21, 0}, {18, 16, 21, 0}, {19, 16, 21, 0}, {24, 16, 29, 1112},
                                   {25, 16, 27, 2048}};
// The constant bits of the interpolation-factor words 29 and 30, written with
// those words once both limit lists passed their checks.
constexpr Constant kInterpConstants[] = {{29, 16, 20, 0}, {29, 24, 28, 0}, {30, 16, 20, 0}, {30, 24, 28, 0}};

// The inversion comes before the scaling, so an inverted value above 1 turns negative and clamps
// to 0. Plain example: 0.625 x 255 = 159.375 gives 159, while 1.2 x 255 stops at 255.
int64_t Convert(float value, float scale, int64_t max, bool one_minus = false) {
  const float v = one_minus ? 1.0f - value : value;
  return RoundClamp(v * scale, 0, max);
}

void Set(NsmixItpOutput& out, uint32_t word, uint32_t lo, uint32_t hi, uint64_t value) {
  out.Set(BitField::InWord(word, lo, hi), value);
}

// Four limit values, byte-wise: value 0 in bits 0-7, 1 in 16-23, 2 in 8-15, 3 in 24-31.
Status SetLimits(const Repeated& limits, const char* what, uint32_t word, NsmixItpOutput& out) {
  // Tested before the first write, so a list of the wrong length leaves its word untouched.
  if (limits.size() != 4) return InvalidArgumentError(StrCat(what, limits.size()));
  // The middle two limits swap places compared with list order. The default edge limits convert to
  // 36, 32, 40 and 24, which pack into 0x18202824: limit 2 (0x28) sits in the second byte and
  // limit 1 (0x20) in the third.
  constexpr uint32_t kLowBit[4] = {0, 16, 8, 24};
  for (int i = 0; i < 4; ++i) Set(out, word, kLowBit[i], kLowBit[i] + 7, Convert(limits.Get(i), 255, 255));
  return OkStatus();
}

// Both lengths are checked up front, so words 33 to 35 are either all written or all left alone.
Status SetNoiseShapeGains(const Repeated& gains, const Repeated& thresholds, NsmixItpOutput& out) {
  if (gains.size() != 3) return InvalidArgumentError(StrCat("Noise shape gains number is wrong: ", gains.size()));
  if (thresholds.size() != 3) {
    return InvalidArgumentError(StrCat("Noise shape thresholdss number is wrong: ", thresholds.size()));
  }
  // One word per pair, the threshold in the low half and the gain in the high half.
  for (uint32_t i = 0; i < 3; ++i) {
    const int n = static_cast<int>(i);
    Set(out, 33 + i, 0, 9, Convert(thresholds.Get(n), 1023, 1023));
    // Scaled by 1024 rather than 1023, so a gain of 1.0 needs the eleventh bit, hence bits 16 to
    // 26. A gain of 0.0586 becomes 60.
    Set(out, 33 + i, 16, 26, Convert(gains.Get(n), 1024, 1024));
  }
  return OkStatus();
}

// Cannot fail; it returns a status so that the caller can end with it. Two of the four fields, the
// low part of word 36 and the high part of word 37, are constants that ignore the tuning.
Status SetHighFrequencyDetector(float power, float threshold, NsmixItpOutput& out) {
  Set(out, 36, 0, 8, 30);
  Set(out, 36, 16, 25, Convert(power, 1023, 1023));
  Set(out, 37, 0, 8, Convert(threshold, 511, 511));
  Set(out, 37, 16, 24, 0);
  return OkStatus();
}

Status TranslateNsmixCommon(const TuningBlock& block, const NsmixInput& input, NsmixItpOutput& out) {
  // Mode 0 sets the bypass bit and nothing else: the block is not examined, and the remaining
  // fields of the output keep whatever they held before.
  if (input.nsmix_mode == 0) {
    out.Set(NsmixItpOutput::kBypass, 1);
    return OkStatus();
  }
  const NsmixTuning* tuning = nullptr;
  // Comes before any write on this path, so a refused block leaves the output unchanged.
  if (Status s = translators::CheckedTuning(block, tuning); !s.ok()) return s;
  const NsmixDynamicParam& d = tuning->dynamic_param();

  // The register bit means bypass, so the enable flag is inverted. A disabled tuning still has all
  // its other fields translated below.
  out.Set(NsmixItpOutput::kBypass, !tuning->enable());
  out.Set(NsmixItpOutput::kLowPower, tuning->static_param().enable_low_power());
  out.Set(NsmixItpOutput::kMonoSensor, input.sensor_type == kestcam::SENSOR_TYPE_MONO);
  // Only 15 bits are kept, with no clamping: sizes up to 32767 pass unchanged, but 32768 would
  // wrap to 0.
  out.Set(NsmixItpOutput::kSensorWidth, Masked(input.sensor_width, 15));
  out.Set(NsmixItpOutput::kSensorHeight, Masked(input.sensor_height, 15));
  for (const Scaled& f : kScaledFields) {
    Set(out, f.word, f.lo, f.hi, Convert((d.*f.value)(), f.scale, f.max, f.one_minus));
  }
  // These ranges do not overlap those of kScaledFields, so a new tuned row must stay clear of them
  // or its value is overwritten here.
  translators::WriteFixedFields(kConstants, out);
  // Centred on 512: the field is q - 512 in 10-bit two's complement.
  out.Set(NsmixItpOutput::kRadialNoiseAddPower, Masked(Convert(d.radial_noise_add_power(), 1023, 1023) - 512, 10));

  // A failure here returns with the header fields and words 3 to 28 already written.
  CADMO_RETURN_IF_ERROR(SetLimits(d.edge_limits(), "Edge limit control number is wrong: ", 31, out), PublishedLine(96),
                        kSourceFile);
  // If this list is refused, word 31 already holds the new edge limits, while words 29, 30 and 32
  // are unchanged.
  CADMO_RETURN_IF_ERROR(SetLimits(d.texture_limits(), "Texture limit control number is wrong: ", 32, out),
                        PublishedLine(101), kSourceFile);
  translators::WriteFixedFields(kInterpConstants, out);
  // Sixteenths with 1.0 stored as 16, so the range is 0 to 16 and takes five bits; 0.625 gives 10.
  Set(out, 29, 0, 4, Convert(d.edge_limit_func_interp_factor(), 16, 16));
  Set(out, 30, 0, 4, Convert(d.texture_limit_func_interp_factor(), 16, 16));
  CADMO_RETURN_IF_ERROR(SetNoiseShapeGains(d.noise_shape_gains(), d.noise_shape_thresholds(), out), PublishedLine(110),
                        kSourceFile);
  return SetHighFrequencyDetector(d.high_frequency_detector_power(), d.high_frequency_detector_threshold(), out);
}

// Fills everything TranslateNsmixCommon reads, but leaves noise_gain_lut empty. The message
// therefore suits the common path only and not the curve check in TranslateNsmixB0.
NsmixTuning DefaultMessage() {
  NsmixTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_enable_low_power(false);
  NsmixDynamicParam* d = t.mutable_dynamic_param();
  // Keyed by protobuf field number, not by position. Numbers 45, 57, 59, 61 and 62 are absent, so
  // this table does not set them.
  constexpr std::pair<int, float> kValues[] = {
      {1, 0.00293f},  {2, 0.02737f},  {3, 0.2737f},   {4, 0.2737f},  {5, 0.00391f},  {6, 0.00782f},
      {7, 0.009775f}, {8, 0.034213f}, {9, 0.05865f},  {10, 0.05865f}, {11, 0.01173f}, {12, 0.01173f},
      {13, 0.0215f},  {14, 0.10948f}, {15, 0.9775f},  {16, 0.73314f}, {17, 0.09775f}, {18, 0.1271f},
      {19, 0.004888f}, {20, 0.02151f}, {21, 0.0831f}, {22, 0.0831f},  {23, 0.01662f}, {24, 0.01662f},
      {25, 0.00391f}, {26, 0.01955f}, {27, 0.3128f},  {28, 0.1564f},  {29, 0.03128f}, {30, 0.06256f},
      {31, 0.03137f}, {32, 0.1882f},  {33, 0.7255f},  {34, 0.945f},   {35, 0.00783f}, {36, 0.10156f},
      {37, 0.3125f},  {38, 0.9167f},  {39, 0.5f},     {40, 0.1038f},  {41, 0.02076f}, {42, 0.00293f},
      {43, 0.978f},   {44, 0.9609f},  {46, 0.4375f},  {47, 0.15625f}, {48, 0.625f},   {49, 0.21875f},
      {50, 0.6875f},  {51, 0.1875f},  {52, 0.8333f},  {53, 0.3333f},  {54, 0.8545f},  {55, 0.5103f},
      {56, 0.8545f},  {58, 0.625f},   {60, 0.25f},    {63, 0.0f},     {64, 0.0f},     {65, 0.0f}};
  const auto* descriptor = NsmixDynamicParam::descriptor();
  const auto* reflection = d->GetReflection();
  for (const auto& [number, value] : kValues) {
    // SetFloat accepts only singular float fields, and FindFieldByNumber returns null for an
    // unknown number. Each number above must therefore stay a plain float in the message
    // definition; the repeated lists are added separately below.
    reflection->SetFloat(d, descriptor->FindFieldByNumber(number), value);
  }
  // Order matters, since the position in the list picks the byte in SetLimits. Exactly four values
  // are needed to pass its check.
  for (float v : {0.1412f, 0.1255f, 0.1569f, 0.0941f}) d->add_edge_limits(v);
  for (float v : {0.3137f, 0.1098f, 0.3137f, 0.098f}) d->add_texture_limits(v);
  // Three gains and three thresholds match the counts SetNoiseShapeGains demands; the gains become
  // 30, 60 and 65.
  for (float v : {0.0293f, 0.0586f, 0.0635f}) d->add_noise_shape_gains(v);
  for (int i = 0; i < 3; ++i) d->add_noise_shape_thresholds(0.0f);
  return t;
}

// Depends on no tuning or frame input, and writes to the fixed register image rather than to the
// translated one.
void WriteFixed(NsmixItpFixedOutput& f) {
  const Constant fields[] = {
      {0, 0, 2, 7},    {0, 4, 5, 3},     {0, 7, 8, 2},      {0, 10, 11, 3},   {0, 13, 14, 3},   {0, 16, 17, 0},
      {0, 19, 27, 236}, {0, 29, 30, 2},  {1, 0, 26, 0x1fff3ff}, {2, 0, 4, 6}, {2, 8, 23, 0x4040}, {3, 0, 31, 0},
      {4, 0, 31, 0},   {5, 0, 31, 0},    {6, 0, 31, 0},     {7, 0, 11, 0},    {7, 16, 29, 8192}, {8, 0, 8, 100},
      {8, 16, 25, 200}, {9, 0, 11, 0},   {9, 16, 27, 0},    {10, 0, 11, 4040}, {10, 16, 19, 10}, {11, 0, 13, 0},
      {11, 16, 29, 0}, {12, 0, 11, 256}, {12, 16, 27, 256}, {13, 0, 13, 0},   {13, 16, 27, 0},  {14, 0, 9, 30},
      {14, 16, 16, 0}, {15, 0, 2, 0},    {15, 4, 11, 254},  {16, 0, 3, 9},    {17, 0, 31, 0x08080808},
      {18, 0, 4, 0},   {19, 0, 13, 0},   {36, 0, 0, 1}};
  translators::WriteFixedFields(fields, f);
  constexpr std::array<uint16_t, 32> kTable = {0,    16,   32,   64,   96,   128,  160,  192,  224,  256,  320,
                                               384,  448,  512,  576,  640,  704,  768,  896,  1024, 1152, 1280,
                                               1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 512};
  for (uint32_t k = 0; k < kTable.size(); ++k) f.Set(NsmixItpFixedOutput::TableEntry(k), kTable[k]);
}

}  // namespace

// Runs the common part first and then the gain curve. The curve is translated even for mode 0, so
// a bypassed frame still needs a block with an NsmixTuning and a curve of the right length, or it
// returns an error with the bypass bit already set.
Status TranslateNsmixB0(const TuningBlock& block, const NsmixInput& input, NsmixItpOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateNsmixB0");
  CADMO_RETURN_IF_ERROR(TranslateNsmixCommon(block, input, out), PublishedLine(240), kSourceFile);
  // A switched-off frame has not looked at the block yet.
  const NsmixTuning* tuning = GetTuningProto<NsmixTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  const Repeated& lut = tuning->dynamic_param().noise_gain_lut();
  // The length must match exactly, and no curve entry is written otherwise; the words from the
  // common part stay written.
  if (lut.size() != static_cast<int>(NsmixItpOutput::kNoiseGainEntries)) {
    return InvalidArgumentError(StrCat("Noise gain lut size is wrong: ", lut.size()));
  }
  for (uint32_t k = 0; k < NsmixItpOutput::kNoiseGainEntries; ++k) {
    // Full scale is 16383, the largest 14-bit value; 0.25 gives 4095.75, rounded to 4096.
    out.Set(NsmixItpOutput::NoiseGain(k), Convert(lut.Get(static_cast<int>(k)), 16383, 16383));
  }
  return OkStatus();
}

Status GetDefaultNsmixB0(NsmixItpOutput& out, NsmixItpFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultNsmixB0");
  // The last value is the mode. The common path only compares it with 0, and 0 would reduce the
  // defaults to a lone bypass bit.
  const NsmixInput input{kestcam::SENSOR_TYPE_BAYER, 4032, 3024, 2};
  // Uses TranslateNsmixCommon instead of TranslateNsmixB0 because the default message has no gain
  // curve. The curve entries of the output are thus not written here.
  return translators::DefaultsThroughTranslator(
      DefaultMessage(), [&](const TuningBlock& block) { return TranslateNsmixCommon(block, input, out); },
      [&] { WriteFixed(fixed); });
}

}  // namespace cadmo
