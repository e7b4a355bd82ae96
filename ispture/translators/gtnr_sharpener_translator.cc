// The sharpener after temporal noise reduction: its packed record, the defaults
// and the noise model's adaptation to the tone-mapping curve.
#include "ispture/translators/gtnr_sharpener_translator.h"

#include <array>
#include <cmath>
#include <string>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/gtnr_sharpener_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::GtnrSharpenerTuning;
using translators::RoundClamp;
using S = GtnrSharpenerOutput;
using FloatList = google::protobuf::RepeatedField<float>;

namespace {

constexpr const char* kSource = "v9_shared/bvq/translators/gtnr_sharpener_online_translator";
constexpr int kLevels = 3;
constexpr int kNodes = 9;
constexpr int kCurveValues = 5;
// 256 equal intervals need 257 points, so the last entry sits at intensity 1 exactly.
constexpr int kGtmEntries = 257;
// Top of a 10-bit field. Tables given as fractions are scaled by this same number, so 1.0 fills
// the field.
constexpr int64_t kMaxValue = 1023;

// Lists the three lengths in level order, so an error message shows which level has the wrong
// size.
std::string Counts(const FloatList& a, const FloatList& b, const FloatList& c) {
  return StrCat(a.size(), " ", b.size(), " ", c.size());
}

// Three lists of `per_list` values each, one after the other, x `scale`.
template <typename FieldOf>
void PackLists(const std::array<const FloatList*, kLevels>& lists, int per_list, double scale, FieldOf field,
               GtnrSharpenerOutput& output) {
  // The levels lie back to back: with nine values per list, level index 2 and value 3 go to field
  // 2 * 9 + 3 = 21. The lists are indexed without a length check, so callers run AllOfSize()
  // first.
  for (int level = 0; level < kLevels; ++level) {
    for (int n = 0; n < per_list; ++n) {
      output.Set(field(level * per_list + n), RoundClamp((*lists[level])[n] * scale, 0, kMaxValue));
    }
  }
}

// Guards the indexing in PackLists(): a list that is too long is refused as well as one that is
// too short, and an empty list fails too.
bool AllOfSize(const std::array<const FloatList*, kLevels>& lists, int size) {
  for (const FloatList* list : lists) {
    if (list->size() != size) return false;
  }
  return true;
}

// Takes one strength per level instead of a table. The count is checked before the first write, so
// a wrong count leaves all three strength fields as they were.
Status PackLumaStrengths(const kestcam::brindlecove::GtnrSharpenerDynamicParam& dy, GtnrSharpenerOutput& output) {
  if (dy.noise_model_luma_strengths_size() != kLevels) {
    return InvalidArgumentError(
        StrCat("Noise model strength control number is wrong: ", dy.noise_model_luma_strengths_size()));
  }
  for (int n = 0; n < kLevels; ++n) {
    output.Set(S::NoiseModelLumaStrength(n), RoundClamp(dy.noise_model_luma_strengths(n) * 1023.0, 0, kMaxValue));
  }
  return OkStatus();
}

// One nine-node table per level, with 1.0 stored as 1023. All three sizes are checked before
// anything is packed, so a bad level 3 also keeps levels 1 and 2 from being written.
Status PackNoiseRadial(const kestcam::brindlecove::GtnrSharpenerDynamicParam& dy, GtnrSharpenerOutput& output) {
  const std::array<const FloatList*, kLevels> lists = {&dy.noise_model_radial_gain_lut_level_1(),
                                                       &dy.noise_model_radial_gain_lut_level_2(),
                                                       &dy.noise_model_radial_gain_lut_level_3()};
  if (!AllOfSize(lists, kNodes)) {
    return InvalidArgumentError(
        StrCat("Noise model radial gain size is wrong: ", Counts(*lists[0], *lists[1], *lists[2])));
  }
  PackLists(lists, kNodes, 1023.0, S::NoiseModelRadialGainLut, output);
  return OkStatus();
}

Status PackRadialSharpening(const kestcam::brindlecove::GtnrSharpenerDynamicParam& dy,
                            GtnrSharpenerOutput& output) {
  const std::array<const FloatList*, kLevels> lists = {&dy.radial_sharpening_gain_lut_level_1(),
                                                       &dy.radial_sharpening_gain_lut_level_2(),
                                                       &dy.radial_sharpening_gain_lut_level_3()};
  if (!AllOfSize(lists, kNodes)) {
    return InvalidArgumentError(StrCat("Radial control LUT size is wrong: ", Counts(*lists[0], *lists[1], *lists[2])));
  }
  PackLists(lists, kNodes, 1023.0, S::RadialSharpeningGainLut, output);
  return OkStatus();
}

// Both fields come from one strength, the second with twice the slope, and each is limited to 0 to
// 16. A strength of 0.0625 gives 6 and 12; at 0.1 the second product is 19.2 and is held at 16,
// while the first is still 9.6 before rounding.
void WriteSoftClip(float strength, GtnrSharpenerOutput& output) {
  output.Set(S::kSoftClipStrength0, RoundClamp(strength * 96.0f, 0, 16));
  output.Set(S::kSoftClipStrength1, RoundClamp(strength * 192.0f, 0, 16));
  output.Set(S::kSoftClipConstant, S::kSoftClipConstantValue);
}

// The hardware constants of the fixed record.
constexpr translators::FixedField kFixedFields[] = {
    {0, 0, 11, 256},
    {1, 0, 10, 257},
    {2, 0, 15, 16},
    {3, 0, 0, 1},
    {4, 0, 22, 1u | 66u << 8 | 56u << 16},
    {5, 0, 11, 300},
    {5, 13, 24, 512},
    {6, 0, 31, 44u | 33u << 8 | 3u << 16 | 32u << 24},
    {7, 0, 22, 1u | 194u << 8 | 33u << 16},
    {8, 0, 11, 200},
    {8, 13, 24, 512},
    {9, 0, 31, 44u | 145u << 8 | 1u << 16 | 32u << 24},
    {10, 0, 22, 1u | 194u << 8 | 78u << 16},
    {11, 0, 11, 200},
    {11, 13, 24, 512},
    {12, 0, 31, 44u | 145u << 8 | 1u << 16 | 32u << 24},
    {13, 0, 23, 0},
    {14, 0, 24, 0},
    {15, 0, 29, 256u | 256u << 10 | 256u << 20},
    {16, 0, 29, 256u | 256u << 10 | 256u << 20},
    {17, 0, 29, 256u | 256u << 10 | 256u << 20},
};

}  // namespace

