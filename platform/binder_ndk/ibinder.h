// platform/binder_ndk/ibinder.h
//
// The C-style binder API, part 3: binder objects, classes and transactions.
//
// An AIBinder is either local (made here with AIBinder_new from an
// AIBinder_Class, answering transactions through the class's onTransact) or
// remote (a proxy of an object of another process, reached over the shared
// transport of platform/binder). Both are reference counted: every function that
// returns an AIBinder* gives the caller one strong reference, released with
// AIBinder_decStrong. A local binder's user data (from the class's onCreate) is
// destroyed with onDestroy when its last reference goes; a local binder that has
// crossed to another process stays alive while that connection lasts.
//
// Transactions: AIBinder_prepareTransaction makes the request parcel and writes
// the interface header (the class's descriptor); the receiving local binder
// checks that header before its onTransact runs (a mismatch fails the call with
// STATUS_BAD_TYPE) and hands onTransact the request positioned after it.
// FLAG_ONEWAY calls return as soon as the request is sent and never wait for the
// callee; they reach one binder in the order they were sent.
//
// Example:
//   AIBinder_Class* c = AIBinder_Class_define("my.IFoo", onCreate, onDestroy, onTransact);
//   AIBinder* b = AIBinder_new(c, args);
//   AParcel* in; AIBinder_prepareTransaction(b, &in);
//   AParcel_writeInt32(in, 7);
//   AParcel* out; AIBinder_transact(b, FIRST_CALL_TRANSACTION, &in, &out, 0);
//   AParcel_delete(out); AIBinder_decStrong(b);
#pragma once

#include <cstdint>

#include "platform/binder_ndk/parcel.h"
#include "platform/binder_ndk/status.h"

extern "C" {

typedef uint32_t transaction_code_t;
typedef uint32_t binder_flags_t;

enum : uint32_t {
  FIRST_CALL_TRANSACTION = 0x00000001,
  LAST_CALL_TRANSACTION = 0x00FFFFFF,
};
enum : uint32_t {
  FLAG_ONEWAY = 0x01,
  // Marks a transaction between vendor components.
  FLAG_PRIVATE_VENDOR = 0x10000000,
};

struct AIBinder_Class;
typedef struct AIBinder_Class AIBinder_Class;
struct AIBinder_Weak;
typedef struct AIBinder_Weak AIBinder_Weak;
struct AIBinder_DeathRecipient;
typedef struct AIBinder_DeathRecipient AIBinder_DeathRecipient;

typedef void* (*AIBinder_Class_onCreate)(void* args);
typedef void (*AIBinder_Class_onDestroy)(void* userData);
typedef binder_status_t (*AIBinder_Class_onTransact)(AIBinder* binder, transaction_code_t code,
                                                     const AParcel* in, AParcel* out);
typedef binder_status_t (*AIBinder_onDump)(AIBinder* binder, int fd, const char** args,
                                           uint32_t numArgs);
typedef binder_status_t (*AIBinder_handleShellCommand)(AIBinder* binder, int in, int out, int err,
                                                       const char** args, uint32_t numArgs);

// AIBinder_Class_define()
//
// A class of local binders with an interface descriptor and its hooks. Classes
// live for the whole process. Null when the descriptor or a hook is missing.
AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor, AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy,
                                      AIBinder_Class_onTransact onTransact);
void AIBinder_Class_setOnDump(AIBinder_Class* clazz, AIBinder_onDump onDump);
void AIBinder_Class_setHandleShellCommand(AIBinder_Class* clazz,
                                          AIBinder_handleShellCommand handleShellCommand);
const char* AIBinder_Class_getDescriptor(const AIBinder_Class* clazz);

// AIBinder_new()
//
// A local binder of `clazz`: onCreate(args) becomes its user data. One strong
// reference for the caller.
AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args);

bool AIBinder_isRemote(const AIBinder* binder);
// False once a remote binder's process has gone.
bool AIBinder_isAlive(const AIBinder* binder);
// STATUS_OK when the object answers.
binder_status_t AIBinder_ping(AIBinder* binder);

// AIBinder_associateClass()
//
// Ties the binder to `clazz`: true for a local binder of exactly that class (its
// user data is of the type that class makes), and for a remote one whose object
// reports the class's descriptor (asked once, then remembered); false otherwise,
// or when a remote binder is already tied to a class of another descriptor.
bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz);
const AIBinder_Class* AIBinder_getClass(AIBinder* binder);
// The user data of a local binder; null for a remote one.
void* AIBinder_getUserData(AIBinder* binder);

void AIBinder_incStrong(AIBinder* binder);
void AIBinder_decStrong(AIBinder* binder);
int32_t AIBinder_debugGetRefCount(AIBinder* binder);

// Weak references: promote gives a strong reference while the binder still
// exists, null after its last strong reference went.
AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder);
void AIBinder_Weak_delete(AIBinder_Weak* weakBinder);
AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder);

// Marks a local binder as a vendor-stable interface.
void AIBinder_markVendorStability(AIBinder* binder);

// AIBinder_prepareTransaction()
//
// A new request parcel for `binder` with the interface header written.
// STATUS_INVALID_OPERATION when the binder has no class.
binder_status_t AIBinder_prepareTransaction(AIBinder* binder, AParcel** in);

// AIBinder_transact()
//
// Sends `*in` (taken over and freed, *in becomes null) and returns the reply in a
// new parcel `*out` (empty for FLAG_ONEWAY). The result is the transport's or
// the callee's binder_status_t; STATUS_DEAD_OBJECT once the object's process has
// gone.
binder_status_t AIBinder_transact(AIBinder* binder, transaction_code_t code, AParcel** in,
                                  AParcel** out, binder_flags_t flags);

// AIBinder_dump()
//
// Runs the object's dump hook with a copy of `fd` (STATUS_OK and nothing
// written when its class has none).
binder_status_t AIBinder_dump(AIBinder* binder, int fd, const char** args, uint32_t numArgs);

// Death notification of a remote binder's process. onBinderDied(cookie) runs on
// a binder thread; a link on a local binder is refused with
// STATUS_INVALID_OPERATION. After AIBinder_DeathRecipient_delete no callback of
// that recipient runs.
typedef void (*AIBinder_DeathRecipient_onBinderDied)(void* cookie);
AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(AIBinder_DeathRecipient_onBinderDied onBinderDied);
void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient);
binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient, void* cookie);
binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient, void* cookie);

// Stand-in extensions for tests and tools (the device has no such calls):
// whether the binder's object is marked vendor-stable (a remote binder asks its
// object once), and the flags of the transaction the calling thread is serving
// (0 outside a transaction).
bool AIBinder_isVendorStable(AIBinder* binder);
// Runs the object's shell-command hook with copies of the three descriptors
// (STATUS_OK and nothing done when its class has none).
binder_status_t AIBinder_shellCommand(AIBinder* binder, int in, int out, int err, const char** args,
                                      uint32_t numArgs);
binder_flags_t AIBinder_getCallingTransactionFlags();

}  // extern "C"
