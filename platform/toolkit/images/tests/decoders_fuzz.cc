#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/toolkit/images/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small limits keep each run fast; the checks are the same at any limit.
  toolkit::SetDecodeLimits({.maxSide = 2048, .maxPixels = 1 << 20});
  try {
    toolkit::DecodeImage(std::span<const uint8_t>(data, size), size % 3 == 0 ? std::optional<int>(7) : std::nullopt);
  } catch (const toolkit::ImageDecodeException&) {
  }
  return 0;
}
