// IWifiExtEventCallback: its binder class, proxy, stub and default implementation.
#include "aidl/vendor/veltra/wifi_ext/IWifiExtEventCallback.h"

#include "aidl/vendor/veltra/wifi_ext/BnWifiExtEventCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtEventCallback.h"
#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {
namespace {

using EventCallback = IWifiExtEventCallback;

binder_status_t onEventCallbackTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  std::shared_ptr<BnWifiExtEventCallback> owner =
      std::static_pointer_cast<BnWifiExtEventCallback>(::ndk::ICInterface::asInterface(binder));
  switch (code) {
    case EventCallback::TRANSACTION_onSarScenarioChanged:
      return internal::stubCall<EventCallback>(owner.get(), &EventCallback::onSarScenarioChanged, in, out, true);
    case EventCallback::TRANSACTION_onTwtStatusChanged:
      return internal::stubCall<EventCallback>(owner.get(), &EventCallback::onTwtStatusChanged, in, out, true);
    default: return internal::answerMeta<EventCallback>(code, out);
  }
}

AIBinder_Class* const gEventCallbackClass =
    ::ndk::ICInterface::defineClass(EventCallback::descriptor, onEventCallbackTransact);

internal::DefaultImpl<EventCallback> gEventCallbackDefault;

}  // namespace

const char* IWifiExtEventCallback::descriptor = "vendor.veltra.wifi_ext.IWifiExtEventCallback";

WIFI_EXT_DEFINE_COMMON(IWifiExtEventCallback, BpWifiExtEventCallback, BnWifiExtEventCallback,
                       IWifiExtEventCallbackDefault, gEventCallbackClass, gEventCallbackDefault)

::ndk::ScopedAStatus BpWifiExtEventCallback::onSarScenarioChanged(WifiSarScenario in_scenario) {
  return internal::proxyCall(asBinder(), TRANSACTION_onSarScenarioChanged, FLAGS_ONEWAY, &EventCallback::getDefaultImpl,
                             &EventCallback::onSarScenarioChanged, internal::kNoResult, nullptr, in_scenario);
}
::ndk::ScopedAStatus BpWifiExtEventCallback::onTwtStatusChanged(bool in_enabled) {
  return internal::proxyCall(asBinder(), TRANSACTION_onTwtStatusChanged, FLAGS_ONEWAY, &EventCallback::getDefaultImpl,
                             &EventCallback::onTwtStatusChanged, internal::kNoResult, nullptr, in_enabled);
}

::ndk::ScopedAStatus IWifiExtEventCallbackDefault::onSarScenarioChanged(WifiSarScenario) {
  return internal::unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtEventCallbackDefault::onTwtStatusChanged(bool) { return internal::unknownTransaction(); }

}  // namespace aidl::vendor::veltra::wifi_ext
