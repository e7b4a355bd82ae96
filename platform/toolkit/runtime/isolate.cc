/*
 * Drives one thread's event loop: microtasks, timers and tasks posted from other threads, plus the
 * coroutine frames still suspended on it. A turn drains the microtasks, then runs one due timer,
 * so whatever a timer's callback queues runs before the next timer. Posted tasks wait behind a
 * mutex until the loop turns them into zero-delay timers in the root zone; the other queues have
 * no lock and belong to the loop's thread. Code runs inside the zone captured when it was
 * scheduled, and what it throws goes to that zone. The run functions differ in how they wait or
 * move a virtual clock.
 */
#include "platform/toolkit/runtime/isolate.h"

#include <algorithm>
#include <limits>

#include "platform/toolkit/runtime/block_pool.h"
#include "platform/toolkit/runtime/console.h"

namespace toolkit {

namespace internal {

// Shared by the Timer handles and the queue entry, so a handle may outlive both the entry and the
// isolate. A null isolate tells cancel() that there is no loop left to inform.
struct TimerState {
  Isolate* isolate = nullptr;
  Instant deadline{0};
  Duration period{0};  // zero for a one-shot timer
  internal::Task once;
  std::function<void(Timer&)> periodic;
  std::shared_ptr<Zone> zone;
  bool active = true;
  int64_t tick = 0;
};

// Inserts right behind the list head, so teardown meets the newest frame first. Throws a
// StateError when the thread has no isolate.
void FrameLink::link(std::coroutine_handle<> frame) {
  handle = frame;
  isolate = &Isolate::Current();
  FrameLink& head = isolate->frames_;
  next = head.next;
  prev = &head;
  head.next->prev = this;
  head.next = this;
}

// May run twice: teardown unlinks a frame before destroying it, and the promise's destructor then
// calls this again. The null isolate makes the second call do nothing.
void FrameLink::unlink() {
  if (isolate == nullptr) return;
  prev->next = next;
  next->prev = prev;
  prev = next = nullptr;
  isolate = nullptr;
}

}  // namespace internal

namespace {
thread_local Isolate* tCurrentIsolate = nullptr;
}  // namespace

// Clamps at the largest instant instead of overflowing: with 5 units left before the maximum,
// adding 10 gives the maximum. Only positive delays are checked.
Instant SaturatingAdd(Instant at, Duration delay) {
  constexpr auto kMax = std::numeric_limits<Duration::rep>::max();
  if (delay.count() > 0 && at.count() > kMax - delay.count()) return Instant(kMax);
  return at + delay;
}

Instant SystemClock::now() const {
  return std::chrono::duration_cast<Duration>(
      std::chrono::steady_clock::now().time_since_epoch());
}

int64_t SystemClock::wallMicros() const {
  return std::chrono::duration_cast<Duration>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Stopwatch::Stopwatch() : clock_(Isolate::Current().clock()) {}

void Stopwatch::start() {
  if (running_) return;
  running_ = true;
  startedAt_ = clock_->now();
}

void Stopwatch::stop() {
  if (!running_) return;
  accumulated_ += clock_->now() - startedAt_;
  running_ = false;
}

// A running stopwatch keeps running and counts from now on.
void Stopwatch::reset() {
  accumulated_ = Duration::zero();
  if (running_) startedAt_ = clock_->now();
}

Duration Stopwatch::elapsed() const {
  return running_ ? accumulated_ + (clock_->now() - startedAt_) : accumulated_;
}

Isolate::Isolate(std::shared_ptr<Clock> clock, std::string name)
    : name_(std::move(name)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      virtualClock_(dynamic_cast<VirtualClock*>(clock_.get())),
      previous_(tCurrentIsolate) {
  // The empty list is a ring of the head alone, so link() and unlink() need no null checks.
  frames_.prev = frames_.next = &frames_;
  root_ = std::make_shared<Zone>(this, nullptr, ZoneValues(), Zone::ErrorHandler());
  tCurrentIsolate = this;
}

Isolate::~Isolate() {
  // Set first, so that microtasks queued by destructors during teardown are dropped. The isolate
  // stays current until the end because those destructors may still ask for it.
  tearingDown_ = true;
  for (auto& entry : timers_) {
    entry.timer->active = false;
    entry.timer->isolate = nullptr;
  }
  for (auto& entry : dueNow_) {
    entry.timer->active = false;
    entry.timer->isolate = nullptr;
  }
  timers_.clear();
  dueNow_.clear();
  microtasks_.clear();
  attachments_.clear();
  // Frames still suspended (waiting on futures that will never complete) are
  // destroyed here; their awaiters unhook themselves from what they waited on.
  while (frames_.next != &frames_) {
    // The link lives inside the frame, so the handle is copied out and the link removed before
    // destroy() frees both. The head is read afresh each round, since destroying one frame may
    // change the list.
    internal::FrameLink* frame = frames_.next;
    auto handle = frame->handle;
    frame->unlink();
    handle.destroy();
  }
  microtasks_.clear();
  // Timers, unlike microtasks, are still accepted during teardown, so destructors run above may
  // have started some. They too must lose their pointer to this isolate.
  for (auto& entry : timers_) entry.timer->isolate = nullptr;
  for (auto& entry : dueNow_) entry.timer->isolate = nullptr;
  timers_.clear();
  dueNow_.clear();
  root_.reset();
  tCurrentIsolate = previous_;
}

Isolate& Isolate::Current() {
  if (tCurrentIsolate == nullptr) throw StateError("No isolate on this thread");
  return *tCurrentIsolate;
}

Isolate* Isolate::CurrentOrNull() { return tCurrentIsolate; }

void Isolate::scheduleMicrotask(std::shared_ptr<Zone> zone, std::function<void()> task) {
  if (tearingDown_) return;
  microtasks_.push(std::move(zone), internal::Task(std::move(task)), nullptr);
}

// The task may hold a raw pointer into keepAlive, as future listeners do with their state; the
// queue entry owns it until the task has run.
void Isolate::queueMicrotask(std::shared_ptr<Zone> zone, internal::Task task, std::shared_ptr<void> keepAlive) {
  if (tearingDown_) return;
  microtasks_.push(std::move(zone), std::move(task), std::move(keepAlive));
}

// A ring buffer whose size is zero or a power of two (16, 32, 64), which lets a mask replace the
// modulo. With 16 slots, head 14 and 3 tasks in slots 14, 15 and 0, the next goes to (14 + 3) & 15
// = 1.
void Isolate::MicrotaskQueue::push(std::shared_ptr<Zone>&& zone, internal::Task&& task,
                                   std::shared_ptr<void>&& keepAlive) {
  if (count_ == slots_.size()) {
    // Grow, keeping the queue's order from the head on.
    std::vector<Microtask> grown(std::max<size_t>(16, slots_.size() * 2));
    for (size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[(head_ + i) & (slots_.size() - 1)]);
    slots_ = std::move(grown);
    head_ = 0;
  }
  Microtask& slot = slots_[(head_ + count_) & (slots_.size() - 1)];
  slot.task = std::move(task);
  slot.zone = std::move(zone);
  slot.keepAlive = std::move(keepAlive);
  ++count_;
}

// The queue must not be empty. The task is moved out before it runs because it may push more and
// so reallocate the slots.
Isolate::Microtask Isolate::MicrotaskQueue::pop() {
  Microtask next = std::move(slots_[head_]);
  head_ = (head_ + 1) & (slots_.size() - 1);
  --count_;
  return next;
}

void Isolate::MicrotaskQueue::clear() {
  // What the tasks hold may queue more while it is destroyed; those are
  // dropped as well.
  while (!empty()) pop();
}

void ScheduleMicrotask(std::function<void()> task) {
  Isolate& isolate = Isolate::Current();
  isolate.scheduleMicrotask(Zone::CurrentPtr(), std::move(task));
}

// The caller keeps the zone alive. The scope encloses the catch block, so the error handler also
// runs with this zone current.
template <class F>
void Isolate::runTask(Zone* zone, F&& task) {
  Zone::Scope scope(zone);
  try {
    task();
  } catch (...) {
    zone->handleUncaughtError(AsyncError::Current());
  }
}

void Isolate::runMicrotasks() {
  while (!microtasks_.empty()) {
    Microtask next = microtasks_.pop();
    runTask(next.zone.get(), next.task);
  }
}

// Tasks already due take a plain first-in, first-out queue and skip the heap, provided that keeps
// it sorted: after a back entry due at 100, one due at 90 goes to the heap. Both queues draw from
// one sequence counter.
void Isolate::schedule(const std::shared_ptr<internal::TimerState>& timer, bool dueNow) {
  if (dueNow && (dueNow_.empty() || dueNow_.back().deadline <= timer->deadline)) {
    dueNow_.push_back(Entry{timer->deadline, nextSeq_++, timer});
    return;
  }
  timers_.push_back(Entry{timer->deadline, nextSeq_++, timer});
  std::push_heap(timers_.begin(), timers_.end(), Later());
}

// The cancelled entry stays queued until it reaches the front or a sweep removes it. With 65
// cancelled, 129 entries trigger a sweep (130 > 129) but 130 do not.
void Isolate::onTimerCancelled() {
  --activeTimers_;
  ++cancelledInHeap_;
  // Drop cancelled entries in bulk once they are most of the heap, so that many
  // cancelled far-away timers do not pile up.
  if (cancelledInHeap_ > 64 && cancelledInHeap_ * 2 > timers_.size() + dueNow_.size()) {
    auto cancelled = [](const Entry& e) { return !e.timer->active; };
    std::erase_if(timers_, cancelled);
    std::erase_if(dueNow_, cancelled);
    std::make_heap(timers_.begin(), timers_.end(), Later());
    cancelledInHeap_ = 0;
  }
}

// Discards cancelled entries at both fronts, then picks the earlier of the two. The pointer is
// valid only until either queue changes.
Isolate::Entry* Isolate::nextActive() {
  while (!timers_.empty() && !timers_.front().timer->active) {
    std::pop_heap(timers_.begin(), timers_.end(), Later());
    timers_.pop_back();
    if (cancelledInHeap_ > 0) --cancelledInHeap_;
  }
  while (!dueNow_.empty() && !dueNow_.front().timer->active) {
    dueNow_.pop_front();
    if (cancelledInHeap_ > 0) --cancelledInHeap_;
  }
  if (dueNow_.empty()) return timers_.empty() ? nullptr : &timers_.front();
  if (timers_.empty() || Later()(timers_.front(), dueNow_.front())) return &dueNow_.front();
  return &timers_.front();
}

// Expects the entry nextActive() just returned, and tells the queue by its address.
void Isolate::popTimer(Entry* entry) {
  if (!dueNow_.empty() && entry == &dueNow_.front()) {
    dueNow_.pop_front();
    return;
  }
  std::pop_heap(timers_.begin(), timers_.end(), Later());
  timers_.pop_back();
}

void Isolate::takePosted() {
  // The flag spares the loop a mutex lock on each turn when nothing was posted.
  if (!mayHavePosted_.load(std::memory_order_acquire)) return;
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    mayHavePosted_.store(false, std::memory_order_relaxed);
    if (posted_.empty()) return;
    posted.swap(posted_);
  }
  // Timer::Run captures the current zone, so the root zone is entered first; otherwise posted
  // tasks would inherit whichever zone happens to be current.
  Zone::Scope scope(root_.get());
  for (auto& task : posted) Timer::Run(Duration::zero(), std::move(task));
}

bool Isolate::runOneDueTask() {
  takePosted();
  Entry* entry = nextActive();
  if (entry == nullptr || entry->deadline > clock_->now()) return false;
  // Taken out before the pop destroys the entry; this reference keeps the state alive even if the
  // callback drops the last handle.
  std::shared_ptr<internal::TimerState> timer = std::move(entry->timer);
  popTimer(entry);
  runTimer(timer);
  return true;
}

void Isolate::runTimer(const std::shared_ptr<internal::TimerState>& timer) {
  ++timer->tick;
  if (timer->period == Duration::zero()) {
    // Marked inactive before the callback, so a cancel() from inside it does nothing and the timer
    // is not subtracted from activeTimers_ twice.
    timer->active = false;
    --activeTimers_;
    internal::Task callback = std::move(timer->once);
    runTask(timer->zone.get(), callback);
    return;
  }
  // The callback is moved out while it runs so that cancel() from inside it
  // never destroys the function that is executing.
  std::function<void(Timer&)> callback = std::move(timer->periodic);
  Timer handle(timer);
  runTask(timer->zone.get(), [&] { callback(handle); });
  if (timer->active) {
    timer->periodic = std::move(callback);
    // Counting from the old deadline avoids drift, while the clamp skips missed periods. With
    // deadline 100 and period 10, a clock at 103 gives 110, but a clock at 135 gives 135 rather
    // than a burst of catch-up calls.
    timer->deadline = std::max(SaturatingAdd(timer->deadline, timer->period), clock_->now());
    schedule(timer, false);
  }
}

size_t Isolate::runUntilIdle() {
  size_t ran = 0;
  for (;;) {
    ran += microtasks_.size();
    runMicrotasks();
    if (!runOneDueTask()) break;
    ++ran;
  }
  return ran;
}

// Stops at each deadline on the way, so callbacks see their own due time. From 0 with timers at 10
// and 30, advance(20) runs the first at 10 and ends at 20 with the second still waiting. A
// negative delay counts as zero.
void Isolate::advance(Duration delay) {
  if (virtualClock_ == nullptr) throw UsageError("advance() needs a virtual clock");
  Instant target = SaturatingAdd(clock_->now(), std::max(delay, Duration::zero()));
  runUntilIdle();
  for (;;) {
    takePosted();
    Entry* entry = nextActive();
    if (entry == nullptr || entry->deadline > target) break;
    virtualClock_->setNow(entry->deadline);
    runUntilIdle();
  }
  virtualClock_->setNow(target);
  runUntilIdle();
}

bool Isolate::advanceToNextTimer() {
  if (virtualClock_ == nullptr) throw UsageError("advanceToNextTimer() needs a virtual clock");
  runUntilIdle();
  takePosted();
  Entry* entry = nextActive();
  if (entry == nullptr) return false;
  virtualClock_->setNow(entry->deadline);
  runUntilIdle();
  return true;
}

bool Isolate::hasPendingWork() const {
  if (activeTimers_ > 0 || !microtasks_.empty()) return true;
  std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(postMutex_));
  return !posted_.empty();
}

// With a real clock this sleeps until a timer is due, a task is posted or quit() is called. With a
// virtual clock it jumps from timer to timer and returns when none is left.
void Isolate::run() {
  for (;;) {
    runUntilIdle();
    std::unique_lock<std::mutex> lock(postMutex_);
    if (quit_) break;
    if (!posted_.empty()) continue;
    if (virtualClock_ != nullptr) {
      // advanceToNextTimer() locks the same mutex in takePosted(), so holding it here would
      // deadlock.
      lock.unlock();
      if (!advanceToNextTimer()) break;
      continue;
    }
    Entry* entry = nextActive();
    if (entry == nullptr) {
      postCv_.wait(lock, [&] { return quit_ || !posted_.empty(); });
    } else {
      Duration wait = entry->deadline - clock_->now();
      if (wait > Duration::zero()) {
        postCv_.wait_for(lock, wait, [&] { return quit_ || !posted_.empty(); });
      }
    }
  }
  std::lock_guard<std::mutex> lock(postMutex_);
  // Cleared on leaving so that run() can be called again. A quit() made before run() lets it
  // finish the work already due and then return.
  quit_ = false;
}

// The limit is real time even with a virtual clock, which this never moves: virtual timers that
// lie ahead do not fire here.
bool Isolate::runUntil(const std::function<bool()>& done, Duration realLimit) {
  const auto deadline = std::chrono::steady_clock::now() + realLimit;
  for (;;) {
    // One task at a time, so that `done` is looked at after each and a steady
    // stream of posted tasks cannot keep this past its limit.
    runMicrotasks();
    if (done()) return true;
    if (runOneDueTask()) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      continue;
    }
    std::unique_lock<std::mutex> lock(postMutex_);
    if (!posted_.empty()) continue;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // The condition may depend on things that post nothing (a process, another
    // thread's state), so it is checked again every few milliseconds.
    auto wakeAt = std::min(deadline, now + std::chrono::milliseconds(5));
    if (virtualClock_ == nullptr) {
      if (Entry* entry = nextActive()) {
        Duration wait = std::max(entry->deadline - clock_->now(), Duration::zero());
        if (now + wait < wakeAt) wakeAt = now + wait;
      }
    }
    postCv_.wait_until(lock, wakeAt, [&] { return !posted_.empty(); });
  }
  runMicrotasks();
  return done();
}

