// Test inputs made by outside tools at test time: symbol images from zint and
// qrencode, converted and distorted by ImageMagick, read back as 8-bit grey.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codescan/common/barcode.h"

namespace linnwader::testing {

struct GrayImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  Luminance luminance() const { return {pixels.data(), width, height, width}; }
  uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A module matrix as `zint --dump` prints it (1 dark).
struct ModuleMatrix {
  int32_t rows = 0;
  int32_t columns = 0;
  std::vector<uint8_t> bits;
};

// Runs a shell command; its standard output, or a test failure when the
// command exits non-zero.
std::string Run(const std::string& command);
// Quotes one argument for the shell.
std::string Quote(const std::string& text);
// ImageMagick's convert.
std::string Convert();

// Reads an image file as 8-bit grey through convert, after the given
// ImageMagick operations (for example "-rotate 30").
GrayImage LoadGray(const std::string& file, const std::string& operations = "");
// Reads an image as 8-bit RGBA bytes through convert.
std::vector<uint8_t> LoadRgba(const std::string& file, int32_t* width, int32_t* height);
GrayImage ParsePgm(const std::string& bytes);

// `zint --dump` with the given arguments, cut to a square (QR symbols).
ModuleMatrix ZintDump(const std::string& arguments);
// The same with each row as the dump pads it to whole hex digits.
ModuleMatrix ZintDumpRows(const std::string& arguments);

// The bar row of a linear symbol from `zint --dump` (1 dark), first to last bar.
std::vector<uint8_t> ZintBars(const std::string& arguments);

// Writes a QR symbol made by zint (arguments without -o) or qrencode to a PNG.
void ZintPng(const std::string& arguments, const std::string& file);
void QrencodePng(const std::string& arguments, const std::string& text, const std::string& file);

}  // namespace linnwader::testing
