/*
 * Reads, writes and prints a DscpRange, passing its three fields to shared helpers in one order.
 */
#include "aidl/vendor/veltra/wifi_ext/DscpRange.h"

#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {

const char* DscpRange::descriptor = "vendor.veltra.wifi_ext.DscpRange";

// Must list the fields as writeToParcel() does: they carry no names on the wire, so a swap would
// exchange their values.
binder_status_t DscpRange::readFromParcel(const AParcel* parcel) {
  return internal::readSized(parcel, start, end, accessCategory);
}

binder_status_t DscpRange::writeToParcel(AParcel* parcel) const {
  return internal::writeSized(parcel, start, end, accessCategory);
}

std::string DscpRange::toString() const {
  return internal::Describer("DscpRange")
      .field("start", start)
      .field("end", end)
      .field("accessCategory", accessCategory)
      .done();
}

}  // namespace aidl::vendor::veltra::wifi_ext
