// IWifiExt: the main interface of the vendor Wi-Fi extension service.
//
// - IWifiExt: the interface; every call returns a binder status, results come
//   back through out-parameters.
// - IWifiExtDefault: an implementation for use as the class-wide default: every
//   call answers STATUS_UNKNOWN_TRANSACTION, version 0, hash "".
// A service implements BnWifiExt (BnWifiExt.h) and publishes its binder; a client
// turns a binder into the interface with fromBinder(), which gives the service
// object itself in its own process and a BpWifiExt proxy elsewhere. Every call is
// two-way and carries FLAG_PRIVATE_VENDOR; the binders of the stub are marked
// vendor-stable.
//
// Example:
//   std::shared_ptr<IWifiExt> wifi = IWifiExt::fromBinder(
//       ndk::SpAIBinder(AServiceManager_waitForService("vendor.wifi_ext")));
//   int32_t version;
//   wifi->getFirmwareConfigVersionInVendor(&version);   // one transaction
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aidl/vendor/veltra/wifi_ext/DscpRange.h"
#include "aidl/vendor/veltra/wifi_ext/IWifiExtChreCallback.h"
#include "aidl/vendor/veltra/wifi_ext/IWifiExtEventCallback.h"
#include "aidl/vendor/veltra/wifi_ext/LinkStatus.h"
#include "aidl/vendor/veltra/wifi_ext/UpdatingFileInfo.h"
#include "aidl/vendor/veltra/wifi_ext/WifiLoggingInfo.h"
#include "aidl/vendor/veltra/wifi_ext/WifiSarInfo.h"
#include "aidl/vendor/veltra/wifi_ext/WifiThermalMitigationMode.h"
#include "aidl/vendor/veltra/wifi_ext/WifiTwtInfo.h"
#include "platform/binder_ndk/interface.h"

namespace aidl::vendor::veltra::wifi_ext {

// Forward declarations are enough for the typedefs below. The headers of the proxy and the stub
// include this one, so including them here would be circular.
class IWifiExtDefault;
class BpWifiExt;
class BnWifiExt;

// The one type that callers use on either side of the process boundary. The methods are virtual,
// so the same call runs the service object directly in its own process or becomes a transaction
// through the proxy.
class IWifiExt : public ::ndk::ICInterface {
 public:
  // Let code that knows only the interface type name its default, proxy and stub classes.
  typedef IWifiExtDefault DefaultType;
  typedef BpWifiExt BpType;
  typedef BnWifiExt BnType;

  // Identifies the interface to the binder class made in IWifiExt.cc. Client and service must be
  // built with the same text, or fromBinder() takes the binder for another interface.
  static const char* descriptor;
  // The version this code was built with. getInterfaceVersion() on a proxy reports the service's
  // version instead, and the two can differ when the sides were built apart.
  static inline const int32_t version = 1;
  static inline const std::string hash = "notfrozen";

