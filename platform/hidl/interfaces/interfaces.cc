// Proxies and stubs of the Bluetooth HCI, transmit-power and channel-avoidance
// interfaces: each call is one transaction whose code is the method's position in
// its interface (1.1 methods follow the 1.0 ones).
#include "corvane/hardware/bluetooth/IBluetoothHci.h"
#include "hardware/veltra/bluetooth/IBluetoothSar.h"

namespace {

using platform::binder::BAD_VALUE;
using platform::binder::OK;
using platform::binder::Parcel;
using platform::binder::status_t;
using platform::hidl::hidl_vec;
using platform::hidl::ProxyBase;
using platform::hidl::Return;
using platform::hidl::sp;
using platform::hidl::StubBase;

// These numbers go over the wire, so new codes belong at the end. kIsoData is 5, directly after
// the four codes of 1.0.
enum CallbackCode : uint32_t { kInitializationComplete = 1, kHciEvent, kAclData, kScoData, kIsoData };
// kClose is 5, so the 1.1 methods get 6 and 7. Inserting a code earlier would shift the later
// ones, and an old peer would then run the wrong method.
enum HciCode : uint32_t { kInitialize = 1, kSendHciCommand, kSendAcl, kSendSco, kClose, kInitialize11, kSendIso };
// Version 1.0 owns code 1; codes 2 and 3 need a 1.1 implementation.
enum SarCode : uint32_t { kTxPowerCap = 1, kTechCap, kModeCap };
enum ChannelCode : uint32_t { kChannelStatus = 1 };

// Carries the transport status to the caller, who sees a failure through isOk() and description(),
// for example "DEAD_OBJECT" when the service exits during the call.
Return<void> Sent(status_t status) { return Return<void>::fromStatus(status); }

// Writes the elements without a length, since N is fixed by the type on both sides. N is passed on
// without multiplying by sizeof(T); the arrays used here all have one-byte elements, and a wider
// type would need that factor.
template <size_t N, typename T>
void WriteArray(Parcel& parcel, const platform::hidl::hidl_array<T, N>& array) {
  parcel.writeRaw(array.data(), N);
}

// The counterpart of WriteArray. N is deduced from the target array, so the declared size of that
// variable decides how much is consumed.
template <size_t N, typename T>
status_t ReadArray(const Parcel& parcel, platform::hidl::hidl_array<T, N>* array) {
  return parcel.readRaw(array->data(), N);
}

}  // namespace

namespace corvane::hardware::bluetooth {

// --- callbacks ---------------------------------------------------------------

namespace {

// Holds the four 1.0 methods once for both versions. Base supplies the interface to implement and
// ProxyBase the remote binder, so the 1.1 proxy only has to add its own method.
template <typename Base>
class CallbacksProxy : public Base, public ProxyBase {
 public:
  explicit CallbacksProxy(sp<platform::binder::IBinder> remote) : ProxyBase(std::move(remote)) {}
  Return<void> initializationComplete(V1_0::Status status) override {
    Parcel data;
    data.writeInt32(static_cast<int32_t>(status));
    // No reply parcel is passed because the method returns nothing; only the status of the
    // transaction comes back.
    return Sent(call(kInitializationComplete, data, nullptr));
  }
  Return<void> hciEventReceived(const hidl_vec<uint8_t>& event) override { return packet(kHciEvent, event); }
  Return<void> aclDataReceived(const hidl_vec<uint8_t>& packet_data) override { return packet(kAclData, packet_data); }
  Return<void> scoDataReceived(const hidl_vec<uint8_t>& packet_data) override { return packet(kScoData, packet_data); }

 protected:
  // Both bases offer makeBinder(). Without this override the one from Base would win and wrap the
  // proxy in a new stub, which would relay each call instead of using the remote binder.
  sp<platform::binder::IBinder> makeBinder() override { return ProxyBase::makeBinder(); }
  // Shared path of the methods whose only argument is a byte vector; just the code differs.
  Return<void> packet(uint32_t code, const hidl_vec<uint8_t>& bytes) { return callWithBytes(code, bytes); }
};

class CallbacksStub : public StubBase {
 public:
  using StubBase::StubBase;

