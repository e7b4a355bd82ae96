// The token code reader on three kinds of input, picked by the first byte:
//  0: random header and body bit arrays (of any length up to the sampled
//     sizes and a little beyond) into TokenDecoder::Decode;
//  1: random images into a token-only recognition;
//  2: three or four finder patterns at positions from the input over random
//     dots, so that every triple reaches the detector and the decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codescan/fuzz/fuzz_input.h"
#include "codescan/token/token_reader.h"

namespace {

using linnwader::fuzz::Input;

linnwader::BitArray Bits(Input* in, int32_t size) {
  linnwader::BitArray bits;
  bits.size = size;
  bits.words.assign((size + 63) / 64, 0);
  for (int32_t i = 0; i < size; ++i) {
    if (in->Bit(static_cast<size_t>(i))) bits.words[i / 64] |= uint64_t{1} << (i % 64);
  }
  in->pos += std::min<size_t>((size + 7) / 8, in->size - std::min(in->pos, in->size));
  return bits;
}

void Arrays(Input in) {
  const int32_t headerSize = in.Byte() % 32, bodySize = (in.Byte() << 8 | in.Byte()) % 320;
  const linnwader::BitArray header = Bits(&in, headerSize);
  const linnwader::BitArray body = Bits(&in, bodySize);
  linnwader::Candidate candidate;
  linnwader::TokenDecoder::Decode(header, body, &candidate);
}

void Patterns(Input in) {
  const int32_t width = 64 + in.Byte(), height = 64 + in.Byte(), module = 1 + in.Byte() % 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
  auto fill = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = 0;
  };
  const int32_t count = 3 + in.Byte() % 2;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t cx = in.Byte() * width / 256, cy = in.Byte() * height / 256;
    for (int32_t dy = -7 * module / 2; dy <= 7 * module / 2; ++dy) {
      for (int32_t dx = -7 * module / 2; dx <= 7 * module / 2; ++dx) {
        const int32_t d = std::max(std::abs(dx), std::abs(dy)) * 2 / module;
        if (d <= 2 || (d >= 5 && d <= 7)) fill(cx + dx, cy + dy);
      }
    }
  }
  for (size_t i = 0; !in.empty() && i < 400; ++i) {
    const int32_t x = in.Byte() * width / 256, y = in.Byte() * height / 256;
    for (int32_t k = 0; k < module * module; ++k) fill(x + k % module, y + k / module);
  }
  linnwader::RecognitionOptions options;
  options.barcodeFormats = linnwader::kFormatTokenCode;
  std::vector<linnwader::Barcode> results;
  linnwader::Linnwader::Recognize({pixels.data(), width, height, width}, options, &results);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Input in{data + 1, size - 1};
  switch (data[0] % 3) {
    case 0: Arrays(in); break;
    case 1: linnwader::fuzz::RandomImage(in, linnwader::kFormatTokenCode); break;
    default: Patterns(in); break;
  }
  return 0;
}
