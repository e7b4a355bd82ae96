// The tone-mapping stage: local tone mapping with its bilateral grid, the global
// tone map, the tone-mapping gamma, the delta-Y table and the network strengths.
#include "ispture/translators/ltm_online_translator.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/bilateral_grid.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_delta_y_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::GammaTuning;
using kestcam::brindlecove::LtmDeltaYStaticParam;
using kestcam::brindlecove::LtmDeltaYTuning;
using kestcam::brindlecove::LtmDynamicParam;
using kestcam::brindlecove::LtmTuning;
using translators::kInvalidTuningBlock;
using translators::kNoDynamicInfo;
using translators::kNoRegionInfo;
using translators::kNoStaticInfo;
using translators::kTraceLevel;

namespace {

// Converts tone-mapping results and tuning messages into the records of the tone-mapping stage:
// the guide curve with its bilateral grid, the global tone map, the gamma knots, the delta-Y table
// and the network strengths. The TranslateLtm() overloads are told apart by their output type, and
// they find their tuning message through GetTuningProto(). The grid path picks a slope precision
// from the data, stores it in the record and reads it back for packing. The defaults build neutral
// tunings and data and pass them through the same translators. Failures can leave earlier fields
// written.
constexpr const char* kSourceFile = "v9_shared/bvq/translators/ltm_online_translator";

// The network strengths stay in LtmTuning's dynamic part, which the schema
// marks deprecated (the interpolator leaves it as tuned); it is reached through
// reflection so that no deprecated accessor is called.
const google::protobuf::FieldDescriptor* LtmDynamicField() {
  // The descriptor lookup runs once, on first use; later calls reuse the pointer.
  static const auto* field = LtmTuning::descriptor()->FindFieldByNumber(LtmTuning::kDynamicParamFieldNumber);
  return field;
}
// Returns null when the part is unset, so that a caller can tell an absent part from one full of
// zeros.
const LtmDynamicParam* LtmDynamic(const LtmTuning& tuning) {
  const auto* reflection = tuning.GetReflection();
  // Needed because GetMessage() on an unset field returns the default instance rather than null.
  if (!reflection->HasField(tuning, LtmDynamicField())) return nullptr;
  return static_cast<const LtmDynamicParam*>(&reflection->GetMessage(tuning, LtmDynamicField()));
}
// Creates the part if it is absent. The tuning message keeps ownership, so the pointer must not
// outlive it.
LtmDynamicParam* MutableLtmDynamic(LtmTuning& tuning) {
  return static_cast<LtmDynamicParam*>(tuning.GetReflection()->MutableMessage(&tuning, LtmDynamicField()));
}

constexpr int kGuideCurvePoints = 128;
constexpr int kBiasBits = 14;
constexpr int kGtmEntries = 257;

// --- local tone mapping --------------------------------------------------------

// 14 - floor(log2(u)) for the largest slope m truncated to u, at least 1: the
// largest slope keeps its sign bit inside 16 bits. An infinite slope counts as
// 8192 or more.
int SlopePrecision(float largest_slope) {
  // Written as a negated comparison so that NaN takes this branch as well. Casting an infinite or
  // NaN value to an integer would be undefined.
  if (!(largest_slope < 8192.0f)) return 1;
  const auto u = static_cast<uint32_t>(largest_slope);
  // A slope of 1.0 gives 14 bits, and 1.0 * 2^14 = 16384 fits. 3.5 truncates to 3 and gives 13
  // bits, 28672. A slope below 1 truncates to 0, whose bit width is 0, and gives 15 bits.
  return std::max(1, 14 - (static_cast<int>(std::bit_width(u)) - 1));
}

// The scale of `cells` over `pixels`, limited to 0 .. 1 (a zero-width region
// gives an infinite scale, so 1).
float GridScale(int cells, int64_t pixels) {
  const float scale = static_cast<float>(cells) / static_cast<float>(pixels);
  // A region whose right edge lies left of its left edge gives a negative scale, held at 0. NaN is
  // tested first because std::clamp would pass it through.
  return scale != scale ? 0.0f : std::clamp(scale, 0.0f, 1.0f);
}

void WriteGrid(const translators::BilateralGridTable& table, LtmItpOutput& out) {
  for (int i = 0; i < translators::kGridTableEntries; ++i) {
    // The cast to 16 unsigned bits comes before widening, so a negative entry does not spread its
    // sign over higher bits.
    out.Set(LtmItpOutput::BilateralGrid(i), static_cast<uint16_t>(table[i]));
  }
}

void ReadGrid(const LtmItpOutput& out, translators::BilateralGridTable& table) {
  for (int i = 0; i < translators::kGridTableEntries; ++i) {
    // The inverse of WriteGrid(): narrowed to 16 bits and then read as signed, so 0xC000 comes
    // back as -16384.
    table[i] = static_cast<int16_t>(static_cast<uint16_t>(out.Get(LtmItpOutput::BilateralGrid(i))));
  }
}

// Depends on neither tuning nor image data.
void WriteLtmFixed(LtmItpFixedOutput& fixed) {
  using F = LtmItpFixedOutput;
  fixed.Set(F::kLumacalcLightnessWeight, 0);
  fixed.Set(F::kLumacalcGrayWeight, 256);
  // The luma weights 0.299, 0.587 and 0.114 in Q12.
  fixed.Set(F::kLumacalcRgbyCoeffR, 1225);
  // The three rounded weights add up to 4096, exactly 1.0, so a grey input keeps its level.
  // Changing one means adjusting another.
  fixed.Set(F::kLumacalcRgbyCoeffG, 2404);
  fixed.Set(F::kLumacalcRgbyCoeffB, 467);
  fixed.Set(F::kCreconInputLumaThres, 0);
  fixed.Set(F::kToneadjUseOutputLuma, 1);
  for (int i = 0; i < F::kTransScaleLut.entries; ++i) fixed.Set(F::kTransScaleLut.Entry(i), 1);
  // A straight ramp of 128 per entry: entries 0, 1 and 2 hold 0, 128 and 256.
  for (int i = 0; i < F::kToneadjLut.entries; ++i) fixed.Set(F::kToneadjLut.Entry(i), 128u * static_cast<uint32_t>(i));
  for (int i = 0; i < F::kCreconLumaLut.entries; ++i) fixed.Set(F::kCreconLumaLut.Entry(i), 256);
  for (int i = 0; i < F::kCreconSatctrlLut.entries; ++i) fixed.Set(F::kCreconSatctrlLut.Entry(i), 0);
  for (int i = 0; i < F::kCreconGainLut.entries; ++i) fixed.Set(F::kCreconGainLut.Entry(i), 256);
}

// --- global tone map -------------------------------------------------------------

// The map sampled at 257 points in unsigned Q11, saturated at 65535; negative
// samples and NaN give 0.
Status SampleGlobalToneMap(const LocalToneMappingDataV1& data, uint16_t (&table)[kGtmEntries]) {
  float samples[kGtmEntries] = {};
  // On failure the caller's table has not been touched.
  CADMO_RETURN_IF_ERROR(data.GetGlobalToneMap(kGtmEntries, samples), PublishedLine(330), kSourceFile);
  for (int i = 0; i < kGtmEntries; ++i) {
    // The order of the arguments matters: std::min returns its first argument when the comparison
    // involves NaN, so NaN reaches the next line and becomes 0. Swapped, it would become 65535. A
    // sample of 1.0 gives 2048, and 32.0 would give 65536 and is held at 65535.
    float v = std::min(samples[i] * 2048.0f, 65535.0f);
    v = v > 0.0f ? v : 0.0f;  // negative and NaN
    table[i] = static_cast<uint16_t>(std::round(v));
  }
  return OkStatus();
}

// --- tone-mapping gamma ------------------------------------------------------------

constexpr int kGammaPoints = 65;
// The table has 32 knots, the last of which holds a distance instead of a position.
constexpr int kKnots = LtmGammaItpOutput::kKnots;

// Entry i = 2048 i for knots 0 to 30; the last is the distance 65536 - 61440.
constexpr uint32_t KnotXTable(int i) { return i < kKnots - 1 ? 2048u * static_cast<uint32_t>(i) : 4096u; }

// 4096 stands for 0 and 16384 for 1; codes stop at 16383. NaN reads as 0.
uint32_t KnotYCode(float v) {
  // 12288 codes lie between 0 and 1, so 0.5 gives 6144 and the result is 10240.
  const float q = std::round(v * 12288.0f);
  // Negated so that NaN fails the comparison too and gets the code for 0.
  if (!(q >= 0.0f)) return 4096;
  if (q >= 12288.0f) return 16383;
  return 4096u + static_cast<uint32_t>(q);
}

// The shortest digits that read back as `value`, written in fixed notation
// when the decimal exponent lies in [-4, 16) ("0.0001", "1.5") and in exponent
// notation otherwise ("1e-05", "1e+16").
std::string ShortestFloat(float value) {
  // First formatted in exponent notation only to learn the decimal exponent; 1.5 gives "1.5e+00"
  // and so exponent 0.
  char buffer[64];
  const auto scientific = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(scientific.ptr - buffer));
  const size_t e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // nan, inf
  // The copy into a string supplies the terminating zero that atoi needs and the view lacks.
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  if (exponent < -4 || exponent >= 16) return std::string(text);
  // This overwrites the buffer that `text` points into, so `text` must not be used from here on.
  const auto fixed = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  return std::string(buffer, fixed.ptr);
}

