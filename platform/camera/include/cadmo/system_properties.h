// cadmo/system_properties.h
//
// Typed reads of system properties. A read fails with not-found when the property
// is unset and with invalid-argument when its text is not of the asked type;
// callers then use their default.
//
// Example:
//   auto v = cadmo::SystemProperties::GetInstance().GetAs<bool>("vendor.camera.debug.x");
//   bool on = v.ok() && *v;
#pragma once

#include <cstdint>
#include <string_view>

#include "cadmo/status.h"

namespace cadmo {

class SystemProperties {
 public:
  static SystemProperties& GetInstance();

  template <typename T>
  StatusOr<T> GetAs(std::string_view name) const;
};

template <>
StatusOr<bool> SystemProperties::GetAs<bool>(std::string_view name) const;
template <>
StatusOr<int> SystemProperties::GetAs<int>(std::string_view name) const;
template <>
StatusOr<int64_t> SystemProperties::GetAs<int64_t>(std::string_view name) const;

}  // namespace cadmo
