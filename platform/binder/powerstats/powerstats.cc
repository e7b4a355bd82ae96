/*
 * Carries the two power-statistics interfaces over binder. A Proxy marshals its arguments into a
 * parcel and transacts; the matching stub reads them in the same order, calls the implementation
 * and writes a reply that starts with a Status, followed by any results. Proxy and stub share no
 * description of the layout, so a change to one side's reads or writes must be made on the other
 * too.
 */
#include "aidl/corvane/powerstats.h"

namespace aidl::corvane::vendor::powerstats {
namespace {

using platform::binder::OK;
using platform::binder::Parcel;
using platform::binder::status_t;

// Codes are scoped to an interface: 1 appears twice because each stub decodes only its own calls.
enum : uint32_t { kGetStateResidency = 1, kRegisterCallback = 1, kUnregisterCallback = 2 };

// A call's status: the transport result, else the status in the reply.
Status CallStatus(status_t transport, const Parcel& reply) {
  if (transport != OK) return Status::fromStatusT(transport);
  Status status;
  // A reply too short to hold a status becomes a BAD_VALUE transport failure instead of passing
  // for success.
  if (reply.readStatus(&status) != OK) return Status::fromStatusT(platform::binder::BAD_VALUE);
  return status;
}

class CallbackStub : public platform::binder::LocalStub {
 public:
  using LocalStub::LocalStub;

 protected:
  status_t onTransact(uint32_t code, const Parcel&, Parcel* reply, uint32_t) override {
    if (code != kGetStateResidency) return platform::binder::UNKNOWN_TRANSACTION;
    std::vector<StateResidency> out;
    // IInterface is a virtual base of the interface, and static_cast cannot go down from a virtual
    // base, hence dynamic_cast.
    Status status = dynamic_cast<IMarloStateResidencyCallback*>(impl())->getStateResidency(&out);
    reply->writeStatus(status);
    // The count and entries follow even a failed status; the proxy returns on the error before
    // reading them.
    reply->writeInt32(static_cast<int32_t>(out.size()));
    for (const StateResidency& r : out) {
      reply->writeInt32(r.id);
      reply->writeInt64(r.totalTimeInStateMs);
      reply->writeInt64(r.totalStateEntryCount);
      reply->writeInt64(r.lastEntryTimestampMs);
    }
    return OK;
  }
};

class ProviderStub : public platform::binder::LocalStub {
 public:
  using LocalStub::LocalStub;

 protected:
  status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t) override {
    auto* provider = dynamic_cast<IMarloStateResidencyProvider*>(impl());
    std::string entity;
    sp<platform::binder::IBinder> binder;
    if (code == kRegisterCallback) {
      // Name first, then binder, as the proxy writes them. If either is missing, the provider is
      // not called.
      if (data.readString(&entity) != OK || data.readStrongBinder(&binder) != OK) return platform::binder::BAD_VALUE;
      // An error from the provider travels inside the reply, while the transaction itself still
      // returns OK.
      return reply->writeStatus(
          provider->registerCallback(entity, IMarloStateResidencyCallback::fromBinder(binder)));
    }
    if (code == kUnregisterCallback) {
      if (data.readStrongBinder(&binder) != OK) return platform::binder::BAD_VALUE;
      return reply->writeStatus(provider->unregisterCallback(IMarloStateResidencyCallback::fromBinder(binder)));
    }
    return platform::binder::UNKNOWN_TRANSACTION;
  }
};

}  // namespace

class IMarloStateResidencyCallback::Proxy : public IMarloStateResidencyCallback, public platform::binder::ProxyInterface {
 public:
  explicit Proxy(sp<platform::binder::IBinder> remote) : ProxyInterface(std::move(remote)) {}
  Status getStateResidency(std::vector<StateResidency>* out) override {
    Parcel data, reply;
    // CallStatus takes reply by reference and reads it only in its body, so it sees what
    // transact() put there.
    Status status = CallStatus(remote()->transact(kGetStateResidency, data, &reply), reply);
    if (!status.isOk()) return status;
    int32_t count;
    // One entry takes 28 bytes: a 4-byte id and three 8-byte integers. A count of 3 therefore
    // needs 84 bytes left; with 80 the call fails and out is untouched. A new field must raise
    // this number.
    if (reply.readCount(&count, 28) != OK) return Status::fromStatusT(platform::binder::BAD_VALUE);
    for (int32_t i = 0; i < count; ++i) {
      StateResidency r;
      // These results go unchecked because readCount() has already found 28 bytes for each entry.
      // Entries are appended, so whatever out held before stays in front.
      reply.readInt32(&r.id);
      reply.readInt64(&r.totalTimeInStateMs);
      reply.readInt64(&r.totalStateEntryCount);
      reply.readInt64(&r.lastEntryTimestampMs);
      out->push_back(r);
    }
    return status;
  }

 protected:
  // Picks ProxyInterface's version over the interface's own, which would wrap this proxy in a new
  // CallbackStub.
  sp<platform::binder::IBinder> makeBinder() override { return ProxyInterface::makeBinder(); }
};

class IMarloStateResidencyProvider::Proxy : public IMarloStateResidencyProvider, public platform::binder::ProxyInterface {
 public:
  explicit Proxy(sp<platform::binder::IBinder> remote) : ProxyInterface(std::move(remote)) {}
  Status registerCallback(const std::string& entity_name, const sp<IMarloStateResidencyCallback>& callback) override {
    Parcel data, reply;
    data.writeString(entity_name);
    // A null callback is sent as a null binder, which the parcel allows.
    data.writeStrongBinder(callback ? callback->asBinder() : nullptr);
    return CallStatus(remote()->transact(kRegisterCallback, data, &reply), reply);
  }
  Status unregisterCallback(const sp<IMarloStateResidencyCallback>& callback) override {
    Parcel data, reply;
    data.writeStrongBinder(callback ? callback->asBinder() : nullptr);
    return CallStatus(remote()->transact(kUnregisterCallback, data, &reply), reply);
  }

 protected:
  sp<platform::binder::IBinder> makeBinder() override { return ProxyInterface::makeBinder(); }
};

sp<platform::binder::IBinder> IMarloStateResidencyCallback::makeBinder() {
  // The stub is given this object as the implementation that its onTransact() reaches through
  // impl().
  return platform::binder::make<CallbackStub>(kDescriptor, this);
}
sp<platform::binder::IBinder> IMarloStateResidencyProvider::makeBinder() {
  return platform::binder::make<ProviderStub>(kDescriptor, this);
}
sp<IMarloStateResidencyCallback> IMarloStateResidencyCallback::fromBinder(const sp<platform::binder::IBinder>& binder) {
  return platform::binder::interfaceFromBinder<IMarloStateResidencyCallback>(binder);
}
sp<IMarloStateResidencyProvider> IMarloStateResidencyProvider::fromBinder(const sp<platform::binder::IBinder>& binder) {
  return platform::binder::interfaceFromBinder<IMarloStateResidencyProvider>(binder);
}

}  // namespace aidl::corvane::vendor::powerstats