// The first index from `from` on whose value is not less than t, or 65.
int FirstNotLess(const google::protobuf::RepeatedField<float>& x, int from, float t) {
  // A binary search, which needs the values from `from` on to be ascending.
  int lo = from;
  int hi = kGammaPoints;
  // Entries between `from` and lo are known to be less than t, and those from hi on are not. When
  // the two meet, that is the answer.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (x.Get(mid) < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// --- delta-Y ---------------------------------------------------------------------

constexpr std::string_view kInvalidData = "Tuning_block has invalid data.";
// Caps the cube at 17 * 17 * 17 = 4913 entries.
constexpr int kMaxDeltaYLutSize = 17;

}  // namespace

// --- local tone mapping ----------------------------------------------------------

Status TranslateLtm(const TuningBlock& tuning_block, const GenericRect<int>& ltm_roi,
                    const LocalToneMappingDataV1& ltm_data, LtmItpOutput& out) {
  // The overload that fills the local tone-mapping record. It writes as it checks: the bypass
  // flags and the guide curve are in the record before the grid is examined, and the grid table
  // comes last.
  auto trace = PerfTrace(kTraceLevel, "TranslateLtm");
  const LtmTuning* tuning = GetTuningProto<LtmTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  out.Set(LtmItpOutput::kBypass, !tuning->enable());
  out.Set(LtmItpOutput::kBypassSliceAffineGrid, 0);
  out.Set(LtmItpOutput::kBypassSatCtrl, 0);

  const auto& curve = ltm_data.guide_curve;
  // The loop below reads exactly 128 entries, so the descriptor has to agree on the count and the
  // entry size first.
  if (curve.GetDesc().GetSize(0) != kGuideCurvePoints) return InvalidArgumentError("Invalid input guide curve size");
  if (curve.GetDesc().GetBytesPerEntry() != 4) return InvalidArgumentError("Unexpected guide curve data size");
  const auto* curve_bytes = static_cast<const unsigned char*>(curve.GetReadOnlyData());
  // The descriptor gives the stride in entries; the pointer arithmetic below is in bytes, hence
  // the factor 4.
  const auto curve_stride = static_cast<size_t>(curve.GetDesc().GetStride(0)) * 4;
  for (int i = 0; i < kGuideCurvePoints; ++i) {
    float v = 0;
    // Copying the bytes reads the float without assuming that the buffer holds float objects or is
    // aligned for them.
    std::memcpy(&v, curve_bytes + static_cast<size_t>(i) * curve_stride, sizeof(v));
    v = v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    // 1.0 becomes 32767 and 0.5 becomes 16384. NaN was turned into 0 above, since clamping alone
    // would let it through to the integer cast.
    out.Set(LtmItpOutput::GmapLut(i), static_cast<uint32_t>(std::round(v * 32767.0f)));
  }
  out.Set(LtmItpOutput::kTransBiasBitAdjust, 0);

  const auto& grid = ltm_data.grid;
  const auto& desc = grid.GetDesc();
  if (desc.GetBytesPerEntry() != 2) return InvalidArgumentError("Unexpected grid data type");
  // The declared extent is checked against the grid's own bytes before the
  // slope scan reads a cell; a grid refused here leaves the precision as it was.
  if (Status extent = translators::CheckGridExtent(grid); !extent.ok()) return extent;
  // One precision serves the whole grid, chosen by its steepest cell: if that is 1.0, slopes get
  // 14 fraction bits. A single extreme cell therefore costs all the others precision.
  out.Set(LtmItpOutput::kTransSlopeFracBit, SlopePrecision(translators::MaxAbsSlope(grid)));

  const int width = desc.GetSize(0);
  const int height = desc.GetSize(1);
  const int depth = desc.GetSize(2);
  // These limits bound what fits the record's table. The scales below also rely on them, as a
  // width or height of at least 1 rules out 0 / 0 in GridScale().
  if (width < 1 || width > translators::kGridMaxWidth || height < 1 || height > translators::kGridMaxHeight ||
      depth < 4 || depth > translators::kGridRecordEntries) {
    return InvalidArgumentError("Unhandled affine grid size");
  }
  // The fourth dimension holds the slope and the bias, in that order.
  if (desc.GetSize(3) != 2) return InvalidArgumentError("Unhandled affine grid format");

  out.Set(LtmItpOutput::kSlcgridGridHeight, static_cast<uint32_t>(height));
  out.Set(LtmItpOutput::kSlcgridGridDepth, static_cast<uint32_t>(depth));
  out.Set(LtmItpOutput::kSlcgridGridWidth, static_cast<uint32_t>(width));
  // Differences in 64 bits: a region spanning the whole int range stays finite.
  const float sx = GridScale(width, int64_t{ltm_roi.right()} - ltm_roi.left());
  // A region of zero height gives the full scale of 1 instead of failing.
  const float sy = GridScale(height, int64_t{ltm_roi.bottom()} - ltm_roi.top());
  out.Set(LtmItpOutput::kSlcgridGridXScale, translators::RoundClamp(sx * 65535.0f, 0, 65535));
  // Half the scale is rounded on its own, not taken from the field above. A scale of 0.01 gives
  // 655 and a half of 328, where halving the integer would give 327.
  out.Set(LtmItpOutput::kSlcgridGridXScaleHalf, translators::RoundClamp(sx * 0.5f * 65535.0f, 0, 65535));
  out.Set(LtmItpOutput::kSlcgridGridYScale, translators::RoundClamp(sy * 65535.0f, 0, 65535));
  out.Set(LtmItpOutput::kSlcgridGridYScaleHalf, translators::RoundClamp(sy * 0.5f * 65535.0f, 0, 65535));
  // Capped before the mask, because a start of 4100 would otherwise wrap to 4.
  out.Set(LtmItpOutput::kSlcgridStartXPos, translators::Masked(std::min(ltm_roi.left(), 4095), 12));
  out.Set(LtmItpOutput::kSlcgridStartYPos, translators::Masked(std::min(ltm_roi.top(), 4095), 12));

  // Read back from the record, so the packed slopes use exactly the precision that the record
  // announces. It has to be set before this point.
  const auto slope_bits = static_cast<int>(out.Get(LtmItpOutput::kTransSlopeFracBit));
  // The adjustment was set to 0 above, so biases get 14 fraction bits.
  const int bias_bits = kBiasBits - static_cast<int>(out.Get(LtmItpOutput::kTransBiasBitAdjust));
  translators::BilateralGridTable table;
  if (translators::IsFastGatherShape(desc)) {
    // Rows beyond the grid keep what the register image held.
    ReadGrid(out, table);
    // Packs into a local table, so a failure here leaves the grid entries in the record as they
    // were.
    CADMO_RETURN_IF_ERROR(translators::GatherBilateralGridSimd::Run(slope_bits, bias_bits, grid, &table),
                          PublishedLine(231), kSourceFile);
  } else {
    // The general packer for shapes that the fast gather does not take; it uses the same two
    // precisions.
    CADMO_RETURN_IF_ERROR(translators::PackBilateralGrid(slope_bits, bias_bits, grid, &table), PublishedLine(234),
                          kSourceFile);
  }
  // Reached only after successful packing.
  WriteGrid(table, out);
  return OkStatus();
}

