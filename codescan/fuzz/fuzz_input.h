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

// Recognition on a picture of up to 4032 x 3024 grown from a small input: a
// tile of the input's pixels repeated over the whole picture, so that a few
// bytes make crowded pictures (finder-like squares, bands of start and stop
// patterns, rows of bullseyes) of a camera frame's size. Bytes: width and
// height (two each, taken modulo 4032 and 3024), tile width and height
// (1 ... 64), the formats (0: all; else one format bit by its index), a mode
// (bit 0: tile pixels made black or white; bit 1: every other tile row
// mirrored; bit 2: each tile's pixels shifted by its index, so that tiles
// differ), then the tile's pixels, repeated as needed.
inline void GrownImage(Input in) {
  const int32_t width = 1 + ((in.Byte() << 8) | in.Byte()) % 4032;
  const int32_t height = 1 + ((in.Byte() << 8) | in.Byte()) % 3024;
  const int32_t tileWidth = 1 + in.Byte() % 64, tileHeight = 1 + in.Byte() % 64;
  const uint8_t format = in.Byte();
  const uint8_t mode = in.Byte();
  if (in.empty()) return;
  std::vector<uint8_t> tile(static_cast<size_t>(tileWidth) * tileHeight);
  const size_t start = in.pos;
  for (size_t i = 0; i < tile.size(); ++i) {
    const uint8_t v = in.data[start + i % (in.size - start)];
    tile[i] = (mode & 1) != 0 ? (v & 0x80 ? 0 : 255) : v;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t tileRow = y / tileHeight, ty = y % tileHeight;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t tileColumn = x / tileWidth;
      int32_t tx = x % tileWidth;
      if ((mode & 2) != 0 && tileRow % 2 == 1) tx = tileWidth - 1 - tx;
      uint8_t v = tile[static_cast<size_t>(ty) * tileWidth + tx];
      if ((mode & 4) != 0) v = static_cast<uint8_t>(v + tileRow * 7 + tileColumn * 13);
      pixels[static_cast<size_t>(y) * width + x] = v;
    }
  }
  // 0 selects every reader; 1 ... 16 one format bit each (the token code among them).
  const int32_t bit = format % 17;
  RecognitionOptions options;
  options.barcodeFormats = bit == 0 ? 0 : int32_t{1} << (bit - 1);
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