void Isolate::quit() {
  std::lock_guard<std::mutex> lock(postMutex_);
  quit_ = true;
  postCv_.notify_all();
}

// May be called from other threads. Notifying under the mutex ensures that a loop about to sleep
// either sees the task in its check or is woken.
void Isolate::post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(task));
  mayHavePosted_.store(true, std::memory_order_release);
  postCv_.notify_all();
}

Isolate::UncaughtErrorHandler Isolate::setUncaughtErrorHandler(UncaughtErrorHandler handler) {
  std::swap(handler, uncaughtHandler_);
  return handler;
}

void Isolate::reportUncaughtError(const AsyncError& error) {
  if (uncaughtHandler_) {
    try {
      uncaughtHandler_(error);
      return;
    } catch (...) {
      // A failing handler must not take the loop down; fall back to printing.
    }
  }
  Print("Uncaught error: " + error.text() + "\n" + error.stackTrace.toString());
}

// A zero period selects `once`, any other `periodic`; the callback will run in the zone current
// now.
Timer Timer::Make(Instant deadline, Duration period, internal::Task once,
                  std::function<void(Timer&)> periodic) {
  Isolate& isolate = Isolate::Current();
  auto state = internal::MakeShared<internal::TimerState>();
  state->isolate = &isolate;
  state->deadline = deadline;
  state->period = period;
  state->once = std::move(once);
  state->periodic = std::move(periodic);
  state->zone = Zone::CurrentPtr();
  ++isolate.activeTimers_;
  isolate.schedule(state, deadline <= isolate.now());
  return Timer(std::move(state));
}

