// Binder objects of this layer over the shared transport of platform/binder.
// A local binder (ABBinder) is a transport object itself, so it travels as one
// and comes home as itself; a remote binder (ABpBinder) wraps the transport's
// proxy, one per proxy, so a binder read twice is the same AIBinder.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/binder_ndk/internal.h"
#include "platform/binder_ndk/ibinder.h"

namespace platform::binder_ndk {
namespace {

using platform::binder::IBinder;
using platform::binder::Parcel;
using platform::binder::sp;

// Flags of the transaction this thread is serving, 0 when it serves none.
// AIBinder_getCallingTransactionFlags hands them to the class's handler, which gets no flags
// argument of its own.
thread_local binder_flags_t tCallingFlags = 0;

// Reads the arguments of a dump or shell-command transaction: `fd_count`
// descriptors, then the argument strings.
struct CommandArgs {
  // Owned here and closed by the destructor, so a handler that wants a descriptor after it returns
  // must duplicate it. A copy of this struct would close the same descriptors twice.
  std::vector<int> fds;
  std::vector<std::string> strings;
  // Points into `strings`, so it is valid only while those stay unchanged. No null ends the list;
  // handlers get its size beside it.
  std::vector<const char*> pointers;

  ~CommandArgs() {
    for (int fd : fds) close(fd);
  }

  binder_status_t Read(const AParcel* in, int fd_count) {
    for (int i = 0; i < fd_count; ++i) {
      int fd;
      if (binder_status_t status = AParcel_readParcelFileDescriptor(in, &fd); status != STATUS_OK) return status;
      // Stored at once, so that if a later read fails the destructor still closes the descriptors
      // already taken.
      fds.push_back(fd);
    }
    int32_t count;
    if (binder_status_t status = AParcel_readInt32(in, &count); status != STATUS_OK) return status;
    // Each argument needs at least its 4-byte length.
    if (count < 0 || static_cast<size_t>(count) > static_cast<size_t>(AParcel_getDataSize(in)) / 4) {
      return STATUS_BAD_VALUE;
    }
    strings.resize(static_cast<size_t>(count));
    for (std::string& text : strings) {
      if (binder_status_t status = ReadStdString(in, &text); status != STATUS_OK) return status;
    }
    // A separate pass once every string has its text, since filling a string can move its
    // characters and leave an earlier pointer dangling.
    for (const std::string& text : strings) pointers.push_back(text.c_str());
    return STATUS_OK;
  }
};

// Writes what CommandArgs::Read takes back, in the same order: descriptors, argument count,
// strings. The descriptor count itself is not sent, so both sides must agree on it by transaction
// code: 1 for a dump, 3 for a shell command.
binder_status_t WriteCommand(AParcel* in, const int* fds, int fd_count, const char** args, uint32_t count) {
  for (int i = 0; i < fd_count; ++i) {
    if (binder_status_t status = AParcel_writeParcelFileDescriptor(in, fds[i]); status != STATUS_OK) return status;
  }
  if (binder_status_t status = AParcel_writeInt32(in, static_cast<int32_t>(count)); status != STATUS_OK) {
    return status;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // A null argument travels as an empty string, which keeps the count right and the later
    // arguments in their places.
    const char* text = args[i] == nullptr ? "" : args[i];
    if (binder_status_t status = AParcel_writeString(in, text, static_cast<int32_t>(strlen(text)));
        status != STATUS_OK) {
      return status;
    }
  }
  return STATUS_OK;
}

}  // namespace

// Both halves are one object: callers hold the AIBinder, the transport holds the BBinder and
// delivers calls through onTransact. The class is set in the constructor and stays the same for
// life, and its pointer is kept bare, so the class must outlive its binders.
class ABBinder : public AIBinder, public platform::binder::BBinder {
 public:
  ABBinder(const AIBinder_Class* clazz, void* args)
      : platform::binder::BBinder(clazz->descriptor), _userData(clazz->onCreate(args)) {
    _class.store(clazz, std::memory_order_release);
  }
  // Gives the user data back to the class that made it in the constructor, once for each binder.
  ~ABBinder() override { getClass()->onDestroy(_userData); }

