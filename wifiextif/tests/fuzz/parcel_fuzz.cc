// Peer bytes through every reader of the package: the five parcelables, the
// parcelable arrays, and the stub's dispatch of each call of IWifiExt.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "aidl/vendor/veltra/wifi_ext/IWifiExt.h"
#include "wifiextif/testing/test_service.h"

namespace {

using namespace aidl::vendor::veltra::wifi_ext;

template <typename T>
void Read(AParcel* parcel) {
  AParcel_setDataPosition(parcel, 0);
  T value;
  ::ndk::AParcel_readData(parcel, &value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AParcel* parcel = AParcel_create();
  AParcel_unmarshal(parcel, data, size);
  Read<DscpRange>(parcel);
  Read<UpdatingFileInfo>(parcel);
  Read<WifiLoggingInfo>(parcel);
  Read<WifiSarInfo>(parcel);
  Read<WifiTwtInfo>(parcel);
  Read<std::vector<DscpRange>>(parcel);
  Read<std::vector<UpdatingFileInfo>>(parcel);
  AParcel_delete(parcel);

  // The first byte picks the call; the rest, in int32 steps, is its request.
  static auto service = ::ndk::SharedRefBase::make<wifiextif::testing::RecordingWifiExt>();
  ::ndk::SpAIBinder binder = service->asBinder();
  if (size == 0) return 0;
  const transaction_code_t code = data[0] < 20 ? data[0] : 0xFFFFFF - (data[0] & 1);
  AParcel* in = nullptr;
  if (AIBinder_prepareTransaction(binder.get(), &in) != STATUS_OK) return 0;
  for (size_t i = 1; i + 4 <= size; i += 4) {
    AParcel_writeInt32(in, static_cast<int32_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16 |
                                                static_cast<uint32_t>(data[i + 3]) << 24));
  }
  AParcel* out = nullptr;
  AIBinder_transact(binder.get(), code, &in, &out, FLAG_PRIVATE_VENDOR);
  AParcel_delete(out);
  service->TakeLog();
  return 0;
}