GenericRect<int> GetDefaultLtmRoi() { return GenericRect<int>::FromLtrb(0, 0, 4032, 3024); }

StatusOr<std::unique_ptr<LocalToneMappingDataV1>> GetDefaultLocalToneMappingDataV1() {
  auto allocated = HeapAllocateLocalToneMappingDataV1();
  // Adds this place to the allocation's own status, which keeps its cause.
  if (!allocated.ok()) return StatusBuilder(allocated.status(), {PublishedLine(271), kSourceFile});
  std::unique_ptr<LocalToneMappingDataV1> data = std::move(allocated).value();

  auto& curve = data->guide_curve;
  const int n = curve.GetDesc().GetSize(0);
  if (curve.GetDesc().GetBytesPerEntry() == 4) {
    auto* bytes = static_cast<unsigned char*>(curve.GetMutableData());
    const auto stride = static_cast<size_t>(curve.GetDesc().GetStride(0)) * 4;
    for (int i = 0; i < n; ++i) {
      // A ramp from 0 to exactly 1 at the last point. A single-point curve would divide 0 by 0, so
      // it gets 0.
      const float v = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
      std::memcpy(bytes + static_cast<size_t>(i) * stride, &v, sizeof(v));
    }
  }

  // Slope 1.0 (0x3C00) and bias 0 in every cell and bin: the identity.
  auto& grid = data->grid;
  const auto& desc = grid.GetDesc();
  // Guards the writes below, which treat the buffer as 16-bit entries with at least two values per
  // cell. With another layout the grid stays as allocated.
  if (desc.GetBytesPerEntry() == 2 && desc.GetSize(3) >= 2) {
    auto* halves = static_cast<uint16_t*>(grid.GetMutableData());
    for (int y = 0; y < desc.GetSize(1); ++y) {
      for (int x = 0; x < desc.GetSize(0); ++x) {
        for (int z = 0; z < desc.GetSize(2); ++z) {
          // The index of the cell's slope. The bias lies one stride of the fourth dimension
          // further on, which need not be the next entry.
          const size_t at = translators::GridEntryIndex(desc, x, y, z);
          halves[at] = 0x3C00;
          halves[at + static_cast<size_t>(desc.GetStride(3))] = 0x0000;
        }
      }
    }
  }
  return data;
}