  ABBinder* asLocal() override { return this; }
  sp<IBinder> transportBinder() override { return sp<IBinder>(static_cast<platform::binder::BBinder*>(this)); }
  // Only its own class: the user data is of the type that class made.
  bool associateClass(const AIBinder_Class* clazz) override { return clazz == getClass(); }
  bool isVendorStable() override { return _vendor.load(std::memory_order_acquire); }
  void markVendor() { _vendor.store(true, std::memory_order_release); }
  void* userData() const { return _userData; }

 protected:
  // Wraps the transport's parcels for the class's handler without copying them, and makes the
  // flags readable while it runs. `reply` must not be null.
  platform::binder::status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                        uint32_t flags) override {
    AParcel in(&data, nullptr);
    AParcel out(reply, reply);
    // Writing starts behind whatever the reply already holds.
    out.position = reply->dataSize();
    // A handler may set off another transaction on this same thread. Restoring the outer flags
    // afterwards lets it still read its own.
    const binder_flags_t outer = tCallingFlags;
    tCallingFlags = flags;
    binder_status_t status = Dispatch(code, &in, &out);
    tCallingFlags = outer;
    return status;
  }

 private:
  // Answers the layer's own codes first, since those carry no interface header, and passes the
  // rest to the class only after the header matches.
  binder_status_t Dispatch(transaction_code_t code, const AParcel* in, AParcel* out) {
    const AIBinder_Class* clazz = getClass();
    switch (code) {
      case kPingTransaction: return STATUS_OK;
      // The answer ABpBinder::isVendorStable reads on the other side: a single bool.
      case kStabilityTransaction: return AParcel_writeBool(out, isVendorStable());
      case kDumpTransaction: {
        CommandArgs args;
        if (binder_status_t status = args.Read(in, 1); status != STATUS_OK) return status;
        // A class without a dump handler counts as having dumped nothing, so the caller sees
        // success. The arguments are read before this, so the descriptor that came along is closed
        // on return.
        if (clazz->onDump == nullptr) return STATUS_OK;
        return clazz->onDump(this, args.fds[0], args.pointers.data(), static_cast<uint32_t>(args.pointers.size()));
      }
      case kShellTransaction: {
        CommandArgs args;
        if (binder_status_t status = args.Read(in, 3); status != STATUS_OK) return status;
        if (clazz->handleShellCommand == nullptr) return STATUS_OK;
        // Read returned OK, so exactly three descriptors are there, in the order
        // AIBinder_shellCommand sent them: in, out, err.
        return clazz->handleShellCommand(this, args.fds[0], args.fds[1], args.fds[2], args.pointers.data(),
                                         static_cast<uint32_t>(args.pointers.size()));
      }
      default: break;
    }
    if (code < FIRST_CALL_TRANSACTION || code > LAST_CALL_TRANSACTION) return STATUS_UNKNOWN_TRANSACTION;
    // The interface header: the caller must have meant this class.
    std::string descriptor;
    // AIBinder_prepareTransaction writes this descriptor first. Reading it also moves `in` past
    // it, so the handler starts at the first real argument.
    if (ReadStdString(in, &descriptor) != STATUS_OK || descriptor != clazz->descriptor) return STATUS_BAD_TYPE;
    return clazz->onTransact(this, code, in, out);
  }

  void* _userData;
  // Atomic because a mark may be set on one thread while a transaction asks for it on another.
  std::atomic<bool> _vendor{false};
};

namespace {

// A binder of the transport that is not one of ours: normally a proxy.
class ABpBinder : public AIBinder {
 public:
  // Takes a strong reference to the proxy and keeps it for life, so the proxy's address, the key
  // in Proxies(), cannot be reused while the entry stands.
  explicit ABpBinder(sp<IBinder> remote) : _remote(std::move(remote)) {}
  ~ABpBinder() override;

  sp<IBinder> transportBinder() override { return _remote; }

