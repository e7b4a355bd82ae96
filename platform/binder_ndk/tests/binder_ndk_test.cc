// Binder objects, classes and transactions: in one process, and across a real
// process boundary with this executable started again as the peer ("--peer").
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <concepts>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/binder_ndk/interface.h"
#include "platform/binder_ndk/service.h"
#include "platform/binder_ndk/testing/child_process.h"
#include "platform/device/testing/scoped_device_root.h"

namespace {

using platform::binder_ndk::testing::ChildProcess;
using platform::binder_ndk::testing::SelfPath;

// The service name locates the socket, while the descriptors name the interfaces that requests are
// checked against. The two kinds are not interchangeable.
constexpr const char* kProbeName = "platform.test.probe";
constexpr const char* kProbeDescriptor = "platform.test.IProbe";
constexpr const char* kCallbackDescriptor = "platform.test.ICallback";

// Calls of the probe service the peer publishes.
enum ProbeCode : transaction_code_t {
  // The codes count up from here. kExit has to stay last, because a test sends kExit + 1 as a code
  // the peer does not know.
  kEcho = FIRST_CALL_TRANSACTION,  // int32, string -> int32, string, int32 calling flags
  kReturnSelf,                     // -> binder, binder (the service's own)
  kCallBack,                       // binder callback, int32 -> int32 answer, bool remote, binder callback
  kReadFd,                         // fd -> string contents, int32 descriptor flags
  kMakeFd,                         // -> fd of a file holding "from peer"
  kRecord,                         // one-way: int32 sequence, fd latch (null: none)
  kRecords,                        // -> int32 count, the sequences in arrival order
  kExit,                           // one-way: the peer ends
};

// --- Helpers -------------------------------------------------------------

binder_status_t Check(binder_status_t status) {
  // A failed expectation is recorded but does not stop the caller, so the read helpers below still
  // return a value after a failure.
  EXPECT_EQ(status, STATUS_OK);
  return status;
}

std::string ReadString(const AParcel* parcel) {
  std::string text;
  Check(ndk::AParcel_readString(parcel, &text));
  return text;
}

int32_t ReadInt(const AParcel* parcel) {
  int32_t value = 0;
  Check(AParcel_readInt32(parcel, &value));
  return value;
}

// Prepares, fills and sends one transaction; returns the reply (null on failure).
struct Call {
  binder_status_t status = STATUS_OK;
  // Owned by this struct and freed in its destructor. A test that deletes the reply early must set
  // this to null, or it would be freed twice.
  AParcel* reply = nullptr;
  ~Call() { AParcel_delete(reply); }
};

// The constraint keeps flags out of this overload. Without it, Transact(binder, code, FLAG_ONEWAY)
// could match the template better than the overload below and the flag would be taken for the fill
// function.
template <typename Fill>
  requires std::invocable<Fill, AParcel*>
std::unique_ptr<Call> Transact(AIBinder* binder, transaction_code_t code, Fill fill, binder_flags_t flags = 0) {
  auto call = std::make_unique<Call>();
  AParcel* in = nullptr;
  call->status = AIBinder_prepareTransaction(binder, &in);
  // When no request could be prepared there is nothing to fill or send, so `fill` does not run and
  // the reply stays null.
  if (call->status != STATUS_OK) return call;
  fill(in);
  // The request is passed by address because the call takes it over and nulls the pointer, so
  // nothing is left to free here.
  call->status = AIBinder_transact(binder, code, &in, &call->reply, flags);
  return call;
}

std::unique_ptr<Call> Transact(AIBinder* binder, transaction_code_t code, binder_flags_t flags = 0) {
  return Transact(binder, code, [](AParcel*) {}, flags);
}

// The file offset is left at the end of the text after the write, which is why ReadFd reads from
// an explicit offset.
int BinderTestMemFile(const char* contents) {
  int fd = memfd_create("binder_test", MFD_CLOEXEC);
  if (write(fd, contents, strlen(contents)) < 0) return -1;
  return fd;
}

std::string ReadFd(int fd) {
  char buffer[256];
  // pread starts at offset 0 and leaves the shared file position alone, so the same file can be
  // read through several descriptors in turn. At most 256 bytes come back, enough for the short
  // texts used here.
  ssize_t n = pread(fd, buffer, sizeof(buffer), 0);
  return n <= 0 ? "" : std::string(buffer, static_cast<size_t>(n));
}

// --- The callback class (a client's object the peer calls back) ----------

struct CallbackState {
  // Atomic because the last reference may be dropped on another thread, as in the promotion race
  // test.
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
};

// The pointer given to AIBinder_new comes in as args, and what is returned becomes the binder's
// user data. The state must therefore outlive the binder, since CallbackDestroy writes to it.
void* CallbackCreate(void* args) {
  static_cast<CallbackState*>(args)->created++;
  return args;
}
void CallbackDestroy(void* data) { static_cast<CallbackState*>(data)->destroyed++; }
binder_status_t CallbackTransact(AIBinder*, transaction_code_t code, const AParcel* in, AParcel* out) {
  if (code != FIRST_CALL_TRANSACTION) return STATUS_UNKNOWN_TRANSACTION;
  int32_t value;
  if (binder_status_t status = AParcel_readInt32(in, &value); status != STATUS_OK) return status;
  // Doubling makes the answer differ from the request: 21 comes back as 42, so an echoed argument
  // cannot pass for a result.
  return AParcel_writeInt32(out, value * 2);
}
// Joins the arguments with spaces after a fixed word: {"-a", "b"} gives "dump -a b".
binder_status_t CallbackDump(AIBinder*, int fd, const char** args, uint32_t count) {
  std::string text = "dump";
  for (uint32_t i = 0; i < count; ++i) text += std::string(" ") + args[i];
  return write(fd, text.data(), text.size()) < 0 ? STATUS_UNKNOWN_ERROR : STATUS_OK;
}
// Sends different text to each stream, the first argument to out and "e" to err, so that swapped
// descriptors would show up in the test.
binder_status_t CallbackShell(AIBinder*, int, int out, int err, const char** args, uint32_t count) {
  std::string text = count > 0 ? args[0] : "";
  if (write(out, text.data(), text.size()) < 0 || write(err, "e", 1) < 0) return STATUS_UNKNOWN_ERROR;
  return STATUS_OK;
}

// Association compares class pointers and not descriptors, so the class is defined once per
// process and shared. The hooks are set inside the initializer, before a caller can see the class.
AIBinder_Class* CallbackClass() {
  static AIBinder_Class* clazz = [] {
    AIBinder_Class* c = AIBinder_Class_define(kCallbackDescriptor, CallbackCreate, CallbackDestroy, CallbackTransact);
    AIBinder_Class_setOnDump(c, CallbackDump);
    AIBinder_Class_setHandleShellCommand(c, CallbackShell);
    return c;
  }();
  return clazz;
}

// --- The peer ---------------------------------------------------------------

std::mutex gRecordsMutex;
// Guarded by gRecordsMutex; holds the sequence numbers in the order in which kRecord calls were
// carried out.
std::vector<int32_t> gRecords;

void* ProbeCreate(void* args) { return args; }
void ProbeDestroy(void*) {}

// Serves the probe's calls in the peer process. Arguments must be read in the order the client's
// fill function wrote them, and results are read back in the order written here.
binder_status_t ProbeTransact(AIBinder* self, transaction_code_t code, const AParcel* in, AParcel* out) {
  switch (code) {
    case kEcho: {
      int32_t value;
      std::string text;
      if (AParcel_readInt32(in, &value) != STATUS_OK || ndk::AParcel_readString(in, &text) != STATUS_OK) {
        return STATUS_BAD_VALUE;
      }
      AParcel_writeInt32(out, value);
      ndk::AParcel_writeString(out, text);
      // Sends the flags back as a third value, so the client can see that they crossed the process
      // boundary with the call.
      return AParcel_writeInt32(out, static_cast<int32_t>(AIBinder_getCallingTransactionFlags()));
    }
    case kReturnSelf:
      // The same binder is written twice so that the client can check that both copies turn into
      // one proxy.
      AParcel_writeStrongBinder(out, self);
      return AParcel_writeStrongBinder(out, self);
    case kCallBack: {
      ndk::SpAIBinder callback;
      int32_t value;
      if (ndk::AParcel_readNullableStrongBinder(in, &callback) != STATUS_OK || callback.get() == nullptr ||
          AParcel_readInt32(in, &value) != STATUS_OK) {
        return STATUS_BAD_VALUE;
      }
      // The callback needs its class before the nested call, because a request carries the name of
      // the interface it is meant for.
      if (!AIBinder_associateClass(callback.get(), CallbackClass())) return STATUS_BAD_TYPE;
      // Calls back into the client while that client is still waiting for the reply to kCallBack,
      // so this works only if the waiting side can serve incoming calls.
      auto call = Transact(callback.get(), FIRST_CALL_TRANSACTION,
                           [value](AParcel* request) { AParcel_writeInt32(request, value); });
      if (call->status != STATUS_OK) return call->status;
      // Order of the reply: the callback's answer, whether the callback is a proxy here, then the
      // callback itself, which the client expects to get back as its original object.
      AParcel_writeInt32(out, ReadInt(call->reply));
      AParcel_writeBool(out, AIBinder_isRemote(callback.get()));
      return AParcel_writeStrongBinder(out, callback.get());
    }
    case kReadFd: {
      // Closes the received descriptor when the case ends, so both the contents and the descriptor
      // flags are taken before that.
      ndk::ScopedFileDescriptor fd;
      if (binder_status_t status = ndk::AParcel_readRequiredParcelFileDescriptor(in, &fd); status != STATUS_OK) {
        return status;
      }
      ndk::AParcel_writeString(out, ReadFd(fd.get()));
      return AParcel_writeInt32(out, fcntl(fd.get(), F_GETFD));
    }
    case kMakeFd: {
      // The scoped descriptor closes the peer's own copy on return; the client has to live on the
      // one carried by the reply.
      ndk::ScopedFileDescriptor fd(BinderTestMemFile("from peer"));
      return ndk::AParcel_writeRequiredParcelFileDescriptor(out, fd);
    }
    case kRecord: {
      int32_t sequence;
      // Stays below zero when the client sends a null descriptor, and the call then records at
      // once without blocking.
      int latch = -1;
      if (AParcel_readInt32(in, &sequence) != STATUS_OK || AParcel_readParcelFileDescriptor(in, &latch) != STATUS_OK) {
        return STATUS_BAD_VALUE;
      }
      if (latch >= 0) {
        char byte;
        if (read(latch, &byte, 1) < 0) return STATUS_UNKNOWN_ERROR;  // blocks until the client releases it
        close(latch);
      }
      // Taken after the blocking read, so a call held up by the latch does not also hold the lock.
      std::lock_guard<std::mutex> lock(gRecordsMutex);
      gRecords.push_back(sequence);
      return STATUS_OK;
    }
    case kRecords: {
      std::lock_guard<std::mutex> lock(gRecordsMutex);
      // The count goes first so the client knows how many numbers to read.
      AParcel_writeInt32(out, static_cast<int32_t>(gRecords.size()));
      for (int32_t sequence : gRecords) AParcel_writeInt32(out, sequence);
      return STATUS_OK;
    }
    // Ends the process at once, without returning to the binder code or running destructors. No
    // reply is sent, which is why clients send this code one-way.
    case kExit: _exit(0);
    default: return STATUS_UNKNOWN_TRANSACTION;
  }
}

AIBinder_Class* ProbeClass() {
  static AIBinder_Class* clazz = AIBinder_Class_define(kProbeDescriptor, ProbeCreate, ProbeDestroy, ProbeTransact);
  return clazz;
}

}  // namespace