  // The codes are the wire contract and follow the order of the methods. With
  // FIRST_CALL_TRANSACTION at 1, this call is 1 and updateFirmwareConfigFiles is 18. A method
  // inserted in the middle would shift the later codes, and a peer built before the change would
  // then run the wrong call; append new ones instead.
  static constexpr uint32_t TRANSACTION_enableWifiTxPowerLimits = FIRST_CALL_TRANSACTION + 0;
  static constexpr uint32_t TRANSACTION_getFirmwareConfigVersionInVendor = FIRST_CALL_TRANSACTION + 1;
  static constexpr uint32_t TRANSACTION_registerChreCallback = FIRST_CALL_TRANSACTION + 2;
  static constexpr uint32_t TRANSACTION_registerEventCallback = FIRST_CALL_TRANSACTION + 3;
  static constexpr uint32_t TRANSACTION_removeFirmwareConfigFiles = FIRST_CALL_TRANSACTION + 4;
  static constexpr uint32_t TRANSACTION_requestWifiChreNanRtt = FIRST_CALL_TRANSACTION + 5;
  static constexpr uint32_t TRANSACTION_resetDscpToAccessCategoryMapping = FIRST_CALL_TRANSACTION + 6;
  static constexpr uint32_t TRANSACTION_setDeviceIndoorState = FIRST_CALL_TRANSACTION + 7;
  static constexpr uint32_t TRANSACTION_setDscpToAccessCategoryMapping = FIRST_CALL_TRANSACTION + 8;
  static constexpr uint32_t TRANSACTION_setSarCellularDataState = FIRST_CALL_TRANSACTION + 9;
  static constexpr uint32_t TRANSACTION_setSarInfo = FIRST_CALL_TRANSACTION + 10;
  static constexpr uint32_t TRANSACTION_setWifiCallState = FIRST_CALL_TRANSACTION + 11;
  static constexpr uint32_t TRANSACTION_setWifiDtimConfig = FIRST_CALL_TRANSACTION + 12;
  static constexpr uint32_t TRANSACTION_setWifiThermalMitigationMode = FIRST_CALL_TRANSACTION + 13;
  static constexpr uint32_t TRANSACTION_setWifiTwtConfig = FIRST_CALL_TRANSACTION + 14;
  static constexpr uint32_t TRANSACTION_startLogging = FIRST_CALL_TRANSACTION + 15;
  static constexpr uint32_t TRANSACTION_stopLogging = FIRST_CALL_TRANSACTION + 16;
  static constexpr uint32_t TRANSACTION_updateFirmwareConfigFiles = FIRST_CALL_TRANSACTION + 17;
  // 0xFFFFFF, with the hash one below it. Method codes count up from the bottom, so new methods do
  // not run into these two. The event callback interface uses the same pair of values.
  static constexpr uint32_t TRANSACTION_getInterfaceVersion = 16777215;
  static constexpr uint32_t TRANSACTION_getInterfaceHash = 16777214;
  // Without FLAG_ONEWAY a caller waits for the reply, which is what carries the status and any
  // result back.
  static constexpr binder_flags_t FLAGS = FLAG_PRIVATE_VENDOR;

  // An empty pointer for no binder or a binder of another interface.
  static std::shared_ptr<IWifiExt> fromBinder(const ::ndk::SpAIBinder& binder);
  // Writes the instance's binder (a null binder for an empty pointer).
  static binder_status_t writeToParcel(AParcel* parcel, const std::shared_ptr<IWifiExt>& instance);
  // Reads a binder and replaces `instance` with fromBinder() of it.
  static binder_status_t readFromParcel(const AParcel* parcel, std::shared_ptr<IWifiExt>* instance);
  // An empty pointer changes nothing and returns false.
  static bool setDefaultImpl(const std::shared_ptr<IWifiExt>& impl);
  // The proxy hands this function, not its result, to each call, so the default is not fixed at
  // the time the proxy is made.
  static std::shared_ptr<IWifiExt> getDefaultImpl();