Timer Timer::Run(Duration delay, std::function<void()> callback) {
  Isolate& isolate = Isolate::Current();
  return Make(SaturatingAdd(isolate.now(), std::max(delay, Duration::zero())), Duration::zero(),
              std::move(callback), nullptr);
}

Timer Timer::RunTask(Duration delay, internal::Task task) {
  Isolate& isolate = Isolate::Current();
  return Make(SaturatingAdd(isolate.now(), std::max(delay, Duration::zero())), Duration::zero(), std::move(task),
              nullptr);
}

Timer Timer::Periodic(Duration period, std::function<void(Timer&)> callback) {
  Isolate& isolate = Isolate::Current();
  // A period of zero would mark the timer as one-shot and leave runTimer() with an empty `once`.
  period = std::max(period, Duration(1));
  return Make(SaturatingAdd(isolate.now(), period), period, nullptr, std::move(callback));
}

Timer Timer::At(Instant deadline, std::function<void()> callback) {
  Isolate& isolate = Isolate::Current();
  return Make(std::max(deadline, isolate.now()), Duration::zero(), std::move(callback), nullptr);
}

void Timer::cancel() {
  if (!state_ || !state_->active) return;
  // Cleared before the callbacks are released, since destroying what they captured may call
  // cancel() again. A periodic callback that is running has been moved out, so it survives this.
  state_->active = false;
  state_->once.reset();
  state_->periodic = nullptr;
  if (state_->isolate != nullptr) state_->isolate->onTimerCancelled();
}

bool Timer::isActive() const { return state_ && state_->active; }

int64_t Timer::tick() const { return state_ ? state_->tick : 0; }

}  // namespace toolkit