int RunPeer() {
  // The body of the child process. Stability is marked before the service is published, so that no
  // client can find an unmarked binder. The main thread then serves calls and returns 0 once the
  // pool is stopped; a failed publication ends with 1 instead.
  AIBinder* probe = AIBinder_new(ProbeClass(), nullptr);
  AIBinder_markVendorStability(probe);
  if (AServiceManager_addService(probe, kProbeName) != EX_NONE) return 1;
  ABinderProcess_setThreadPoolMaxThreadCount(1);
  ABinderProcess_joinThreadPool();
  return 0;
}

namespace {

// --- Local binders ---------------------------------------------------------

TEST(LocalBinder, ClassHooksRunAtCreationAndAtTheLastRelease) {
  CallbackState state;
  AIBinder* binder = AIBinder_new(CallbackClass(), &state);
  ASSERT_NE(binder, nullptr);
  EXPECT_EQ(state.created, 1);
  EXPECT_EQ(AIBinder_getUserData(binder), &state);
  EXPECT_EQ(AIBinder_getClass(binder), CallbackClass());
  EXPECT_FALSE(AIBinder_isRemote(binder));
  EXPECT_TRUE(AIBinder_isAlive(binder));
  EXPECT_EQ(AIBinder_ping(binder), STATUS_OK);

  // The count goes from 1 to 2 and back to 1, which must not run the destroy hook. The second
  // release takes it to 0, and the pointer must not be used after that.
  AIBinder_incStrong(binder);
  EXPECT_EQ(AIBinder_debugGetRefCount(binder), 2);
  AIBinder_decStrong(binder);
  EXPECT_EQ(state.destroyed, 0);
  AIBinder_decStrong(binder);
  EXPECT_EQ(state.destroyed, 1);

  // A class without a transact hook is refused, as is a binder without a class.
  EXPECT_EQ(AIBinder_Class_define(kCallbackDescriptor, CallbackCreate, CallbackDestroy, nullptr), nullptr);
  EXPECT_EQ(AIBinder_new(nullptr, nullptr), nullptr);
}

TEST(LocalBinder, TransactionsCheckTheInterfaceHeaderAndTheCode) {
  CallbackState state;
  ndk::SpAIBinder binder(AIBinder_new(CallbackClass(), &state));
  auto doubled = Transact(binder.get(), FIRST_CALL_TRANSACTION, [](AParcel* in) { AParcel_writeInt32(in, 21); });
  ASSERT_EQ(doubled->status, STATUS_OK);
  EXPECT_EQ(ReadInt(doubled->reply), 42);

  // A request whose header names another interface never reaches onTransact.
  auto foreign = Transact(binder.get(), FIRST_CALL_TRANSACTION, [](AParcel* in) {
    // Rewinds over the prepared header and writes another descriptor of the same length, differing
    // in its last letter. The integer still lands where a valid request has it, so the name alone
    // is what gets the request refused.
    AParcel_setDataPosition(in, 0);
    ndk::AParcel_writeString(in, std::string("platform.test.ICallbacX"));
    AParcel_writeInt32(in, 21);
  });
  EXPECT_EQ(foreign->status, STATUS_BAD_TYPE);

  // Two codes lie just outside the range of call codes, 0 below and LAST_CALL_TRANSACTION + 1
  // above. Code 2 is inside the range, but CallbackTransact does not know it. The result must be
  // the same for each.
  for (transaction_code_t code : {0u, 2u, LAST_CALL_TRANSACTION + 1}) {
    EXPECT_EQ(Transact(binder.get(), code, [](AParcel* in) { AParcel_writeInt32(in, 1); })->status,
              STATUS_UNKNOWN_TRANSACTION)
        << code;
  }

  // Only a request prepared for the binder may be sent to it.
  ndk::SpAIBinder other(AIBinder_new(CallbackClass(), &state));
  AParcel* in = nullptr;
  ASSERT_EQ(AIBinder_prepareTransaction(other.get(), &in), STATUS_OK);
  AParcel* out = nullptr;
  EXPECT_EQ(AIBinder_transact(binder.get(), FIRST_CALL_TRANSACTION, &in, &out, 0), STATUS_BAD_VALUE);
  // The request is consumed even when the send is refused, so the caller must not delete it.
  EXPECT_EQ(in, nullptr);
  AParcel_delete(out);
}

TEST(LocalBinder, ALocalBinderAssociatesWithItsOwnClassOnly) {
  CallbackState state;
  ndk::SpAIBinder binder(AIBinder_new(CallbackClass(), &state));
  // Same descriptor and hooks as CallbackClass but a separate definition, which shows that a local
  // binder is matched by class identity.
  static AIBinder_Class* same =
      AIBinder_Class_define(kCallbackDescriptor, CallbackCreate, CallbackDestroy, CallbackTransact);
  static AIBinder_Class* other =
      AIBinder_Class_define("platform.test.IOther", CallbackCreate, CallbackDestroy, CallbackTransact);
  EXPECT_TRUE(AIBinder_associateClass(binder.get(), CallbackClass()));
  // Another class of the same descriptor would read the user data as its own.
  EXPECT_FALSE(AIBinder_associateClass(binder.get(), same));
  EXPECT_FALSE(AIBinder_associateClass(binder.get(), other));
  EXPECT_FALSE(AIBinder_associateClass(nullptr, same));
}

TEST(LocalBinder, WeakReferencesPromoteOnlyWhileTheBinderLives) {
  CallbackState state;
  AIBinder* binder = AIBinder_new(CallbackClass(), &state);
  // A weak reference does not keep the binder alive. Promotion adds a strong reference that has to
  // be released like any other, so two releases are needed here before the destroy hook runs.
  AIBinder_Weak* weak = AIBinder_Weak_new(binder);
  AIBinder* promoted = AIBinder_Weak_promote(weak);
  EXPECT_EQ(promoted, binder);
  AIBinder_decStrong(promoted);
  AIBinder_decStrong(binder);
  EXPECT_EQ(state.destroyed, 1);
  EXPECT_EQ(AIBinder_Weak_promote(weak), nullptr);
  AIBinder_Weak_delete(weak);
  EXPECT_EQ(AIBinder_Weak_new(nullptr), nullptr);
}

TEST(LocalBinder, PromotionRacingTheLastReleaseNeverRevivesTheBinder) {
  // One round may miss the narrow window between promotion and release, so the race is repeated
  // with a fresh binder and state.
  for (int round = 0; round < 200; ++round) {
    CallbackState state;
    AIBinder* binder = AIBinder_new(CallbackClass(), &state);
    ndk::ScopedAIBinder_Weak weak(AIBinder_Weak_new(binder));
    std::atomic<bool> go{false};
    std::thread releaser([&] {
      // Spins until both threads are running, so that the release and the promotion start close
      // together.
      while (!go) {
      }
      AIBinder_decStrong(binder);
    });
    go = true;
    // Whatever promotion wins holds a live binder until it lets go.
    ndk::SpAIBinder promoted = weak.promote();
    // Either side may win. A promoted reference means the destroy hook cannot have run yet; a null
    // one means the release came first.
    if (promoted.get() != nullptr) {
      EXPECT_EQ(state.destroyed, 0);
    }
    // The promoted reference must go before the final count is checked. If it was the last one,
    // this line is what runs the destroy hook.
    promoted = ndk::SpAIBinder();
    releaser.join();
    EXPECT_EQ(state.destroyed, 1);
    EXPECT_EQ(weak.promote().get(), nullptr);
  }
}

TEST(LocalBinder, VendorStabilityIsMarkedOnTheBinder) {
  CallbackState state;
  ndk::SpAIBinder binder(AIBinder_new(CallbackClass(), &state));
  EXPECT_FALSE(AIBinder_isVendorStable(binder.get()));
  AIBinder_markVendorStability(binder.get());
  EXPECT_TRUE(AIBinder_isVendorStable(binder.get()));
}

TEST(LocalBinder, DeathLinksAreForRemoteBindersOnly) {
  CallbackState state;
  ndk::SpAIBinder binder(AIBinder_new(CallbackClass(), &state));
  ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new([](void*) {}));
  // A local binder lives in this very process, so there is no other side whose death could be
  // reported.
  EXPECT_EQ(AIBinder_linkToDeath(binder.get(), recipient.get(), nullptr), STATUS_INVALID_OPERATION);
}

