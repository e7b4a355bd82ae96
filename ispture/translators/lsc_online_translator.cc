// Lens shading: the pipeline record, the v9aa configuration and lookup table,
// the shading statistics' configuration, and their defaults.
#include "ispture/translators/lsc_online_translator.h"

#include <algorithm>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {

using kestcam::brindlecove::LscStatsTuning;
using kestcam::brindlecove::LscTuning;
using translators::kInvalidTuningBlock;
using translators::kTraceLevel;

namespace {

// Turns four 33 x 25 planes of lens shading gains into two register forms, and sets up the cells
// of the shading statistics. The record overload of TranslateLsc() stores signed offsets from
// unity node by node, while the configuration overload stores plain gains in packed 2 x 2 entries
// and derives cell sizes from the sensor. Both check the declared grid size first and the list
// lengths just before reading the gains. The defaults of the second form and of the statistics
// build a tuning message and send it through the ordinary translation, so they follow the same
// rules.
constexpr int kGridWidth = 33;
constexpr int kGridHeight = 25;
constexpr int kGridNodes = kGridWidth * kGridHeight;  // 825
static_assert(kGridNodes == LscIppOutput::kPlaneValues);

using GainLists = std::array<const google::protobuf::RepeatedField<float>*, 4>;

// R, Gr, Gb, B.
GainLists ListsOf(const kestcam::LscTables& t) {
  return {&t.lsc_grid_gain_r(), &t.lsc_grid_gain_gr(), &t.lsc_grid_gain_gb(), &t.lsc_grid_gain_b()};
}

// Checks only the declared dimensions; CheckListSizes() has to confirm separately that the lists
// are that long. A message without tables reads as 0 x 0 and is refused here.
Status CheckGridSize(const kestcam::LscTables& tables) {
  if (tables.width() != kGridWidth || tables.height() != kGridHeight) {
    return InvalidArgumentError("The size of LSC tables is wrong.");
  }
  return OkStatus();
}

// The gain loops index the lists without bounds tests, so this must pass before any of them runs.
// One short channel is enough to refuse the whole set.
Status CheckListSizes(const GainLists& lists) {
  for (const auto* list : lists) {
    if (list->size() != kGridNodes) return InvalidArgumentError("LscTuning tables have wrong size.");
  }
  return OkStatus();
}

// (2^bits - 1) / (size - 1) toward zero; 0 for a size of 0 or 1.
uint32_t Step(uint32_t numerator, uint16_t size) { return size > 1 ? numerator / (size - 1u) : 0; }

}  // namespace

