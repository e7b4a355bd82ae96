// Packing of the half-precision bilateral grid into the hardware's table: the
// fast gather for the controller's usual shape and the general packing.
#include "ispture/translators/bilateral_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "ispture/translators/half_float.h"

namespace cadmo::translators {
namespace {

constexpr std::string_view kUnexpectedGridDataType = "Unexpected grid data type";
constexpr std::string_view kUnhandledGridSize = "Unhandled affine grid size";

// x * 2^kBits toward zero, saturated to 16 bits; NaN gives 0. The product is
// exact in a float (a half is at most 65504).
template <int kBits>
inline int16_t TruncateToFixed(uint16_t half) {
  float v = HalfToFloat(half) * static_cast<float>(1 << kBits);
  v = v != v ? 0.0f : v;
  v = std::min(std::max(v, -32768.0f), 32767.0f);
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

// x * 2^bits rounded half away from zero to a saturated 32-bit integer (NaN
// gives 0), of which the low 16 bits are kept.
inline int16_t RoundToFixedLow16(uint16_t half, float scale) {
  const float v = std::round(HalfToFloatFlushSubnormals(half) * scale);
  int32_t i = 0;
  if (v >= 2147483648.0f) {
    i = std::numeric_limits<int32_t>::max();
  } else if (v < -2147483648.0f) {
    i = std::numeric_limits<int32_t>::min();
  } else if (v == v) {
    i = static_cast<int32_t>(v);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i) & 0xFFFFu));
}

constexpr int kFastWidth = 16;
constexpr int kFastDepth = 8;
constexpr int kCellsPerStep = 4;

// One step loads, for each of the 8 bins, the 8 halves of 4 adjacent cells
// (slope, bias, slope, bias, ...) and stores each cell's 8 slopes and 8 biases
// as one record of each plane.
template <int kSlopeBits, int kBiasBits>
Status GatherRows(const LocalToneMappingDataV1::Grid& grid, BilateralGridTable* table) {
  const auto& desc = grid.GetDesc();
  if (desc.GetBytesPerEntry() != 2) return InvalidArgumentError(kUnexpectedGridDataType);
  const auto* data = static_cast<const uint16_t*>(grid.GetReadOnlyData());
  const int width = desc.GetSize(0);
  const int height = desc.GetSize(1);
  if (height < 1 || width < 1) return OkStatus();
  const size_t row_stride = static_cast<size_t>(desc.GetStride(1));
  const size_t bin_stride = static_cast<size_t>(desc.GetStride(2));
  int16_t* slopes = *table;
  int16_t* biases = *table + kGridPlaneEntries;
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = data + static_cast<size_t>(y) * row_stride;
    for (int x = 0; x < width; x += kCellsPerStep) {
      uint16_t lanes[kFastDepth][2 * kCellsPerStep];
      for (int z = 0; z < kFastDepth; ++z) {
        std::memcpy(lanes[z], row + static_cast<size_t>(2 * x) + static_cast<size_t>(z) * bin_stride,
                    sizeof(lanes[z]));
      }
      for (int i = 0; i < kCellsPerStep; ++i) {
        const int record = (y * kGridMaxWidth + x + i) * kGridRecordEntries;
        int16_t s[kGridRecordEntries] = {};
        int16_t b[kGridRecordEntries] = {};
        for (int z = 0; z < kFastDepth; ++z) {
          s[z] = TruncateToFixed<kSlopeBits>(lanes[z][2 * i]);
          b[z] = TruncateToFixed<kBiasBits>(lanes[z][2 * i + 1]);
        }
        std::memcpy(slopes + record, s, sizeof(s));
        std::memcpy(biases + record, b, sizeof(b));
      }
    }
  }
  return OkStatus();
}

using GatherFn = Status (*)(const LocalToneMappingDataV1::Grid&, BilateralGridTable*);

// One loop per precision pair: slope bits 1 to 15, bias bits 1 to 14.
template <int kSlopeBits, size_t... kBias>
constexpr std::array<GatherFn, sizeof...(kBias)> BiasRow(std::index_sequence<kBias...>) {
  return {&GatherRows<kSlopeBits, static_cast<int>(kBias) + 1>...};
}
template <size_t... kSlope>
constexpr auto GatherTable(std::index_sequence<kSlope...>) {
  return std::array<std::array<GatherFn, 14>, sizeof...(kSlope)>{
      BiasRow<static_cast<int>(kSlope) + 1>(std::make_index_sequence<14>())...};
}
constexpr auto kGatherFns = GatherTable(std::make_index_sequence<15>());

}  // namespace

bool IsFastGatherShape(const LocalToneMappingDataV1::Desc& desc) {
  return desc.GetSize(0) == kFastWidth && desc.GetSize(2) == kFastDepth && desc.GetStride(0) == 2 &&
         desc.GetStride(3) == 1;
}