TEST(ThreadPool, AJoinedCallerReturnsWhenThePoolStops) {
  std::atomic<bool> returned{false};
  std::thread joiner([&] {
    ABinderProcess_joinThreadPool();
    returned = true;
  });
  // The stop must reach the joiner even if it had not joined yet.
  while (!returned) {
    ABinderProcess_stopThreadPool();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  joiner.join();
  EXPECT_TRUE(returned);
}

// --- Across processes --------------------------------------------------------

class RemoteBinder : public testing::Test {
 protected:
  // Each test gets its own peer. The wait covers the time the child needs to start and publish,
  // and the class must be associated before calls can be prepared on the proxy.
  void SetUp() override {
    _peer = ChildProcess::Start({SelfPath(), "--peer"});
    ASSERT_NE(_peer, nullptr);
    _probe.set(platform::binder_ndk::testing::WaitForService(kProbeName));
    ASSERT_NE(_probe.get(), nullptr);
    ASSERT_TRUE(AIBinder_associateClass(_probe.get(), ProbeClass()));
  }

  // Declared first, so it exists before SetUp starts the peer under it and goes last. On teardown
  // the proxy is released, then the peer is killed and reaped, and the device root goes after
  // both.
  platform::device::testing::ScopedDeviceRoot _root;
  std::unique_ptr<ChildProcess> _peer;
  ndk::SpAIBinder _probe;
};

TEST_F(RemoteBinder, ACallCarriesItsArgumentsResultsAndFlags) {
  EXPECT_TRUE(AIBinder_isRemote(_probe.get()));
  // The user data stays in the process that made the binder; a proxy has none, even with its class
  // set.
  EXPECT_EQ(AIBinder_getUserData(_probe.get()), nullptr);
  EXPECT_EQ(AIBinder_ping(_probe.get()), STATUS_OK);
  auto echo = Transact(
      _probe.get(), kEcho,
      [](AParcel* in) {
        AParcel_writeInt32(in, -7);
        ndk::AParcel_writeString(in, std::string("hello"));
      },
      FLAG_PRIVATE_VENDOR);
  ASSERT_EQ(echo->status, STATUS_OK);
  EXPECT_EQ(ReadInt(echo->reply), -7);
  EXPECT_EQ(ReadString(echo->reply), "hello");
  EXPECT_EQ(static_cast<binder_flags_t>(ReadInt(echo->reply)), FLAG_PRIVATE_VENDOR);
  EXPECT_EQ(Transact(_probe.get(), kExit + 1)->status, STATUS_UNKNOWN_TRANSACTION);
}

TEST_F(RemoteBinder, AProxyKeepsItsIdentityAndItsClass) {
  auto self = Transact(_probe.get(), kReturnSelf);
  ASSERT_EQ(self->status, STATUS_OK);
  ndk::SpAIBinder first, second;
  ASSERT_EQ(ndk::AParcel_readNullableStrongBinder(self->reply, &first), STATUS_OK);
  ASSERT_EQ(ndk::AParcel_readNullableStrongBinder(self->reply, &second), STATUS_OK);
  // Compares raw pointers: a binder that arrives again over the same connection must give the
  // existing proxy, along with the class already set on it.
  EXPECT_EQ(first.get(), _probe.get());
  EXPECT_EQ(second.get(), _probe.get());
  EXPECT_EQ(AIBinder_getClass(first.get()), ProbeClass());

  // A fresh proxy of the same service: another descriptor does not fit.
  ndk::SpAIBinder fresh(AServiceManager_checkService(kProbeName));
  ASSERT_NE(fresh.get(), nullptr);
  // A refused association must leave the proxy open, since the right class is accepted on the next
  // line. Once that is set, a different class is refused again.
  EXPECT_FALSE(AIBinder_associateClass(fresh.get(), CallbackClass()));
  EXPECT_TRUE(AIBinder_associateClass(fresh.get(), ProbeClass()));
  EXPECT_FALSE(AIBinder_associateClass(fresh.get(), CallbackClass()));
  EXPECT_EQ(AServiceManager_checkService("platform.test.nobody"), nullptr);
  EXPECT_STREQ(AServiceManager_lastLookupError(), "the service platform.test.nobody is not running");
  ndk::SpAIBinder again(AServiceManager_checkService(kProbeName));
  // A successful look-up clears the error that the failed one above left behind.
  EXPECT_STREQ(AServiceManager_lastLookupError(), "");
}

TEST_F(RemoteBinder, ALocalBinderCrossesAsAProxyAndComesHomeAsItself) {
  // The binder lives as long as the connection that carried it, past this test.
  static CallbackState state;
  ndk::SpAIBinder callback(AIBinder_new(CallbackClass(), &state));
  auto call = Transact(_probe.get(), kCallBack, [&](AParcel* in) {
    AParcel_writeStrongBinder(in, callback.get());
    AParcel_writeInt32(in, 21);
  });
  ASSERT_EQ(call->status, STATUS_OK);
  EXPECT_EQ(ReadInt(call->reply), 42);  // the peer called our object while we waited
  // Starts as false, so the check below cannot pass unless the value is really read from the
  // reply.
  bool remote_at_peer = false;
  AParcel_readBool(call->reply, &remote_at_peer);
  EXPECT_TRUE(remote_at_peer);
  ndk::SpAIBinder back;
  ASSERT_EQ(ndk::AParcel_readNullableStrongBinder(call->reply, &back), STATUS_OK);
  // The peer held a proxy, yet sending it home must give back the original object and not a proxy
  // to our own process.
  EXPECT_EQ(back.get(), callback.get());
}

TEST_F(RemoteBinder, VendorStabilityIsObservableThroughTheProxy) {
  EXPECT_TRUE(AIBinder_isVendorStable(_probe.get()));
}

TEST_F(RemoteBinder, DescriptorsArriveAsCopiesTheReceiverOwns) {
  int mine = BinderTestMemFile("to peer");
  auto read = Transact(_probe.get(), kReadFd, [&](AParcel* in) { AParcel_writeParcelFileDescriptor(in, mine); });
  ASSERT_EQ(read->status, STATUS_OK);
  EXPECT_EQ(ReadString(read->reply), "to peer");
  const int flags = ReadInt(read->reply);
  EXPECT_NE(flags, -1);  // open at the peer while it served the call
  EXPECT_TRUE(flags & FD_CLOEXEC);
  EXPECT_EQ(ReadFd(mine), "to peer");  // ours is untouched
  close(mine);

  auto made = Transact(_probe.get(), kMakeFd);
  ASSERT_EQ(made->status, STATUS_OK);
  ndk::ScopedFileDescriptor theirs;
  ASSERT_EQ(ndk::AParcel_readRequiredParcelFileDescriptor(made->reply, &theirs), STATUS_OK);
  AParcel_delete(made->reply);  // the reply's copy goes; ours stays
  // Keeps the destructor of Call from freeing the same parcel again.
  made->reply = nullptr;
  EXPECT_NE(fcntl(theirs.get(), F_GETFD), -1);
  EXPECT_EQ(ReadFd(theirs.get()), "from peer");
}

TEST_F(RemoteBinder, OneWayCallsNeverWaitForABlockedCalleeAndArriveInOrder) {
  int latch[2];
  ASSERT_EQ(pipe2(latch, O_CLOEXEC), 0);
  constexpr int kCalls = 20;
  for (int i = 0; i < kCalls; ++i) {
    auto call = Transact(
        _probe.get(), kRecord,
        [&](AParcel* in) {
          AParcel_writeInt32(in, i);
          // The first call alone carries the latch and blocks the peer; the other 19 send a null
          // descriptor and have to queue behind it.
          AParcel_writeParcelFileDescriptor(in, i == 0 ? latch[0] : -1);
        },
        FLAG_ONEWAY);
    // Every call returns while the peer is still blocked in the first one.
    ASSERT_EQ(call->status, STATUS_OK);
    EXPECT_EQ(AParcel_getDataSize(call->reply), 0);
  }
  // One byte is enough, as a single call reads from the pipe.
  ASSERT_EQ(write(latch[1], "x", 1), 1);
  // A two-way call sent after the one-way ones. Finding 20 records in the reply shows that it was
  // not served ahead of them.
  auto records = Transact(_probe.get(), kRecords);
  ASSERT_EQ(records->status, STATUS_OK);
  ASSERT_EQ(ReadInt(records->reply), kCalls);
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(ReadInt(records->reply), i);
  close(latch[0]);
  close(latch[1]);
}

TEST_F(RemoteBinder, DumpAndShellCommandReachTheObjectsHooks) {
  // Our own object, dumped by way of the peer's proxy of it would need a third
  // party; the hooks run the same for a local binder and a proxy, so dump ours
  // locally and the peer's through its proxy (the probe class has no hooks).
  CallbackState state;
  ndk::SpAIBinder callback(AIBinder_new(CallbackClass(), &state));
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const char* args[] = {"-a", "b"};
  EXPECT_EQ(AIBinder_dump(callback.get(), out[1], args, 2), STATUS_OK);
  EXPECT_EQ(AIBinder_shellCommand(callback.get(), -1, out[1], err[1], args, 1), STATUS_OK);
  EXPECT_EQ(AIBinder_dump(_probe.get(), out[1], args, 2), STATUS_OK);  // no hook: nothing written
  // With the write ends closed, the reads below return 0 if a hook wrote nothing, where they would
  // otherwise block forever.
  close(out[1]);
  close(err[1]);
  char buffer[64];
  ssize_t n = read(out[0], buffer, sizeof(buffer));
  // The dump wrote "dump -a b" and the shell command, given one argument, added "-a" straight
  // after it. The probe's dump adds nothing.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "dump -a b-a");
  n = read(err[0], buffer, sizeof(buffer));
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "e");
  close(out[0]);
  close(err[0]);
}