Status GetDefaultLtm(LtmItpOutput& output, LtmItpFixedOutput& fixed_output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultLtm");
  LtmTuning tuning;
  // Creates an empty static part. TranslateLtm() checks that the part is present and would refuse
  // the tuning without it.
  tuning.mutable_static_param();
  tuning.set_enable(true);
  auto* dynamic = MutableLtmDynamic(tuning);
  dynamic->set_short_tet_filter_strength(0.75f);
  dynamic->set_long_tet_filter_strength(0.75f);
  dynamic->set_grid_filter_strength(0.75f);
  // The allocation must last until the translation below has run, because the lambda refers to it.
  auto data = GetDefaultLocalToneMappingDataV1();
  if (!data.ok()) return data.status();
  return translators::DefaultsThroughTranslator(
      std::move(tuning),
      [&](const TuningBlock& block) { return TranslateLtm(block, GetDefaultLtmRoi(), **data, output); },
      [&] { WriteLtmFixed(fixed_output); });
}

// --- global tone map ---------------------------------------------------------------

StatusOr<bool> GetGtmEnabled(const TuningBlock& tuning_block) {
  const LtmTuning* tuning = GetTuningProto<LtmTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  // The flag itself lies outside the static part, but a tuning without that part is refused rather
  // than reported as off.
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  return tuning->enable();
}

