// BnWifiExt: the stub base of IWifiExt, what a service implementation derives
// from. Its binder is made on the first asBinder() with the object as user data
// and marked vendor-stable; incoming transactions are dispatched to the
// implementation's calls on binder threads, without a lock.
#pragma once

#include "aidl/vendor/veltra/wifi_ext/IWifiExt.h"

namespace aidl::vendor::veltra::wifi_ext {

class BnWifiExt : public ::ndk::BnCInterface<IWifiExt> {
 public:
  BnWifiExt();
  ~BnWifiExt() override;
  // Answer 1 and "notfrozen".
  ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) final;
  ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) final;

 protected:
  ::ndk::SpAIBinder createBinder() override;
};

}  // namespace aidl::vendor::veltra::wifi_ext
