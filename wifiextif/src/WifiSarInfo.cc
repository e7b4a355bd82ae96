/*
 * Carries the inputs of a SAR decision through a parcel as one size-prefixed record and renders
 * them as text. Reading and writing list the same members in the same order, which is what keeps
 * the two sides in step.
 */
#include "aidl/vendor/veltra/wifi_ext/WifiSarInfo.h"

#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {

const char* WifiSarInfo::descriptor = "vendor.veltra.wifi_ext.WifiSarInfo";

binder_status_t WifiSarInfo::readFromParcel(const AParcel* parcel) {
  // A declared size of 4 covers only the size itself, so no member is changed; a size beyond the
  // last member read here has its extra bytes skipped.
  return internal::readSized(parcel, sarScenario, headProximity, bodyProximity, hotspotState, voiceCallState,
                             cellularDataState, cellularBand, nrBand, bluetoothState, wifiBand, wifiChannel,
                             antennaMask, powerBackoffDb);
}

binder_status_t WifiSarInfo::writeToParcel(AParcel* parcel) const {
  // A new member belongs at the end of both lists, so that existing ones keep their positions.
  return internal::writeSized(parcel, sarScenario, headProximity, bodyProximity, hotspotState, voiceCallState,
                              cellularDataState, cellularBand, nrBand, bluetoothState, wifiBand, wifiChannel,
                              antennaMask, powerBackoffDb);
}

std::string WifiSarInfo::toString() const {
  return internal::Describer("WifiSarInfo")
      .field("sarScenario", sarScenario)
      .field("headProximity", headProximity)
      .field("bodyProximity", bodyProximity)
      .field("hotspotState", hotspotState)
      .field("voiceCallState", voiceCallState)
      .field("cellularDataState", cellularDataState)
      .field("cellularBand", cellularBand)
      .field("nrBand", nrBand)
      .field("bluetoothState", bluetoothState)
      .field("wifiBand", wifiBand)
      .field("wifiChannel", wifiChannel)
      .field("antennaMask", antennaMask)
      .field("powerBackoffDb", powerBackoffDb)
      .done();
}

}  // namespace aidl::vendor::veltra::wifi_ext
