#include "platform/toolkit/block_pool.h"

#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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

struct Pool {
  std::vector<void*> free[kClasses];
  size_t retained = 0;
  ~Pool();
};

enum class PoolState : unsigned char { kNone, kLive, kGone };
thread_local PoolState tState = PoolState::kNone;
thread_local Pool* tPool = nullptr;

// This thread's pool; null once the thread is ending (blocks then go straight
// back to operator delete).
Pool* ThisThreadPool() {
  if (tState == PoolState::kLive) return tPool;
  if (tState == PoolState::kGone) return nullptr;
  thread_local Pool pool;
  tPool = &pool;
  tState = PoolState::kLive;
  return tPool;
}

Pool::~Pool() {
  tState = PoolState::kGone;
  tPool = nullptr;
  for (auto& list : free) {
    for (void* block : list) ::operator delete(block);
  }
}

}  // namespace

void* AllocateBlock(size_t size) {
  if (size > kMaxPooledBlock) return ::operator new(size);
  size_t cls = ClassOf(size);
  if (Pool* pool = ThisThreadPool(); pool != nullptr && !pool->free[cls].empty()) {
    void* block = pool->free[cls].back();
    pool->free[cls].pop_back();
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
  try {
    pool->free[cls].push_back(block);
    pool->retained += ClassSize(cls);
  } catch (...) {
    ::operator delete(block);
  }
}

#else  // sanitizers see every block

void* AllocateBlock(size_t size) { return ::operator new(size); }
void FreeBlock(void* block, size_t) noexcept { ::operator delete(block); }

#endif

}  // namespace internal
}  // namespace toolkit