// Works in place on the noise model already in the output, so the tables must be packed first and
// the call made once per packing: a second call would remap values that are already remapped. For
// each node it finds the input intensity behind it, reads the old table there and multiplies by
// the gain. The size check comes before any write.
Status AdaptNoiseModelFromGtm(Span<const float> gtm_gain_lut, GtnrSharpenerOutput& output) {
  if (gtm_gain_lut.size() != kGtmEntries) return InvalidArgumentError("Input GTM gain LUT size is wrong.");
  // Gains below 0 count as 0 and above 65535 as 65535 (not-a-number as 0).
  auto gain = [](float g) { return std::fmin(std::fmax(g, 0.0f), 65535.0f); };
  std::array<float, kGtmEntries> y{};
  // Turns gains into the tone curve itself, output = intensity x gain. Limiting the gain to a
  // finite value keeps entry 0 at exactly 0, which the search below relies on.
  for (int i = 0; i + 1 < kGtmEntries; ++i) y[i] = (static_cast<float>(i) * (1.0f / 256.0f)) * gain(gtm_gain_lut[i]);
  y[kGtmEntries - 1] = gain(gtm_gain_lut[kGtmEntries - 1]);
  std::array<float, kNodes> x{};
  // The nodes are evenly spaced before the 2.2 power, so they crowd towards the dark end: node 1
  // is at about 0.010, node 4 at about 0.218 and node 8 at 1.
  for (int k = 0; k < kNodes; ++k) x[k] = std::pow(static_cast<float>(k) * 0.125f, 2.2f);
  // z_k: the input intensity the curve brings to x_k; r_k the gain there.
  std::array<float, kNodes> z{}, r{};
  for (int k = 0; k < kNodes; ++k) {
    z[k] = y[kGtmEntries - 1];
    // Takes the first crossing, so the curve need not be monotonic. With a gain of 2 everywhere,
    // node 4 (0.2176) falls between entries 27 (0.2109) and 28 (0.2188), which gives z of about
    // 0.1088 and r of about 2.
    for (int j = 1; j < kGtmEntries; ++j) {
      if (y[j] > x[k]) {
        const float a = static_cast<float>(j - 1) * (1.0f / 256.0f);
        const float b = static_cast<float>(j) * (1.0f / 256.0f);
        // The divisor is above zero: entry j is the first one over x[k], so entry j - 1 is at or
        // below it, and for j = 1 that entry is 0.
        const float t = (x[k] - y[j - 1]) / (y[j] - y[j - 1]);
        z[k] = a + (b - a) * t;
        break;
      }
    }
    // The small term keeps the division defined when z is 0, as at node 0 or with a curve that is
    // all zeros. The ratio can then become huge, and the clamp at the final write bounds the
    // result.
    r[k] = x[k] / (z[k] + 1e-8f);
  }
  for (int level = 0; level < kLevels; ++level) {
    std::array<float, kNodes> l{};
    // Copies the whole level before any node is rewritten, because a later node may interpolate
    // between nodes that this loop has already replaced.
    for (int k = 0; k < kNodes; ++k) l[k] = static_cast<float>(output.Get(S::NoiseModelLut(level * kNodes + k)));
    for (int k = 1; k < kNodes; ++k) {
      // Used when z[k] is not below any node, that is, at intensity 1: the last node's value is
      // held instead of extrapolating.
      float v = l[kNodes - 1];
      for (int j = 1; j < kNodes; ++j) {
        if (x[j] > z[k]) {
          // Continuing the gain-2 example with the default level-1 table: 0.1088 lies about 90% of
          // the way from node 2 (234) to node 3 (252), so v is about 250.2. It is cut to 250 and
          // multiplied by about 2, which puts node 4 near 500.
          v = l[j - 1] + ((z[k] - x[j - 1]) / (x[j] - x[j - 1])) * (l[j] - l[j - 1]);
          break;
        }
      }
      const float adapted = r[k] * std::trunc(v);
      output.Set(S::NoiseModelLut(level * kNodes + k), translators::TruncateClamp(adapted, 0, kMaxValue));
    }
  }
  return OkStatus();
}

