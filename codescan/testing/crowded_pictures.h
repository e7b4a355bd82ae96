// Crowded pictures for the tests and benchmarks of the readers' bounds:
// camera-sized grey pictures tiled with shapes that each reader takes for the
// start of a symbol, and sheets of many copies of one real symbol.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/testing/test_images.h"

namespace linnwader::testing {
namespace crowded {

using Picture = GrayImage;

inline Picture Blank(int32_t width, int32_t height, uint8_t grey = 230) {
  return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, grey)};
}

// Draws a pattern of rows of '1' (dark) and '0' modules, repeated across
// and down the picture every `tileWidth` x `tileHeight` modules, each module
// `module` pixels square.
inline Picture Tiled(int32_t width, int32_t height, const std::vector<std::string>& rows,
                     int32_t tileWidth, int32_t tileHeight, int32_t module) {
  Picture p = Blank(width, height);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t my = (y / module) % tileHeight;
    if (my >= static_cast<int32_t>(rows.size())) continue;
    const std::string& row = rows[my];
    for (int32_t x = 0; x < width; ++x) {
      const int32_t mx = (x / module) % tileWidth;
      if (mx < static_cast<int32_t>(row.size()) && row[mx] == '1') {
        p.pixels[static_cast<size_t>(y) * width + x] = 20;
      }
    }
  }
  return p;
}

// Square rings round a centre module, `rings` of them beyond it: the rows of
// a (2 rings + 1)-module square, each module dark when `dark` says so of its
// ring (0 the centre).
template <typename DarkRing>
std::vector<std::string> Rings(int32_t rings, DarkRing dark) {
  std::vector<std::string> rows;
  for (int32_t y = -rings; y <= rings; ++y) {
    std::string row;
    for (int32_t x = -rings; x <= rings; ++x) {
      row += dark(std::max(std::abs(x), std::abs(y))) ? '1' : '0';
    }
    rows.push_back(row);
  }
  return rows;
}

// QR finder patterns (7 x 7 modules, 1:1:3:1:1 both ways) one module apart.
inline Picture FinderSquares(int32_t width, int32_t height, int32_t module = 1) {
  return Tiled(width, height, Rings(3, [](int32_t ring) { return ring != 2; }), 8, 8, module);
}

// Bare PDF417 start patterns, each followed by a stop pattern, with no
// codeword between them: bands `bandRows` modules high every 40 modules
// down (40 or more: bands over the whole height).
inline Picture StartStopBands(int32_t width, int32_t height, int32_t bandRows,
                              int32_t module = 1) {
  // The start pattern, the first bar of a codeword (so that the pattern's
  // last space ends), a gap, the stop pattern and a space.
  const std::string row = std::string("11111111010101000") + "1" + "000" + "111111101000101001" + "0";
  return Tiled(width, height, std::vector<std::string>(std::min(bandRows, 40), row), 40, 40,
               module);
}

// Aztec bullseyes (a compact symbol's: dark and light rings round a dark
// centre, 11 x 11 modules, without orientation marks) two modules apart.
inline Picture BullseyeTiles(int32_t width, int32_t height, int32_t module = 1) {
  return Tiled(width, height, Rings(5, [](int32_t ring) { return ring % 2 == 0; }), 13, 13,
               module);
}

// Dark and light stripes of `period` pixels (half of it dark) across the
// direction `degrees` from the x axis: 0 vertical stripes, 90 horizontal,
// 45 diagonal.
inline Picture Stripes(int32_t width, int32_t height, double degrees, double period) {
  Picture p = Blank(width, height);
  const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      double f = std::fmod(x * c + y * s, period);
      if (f < 0) f += period;
      if (f < period / 2) p.pixels[static_cast<size_t>(y) * width + x] = 20;
    }
  }
  return p;
}

// A checkerboard of `square`-pixel squares.
inline Picture Checkerboard(int32_t width, int32_t height, int32_t square) {
  Picture p = Blank(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if ((x / square + y / square) % 2 != 0) p.pixels[static_cast<size_t>(y) * width + x] = 20;
    }
  }
  return p;
}

// Copies of `symbol` in a columns x rows grid over a light picture, each
// centred in its cell.
inline Picture Sheet(const Picture& symbol, int32_t width, int32_t height, int32_t columns,
                     int32_t rows) {
  Picture p = Blank(width, height);
  const int32_t cellWidth = width / columns, cellHeight = height / rows;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t left = c * cellWidth + (cellWidth - symbol.width) / 2;
      const int32_t top = r * cellHeight + (cellHeight - symbol.height) / 2;
      for (int32_t y = 0; y < symbol.height; ++y) {
        for (int32_t x = 0; x < symbol.width; ++x) {
          const int32_t px = left + x, py = top + y;
          if (px < 0 || py < 0 || px >= width || py >= height) continue;
          p.pixels[static_cast<size_t>(py) * width + px] =
              symbol.pixels[static_cast<size_t>(y) * symbol.width + x];
        }
      }
    }
  }
  return p;
}

}  // namespace crowded
}  // namespace linnwader::testing
