// The noise-map stage of temporal noise reduction: the colour and white-balance
// scaling of sensor noise, the intensity tables, the shading-grid steps, the
// lens-shading gains on the stage's grid and the coded noise model.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/framework/lsc_util.h"
#include "ispture/translators/gtnr_geometry.h"
#include "ispture/translators/gtnr_online_translator.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo {

using kestcam::brindlecove::GammaTuning;
using kestcam::brindlecove::GtnrTuning;
using kestcam::brindlecove::RgbYuvConversionTuning;
using translators::Masked;
using translators::RoundClamp;
using translators::TruncateClamp;
using N = GtnrNmapOutput;
using NF = GtnrNmapFixedOutput;

namespace {

// Converts the noise-reduction tuning and the frame's colour matrix, white balance, gamma,
// tone-map gains and shading tables into the register words of the noise-map stage. TranslateGtnr
// checks its inputs, then fills the output in steps: level count, colour coefficients, white
// balance, intensity tables, grid steps, shading gains and noise model. The level count comes from
// the downscaling ratio and also sets the grid steps, so the scale is worked out first. A step
// that fails ends the translation with a status, and the words already written stay in the output.
// GetDefaultGtnr fills the same words, and the fixed grid size, from constants.
constexpr const char* kSource = "v9_shared/bvq/translators/gtnr_online_translator";
constexpr std::string_view kNullInputs = "Inputs contain nullptr!";
constexpr int kEntries = N::kIntensityEntries;
// One tuned gain covers eight neighbouring intensities, so 32 gains span the 256 entries.
constexpr int kTunedGains = 32;
constexpr int kMaxGammaKnots = 256;
constexpr int kGridWidth = 17;
constexpr int kGridHeight = 13;
// ApplyGamma limits its double sum to this before narrowing, because converting a double outside
// the float range is undefined.
constexpr double kFloatMax = std::numeric_limits<float>::max();

Status ListTooShort(std::string_view list, int size) {
  return InvalidArgumentError(StrCat("Noise map input '", std::string(list), "' has wrong size value: ", size));
}

// `value` limited to 1 to 16; not-a-number counts as 1.
float GtmGain(float value) { return std::fmin(std::fmax(value, 1.0f), 16.0f); }

// The knot position on the 256-step intensity axis, kept on the table.
int KnotX(float x) { return static_cast<int>(TruncateClamp(static_cast<double>(x * 256.0f), 0, kEntries)); }

// D *= gamma slope at each intensity: the curve's output over its input.
void ApplyGamma(const GammaTuning& gamma, std::array<float, kEntries>& d) {
  // gamma_x holds the knot positions and gamma_g the curve's outputs, paired by index. The caller
  // has made sure that gamma_g is not empty and that gamma_x is at least as long, so reading xs[k]
  // for each output stays in range.
  const auto& xs = gamma.static_param().gamma_x();
  const auto& gs = gamma.dynamic_param().gamma_g();
  const int ng = gs.size();
  for (int k = 0; k < ng; ++k) {
    // A knot at position 0 starts its segment at intensity 1, since the slope divides by the
    // intensity.
    int x0 = 1;
    float y0 = 0;
    if (xs[k] != 0) {
      x0 = KnotX(xs[k]);
      y0 = gs[k] * 256.0f;
    }
    // The last knot has no successor, so its segment runs to full scale at the end of the table. A
    // last knot at 0.5 with output 0.75 goes from (128, 192) to (256, 256): intensity 192 maps to
    // 224 and its gain is multiplied by 224 / 192, about 1.17. Entries from 1 up to the first knot
    // belong to no segment and keep their gain.
    int x1 = kEntries;
    float y1 = 256.0f;
    if (k + 1 < ng) {
      x1 = KnotX(xs[k + 1]);
      y1 = gs[k + 1] * 256.0f;
    }
    // Knots outside 0 to 1 would reach beyond the table: the segment ends are
    // kept on it.
    if (x1 <= x0) continue;
    // The end is left out because the next segment starts there. Including it would multiply the
    // gain at a shared knot twice.
    for (int x = x0; x < x1; ++x) {
      const float t = static_cast<float>(x - x0) / static_cast<float>(x1 - x0);
      // The first product in double, the sum rounded to single (kept in the float
      // range so that the conversion is defined for any tuning).
      const double sum = static_cast<double>(1.0f - t) * y0 + t * y1;
      const auto gamma_out = static_cast<float>(std::clamp(sum, -kFloatMax, kFloatMax));
      d[x] = d[x] * (gamma_out / static_cast<float>(x));
    }
  }
  // Intensity 0 has no output-over-input ratio, so its entry is assigned after the loop, replacing
  // whatever was there. The first knot's own ratio is used, for example 0.5 / 0.25 = 2, or its
  // output alone when the knot sits at 0.
  if (xs[0] != 0) {
    d[0] = gs[0] / xs[0];
  } else {
    d[0] = gs[0] != 0 ? gs[0] : 1.0f;
  }
}

// The curve the pyramid compresses intensities with, and its inverse.
std::array<float, kEntries> InverseCurve(float mean_gain) {
  // The mean gain lies between 1 and 16, so the exponent lies between 1/2 and 1/32: a larger gain
  // bends the curve more. The offset of 0.01 keeps the base of the power above zero, and
  // subtracting p0 and dividing by d pins the ends at 0 and 255.
  const float e = 1.0f / (mean_gain + mean_gain);
  const float p0 = std::pow(0.01f, e);
  const float d = std::pow(1.01f, e) - p0;
  std::array<float, kEntries> t{};
  for (int v = 1; v < kEntries; ++v) {
    const float r = (std::pow(static_cast<float>(v) / 255.0f + 0.01f, e) - p0) / d * 255.0f;
    // The curve is kept from falling and from passing 255. The inversion below relies on both: a
    // drop would make b - a negative, and a larger value would index past the table.
    t[v] = r < t[v - 1] ? t[v - 1] : std::min(r, 255.0f);
  }
  std::array<float, kEntries> u;
  u.fill(1.0f);
  // Inverts the curve by walking its input: each step from j to j + 1 covers the codes from a to
  // b, which are filled by interpolation. With a mean gain of 1, t[1] is about 5.07, so codes 0 to
  // 5 receive 0, 0.2, 0.4, 0.6, 0.8 and 1. Where several inputs share one code, the last of them
  // wins.
  for (int j = 0; j + 1 < kEntries; ++j) {
    const int a = static_cast<int>(t[j]);  // 0 to 255
    const int b = static_cast<int>(t[j + 1]);
    u[a] = static_cast<float>(j);
    for (int m = 1; m <= b - a; ++m) u[a + m] = static_cast<float>(j) + static_cast<float>(m) / static_cast<float>(b - a);
  }
  // Rounding can leave the curve's last value just below 255, in which case the loop does not
  // reach the top code. It is therefore set directly.
  u[kEntries - 1] = 255.0f;
  return u;
}

// For each matrix column, sums the squares of its entries weighted by the three luma coefficients,
// as independent noise adds up in squares. The sum is stored in 1/256 units, once as it is and
// once multiplied by the matching row sum of the inverse matrix. For an identity matrix and
// weights 0.299, 0.587 and 0.114, both sets are 23, 88 and 3. The luma set is written before the
// matrix is tested, so it stays in the output when the matrix is refused.
Status ColourCoefficients(const cadmo_api::ColorCorrectionTransformParams& ccm,
                          const RgbYuvConversionTuning& rgb2yuv, GtnrNmapOutput& output) {
  const auto& y = rgb2yuv.static_param().rgb2yuv_coefficients();
  if (y.size() < 3) return ListTooShort("rgb2yuv_coefficients", y.size());
  const std::array<float, 9>& m = ccm.matrix;
  std::array<float, 3> c{};
  for (int j = 0; j < 3; ++j) {
    const float a = y[0] * m[j], b = y[1] * m[3 + j], e = y[2] * m[6 + j];
    c[j] = a * a + b * b + e * e;
    output.Set(N::LumaNoiseCoef(j), Masked(RoundClamp(c[j] * 256.0f, -8192, 8191), 13));
  }
  const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) + m[6] * (m[1] * m[5] - m[2] * m[4]) +
                    m[3] * (m[2] * m[7] - m[1] * m[8]);
  // The negated comparison also refuses a determinant that is not a number, which a plain "less
  // than" test would let through to the divisions below.
  if (!(std::fabs(det) > 1e-5f)) {
    if (IsLogSeverityOn(LogSeverity::kVerbose)) {
      ErrnoKeeper keep_errno;
      std::ostringstream gains;
      gains << "CCM gains: ";
      for (int i = 0; i < 9; ++i) gains << (i == 0 ? "" : " ") << m[i];
      LogLine(LogSeverity::kVerbose, kSource, PublishedLine(1581), gains.str());
      std::ostringstream text;
      text << "Determinant of CCM: " << det;
      LogLine(LogSeverity::kVerbose, kSource, PublishedLine(1582), text.str());
    }
    return InvalidArgumentError("Input CCM is NOT invertible!");
  }
  // The inverse is the matrix of cofactors, transposed and divided by the determinant, in the same
  // row order as the input. Its row sums are the inverse applied to (1, 1, 1).
  const std::array<float, 9> inverse = {
      (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
      (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
      (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
  for (int j = 0; j < 3; ++j) {
    const float row_sum = inverse[3 * j] + inverse[3 * j + 1] + inverse[3 * j + 2];
    output.Set(N::RawNoiseCoef(j), Masked(RoundClamp(c[j] * row_sum * 256.0f, -8192, 8191), 13));
  }
  return OkStatus();
}

// Writes how far the 17 x 13 shading grid advances per sample, in 1/32768 of a grid cell. The grid
// has 16 by 12 cells, hence the factors 16 and 12 here and their products with 32768, 524288 and
// 393216. The caller has refused zero dimensions, which would make gw or gh zero.
void WriteGridSteps(const GtnrNmapInput& input, const ScaleInfo& scale, int levels, GtnrNmapOutput& output) {
  const float cells = std::ldexp(1.0f, levels);
  const float gw = static_cast<float>(input.gp_input_resolution.width) / cells;
  const float gh = static_cast<float>(input.gp_input_resolution.height) / cells;
  const float m = std::max(scale.width_ratio, scale.height_ratio);
  int64_t step_x = 0, step_y = 0;
  if (m > 1.0f && m < 2.0f) {
    // The lower limit makes an axis with a ratio below 1 count as 1. At a ratio of 1.5, a width of
    // 4032 and 4 levels, qx is 49152 and gw is 252, so the step is 786432 / 252, rounded to 3121.
    const int64_t qx = RoundClamp(scale.width_ratio * 32768.0, 32768, 65535);
    const int64_t qy = RoundClamp(scale.height_ratio * 32768.0, 32768, 65535);
    const GenericRect<int>& crop = input.itsc_out_crop;
    output.Set(N::kGridOffsets, Masked(crop.left(), 16) | Masked(crop.top(), 16) << 16);
    step_x = RoundClamp(static_cast<float>(qx * 16) / gw, INT32_MIN, INT32_MAX);
    step_y = RoundClamp(static_cast<float>(qy * 12) / gh, INT32_MIN, INT32_MAX);
  } else {
    output.Set(N::kGridOffsets, 0);
    // These steps are truncated, while those above are rounded. For 4032 x 3024 at 4 levels both
    // quotients are about 2080.5 and give 2080, the value GetDefaultGtnr writes.
    step_x = TruncateClamp(524288.0f / gw, INT32_MIN, INT32_MAX);
    step_y = TruncateClamp(393216.0f / gh, INT32_MIN, INT32_MAX);
  }
  output.Set(N::kGridSteps, Masked(step_x, 16) | Masked(step_y, 16) << 16);
}

// The frame's shading tables on the stage's 17 x 13 grid over the crop,
// weakened towards 1.0 by `strength`.
Status ShadingTables(const GtnrNmapInput& input, float strength, GtnrNmapOutput& output) {
  if (input.lsc_tables == nullptr) return InvalidArgumentError(std::string(kNullInputs));
  const kestcam::LscTables& given = *input.lsc_tables;
  kestcam::LscTables grid;
  // Two table sizes are accepted: 17 x 13 as it is, and 33 x 25, whose doubled cell count is
  // halved first. The frame's own table is not modified, as the work is done on a local copy.
  if (given.width() == kGridWidth && given.height() == kGridHeight) {
    grid = given;
  } else if (given.width() == 2 * kGridWidth - 1 && given.height() == 2 * kGridHeight - 1) {
    Status halved = LscDownsample2x(given, &grid);
    if (!halved.ok()) {
      return StatusBuilder(halved, {PublishedLine(1621), kSource}) << "LscDownsample2x has some problem!";
    }
  } else {
    return InvalidArgumentError(
        StrCat("Shading table is wrong to use! width height: ", given.width(), " ", given.height()));
  }
  const GenericSize<int>& size = input.gp_input_resolution;
  const GenericRect<int>& crop = input.itsc_out_crop;
  if (crop.right() > size.width) {
    return InvalidArgumentError(StrCat("Shading table will get wrong lsc crop! input width: ", size.width,
                                       " itsc crop left", crop.left(), " itsc crop width",
                                       int64_t{crop.right()} - crop.left()));
  }
  if (crop.bottom() > size.height) {
    return InvalidArgumentError(StrCat("Shading table will get wrong lsc crop! input height: ", size.height,
                                       " itsc crop top", crop.top(), " itsc crop height",
                                       int64_t{crop.bottom()} - crop.top()));
  }
  // A crop that misses the image has no region to crop the tables to.
  if (!GenericRoi<int>::Intersect(size, crop).has_value()) {
    return InvalidArgumentError(StrCat("Shading table will get wrong lsc crop! the itsc crop ", crop.left(), " ",
                                       crop.top(), " ", crop.right(), " ", crop.bottom(),
                                       " does not overlap the input"));
  }
  const GenericRoi<int> roi = GenericRoi<int>::FromIntersection(size, crop);
  kestcam::LscTables cropped;
  Status status = LscCrop(roi, grid, &cropped);
  if (!status.ok()) return StatusBuilder(status, {PublishedLine(1650), kSource}) << "LscCrop has an error";
  // The gains are read by position from four separate lists, so each length is checked before the
  // first gain is written.
  constexpr int kPoints = N::kShadingGridPoints;
  if (cropped.lsc_grid_gain_r_size() < kPoints || cropped.lsc_grid_gain_gr_size() < kPoints ||
      cropped.lsc_grid_gain_gb_size() < kPoints || cropped.lsc_grid_gain_b_size() < kPoints) {
    return InvalidArgumentError("LscCrop gave a table smaller than the stage's grid");
  }
  // Only the distance from 1.0 is scaled, and 4096 stands for 1.0. A gain of 2.0 at strength 0.5
  // becomes 1.5, stored as 6144; strength 0 gives 4096 everywhere. The limit of 65535 is just
  // under a gain of 16.
  auto gain = [strength](float g) { return RoundClamp(((g - 1.0f) * strength + 1.0f) * 4096.0f, 0, 65535); };
  for (int i = 0; i < kPoints; ++i) {
    output.Set(N::ShadingGain(0, i), gain(cropped.lsc_grid_gain_r(i)));
    // The stage has one green plane, so the two green tables are averaged point by point.
    output.Set(N::ShadingGain(1, i), gain((cropped.lsc_grid_gain_gr(i) + cropped.lsc_grid_gain_gb(i)) * 0.5f));
    output.Set(N::ShadingGain(2, i), gain(cropped.lsc_grid_gain_b(i)));
  }
  return OkStatus();
}

// The mantissa and exponent of v: the value is mantissa / 2^(8 + exponent).
std::pair<uint32_t, uint32_t> EncodeNoise(double v) {
  // Negative coefficients (and not-a-number) code as 0, as the sharpener's.
  if (!(v > 0)) return {0, 0};
  // Takes the smallest exponent whose rounded mantissa reaches 256, which keeps the most precision
  // in nine bits. For 0.01 that is exponent 7: 0.01 * 256 * 128 = 327.68, stored as 328. Values of
  // about 2 and above saturate at 511 with exponent 0, and values too small for exponent 30 become
  // 0.
  for (int e = 0; e <= 30; ++e) {
    const int64_t q = RoundClamp(v * std::ldexp(256.0, e), 0, 511);
    if (q > 255) return {static_cast<uint32_t>(q), static_cast<uint32_t>(e)};
  }
  return {0, 0};
}

}  // namespace

namespace translators {

// GetDefaultGtnr puts these in the upper half of the intensity words. They lie between 1 and 255,
// the same limits that WriteGtnrIntensityTables applies to a computed curve.
const std::array<uint8_t, GtnrNmapOutput::kIntensityEntries> kGtnrDefaultInverseCurve = {
    1,   1,   1,   2,   2,   2,   2,   3,   3,   3,   3,   4,   4,   4,   4,   4,   5,   5,   5,   6,   6,   6,
    7,   7,   7,   8,   8,   8,   9,   9,   9,   10,  10,  11,  11,  11,  12,  12,  13,  13,  13,  14,  14,  15,
    15,  15,  16,  16,  17,  18,  18,  18,  19,  19,  20,  20,  21,  22,  22,  23,  23,  24,  24,  25,  26,  26,
    27,  27,  28,  28,  29,  30,  30,  31,  32,  32,  33,  34,  34,  35,  36,  36,  37,  38,  39,  40,  40,  41,
    42,  42,  43,  44,  45,  46,  46,  47,  48,  48,  49,  50,  51,  52,  53,  54,  54,  55,  56,  57,  58,  59,
    60,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  76,  77,  79,  80,
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  97,  98,  99,  100, 101, 102, 103,
    105, 106, 107, 108, 109, 111, 112, 113, 114, 115, 117, 118, 119, 120, 121, 123, 124, 125, 127, 128, 129, 131,
    132, 133, 135, 136, 137, 139, 140, 141, 143, 144, 145, 147, 148, 149, 151, 152, 153, 155, 157, 158, 159, 161,
    162, 163, 165, 167, 168, 169, 171, 173, 174, 175, 177, 179, 180, 181, 183, 185, 186, 187, 189, 191, 193, 194,
    195, 197, 199, 201, 202, 203, 205, 207, 209, 210, 211, 213, 215, 217, 219, 220, 221, 223, 225, 227, 229, 231,
    232, 233, 235, 237, 239, 241, 243, 245, 246, 247, 249, 251, 253, 255,
};

// Builds one word per intensity. The tuned noise gain, the gamma ratio and the tone-map gain are
// multiplied and squared into the low 16 bits, and the inverse pyramid curve goes above them. All
// checks come before the first write, so a refused input leaves the output as it was.
Status WriteGtnrIntensityTables(Span<const float> noise_scale_gains, const GammaTuning* gamma,
                                Span<const float> gtm_gain, GtnrNmapOutput& output) {
  if (gamma == nullptr || gtm_gain.empty()) return InvalidArgumentError(std::string(kNullInputs));
  const auto& xs = gamma->static_param().gamma_x();
  const auto& gs = gamma->dynamic_param().gamma_g();
  if (gs.size() > kMaxGammaKnots) {
    return InvalidArgumentError(StrCat("It is not expected to have larger gamma index: ", gs.size()));
  }
  if (xs.size() > kMaxGammaKnots) {
    return InvalidArgumentError(StrCat("It is not expected to have larger gamma index: ", xs.size()));
  }
  // Every list is read by position: a short one is refused before a word is
  // written.
  const auto n = static_cast<int>(noise_scale_gains.size());
  if (n < kTunedGains) return ListTooShort("noise_scale_gains", n);
  if (gs.empty()) return ListTooShort("gamma_g", gs.size());
  if (xs.size() < gs.size()) return ListTooShort("gamma_x", xs.size());
  if (gtm_gain.size() < static_cast<size_t>(kEntries)) {
    return ListTooShort("gtm_gain", static_cast<int>(gtm_gain.size()));
  }

  std::array<float, kEntries> d;
  const Span<const float>& g = noise_scale_gains;
  // Interpolates between neighbouring gains: intensity 12 lies halfway between g[1] and g[2]. With
  // exactly 32 gains the last eight intensities have no right neighbour, so the line through the
  // last two gains is extended: t runs from 1 at 248, which gives g[31], to 1.875 at 255.
  for (int i = 0; i < kEntries; ++i) {
    const int k = i / 8;
    if (k != n - 1) {
      const float t = static_cast<float>(i % 8) / 8.0f;
      d[i] = (1.0f - t) * g[k] + t * g[k + 1];
    } else {
      const float t = static_cast<float>(i - 8 * (n - 2)) / 8.0f;
      d[i] = (1.0f - t) * g[n - 2] + t * g[n - 1];
    }
  }
  ApplyGamma(*gamma, d);
  float sum = 0;
  // The curve's mean gain comes from entries 1 to 127, the lower half of the table without entry
  // 0.
  for (int i = 1; i < 128; ++i) sum += GtmGain(gtm_gain[i]);
  const std::array<float, kEntries> u = InverseCurve(sum / 127.0f);
  for (int i = 0; i < kEntries; ++i) {
    const float v = GtmGain(gtm_gain[i]) * d[i];
    // Neither half of the word is ever 0, as both are raised to at least 1. A combined gain of 6
    // gives 36, and with an inverse of 40.4 the word is 36 | 40 << 16.
    const int64_t variance = std::max<int64_t>(RoundClamp(v * v, 0, 65535), 1);
    const int64_t inverse = std::max<int64_t>(RoundClamp(u[i], 0, 255), 1);
    output.Set(N::IntensityLut(i), static_cast<uint64_t>(variance | inverse << 16));
  }
  return OkStatus();
}

}  // namespace translators

// Needs a tuning block with static and dynamic parts and all the input pointers. The checks down
// to the two parsed blocks come before the first register write. The later steps can still fail,
// after earlier words have been set.
Status TranslateGtnr(const TuningBlock& block, const GtnrNmapInput& input, GtnrNmapOutput& output) {
  auto trace = PerfTrace(translators::kTraceLevel, "TranslateGtnr");
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) {
    return InvalidArgumentError("Tuning block passed to TranslateGtnr is does not contain GTNR data!");
  }
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(std::string(translators::kNoDynamicInfo));
  if (!tuning->has_static_param()) return InvalidArgumentError(std::string(translators::kNoStaticInfo));
  if (input.ccm == nullptr || input.gamma == nullptr || input.gtm_gain.empty() || input.wb == nullptr ||
      input.lsc_tables == nullptr || input.rgb2yuv == nullptr) {
    return InvalidArgumentError(std::string(kNullInputs));
  }
  // Either zero dimension would make a grid step infinite.
  if (input.gp_input_resolution.width == 0 || input.gp_input_resolution.height == 0) {
    return InvalidArgumentError("gp_input_resolution is zero");
  }
  if (input.itsc_out_resolution.width == 0 && input.itsc_out_resolution.height == 0) {
    return InvalidArgumentError("itsc_out_resolution is zero");
  }
  const GenericRect<int>& crop = input.itsc_out_crop;
  if (crop.right() == crop.left() && crop.bottom() == crop.top()) {
    return InvalidArgumentError("itsc_out_crop is invalid");
  }
  const auto* rgb2yuv = GetTuningProto<RgbYuvConversionTuning>(*input.rgb2yuv);
  if (rgb2yuv == nullptr) return InvalidArgumentError("rgb2yuv can't be parsed to RgbYuvConversionTuning.");
  const auto* gamma = GetTuningProto<GammaTuning>(*input.gamma);
  if (gamma == nullptr) return InvalidArgumentError("gamma can't be parsed to GammaTuning.");

  const auto& st = tuning->static_param();
  const auto& dy = tuning->dynamic_param();
  // A disabled block only sets the bypass bit; the remaining words are still computed, and bad
  // input still fails.
  output.Set(N::kBypass, tuning->enable() ? 0 : 1);
  output.Set(N::kNoiseScale, RoundClamp(dy.noise_scale() * 256.0, 0, 4095));
  StatusOr<ScaleInfo> scale = CalculateDownscaling(crop, input.itsc_out_resolution, st.num_pyramid_levels());
  CADMO_RETURN_IF_ERROR(scale.status(), PublishedLine(1520), kSource);
  // The base is 4 levels, and a compensated downscaling adds one. WriteGridSteps must get this
  // same count, because it divides the frame by 2 to the power of the levels.
  const int levels = 4 + scale->downscaling_comp_factor;
  output.Set(N::kNmapPyramidLevels, Masked(levels, 3));
  CADMO_RETURN_IF_ERROR(ColourCoefficients(*input.ccm, *rgb2yuv, output), PublishedLine(1526), kSource);
  const std::array<float, 4>& wb = *input.wb;
  // 256 stands for a gain of 1.0, and 1023 is just under 4. The two middle gains share one
  // register, so their mean is stored.
  output.Set(N::WbGain(0), RoundClamp(wb[0] * 256.0f, 0, 1023));
  output.Set(N::WbGain(1), RoundClamp((wb[1] + wb[2]) * 0.5f * 256.0f, 0, 1023));
  output.Set(N::WbGain(2), RoundClamp(wb[3] * 256.0f, 0, 1023));
  CADMO_RETURN_IF_ERROR(translators::WriteGtnrIntensityTables(
                            Span<const float>(dy.noise_scale_gains().data(), dy.noise_scale_gains().size()),
                            gamma, input.gtm_gain, output),
                        PublishedLine(1536), kSource);
  WriteGridSteps(input, *scale, levels, output);
  Status shading = ShadingTables(input, dy.radial_gain(), output);
  if (!shading.ok()) {
    return StatusBuilder(shading, {PublishedLine(1545), kSource}) << "Shading tables are something wrong";
  }
  for (int n = 0; n < 2; ++n) {
    const auto [mantissa, exponent] = EncodeNoise(input.noise_model[n]);
    output.Set(N::NoiseModelMantissa(n), mantissa);
    output.Set(N::NoiseModelExponent(n), exponent);
  }
  return OkStatus();
}

Status GetDefaultGtnr(GtnrNmapOutput& output, GtnrNmapFixedOutput& fixed) {
  auto trace = PerfTrace(translators::kTraceLevel, "GetDefaultGtnr");
  output.Set(N::kBypass, 0);
  output.Set(N::kNmapPyramidLevels, 4);
  // The defaults are neutral where the units allow it: 256 for white balance and noise scale, and
  // 4096 for the shading gains, each meaning 1.0.
  output.Set(N::kGridSteps, 2080u | 2080u << 16);  // a 4032 x 3024 input at 4 levels
  output.Set(N::kGridOffsets, 0);
  constexpr uint64_t kCoefficients[3] = {47, 116, 20};
  for (int c = 0; c < 3; ++c) {
    output.Set(N::WbGain(c), 256);
    output.Set(N::LumaNoiseCoef(c), kCoefficients[c]);
    output.Set(N::RawNoiseCoef(c), kCoefficients[c]);
  }
  output.Set(N::kNoiseScale, 256);
  // As mantissa / 2^(8 + exponent), these are 356 / 2^25, about 1.06e-5, and 442 / 2^27, about
  // 3.29e-6.
  output.Set(N::NoiseModelMantissa(0), 356);
  output.Set(N::NoiseModelExponent(0), 17);
  output.Set(N::NoiseModelMantissa(1), 442);
  output.Set(N::NoiseModelExponent(1), 19);
  for (int i = 0; i < kEntries; ++i) {
    output.Set(N::IntensityLut(i), 1u | uint32_t{translators::kGtnrDefaultInverseCurve[i]} << 16);
  }
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < N::kShadingGridPoints; ++i) output.Set(N::ShadingGain(c, i), 4096);
  }
  // The grid size lives in the fixed words, which TranslateGtnr does not take or change. It has to
  // match the 17 x 13 grid that ShadingTables fills.
  fixed.Set(NF::kGridWidth, kGridWidth);
  fixed.Set(NF::kGridHeight, kGridHeight);
  fixed.Set(NF::kGridWidth1, kGridWidth);
  return OkStatus();
}

}  // namespace cadmo
