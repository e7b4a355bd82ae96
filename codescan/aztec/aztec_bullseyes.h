// codescan/aztec/aztec_bullseyes.h
//
// linnwader::AztecBullseyes: the bullseyes of the Aztec row scan. A row hit
// joins the most recent bullseye whose box (half a module each way around
// its centre) holds the hit's centre, else it starts a bullseye of its own.
//
// Striped or finely textured images give a new bullseye for nearly every
// hit, hundreds of thousands in a camera frame, so a search of the whole
// list per hit would grow with the square of the hits. Each bullseye is
// filed instead under every cell of a coarse grid that its box touches, with
// a pixel of slack: the bullseyes whose box holds a point are all filed in
// that point's cell, and the cell's list, newest first, gives the same
// bullseye as the whole list would.
//
// Example:
//   AztecBullseyes bullseyes(image.width, image.height);
//   bullseyes.Add(centre, moduleSizeH, moduleSizeV);  // per row hit
//   for (const AztecBullseye& b : bullseyes.list()) ...
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "codescan/common/barcode.h"

namespace linnwader {

struct AztecBullseye {
  float x = 0, y = 0;  // centre, from the first hit
  float moduleSizeH = 0, moduleSizeV = 0;
  float hits = 0;
};

class AztecBullseyes {
 public:
  // The grid covers a width x height image; centres outside it go to the
  // border cells.
  AztecBullseyes(int32_t width, int32_t height)
      : columns_(std::max(width, 0) / kCell + 1),
        rows_(std::max(height, 0) / kCell + 1),
        cells_(static_cast<size_t>(columns_) * rows_) {}

  void Add(const Point& centre, float moduleSizeH, float moduleSizeV) {
    const std::vector<uint32_t>& cell =
        cells_[Index(Cell(centre.x, columns_), Cell(centre.y, rows_))];
    for (auto it = cell.rbegin(); it != cell.rend(); ++it) {
      AztecBullseye& b = list_[*it];
      if (std::abs(centre.x - b.x) <= b.moduleSizeH * 0.5f &&
          std::abs(centre.y - b.y) <= b.moduleSizeV * 0.5f) {
        b.hits += 1;
        return;
      }
    }
    const uint32_t index = static_cast<uint32_t>(list_.size());
    list_.push_back({centre.x, centre.y, moduleSizeH, moduleSizeV, 1});
    const float halfH = moduleSizeH * 0.5f + 1, halfV = moduleSizeV * 0.5f + 1;
    const int32_t right = Cell(centre.x + halfH, columns_), bottom = Cell(centre.y + halfV, rows_);
    for (int32_t r = Cell(centre.y - halfV, rows_); r <= bottom; ++r) {
      for (int32_t c = Cell(centre.x - halfH, columns_); c <= right; ++c) {
        cells_[Index(c, r)].push_back(index);
      }
    }
  }

  // In the order of their first hits.
  const std::vector<AztecBullseye>& list() const { return list_; }

 private:
  static constexpr int32_t kCell = 16;  // pixels

  // The cell of a coordinate, clamped to the grid (NaN to the first cell).
  static int32_t Cell(float v, int32_t count) {
    const float c = std::floor(v / kCell);
    if (!(c >= 0)) return 0;
    return c >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(c);
  }
  size_t Index(int32_t column, int32_t row) const {
    return static_cast<size_t>(row) * columns_ + column;
  }

  int32_t columns_, rows_;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<AztecBullseye> list_;
};

}  // namespace linnwader
