/*
 * Carries logging settings through a parcel as one size-prefixed record and renders them as text.
 */
#include "aidl/vendor/veltra/wifi_ext/WifiLoggingInfo.h"

#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {

const char* WifiLoggingInfo::descriptor = "vendor.veltra.wifi_ext.WifiLoggingInfo";

binder_status_t WifiLoggingInfo::readFromParcel(const AParcel* parcel) {
  // The order must match writeToParcel, because the parcel holds no field names; a record that
  // ends early leaves the remaining members at their previous values.
  return internal::readSized(parcel, loggingMode, maxFileSizeKb, outputPath, verbose);
}

binder_status_t WifiLoggingInfo::writeToParcel(AParcel* parcel) const {
  return internal::writeSized(parcel, loggingMode, maxFileSizeKb, outputPath, verbose);
}

std::string WifiLoggingInfo::toString() const {
  return internal::Describer("WifiLoggingInfo")
      .field("loggingMode", loggingMode)
      .field("maxFileSizeKb", maxFileSizeKb)
      .field("outputPath", outputPath)
      .field("verbose", verbose)
      .done();
}

}  // namespace aidl::vendor::veltra::wifi_ext
