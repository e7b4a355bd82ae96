// ispture/translators/testing/tone_mapping_grids.h
//
// Tone-mapping data built in a test:
//  - GridShape: sizes W, H, D, C, strides in entries (interleaved channels by
//    default: stride0 2, stride1 2W, stride2 2WH, stride3 1) and entry size;
//  - MakeGrid(shape, value): a grid whose entry (x, y, z, c) is
//    FloatToHalf(value(x, y, z, c));
//  - MakeData(grid, curve): the grid with a guide curve of those floats.
//
// Example:
//   auto grid = MakeGrid(GridShape{}, [](int, int, int, int c) { return c == 0 ? 1.0f : 0.0f; });
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cadmo/local_tone_mapping_data.h"
#include "ispture/translators/half_float.h"

namespace cadmo::translators::testing {

struct GridShape {
  int width = 16, height = 12, depth = 8, channels = 2;
  // Negative: the interleaved default.
  std::array<int, 4> strides = {-1, -1, -1, -1};
  int bytes_per_entry = 2;

  LocalToneMappingDataV1::Desc Desc() const {
    std::array<int, 4> s = strides;
    if (s[0] < 0) s = {channels, channels * width, channels * width * height, 1};
    return LocalToneMappingDataV1::Desc(4, {width, height, depth, channels}, s, bytes_per_entry);
  }
};

using GridValue = std::function<float(int x, int y, int z, int c)>;

inline LocalToneMappingDataV1::Grid MakeGrid(const GridShape& shape, const GridValue& value) {
  LocalToneMappingDataV1::Grid grid(shape.Desc());
  if (shape.bytes_per_entry != 2) return grid;
  const auto& d = grid.GetDesc();
  auto* halves = static_cast<uint16_t*>(grid.GetMutableData());
  for (int x = 0; x < shape.width; ++x) {
    for (int y = 0; y < shape.height; ++y) {
      for (int z = 0; z < shape.depth; ++z) {
        for (int c = 0; c < shape.channels; ++c) {
          const auto at = static_cast<size_t>(x * d.GetStride(0) + y * d.GetStride(1) + z * d.GetStride(2) +
                                              c * d.GetStride(3));
          halves[at] = translators::FloatToHalf(value(x, y, z, c));
        }
      }
    }
  }
  return grid;
}

// Slope s and bias b in every cell and bin.
inline LocalToneMappingDataV1::Grid FlatGrid(const GridShape& shape, float s, float b) {
  return MakeGrid(shape, [=](int, int, int, int c) { return c == 0 ? s : b; });
}

inline LocalToneMappingDataV1::Array MakeCurve(const std::vector<float>& points, int bytes_per_entry = 4) {
  LocalToneMappingDataV1::Array curve(LocalToneMappingDataV1::Desc(
      1, {static_cast<int>(points.size()), 1, 1, 1}, {1, 0, 0, 0}, bytes_per_entry));
  if (bytes_per_entry == 4 && !points.empty()) {
    std::memcpy(curve.GetMutableData(), points.data(), points.size() * sizeof(float));
  }
  return curve;
}

inline std::vector<float> IdentityCurve(int n = 128) {
  std::vector<float> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = static_cast<float>(i) / static_cast<float>(n - 1);
  return p;
}

inline std::unique_ptr<LocalToneMappingDataV1> MakeData(LocalToneMappingDataV1::Grid grid,
                                                        const std::vector<float>& curve = IdentityCurve()) {
  return std::make_unique<LocalToneMappingDataV1>(std::move(grid), MakeCurve(curve));
}

}  // namespace cadmo::translators::testing
