// platform/toolkit/runtime/isolate.h
//
// An isolate: one thread's event loop with its clock, its root zone, a microtask
// queue and the timer queue. One turn of the loop runs one task (a timer or a
// posted message), then every microtask, so microtasks always run after the
// current synchronous work and before the next timer or message. Tasks that are
// due at the same instant run in the order they were scheduled.
//
// Tests give the isolate a VirtualClock and drive it with runUntilIdle() and
// advance(); a real run loop (run()/quit()) serves programs.
//
// Example:
//   toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
//   std::vector<int> order;
//   toolkit::Timer::Run(toolkit::Duration::zero(), [&] { order.push_back(2); });
//   toolkit::ScheduleMicrotask([&] { order.push_back(1); });
//   isolate.runUntilIdle();  // order == {1, 2}
#pragma once

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/zone.h"

namespace toolkit {

namespace internal {
struct TimerState;

// Task
//
// A move-only callable without arguments. Callables of up to kInlineSize bytes
// that move without throwing live inside it, so that queueing a listener or a
// microtask allocates nothing; larger ones go to the heap.
class Task {
 public:
  static constexpr size_t kInlineSize = 64;

  Task() noexcept = default;
  Task(std::nullptr_t) noexcept {}  // NOLINT: empty, as std::function
  template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, Task> &&
                                          std::is_invocable_v<std::decay_t<F>&>,
                                      int> = 0>
  Task(F&& callable) {  // NOLINT: implicit, as std::function
    using D = std::decay_t<F>;
    if constexpr (sizeof(D) <= kInlineSize && alignof(D) <= alignof(std::max_align_t) &&
                  std::is_nothrow_move_constructible_v<D>) {
      ::new (static_cast<void*>(storage_)) D(std::forward<F>(callable));
      ops_ = &kInline<D>;
    } else {
      *reinterpret_cast<D**>(storage_) = new D(std::forward<F>(callable));
      ops_ = &kHeap<D>;
    }
  }
  Task(Task&& other) noexcept { take(other); }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }
  void operator()() { ops_->invoke(storage_); }
  void reset() noexcept {
    if (ops_ == nullptr) return;
    const Ops* ops = ops_;
    ops_ = nullptr;
    ops->destroy(storage_);
  }

 private:
  struct Ops {
    void (*invoke)(void* storage);
    void (*move)(void* from, void* to) noexcept;
    void (*destroy)(void* storage) noexcept;
  };
  template <class D>
  static constexpr Ops kInline = {
      [](void* storage) { (*static_cast<D*>(storage))(); },
      [](void* from, void* to) noexcept {
        ::new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* storage) noexcept { static_cast<D*>(storage)->~D(); }};
  template <class D>
  static constexpr Ops kHeap = {
      [](void* storage) { (**static_cast<D**>(storage))(); },
      [](void* from, void* to) noexcept { *static_cast<D**>(to) = *static_cast<D**>(from); },
      [](void* storage) noexcept { delete *static_cast<D**>(storage); }};

  void take(Task& other) noexcept {
    ops_ = other.ops_;
    if (ops_ == nullptr) return;
    ops_->move(other.storage_, storage_);
    other.ops_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char storage_[kInlineSize];
  const Ops* ops_ = nullptr;
};

// Every coroutine frame of a future-returning coroutine is linked into its
// isolate while it lives, so that frames still suspended when the isolate goes
// away are destroyed with it instead of leaking.
struct FrameLink {
  FrameLink* prev = nullptr;
  FrameLink* next = nullptr;
  std::coroutine_handle<> handle;
  Isolate* isolate = nullptr;
  void link(std::coroutine_handle<> frame);
  void unlink();
};
}  // namespace internal

class Isolate {
 public:
  using UncaughtErrorHandler = std::function<void(const AsyncError&)>;

  // Makes the isolate current on this thread for its lifetime (the previous one
  // comes back when it is destroyed). A null clock means the real SystemClock.
  explicit Isolate(std::shared_ptr<Clock> clock = nullptr, std::string name = "main");
  ~Isolate();
  Isolate(const Isolate&) = delete;
  Isolate& operator=(const Isolate&) = delete;

  // The current isolate of this thread; fails with a StateError when none.
  static Isolate& Current();
  static Isolate* CurrentOrNull();

  const std::string& name() const { return name_; }
  const std::shared_ptr<Clock>& clock() const { return clock_; }
  Instant now() const { return clock_->now(); }
  int64_t wallMicros() const { return clock_->wallMicros(); }
  Zone& rootZone() { return *root_; }

  // Queues `task` as a microtask in `zone`.
  void scheduleMicrotask(std::shared_ptr<Zone> zone, std::function<void()> task);
  // The same for the run time's own callables; `keepAlive` is held until the
  // task has run (a future's listeners keep their future so).
  void queueMicrotask(std::shared_ptr<Zone> zone, internal::Task task, std::shared_ptr<void> keepAlive = nullptr);

  // Runs microtasks and every task that is due now, until none is left. The
  // clock does not move. Returns the number of tasks and microtasks run.
  size_t runUntilIdle();
  // Virtual clock only: moves time forward by `delay`, firing every timer that
  // falls due on the way at its own instant, in order, then runs until idle.
  void advance(Duration delay);
  // Virtual clock only: moves time to the next pending timer and runs what is
  // then due. Returns false when no timer is pending.
  bool advanceToNextTimer();
  // Whether an active timer or a posted task is waiting.
  bool hasPendingWork() const;
  size_t pendingTimerCount() const { return activeTimers_; }