Status TranslateLsc(const TuningBlock& block, const LscInput& input, LscIppOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateLsc");
  if (input.lsc_mode == 0) {
    out.Set(LscIppOutput::kBypass, 1);
    return OkStatus();
  }
  const LscTuning* tuning = GetTuningProto<LscTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  const kestcam::LscTables& tables = tuning->dynamic_param().lsc_tables();
  CADMO_RETURN_IF_ERROR(CheckGridSize(tables), PublishedLine(71), "v9_shared/bvq/translators/lsc_online_translator");

  // A disabled block is bypassed, yet its tables are still checked and written.
  out.Set(LscIppOutput::kBypass, !tuning->enable());
  out.Set(LscIppOutput::kPixelOrder, kestcam::GetMainIspPixelOrder(input.bayer_pattern));
  // The step is in grid cells per pixel with 20 fraction bits, as 2^25 is 32 cells of 2^20. A
  // width of 4032 gives 33554431 / 4031 = 8324. The 1 taken off and the truncation keep the last
  // pixel just short of the last node: 4031 * 8324 = 33554044, below 33554432.
  out.Set(LscIppOutput::kStepX, Step((1u << 25) - 1, input.sensor_width));
  // The same for 24 cells: a height of 3024 gives 25165823 / 3023 = 8324.
  out.Set(LscIppOutput::kStepY, Step(24u * (1u << 20) - 1, input.sensor_height));
  // The origin is minus half the sensor size in 14-bit two's complement: 4032 gives -2016, stored
  // as 14368.
  out.Set(LscIppOutput::kOriginX, translators::Masked(-(input.sensor_width / 2), 14));
  out.Set(LscIppOutput::kOriginY, translators::Masked(-(input.sensor_height / 2), 14));
  out.Set(LscIppOutput::kWord3, 0);
  out.Set(LscIppOutput::kWord4, 0);
  out.Set(LscIppOutput::kWord6, 0);
  out.Set(LscIppOutput::kWord7, 0);
  out.Set(LscIppOutput::kWord8, 5);
  out.Set(LscIppOutput::kWord10, 0);

  const GainLists lists = ListsOf(tables);
  // This comes after the geometry writes, so lists of the wrong length leave the new steps and
  // origin beside the old gain planes.
  CADMO_RETURN_IF_ERROR(CheckListSizes(lists), PublishedLine(88), "v9_shared/bvq/translators/lsc_online_translator");
  for (int c = 0; c < 4; ++c) {
    const float* gains = lists[c]->data();
    for (int i = 0; i < kGridNodes; ++i) {
      // A gain of 1.0 becomes 0, 1.5 becomes 128, and 0.5 becomes -128, stored as 0xFF80. The
      // clamp holds gains from about 9.0 up at 2047, just under 9.
      const int64_t value = translators::RoundClamp((static_cast<double>(gains[i]) - 1.0) * 256.0, -2048, 2047);
      out.Set(LscIppOutput::GainPlane(c, i), translators::Masked(value, 16));
    }
  }
  return OkStatus();
}

// Works on the same tables as the record overload, but the geometry is given in whole cells
// instead of fractional steps, so the sensor size itself can be refused here.
Status TranslateLsc(const TuningBlock& block, const LscInput& input, LscConfigValue& config, LscLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "TranslateLsc");
  const LscTuning* tuning = GetTuningProto<LscTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  const kestcam::LscTables& tables = tuning->dynamic_param().lsc_tables();
  CADMO_RETURN_IF_ERROR(CheckGridSize(tables), PublishedLine(104), "v9_shared/bvq/translators/lsc_online_translator");

  config.Set(LscConfigValue::kEnable, tuning->enable());
  config.Set(LscConfigValue::kPixelOrder, kestcam::GetHarnetPixelOrder(input.bayer_pattern));
  // The grid's 32 x 24 cells of Bayer quads cover the half-resolution image.
  const int cell_width = (input.sensor_width + 63) / 64;
  // The width is divided by 64 rounding up, because 32 cells of two-pixel quads must cover the
  // whole image. 4032 gives 63. The limits accept widths from 193 to 16384.
  if (cell_width < 4 || cell_width > 256) return InvalidArgumentError("cell_width size is wrong.");
  config.Set(LscConfigValue::kCellWidth, cell_width);
  // The same over 24 cells of two-pixel quads: 3024 gives 63, and heights from 145 to 12288 are
  // accepted.
  const int cell_height = (input.sensor_height + 47) / 48;
  if (cell_height < 4 || cell_height > 256) return InvalidArgumentError("cell_height size is wrong.");
  config.Set(LscConfigValue::kCellHeight, cell_height);
  // The reciprocal with 16 fraction bits: a cell width of 63 gives 1040. The minimum cell size of
  // 4 keeps it at 16384 or less. This is why the range check has to come first.
  config.Set(LscConfigValue::kCellWidthInverse,
             translators::RoundClamp(1.0f / static_cast<float>(cell_width) * 65536.0f, 0, 0xFFFF));
  config.Set(LscConfigValue::kCellHeightInverse,
             translators::RoundClamp(1.0f / static_cast<float>(cell_height) * 65536.0f, 0, 0xFFFF));
  // Half of what the cells cover beyond the half-resolution image, which centres the grid. A width
  // of 4000 gives cells of 63, hence (2016 - 2000) / 2 = 8; 4032 is covered exactly and gives 0.
  // Rounding the cell size up keeps this from going negative.
  config.Set(LscConfigValue::kGridOffsetX, (32 * cell_width - input.sensor_width / 2) / 2);
  config.Set(LscConfigValue::kGridOffsetY, (24 * cell_height - input.sensor_height / 2) / 2);

  const GainLists lists = ListsOf(tables);
  CADMO_RETURN_IF_ERROR(CheckListSizes(lists), PublishedLine(124), "v9_shared/bvq/translators/lsc_online_translator");
  // Each entry packs a 2 x 2 block of nodes; the last row and column pair
  // repeat the grid's last node.
  for (int i = 0; i < 13; ++i) {
    // Both grid dimensions are odd, so the last pair has no second row: i = 12 gives rows 24 and
    // 24 instead of 24 and 25.
    const int rows[2] = {2 * i, std::min(2 * i + 1, kGridHeight - 1)};
    for (int j = 0; j < 17; ++j) {
      const int columns[2] = {2 * j, std::min(2 * j + 1, kGridWidth - 1)};
      const int entry = 17 * i + j;
      for (int n = 0; n < 4; ++n) {
        // Within an entry n runs along the row first: entry 0 takes nodes 0, 1, 33 and 34. Entry
        // 220, the last, takes node 824 four times.
        const int node = rows[n / 2] * kGridWidth + columns[n % 2];
        for (int c = 0; c < 4; ++c) {
          const double gain = lists[c]->Get(node);
          // The slot order is node, then channel (R, Gr, Gb, B). The lower clamp lifts gains below
          // 1.0 to 4096, so this form cannot darken as the record overload can; gains from 8.0 up
          // stop at 32767.
          lut.Set(LscLutValue::Value(entry, 4 * n + c), translators::RoundClamp(gain * 4096.0, 4096, 32767));
        }
      }
    }
  }
  return OkStatus();
}

