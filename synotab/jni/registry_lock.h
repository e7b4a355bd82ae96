// Scoped locks of the open-table registry: abseil's Mutex, made visible to
// ThreadSanitizer.
//
// The process's abseil is not built with ThreadSanitizer, so in a
// ThreadSanitizer build its Mutex takes and releases the lock inside code the
// tool does not see, and every access the lock orders would show as a race.
// These locks tell the tool about each acquire and release, around abseil's own
// calls, exactly as an instrumented abseil does itself. In every other build
// they are plain abseil locks.
//
// abseil's Mutex is kept (rather than std::shared_mutex) for its writer
// priority: a destroy waiting for the exclusive lock holds off new look-ups, so
// a stream of look-ups on other threads cannot starve it.
#pragma once

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"

#if defined(__SANITIZE_THREAD__) || defined(SYS_THREAD_SANITIZER)
#define SYNOTAB_TSAN_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SYNOTAB_TSAN_LOCKS 1
#endif
#endif

#ifdef SYNOTAB_TSAN_LOCKS
#include <sanitizer/tsan_interface.h>
#endif

namespace synotab {

class ABSL_SCOPED_LOCKABLE ExclusiveLock {
 public:
  explicit ExclusiveLock(absl::Mutex* mutex) ABSL_EXCLUSIVE_LOCK_FUNCTION(mutex) : mutex_(mutex) {
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_pre_lock(mutex_, 0);
#endif
    mutex_->Lock();
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_post_lock(mutex_, 0, 0);
#endif
  }
  ~ExclusiveLock() ABSL_UNLOCK_FUNCTION() {
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_pre_unlock(mutex_, 0);
#endif
    mutex_->Unlock();
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_post_unlock(mutex_, 0);
#endif
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  absl::Mutex* const mutex_;
};

class ABSL_SCOPED_LOCKABLE SharedLock {
 public:
  explicit SharedLock(absl::Mutex* mutex) ABSL_SHARED_LOCK_FUNCTION(mutex) : mutex_(mutex) {
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_pre_lock(mutex_, __tsan_mutex_read_lock);
#endif
    mutex_->ReaderLock();
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_post_lock(mutex_, __tsan_mutex_read_lock, 0);
#endif
  }
  ~SharedLock() ABSL_UNLOCK_FUNCTION() {
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_pre_unlock(mutex_, __tsan_mutex_read_lock);
#endif
    mutex_->ReaderUnlock();
#ifdef SYNOTAB_TSAN_LOCKS
    __tsan_mutex_post_unlock(mutex_, __tsan_mutex_read_lock);
#endif
  }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  absl::Mutex* const mutex_;
};

}  // namespace synotab
