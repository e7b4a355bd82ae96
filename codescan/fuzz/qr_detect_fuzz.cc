// Random images into recognition with the QR reader: two bytes give the size
// (up to 255 x 255, so tiny and one-pixel images come up), the rest fill the
// pixels, repeated as needed; the third byte also picks the stride padding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codescan/driver/linnwader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t width = data[0], height = data[1], padding = data[2] % 5;
  const int32_t stride = width + padding;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height + 1);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[3 + i % (size - 3)];
  linnwader::RecognitionOptions options;
  options.barcodeFormats = data[2] & 0x80 ? linnwader::kFormatQrCode : 0;
  options.enableQrAlignmentGrid = (data[2] & 0x40) != 0;
  std::vector<linnwader::Barcode> results;
  linnwader::Linnwader::Recognize({pixels.data(), width, height, stride}, options, &results);
  return 0;
}
