// State of a cellular data link or of a Wi-Fi call.
// Travels as its int32 value; any value read is taken as it is.
#pragma once

#include <cstdint>
#include <string>

namespace aidl::vendor::veltra::wifi_ext {

enum class LinkStatus : int32_t {
  UNKNOWN = 0,
  DISCONNECTED = 1,
  CONNECTED = 2,
};

inline std::string toString(LinkStatus value) {
  switch (value) {
    case LinkStatus::UNKNOWN: return "UNKNOWN";
    case LinkStatus::DISCONNECTED: return "DISCONNECTED";
    case LinkStatus::CONNECTED: return "CONNECTED";
    default: return std::to_string(static_cast<int32_t>(value));
  }
}

}  // namespace aidl::vendor::veltra::wifi_ext
