/*
 * Gives each thread a block of slots and finds it again from the address of a local variable. Slot
 * turns the key into a byte offset, hashes the stack page to a cache line and compares two pairs
 * there; SlowPath tries the other two, then falls back to the pthread key, which holds the
 * authoritative block pointer. New blocks and newly seen stack pages are published in a free pair.
 * At thread exit KeyDest leads to ThreadExit, which runs the destructors, withdraws the cache
 * pairs and frees the block, in that order.
 */
#include "base/perthread/per_thread.h"

#include <cstdlib>
#include <cstring>

#include "base/log/log.h"

namespace base::per_thread_internal {
namespace {

constexpr int kDestructorRounds = 4;

// Spins without sleeping and is not recursive: a thread that takes the same flag twice hangs. Keep
// the guarded sections short and call no user code inside them.
class SpinLockHolder {
 public:
  explicit SpinLockHolder(std::atomic_flag* flag) : flag_(flag) {
    while (flag_->test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinLockHolder() { flag_->clear(std::memory_order_release); }

 private:
  std::atomic_flag* flag_;
};

// The page number of a stack address (arithmetic shift, as for a signed address).
inline uintptr_t PageOf(uintptr_t address) {
  return static_cast<uintptr_t>(static_cast<intptr_t>(address) >> 12);
}

}  // namespace

Table::Table() {
  // Page 0 marks a pair as free, so every pair starts out claimable.
  for (Line& line : cache_) {
    for (Pair& pair : line.pairs) {
      pair.page.store(0, std::memory_order_relaxed);
      pair.block.store(nullptr, std::memory_order_relaxed);
    }
  }
  CreateOsKey();
}

Table::~Table() {
  if (!os_key_created_.load(std::memory_order_acquire)) return;
  // The destroying thread's block (other threads have exited by now).
  std::free(pthread_getspecific(os_key_));
  // Deleting a pthread key runs no destructor callbacks, so the registered slot destructors are
  // not called here.
  pthread_key_delete(os_key_);
}

void Table::AssignKey(PerThreadKey* key, PerThreadDestructor destructor) {
  SpinLockHolder hold(&lock_);
  std::atomic_ref<PerThreadKey> key_ref(*key);
  // Tested again under the lock: of two threads racing to assign the key, the second finds it set
  // and leaves the first one's offset and destructor in place.
  if (key_ref.load(std::memory_order_relaxed) != 0) return;
  int next_free_key = next_free_key_;
  RAW_CHECK(next_free_key < kPerThreadSlots, "too many PerThread keys in use");
  destructors_[next_free_key] = destructor;
  // The key becomes a byte offset: the first index, 1, gives 8 and the last, 511, gives 4088. The
  // release store pairs with the acquire load in Slot.
  key_ref.store(static_cast<PerThreadKey>(next_free_key * 8), std::memory_order_release);
  next_free_key_ = next_free_key + 1;
}

uintptr_t* Table::Slot(PerThreadKey* key, bool create) {
  PerThreadKey offset = std::atomic_ref<PerThreadKey>(*key).load(std::memory_order_acquire);
  if (offset == 0) {
    AssignKey(key, nullptr);
    offset = std::atomic_ref<PerThreadKey>(*key).load(std::memory_order_acquire);
  }
  volatile char local = 0;
  auto address = reinterpret_cast<uintptr_t>(&local);
  uintptr_t page = PageOf(address);
  // A line is 64 bytes with 8-byte pointers, so the mask yields the byte offset of one of 1024
  // lines. For address 0x45000 the page is 0x45 and address >> 17 is 2; the sum 0x47 masks to
  // 0x40, the second line.
  uint32_t line_offset = static_cast<uint32_t>(page + (address >> 17)) & 0xFFC0u;
  Line* line = reinterpret_cast<Line*>(reinterpret_cast<char*>(cache_) + line_offset);
  void* block;
  // The acquire load pairs with the release store of page in SlowPath, so a matching page
  // guarantees that the block pointer is visible too.
  if (line->pairs[0].page.load(std::memory_order_acquire) == page) {
    block = line->pairs[0].block.load(std::memory_order_relaxed);
  } else if (line->pairs[1].page.load(std::memory_order_acquire) == page) {
    block = line->pairs[1].block.load(std::memory_order_relaxed);
  } else {
    block = SlowPath(page, line, 2, create);
  }
  // Without a block, adding the offset would turn null into a bogus non-null pointer.
  if (block == nullptr) return nullptr;
  return reinterpret_cast<uintptr_t*>(static_cast<char*>(block) + offset);
}

void Table::CreateOsKey() {
  SpinLockHolder hold(&lock_);
  if (os_key_created_.load(std::memory_order_relaxed)) return;
  RAW_CHECK(pthread_key_create(&os_key_, &Table::KeyDest) == 0,
            "pthread_key_create(&per_thread_key, [](void *v) { PerThread::KeyDest(reinterpret_cast<void **>(v)); }) == 0");
  os_key_created_.store(true, std::memory_order_release);
}

void* Table::SlowPath(uintptr_t page, Line* line, int first_pair, bool create) {
  for (int i = first_pair; i < 4; ++i) {
    if (line->pairs[i].page.load(std::memory_order_acquire) == page) {
      return line->pairs[i].block.load(std::memory_order_relaxed);
    }
  }
  if (!os_key_created_.load(std::memory_order_acquire)) CreateOsKey();
  Pair* free_pair = nullptr;
  // If all four pairs are taken, free_pair stays null and the lookup still works, but goes through
  // pthread_getspecific each time.
  for (Pair& pair : line->pairs) {
    if (pair.page.load(std::memory_order_relaxed) == 0) {
      free_pair = &pair;
      break;
    }
  }
  void* block = pthread_getspecific(os_key_);
  if (block == nullptr && create) {
    // The block remembers its table in slot 0, which no key uses, so the
    // thread-exit handler knows where to look.
    block = std::calloc(1, kPerThreadBlockSize);
    RAW_CHECK(block != nullptr, "out of memory for a PerThread block");
    *static_cast<Table**>(block) = this;
    bool SetSlowPathTLS = pthread_setspecific(os_key_, block) == 0;
    RAW_CHECK(SetSlowPathTLS, "SetSlowPathTLS(data)");
  }
  uintptr_t sp = page;
  RAW_CHECK(sp != 1, "PerThread can't tolerate using page frame 1 in a stack");
  if (block != nullptr && free_pair != nullptr) {
    uintptr_t expected = 0;
    // Moving page from 0 to 1 claims the pair before block is written, and the real page goes in
    // last. A thread that loses the race just leaves its page uncached.
    if (free_pair->page.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      free_pair->block.store(block, std::memory_order_relaxed);
      free_pair->page.store(page, std::memory_order_release);
    }
  }
  return block;
}

void Table::KeyDest(void* block) {
  if (block == nullptr) return;
  (*static_cast<Table**>(block))->ThreadExit(block);
}

void Table::ThreadExit(void* block) {
  PerThreadDestructor destructors[kPerThreadSlots];
  {
    // The table is copied so that the lock is free while destructors run; one that calls AssignKey
    // would otherwise spin forever.
    SpinLockHolder hold(&lock_);
    std::memcpy(destructors, destructors_, sizeof(destructors));
  }
  // Destructors may still use the thread's slots.
  pthread_setspecific(os_key_, block);
  auto* slots = static_cast<uintptr_t*>(block);
  for (int round = 0; round < kDestructorRounds; ++round) {
    bool called = false;
    // Starts at 1 because slot 0 holds the table pointer, not a user value.
    for (int i = 1; i < kPerThreadSlots; ++i) {
      if (destructors[i] == nullptr || slots[i] == 0) continue;
      uintptr_t value = slots[i];
      slots[i] = 0;
      destructors[i](value);
      called = true;
    }
    if (!called) break;
  }
  // A value left here would make pthreads call KeyDest again with the freed block.
  pthread_setspecific(os_key_, nullptr);
  // Unpublish every cache pair of this block so no other thread can find it.
  for (Line& line : cache_) {
    for (Pair& pair : line.pairs) {
      // Matched by block, not page, since a thread may have cached several stack pages.
      if (pair.block.load(std::memory_order_acquire) != block) continue;
      // Page 1 keeps the pair from being matched or claimed while block is cleared; 0 then
      // releases it. This must precede the free, or a new thread on the same stack page could find
      // the dead block.
      pair.page.store(1, std::memory_order_seq_cst);
      pair.block.store(nullptr, std::memory_order_seq_cst);
      pair.page.store(0, std::memory_order_seq_cst);
    }
  }
  std::free(block);
}

int Table::CachedPairsFor(const void* block) const {
  int count = 0;
  for (const Line& line : cache_) {
    for (const Pair& pair : line.pairs) {
      // Pages 0 and 1 are the free and being-written marks, so such pairs are not counted.
      if (pair.page.load(std::memory_order_acquire) > 1 &&
          pair.block.load(std::memory_order_relaxed) == block) {
        ++count;
      }
    }
  }
  return count;
}

void* Table::CurrentBlock() {
  if (!os_key_created_.load(std::memory_order_acquire)) return nullptr;
  return pthread_getspecific(os_key_);
}

Table& LibraryTable() {
  // Never destroyed: threads may exit after static destruction began.
  static Table* table = new Table;
  return *table;
}

namespace {
// The library's operating-system key is made during static initialisation.
const bool kLibraryTableCreated = (LibraryTable(), true);
}  // namespace

}  // namespace base::per_thread_internal
