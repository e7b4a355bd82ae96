// BpWifiExtChreCallback: the proxy of IWifiExtChreCallback, with the same version and hash caches as BpWifiExt.
#pragma once

#include <atomic>
#include <mutex>

#include "aidl/vendor/veltra/wifi_ext/IWifiExtChreCallback.h"

namespace aidl::vendor::veltra::wifi_ext {

class BpWifiExtChreCallback : public ::ndk::BpCInterface<IWifiExtChreCallback> {
 public:
  explicit BpWifiExtChreCallback(const ::ndk::SpAIBinder& binder);
  ~BpWifiExtChreCallback() override;

  ::ndk::ScopedAStatus onChreNanRttStateChanged(WifiChreNanRttState in_state) override;
  ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) override;
  ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) override;

 private:
  std::atomic<int32_t> _aidl_cached_version{-1};
  std::string _aidl_cached_hash = "-1";
  std::mutex _aidl_cached_hash_mutex;
};

}  // namespace aidl::vendor::veltra::wifi_ext
