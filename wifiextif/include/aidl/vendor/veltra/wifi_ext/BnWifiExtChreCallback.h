// BnWifiExtChreCallback: the stub base of IWifiExtChreCallback, what a client's callback object derives
// from (binder made on first use, object as user data, marked vendor-stable).
#pragma once

#include "aidl/vendor/veltra/wifi_ext/IWifiExtChreCallback.h"

namespace aidl::vendor::veltra::wifi_ext {

class BnWifiExtChreCallback : public ::ndk::BnCInterface<IWifiExtChreCallback> {
 public:
  BnWifiExtChreCallback();
  ~BnWifiExtChreCallback() override;
  // Answer 1 and "notfrozen".
  ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) final;
  ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) final;

 protected:
  ::ndk::SpAIBinder createBinder() override;
};

}  // namespace aidl::vendor::veltra::wifi_ext
