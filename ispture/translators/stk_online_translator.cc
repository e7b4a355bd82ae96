// Spatial noise reduction: norm-shift levels, luma curve, add-back, radial gain,
// gamma curves and the colour matrices around the colour correction.
#include "ispture/translators/stk_online_translator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/bvq/protos/stk_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::RgbYuvConversionTuning;
using kestcam::brindlecove::StkDynamicParam;
using kestcam::brindlecove::StkTuning;
using translators::kInvalidTuningBlock;
using translators::kNoDynamicInfo;
using translators::kNoStaticInfo;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundMasked;
using translators::ToInt64;

namespace {

// A fixed name handed to the log lines and to the error macro as the source of a message.
constexpr const char* kSourceFile = "v9_shared/bvq/translators/stk_online_translator";

struct NormShiftConfig {
  // The strength at which the remaining ratio reaches 0. Larger strengths give a negative ratio,
  // which is clamped to the same result.
  double max_strength;
  // Number of steps in the lowest, linear part of the scale, and the exclusive upper limit of the
  // mantissa.
  int range;
  // The shift used in the linear part. It falls by one for each further range / 2 steps.
  int max_shift;
};
// Gives 64 x 10 / 2 + 64 = 384 steps, numbered 0 to 383.
constexpr NormShiftConfig kLevelConfig{6.0, 64, 10};
// Gives 128 x 5 / 2 + 128 = 448 steps. The mantissa stays below 128 and the shift at 5 or less,
// which is what the 7-bit and 3-bit radial fields need.
constexpr NormShiftConfig kRadialConfig{1.0, 128, 5};

// Read as mantissa / 2^shift. The mantissa is always in [0, range); the shift lies between 0 and
// max_shift as long as the encoded ratio is not above 1.
struct NormShift {
  int64_t mantissa;
  int64_t shift;
};

// Encodes `ratio` (the share of the strength range left, 1 for none) as a
// mantissa and a shift whose value doubles every range / 2 steps.
NormShift EncodeNormShift(double ratio, const NormShiftConfig& config) {
  const float total =
      static_cast<float>(config.range * config.max_shift * 0.5 + config.range - 1) + 1.0f;
  // Taking 1 off before rounding up maps a ratio of 1 to the last step, 383 for the level
  // configuration. A ratio of 0 gives -1, which the clamp below lifts to 0.
  int64_t n = ToInt64(std::ceil(static_cast<double>(total) * static_cast<double>(static_cast<float>(ratio)) - 1.0));
  // Far beyond any strength the record can hold; keeps the steps below in range.
  n = std::clamp<int64_t>(n, 0, int64_t{1} << 40);
  const int64_t a = config.range;
  const int64_t b = config.max_shift;
  // The linear part: the step number is the mantissa itself. With range 64, step 63 gives 63 /
  // 1024, and step 64 takes the path below to 32 / 512, the next value up, so the two parts join
  // without a jump.
  if (n < a) return {n, b};
  // Example for the level configuration: step 284 gives 11 - 568 / 64 = 3 with integer division,
  // and a mantissa of 284 - 7 x 32 = 60. The integer division is what makes the shift change
  // exactly every 32 steps.
  int64_t shift = b + 1 - (2 * n) / a;
  int64_t m = ToInt64(static_cast<double>(n) - static_cast<double>(b - shift) * static_cast<double>(a) * 0.5);
  // The mantissa starts in [range / 2, range), so one doubling ends the loop. The halving and the
  // shift - 1 on return undo that doubling, leaving the mantissa and shift worked out above.
  while (m < a && shift <= b) {
    m *= 2;
    shift += 1;
  }
  return {m / 2, shift - 1};
}

// A stronger setting gives a smaller encoded value. With the level configuration, strength 0 gives
// mantissa 63 and shift 0, strength 3 gives 63 and 6, and strength 6 or more gives 0 and 10.
NormShift EncodeStrength(float strength, const NormShiftConfig& config) {
  return EncodeNormShift((config.max_strength - strength) / config.max_strength, config);
}

// Six pairs from four strengths: first, second, second, third, fourth, fourth.
std::array<NormShift, 6> TranslateNoiseReductionSingleLevel(const google::protobuf::RepeatedField<float>& strengths,
                                                            const NormShiftConfig& config) {
  std::array<NormShift, 4> e;
  // Get does no size check of its own that can be relied on here; CheckInputs has already refused
  // lists shorter than four.
  for (int i = 0; i < 4; ++i) e[i] = EncodeStrength(strengths.Get(i), config);
  return {e[0], e[1], e[1], e[2], e[3], e[3]};
}

// A level takes twelve slots in a row: six mantissas, then their six shifts in the same order.
// CopySlots relies on this layout to tell shifts from mantissas.
void WriteLevel(StkOutput& out, uint32_t first_slot, const std::array<NormShift, 6>& pairs) {
  for (uint32_t i = 0; i < 6; ++i) {
    out.Set(StkOutput::Slot(first_slot + i), Masked(pairs[i].mantissa, 16));
    out.Set(StkOutput::Slot(first_slot + 6 + i), Masked(pairs[i].shift, 16));
  }
}

// Copies `count` slots; when `limit_shifts`, every second run of six (the
// shifts) becomes min(shift, 9) + 1.
void CopySlots(StkOutput& out, uint32_t from, uint32_t to, uint32_t count, bool limit_shifts) {
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t v = out.Get(StkOutput::Slot(from + i));
    // Runs of six alternate between mantissas and shifts, so i = 6 to 11, 18 to 23 and 30 to 35
    // are shifts. A shift of 3 becomes 4, which halves the encoded value; 9 and 10 both become 10,
    // the largest shift of the level configuration.
    if (limit_shifts && (i / 6) % 2 == 1) v = std::min<uint64_t>(v, 9) + 1;
    out.Set(StkOutput::Slot(to + i), v);
  }
}