// Copies the sampled map to the caller's span. A span longer than 257 keeps its remaining entries.
Status GetGtmLut(const LocalToneMappingDataV1& ltm_data, Span<unsigned short> lut) {
  if (lut.size() < kGtmEntries) {
    return InvalidArgumentError(StrCat("Global tone map needs 257 entries, got ", lut.size()));
  }
  // Sampling into a local table leaves the caller's span unchanged if it fails.
  uint16_t table[kGtmEntries];
  CADMO_RETURN_IF_ERROR(SampleGlobalToneMap(ltm_data, table), PublishedLine(325), kSourceFile);
  std::copy(std::begin(table), std::end(table), lut.begin());
  return OkStatus();
}

Status TranslateLtm(const TuningBlock& tuning_block, const LocalToneMappingDataV1& ltm_data,
                    GtmConfigValue& config, GtmLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "TranslateLtm");
  const StatusOr<bool> enabled = GetGtmEnabled(tuning_block);
  if (!enabled.ok()) return StatusBuilder(enabled.status(), {PublishedLine(343), kSourceFile});
  // Written before sampling, so a map that cannot be sampled still leaves the new flag beside the
  // old table.
  config.Set(GtmConfigValue::kSwGtmEnable, *enabled ? 1 : 0);
  uint16_t table[kGtmEntries];
  CADMO_RETURN_IF_ERROR(SampleGlobalToneMap(ltm_data, table), PublishedLine(347), kSourceFile);
  for (int i = 0; i < kGtmEntries; ++i) lut.Set(GtmLutValue::Entry(i), table[i]);
  // The register table is filled up with zeros past the last sample, so no earlier contents
  // remain.
  for (int i = kGtmEntries; i < GtmLutValue::kEntries; ++i) lut.Set(GtmLutValue::Entry(i), 0);
  return OkStatus();
}

