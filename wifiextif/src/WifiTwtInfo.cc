/*
 * Carries TWT settings through a parcel as one size-prefixed record and renders them as text.
 */
#include "aidl/vendor/veltra/wifi_ext/WifiTwtInfo.h"

#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {

const char* WifiTwtInfo::descriptor = "vendor.veltra.wifi_ext.WifiTwtInfo";

binder_status_t WifiTwtInfo::readFromParcel(const AParcel* parcel) {
  return internal::readSized(parcel, enabled, wakeDurationUs, wakeIntervalUs);
}

binder_status_t WifiTwtInfo::writeToParcel(AParcel* parcel) const {
  // If a field fails to write, the size stays at its placeholder 0, which readSized would reject
  // as below 4.
  return internal::writeSized(parcel, enabled, wakeDurationUs, wakeIntervalUs);
}

std::string WifiTwtInfo::toString() const {
  return internal::Describer("WifiTwtInfo")
      .field("enabled", enabled)
      .field("wakeDurationUs", wakeDurationUs)
      .field("wakeIntervalUs", wakeIntervalUs)
      .done();
}

}  // namespace aidl::vendor::veltra::wifi_ext
