// platform/binder/binder.h
//
// Binder objects that cross a real process boundary. A local object (BBinder)
// answers transactions in onTransact(); a remote one is a proxy whose transact()
// sends the call over a Unix-domain socket to the process that owns the object and
// waits for its reply (one-way calls do not wait). Objects passed in a parcel
// become proxies in the receiving process. Services are registered by name and
// looked up by name; each name is a socket under the device root
// ("/dev/binderfs/"). An incoming call runs on the connection's reader thread when
// the connection serves no other call, otherwise on the threads of the process's
// thread pool of the service's context (binder or hardware binder). One-way calls
// over one connection run one at a time in the order they were sent, and calls
// sent after them run after them.
//
// Example:
//   // server process
//   addService("power.stats-vendor", make<MyService>());
//   joinThreadPool();
//   // client process
//   sp<IBinder> remote = getService("power.stats-vendor");
//   Parcel data, reply;
//   remote->transact(1, data, &reply);
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/binder/parcel.h"
#include "platform/binder/ref_base.h"
#include "platform/binder/status.h"

namespace platform::binder {

enum : uint32_t {
  FLAG_ONEWAY = 0x01,
  FIRST_CALL_TRANSACTION = 0x00000001,
  LAST_CALL_TRANSACTION = 0x00FFFFFF,
  // Answered by every local object: its interface descriptor.
  INTERFACE_TRANSACTION = 0x5F4E5446,
};

// The largest transaction: a call or reply whose header, objects and data together
// exceed it is refused with FAILED_TRANSACTION, by the sender before it leaves and
// by the receiver should a peer send one; the call ends and the connection goes on.
inline constexpr size_t kMaxTransactionSize = 1 << 20;

// The connections one published service serves at a time, shared so that no
// process and no user id can keep the others out. A connection counts against
// the process that holds it: the one that connected, then the one that sent its
// first message (its hello), then the sender of each later call, as the kernel
// tells the credentials of every message; a connection whose connecting process
// has ended by then is refused. One process holds at most kMaxConnectionsPerPeer,
// and the processes of one user id at most kMaxConnectionsPerUid together. A
// newcomer within its process's share always gets in: past its user id's bound,
// the least recently used connection of that user id's largest holder is closed
// to make room; with all kMaxConnectionsPerService taken, the least recently used
// connection of the largest holder (the user id that holds the most, then its
// process that holds the most), busy or not. Connections whose holder has ended
// go first. The closed connection's proxies report the death. A refused look-up
// returns null, and lookupService() says why; the service and every other
// connection go on. A peer that finds the process out of descriptors, memory or
// threads is refused the same way.
inline constexpr size_t kMaxConnectionsPerService = 32;
inline constexpr size_t kMaxConnectionsPerPeer = kMaxConnectionsPerService / 4;
inline constexpr size_t kMaxConnectionsPerUid = kMaxConnectionsPerService / 2;

// The two thread pools of a process: the binder one and the hardware-binder one.
enum class Context { kBinder, kHwBinder };

class IBinder;

class DeathRecipient : public virtual RefBase {
 public:
  // Called once on a thread of the pool when the object's process has gone.
  virtual void binderDied(void* cookie) = 0;
};

class IBinder : public virtual RefBase {
 public:
  // transact()
  //
  // Runs `code` on the object; `reply` may be null for a one-way call. A remote
  // object whose process is gone returns DEAD_OBJECT; a call or reply above
  // kMaxTransactionSize returns FAILED_TRANSACTION.
  virtual status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) = 0;
  virtual bool isRemote() const { return false; }
  // The object's interface descriptor ("" when it has none).
  virtual std::string getInterfaceDescriptor();
  // Death links exist only on remote objects; on local ones they return INVALID_OPERATION.
  virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie);
  virtual status_t unlinkToDeath(const sp<DeathRecipient>& recipient, void* cookie);
  virtual bool isAlive() const { return true; }
};

class BBinder : public IBinder {
 public:
  explicit BBinder(std::string descriptor = "") : _descriptor(std::move(descriptor)) {}
  status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) override;
  std::string getInterfaceDescriptor() override { return _descriptor; }

 protected:
  // onTransact()
  //
  // Reads the arguments from `data` (at position 0) and writes the results into
  // `reply`. Unknown codes return UNKNOWN_TRANSACTION.
  virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags);

 private:
  std::string _descriptor;
};

// A death recipient calling a function, for callers with a plain callback.
class FunctionDeathRecipient : public DeathRecipient {
 public:
  explicit FunctionDeathRecipient(void (*on_died)(void* cookie)) : _onDied(on_died) {}
  void binderDied(void* cookie) override { _onDied(cookie); }

 private:
  void (*_onDied)(void*);
};

// addService()
//
// Publishes `service` under `name`; its calls run on the pool of `context`.
// Returns OK, or an error when the socket cannot be made (for example a missing
// or read-only device root).
status_t addService(const std::string& name, const sp<IBinder>& service, Context context = Context::kBinder);

// lookupService() / getService() / waitForService()
//
// A proxy for the service published under `name`, or null when none is running
// or it refused the connection. Callbacks the caller passes to it run on the pool
// of `context`. The connection lasts while the caller holds a proxy of it or the
// service holds an object the caller sent on it. lookupService() also tells why
// it found none: status NAME_NOT_FOUND ("the service NAME is not running"),
// CONNECTION_LIMIT (the caller's process holds its share of them, or the
// process that connected has ended) or DEAD_OBJECT (it ended the connection
// without an answer),
// and a sentence for a person. waitForService() tries again until the timeout,
// so a refusal for room lasts only until a connection ends.
struct ServiceLookup {
  sp<IBinder> binder;
  status_t status = OK;
  std::string error;  // "" when found
};
ServiceLookup lookupService(const std::string& name, Context context = Context::kBinder);
sp<IBinder> getService(const std::string& name, Context context = Context::kBinder);
ServiceLookup waitForServiceLookup(const std::string& name, std::chrono::milliseconds timeout,
                                   Context context = Context::kBinder);
sp<IBinder> waitForService(const std::string& name, std::chrono::milliseconds timeout,
                           Context context = Context::kBinder);
// Why the calling thread's last getService() or waitForService() found no
// service ("" after one that did).
std::string lastLookupError();

// The socket path under which `name` is published.
std::string servicePath(const std::string& name);

// Thread pools. setThreadPoolMaxThreadCount() sets how many threads
// startThreadPool() starts; joinThreadPool() makes the caller one of the threads
// until stopThreadPool() (so tests can return from it). A process that never sets
// the count gets one thread on first need, so its callbacks are served.
void setThreadPoolMaxThreadCount(uint32_t count, Context context = Context::kBinder);
void startThreadPool(Context context = Context::kBinder);
void joinThreadPool(Context context = Context::kBinder);
void stopThreadPool(Context context = Context::kBinder);

}  // namespace platform::binder