// --- tone-mapping gamma -------------------------------------------------------------

Status TranslateLtmGamma(const TuningBlock& ltm_block, const TuningBlock& gamma_block, LtmGammaItpOutput& out) {
  // Resamples the tuned gamma curve at evenly spaced knots. The loop fills knots 2 and up in bank
  // 0, the steps after it replace both ends, and the finished bank is copied to bank 1. That order
  // matters because each step overwrites or reads what the one before wrote.
  auto trace = PerfTrace(kTraceLevel, "TranslateLtmGamma");
  const LtmTuning* ltm = GetTuningProto<LtmTuning>(ltm_block);
  const GammaTuning* gamma = GetTuningProto<GammaTuning>(gamma_block);
  if (ltm == nullptr || gamma == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!ltm->has_static_param()) return InvalidArgumentError("Ltm tuning data doesn't have static info.");
  if (!gamma->has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  if (!gamma->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  // The block is bypassed only if both tunings are off. With tone mapping on and gamma off it
  // stays active with its gamma flag cleared.
  out.Set(LtmGammaItpOutput::kBypass, !ltm->enable() && !gamma->enable());
  out.Set(LtmGammaItpOutput::kGammaEnable, gamma->enable());

  const auto& x = gamma->static_param().gamma_x();
  const auto& d = gamma->dynamic_param();
  // All four lists must hold 65 points, since the indexing below is unchecked.
  for (const auto* list : {&d.gamma_r(), &d.gamma_g(), &d.gamma_b(), &x}) {
    if (list->size() != kGammaPoints) return InvalidArgumentError(StrCat("Gamma size is wrong: ", x.size()));
  }
  // The green curve supplies the knots of both banks; red and blue are checked for length only.
  const auto& g = d.gamma_g();
  // The sampling positions rise with i, so each search can start where the previous one ended.
  int from = 0;
  for (int i = 2; i < kKnots; ++i) {
    out.Set(LtmGammaItpOutput::KnotX(0, i), KnotXTable(i));
    // Knot 2 stands for input 0 and each further knot adds 1/32, so knot 10 samples the curve at
    // 0.25.
    const float t = static_cast<float>(i - 2) / 32.0f;
    const int k = FirstNotLess(x, from, t);
    from = k;
    float v = 0;
    // Here every gamma_x from the search start on lies below t, so the curve ends before this
    // knot.
    if (k == kGammaPoints) {
      // Past the table: the last step's slope from the origin. A zero step
      // gives 0.
      const float step = x.Get(64) - x.Get(63);
      v = step != 0.0f ? t * (g.Get(64) - g.Get(63)) / step : 0.0f;
      // The extended line can leave 0 to 1, or be NaN if the table holds one, so it is limited
      // before coding.
      v = v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    } else if (k == 0) {
      // The knot lies at or before the first point, so the value comes from the line joining the
      // origin to that point: with gamma_x[0] = 0.25 and gamma_g[0] = 0.5, t = 0.125 gives 0.25.
      // The test for 0 avoids dividing 0 by 0.
      v = x.Get(0) == 0.0f ? g.Get(0) : g.Get(0) * t / x.Get(0);
    } else {
      // Requires strictly rising inputs, which also keeps the divisor below from being 0. The
      // negated form refuses NaN too. Only the pairs that a knot falls between are checked, not
      // the entire table.
      if (!(x.Get(k) > x.Get(k - 1))) {
        return InvalidArgumentError(StrCat("gamma_x[", k, "] must be larger than [", k - 1, "] in tuning data. ",
                                           ShortestFloat(x.Get(k)), " ", ShortestFloat(x.Get(k - 1))));
      }
      // The weight of the lower point: 0 when t lies on the upper one. Between 0.0625 and 0.125, t
      // = 0.09375 gives 0.5, the mean of the two.
      const float r = (x.Get(k) - t) / (x.Get(k) - x.Get(k - 1));
      if (r < 0.0f || r > 1.0f) {
        return InvalidArgumentError(StrCat("Ratio can't be lower than 0 or larger than 1. ratio = ", r));
      }
      v = (1.0f - r) * g.Get(k) + r * g.Get(k - 1);
    }
    out.Set(LtmGammaItpOutput::KnotY(0, i), KnotYCode(v));
  }
  // The first three knots are fixed at the code for 0. This must follow the loop, since it
  // replaces the value computed for knot 2: black stays black even if the curve starts above 0.
  for (int i = 0; i < 3; ++i) {
    out.Set(LtmGammaItpOutput::KnotX(0, i), KnotXTable(i));
    out.Set(LtmGammaItpOutput::KnotY(0, i), 4096);
  }
  // The last knot holds the distance from knot 30 to the end of the range, 65536 - 61440 = 4096,
  // and replaces the position the loop wrote.
  out.Set(LtmGammaItpOutput::KnotX(0, kKnots - 1), 65536u - out.Get(LtmGammaItpOutput::KnotX(0, kKnots - 2)));
  // Likewise the remaining height up to 16384. Codes stop at 16383, so it is at least 1; for the
  // default curve knot 30 is 15660 and the distance 724.
  out.Set(LtmGammaItpOutput::KnotY(0, kKnots - 1), 16384u - out.Get(LtmGammaItpOutput::KnotY(0, kKnots - 2)));
  // Copied last, so that bank 1 also receives the corrected ends.
  for (int i = 0; i < kKnots; ++i) {
    out.Set(LtmGammaItpOutput::KnotX(1, i), out.Get(LtmGammaItpOutput::KnotX(0, i)));
    out.Set(LtmGammaItpOutput::KnotY(1, i), out.Get(LtmGammaItpOutput::KnotY(0, i)));
  }
  return OkStatus();
}

Status GetDefaultLtmGamma(LtmGammaItpOutput& output, LtmGammaItpFixedOutput& fixed_output) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultLtmGamma");
  for (int bank = 0; bank < 2; ++bank) {
    // The last entry is the constant 4096 here, the same distance that the translation computes.
    for (int i = 0; i < kKnots; ++i) fixed_output.Set(LtmGammaItpFixedOutput::KnotX(bank, i), KnotXTable(i));
  }
  GammaTuning gamma;
  gamma.set_enable(true);
  auto* x = gamma.mutable_static_param()->mutable_gamma_x();
  auto* d = gamma.mutable_dynamic_param();
  for (int i = 0; i < kGammaPoints; ++i) {
    // Steps of 1/64 are exact in a float, and the knots sample multiples of 1/32, so each sampled
    // input falls on a table point and no interpolation error enters.
    const double input = i / 64.0;
    x->Add(static_cast<float>(input));
    // Six decimal places.
    d->add_gamma_r(static_cast<float>(std::round(std::pow(input, 1.0 / 2.2) * 1e6) / 1e6));
  }
  *d->mutable_gamma_g() = d->gamma_r();
  *d->mutable_gamma_b() = d->gamma_r();
  LtmTuning ltm;
  // As in GetDefaultLtm(), the empty static part is there to pass the presence check.
  ltm.mutable_static_param();
  ltm.set_enable(true);
  // The blocks take over the messages, so `gamma` and `ltm` are not to be read after these lines.
  const IspTuningBlock<GammaTuning> gamma_block(std::move(gamma));
  const IspTuningBlock<LtmTuning> ltm_block(std::move(ltm));
  return TranslateLtmGamma(ltm_block, gamma_block, output);
}

// --- delta-Y and the network strengths -------------------------------------------

Status TranslateLtm(const TuningBlock& tuning_block, LtmDeltaYOutput& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateLtm");
  const LtmDeltaYTuning* tuning = GetTuningProto<LtmDeltaYTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoDynamicInfo);
  // Set before the table and the enums are checked, so it changes even when the call then fails.
  output.enable = tuning->enable();

  const auto& s = tuning->static_param();
  const auto& lut = tuning->dynamic_param().lut();
  const int n = lut.size();
  // The size is checked before it is cubed, so the cube cannot overflow.
  const int size = s.lut_size();
  // The entry count must be the exact cube: a size of 17 needs 4913 values. Size 0 with an empty
  // table passes. The capacity test is what bounds the copy at the end.
  if (n > LtmDeltaYOutput::kMaxLutEntries || size < 0 || size > kMaxDeltaYLutSize || n != size * size * size) {
    return InvalidArgumentError(kInvalidData);
  }
  output.lutSize = size;
  // The output codes are set by hand instead of casting the enum, so they do not depend on the
  // schema's numbering. An unlisted value is refused.
  switch (s.input_space()) {
    case LtmDeltaYStaticParam::GAMMA22: output.inputSpace = 0; break;
    case LtmDeltaYStaticParam::LINEAR: output.inputSpace = 1; break;
    default: return InvalidArgumentError(kInvalidData);
  }
  switch (s.post_ltm_curve()) {
    case LtmDeltaYStaticParam::GAMMA22_CURVE: output.postLtmCurve = 0; break;
    case LtmDeltaYStaticParam::SATURATION_CURVE: output.postLtmCurve = 1; break;
    case LtmDeltaYStaticParam::HLG_CURVE: output.postLtmCurve = 2; break;
    case LtmDeltaYStaticParam::HLG_WITH_CONTRAST_CURVE: output.postLtmCurve = 3; break;
    default: return InvalidArgumentError(kInvalidData);
  }
  // Copies just the cube; output entries past it keep what they held.
  std::copy(lut.begin(), lut.end(), output.lut);
  return OkStatus();
}

// Unlike the other overloads, this one does not ask for a static part.
Status TranslateLtm(const TuningBlock& tuning_block, LtmHdrnetV2Output& output) {
  auto trace = PerfTrace(kTraceLevel, "TranslateLtm");
  const LtmTuning* tuning = GetTuningProto<LtmTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  output.enable = tuning->enable();
  // Without a dynamic part the three strengths keep the values the caller put there, and the call
  // still succeeds.
  if (const LtmDynamicParam* d = LtmDynamic(*tuning)) {
    output.shortTetFilterStrength = d->short_tet_filter_strength();
    output.longTetFilterStrength = d->long_tet_filter_strength();
    output.gridFilterStrength = d->grid_filter_strength();
  }
  return OkStatus();
}

}  // namespace cadmo
