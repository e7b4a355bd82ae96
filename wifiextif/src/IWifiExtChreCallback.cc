// IWifiExtChreCallback: its binder class, proxy, stub and default implementation.
#include "aidl/vendor/veltra/wifi_ext/IWifiExtChreCallback.h"

#include "aidl/vendor/veltra/wifi_ext/BnWifiExtChreCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtChreCallback.h"
#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {
namespace {

using Interface = IWifiExtChreCallback;

binder_status_t onTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  // Held for the whole dispatch, since stubCall gets only the raw pointer and calls the
  // implementation through it.
  std::shared_ptr<BnWifiExtChreCallback> owner =
      std::static_pointer_cast<BnWifiExtChreCallback>(::ndk::ICInterface::asInterface(binder));
  switch (code) {
    case Interface::TRANSACTION_onChreNanRttStateChanged:
      // The final true must agree with FLAGS_ONEWAY in the proxy below: the implementation's
      // status is dropped and nothing is written to out.
      return internal::stubCall<Interface>(owner.get(), &Interface::onChreNanRttStateChanged, in, out, true);
    default: return internal::answerMeta<Interface>(code, out);
  }
}

// Runs during static initialisation; descriptor, though defined further down, is set from a
// literal and so is ready before it.
AIBinder_Class* const gClass = ::ndk::ICInterface::defineClass(Interface::descriptor, onTransact);

internal::DefaultImpl<Interface> gDefault;

}  // namespace

const char* IWifiExtChreCallback::descriptor = "vendor.veltra.wifi_ext.IWifiExtChreCallback";

// The expansion names gClass and gDefault, so it has to follow both.
WIFI_EXT_DEFINE_COMMON(IWifiExtChreCallback, BpWifiExtChreCallback, BnWifiExtChreCallback, IWifiExtChreCallbackDefault)

::ndk::ScopedAStatus BpWifiExtChreCallback::onChreNanRttStateChanged(WifiChreNanRttState in_state) {
  // Unless the fallback answers, an OK status tells only that the transaction was sent, not that
  // the handler succeeded.
  return internal::proxyCall(asBinder(), TRANSACTION_onChreNanRttStateChanged, FLAGS_ONEWAY, &Interface::getDefaultImpl,
                             &Interface::onChreNanRttStateChanged, internal::kNoResult, nullptr, in_state);
}

::ndk::ScopedAStatus IWifiExtChreCallbackDefault::onChreNanRttStateChanged(WifiChreNanRttState) {
  return internal::unknownTransaction();
}

}  // namespace aidl::vendor::veltra::wifi_ext