Status GetDefaultLsc(LscIppFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultLsc");
  fixed.Set(LscIppFixedOutput::kWord0Low, 17);
  fixed.Set(LscIppFixedOutput::kWord0High, 2);
  fixed.Set(LscIppFixedOutput::kWord1Low, 1024);
  fixed.Set(LscIppFixedOutput::kWord1High, 1024);
  fixed.Set(LscIppFixedOutput::kWord2Low, 256);
  fixed.Set(LscIppFixedOutput::kWord2High, 256);
  fixed.Set(LscIppFixedOutput::kWord3Low, 256);
  fixed.Set(LscIppFixedOutput::kWord3High, 256);
  fixed.Set(LscIppFixedOutput::kWord4, 0);
  return OkStatus();
}

// Goes through the translation instead of writing registers directly, so the default geometry is
// derived by the same formulas: both cell inverses are 1040 and both offsets 0.
Status GetDefaultLsc(LscConfigValue& config, LscLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultLsc");
  LscTuning tuning;
  tuning.set_enable(true);
  kestcam::LscTables* tables = tuning.mutable_dynamic_param()->mutable_lsc_tables();
  tables->set_width(kGridWidth);
  tables->set_height(kGridHeight);
  for (auto* list : {tables->mutable_lsc_grid_gain_r(), tables->mutable_lsc_grid_gain_gr(),
                     tables->mutable_lsc_grid_gain_gb(), tables->mutable_lsc_grid_gain_b()}) {
    // The lists need all 825 entries, since a shorter one would be refused by CheckListSizes().
    list->Resize(kGridNodes, 1.0f);
  }
  return translators::DefaultsThroughTranslator(std::move(tuning), [&](const TuningBlock& block) {
    return TranslateLsc(block, LscInput{kestcam::RGGB, 4032, 3024, 2}, config, lut);
  });
}

