// Progressive JPEG pictures with many scans. The input is a repeat count (its
// first two bytes, big-endian) and a JPEG: the JPEG's last scan (its last SOS
// marker up to the end of the picture) is written that many times more before
// the decode, so that pictures of thousands of validly coded scans are one
// mutation away. Each scan passes over the whole picture, so a decoder
// without a bound on scans shows here as a timeout (see the target's limits).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/toolkit/images/decoders.h"

namespace {

// As much as the toolkit's HTTP client lets a picture have.
constexpr size_t kMostBytes = size_t(16) << 20;

// The position of the last `a b` pair in bytes [from, to), or `to`.
size_t LastPair(std::span<const uint8_t> bytes, size_t from, size_t to, uint8_t a, uint8_t b) {
  for (size_t i = to; i >= from + 2; --i) {
    if (bytes[i - 2] == a && bytes[i - 1] == b) return i - 2;
  }
  return to;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Pictures of a megapixel at most keep a run fast; each scan of one costs
  // as it would at any size.
  toolkit::SetDecodeLimits({.maxSide = 2048, .maxPixels = 1 << 20});
  const size_t repeats = (size_t(data[0]) << 8) | data[1];
  const std::span<const uint8_t> jpeg(data + 2, size - 2);
  const size_t lastScan = LastPair(jpeg, 0, jpeg.size(), 0xFF, 0xDA);
  const size_t end = lastScan < jpeg.size() ? LastPair(jpeg, lastScan, jpeg.size(), 0xFF, 0xD9) : jpeg.size();
  const std::span<const uint8_t> scan = jpeg.subspan(lastScan, end - lastScan);
  std::vector<uint8_t> picture(jpeg.begin(), jpeg.begin() + end);
  const size_t fit = scan.empty() ? 0 : std::min(repeats, kMostBytes / scan.size());
  picture.reserve(jpeg.size() + fit * scan.size());
  for (size_t i = 0; i < fit; ++i) picture.insert(picture.end(), scan.begin(), scan.end());
  picture.insert(picture.end(), jpeg.begin() + end, jpeg.end());
  try {
    toolkit::DecodeImage(picture, repeats % 3 == 0 ? std::optional<int>(64) : std::nullopt);
  } catch (const toolkit::ImageDecodeException&) {
  }
  return 0;
}