  bool associateClass(const AIBinder_Class* clazz) override {
    // Held across the remote question below, so threads that arrive together ask once and the
    // others wait for that answer.
    std::lock_guard<std::mutex> lock(_mutex);
    const AIBinder_Class* current = _class.load(std::memory_order_acquire);
    // Another class object with an equal descriptor is accepted, but the first one stays: after
    // class A and then class B, both "x.IFoo", getClass still returns A.
    if (current != nullptr) return current == clazz || current->descriptor == clazz->descriptor;
    if (!_descriptorKnown) {
      // Asked once; an object that cannot answer has no descriptor.
      _descriptor = _remote->getInterfaceDescriptor();
      _descriptorKnown = true;
    }
    // A mismatch leaves the class unset but the descriptor cached, so a later try with the right
    // class succeeds without another call.
    if (_descriptor != clazz->descriptor) return false;
    _class.store(clazz, std::memory_order_release);
    return true;
  }

  // Asks the remote side once and caches the result. A failed call or an unreadable reply is
  // cached too, as not stable, and is not tried again.
  bool isVendorStable() override {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_stabilityKnown) {
      Parcel data, reply;
      if (_remote->transact(kStabilityTransaction, data, &reply, 0) == platform::binder::OK) {
        AParcel view(&reply, nullptr);
        bool vendor = false;
        if (AParcel_readBool(&view, &vendor) == STATUS_OK) _vendor = vendor;
      }
      _stabilityKnown = true;
    }
    return _vendor;
  }

 private:
  sp<IBinder> _remote;
  // Guards the cached answers below and the step from no class to a class.
  std::mutex _mutex;
  bool _descriptorKnown = false;
  std::string _descriptor;
  bool _stabilityKnown = false;
  bool _vendor = false;
};

// One ABpBinder per transport proxy while it lives.
std::mutex& ProxiesMutex() {
  // Never destroyed, as is the map below, so binders released while the process exits can still
  // lock it and look themselves up.
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<IBinder*, ABpBinder*>& Proxies() {
  static auto* proxies = new std::map<IBinder*, ABpBinder*>;
  return *proxies;
}

ABpBinder::~ABpBinder() {
  // The entry goes before `_remote` is released, which happens after this body. FromTransport may
  // already have put a new wrapper under the same key while this one waited for the lock; the
  // comparison with `this` keeps that newer entry.
  std::lock_guard<std::mutex> lock(ProxiesMutex());
  auto it = Proxies().find(_remote.get());
  if (it != Proxies().end() && it->second == this) Proxies().erase(it);
}

}  // namespace

// Returns a binder with one strong reference added for the caller, or null for null. A local
// object comes back as itself, any other as its one wrapper.
AIBinder* FromTransport(const sp<IBinder>& binder) {
  if (!binder) return nullptr;
  if (auto* local = dynamic_cast<ABBinder*>(binder.get())) {
    local->incStrong();
    return local;
  }
  // Held over lookup and creation, so two threads reading the same new proxy cannot each make a
  // wrapper.
  std::lock_guard<std::mutex> lock(ProxiesMutex());
  ABpBinder*& entry = Proxies()[binder.get()];
  // The entry can be a wrapper whose last reference has gone but whose destructor still waits for
  // this mutex. tryIncStrong then fails, and a new wrapper takes its place.
  if (entry != nullptr && entry->tryIncStrong()) return entry;
  entry = new ABpBinder(binder);
  entry->incStrong();
  return entry;
}

}  // namespace platform::binder_ndk

using platform::binder_ndk::ABBinder;

// The cell is shared with weak handles and outlives the binder as long as one of them remains.
AIBinder::AIBinder() : _weak(std::make_shared<platform::binder_ndk::WeakCell>()) {
  _weak->binder = this;
  _weak->refs = this;
}

AIBinder::~AIBinder() {
  // Waits for a promotion in progress; later ones find null and give up.
  std::lock_guard<std::mutex> lock(_weak->mutex);
  _weak->binder = nullptr;
}

struct AIBinder_Weak {
  // Only the cell is held, so a weak handle does not keep its binder alive.
  std::shared_ptr<platform::binder_ndk::WeakCell> cell;
};

