// The vendor power-statistics interfaces: the residency provider, with which a
// component registers its residency callback under an entity name, and the
// callback the provider asks for residencies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binder/interface.h"

namespace aidl::corvane::hardware::power::stats {

struct StateResidency {
  int32_t id = 0;
  int64_t totalTimeInStateMs = 0;
  int64_t totalStateEntryCount = 0;
  int64_t lastEntryTimestampMs = 0;
  bool operator==(const StateResidency&) const = default;
};

}  // namespace aidl::corvane::hardware::power::stats

namespace aidl::corvane::vendor::powerstats {

using platform::binder::sp;
using platform::binder::Status;
using ::aidl::corvane::hardware::power::stats::StateResidency;

class IMarloStateResidencyCallback : public virtual platform::binder::IInterface {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "corvane.vendor.powerstats.IMarloStateResidencyCallback";
  virtual Status getStateResidency(std::vector<StateResidency>* out) = 0;
  static sp<IMarloStateResidencyCallback> fromBinder(const sp<platform::binder::IBinder>& binder);

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

// Implementations of the callback derive from this.
class BnMarloStateResidencyCallback : public IMarloStateResidencyCallback {};

class IMarloStateResidencyProvider : public virtual platform::binder::IInterface {
 public:
  class Proxy;
  static constexpr const char* kDescriptor = "corvane.vendor.powerstats.IMarloStateResidencyProvider";
  virtual Status registerCallback(const std::string& entity_name, const sp<IMarloStateResidencyCallback>& callback) = 0;
  virtual Status unregisterCallback(const sp<IMarloStateResidencyCallback>& callback) = 0;
  static sp<IMarloStateResidencyProvider> fromBinder(const sp<platform::binder::IBinder>& binder);

 protected:
  sp<platform::binder::IBinder> makeBinder() override;
};

class BnMarloStateResidencyProvider : public IMarloStateResidencyProvider {};

}  // namespace aidl::corvane::vendor::powerstats
