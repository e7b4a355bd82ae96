// WifiSarInfo: the transmit-power (SAR) inputs of the device, thirteen int32 values.
// On the wire: an int32 size (from the start of the size itself to the end of
// the last field), then the fields in the order below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/binder_ndk/parcel.h"

namespace aidl::vendor::veltra::wifi_ext {

class WifiSarInfo {
 public:
  static const char* descriptor;

  int32_t sarScenario = 0;
  int32_t headProximity = 0;
  int32_t bodyProximity = 0;
  int32_t hotspotState = 0;
  int32_t voiceCallState = 0;
  int32_t cellularDataState = 0;
  int32_t cellularBand = 0;
  int32_t nrBand = 0;
  int32_t bluetoothState = 0;
  int32_t wifiBand = 0;
  int32_t wifiChannel = 0;
  int32_t antennaMask = 0;
  int32_t powerBackoffDb = 0;

  // readFromParcel()
  //
  // Reads the fields the size covers (the others keep their values) and leaves
  // the parcel positioned after the whole declared size, so a longer record of a
  // later version is skipped. A size below 4, or one that runs past the largest
  // position, gives STATUS_BAD_VALUE.
  binder_status_t readFromParcel(const AParcel* parcel);
  binder_status_t writeToParcel(AParcel* parcel) const;

  bool operator==(const WifiSarInfo&) const = default;
  std::string toString() const;
};

}  // namespace aidl::vendor::veltra::wifi_ext