  virtual ::ndk::ScopedAStatus enableWifiTxPowerLimits(bool in_enable) = 0;
  // Read the result only when the status is OK: IWifiExtDefault returns its error without touching
  // the pointer. The test client sets its variable to 0 before the call for that case.
  virtual ::ndk::ScopedAStatus getFirmwareConfigVersionInVendor(int32_t* _aidl_return) = 0;
  // The pointer is passed by const reference, so an implementation that wants to call back later
  // has to keep its own copy.
  virtual ::ndk::ScopedAStatus registerChreCallback(const std::shared_ptr<IWifiExtChreCallback>& in_callback) = 0;
  virtual ::ndk::ScopedAStatus registerEventCallback(const std::shared_ptr<IWifiExtEventCallback>& in_callback) = 0;
  virtual ::ndk::ScopedAStatus removeFirmwareConfigFiles() = 0;
  virtual ::ndk::ScopedAStatus requestWifiChreNanRtt(bool in_enable) = 0;
  virtual ::ndk::ScopedAStatus resetDscpToAccessCategoryMapping() = 0;
  virtual ::ndk::ScopedAStatus setDeviceIndoorState(bool in_isIndoor) = 0;
  // Each range is start, end and access category; the test client sends {0, 7, 1} and {40, 63, 3}
  // in one call.
  virtual ::ndk::ScopedAStatus setDscpToAccessCategoryMapping(const std::vector<DscpRange>& in_dscpRanges) = 0;
  // Shares its type with setWifiCallState(), so the compiler does not notice one being called for
  // the other. Values outside 0 to 2 can arrive, since the enum is not checked when read.
  virtual ::ndk::ScopedAStatus setSarCellularDataState(LinkStatus in_status) = 0;
  virtual ::ndk::ScopedAStatus setSarInfo(const WifiSarInfo& in_sarInfo) = 0;
  virtual ::ndk::ScopedAStatus setWifiCallState(LinkStatus in_status) = 0;
  // The interface puts no range on the multiplier; refusing a value is up to the implementation.
  // The test client sends -1 and expects an error status.
  virtual ::ndk::ScopedAStatus setWifiDtimConfig(int32_t in_multiplier) = 0;
  virtual ::ndk::ScopedAStatus setWifiThermalMitigationMode(WifiThermalMitigationMode in_mode,
                                                            int32_t in_completionWindowMs) = 0;
  // For example {true, 8192, 102400} asks for 8.192 ms awake in every 102.4 ms, which is 8 percent
  // of the time.
  virtual ::ndk::ScopedAStatus setWifiTwtConfig(const WifiTwtInfo& in_twtInfo) = 0;
  virtual ::ndk::ScopedAStatus startLogging(const WifiLoggingInfo& in_loggingInfo) = 0;
  virtual ::ndk::ScopedAStatus stopLogging() = 0;
  // Every entry needs an open descriptor, since writing one without it fails with
  // STATUS_UNEXPECTED_NULL. The caller keeps ownership of the descriptors in its vector.
  virtual ::ndk::ScopedAStatus updateFirmwareConfigFiles(const std::vector<UpdatingFileInfo>& in_files) = 0;
  // Service authors do not implement this or the hash call: BnWifiExt answers both and marks them
  // final.
  virtual ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) = 0;
  virtual ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) = 0;
};

// Can be instantiated as it is, or derived from to serve a few calls while the others keep
// answering STATUS_UNKNOWN_TRANSACTION.
class IWifiExtDefault : public IWifiExt {
 public:
  ::ndk::ScopedAStatus enableWifiTxPowerLimits(bool in_enable) override;
  ::ndk::ScopedAStatus getFirmwareConfigVersionInVendor(int32_t* _aidl_return) override;
  ::ndk::ScopedAStatus registerChreCallback(const std::shared_ptr<IWifiExtChreCallback>& in_callback) override;
  ::ndk::ScopedAStatus registerEventCallback(const std::shared_ptr<IWifiExtEventCallback>& in_callback) override;
  ::ndk::ScopedAStatus removeFirmwareConfigFiles() override;
  ::ndk::ScopedAStatus requestWifiChreNanRtt(bool in_enable) override;
  ::ndk::ScopedAStatus resetDscpToAccessCategoryMapping() override;
  ::ndk::ScopedAStatus setDeviceIndoorState(bool in_isIndoor) override;
  ::ndk::ScopedAStatus setDscpToAccessCategoryMapping(const std::vector<DscpRange>& in_dscpRanges) override;
  ::ndk::ScopedAStatus setSarCellularDataState(LinkStatus in_status) override;
  ::ndk::ScopedAStatus setSarInfo(const WifiSarInfo& in_sarInfo) override;
  ::ndk::ScopedAStatus setWifiCallState(LinkStatus in_status) override;
  ::ndk::ScopedAStatus setWifiDtimConfig(int32_t in_multiplier) override;
  ::ndk::ScopedAStatus setWifiThermalMitigationMode(WifiThermalMitigationMode in_mode,
                                                    int32_t in_completionWindowMs) override;
  ::ndk::ScopedAStatus setWifiTwtConfig(const WifiTwtInfo& in_twtInfo) override;
  ::ndk::ScopedAStatus startLogging(const WifiLoggingInfo& in_loggingInfo) override;
  ::ndk::ScopedAStatus stopLogging() override;
  ::ndk::ScopedAStatus updateFirmwareConfigFiles(const std::vector<UpdatingFileInfo>& in_files) override;
  ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) override;
  ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) override;
  ::ndk::SpAIBinder asBinder() override;
  // This class has neither the proxy nor the stub base, so it must supply asBinder() and
  // isRemote() itself.
  bool isRemote() override;
};

}  // namespace aidl::vendor::veltra::wifi_ext
