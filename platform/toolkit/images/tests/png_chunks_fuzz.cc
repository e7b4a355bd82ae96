// PNG pictures with ancillary chunks, compressed text among them. The input is
// a list of chunks, each a type (four bytes), a repeat count and a data
// length (two bytes each, big-endian) and the data; the target writes the
// signature and each chunk one time more than its repeat count, with its
// length and CRC, so that every chunk reaches the PNG library's handling of
// its type instead of failing its CRC, and a picture after hundreds of
// compressed text chunks is one mutation away. A decoder that inflates and
// keeps their text shows here as an out-of-memory report (see the target's
// limits).
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/toolkit/images/decoders.h"

namespace {

// A quarter of what the toolkit's HTTP client lets a picture have: room for
// some 500 compressed text chunks of 8 MB each, and quick enough a run.
constexpr size_t kMostBytes = size_t(4) << 20;

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of a megapixel at most keep a run fast; the chunks cost as they
  // would before any picture.
  toolkit::SetDecodeLimits({.maxSide = 2048, .maxPixels = 1 << 20});
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  size_t at = 0;
  while (size - at >= 8) {
    const uint8_t* type = data + at;
    const size_t repeats = (size_t(data[at + 4]) << 8) | data[at + 5];
    const size_t length = std::min((size_t(data[at + 6]) << 8) | data[at + 7], size - at - 8);
    const uint8_t* body = data + at + 8;
    at += 8 + length;
    uLong crc = crc32(0, type, 4);
    crc = crc32(crc, body, uInt(length));
    for (size_t i = 0; i <= repeats && png.size() + 12 + length <= kMostBytes; ++i) {
      Put32(png, uint32_t(length));
      png.insert(png.end(), type, type + 4);
      png.insert(png.end(), body, body + length);
      Put32(png, uint32_t(crc));
    }
  }
  try {
    toolkit::DecodeImage(std::span<const uint8_t>(png), size % 3 == 0 ? std::optional<int>(7) : std::nullopt);
  } catch (const toolkit::ImageDecodeException&) {
  }
  return 0;
}
