// IWifiExtChreCallback: its binder class, proxy, stub and default implementation.
#include "aidl/vendor/veltra/wifi_ext/IWifiExtChreCallback.h"

#include "aidl/vendor/veltra/wifi_ext/BnWifiExtChreCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtChreCallback.h"
#include "internal.h"

namespace aidl::vendor::veltra::wifi_ext {
namespace {

using Interface = IWifiExtChreCallback;

binder_status_t onTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  std::shared_ptr<BnWifiExtChreCallback> owner =
      std::static_pointer_cast<BnWifiExtChreCallback>(::ndk::ICInterface::asInterface(binder));
  switch (code) {
    case Interface::TRANSACTION_onChreNanRttStateChanged:
      return internal::stubCall<Interface>(owner.get(), &Interface::onChreNanRttStateChanged, in, out, true);
    default: return internal::answerMeta<Interface>(code, out);
  }
}

AIBinder_Class* const gClass = ::ndk::ICInterface::defineClass(Interface::descriptor, onTransact);

internal::DefaultImpl<Interface> gDefault;

}  // namespace

const char* IWifiExtChreCallback::descriptor = "vendor.veltra.wifi_ext.IWifiExtChreCallback";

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

BpWifiExtChreCallback::BpWifiExtChreCallback(const ::ndk::SpAIBinder& binder) : BpCInterface(binder) {}
BpWifiExtChreCallback::~BpWifiExtChreCallback() = default;

::ndk::ScopedAStatus BpWifiExtChreCallback::onChreNanRttStateChanged(WifiChreNanRttState in_state) {
  return internal::proxyCall(asBinder(), TRANSACTION_onChreNanRttStateChanged, FLAGS_ONEWAY, &Interface::getDefaultImpl,
                             &Interface::onChreNanRttStateChanged, internal::kNoResult, nullptr, in_state);
}
::ndk::ScopedAStatus BpWifiExtChreCallback::getInterfaceVersion(int32_t* _aidl_return) {
  return internal::cachedVersion<Interface>(asBinder(), _aidl_cached_version, _aidl_return);
}
::ndk::ScopedAStatus BpWifiExtChreCallback::getInterfaceHash(std::string* _aidl_return) {
  return internal::cachedHash<Interface>(asBinder(), _aidl_cached_hash_mutex, _aidl_cached_hash, _aidl_return);
}

BnWifiExtChreCallback::BnWifiExtChreCallback() = default;
BnWifiExtChreCallback::~BnWifiExtChreCallback() = default;

::ndk::SpAIBinder BnWifiExtChreCallback::createBinder() { return internal::createStubBinder(gClass, this); }

::ndk::ScopedAStatus BnWifiExtChreCallback::getInterfaceVersion(int32_t* _aidl_return) {
  *_aidl_return = Interface::version;
  return ::ndk::ScopedAStatus::ok();
}
::ndk::ScopedAStatus BnWifiExtChreCallback::getInterfaceHash(std::string* _aidl_return) {
  *_aidl_return = Interface::hash;
  return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus IWifiExtChreCallbackDefault::onChreNanRttStateChanged(WifiChreNanRttState) {
  return internal::unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtChreCallbackDefault::getInterfaceVersion(int32_t* _aidl_return) {
  *_aidl_return = 0;
  return ::ndk::ScopedAStatus::ok();
}
::ndk::ScopedAStatus IWifiExtChreCallbackDefault::getInterfaceHash(std::string* _aidl_return) {
  *_aidl_return = "";
  return ::ndk::ScopedAStatus::ok();
}
::ndk::SpAIBinder IWifiExtChreCallbackDefault::asBinder() { return ::ndk::SpAIBinder(); }
bool IWifiExtChreCallbackDefault::isRemote() { return false; }

}  // namespace aidl::vendor::veltra::wifi_ext