struct AIBinder_DeathRecipient {
  // The transport's recipient; it outlives this handle while links hold it, so
  // it checks that the handle is still there before calling back.
  struct Adapter : public platform::binder::DeathRecipient {
    explicit Adapter(AIBinder_DeathRecipient_onBinderDied on_died) : onDied(on_died) {}
    void binderDied(void* cookie) override {
      if (live.load(std::memory_order_acquire)) onDied(cookie);
    }
    AIBinder_DeathRecipient_onBinderDied onDied;
    std::atomic<bool> live{true};
  };
  // Counted apart from the handle: links in the transport may keep it after the handle is deleted.
  platform::binder::sp<Adapter> adapter;
};

// Returns null if any argument is null, so later code calls these three handlers unchecked. The
// dump and shell handlers are optional and set separately.
AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor, AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy, AIBinder_Class_onTransact onTransact) {
  if (interfaceDescriptor == nullptr || onCreate == nullptr || onDestroy == nullptr || onTransact == nullptr) {
    return nullptr;
  }
  return new AIBinder_Class{interfaceDescriptor, onCreate, onDestroy, onTransact};
}

void AIBinder_Class_setOnDump(AIBinder_Class* clazz, AIBinder_onDump onDump) { clazz->onDump = onDump; }

void AIBinder_Class_setHandleShellCommand(AIBinder_Class* clazz, AIBinder_handleShellCommand handleShellCommand) {
  clazz->handleShellCommand = handleShellCommand;
}

const char* AIBinder_Class_getDescriptor(const AIBinder_Class* clazz) { return clazz->descriptor.c_str(); }

// The caller owns the one strong reference returned and gives it up with AIBinder_decStrong.
AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args) {
  if (clazz == nullptr) return nullptr;
  auto* binder = new ABBinder(clazz, args);
  binder->incStrong();
  return binder;
}

bool AIBinder_isRemote(const AIBinder* binder) {
  return const_cast<AIBinder*>(binder)->transportBinder()->isRemote();
}

bool AIBinder_isAlive(const AIBinder* binder) { return const_cast<AIBinder*>(binder)->transportBinder()->isAlive(); }

binder_status_t AIBinder_ping(AIBinder* binder) {
  platform::binder::Parcel data, reply;
  return binder->transportBinder()->transact(platform::binder_ndk::kPingTransaction, data, &reply, 0);
}

bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz) {
  if (binder == nullptr || clazz == nullptr) return false;
  return binder->associateClass(clazz);
}

const AIBinder_Class* AIBinder_getClass(AIBinder* binder) { return binder->getClass(); }

// Null for a remote binder, whose user data lives with the object it stands for.
void* AIBinder_getUserData(AIBinder* binder) {
  ABBinder* local = binder->asLocal();
  return local == nullptr ? nullptr : local->userData();
}

void AIBinder_incStrong(AIBinder* binder) { binder->incStrong(); }
void AIBinder_decStrong(AIBinder* binder) { binder->decStrong(); }
int32_t AIBinder_debugGetRefCount(AIBinder* binder) { return binder->strongCount(); }

AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder) {
  if (binder == nullptr) return nullptr;
  return new AIBinder_Weak{binder->weakCell()};
}

void AIBinder_Weak_delete(AIBinder_Weak* weakBinder) { delete weakBinder; }

AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder) {
  if (weakBinder == nullptr) return nullptr;
  // The destructor of AIBinder takes this same mutex, so the binder cannot finish going away
  // between the null check and the attempt to gain a reference.
  std::lock_guard<std::mutex> lock(weakBinder->cell->mutex);
  platform::binder_ndk::WeakCell& cell = *weakBinder->cell;
  // A binder whose last strong reference has gone is being destroyed.
  return cell.binder != nullptr && cell.refs->tryIncStrong() ? cell.binder : nullptr;
}

void AIBinder_markVendorStability(AIBinder* binder) {
  // Does nothing for a remote binder, whose stability is asked of the other side.
  if (ABBinder* local = binder->asLocal()) local->markVendor();
}

bool AIBinder_isVendorStable(AIBinder* binder) { return binder->isVendorStable(); }

binder_flags_t AIBinder_getCallingTransactionFlags() { return platform::binder_ndk::tCallingFlags; }

