// base/perthread/sched.h
//
// Scheduling downcalls: how the synchronization code yields, blocks and wakes
// threads. A thread may be attached to a slot of a cooperative scheduler (its
// managing slot); the downcalls then hand the decision to that scheduler.
// These libraries contain no scheduler, so an unattached thread yields through
// the operating system (sched_yield) and waits and wakes through its own
// semaphore; the attached paths run the choice and release walks below over
// whatever Scheduler, Policy and Slot objects a scheduler provides.
//
// Example:
//   base::sched::Yield();  // unattached: sched_yield()
//
//   // A scheduler attaches the calling thread:
//   base::sched::GetOrCreateCurrentThreadIdentity()->managing_slot = &my_slot;
//   bool disabled = base::sched::DisableRescheduling();
//   ...  // Yield() now calls sched_yield() again
//   base::sched::EnableRescheduling(disabled);
#pragma once

#include <atomic>
#include <cstdint>

namespace base::sched {

struct Slot;
class Policy;

// Scheduler
//
// Owns a budget of release walks and runs, hands back, blocks and switches
// slots. Timeouts are opaque to the downcalls (-1: none).
class Scheduler {
 public:
  std::atomic<int32_t> budget{0};

  virtual void Run(Slot* slot) = 0;
  virtual void HandBack(Slot* slot) = 0;
  virtual bool Block(Slot* slot, int64_t timeout) = 0;
  virtual bool Switch(Slot* current, Slot* next, int64_t timeout) = 0;
  virtual void Leave(Slot* slot) = 0;

 protected:
  ~Scheduler() = default;
};

// Policy
//
// The policy of a slot, which chooses among the slot's children.
class Policy {
 public:
  Policy(Scheduler* scheduler, int32_t threshold) : threshold(threshold), scheduler(scheduler) {}

  int32_t threshold;
  Scheduler* scheduler;

  // The slot to run after `child` was woken, or nullptr.
  virtual Slot* WakeChild(Slot* child) = 0;
  // A child of `slot` to descend to (left by `from_child`, or nullptr).
  virtual Slot* Choose(Slot* slot, Slot* from_child, bool flag) = 0;
  // Whether `slot` is released by its `child`.
  virtual bool Release(Slot* slot, Slot* child, bool flag) = 0;

 protected:
  ~Policy() = default;
};

inline constexpr int32_t kSlotKindRoot = 1;
inline constexpr int32_t kSlotKindRunnable = 2;

// Slot
//
// One node of a scheduler's tree of slots.
struct Slot {
  int32_t kind = 0;
  std::atomic<int32_t> counter{0};
  Policy* parent_policy = nullptr;  // nullptr at the root
  Slot* link = nullptr;             // the parent while on the path being scheduled
  Policy* policy = nullptr;         // chooses among the children
};

// Flags of the downcall in progress.
inline constexpr uint32_t kInDowncall = 1u << 0;
inline constexpr uint32_t kRunningDeferred = 1u << 1;
inline constexpr uint32_t kDeferredPending = 1u << 2;
inline constexpr uint32_t kRescheduleRequested = 1u << 3;

// ThreadIdentity
//
// The scheduling state of one thread.
struct ThreadIdentity {
  Slot* managing_slot = nullptr;
  int rescheduling_disabled = 0;  // depth of rescheduling-disabled regions
  uint32_t flags = 0;             // kInDowncall ... kRescheduleRequested
};

// The calling thread's identity, or nullptr when it has none yet.
ThreadIdentity* CurrentThreadIdentityIfPresent();
ThreadIdentity* GetOrCreateCurrentThreadIdentity();

// DisableRescheduling() / EnableRescheduling()
//
// Disable raises the calling thread's depth when it has an identity and
// reports whether it did; Enable lowers it when given true.
bool DisableRescheduling();
void EnableRescheduling(bool disabled);

// Yield()
//
// The hook of spin and back-off loops: an attached thread with rescheduling
// enabled reschedules (yield flag set, no timeout); any other thread calls
// sched_yield().
void Yield();

// Reschedule()
//
// Leaves the current slot and runs what the choice procedure picks next:
// true at once when that is the current slot, else the scheduler's Switch()
// (another slot) or Block() (none). Ends the process ("Attempt to reschedule
// without a slot") when the thread's managing slot has no parent link.
bool Reschedule(bool yield, int64_t timeout);

// Wake()
//
// Raises the slot's counter; when that ends a wait (negative before, not after)
// the wake goes up the tree and a slot to run is given to its scheduler's Run().
void Wake(Slot* slot);

// ChooseNext()
//
// The choice procedure: the next runnable slot after `current`, or nullptr.
Slot* ChooseNext(Slot* current, bool yield);

// DeferCallback()
//
// Queues fn(arg) on the calling thread, run last-in first-out when the current
// (outermost) downcall ends. The queue is freed at thread exit.
void DeferCallback(void (*fn)(void*), void* arg);

// SetPendingWake()
//
// Records a slot to wake before the calling thread's next Reschedule().
void SetPendingWake(Slot* slot);

namespace internal {
// Replaces the operating system's yield; returns the previous function.
using OsYieldFn = void (*)();
OsYieldFn SetOsYieldForTesting(OsYieldFn fn);
}  // namespace internal

}  // namespace base::sched
