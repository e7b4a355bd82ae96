// The PDF417 reader on three kinds of input, picked by the first byte:
//  0: codeword arrays and erasure lists into Pdf417Decoder::DecodeCodewords
//     (values up to 1023, so some lie outside the field);
//  1: random images (two bytes of size, then pixels repeated as needed) into
//     a PDF417-only recognition, both passes;
//  2: symbols drawn from the symbol table with codewords, indicators, size and
//     shear from the input, so that the scan and the matrix see real rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codescan/driver/candidates.h"
#include "codescan/driver/linnwader.h"
#include "codescan/fuzz/fuzz_input.h"
#include "codescan/pdf417/pdf417_decoder.h"
#include "codescan/pdf417/pdf417_tables.h"

namespace {

using linnwader::pdf417::ElementWidth;
using linnwader::pdf417::kCodewordPatterns;

using linnwader::fuzz::Input;

void Recognize(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  linnwader::RecognitionOptions options;
  options.barcodeFormats = linnwader::kFormatPdf417;
  std::vector<linnwader::Barcode> results;
  linnwader::Linnwader::Recognize({pixels.data(), width, height, width}, options, &results);
}

void Codewords(Input in) {
  const int32_t ecLevel = in.Byte() % 10;
  const int32_t count = in.Byte() * 4 + in.Byte() % 4;
  std::vector<int32_t> codewords;
  while (static_cast<int32_t>(codewords.size()) < count && !in.empty()) {
    codewords.push_back(((in.Byte() << 8) | in.Byte()) % 1024);
  }
  std::vector<int32_t> erasures;
  while (!in.empty()) erasures.push_back(in.Byte());
  linnwader::Candidate candidate;
  linnwader::Pdf417Decoder::DecodeCodewords(&codewords, erasures, ecLevel, nullptr, &candidate);
}

void DrawnSymbol(Input in) {
  const int32_t columns = 1 + in.Byte() % 6, rows = 3 + in.Byte() % 16;
  const int32_t shear = in.Byte() % 3, rowHeight = 4 + in.Byte() % 4;
  constexpr int32_t kModule = 2, kMargin = 12;
  const int32_t modules = 17 * (columns + 4) + 1;
  const int32_t width = modules * kModule + 2 * kMargin + shear * rows;
  const int32_t height = rows * rowHeight + 2 * kMargin;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
  auto bars = [&](int32_t y0, int32_t x, uint32_t pattern, int32_t bits) {
    for (int32_t b = bits - 1; b >= 0; --b, x += kModule) {
      if (((pattern >> b) & 1) == 0) continue;
      for (int32_t y = y0; y < y0 + rowHeight; ++y) {
        for (int32_t k = 0; k < kModule; ++k) pixels[static_cast<size_t>(y) * width + x + k] = 0;
      }
    }
  };
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t y0 = kMargin + r * rowHeight;
    int32_t x = kMargin + shear * r;
    bars(y0, x, 0b11111111010101000, 17);
    x += 17 * kModule;
    for (int32_t c = 0; c < columns + 2; ++c, x += 17 * kModule) {
      const int32_t value = ((in.Byte() << 8) | in.Byte()) % 929;
      bars(y0, x, kCodewordPatterns[(r % 3) * 929 + value].pattern, 17);
    }
    bars(y0, x, 0b111111101000101001, 18);
  }
  Recognize(pixels, width, height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Input in{data + 1, size - 1};
  switch (data[0] % 3) {
    case 0:
      Codewords(in);
      break;
    case 1:
      linnwader::fuzz::RandomImage(in, linnwader::kFormatPdf417);
      break;
    default:
      DrawnSymbol(in);
      break;
  }
  return 0;
}
