// Byte reader and random-image recognition shared by the matrix readers'
// fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codescan/driver/linnwader.h"

namespace linnwader::fuzz {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  bool empty() const { return pos >= size; }
  // Bit i of what is left, repeated as needed (0 when nothing is left).
  uint8_t Bit(size_t i) const {
    if (pos >= size) return 0;
    const size_t bit = i % ((size - pos) * 8);
    return (data[pos + bit / 8] >> (7 - bit % 8)) & 1;
  }
};

// Recognition of the given formats on an image of the input's size and
// pixels (two bytes of size, then pixels repeated as needed).
inline void RandomImage(Input in, int32_t formats) {
  const int32_t width = in.Byte() + 1, height = in.Byte() + 1;
  if (in.empty()) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  const size_t start = in.pos;
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = in.data[start + i % (in.size - start)];
  RecognitionOptions options;
  options.barcodeFormats = formats;
  std::vector<Barcode> results;
  Linnwader::Recognize({pixels.data(), width, height, width}, options, &results);
}

// An image of `modules` (1 dark, row-major, columns x rows), each module
// `scale` pixels, inside a light margin, recognised for the given formats.
inline void ModuleImage(const std::vector<uint8_t>& modules, int32_t columns, int32_t rows,
                        int32_t scale, int32_t formats) {
  const int32_t margin = 2 * scale + 4;
  const int32_t width = columns * scale + 2 * margin, height = rows * scale + 2 * margin;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      if (!modules[static_cast<size_t>(r) * columns + c]) continue;
      for (int32_t y = 0; y < scale; ++y) {
        for (int32_t x = 0; x < scale; ++x) {
          pixels[static_cast<size_t>(margin + r * scale + y) * width + margin + c * scale + x] = 0;
        }
      }
    }
  }
  RecognitionOptions options;
  options.barcodeFormats = formats;
  std::vector<Barcode> results;
  Linnwader::Recognize({pixels.data(), width, height, width}, options, &results);
}

}  // namespace linnwader::fuzz