 protected:
  status_t dispatch(uint32_t code, const Parcel& data, Parcel*) override {
    // The interfaces inherit IBase virtually, and C++ allows no static_cast down from a virtual
    // base, so dynamic_cast is needed here.
    auto* callbacks = dynamic_cast<V1_0::IBluetoothHciCallbacks*>(impl());
    // Handled ahead of the packet codes because its payload is an int32, which must not be read as
    // a byte vector.
    if (code == kInitializationComplete) {
      int32_t status;
      if (status_t s = data.readInt32(&status); s != OK) return s;
      // The callback's own result is dropped. OK tells the sender that the call was delivered, not
      // that the callback succeeded.
      callbacks->initializationComplete(static_cast<V1_0::Status>(status));
      return OK;
    }
    // The remaining codes all carry one byte vector, so it is read once before the switch. An
    // unknown code with an unreadable payload therefore reports the read error, not
    // UNKNOWN_TRANSACTION.
    hidl_vec<uint8_t> packet;
    if (status_t s = platform::hidl::readVec(data, &packet); s != OK) return s;
    switch (code) {
      case kHciEvent: callbacks->hciEventReceived(packet); return OK;
      case kAclData: callbacks->aclDataReceived(packet); return OK;
      case kScoData: callbacks->scoDataReceived(packet); return OK;
      case kIsoData:
        // A 1.0 object fails this cast, and the call leaves the switch to be refused as an unknown
        // transaction.
        if (auto* v11 = dynamic_cast<V1_1::IBluetoothHciCallbacks*>(impl())) {
          v11->isoDataReceived(packet);
          return OK;
        }
        break;
      default: break;
    }
    return platform::binder::UNKNOWN_TRANSACTION;
  }
};

}  // namespace

class V1_0::IBluetoothHciCallbacks::Proxy : public CallbacksProxy<V1_0::IBluetoothHciCallbacks> {
 public:
  using CallbacksProxy::CallbacksProxy;
};

class V1_1::IBluetoothHciCallbacks::Proxy : public CallbacksProxy<V1_1::IBluetoothHciCallbacks> {
 public:
  using CallbacksProxy::CallbacksProxy;
  Return<void> isoDataReceived(const hidl_vec<uint8_t>& bytes) override { return packet(kIsoData, bytes); }
};

sp<platform::binder::IBinder> V1_0::IBluetoothHciCallbacks::makeBinder() {
  return platform::binder::make<CallbacksStub>(kDescriptor, this);
}
sp<platform::binder::IBinder> V1_1::IBluetoothHciCallbacks::makeBinder() {
  return platform::binder::make<CallbacksStub>(kDescriptor, this);
}

// --- HCI ---------------------------------------------------------------------

namespace {

// Same scheme as CallbacksProxy: the 1.0 methods are written once and inherited by the proxies of
// both versions.
template <typename Base>
class HciProxy : public Base, public ProxyBase {
 public:
  explicit HciProxy(sp<platform::binder::IBinder> remote) : ProxyBase(std::move(remote)) {}
  // The 1.1 proxy inherits this too, so calling initialize() on a 1.1 service still sends code 1
  // with a 1.0 callback.
  Return<void> initialize(const sp<V1_0::IBluetoothHciCallbacks>& callback) override {
    return withCallback(kInitialize, callback.get());
  }
  Return<void> sendHciCommand(const hidl_vec<uint8_t>& command) override { return packet(kSendHciCommand, command); }
  Return<void> sendAclData(const hidl_vec<uint8_t>& bytes) override { return packet(kSendAcl, bytes); }
  Return<void> sendScoData(const hidl_vec<uint8_t>& bytes) override { return packet(kSendSco, bytes); }
  Return<void> close() override {
    Parcel data;
    return Sent(call(kClose, data, nullptr));
  }

