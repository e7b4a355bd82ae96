// The transmit-power (SAR) scenario the service reports.
// Travels as its int32 value; any value read is taken as it is.
#pragma once

#include <cstdint>
#include <string>

namespace aidl::vendor::veltra::wifi_ext {

enum class WifiSarScenario : int32_t {
  DEFAULT = 0,
  HEAD = 1,
  BODY = 2,
  HOTSPOT = 3,
};

inline std::string toString(WifiSarScenario value) {
  switch (value) {
    case WifiSarScenario::DEFAULT: return "DEFAULT";
    case WifiSarScenario::HEAD: return "HEAD";
    case WifiSarScenario::BODY: return "BODY";
    case WifiSarScenario::HOTSPOT: return "HOTSPOT";
    default: return std::to_string(static_cast<int32_t>(value));
  }
}

}  // namespace aidl::vendor::veltra::wifi_ext