Status TranslateLscStats(const TuningBlock& block, const LscStatsInput& input, LscStatsConfigValue& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateLscStats");
  const LscStatsTuning* tuning = GetTuningProto<LscStatsTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  return TranslateLscStats(*tuning, input, out);
}

// Does the work for both the block overload and the defaults, which have a message but no block.
Status TranslateLscStats(const LscStatsTuning& tuning, const LscStatsInput& input, LscStatsConfigValue& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateLscStats");
  out.Set(LscStatsConfigValue::kEnable, tuning.enable());
  out.Set(LscStatsConfigValue::kPixelOrder, kestcam::GetHarnetPixelOrder(input.bayer_pattern));
  out.Set(LscStatsConfigValue::kCellQuadsX, 64);
  out.Set(LscStatsConfigValue::kCellQuadsY, 48);
  // Cells of 128 x 96 pixels (64 x 48 Bayer quads), centred on the image.
  const int cells_across = input.sensor_width / 128;
  // The division rounds down, so only whole cells inside the image count: 4032 / 128 gives 31.
  // Widths from 256 to 16511 are accepted.
  if (cells_across < 2 || cells_across > 128) return InvalidArgumentError("cell_width size is wrong.");
  // The count is twice the number of cells, so 31 cells are written as 62.
  out.Set(LscStatsConfigValue::kStatsCountX, 2 * cells_across);
  const int cells_down = input.sensor_height / 96;
  // Likewise 3024 / 96 gives 31, and heights from 192 to 12383 are accepted.
  if (cells_down < 2 || cells_down > 128) return InvalidArgumentError("cell_height size is wrong.");
  out.Set(LscStatsConfigValue::kStatsCountY, 2 * cells_down);
  // The pixels left over are split evenly between the two sides: (4032 - 3968) / 2 = 32 across and
  // (3024 - 2976) / 2 = 24 down.
  out.Set(LscStatsConfigValue::kStatsOffsetX, (input.sensor_width - 128 * cells_across) / 2);
  out.Set(LscStatsConfigValue::kStatsOffsetY, (input.sensor_height - 96 * cells_down) / 2);

  const auto& s = tuning.static_param();
  out.Set(LscStatsConfigValue::kSaturationThreshold, translators::Masked(s.lsc_stats_saturation_threshold(), 16));
  out.Set(LscStatsConfigValue::kDarkThreshold, translators::Masked(s.lsc_stats_dark_threshold(), 16));
  // The coefficients are replaced as a set. If one of them is absent, the record keeps what it
  // held, which GetDefaultLscStats() relies on.
  if (s.has_luma_coeff_r() && s.has_luma_coeff_gr() && s.has_luma_coeff_gb() && s.has_luma_coeff_b()) {
    const float coefficients[4] = {s.luma_coeff_r(), s.luma_coeff_gr(), s.luma_coeff_gb(), s.luma_coeff_b()};
    for (int c = 0; c < 4; ++c) {
      out.Set(LscStatsConfigValue::kLumaCoeff[c],
              translators::RoundClamp(static_cast<double>(coefficients[c]) * 256.0, 0, 511));
    }
  }
  return OkStatus();
}

Status GetDefaultLscStats(LscStatsConfigValue& out) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultLscStats");
  constexpr int kDefaultLuma[4] = {54, 92, 92, 18};
  // Written straight to the record. The message below leaves its coefficients unset, so the
  // translation does not replace these. They add up to 256, a total weight of 1.0 with 8 fraction
  // bits.
  for (int c = 0; c < 4; ++c) out.Set(LscStatsConfigValue::kLumaCoeff[c], kDefaultLuma[c]);
  LscStatsTuning tuning;
  tuning.set_enable(true);
  tuning.mutable_static_param()->set_lsc_stats_dark_threshold(10);
  tuning.mutable_static_param()->set_lsc_stats_saturation_threshold(32000);
  return TranslateLscStats(tuning, LscStatsInput{kestcam::RGGB, 4032, 3024}, out);
}

}  // namespace cadmo