 protected:
  sp<platform::binder::IBinder> makeBinder() override { return ProxyBase::makeBinder(); }
  Return<void> packet(uint32_t code, const hidl_vec<uint8_t>& bytes) { return callWithBytes(code, bytes); }
  // Takes the common base IBase so that callbacks of either version fit; the code tells the stub
  // which interface to make from the binder.
  Return<void> withCallback(uint32_t code, platform::hidl::IBase* callback) {
    Parcel data;
    // asBinder() makes the local callback reachable from the service, which can then call back
    // into this process. A null callback is sent as a null binder, not dereferenced.
    data.writeStrongBinder(callback == nullptr ? nullptr : callback->asBinder());
    return Sent(call(code, data, nullptr));
  }
};

// Receiving side for both HCI versions. Payloads come in three shapes, a binder, nothing or a byte
// vector, and dispatch() sorts the codes by shape before it reads.
class HciStub : public StubBase {
 public:
  using StubBase::StubBase;

 protected:
  status_t dispatch(uint32_t code, const Parcel& data, Parcel*) override {
    auto* hci = dynamic_cast<V1_0::IBluetoothHci*>(impl());
    // Null when the implementation is 1.0 only, so each 1.1 code has to check it before the call.
    auto* hci11 = dynamic_cast<V1_1::IBluetoothHci*>(impl());
    // Both codes carry a single binder, so the read is shared and only the callback type made from
    // it differs.
    if (code == kInitialize || code == kInitialize11) {
      sp<platform::binder::IBinder> binder;
      if (status_t s = data.readStrongBinder(&binder); s != OK) return s;
      if (code == kInitialize) {
        hci->initialize(V1_0::IBluetoothHciCallbacks::fromBinder(binder));
        return OK;
      }
      if (hci11 == nullptr) return platform::binder::UNKNOWN_TRANSACTION;
      hci11->initialize_1_1(V1_1::IBluetoothHciCallbacks::fromBinder(binder));
      return OK;
    }
    // This call has no payload, so it must be handled before the packet read below, which would
    // find nothing to read.
    if (code == kClose) {
      hci->close();
      return OK;
    }
    // From here on each known code carries one byte vector. As in CallbacksStub, a failed read is
    // reported before the code is checked.
    hidl_vec<uint8_t> packet;
    if (status_t s = platform::hidl::readVec(data, &packet); s != OK) return s;
    switch (code) {
      case kSendHciCommand: hci->sendHciCommand(packet); return OK;
      case kSendAcl: hci->sendAclData(packet); return OK;
      case kSendSco: hci->sendScoData(packet); return OK;
      case kSendIso:
        if (hci11 == nullptr) break;
        hci11->sendIsoData(packet);
        return OK;
      default: break;
    }
    return platform::binder::UNKNOWN_TRANSACTION;
  }
};

}  // namespace

class V1_0::IBluetoothHci::Proxy : public HciProxy<V1_0::IBluetoothHci> {
 public:
  using HciProxy::HciProxy;
};

// Adds only what 1.1 brings; the 1.0 methods come from HciProxy.
class V1_1::IBluetoothHci::Proxy : public HciProxy<V1_1::IBluetoothHci> {
 public:
  using HciProxy::HciProxy;
  Return<void> initialize_1_1(const sp<V1_1::IBluetoothHciCallbacks>& callback) override {
    return withCallback(kInitialize11, callback.get());
  }
  Return<void> sendIsoData(const hidl_vec<uint8_t>& bytes) override { return packet(kSendIso, bytes); }
};

// HciStub serves both versions. The descriptor passed in differs, and the stub detects the version
// from the object.
sp<platform::binder::IBinder> V1_0::IBluetoothHci::makeBinder() { return platform::binder::make<HciStub>(kDescriptor, this); }
sp<platform::binder::IBinder> V1_1::IBluetoothHci::makeBinder() { return platform::binder::make<HciStub>(kDescriptor, this); }

// These four functions only bind the shared template to one interface each, so that callers and
// stubs need not name platform::hidl.
sp<V1_0::IBluetoothHciCallbacks> V1_0::IBluetoothHciCallbacks::fromBinder(const sp<platform::binder::IBinder>& b) {
  return platform::hidl::fromBinder<V1_0::IBluetoothHciCallbacks>(b);
}
sp<V1_1::IBluetoothHciCallbacks> V1_1::IBluetoothHciCallbacks::fromBinder(const sp<platform::binder::IBinder>& b) {
  return platform::hidl::fromBinder<V1_1::IBluetoothHciCallbacks>(b);
}
sp<V1_0::IBluetoothHci> V1_0::IBluetoothHci::fromBinder(const sp<platform::binder::IBinder>& b) {
  return platform::hidl::fromBinder<V1_0::IBluetoothHci>(b);
}
sp<V1_1::IBluetoothHci> V1_1::IBluetoothHci::fromBinder(const sp<platform::binder::IBinder>& b) {
  return platform::hidl::fromBinder<V1_1::IBluetoothHci>(b);
}

// A failed lookup also goes through fromBinder(), and the caller gets a null pointer instead of a
// proxy.
sp<V1_1::IBluetoothHci> V1_1::IBluetoothHci::getService(const std::string& instance) {
  return fromBinder(platform::hidl::getServiceBinder(kDescriptor, instance));
}

// Passes the object and the instance name but no descriptor, unlike getService(), which names
// kDescriptor itself.
status_t V1_1::IBluetoothHci::registerAsService(const std::string& instance) {
  return platform::hidl::registerService(sp<platform::hidl::IBase>(this), instance);
}

}  // namespace corvane::hardware::bluetooth

