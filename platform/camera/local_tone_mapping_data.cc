// The tone-mapping controller's data: strided arrays and the global tone map.
#include "cadmo/local_tone_mapping_data.h"

#include <algorithm>

#include "cadmo/check.h"

namespace cadmo {
namespace {
constexpr const char* kFile = "cadmo/api/tonemap/local_tone_mapping_data";
}  // namespace

// Dimensions from `dims` on get size 1 and stride 0 whatever the caller passed, so code that walks
// all four dimensions needs no special case. A size of 0 is allowed and means an empty array.
LocalToneMappingDataV1::Desc::Desc(int dims, std::array<int, 4> sizes, std::array<int, 4> strides,
                                   int bytes_per_entry)
    : dims_(dims), bytes_per_entry_(bytes_per_entry) {
  CADMO_CHECK_AT(kFile, 12, dims >= 1 && dims <= 4, "");
  CADMO_CHECK_AT(kFile, 13, bytes_per_entry >= 1, "");
  for (int d = 0; d < 4; ++d) {
    const auto i = static_cast<size_t>(d);
    sizes_[i] = d < dims ? sizes[i] : 1;
    strides_[i] = d < dims ? strides[i] : 0;
    CADMO_CHECK_AT(kFile, 18, sizes_[i] >= 0 && strides_[i] >= 0, "");
  }
}

// Gives the index of the furthest entry plus one, so padding between strides is counted. The 16 x
// 12 x 8 x 2 grid below has strides 2, 32, 384 and 1: 30 + 352 + 2688 + 1 = 3071, hence 3072
// entries.
size_t LocalToneMappingDataV1::Desc::EntryCount() const {
  size_t last = 0;
  for (size_t d = 0; d < 4; ++d) {
    // Must come before the subtraction: 0 - 1 cast to size_t would wrap to a huge offset.
    if (sizes_[d] == 0) return 0;
    last += static_cast<size_t>(sizes_[d] - 1) * static_cast<size_t>(strides_[d]);
  }
  return last + 1;
}

LocalToneMappingDataV1::Array::Array(const Desc& desc)
    : desc_(desc), data_(desc.EntryCount() * static_cast<size_t>(desc.GetBytesPerEntry()), 0) {}

// Resamples the stored map to `count` evenly spaced points over 0 to 1; with no stored map the
// result is the identity ramp. A stored error status wins over the argument checks.
Status LocalToneMappingDataV1::GetGlobalToneMap(int count, float* out) const {
  if (!global_tone_map_status_.ok()) return global_tone_map_status_;
  // One point would make the divisor count - 1 zero.
  if (count < 2 || out == nullptr) return InvalidArgumentError("Invalid global tone map request");
  const auto n = global_tone_map_.size();
  for (int i = 0; i < count; ++i) {
    const double x = static_cast<double>(i) / (count - 1);
    if (n == 0) {
      out[i] = static_cast<float>(x);
    } else if (n == static_cast<size_t>(count)) {
      out[i] = global_tone_map_[static_cast<size_t>(i)];
    } else if (n == 1) {
      out[i] = global_tone_map_[0];
    } else {
      const double position = x * static_cast<double>(n - 1);
      // The last point falls exactly on n - 1, so `lo` is held to n - 2 to keep lo + 1 inside the
      // map. With n = 3 and count = 5, i = 4 gives position 2, lo = 1 and f = 1, which is entry 2.
      const auto lo = std::min(static_cast<size_t>(position), n - 2);
      const double f = position - static_cast<double>(lo);
      out[i] = static_cast<float>((1 - f) * global_tone_map_[lo] + f * global_tone_map_[lo + 1]);
    }
  }
  return OkStatus();
}

StatusOr<std::unique_ptr<LocalToneMappingDataV1>> HeapAllocateLocalToneMappingDataV1() {
  constexpr int kWidth = 16, kHeight = 12, kDepth = 8, kChannels = 2;
  // The channel has stride 1, so the two channels of a cell are adjacent and x neighbours lie 2
  // entries apart.
  LocalToneMappingDataV1::Grid grid(LocalToneMappingDataV1::Desc(
      4, {kWidth, kHeight, kDepth, kChannels}, {2, 2 * kWidth, 2 * kWidth * kHeight, 1}, 2));
  LocalToneMappingDataV1::Array guide(LocalToneMappingDataV1::Desc(1, {128, 1, 1, 1}, {1, 0, 0, 0}, 4));
  return std::make_unique<LocalToneMappingDataV1>(std::move(grid), std::move(guide));
}

}  // namespace cadmo