// Starts a request with the interface header that Dispatch checks, which is why the binder needs a
// class first: a remote one must have passed AIBinder_associateClass. `*in` is set only on
// success.
binder_status_t AIBinder_prepareTransaction(AIBinder* binder, AParcel** in) {
  if (binder == nullptr || in == nullptr) return STATUS_UNEXPECTED_NULL;
  const AIBinder_Class* clazz = binder->getClass();
  if (clazz == nullptr) return STATUS_INVALID_OPERATION;
  auto parcel = std::make_unique<AParcel>();
  // Ties the request to this binder; AIBinder_transact refuses it for another.
  parcel->target = binder;
  if (binder_status_t status = AParcel_writeString(parcel.get(), clazz->descriptor.data(),
                                                   static_cast<int32_t>(clazz->descriptor.size()));
      status != STATUS_OK) {
    return status;
  }
  *in = parcel.release();
  return STATUS_OK;
}

binder_status_t AIBinder_transact(AIBinder* binder, transaction_code_t code, AParcel** in, AParcel** out,
                                  binder_flags_t flags) {
  if (binder == nullptr || in == nullptr || *in == nullptr || out == nullptr) return STATUS_UNEXPECTED_NULL;
  // From here the request is consumed whatever the outcome, and the caller's pointer is nulled so
  // it is not deleted twice. After a null argument above, it stays with the caller.
  std::unique_ptr<AParcel> request(*in);
  *in = nullptr;
  // Only a request made by AIBinder_prepareTransaction for this binder may be sent.
  if (request->owned == nullptr || request->target != binder) return STATUS_BAD_VALUE;
  auto reply = std::make_unique<AParcel>();
  binder_status_t status = binder->transportBinder()->transact(code, *request->owned, reply->owned.get(), flags);
  // Reading starts at the front. The reply is handed over even when the transaction failed, so the
  // caller must delete it in both cases.
  reply->position = 0;
  *out = reply.release();
  return status;
}

namespace {

// Sends no interface header and needs no class, since Dispatch handles these codes before its
// header check. The reply's content is dropped; only the status comes back.
binder_status_t SendCommand(AIBinder* binder, uint32_t code, const int* fds, int fd_count, const char** args,
                            uint32_t numArgs) {
  AParcel request;
  if (binder_status_t status = platform::binder_ndk::WriteCommand(&request, fds, fd_count, args, numArgs);
      status != STATUS_OK) {
    return status;
  }
  platform::binder::Parcel reply;
  return binder->transportBinder()->transact(code, *request.owned, &reply, 0);
}

}  // namespace

binder_status_t AIBinder_dump(AIBinder* binder, int fd, const char** args, uint32_t numArgs) {
  return SendCommand(binder, platform::binder_ndk::kDumpTransaction, &fd, 1, args, numArgs);
}

binder_status_t AIBinder_shellCommand(AIBinder* binder, int in, int out, int err, const char** args,
                                      uint32_t numArgs) {
  const int fds[3] = {in, out, err};
  return SendCommand(binder, platform::binder_ndk::kShellTransaction, fds, 3, args, numArgs);
}

AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(AIBinder_DeathRecipient_onBinderDied onBinderDied) {
  if (onBinderDied == nullptr) return nullptr;
  auto* recipient = new AIBinder_DeathRecipient;
  recipient->adapter = platform::binder::make<AIBinder_DeathRecipient::Adapter>(onBinderDied);
  return recipient;
}

void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient) {
  if (recipient == nullptr) return;
  // Silences the adapter before the handle goes. Links are not removed here: one that remains
  // still reaches binderDied when its binder dies, but the callback is skipped.
  recipient->adapter->live.store(false, std::memory_order_release);
  delete recipient;
}

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient, void* cookie) {
  if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
  // The transport gets the adapter, not the handle, so the handle can be deleted while the link
  // stands.
  return binder->transportBinder()->linkToDeath(recipient->adapter, cookie);
}

binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient, void* cookie) {
  if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
  // Passes the same adapter object that linking did, so the recipient must be the handle used
  // there, not another made with the same callback.
  return binder->transportBinder()->unlinkToDeath(recipient->adapter, cookie);
}
