// IWifiExtEventCallback: its binder class, proxy, stub and default implementation.
#include "aidl/vendor/veltra/wifi_ext/IWifiExtEventCallback.h"

#include "aidl/vendor/veltra/wifi_ext/BnWifiExtEventCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtEventCallback.h"
#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {
namespace {

using Interface = IWifiExtEventCallback;

binder_status_t onTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  std::shared_ptr<BnWifiExtEventCallback> owner =
      std::static_pointer_cast<BnWifiExtEventCallback>(::ndk::ICInterface::asInterface(binder));
  switch (code) {
    case Interface::TRANSACTION_onSarScenarioChanged:
      return internal::stubCall<Interface>(owner.get(), &Interface::onSarScenarioChanged, in, out, true);
    case Interface::TRANSACTION_onTwtStatusChanged:
      // A parcel too short for the bool ends here with the read's error, before the implementation
      // runs.
      return internal::stubCall<Interface>(owner.get(), &Interface::onTwtStatusChanged, in, out, true);
    // Version and hash requests get the interface's constants; another code gets
    // STATUS_UNKNOWN_TRANSACTION, the status on which proxyCall turns to the default
    // implementation.
    default: return internal::answerMeta<Interface>(code, out);
  }
}

AIBinder_Class* const gClass = ::ndk::ICInterface::defineClass(Interface::descriptor, onTransact);

// Holds null until setDefaultImpl is given a non-null object; passing null later is refused, so a
// default can be replaced but not cleared.
internal::DefaultImpl<Interface> gDefault;

}  // namespace

const char* IWifiExtEventCallback::descriptor = "vendor.veltra.wifi_ext.IWifiExtEventCallback";

WIFI_EXT_DEFINE_COMMON(IWifiExtEventCallback, BpWifiExtEventCallback, BnWifiExtEventCallback,
                       IWifiExtEventCallbackDefault)

::ndk::ScopedAStatus BpWifiExtEventCallback::onSarScenarioChanged(WifiSarScenario in_scenario) {
  // kNoResult selects the branch of proxyCall that hands the fallback no result pointer, and
  // fromRemote may be null because no result is read.
  return internal::proxyCall(asBinder(), TRANSACTION_onSarScenarioChanged, FLAGS_ONEWAY, &Interface::getDefaultImpl,
                             &Interface::onSarScenarioChanged, internal::kNoResult, nullptr, in_scenario);
}
::ndk::ScopedAStatus BpWifiExtEventCallback::onTwtStatusChanged(bool in_enabled) {
  return internal::proxyCall(asBinder(), TRANSACTION_onTwtStatusChanged, FLAGS_ONEWAY, &Interface::getDefaultImpl,
                             &Interface::onTwtStatusChanged, internal::kNoResult, nullptr, in_enabled);
}

::ndk::ScopedAStatus IWifiExtEventCallbackDefault::onSarScenarioChanged(WifiSarScenario) {
  // When this object is the installed fallback, the caller gets the same
  // STATUS_UNKNOWN_TRANSACTION as with no fallback at all.
  return internal::unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtEventCallbackDefault::onTwtStatusChanged(bool) { return internal::unknownTransaction(); }

}  // namespace aidl::vendor::veltra::wifi_ext
