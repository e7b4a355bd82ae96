// cadmo/local_tone_mapping_data.h
//
// The tone-mapping controller's per-frame output, as the tone-mapping
// translators read it:
//  - LocalToneMappingDataV1::Array: a dense array of up to four dimensions, each
//    with a size and a stride counted in entries, and an entry size in bytes (2
//    for half-precision grids, 4 for 32-bit floats). It owns enough storage for
//    every entry its sizes and strides address, so reads through the strides
//    stay inside it;
//  - `grid`: the bilateral grid, width x height x depth x channels;
//  - `guide_curve`: the one-dimensional guide curve;
//  - GetGlobalToneMap(): the global tone map sampled at evenly spaced points.
// HeapAllocateLocalToneMappingDataV1() makes the controller's standard shape: a
// 16 x 12 x 8 grid of two adjacent half-precision channels (strides 2, 32, 384
// and 1) and a 128-point guide curve of floats, all zero.
//
// Example:
//   auto data = cadmo::HeapAllocateLocalToneMappingDataV1();
//   (*data)->grid.GetDesc().GetSize(0);        // 16
//   std::vector<float> map(257);
//   (*data)->GetGlobalToneMap(257, map.data());  // identity: map[128] == 0.5
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cadmo/status.h"

namespace cadmo {

class LocalToneMappingDataV1 {
 public:
  class Desc {
   public:
    Desc() = default;
    // Sizes and strides of dimensions beyond `dims` are 1 and 0. Negative sizes
    // or strides, or more than four dimensions, are a caller's bug.
    Desc(int dims, std::array<int, 4> sizes, std::array<int, 4> strides, int bytes_per_entry);

    int GetDims() const { return dims_; }
    int GetSize(int dim) const { return sizes_[static_cast<size_t>(dim)]; }
    int GetStride(int dim) const { return strides_[static_cast<size_t>(dim)]; }
    int GetBytesPerEntry() const { return bytes_per_entry_; }
    // One past the highest entry index the sizes and strides address (0 when
    // a size is 0).
    size_t EntryCount() const;

   private:
    int dims_ = 0;
    std::array<int, 4> sizes_ = {0, 0, 0, 0};
    std::array<int, 4> strides_ = {0, 0, 0, 0};
    int bytes_per_entry_ = 0;
  };

  class Array {
   public:
    Array() = default;
    explicit Array(const Desc& desc);

    const Desc& GetDesc() const { return desc_; }
    const void* GetReadOnlyData() const { return data_.data(); }
    void* GetMutableData() { return data_.data(); }
    size_t ByteSize() const { return data_.size(); }

   private:
    Desc desc_;
    std::vector<unsigned char> data_;
  };
  using Grid = Array;

  LocalToneMappingDataV1() = default;
  LocalToneMappingDataV1(Grid grid_in, Array guide_curve_in)
      : grid(std::move(grid_in)), guide_curve(std::move(guide_curve_in)) {}

  // Writes `count` samples of the global tone map to `out`: sample i at the
  // input i / (count - 1). The map is the identity unless SetGlobalToneMap()
  // gave one; a given map of n points covers 0 to 1 evenly and is interpolated
  // linearly (a count of n copies it). A count below 2 or a null `out` is an
  // invalid argument; a status given to SetGlobalToneMapStatus() is returned
  // instead of sampling.
  Status GetGlobalToneMap(int count, float* out) const;

  void SetGlobalToneMap(std::vector<float> points) { global_tone_map_ = std::move(points); }
  void SetGlobalToneMapStatus(Status status) { global_tone_map_status_ = std::move(status); }

  Grid grid;
  Array guide_curve;

 private:
  std::vector<float> global_tone_map_;
  Status global_tone_map_status_;
};

StatusOr<std::unique_ptr<LocalToneMappingDataV1>> HeapAllocateLocalToneMappingDataV1();

}  // namespace cadmo