// --- transmit power and channel avoidance -------------------------------------

namespace hardware::veltra::bluetooth {

namespace {

// Receiving side for both transmit-power versions. Code 1 works with either; codes 2 and 3 end in
// UNKNOWN_TRANSACTION unless the object is 1.1.
class SarStub : public StubBase {
 public:
  using StubBase::StubBase;

 protected:
  status_t dispatch(uint32_t code, const Parcel& data, Parcel*) override {
    auto* sar = dynamic_cast<sar::V1_0::IBluetoothSar*>(impl());
    auto* sar11 = dynamic_cast<sar::V1_1::IBluetoothSar*>(impl());
    switch (code) {
      case kTxPowerCap: {
        int8_t cap;
        if (status_t s = data.readByte(&cap); s != OK) return s;
        sar->setBluetoothTxPowerCap(cap);
        return OK;
      }
      case kTechCap: {
        int8_t br, edr, ble;
        // The || operator reads from left to right and stops at the first failure, so the bytes
        // arrive in the order the proxy wrote them: br, edr, ble. Any failure becomes BAD_VALUE,
        // whereas the single cap above returns the read's own status.
        if (data.readByte(&br) != OK || data.readByte(&edr) != OK || data.readByte(&ble) != OK) return BAD_VALUE;
        // Checked after the read, so a malformed parcel gives BAD_VALUE even when the object is
        // only 1.0.
        if (sar11 == nullptr) break;
        sar11->setBluetoothTechBasedTxPowerCap(br, edr, ble);
        return OK;
      }
      case kModeCap: {
        platform::hidl::hidl_array<int8_t, 3> chain0, chain1;
        platform::hidl::hidl_array<int8_t, 6> beamforming;
        // Consumes 3, 3 and 6 elements in the order of the proxy's writes. With no lengths in the
        // parcel, a changed order or size would shift values between the arrays unnoticed.
        if (ReadArray(data, &chain0) != OK || ReadArray(data, &chain1) != OK || ReadArray(data, &beamforming) != OK) {
          return BAD_VALUE;
        }
        if (sar11 == nullptr) break;
        sar11->setBluetoothModeBasedTxPowerCap(chain0, chain1, beamforming);
        return OK;
      }
      default: break;
    }
    return platform::binder::UNKNOWN_TRANSACTION;
  }
};

// Receiving side of the channel map, an interface with one method and one version.
class ChannelStub : public StubBase {
 public:
  using StubBase::StubBase;

