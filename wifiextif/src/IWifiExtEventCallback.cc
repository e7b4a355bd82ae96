// IWifiExtEventCallback: its binder class, proxy, stub and default implementation.
#include "aidl/vendor/veltra/wifi_ext/IWifiExtEventCallback.h"

#include "aidl/vendor/veltra/wifi_ext/BnWifiExtEventCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtEventCallback.h"
#include "internal.h"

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
      return internal::stubCall<Interface>(owner.get(), &Interface::onTwtStatusChanged, in, out, true);
    default: return internal::answerMeta<Interface>(code, out);
  }
}

AIBinder_Class* const gClass = ::ndk::ICInterface::defineClass(Interface::descriptor, onTransact);

internal::DefaultImpl<Interface> gDefault;

}  // namespace

const char* IWifiExtEventCallback::descriptor = "vendor.veltra.wifi_ext.IWifiExtEventCallback";

std::shared_ptr<Interface> Interface::fromBinder(const ::ndk::SpAIBinder& binder) {
  return internal::fromBinder<Interface>(binder, gClass);
}
binder_status_t Interface::writeToParcel(AParcel* parcel, const std::shared_ptr<Interface>& instance) {
  return internal::writeInterface(parcel, instance);
}
binder_status_t Interface::readFromParcel(const AParcel* parcel, std::shared_ptr<Interface>* instance) {
  return internal::readInterface(parcel, instance);
}
bool Interface::setDefaultImpl(const std::shared_ptr<Interface>& impl) { return gDefault.set(impl); }
std::shared_ptr<Interface> Interface::getDefaultImpl() { return gDefault.get(); }

BpWifiExtEventCallback::BpWifiExtEventCallback(const ::ndk::SpAIBinder& binder) : BpCInterface(binder) {}
BpWifiExtEventCallback::~BpWifiExtEventCallback() = default;

::ndk::ScopedAStatus BpWifiExtEventCallback::onSarScenarioChanged(WifiSarScenario in_scenario) {
  return internal::proxyCall(asBinder(), TRANSACTION_onSarScenarioChanged, FLAGS_ONEWAY, &Interface::getDefaultImpl,
                             &Interface::onSarScenarioChanged, internal::kNoResult, nullptr, in_scenario);
}
::ndk::ScopedAStatus BpWifiExtEventCallback::onTwtStatusChanged(bool in_enabled) {
  return internal::proxyCall(asBinder(), TRANSACTION_onTwtStatusChanged, FLAGS_ONEWAY, &Interface::getDefaultImpl,
                             &Interface::onTwtStatusChanged, internal::kNoResult, nullptr, in_enabled);
}
::ndk::ScopedAStatus BpWifiExtEventCallback::getInterfaceVersion(int32_t* _aidl_return) {
  return internal::cachedVersion<Interface>(asBinder(), _aidl_cached_version, _aidl_return);
}
::ndk::ScopedAStatus BpWifiExtEventCallback::getInterfaceHash(std::string* _aidl_return) {
  return internal::cachedHash<Interface>(asBinder(), _aidl_cached_hash_mutex, _aidl_cached_hash, _aidl_return);
}

BnWifiExtEventCallback::BnWifiExtEventCallback() = default;
BnWifiExtEventCallback::~BnWifiExtEventCallback() = default;

::ndk::SpAIBinder BnWifiExtEventCallback::createBinder() { return internal::createStubBinder(gClass, this); }

::ndk::ScopedAStatus BnWifiExtEventCallback::getInterfaceVersion(int32_t* _aidl_return) {
  *_aidl_return = Interface::version;
  return ::ndk::ScopedAStatus::ok();
}
::ndk::ScopedAStatus BnWifiExtEventCallback::getInterfaceHash(std::string* _aidl_return) {
  *_aidl_return = Interface::hash;
  return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus IWifiExtEventCallbackDefault::onSarScenarioChanged(WifiSarScenario) {
  return internal::unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtEventCallbackDefault::onTwtStatusChanged(bool) { return internal::unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtEventCallbackDefault::getInterfaceVersion(int32_t* _aidl_return) {
  *_aidl_return = 0;
  return ::ndk::ScopedAStatus::ok();
}
::ndk::ScopedAStatus IWifiExtEventCallbackDefault::getInterfaceHash(std::string* _aidl_return) {
  *_aidl_return = "";
  return ::ndk::ScopedAStatus::ok();
}
::ndk::SpAIBinder IWifiExtEventCallbackDefault::asBinder() { return ::ndk::SpAIBinder(); }
bool IWifiExtEventCallbackDefault::isRemote() { return false; }

}  // namespace aidl::vendor::veltra::wifi_ext
