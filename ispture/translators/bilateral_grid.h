// ispture/translators/bilateral_grid.h
//
// The local tone-mapping block's bilateral grid as the hardware takes it: one
// table of 3840 signed 16-bit fixed-point values, the slope plane (entries 0 to
// 1919) then the bias plane. Every cell (x, y) owns a record of 10 entries at
// plane index (y * 16 + x) * 10: bins 0 to D - 1, then zeros; room for 16 x 12
// cells. The grid comes as half-precision slope/bias pairs (channels 0 and 1).
//  - GatherBilateralGridSimd::Run(): the fast shape only (W = 16, D = 8, H <= 12,
//    stride0 = 2, stride3 = 1). Values times 2^precision, truncated toward zero
//    and saturated, NaN as 0, subnormal halves exact; rows from H on are left as
//    they were.
//  - PackBilateralGrid(): any grid up to 16 x 12 x 10. Values times
//    2^precision, rounded half away from zero, the low 16 bits of the 32-bit
//    integer kept; subnormal halves count as zero; every entry is written.
//  - CheckGridExtent(): whether the grid's sizes and strides stay inside the
//    entries it holds, so that a scan of its cells is bounded by its own bytes;
//  - MaxAbsSlope(): the largest magnitude of channel 0 over the grid (NaN
//    ignored), at least 1.
// Internal to the tone-mapping translators.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cadmo/local_tone_mapping_data.h"
#include "cadmo/status.h"

namespace cadmo::translators {

inline constexpr int kGridTableEntries = 3840;
inline constexpr int kGridPlaneEntries = 1920;
inline constexpr int kGridRecordEntries = 10;
inline constexpr int kGridMaxWidth = 16;
inline constexpr int kGridMaxHeight = 12;

using BilateralGridTable = int16_t[kGridTableEntries];

// The entry index of cell (x, y), bin z, channel 0.
inline size_t GridEntryIndex(const LocalToneMappingDataV1::Desc& desc, int x, int y, int z) {
  return static_cast<size_t>(x) * static_cast<size_t>(desc.GetStride(0)) +
         static_cast<size_t>(y) * static_cast<size_t>(desc.GetStride(1)) +
         static_cast<size_t>(z) * static_cast<size_t>(desc.GetStride(2));
}

class GatherBilateralGridSimd {
 public:
  // slope_precision 1 to 15, bias_precision 1 to 14 (fraction bits).
  static Status Run(int slope_precision, int bias_precision, const LocalToneMappingDataV1::Grid& grid,
                    BilateralGridTable* bilateral_grid);
};

// Whether Run() takes this grid.
bool IsFastGatherShape(const LocalToneMappingDataV1::Desc& desc);

Status PackBilateralGrid(int slope_precision, int bias_precision, const LocalToneMappingDataV1::Grid& grid,
                         BilateralGridTable* bilateral_grid);

// "Unhandled affine grid size" when an entry the sizes and strides address lies
// beyond the grid's bytes, or when the grid declares more cells than both the
// entries it holds and the cells of the table: zero strides let a grid of a few
// bytes declare any size, and a scan over what it declares would grow as the
// cube of its side.
Status CheckGridExtent(const LocalToneMappingDataV1::Grid& grid);

// The grid must have entries of 2 bytes and pass CheckGridExtent().
float MaxAbsSlope(const LocalToneMappingDataV1::Grid& grid);

}  // namespace cadmo::translators
