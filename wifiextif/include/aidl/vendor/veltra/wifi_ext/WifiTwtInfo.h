// WifiTwtInfo: target wake time settings.
// On the wire: an int32 size (from the start of the size itself to the end of
// the last field), then the fields in the order below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/binder_ndk/parcel.h"

namespace aidl::vendor::veltra::wifi_ext {

class WifiTwtInfo {
 public:
  static const char* descriptor;

  bool enabled = false;
  int32_t wakeDurationUs = 0;
  int32_t wakeIntervalUs = 0;

  // readFromParcel()
  //
  // Reads the fields the size covers (the others keep their values) and leaves
  // the parcel positioned after the whole declared size, so a longer record of a
  // later version is skipped. A size below 4, or one that runs past the largest
  // position, gives STATUS_BAD_VALUE.
  binder_status_t readFromParcel(const AParcel* parcel);
  binder_status_t writeToParcel(AParcel* parcel) const;

  bool operator==(const WifiTwtInfo&) const = default;
  std::string toString() const;
};

}  // namespace aidl::vendor::veltra::wifi_ext
