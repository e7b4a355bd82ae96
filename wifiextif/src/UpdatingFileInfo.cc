/*
 * Moves a name and a file descriptor through a parcel as one size-prefixed record and renders them
 * as text.
 */
#include "aidl/vendor/veltra/wifi_ext/UpdatingFileInfo.h"

#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {

const char* UpdatingFileInfo::descriptor = "vendor.veltra.wifi_ext.UpdatingFileInfo";

binder_status_t UpdatingFileInfo::readFromParcel(const AParcel* parcel) {
  return internal::readSized(parcel, name, fd);
}

binder_status_t UpdatingFileInfo::writeToParcel(AParcel* parcel) const {
  return internal::writeSized(parcel, name, fd);
}

std::string UpdatingFileInfo::toString() const {
  // Only the descriptor's number is shown, with its own prefix: name "a" and descriptor 7 give
  // "UpdatingFileInfo{name: a, fd: fd 7}".
  return internal::Describer("UpdatingFileInfo").field("name", name).field("fd", fd).done();
}

}  // namespace aidl::vendor::veltra::wifi_ext