Status GatherBilateralGridSimd::Run(int slope_precision, int bias_precision,
                                    const LocalToneMappingDataV1::Grid& grid, BilateralGridTable* bilateral_grid) {
  if (slope_precision < 1 || slope_precision > 15) return InvalidArgumentError("Invalid slope precision");
  if (bias_precision < 1 || bias_precision > 14) return InvalidArgumentError("Invalid bias precision");
  const auto& desc = grid.GetDesc();
  // An empty grid writes nothing; any other grid outside the fast shape would
  // read past its cells or write past the table.
  const bool empty = desc.GetSize(0) < 1 || desc.GetSize(1) < 1;
  if (desc.GetBytesPerEntry() == 2 && !empty &&
      (!IsFastGatherShape(desc) || desc.GetSize(1) > kGridMaxHeight || desc.GetSize(3) < 2)) {
    return InvalidArgumentError(kUnhandledGridSize);
  }
  return kGatherFns[static_cast<size_t>(slope_precision - 1)][static_cast<size_t>(bias_precision - 1)](
      grid, bilateral_grid);
}

Status PackBilateralGrid(int slope_precision, int bias_precision, const LocalToneMappingDataV1::Grid& grid,
                         BilateralGridTable* bilateral_grid) {
  const auto& desc = grid.GetDesc();
  if (desc.GetBytesPerEntry() != 2) return InvalidArgumentError(kUnexpectedGridDataType);
  const int width = desc.GetSize(0);
  const int height = desc.GetSize(1);
  const int depth = desc.GetSize(2);
  if (width > kGridMaxWidth || height > kGridMaxHeight || depth > kGridRecordEntries || desc.GetSize(3) < 2) {
    return InvalidArgumentError(kUnhandledGridSize);
  }
  const auto* data = static_cast<const uint16_t*>(grid.GetReadOnlyData());
  const auto channel_stride = static_cast<size_t>(desc.GetStride(3));
  const float slope_scale = std::ldexp(1.0f, slope_precision);
  const float bias_scale = std::ldexp(1.0f, bias_precision);
  int16_t* slopes = *bilateral_grid;
  int16_t* biases = *bilateral_grid + kGridPlaneEntries;
  // Cells beyond the grid and bins beyond its depth are zero.
  int p = 0;
  for (int y = 0; y < kGridMaxHeight; ++y) {
    for (int x = 0; x < kGridMaxWidth; ++x) {
      for (int z = 0; z < kGridRecordEntries; ++z, ++p) {
        if (y >= height || x >= width || z >= depth) {
          slopes[p] = 0;
          biases[p] = 0;
          continue;
        }
        const size_t at = GridEntryIndex(desc, x, y, z);
        slopes[p] = RoundToFixedLow16(data[at], slope_scale);
        biases[p] = RoundToFixedLow16(data[at + channel_stride], bias_scale);
      }
    }
  }
  return OkStatus();
}

Status CheckGridExtent(const LocalToneMappingDataV1::Grid& grid) {
  const auto& desc = grid.GetDesc();
  const auto bytes_per_entry = static_cast<uint64_t>(std::max(desc.GetBytesPerEntry(), 1));
  const uint64_t held = grid.ByteSize() / bytes_per_entry;
  // The highest entry addressed and the cell count, each in 64 bits with
  // overflow taken as "too large": sizes and strides are up to 2^31 - 1 each.
  uint64_t last = 0;
  uint64_t cells = 1;
  bool overflow = false;
  for (int d = 0; d < 4; ++d) {
    const auto size = static_cast<uint64_t>(desc.GetSize(d));
    if (size == 0) return OkStatus();  // no cell: nothing is read
    uint64_t reach = 0;
    overflow |= __builtin_mul_overflow(size - 1, static_cast<uint64_t>(desc.GetStride(d)), &reach);
    overflow |= __builtin_add_overflow(last, reach, &last);
    if (d < 3) overflow |= __builtin_mul_overflow(cells, size, &cells);
  }
  const uint64_t scanned_at_most = std::max<uint64_t>(held, kGridPlaneEntries);
  if (overflow || last >= held || cells > scanned_at_most) return InvalidArgumentError(kUnhandledGridSize);
  return OkStatus();
}

float MaxAbsSlope(const LocalToneMappingDataV1::Grid& grid) {
  const auto& desc = grid.GetDesc();
  const auto* data = static_cast<const uint16_t*>(grid.GetReadOnlyData());
  // Without the sign bit, the patterns of halves that are not NaN order as
  // their magnitudes. Bins outermost and cells along x innermost: the order
  // of the entries in the controller's interleaved layout.
  uint16_t largest = 0;
  for (int z = 0; z < desc.GetSize(2); ++z) {
    for (int y = 0; y < desc.GetSize(1); ++y) {
      for (int x = 0; x < desc.GetSize(0); ++x) {
        const size_t at = GridEntryIndex(desc, x, y, z);
        const auto magnitude = static_cast<uint16_t>(data[at] & 0x7FFFu);
        if (magnitude <= 0x7C00u) largest = std::max(largest, magnitude);
      }
    }
  }
  return std::max(1.0f, HalfToFloat(largest));
}

}  // namespace cadmo::translators
