// base/perthread/per_thread.h
//
// PerThread: per-thread 8-byte slots addressed by keys that hold for all
// threads. Each thread's slots live in one zero-filled 4096-byte block
// (kPerThreadSlots slots), created on the thread's first access and freed at
// thread exit after the keys' destructors ran. A thread finds its block from
// its stack address through a direct-mapped cache, so the common lookup makes
// no system call and takes no lock.
//
// A key is a uint32_t owned by the code that uses the slot: 0 until assigned,
// then the slot's byte offset in the block, for good. Slot 0 is never handed
// out, so at most 511 keys exist per library; the 512th ends the process with
// "too many PerThread keys in use".
//
// Example:
//   static base::PerThreadKey counter_key;  // zero-initialised
//   void Count() { ++*base::PerThread::Slot(&counter_key); }
//
//   static base::PerThreadKey buffer_key;
//   void FreeBuffer(uintptr_t value) { delete[] reinterpret_cast<char*>(value); }
//   base::PerThread::AssignKey(&buffer_key, &FreeBuffer);  // before first use
//
// Destructors run at thread exit for every slot whose value is not 0 (the slot
// is cleared first); a destructor that fills a slot again gets another round,
// at most four rounds in all. A destructor may use any slot of its thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace base {

inline constexpr int kPerThreadSlots = 512;
inline constexpr size_t kPerThreadBlockSize = kPerThreadSlots * 8;

using PerThreadKey = uint32_t;
using PerThreadDestructor = void (*)(uintptr_t value);

namespace per_thread_internal {

// The key table, the operating-system key and the stack-page cache of one
// library. PerThread uses the library's one instance; tests make their own.
class Table {
 public:
  Table();
  ~Table();  // for tests only: frees the calling thread's block and the key
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  void AssignKey(PerThreadKey* key, PerThreadDestructor destructor);
  uintptr_t* Slot(PerThreadKey* key, bool create);

  // How many cache pairs refer to `block`.
  int CachedPairsFor(const void* block) const;
  // The calling thread's block, or nullptr (without creating one).
  void* CurrentBlock();

 private:
  struct Pair {
    std::atomic<uintptr_t> page;  // 0 free, 1 being written, else a stack page
    std::atomic<void*> block;
  };
  struct Line {
    Pair pairs[4];
  };
  static constexpr int kLines = 1024;

  void* SlowPath(uintptr_t page, Line* line, int first_pair, bool create);
  void CreateOsKey();
  static void KeyDest(void* block);
  void ThreadExit(void* block);

  std::atomic_flag lock_ = ATOMIC_FLAG_INIT;  // guards next_free_key_ and destructors_
  int next_free_key_ = 1;
  PerThreadDestructor destructors_[kPerThreadSlots] = {};
  std::atomic<bool> os_key_created_{false};
  pthread_key_t os_key_{};
  alignas(64) Line cache_[kLines];
};

Table& LibraryTable();

}  // namespace per_thread_internal

class PerThread {
 public:
  // AssignKey()
  //
  // Assigns `key` (if still 0) and registers `destructor` (may be nullptr) for
  // its slot. Thread-safe; a key that is already assigned keeps its destructor.
  static void AssignKey(PerThreadKey* key, PerThreadDestructor destructor) {
    per_thread_internal::LibraryTable().AssignKey(key, destructor);
  }

  // Slot()
  //
  // The calling thread's slot of `key` (assigned on first use, without a
  // destructor). Creates the thread's block when `create` is set; otherwise
  // nullptr when the thread has none yet.
  static uintptr_t* Slot(PerThreadKey* key, bool create = true) {
    return per_thread_internal::LibraryTable().Slot(key, create);
  }
};

}  // namespace base