// Reads the first bank back out of the record, so it must run after the WriteLevel calls; running
// it earlier would copy old levels. 36 slots are three levels of twelve and the vertical level is
// copied on its own. The second bank is an exact copy and the third has its shifts raised.
void CopyBanks(StkOutput& out) {
  CopySlots(out, StkOutput::kLowestMantissa, StkOutput::kSecondBank, 36, false);
  CopySlots(out, StkOutput::kLowestMantissa, StkOutput::kThirdBank, 36, true);
  CopySlots(out, StkOutput::kVerticalMantissa, StkOutput::kSecondVerticalBank, 12, false);
  CopySlots(out, StkOutput::kVerticalMantissa, StkOutput::kThirdVerticalBank, 12, true);
}

using Matrix = std::array<float, 9>;

// Row-major product a x b: applied to a column vector, b acts first and a second. The callers
// depend on this order.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += a[i * 3 + k] * b[k * 3 + j];
      r[i * 3 + j] = sum;
    }
  }
  return r;
}

void WriteMatrix(StkOutput& out, uint32_t first_slot, const Matrix& m) {
  for (uint32_t i = 0; i < 9; ++i) {
    // Fixed point with 256 for 1.0. The limits -1024 and 1023 stand for -4.0 and just under 4.0,
    // so larger coefficients saturate and do not change sign. Negative numbers are then masked to
    // the 16-bit slot.
    const int64_t v = translators::RoundClamp(static_cast<double>(m[i]) * 256.0, -1024, 1023);
    out.Set(StkOutput::Slot(first_slot + i), Masked(v, 16));
  }
}

Matrix ToMatrix(const google::protobuf::RepeatedField<float>& values) {
  Matrix m{};
  for (int i = 0; i < 9; ++i) m[i] = values.Get(i);
  return m;
}

// Input positions of the forward curve, paired by index with forward_gamma_table: knot 273 goes
// with the second table entry. The spacing is about 273 up to 2185, then about 546 up to 12015,
// and wider above, so the dark end is sampled most finely.
constexpr std::array<uint16_t, 31> kForwardGammaKnots = {
    0,    273,  546,  819,  1092, 1365,  1638,  1911,  2185,  2731,  3277,  3823,  4369,  4915,  5461, 6007,
    6554, 7100, 7646, 8192, 8738, 9284, 9830, 10377, 10923, 11469, 12015, 13107, 14199, 16382, 16383};
// Positions for inverse_gamma_table, paired in the same way. The first step is 1057 and the
// following ones are about 528, up to 15327.
constexpr std::array<uint16_t, 31> kInverseGammaKnots = {
    0,     1057,  1586,  2114,  2643,  3171,  3700,  4228,  4757,  5285,  5814,  6342,  6871,  7399,  7928, 8456,
    8985,  9513,  10042, 10570, 11099, 11627, 12156, 12684, 13213, 13741, 14270, 14798, 15327, 16382, 16383};