// Packs everything from the tuning block first and adapts the noise model last. The
// missing-message and empty-curve checks run before any write; later size checks do not, so the
// output is usable only when the status is OK.
Status TranslateGtnrSharpener(const TuningBlock& block, Span<const float> gtm_gain_lut, GtnrSharpenerOutput& output) {
  auto trace = PerfTrace(translators::kTraceLevel, "TranslateGtnrSharpener");
  const GtnrSharpenerTuning* tuning = GetTuningProto<GtnrSharpenerTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(std::string(translators::kInvalidTuningBlock));
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(std::string(translators::kNoRegionInfo));
  if (!tuning->has_static_param()) return InvalidArgumentError(std::string(translators::kNoStaticInfo));
  if (gtm_gain_lut.empty()) return InvalidArgumentError("Input GTM gain LUT is null.");
  const auto& st = tuning->static_param();
  const auto& dy = tuning->dynamic_param();
  const int32_t ink = st.select_ink_mode_disable_soft_clip();
  // The register has the opposite sense to the tuning flag. A disabled sharpener is still packed
  // in full and its tables are still checked, so bad sizes fail even then.
  output.Set(S::kBypass, tuning->enable() ? 0 : 1);
  output.Set(S::kLowPower, st.enable_low_power() ? 1 : 0);
  output.Set(S::kInkMode, translators::Masked(ink, 8));
  // Soft clipping and the ink mode exclude each other: only a value of 0 enables the clip, and a
  // mode of 3, for example, turns it off.
  output.Set(S::kSoftClipEnable, ink == 0 ? 1 : 0);

  const std::array<const FloatList*, kLevels> curves = {&dy.curve_lut_spec_l1(), &dy.curve_lut_spec_l2(),
                                                        &dy.curve_lut_spec_l3()};
  if (!AllOfSize(curves, kCurveValues)) return InvalidArgumentError("Curve lut spec lengths are wrong.");
  // A scale of 1 because the curve values are already in register units, unlike the fractional
  // tables below.
  PackLists(curves, kCurveValues, 1.0, S::CurveLutSpec, output);
  WriteSoftClip(dy.soft_clip_strength(), output);

  const std::array<const FloatList*, kLevels> noise = {&dy.noise_model_lut_level_1_y(), &dy.noise_model_lut_level_2_y(),
                                                       &dy.noise_model_lut_level_3_y()};
  if (!AllOfSize(noise, kNodes)) {
    return InvalidArgumentError(StrCat("Noise model size is wrong: ", Counts(*noise[0], *noise[1], *noise[2])));
  }
  // Has to come before AdaptNoiseModelFromGtm(), which reads these fields back as its source.
  PackLists(noise, kNodes, 1023.0, S::NoiseModelLut, output);
  CADMO_RETURN_IF_ERROR(PackLumaStrengths(dy, output), PublishedLine(180), kSource);
  CADMO_RETURN_IF_ERROR(PackNoiseRadial(dy, output), PublishedLine(184), kSource);
  CADMO_RETURN_IF_ERROR(PackRadialSharpening(dy, output), PublishedLine(188), kSource);
  // A non-empty gain curve of the wrong length is caught only here, after all other fields are
  // written, and leaves the noise model packed but not adapted.
  CADMO_RETURN_IF_ERROR(AdaptNoiseModelFromGtm(gtm_gain_lut, output), PublishedLine(192), kSource);
  return OkStatus();
}

