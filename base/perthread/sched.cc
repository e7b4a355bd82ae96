/*
 * Picks which slot runs next by walking a tree of slots, linked upwards, and asking the policy at
 * each level. Reschedule gives up the current slot, lets ChooseNext find a successor and then
 * continues, switches or blocks; Wake raises a slot's counter and starts a slot if that ends a
 * wait. Both paths are bracketed by EnterDowncall and LeaveDowncall, which keep per-thread flags
 * and run deferred callbacks on the way out. The counters link the two sides: a failed choice
 * leaves a negative count that a later wake brings back to zero.
 */
#include "base/perthread/sched.h"

#include <sched.h>

#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/perthread/per_thread.h"

namespace base::sched {
namespace {

constexpr uint32_t kDeferredBits = kRunningDeferred | kDeferredPending | kRescheduleRequested;

thread_local ThreadIdentity* current_identity = nullptr;
thread_local ThreadIdentity identity_storage;

void OsYield() { sched_yield(); }
std::atomic<internal::OsYieldFn> os_yield{&OsYield};

using DeferredList = std::vector<std::pair<void (*)(void*), void*>>;

// Runs at thread exit. Callbacks still in the list are dropped without being called.
void FreeDeferredList(uintptr_t value) { delete reinterpret_cast<DeferredList*>(value); }

PerThreadKey deferred_key = 0;
PerThreadKey pending_wake_key = 0;

uintptr_t* DeferredSlot() {
  // The key must be assigned here first: PerThread::Slot would assign it without a destructor, and
  // the list would leak at thread exit.
  if (std::atomic_ref<PerThreadKey>(deferred_key).load(std::memory_order_acquire) == 0) {
    PerThread::AssignKey(&deferred_key, &FreeDeferredList);
  }
  return PerThread::Slot(&deferred_key);
}

// Takes one unit of the scheduler's budget while it is positive.
bool TakeBudget(Scheduler* scheduler) {
  if (scheduler == nullptr) return false;
  int32_t budget = scheduler->budget.load(std::memory_order_relaxed);
  while (budget > 0) {
    // A failed exchange reloads budget, so the loop tests the fresh value. With a budget of 1 and
    // two callers, one takes it and the other sees 0 and returns false.
    if (scheduler->budget.compare_exchange_weak(budget, budget - 1, std::memory_order_acq_rel)) {
      return true;
    }
  }
  return false;
}

// Decrements the counter; whether it was positive before.
bool Decrement(Slot* slot) { return slot->counter.fetch_sub(1, std::memory_order_acq_rel) > 0; }

// Climbs from x, unlinking slots and taking one unit from each parent. A true flag on entry skips
// the decrement of x. Each parent's policy decides through Release whether that parent stays
// active. Returns the slot from which choosing should go on, or nullptr when the release reached
// the top without a policy keeping a slot.
Slot* ReleaseWalk(Slot* x, bool flag, int32_t level) {
  Slot* p = x->link;
  x->link = nullptr;
  if (!flag) flag = Decrement(x);
  if (p == nullptr) return x;  // a root has nothing above it to release
  for (;;) {
    Policy* n = x->parent_policy;
    Slot* g = p->link;
    p->link = nullptr;
    p->counter.fetch_sub(1, std::memory_order_acq_rel);
    flag = n != nullptr && n->Release(p, x, flag);
    if (flag) {
      // The policy kept p, so its unit is put back. The climb goes on only if the next policy's
      // threshold exceeds level: with level 0, threshold 1 climbs further, while 0 relinks p and
      // stops.
      p->counter.fetch_add(1, std::memory_order_acq_rel);
      if (g == nullptr) return p;
      if (p->parent_policy != nullptr && p->parent_policy->threshold > level) {
        x = p;
        p = g;
        continue;
      }
      p->link = g;
      return p;
    }
    if (g == nullptr) return nullptr;
    x = p;
    p = g;
  }
}

// The choice procedure without entering or leaving the downcall.
Slot* Choose(Slot* current, bool flag) {
  Slot* p;
  Slot* child;
  // A root or unlinked slot chooses among its own children; any other slot is presented as the
  // child to its parent's policy.
  if (current->kind == kSlotKindRoot || current->link == nullptr) {
    p = current;
    child = nullptr;
  } else {
    p = current->link;
    child = current;
  }
  Policy* policy = p->policy;
  if (policy != nullptr && TakeBudget(policy->scheduler) && policy->threshold > 0) {
    Slot* released = ReleaseWalk(child != nullptr ? child : p, flag, 0);
    if (released == nullptr) return nullptr;
    if (released->link != nullptr) {
      p = released->link;
      child = released;
      // ReleaseWalk has already settled this slot's counter, so the flag keeps the loop from
      // decrementing it a second time.
      flag = true;
    } else {
      p = released;
      child = nullptr;
      flag = false;
    }
  } else if (child != nullptr) {
    child->link = nullptr;
  }
  for (;;) {
    // A yielding slot arrives with flag true and keeps its unit; otherwise the unit is given up,
    // and the policy learns whether the count was positive.
    if (child != nullptr && !flag) flag = Decrement(child);
    Slot* chosen = p->policy != nullptr ? p->policy->Choose(p, child, flag) : nullptr;
    if (chosen != nullptr) {
      chosen->link = p;
      // A chosen slot that is not runnable is an inner node, so the search descends into it with
      // no child to report.
      if (chosen->kind == kSlotKindRunnable) return chosen;
      p = chosen;
      child = nullptr;
      flag = false;
    } else if (p->link != nullptr) {
      child = p;
      p = p->link;
      // At the top, a positive count means another attempt. From 1 the root drops to 0 and tries
      // again; from 0 it drops to -1 and the search ends with nullptr.
      flag = false;
    } else if (Decrement(p)) {
      child = nullptr;
      flag = false;
    } else {
      return nullptr;
    }
  }
}

void EnterDowncall(ThreadIdentity* identity) { identity->flags |= kInDowncall; }

Slot* LeaveDowncall(ThreadIdentity* identity, Slot* chosen) {
  uint32_t flags = identity->flags;
  // Exact equality means nothing was deferred, which is the short way out.
  if (flags == kInDowncall) {
    identity->flags = 0;
    return chosen;
  }
  if ((flags & kRunningDeferred) != 0) {
    // A downcall nested in a deferred callback: the outer one reschedules.
    if (chosen == identity->managing_slot) {
      identity->flags |= kRescheduleRequested;
      return nullptr;
    }
    return chosen;
  }
  if ((flags & kDeferredPending) != 0) {
    // Set before the callbacks run, so a nested LeaveDowncall takes the branch above instead of
    // draining the list recursively.
    identity->flags |= kRunningDeferred;
    auto* list = reinterpret_cast<DeferredList*>(*DeferredSlot());
    while (list != nullptr && !list->empty()) {
      // The newest callback runs first. It is removed before the call because fn may defer more
      // and reallocate the vector; those additions are picked up by this same loop.
      auto [fn, arg] = list->back();
      list->pop_back();
      fn(arg);
      list = reinterpret_cast<DeferredList*>(*DeferredSlot());
    }
    // A nested downcall chose this thread's own slot, so the earlier choice is handed back to its
    // scheduler and replaced.
    if ((identity->flags & kRescheduleRequested) != 0) {
      if (chosen != nullptr && chosen->parent_policy != nullptr) {
        chosen->parent_policy->scheduler->HandBack(chosen);
      }
      chosen = identity->managing_slot;
    }
    identity->flags &= ~kDeferredBits;
  }
  identity->flags &= ~kInDowncall;
  return chosen;
}

[[noreturn]] void FailNoSlot() {
  RAW_LOG(FATAL, "Check %s failed: %s", "prev->managing_slot != Slot::NullSlot()",
          "Attempt to reschedule without a slot (inside PBR?).");
  __builtin_unreachable();
}

}  // namespace

ThreadIdentity* CurrentThreadIdentityIfPresent() { return current_identity; }

ThreadIdentity* GetOrCreateCurrentThreadIdentity() {
  if (current_identity == nullptr) current_identity = &identity_storage;
  return current_identity;
}

// Returns whether the count was raised, and that result must go to EnableRescheduling. In Wake an
// identity may be created between the two calls; without the flag its count would fall to -1.
bool DisableRescheduling() {
  ThreadIdentity* identity = CurrentThreadIdentityIfPresent();
  if (identity == nullptr) return false;
  ++identity->rescheduling_disabled;
  return true;
}

void EnableRescheduling(bool disabled) {
  if (!disabled) return;
  if (ThreadIdentity* identity = CurrentThreadIdentityIfPresent()) --identity->rescheduling_disabled;
}

// Inside Reschedule or Wake the disabled count is above 0 for a thread with an identity, so a
// nested call yields to the operating system instead of re-entering the choice.
void Yield() {
  ThreadIdentity* identity = CurrentThreadIdentityIfPresent();
  if (identity != nullptr && identity->managing_slot != nullptr &&
      identity->rescheduling_disabled == 0) {
    Reschedule(true, -1);
  } else {
    os_yield.load(std::memory_order_acquire)();
  }
}

Slot* ChooseNext(Slot* current, bool yield) {
  ThreadIdentity* identity = GetOrCreateCurrentThreadIdentity();
  EnterDowncall(identity);
  // With a null current nothing is chosen, yet LeaveDowncall still runs the deferred callbacks.
  return LeaveDowncall(identity, current != nullptr ? Choose(current, yield) : nullptr);
}

bool Reschedule(bool yield, int64_t timeout) {
  uintptr_t* pending = PerThread::Slot(&pending_wake_key);
  // 0 means none and 1 already used; larger values are slot pointers. The 1 is stored before Wake
  // so that a nested Reschedule cannot wake the same slot twice.
  if (*pending >= 2) {
    auto* slot = reinterpret_cast<Slot*>(*pending);
    *pending = 1;
    Wake(slot);
  }
  bool disabled = DisableRescheduling();
  ThreadIdentity* identity = CurrentThreadIdentityIfPresent();
  Slot* current = identity != nullptr ? identity->managing_slot : nullptr;
  // The caller needs a slot that hangs below a parent with a scheduler; a root or unlinked slot
  // ends up in FailNoSlot.
  if (current == nullptr || current->link == nullptr || current->parent_policy == nullptr ||
      current->parent_policy->scheduler == nullptr) {
    FailNoSlot();
  }
  Scheduler* scheduler = current->parent_policy->scheduler;
  scheduler->Leave(current);
  Slot* next = ChooseNext(current, yield);
  bool result;
  // Getting the same slot back means the thread simply carries on, without a switch.
  if (next == current) {
    result = true;
  } else if (next != nullptr) {
    result = scheduler->Switch(current, next, timeout);
  } else {
    result = scheduler->Block(current, timeout);
  }
  EnableRescheduling(disabled);
  return result;
}

void Wake(Slot* slot) {
  if (slot == nullptr) return;
  bool disabled = DisableRescheduling();
  ThreadIdentity* identity = GetOrCreateCurrentThreadIdentity();
  EnterDowncall(identity);
  Slot* to_run = nullptr;
  int32_t before = slot->counter.fetch_add(1, std::memory_order_acq_rel);
  // True only for the step from -1 to 0. From -2 to -1 the slot still waits, and from 0 to 1 the
  // extra unit is kept for a later Decrement.
  if (before < 0 && before + 1 >= 0) {
    if (slot->parent_policy == nullptr) {
      to_run = Choose(slot, false);
    } else if (Slot* woken = slot->parent_policy->WakeChild(slot)) {
      woken->counter.fetch_add(1, std::memory_order_acq_rel);
      to_run = woken;
    }
  }
  if (to_run != nullptr && to_run->parent_policy != nullptr) {
    to_run->parent_policy->scheduler->Run(to_run);
  }
  // The slot was already started above, so the result is ignored; the call is needed for the flags
  // and the deferred callbacks.
  LeaveDowncall(identity, to_run);
  EnableRescheduling(disabled);
}

// The callback runs on this thread when a downcall is left, so outside one it waits for the next
// ChooseNext or Wake. A null fn is ignored.
void DeferCallback(void (*fn)(void*), void* arg) {
  if (fn == nullptr) return;
  uintptr_t* slot = DeferredSlot();
  if (*slot == 0) *slot = reinterpret_cast<uintptr_t>(new DeferredList);
  reinterpret_cast<DeferredList*>(*slot)->emplace_back(fn, arg);
  GetOrCreateCurrentThreadIdentity()->flags |= kDeferredPending;
}

// Holds one slot per thread for the next Reschedule: a second call replaces the first, and nullptr
// cancels it.
void SetPendingWake(Slot* slot) {
  *PerThread::Slot(&pending_wake_key) = reinterpret_cast<uintptr_t>(slot);
}

namespace internal {

// Returns the previous function so that a test can restore it; nullptr reinstalls the default.
OsYieldFn SetOsYieldForTesting(OsYieldFn fn) {
  return os_yield.exchange(fn != nullptr ? fn : &OsYield, std::memory_order_acq_rel);
}

}  // namespace internal
}  // namespace base::sched