// The list sizes the translator reads; a shorter list is refused before any
// word is written.
Status CheckListSize(const google::protobuf::RepeatedField<float>& list, int needed, std::string_view name) {
  // A longer list is accepted and its extra entries are not read.
  if (list.size() >= needed) return OkStatus();
  return InvalidArgumentError(StrCat(std::string(name), " needs ", needed, " values, got ", list.size()));
}

// Gathers the checks on lists and pointers so that the later steps can index without testing. On
// success `conversion` points at the decoded RGB/YUV message and both of its matrices are known to
// hold nine values.
Status CheckInputs(const StkInputConfig& input, const StkDynamicParam& d, const RgbYuvConversionTuning*& conversion) {
  const std::pair<const google::protobuf::RepeatedField<float>*, std::pair<int, std::string_view>> lists[] = {
      {&d.horizontal_nr_mid_freq(), {4, "horizontal_nr_mid_freq"}},
      {&d.horizontal_nr_low_freq(), {4, "horizontal_nr_low_freq"}},
      {&d.horizontal_nr_lowest_freq(), {4, "horizontal_nr_lowest_freq"}},
      {&d.vertical_nr(), {4, "vertical_nr"}},
      {&d.luma_based_nr_control(), {31, "luma_based_nr_control"}},
      {&d.forward_gamma_table(), {31, "forward_gamma_table"}},
      {&d.inverse_gamma_table(), {31, "inverse_gamma_table"}},
      {&d.horizontal_nr_low_freq_coring(), {2, "horizontal_nr_low_freq_coring"}},
      {&d.horizontal_nr_lowest_freq_coring(), {2, "horizontal_nr_lowest_freq_coring"}},
  };
  // Stops at the first list that is too short, so the message names one list even if several are
  // wrong.
  for (const auto& [list, want] : lists) {
    if (Status s = CheckListSize(*list, want.first, want.second); !s.ok()) return s;
  }
  if (input.ccm == nullptr) return InvalidArgumentError("Color correction matrix (ccm) is missing.");
  if (input.rgb_yuv_conversion == nullptr) return InvalidArgumentError("RGB/YUV conversion block is missing.");
  conversion = GetTuningProto<RgbYuvConversionTuning>(*input.rgb_yuv_conversion);
  // A null result means that the block holds some other kind of message, which is reported
  // separately from a block that was not supplied at all.
  if (conversion == nullptr) {
    return InvalidArgumentError("RGB/YUV conversion block is not an RgbYuvConversionTuning block.");
  }
  if (Status s = CheckListSize(conversion->static_param().rgb2yuv_coefficients(), 9, "rgb2yuv_coefficients");
      !s.ok()) {
    return s;
  }
  return CheckListSize(conversion->static_param().yuv2rgb_coefficients(), 9, "yuv2rgb_coefficients");
}

void LogSingularMatrix(const Matrix& ccm, float det) {
  // Returns before building the text, so the string work is skipped when verbose logging is off.
  if (!IsLogSeverityOn(LogSeverity::kVerbose)) return;
  std::string gains = "CCM gains: ";
  for (int i = 0; i < 9; ++i) gains += StrCat(i == 0 ? "" : " ", ccm[i]);
  LogLine(LogSeverity::kVerbose, kSourceFile, PublishedLine(331), gains);
  LogLine(LogSeverity::kVerbose, kSourceFile, PublishedLine(336),
          StrCat("Determinant of color correction matrix: ", det));
}

