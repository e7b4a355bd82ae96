/*
 * Keeps the listeners of a future and runs them when it completes, once, with a value or an error.
 * A listener with a zone is queued as a microtask on that zone's isolate, while one without a zone
 * runs inline during completion. Completion sets the phase first and then hands out the listeners
 * in the order they were added. Delayed and WaitAll build on this with a completer that a timer or
 * the last finishing future completes.
 */
#include "platform/toolkit/runtime/future.h"

namespace toolkit {
namespace internal {

void FutureStateBase::checkPending() const {
  if (phase_ != Phase::kPending) throw StateError("Future already completed");
}

uint64_t FutureStateBase::addListener(Task listener) {
  std::shared_ptr<Zone> zone = Zone::CurrentPtr();
  uint64_t id = nextId_++;
  // On a completed future the listener goes straight to the microtask queue and is not stored, so
  // removeListener cannot withdraw it by the returned id. The isolate is read before the zone is
  // moved away.
  if (isCompleted()) {
    Isolate* isolate = zone->isolate();
    isolate->queueMicrotask(std::move(zone), std::move(listener), shared_from_this());
  } else {
    add(std::move(listener), std::move(zone), id);
  }
  return id;
}

void FutureStateBase::addInlineListener(Task listener) {
  uint64_t id = nextId_++;
  if (isCompleted()) {
    RunInline(listener);
  } else {
    add(std::move(listener), nullptr, id);
  }
}

void FutureStateBase::add(Task listener, std::shared_ptr<Zone> zone, uint64_t id) {
  // The first slot is reused only when more_ is empty too, which keeps the order: after adding A
  // and B and removing A, a new C must go behind B, not into A's place.
  if (first_.id == 0 && more_.empty()) {
    first_.id = id;
    first_.run = std::move(listener);
    first_.zone = std::move(zone);
  } else {
    more_.push_back(Listener{id, std::move(listener), std::move(zone)});
  }
}

// Catching here keeps one throwing listener from stopping the others in notify(). The reset frees
// what the listener captured as soon as it has run.
void FutureStateBase::RunInline(Task& listener) {
  try {
    listener();
  } catch (...) {
    Zone::Current().handleUncaughtError(AsyncError::Current());
  }
  listener.reset();
}

void FutureStateBase::removeListener(uint64_t id) {
  // Id 0 marks an empty first slot, so it must not count as a match.
  if (id != 0 && first_.id == id) {
    first_.id = 0;
    first_.run.reset();
    first_.zone.reset();
    return;
  }
  for (auto it = more_.begin(); it != more_.end(); ++it) {
    if (it->id == id) {
      more_.erase(it);
      return;
    }
  }
}

void FutureStateBase::completeError(AsyncError error) {
  checkPending();
  if (!error.error) error = AsyncError::Of(StateError("Completed with an empty error"));
  error_ = std::move(error);
  phase_ = Phase::kError;
  notify();
}

void FutureStateBase::markValue() {
  checkPending();
  phase_ = Phase::kValue;
  notify();
}

void FutureStateBase::queue(Listener& listener) {
  if (listener.zone == nullptr) {
    RunInline(listener.run);
    return;
  }
  Isolate* isolate = listener.zone->isolate();
  isolate->queueMicrotask(std::move(listener.zone), std::move(listener.run), shared_from_this());
}

void FutureStateBase::notify() {
  // The state is complete before any listener runs, so an inline one that
  // adds a listener has it queued at once; the lists are taken first.
  std::vector<Listener> more;
  more.swap(more_);
  if (first_.id != 0) {
    Listener first = std::move(first_);
    // Moving the listener out leaves its numeric id behind, so the slot is marked empty by hand
    // before the listener can run.
    first_.id = 0;
    queue(first);
  }
  for (auto& listener : more) queue(listener);
}

void ReportDetachedError(const std::shared_ptr<Zone>& zone, const AsyncError& error) {
  zone->handleUncaughtError(error);
}

}  // namespace internal

Future<void> MakeFuture() {
  auto state = internal::MakeShared<internal::FutureState<void>>();
  state->complete(internal::Void{});
  return Future<void>(std::move(state));
}

Future<void> Delayed(Duration delay) {
  Completer<void> done;
  // The callback holds its own copy of the completer, which outlives this call's local one.
  Timer::Run(delay, [done] { done.complete(); });
  return done.future();
}

// Waits for every future even after a failure, then fails with the error that was reported first,
// not the one earliest in the list. An empty list completes at once, as no callback would ever
// count down to zero.
Future<void> WaitAll(std::vector<Future<void>> futures) {
  if (futures.empty()) return MakeFuture();
  struct Pending {
    size_t left;
    std::optional<AsyncError> firstError;
    Completer<void> done;
  };
  auto pending = std::make_shared<Pending>();
  // The full count is set before any callback is attached, so an early completion cannot bring it
  // to zero too soon.
  pending->left = futures.size();
  for (auto& future : futures) {
    future.onComplete([pending](const Future<void>& f) {
      if (f.hasError() && !pending->firstError) pending->firstError = f.error();
      if (--pending->left > 0) return;
      if (pending->firstError) {
        pending->done.completeError(*pending->firstError);
      } else {
        pending->done.complete();
      }
    });
  }
  return pending->done.future();
}

}  // namespace toolkit
