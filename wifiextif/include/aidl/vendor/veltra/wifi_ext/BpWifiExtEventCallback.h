// BpWifiExtEventCallback: the proxy of IWifiExtEventCallback, with the same version and hash caches as BpWifiExt.
#pragma once

#include <atomic>
#include <mutex>

#include "aidl/vendor/veltra/wifi_ext/IWifiExtEventCallback.h"

namespace aidl::vendor::veltra::wifi_ext {

// Held by the service to reach a client's callback object. The two event calls are one-way, so an
// OK status means the event was sent, not that the client handled it.
class BpWifiExtEventCallback : public ::ndk::BpCInterface<IWifiExtEventCallback> {
 public:
  explicit BpWifiExtEventCallback(const ::ndk::SpAIBinder& binder);
  ~BpWifiExtEventCallback() override;

  ::ndk::ScopedAStatus onSarScenarioChanged(WifiSarScenario in_scenario) override;
  ::ndk::ScopedAStatus onTwtStatusChanged(bool in_enabled) override;
  ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) override;
  ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) override;

 private:
  // -1 until the first fetch, which is a two-way call and so waits for the client.
  std::atomic<int32_t> _aidl_cached_version{-1};
  std::string _aidl_cached_hash = "-1";
  std::mutex _aidl_cached_hash_mutex;
};

}  // namespace aidl::vendor::veltra::wifi_ext