// Needs no tuning block or gain curve: the tables are written directly in register units and are
// not adapted to tone mapping. This is also where the fixed record is filled;
// TranslateGtnrSharpener() does not touch it.
Status GetDefaultGtnrSharpener(GtnrSharpenerOutput& output, GtnrSharpenerFixedOutput& fixed) {
  auto trace = PerfTrace(translators::kTraceLevel, "GetDefaultGtnrSharpener");
  output.Set(S::kBypass, 0);
  output.Set(S::kLowPower, 0);
  output.Set(S::kInkMode, 0);
  output.Set(S::kSoftClipEnable, 1);
  WriteSoftClip(0.0625f, output);
  constexpr uint32_t kCurves[] = {8, 31, 64, 128, 62, 6, 41, 64, 128, 61, 6, 41, 64, 128, 62};
  // Five values per level in level order, so level 2 starts at the sixth entry.
  for (int n = 0; n < 3 * kCurveValues; ++n) output.Set(S::CurveLutSpec(n), kCurves[n]);
  constexpr uint32_t kNoise[] = {136, 199, 234, 252, 256, 249, 237, 200, 133, 88, 170, 225, 251, 256,
                                 240, 203, 172, 88,  91,  168, 224, 251, 256, 239, 195, 132, 91};
  constexpr uint32_t kNoiseRadial[] = {256, 273, 288, 302, 316, 316, 316, 316, 316, 256, 275, 285, 295, 304,
                                       304, 304, 304, 304, 256, 266, 277, 282, 287, 287, 287, 287, 287};
  // One index runs through all 27 nodes of the three tables, since they share the level * 9 + node
  // layout.
  for (int n = 0; n < kLevels * kNodes; ++n) {
    output.Set(S::NoiseModelLut(n), kNoise[n]);
    output.Set(S::RadialSharpeningGainLut(n), 256);
    output.Set(S::NoiseModelRadialGainLut(n), kNoiseRadial[n]);
  }
  for (int n = 0; n < kLevels; ++n) output.Set(S::NoiseModelLumaStrength(n), 64);
  translators::WriteFixedFields(kFixedFields, fixed);
  return OkStatus();
}

}  // namespace cadmo
