// speechfront/testing/fuzz_input.h
//
// What one input of the data-file fuzz targets stands for: after a leading 's',
// the rest as a whole file; otherwise the base file data[0] modulo their count,
// changed by each following triple (position high byte, low byte, XOR mask; the
// position taken modulo the file's size). The log is silenced on first use, so
// that refusals do not flood the run.
//
// Example:
//   static const std::vector<std::vector<uint8_t>> bases = BaseFiles();
//   std::vector<uint8_t> bytes = speech_fendle::testing::FuzzedFile(data, size, bases);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/log/log.h"

namespace speech_fendle::testing {

inline std::vector<uint8_t> FuzzedFile(const uint8_t* data, size_t size,
                                       const std::vector<std::vector<uint8_t>>& bases) {
  static const bool quiet = (platform::log::SetSink([](auto, auto, auto) {}), true);
  (void)quiet;
  if (size == 0) return {};
  if (data[0] == 's') return std::vector<uint8_t>(data + 1, data + size);
  std::vector<uint8_t> bytes = bases[data[0] % bases.size()];
  if (bytes.empty()) return bytes;
  for (size_t i = 1; i + 2 < size; i += 3) {
    bytes[((data[i] << 8) | data[i + 1]) % bytes.size()] ^= data[i + 2];
  }
  return bytes;
}

}  // namespace speech_fendle::testing
