/*
 * Carries HIDL-style calls over binder. On the calling side ProxyBase packs arguments into a
 * parcel and turns the transport status into a Return; on the serving side StubBase unpacks debug
 * calls itself and passes other codes to dispatch(). Death links go through an adapter, since
 * binder and HIDL recipients have different callbacks. Services are published and found by the
 * same "descriptor/instance" name in the hardware binder context.
 */
#include "platform/hidl/hidl_support.h"

#include <unistd.h>

namespace platform::hidl {
namespace {

// Turns a binder death into the HIDL recipient's call.
class DeathAdapter : public binder::DeathRecipient {
 public:
  // who stays a plain pointer because the proxy's _links holds this adapter; an owning reference
  // back to the proxy would form a cycle.
  DeathAdapter(sp<hidl_death_recipient> recipient, uint64_t cookie, IBase* who)
      : _recipient(std::move(recipient)), _cookie(cookie), _who(who) {}
  void binderDied(void*) override { _recipient->serviceDied(_cookie, _who); }

 private:
  sp<hidl_death_recipient> _recipient;
  uint64_t _cookie;
  IBase* _who;
};

}  // namespace

Return<void> IBase::debug(const hidl_handle&, const hidl_vec<hidl_string>&) { return Void(); }
Return<bool> IBase::linkToDeath(const sp<hidl_death_recipient>&, uint64_t) { return false; }
Return<bool> IBase::unlinkToDeath(const sp<hidl_death_recipient>&) { return false; }

status_t ProxyBase::call(uint32_t code, const binder::Parcel& data, binder::Parcel* reply) const {
  return remote()->transact(code, data, reply, 0);
}

Return<void> ProxyBase::callWithBytes(uint32_t code, const hidl_vec<uint8_t>& bytes) const {
  binder::Parcel data;
  writeVec(data, bytes);
  // With no reply parcel, the caller learns only whether the transaction went through.
  return Return<void>::fromStatus(call(code, data, nullptr));
}

Return<void> ProxyBase::debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) {
  binder::Parcel data, reply;
  // The layout is descriptor count, descriptors, option count, options. StubBase::onTransact()
  // reads it in exactly this order, so the two must change together.
  data.writeInt32(static_cast<int32_t>(fd.fds().size()));
  for (int f : fd.fds()) data.writeFileDescriptor(f);
  data.writeInt32(static_cast<int32_t>(options.size()));
  for (const hidl_string& option : options) data.writeString(option);
  return Return<void>::fromStatus(call(kDebugTransaction, data, &reply));
}

Return<bool> ProxyBase::linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) {
  sp<binder::DeathRecipient> adapter = make<DeathAdapter>(recipient, cookie, this);
  // The link is recorded only after the remote accepts it, so a refused link leaves nothing to
  // unlink.
  if (remote()->linkToDeath(adapter, nullptr) != binder::OK) return false;
  std::lock_guard<std::mutex> lock(_linksMutex);
  _links.emplace_back(recipient, adapter);
  return true;
}

Return<bool> ProxyBase::unlinkToDeath(const sp<hidl_death_recipient>& recipient) {
  std::lock_guard<std::mutex> lock(_linksMutex);
  for (auto it = _links.begin(); it != _links.end(); ++it) {
    // The remote knows the adapter, not the recipient, so the pair is needed to find it. Only the
    // first match is removed: a recipient linked twice needs two unlinks.
    if (it->first == recipient) {
      bool ok = remote()->unlinkToDeath(it->second, nullptr) == binder::OK;
      // The entry goes even if the remote refused the unlink, so a second attempt finds nothing
      // and answers false.
      _links.erase(it);
      return ok;
    }
  }
  return false;
}

status_t StubBase::onTransact(uint32_t code, const binder::Parcel& data, binder::Parcel* reply, uint32_t) {
  if (code == kDebugTransaction) {
    int32_t count;
    // Any read failure returns its status at once, so debug() never runs with half its arguments.
    if (status_t s = data.readCount(&count, 4); s != binder::OK) return s;
    std::vector<int> fds;
    for (int32_t i = 0; i < count; ++i) {
      int fd;
      if (status_t s = data.readFileDescriptor(&fd); s != binder::OK) return s;
      fds.push_back(fd);
    }
    if (status_t s = data.readCount(&count, 4); s != binder::OK) return s;
    hidl_vec<hidl_string> options;
    for (int32_t i = 0; i < count; ++i) {
      std::string option;
      if (status_t s = data.readString(&option); s != binder::OK) return s;
      options.push_back(option);
    }
    // IBase inherits IInterface virtually, and a static_cast cannot go down from a virtual base.
    dynamic_cast<IBase*>(impl())->debug(hidl_handle(fds), options);
    return binder::OK;
  }
  return dispatch(code, data, reply);
}

status_t registerService(const sp<IBase>& object, const std::string& instance) {
  // Checked first because the name and the binder are both taken from the object.
  if (!object) return binder::BAD_VALUE;
  return binder::addService(object->interfaceDescriptor() + "/" + instance, object->asBinder(),
                            binder::Context::kHwBinder);
}

sp<binder::IBinder> getServiceBinder(const std::string& descriptor, const std::string& instance) {
  return binder::getService(descriptor + "/" + instance, binder::Context::kHwBinder);
}

status_t writeVec(binder::Parcel& parcel, const hidl_vec<uint8_t>& value) { return parcel.writeByteVector(value); }

status_t readVec(const binder::Parcel& parcel, hidl_vec<uint8_t>* value) {
  // *value is overwritten even when the read fails, so callers must go by the status and not the
  // contents.
  std::vector<uint8_t> bytes;
  status_t status = parcel.readByteVector(&bytes);
  *value = std::move(bytes);
  return status;
}

void configureRpcThreadpool(size_t max_threads, bool caller_will_join) {
  // A caller that will join counts as one of the threads: 4 with a join starts 3, and 1 with a
  // join starts none. The zero check keeps the unsigned subtraction from wrapping to a huge count.
  size_t started = caller_will_join ? (max_threads > 0 ? max_threads - 1 : 0) : max_threads;
  binder::setThreadPoolMaxThreadCount(static_cast<uint32_t>(started), binder::Context::kHwBinder);
  if (started > 0) binder::startThreadPool(binder::Context::kHwBinder);
}

void joinRpcThreadpool() { binder::joinThreadPool(binder::Context::kHwBinder); }
void stopRpcThreadpool() { binder::stopThreadPool(binder::Context::kHwBinder); }

}  // namespace platform::hidl
