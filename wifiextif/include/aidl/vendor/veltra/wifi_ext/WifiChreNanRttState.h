// Whether ranging for the context hub is enabled.
// Travels as its int32 value; any value read is taken as it is.
#pragma once

#include <cstdint>
#include <string>

namespace aidl::vendor::veltra::wifi_ext {

enum class WifiChreNanRttState : int32_t {
  DISABLED = 0,
  ENABLED = 1,
};

inline std::string toString(WifiChreNanRttState value) {
  switch (value) {
    case WifiChreNanRttState::DISABLED: return "DISABLED";
    case WifiChreNanRttState::ENABLED: return "ENABLED";
    default: return std::to_string(static_cast<int32_t>(value));
  }
}

}  // namespace aidl::vendor::veltra::wifi_ext
