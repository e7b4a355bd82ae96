// How strongly Wi-Fi throttles itself for the device's temperature.
// Travels as its int32 value; any value read is taken as it is.
#pragma once

#include <cstdint>
#include <string>

namespace aidl::vendor::veltra::wifi_ext {

enum class WifiThermalMitigationMode : int32_t {
  NONE = 0,
  LIGHT = 1,
  MODERATE = 2,
  SEVERE = 3,
  CRITICAL = 4,
  EMERGENCY = 5,
};

inline std::string toString(WifiThermalMitigationMode value) {
  switch (value) {
    case WifiThermalMitigationMode::NONE: return "NONE";
    case WifiThermalMitigationMode::LIGHT: return "LIGHT";
    case WifiThermalMitigationMode::MODERATE: return "MODERATE";
    case WifiThermalMitigationMode::SEVERE: return "SEVERE";
    case WifiThermalMitigationMode::CRITICAL: return "CRITICAL";
    case WifiThermalMitigationMode::EMERGENCY: return "EMERGENCY";
    default: return std::to_string(static_cast<int32_t>(value));
  }
}

}  // namespace aidl::vendor::veltra::wifi_ext
