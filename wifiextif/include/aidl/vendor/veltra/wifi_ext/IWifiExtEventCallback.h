// IWifiExtEventCallback: transmit-power scenario and target-wake-time events.
// A client implements BnWifiExtEventCallback and passes it to IWifiExt; the service calls it
// back through BpWifiExtEventCallback. Its calls are one-way (FLAG_ONEWAY and
// FLAG_PRIVATE_VENDOR): they return once sent and never wait for the callee;
// the version and hash transactions are two-way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "aidl/vendor/veltra/wifi_ext/WifiSarScenario.h"
#include "platform/binder_ndk/interface.h"

namespace aidl::vendor::veltra::wifi_ext {

class IWifiExtEventCallbackDefault;
class BpWifiExtEventCallback;
class BnWifiExtEventCallback;

class IWifiExtEventCallback : public ::ndk::ICInterface {
 public:
  typedef IWifiExtEventCallbackDefault DefaultType;
  typedef BpWifiExtEventCallback BpType;
  typedef BnWifiExtEventCallback BnType;

  static const char* descriptor;
  static inline const int32_t version = 1;
  static inline const std::string hash = "notfrozen";

  static constexpr uint32_t TRANSACTION_onSarScenarioChanged = FIRST_CALL_TRANSACTION + 0;
  static constexpr uint32_t TRANSACTION_onTwtStatusChanged = FIRST_CALL_TRANSACTION + 1;
  static constexpr uint32_t TRANSACTION_getInterfaceVersion = 16777215;
  static constexpr uint32_t TRANSACTION_getInterfaceHash = 16777214;
  static constexpr binder_flags_t FLAGS_ONEWAY = FLAG_ONEWAY | FLAG_PRIVATE_VENDOR;
  static constexpr binder_flags_t FLAGS = FLAG_PRIVATE_VENDOR;

  // As IWifiExt's, with this interface's descriptor and class.
  static std::shared_ptr<IWifiExtEventCallback> fromBinder(const ::ndk::SpAIBinder& binder);
  static binder_status_t writeToParcel(AParcel* parcel, const std::shared_ptr<IWifiExtEventCallback>& instance);
  static binder_status_t readFromParcel(const AParcel* parcel, std::shared_ptr<IWifiExtEventCallback>* instance);
  static bool setDefaultImpl(const std::shared_ptr<IWifiExtEventCallback>& impl);
  static std::shared_ptr<IWifiExtEventCallback> getDefaultImpl();

  virtual ::ndk::ScopedAStatus onSarScenarioChanged(WifiSarScenario in_scenario) = 0;
  virtual ::ndk::ScopedAStatus onTwtStatusChanged(bool in_enabled) = 0;
  virtual ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) = 0;
  virtual ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) = 0;
};

class IWifiExtEventCallbackDefault : public IWifiExtEventCallback {
 public:
  ::ndk::ScopedAStatus onSarScenarioChanged(WifiSarScenario in_scenario) override;
  ::ndk::ScopedAStatus onTwtStatusChanged(bool in_enabled) override;
  ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) override;
  ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) override;
  ::ndk::SpAIBinder asBinder() override;
  bool isRemote() override;
};

}  // namespace aidl::vendor::veltra::wifi_ext
