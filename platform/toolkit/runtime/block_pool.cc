#include "platform/toolkit/runtime/block_pool.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(SYS_THREAD_SANITIZER)
#define TOOLKIT_POOL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOOLKIT_POOL_BLOCKS 0
#endif
#endif
#ifndef TOOLKIT_POOL_BLOCKS
#define TOOLKIT_POOL_BLOCKS 1
#endif

namespace toolkit {
namespace internal {

#if TOOLKIT_POOL_BLOCKS

namespace {

constexpr size_t kGranule = alignof(std::max_align_t);
constexpr size_t kClasses = kMaxPooledBlock / kGranule;

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }
size_t ClassSize(size_t cls) { return (cls + 1) * kGranule; }

// The kept blocks of one thread: per size class a list threaded through the
// blocks themselves.
struct Pool {
  void* free[kClasses] = {};
  size_t retained = 0;
  ~Pool();
};

// This thread's pool: null before its first block, Gone() once the thread is
// ending (one thread-local word, read once per block).
Pool* Gone() { return reinterpret_cast<Pool*>(alignof(Pool)); }
thread_local Pool* tPool = nullptr;

Pool* StartPool() {
  thread_local Pool pool;
  tPool = &pool;
  return tPool;
}

// This thread's pool; null once the thread is ending (blocks then go straight
// back to operator delete).
inline Pool* ThisThreadPool() {
  Pool* pool = tPool;
  if (pool == Gone()) return nullptr;
  return pool != nullptr ? pool : StartPool();
}

Pool::~Pool() {
  tPool = Gone();
  for (void*& head : free) {
    while (head != nullptr) {
      void* block = head;
      head = *static_cast<void**>(block);
      ::operator delete(block);
    }
  }
}

}  // namespace

void* AllocateBlock(size_t size) {
  if (size > kMaxPooledBlock) return ::operator new(size);
  size_t cls = ClassOf(size);
  Pool* pool = ThisThreadPool();
  if (pool != nullptr && pool->free[cls] != nullptr) {
    void* block = pool->free[cls];
    pool->free[cls] = *static_cast<void**>(block);
    pool->retained -= ClassSize(cls);
    return block;
  }
  return ::operator new(ClassSize(cls));
}

void FreeBlock(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kMaxPooledBlock) {
    ::operator delete(block);
    return;
  }
  size_t cls = ClassOf(size);
  Pool* pool = ThisThreadPool();
  if (pool == nullptr || pool->retained + ClassSize(cls) > kRetainedBytes) {
    ::operator delete(block);
    return;
  }
  *static_cast<void**>(block) = pool->free[cls];
  pool->free[cls] = block;
  pool->retained += ClassSize(cls);
}

#else  // sanitizers see every block

void* AllocateBlock(size_t size) { return ::operator new(size); }
void FreeBlock(void* block, size_t) noexcept { ::operator delete(block); }

#endif

}  // namespace internal
}  // namespace toolkit

#undef TOOLKIT_POOL_BLOCKS