// The colour matrices of words 175 to 183: out of RGB into YUV through the
// inverse of the (clamped) colour correction, and back.
Status TranslateMatrices(const float* ccm_values, const RgbYuvConversionTuning& conversion, StkOutput& out) {
  // Works on a copy, so limiting the diagonal below does not alter the caller's matrix. The
  // pointer must refer to nine floats in row order.
  Matrix ccm{};
  std::copy(ccm_values, ccm_values + 9, ccm.begin());
  for (int row = 0; row < 3; ++row) {
    float& diagonal = ccm[row * 4];
    if (diagonal > 2.0f) {
      // The excess over 2.0 is split evenly between the other two entries of the row, which keeps
      // the row sum and with it the response to grey. A row of 2.6, -1.0, -0.6 becomes 2.0, -0.7,
      // -0.3, and both add up to 1.0.
      const float half_excess = (diagonal - 2.0f) * 0.5f;
      diagonal = 2.0f;
      for (int col = 0; col < 3; ++col) {
        if (col != row) ccm[row * 3 + col] += half_excess;
      }
    }
  }
  const float a = ccm[0], b = ccm[1], c = ccm[2], d = ccm[3], e = ccm[4], f = ccm[5], g = ccm[6], h = ccm[7],
              i = ccm[8];
  // Uses the limited matrix, since that is the one inverted and multiplied below.
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // Written as a negated comparison so that a NaN determinant is refused too; a plain "less than
  // or equal" test would let it through.
  if (!(std::fabs(det) > 1e-5f)) {
    LogSingularMatrix(ccm, det);
    return InvalidArgumentError("Color correction matrix is NOT invertible!");
  }
  const float k = 1.0f / det;
  // The transposed cofactors divided by the determinant, in row order like the other matrices
  // here.
  const Matrix inverse = {(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
                          (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
                          (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
  // The inverse correction is applied first and the RGB to YUV conversion second. Below, YUV to
  // RGB comes first and the correction second. If the two conversions are inverses of each other,
  // the two products are as well, apart from rounding and clamping.
  WriteMatrix(out, StkOutput::kRgbToYuvMatrix,
              Multiply(ToMatrix(conversion.static_param().rgb2yuv_coefficients()), inverse));
  WriteMatrix(out, StkOutput::kYuvToRgbMatrix,
              Multiply(ccm, ToMatrix(conversion.static_param().yuv2rgb_coefficients())));
  return OkStatus();
}

uint32_t Coring(float value) {
  return RoundMasked(static_cast<double>(value * 16383.0f) / 6.0, 14);
}

// Indexes the lists without testing their length, so CheckInputs must have passed first.
void TranslateTuning(const StkTuning& tuning, const StkInputConfig& input, StkOutput& out) {
  const StkDynamicParam& d = tuning.dynamic_param();
  out.Set(StkOutput::kBypass, !tuning.enable());
  out.Set(StkOutput::kPrePostGammaEnable, tuning.static_param().enable_prepostgamma());

  WriteLevel(out, StkOutput::kMidMantissa, TranslateNoiseReductionSingleLevel(d.horizontal_nr_mid_freq(), kLevelConfig));
  WriteLevel(out, StkOutput::kLowMantissa, TranslateNoiseReductionSingleLevel(d.horizontal_nr_low_freq(), kLevelConfig));
  WriteLevel(out, StkOutput::kLowestMantissa,
             TranslateNoiseReductionSingleLevel(d.horizontal_nr_lowest_freq(), kLevelConfig));
  WriteLevel(out, StkOutput::kVerticalMantissa, TranslateNoiseReductionSingleLevel(d.vertical_nr(), kLevelConfig));

  // The factor 255 / 4 maps 1.0 to 63.75, stored as 64, and 0.75 to 47.81, stored as 48.
  for (uint32_t i = 0; i < 31; ++i) {
    out.Set(StkOutput::Slot(StkOutput::kLumaNrControl + i),
            RoundMasked(static_cast<double>(d.luma_based_nr_control(static_cast<int>(i))) * 255.0 * 0.25, 16));
  }
  // The last two points are read back from the record so that the slope is the difference of the
  // rounded numbers actually stored. Computed from the floats it could be off by one. Its sign is
  // dropped.
  const auto last = static_cast<int64_t>(out.Get(StkOutput::Slot(StkOutput::kLumaNrControl + 30)));
  const auto before = static_cast<int64_t>(out.Get(StkOutput::Slot(StkOutput::kLumaNrControl + 29)));
  out.Set(StkOutput::Slot(StkOutput::kLumaNrControlLastSlope), static_cast<uint64_t>(std::llabs(last - before)));

  const std::pair<uint32_t, const google::protobuf::RepeatedField<float>*> corings[] = {
      {StkOutput::kLowFreqCoring, &d.horizontal_nr_low_freq_coring()},
      {StkOutput::kLowestFreqCoring, &d.horizontal_nr_lowest_freq_coring()}};
  // Two tuning values fill three slots: the first value once, then the second value twice.
  for (const auto& [slot, list] : corings) {
    out.Set(StkOutput::Coring(slot), Coring(list->Get(0)));
    out.Set(StkOutput::Coring(slot + 1), Coring(list->Get(1)));
    out.Set(StkOutput::Coring(slot + 2), Coring(list->Get(1)));
  }
  const int32_t length = d.vertical_nr_filter_length();
  out.Set(StkOutput::kVerticalFilterLength, Masked(length, 4));
  // The length is raised to at least 2 first, so this field is never less than 1: a length of 6
  // gives 5, and 0 or 1 gives 1.
  out.Set(StkOutput::kVerticalFilterLengthMinusOne, Masked(int64_t{std::max(length, 2)} - 1, 4));

  // 3.0 is the top of the scale and gives 15, the limit of four bits; the default 1.8 gives 9.
  out.Set(StkOutput::kYHorizontalEmphasis, RoundMasked(d.y_horizontal_nr_emphasize() * 15.0 / 3.0, 4));
  out.Set(StkOutput::kWord97, 0x200000);
  // The luma threshold reaches its 14-bit limit at 6.0; the chroma threshold below reaches its
  // 13-bit limit at 3.0.
  out.Set(StkOutput::kYAddbackThreshold, RoundMasked(d.y_addback_th() * 16383.0 / 6.0, 14));
  out.Set(StkOutput::kCAddbackThreshold, RoundMasked(d.c_addback_th() * 8191.0 / 3.0, 13));
  out.Set(StkOutput::kWord100Low, 16383);
  // 256 stands for a gain of 1.0, which is why the field has nine bits: the default 0.5 gives 128.
  out.Set(StkOutput::kYAddbackGain, RoundMasked(d.y_addback_gain() * 256.0, 9));
  out.Set(StkOutput::kWord101Low, 8191);
  out.Set(StkOutput::kCAddbackGain, RoundMasked(d.c_addback_gain() * 256.0, 9));
  out.Set(StkOutput::kHfCAddbackWeight, RoundMasked(d.hf_c_addback_weight() * 8.0, 4));
  out.Set(StkOutput::kWord103Low, 1);
  out.Set(StkOutput::kHfYAddbackCoring, RoundMasked(d.hf_y_addback_coring() * 16383.0 / 6.0, 14));

  // A radial gain of 0 leaves the whole ratio and encodes as mantissa 127 with shift 0; a gain of
  // 1 gives 0 with shift 5. The default 0.445 lands on step 248, which is mantissa 120 with shift
  // 3.
  const NormShift radial = EncodeNormShift(1.0f - d.radial_gain(), kRadialConfig);
  out.Set(StkOutput::kRadialMantissa, Masked(radial.mantissa, 7));
  out.Set(StkOutput::kRadialShift, Masked(radial.shift, 3));
  // Distance from the centre of the sensor to a corner, the length that flat_ratio_from_center is
  // a share of. For a 4032 x 3024 sensor it is 2520, and a ratio of 0.166 gives a radius of 418
  // and a stored square of 174724.
  const auto half_diagonal = static_cast<float>(
      std::hypot(static_cast<double>(input.sensor_resolution.width), static_cast<double>(input.sensor_resolution.height)) *
      0.5);
  const float r = std::round(d.flat_ratio_from_center() * half_diagonal);
  // The limit is 16383 squared, which just fits the 28 bits, so a larger radius saturates and does
  // not wrap to a small one.
  const int64_t squared = translators::TruncateClamp(static_cast<double>(r) * static_cast<double>(r), 0, 268402689);
  out.Set(StkOutput::kFlatRadiusSquared, Masked(squared, 28));

  // The knot arrays hold 31 entries and the tables were checked for 31, so kGammaPoints must not
  // exceed that. Table values are already in output units and are rounded without scaling.
  for (uint32_t i = 0; i < StkOutput::kGammaPoints; ++i) {
    const int n = static_cast<int>(i);
    out.Set(StkOutput::Slot(StkOutput::kForwardGammaKnots + i), kForwardGammaKnots[i]);
    out.Set(StkOutput::Slot(StkOutput::kInverseGammaKnots + i), kInverseGammaKnots[i]);
    out.Set(StkOutput::Slot(StkOutput::kForwardGamma + i), RoundMasked(std::round(d.forward_gamma_table(n)), 16));
    out.Set(StkOutput::Slot(StkOutput::kInverseGamma + i), RoundMasked(std::round(d.inverse_gamma_table(n)), 16));
  }
}

StkTuning DefaultMessage() {
  StkTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_enable_prepostgamma(true);
  StkDynamicParam* d = t.mutable_dynamic_param();
  // The three horizontal levels start from the same strengths. In the record 1.562 becomes
  // mantissa 60 with shift 3, and 2.51562 becomes 63 with shift 5.
  for (auto* list : {d->mutable_horizontal_nr_mid_freq(), d->mutable_horizontal_nr_low_freq(),
                     d->mutable_horizontal_nr_lowest_freq()}) {
    for (float v : {1.562f, 2.51562f, 1.562f, 2.51562f}) list->Add(v);
  }
  for (float v : {2.562f, 2.74f, 2.562f, 2.74f}) d->add_vertical_nr(v);
  // Five rising points and 26 of 1.0 make up the 31 that CheckInputs demands.
  for (float v : {0.75f, 0.75f, 0.8125f, 0.875f, 0.9375f}) d->add_luma_based_nr_control(v);
  for (int i = 0; i < 26; ++i) d->add_luma_based_nr_control(1.0f);
  for (int i = 0; i < 2; ++i) {
    d->add_horizontal_nr_low_freq_coring(0.0f);
    d->add_horizontal_nr_lowest_freq_coring(0.0f);
  }
  d->set_vertical_nr_filter_length(6);
  d->set_y_horizontal_nr_emphasize(1.8f);
  d->set_lf_y_addback_coring_to_control_vertical_nr(0.0f);
  d->set_y_addback_gain(0.5f);
  d->set_y_addback_th(0.0f);
  d->set_c_addback_gain(0.0625f);
  d->set_c_addback_th(0.0f);
  d->set_hf_c_addback_weight(0.875f);
  d->set_radial_gain(0.445f);
  d->set_flat_ratio_from_center(0.166f);
  d->set_hf_y_addback_coring(0.0f);
  // 31 values in the order of kForwardGammaKnots: input 273 maps to 898, and the end point 16383
  // maps to itself. The inverse list further down pairs with kInverseGammaKnots in the same way.
  for (float v : {0.f,     898.f,   1685.f,  2387.f,  3022.f,  3600.f,  4131.f,  4624.f,  5083.f,  5930.f,  6695.f,
                  7394.f,  8042.f,  8646.f,  9215.f,  9753.f,  10264.f, 10745.f, 11200.f, 11632.f, 12043.f, 12438.f,
                  12817.f, 13181.f, 13530.f, 13863.f, 14195.f, 14799.f, 15362.f, 16382.f, 16383.f}) {
    d->add_forward_gamma_table(v);
  }
  for (float v : {0.f,    327.f,  511.f,  713.f,  928.f,   1163.f,  1417.f,  1693.f,  1992.f,  2313.f,  2654.f,
                  3022.f, 3412.f, 3827.f, 4273.f, 4743.f,  5241.f,  5764.f,  6318.f,  6904.f,  7529.f,  8193.f,
                  8898.f, 9641.f, 10432.f, 11272.f, 12164.f, 13119.f, 14140.f, 16382.f, 16383.f}) {
    d->add_inverse_gamma_table(v);
  }
  return t;
}

void WriteFixed(StkFixedOutput& f) {
  using F = StkFixedOutput;
  f.Set(F::kWord0, 1);
  f.Set(F::kWord1, 5);
  f.Set(F::kWord2, 3);
  f.Set(F::kWord3, 0x432);
  f.Set(F::kWord4, 0x111);
  for (int i = 0; i < 3; ++i) f.Set(F::kWord5[i], i == 0 ? 5 : 6);
  for (int i = 0; i < 3; ++i) f.Set(F::kWord6[i], static_cast<uint64_t>(4 + i));
  f.Set(F::kWord7, 31);
  f.Set(F::kWord8, 3);
  f.Set(F::kWord9[0], 30);
  f.Set(F::kWord9[1], 30);
  f.Set(F::kWord10, 30);
  f.Set(F::kWord11, 15);
  f.Set(F::kWord12, 3);
  f.Set(F::kWord13, 1);
  f.Set(F::kWord14, 0);
  f.Set(F::kWord15, 0);
  f.Set(F::kWord16, 0);
  f.Set(F::kWord17, 0);
  f.Set(F::kWord18[0], 16);
  f.Set(F::kWord18[1], 15);
  f.Set(F::kWord19, 1);
  // Holds 32 entries, so kTableSlots must not exceed 32.
  constexpr std::array<uint16_t, 32> kThird = {64, 64, 64, 57, 51, 47, 43, 39, 37, 34, 32, 30, 28, 27, 26, 24,
                                               23, 22, 21, 20, 20, 19, 18, 18, 17, 17, 16, 16, 15, 15, 14, 0};
  for (uint32_t i = 0; i < F::kTableSlots; ++i) {
    // The last slot leaves the even progression of the first two tables: it takes 256 and 4096 in
    // place of another multiple of 128 and 2048.
    const bool last = i == F::kTableSlots - 1;
    f.Set(BitField::Half(F::kFirstTable + i), last ? 256 : i * 128);
    f.Set(BitField::Half(F::kSecondTable + i), last ? 4096 : i * 2048);
    f.Set(BitField::Half(F::kThirdTable + i), kThird[i]);
  }
}

}  // namespace

Status TranslateStkB0(const StkInputConfig& input, const TuningBlock& block, StkOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateStkB0");
  // With mode 0 neither the block nor the other inputs are looked at. The banks are still copied,
  // so they follow whatever levels the record already holds.
  if (input.stk_mode == 0) {
    out.Set(StkOutput::kBypass, 1);
    CopyBanks(out);
    return OkStatus();
  }
  const StkTuning* tuning = GetTuningProto<StkTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  // Reading an absent submessage would yield protobuf's default instance with empty lists, so
  // presence is tested explicitly and reported in its own words.
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoDynamicInfo);
  const RgbYuvConversionTuning* conversion = nullptr;
  // Comes before the first write of this path and also fills in `conversion`, which is
  // dereferenced further down.
  CADMO_RETURN_IF_ERROR(CheckInputs(input, tuning->dynamic_param(), conversion), PublishedLine(420), kSourceFile);

  // The two crops add up to an offset on the full sensor. The sum is taken in 64 bits so that
  // large crops cannot overflow.
  out.Set(StkOutput::kOffsetX, Masked(int64_t{input.sensor_crop.left} + input.bayer_crop.left, 14));
  out.Set(StkOutput::kOffsetY, Masked(int64_t{input.sensor_crop.top} + input.bayer_crop.top, 14));
  out.Set(StkOutput::kSensorWidth, Masked(input.sensor_resolution.width, 15));
  out.Set(StkOutput::kSensorHeight, Masked(input.sensor_resolution.height, 15));
  // Must come before the scale lambda is called, as the lambda divides by this value.
  if (input.unit_scale_value == 0) {
    return InvalidArgumentError("TranslateInputConfig: Unit scale value cannot be 0.");
  }
  // In 64 bits: a large factor times 1024 cannot overflow.
  const auto scale = [&](int32_t factor) {
    // 1024 stands for a factor equal to the unit scale: a factor of 3 with a unit of 2 gives 1536.
    // The division drops the fraction, and the upper limit keeps large factors within 14 bits.
    return Masked(std::min<int64_t>(int64_t{factor} * 1024 / input.unit_scale_value, 16383), 14);
  };
  out.Set(StkOutput::kScaleX, scale(input.bds_scale_x));
  out.Set(StkOutput::kScaleY, scale(input.bds_scale_y));

  // The last step that can fail; the tuning fields and banks are written only after the matrix has
  // proved invertible.
  CADMO_RETURN_IF_ERROR(TranslateMatrices(input.ccm, *conversion, out), PublishedLine(446), kSourceFile);
  TranslateTuning(*tuning, input, out);
  // Has to stay last, since it duplicates the levels TranslateTuning has just written.
  CopyBanks(out);
  return OkStatus();
}

Status GetDefaultStkB0(const StkInputConfig& input, StkOutput& out, StkFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultStkB0");
  // Tested here, ahead of the translator, because a zero stk_mode would otherwise return OK
  // without looking at these pointers.
  if (input.rgb_yuv_conversion == nullptr || input.ccm == nullptr ||
      GetTuningProto<RgbYuvConversionTuning>(*input.rgb_yuv_conversion) == nullptr) {
    return InvalidArgumentError("GetDefault: Input is null pointer!");
  }
  // The default tuning is combined with the caller's own geometry, matrices and mode, so the
  // resulting record still depends on `input`.
  return translators::DefaultsThroughTranslator(
      DefaultMessage(), [&](const TuningBlock& block) { return TranslateStkB0(input, block, out); },
      [&] { WriteFixed(fixed); });
}

}  // namespace cadmo
