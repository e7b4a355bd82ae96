// BpWifiExt: the proxy of IWifiExt. Each call is one transaction; the interface
// version and hash are fetched once per proxy and then answered from its caches
// (the version cache is atomic, the hash cache is guarded by the proxy's mutex).
#pragma once

#include <atomic>
#include <mutex>

#include "aidl/vendor/veltra/wifi_ext/IWifiExt.h"

namespace aidl::vendor::veltra::wifi_ext {

// Overrides each pure virtual of IWifiExt. A method added to the interface leaves this class
// abstract until it is overridden here, and it also needs a transaction code, a case in
// onTransact() and an answer in IWifiExtDefault.
class BpWifiExt : public ::ndk::BpCInterface<IWifiExt> {
 public:
  // Explicit, so a bare binder never turns into a proxy by implicit conversion. Clients go through
  // fromBinder(), which gives an empty pointer for a binder of another interface.
  explicit BpWifiExt(const ::ndk::SpAIBinder& binder);
  ~BpWifiExt() override;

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

 private:
  // -1 means not fetched yet. It cannot be mistaken for an answer of the stub (1) or of the
  // default implementation (0).
  std::atomic<int32_t> _aidl_cached_version{-1};
  // The same "not fetched" marker as text; a stub's "notfrozen" differs from it.
  std::string _aidl_cached_hash = "-1";
  // A std::string cannot be read while another thread assigns it, so both the check and the copy
  // out of the cache need this lock.
  std::mutex _aidl_cached_hash_mutex;
};

}  // namespace aidl::vendor::veltra::wifi_ext
