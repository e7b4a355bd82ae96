// Byte strings for exact parcel layouts in the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binder_ndk/parcel.h"

namespace wifiextif::testing {

using Bytes = std::vector<uint8_t>;

// Little-endian int32, as the parcel writes it.
inline Bytes I32(int32_t value) {
  const auto raw = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw >> 16),
          static_cast<uint8_t>(raw >> 24)};
}

inline Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

inline Bytes Chars(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The parcel's bytes from `from` to its end.
inline Bytes Contents(const AParcel* parcel, int32_t from = 0) {
  const uint8_t* data = AParcel_getData(parcel);
  return Bytes(data + from, data + AParcel_getDataSize(parcel));
}

}  // namespace wifiextif::testing