// Serves as the cookie of a death link, so each link counts its own notifications. The callback
// comes from another thread, hence the mutex, and it notifies with the lock held so that a waiter
// cannot go on and destroy the object in between.
struct DeathWatch {
  std::mutex mutex;
  std::condition_variable changed;
  int deaths = 0;
  static void OnDied(void* cookie) {
    auto* watch = static_cast<DeathWatch*>(cookie);
    std::lock_guard<std::mutex> lock(watch->mutex);
    ++watch->deaths;
    watch->changed.notify_all();
  }
};

TEST_F(RemoteBinder, ThePeersDeathIsNoticedByLinkedRecipientsOnly) {
  DeathWatch linked, unlinked, deleted;
  ndk::ScopedAIBinder_DeathRecipient recipient(AIBinder_DeathRecipient_new(DeathWatch::OnDied));
  AIBinder_DeathRecipient* gone = AIBinder_DeathRecipient_new(DeathWatch::OnDied);
  // Three links on one proxy: one stays, one is undone by the same recipient and cookie pair, and
  // one loses its recipient. The first two share a recipient, so unlinking must match the cookie
  // as well.
  ASSERT_EQ(AIBinder_linkToDeath(_probe.get(), recipient.get(), &linked), STATUS_OK);
  ASSERT_EQ(AIBinder_linkToDeath(_probe.get(), recipient.get(), &unlinked), STATUS_OK);
  ASSERT_EQ(AIBinder_linkToDeath(_probe.get(), gone, &deleted), STATUS_OK);
  ASSERT_EQ(AIBinder_unlinkToDeath(_probe.get(), recipient.get(), &unlinked), STATUS_OK);
  AIBinder_DeathRecipient_delete(gone);

  ASSERT_EQ(Transact(_probe.get(), kExit, FLAG_ONEWAY)->status, STATUS_OK);
  {
    std::unique_lock<std::mutex> lock(linked.mutex);
    // The predicate covers a notification that arrives before the wait begins. The time limit
    // turns a lost notification into a test failure instead of a hang.
    ASSERT_TRUE(linked.changed.wait_for(lock, std::chrono::seconds(30), [&] { return linked.deaths > 0; }));
  }
  // Status 0 comes from the peer's own _exit(0). Waiting here also marks the child as reaped, so
  // the destructor has no process left to kill.
  EXPECT_EQ(WEXITSTATUS(_peer->Wait()), 0);
  EXPECT_FALSE(AIBinder_isAlive(_probe.get()));
  // After the peer's death the proxy can still be used, but calls on it fail with a result of
  // their own instead of hanging.
  EXPECT_EQ(Transact(_probe.get(), kRecords)->status, STATUS_DEAD_OBJECT);
  EXPECT_EQ(linked.deaths, 1);
  EXPECT_EQ(unlinked.deaths, 0);
  EXPECT_EQ(deleted.deaths, 0);
}

}  // namespace