 protected:
  status_t dispatch(uint32_t code, const Parcel& data, Parcel*) override {
    // With a single valid code, anything else is refused before the parcel is touched.
    if (code != kChannelStatus) return platform::binder::UNKNOWN_TRANSACTION;
    platform::hidl::hidl_array<uint8_t, 10> map;
    if (status_t s = ReadArray(data, &map); s != OK) return s;
    dynamic_cast<bt_channel_avoidance::V1_0::IBTChannelAvoidance*>(impl())->setBluetoothChannelStatus(map);
    return OK;
  }
};

}  // namespace

// Implements the inherited 1.0 method as well as the two of 1.1, so one proxy covers all three
// codes.
class sar::V1_1::IBluetoothSar::Proxy : public sar::V1_1::IBluetoothSar, public ProxyBase {
 public:
  explicit Proxy(sp<platform::binder::IBinder> remote) : ProxyBase(std::move(remote)) {}
  Return<void> setBluetoothTxPowerCap(int8_t cap) override {
    Parcel data;
    data.writeByte(cap);
    return Sent(call(kTxPowerCap, data, nullptr));
  }
  // The write order has to match the reads under kTechCap in SarStub.
  Return<void> setBluetoothTechBasedTxPowerCap(int8_t br, int8_t edr, int8_t ble) override {
    Parcel data;
    data.writeByte(br);
    data.writeByte(edr);
    data.writeByte(ble);
    return Sent(call(kTechCap, data, nullptr));
  }
  // Writes 12 elements back to back; SarStub splits them again by the sizes of its own arrays.
  Return<void> setBluetoothModeBasedTxPowerCap(const hidl_array<int8_t, 3>& chain0, const hidl_array<int8_t, 3>& chain1,
                                               const hidl_array<int8_t, 6>& beamforming) override {
    Parcel data;
    WriteArray(data, chain0);
    WriteArray(data, chain1);
    WriteArray(data, beamforming);
    return Sent(call(kModeCap, data, nullptr));
  }

 protected:
  // Chooses ProxyBase's binder over the inherited version, which would put a SarStub around this
  // proxy.
  sp<platform::binder::IBinder> makeBinder() override { return ProxyBase::makeBinder(); }
};

sp<platform::binder::IBinder> sar::V1_0::IBluetoothSar::makeBinder() { return platform::binder::make<SarStub>(kDescriptor, this); }
sp<platform::binder::IBinder> sar::V1_1::IBluetoothSar::makeBinder() { return platform::binder::make<SarStub>(kDescriptor, this); }

// Uses the 1.1 descriptor, so a service registered only as 1.0 is not what this asks for.
sp<sar::V1_1::IBluetoothSar> sar::V1_1::IBluetoothSar::getService(const std::string& instance) {
  return platform::hidl::fromBinder<sar::V1_1::IBluetoothSar>(platform::hidl::getServiceBinder(kDescriptor, instance));
}

status_t sar::V1_1::IBluetoothSar::registerAsService(const std::string& instance) {
  return platform::hidl::registerService(sp<platform::hidl::IBase>(this), instance);
}

class bt_channel_avoidance::V1_0::IBTChannelAvoidance::Proxy : public bt_channel_avoidance::V1_0::IBTChannelAvoidance,
                                                              public ProxyBase {
 public:
  explicit Proxy(sp<platform::binder::IBinder> remote) : ProxyBase(std::move(remote)) {}
  // Sends the ten bytes without a length; ChannelStub reads into an array of the same size.
  Return<void> setBluetoothChannelStatus(const hidl_array<uint8_t, 10>& channel_map) override {
    Parcel data;
    WriteArray(data, channel_map);
    return Sent(call(kChannelStatus, data, nullptr));
  }

 protected:
  sp<platform::binder::IBinder> makeBinder() override { return ProxyBase::makeBinder(); }
};

sp<platform::binder::IBinder> bt_channel_avoidance::V1_0::IBTChannelAvoidance::makeBinder() {
  return platform::binder::make<ChannelStub>(kDescriptor, this);
}

// Null when no such service is registered, as with the other lookups.
sp<bt_channel_avoidance::V1_0::IBTChannelAvoidance> bt_channel_avoidance::V1_0::IBTChannelAvoidance::getService(
    const std::string& instance) {
  return platform::hidl::fromBinder<bt_channel_avoidance::V1_0::IBTChannelAvoidance>(
      platform::hidl::getServiceBinder(kDescriptor, instance));
}

status_t bt_channel_avoidance::V1_0::IBTChannelAvoidance::registerAsService(const std::string& instance) {
  return platform::hidl::registerService(sp<platform::hidl::IBase>(this), instance);
}

}  // namespace hardware::veltra::bluetooth