  // Runs tasks as they arrive (posted ones included) until `done` returns true
  // or `realLimit` of real time has passed; returns done(). A virtual clock is
  // not moved, so a test can wait for another thread or a process; `done` is
  // checked after every task and every few milliseconds. With the real clock,
  // timers fire as they fall due.
  bool runUntil(const std::function<bool()>& done, Duration realLimit);

  // Real clock: runs tasks as they fall due until quit() is called.
  void run();
  void quit();
  // Thread-safe: runs `task` as a task of this isolate, in the root zone.
  void post(std::function<void()> task);

  // Receives the errors that no zone handled. The default prints them with
  // Print(). Returns the previous handler.
  UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
  void reportUncaughtError(const AsyncError& error);

  // One object of type T per isolate, made on first use (channels keep their
  // messenger here).
  template <class T>
  T& attachment() {
    auto& slot = attachments_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  friend class Timer;
  friend struct internal::FrameLink;
  friend class Zone;

  struct Entry {
    Instant deadline;
    uint64_t seq;
    std::shared_ptr<internal::TimerState> timer;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.deadline != b.deadline ? a.deadline > b.deadline : a.seq > b.seq;
    }
  };

  // `dueNow`: the timer is due at the current instant (a zero delay).
  void schedule(const std::shared_ptr<internal::TimerState>& timer, bool dueNow);
  void onTimerCancelled();
  void takePosted();
  bool runOneDueTask();
  void runMicrotasks();
  void runTimer(const std::shared_ptr<internal::TimerState>& timer);
  template <class F>
  void runTask(Zone* zone, F&& task);
  // The active timer that runs next (dropping cancelled ones), or null.
  Entry* nextActive();
  // Removes `entry`, what nextActive() returned.
  void popTimer(Entry* entry);

  std::string name_;
  std::shared_ptr<Clock> clock_;
  VirtualClock* virtualClock_;
  std::shared_ptr<Zone> root_;
  Isolate* previous_;
  Zone* currentZone_ = nullptr;

  struct Microtask {
    internal::Task task;
    std::shared_ptr<Zone> zone;
    std::shared_ptr<void> keepAlive;
  };
  // A ring buffer: queueing and running microtasks reuses its slots.
  class MicrotaskQueue {
   public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    void push(std::shared_ptr<Zone>&& zone, internal::Task&& task, std::shared_ptr<void>&& keepAlive);
    Microtask pop();
    void clear();

   private:
    std::vector<Microtask> slots_;  // a power of two of them
    size_t head_ = 0;
    size_t count_ = 0;
  };
  MicrotaskQueue microtasks_;
  std::vector<Entry> timers_;  // a heap ordered by Later
  // Timers made due at once (zero delays), in the order made: they need no
  // heap, and merged with it by Later they keep the order of all timers.
  std::deque<Entry> dueNow_;
  uint64_t nextSeq_ = 0;
  size_t activeTimers_ = 0;
  size_t cancelledInHeap_ = 0;

  std::mutex postMutex_;
  std::condition_variable postCv_;
  std::vector<std::function<void()>> posted_;
  // Whether posted_ may hold tasks, read without the lock on every turn.
  std::atomic<bool> mayHavePosted_{false};
  bool quit_ = false;

  UncaughtErrorHandler uncaughtHandler_;
  internal::FrameLink frames_;  // sentinel of the list of live coroutine frames
  std::unordered_map<std::type_index, std::shared_ptr<void>> attachments_;
  bool tearingDown_ = false;
};

// ScheduleMicrotask()
//
// Queues `task` on the current isolate, in the current zone.
void ScheduleMicrotask(std::function<void()> task);

// Timer
//
// A handle of one scheduled timer; copies refer to the same timer. The callback
// runs as its own task in the zone that was current when the timer was made.
class Timer {
 public:
  Timer() = default;

  // Fires once after `delay` (a negative delay counts as zero).
  static Timer Run(Duration delay, std::function<void()> callback);
  // The same for a callable that need not be copyable; a small one is kept
  // without an allocation of its own (the run time's own hot paths use it).
  static Timer RunTask(Duration delay, internal::Task task);
  // Fires every `period` (at least 1 microsecond) until cancelled; the callback
  // gets the timer so it can cancel it or read its tick.
  static Timer Periodic(Duration period, std::function<void(Timer&)> callback);
  // Fires once at the instant `deadline` of the isolate's clock; a deadline in
  // the past fires at once, as a zero-delay timer would.
  static Timer At(Instant deadline, std::function<void()> callback);

  // After cancel() the callback never runs again. Cancelling twice is harmless.
  void cancel();
  bool isActive() const;
  // How many times a periodic timer has fired (one-shot: 0 or 1).
  int64_t tick() const;

 private:
  explicit Timer(std::shared_ptr<internal::TimerState> state) : state_(std::move(state)) {}
  static Timer Make(Instant deadline, Duration period, internal::Task once,
                    std::function<void(Timer&)> periodic);
  friend class Isolate;
  std::shared_ptr<internal::TimerState> state_;
};

}  // namespace toolkit
