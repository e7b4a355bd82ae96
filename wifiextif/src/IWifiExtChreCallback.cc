// IWifiExtChreCallback: its binder class, proxy, stub and default implementation.
#include "aidl/vendor/veltra/wifi_ext/IWifiExtChreCallback.h"

#include "aidl/vendor/veltra/wifi_ext/BnWifiExtChreCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtChreCallback.h"
#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {
namespace {

using ChreCallback = IWifiExtChreCallback;

binder_status_t onChreCallbackTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  std::shared_ptr<BnWifiExtChreCallback> owner =
      std::static_pointer_cast<BnWifiExtChreCallback>(::ndk::ICInterface::asInterface(binder));
  switch (code) {
    case ChreCallback::TRANSACTION_onChreNanRttStateChanged:
      return internal::stubCall<ChreCallback>(owner.get(), &ChreCallback::onChreNanRttStateChanged, in, out, true);
    default: return internal::answerMeta<ChreCallback>(code, out);
  }
}

AIBinder_Class* const gChreCallbackClass =
    ::ndk::ICInterface::defineClass(ChreCallback::descriptor, onChreCallbackTransact);

internal::DefaultImpl<ChreCallback> gChreCallbackDefault;

}  // namespace

const char* IWifiExtChreCallback::descriptor = "vendor.veltra.wifi_ext.IWifiExtChreCallback";

WIFI_EXT_DEFINE_COMMON(IWifiExtChreCallback, BpWifiExtChreCallback, BnWifiExtChreCallback, IWifiExtChreCallbackDefault,
                       gChreCallbackClass, gChreCallbackDefault)

::ndk::ScopedAStatus BpWifiExtChreCallback::onChreNanRttStateChanged(WifiChreNanRttState in_state) {
  return internal::proxyCall(asBinder(), TRANSACTION_onChreNanRttStateChanged, FLAGS_ONEWAY,
                             &ChreCallback::getDefaultImpl, &ChreCallback::onChreNanRttStateChanged,
                             internal::kNoResult, nullptr, in_state);
}

::ndk::ScopedAStatus IWifiExtChreCallbackDefault::onChreNanRttStateChanged(WifiChreNanRttState) {
  return internal::unknownTransaction();
}

}  // namespace aidl::vendor::veltra::wifi_ext
