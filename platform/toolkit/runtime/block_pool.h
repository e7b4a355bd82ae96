// platform/toolkit/runtime/block_pool.h
//
// Small blocks for short-lived objects of the run time and the code on it
// (future states, coroutine frames, timer states, shared message boxes),
// recycled on each thread instead of going back to malloc: a burst of many
// futures otherwise pays the allocator's slow paths on every one of them.
// Blocks of up to kMaxPooledBlock bytes come from per-thread lists by size
// class; up to kRetainedBytes of freed blocks are kept per thread, the rest
// goes back at once. Larger blocks, over-aligned ones, and every block when
// built with a sanitizer (so that it still sees misuse) go to operator new. A
// block may be freed on any thread; a thread's kept blocks are released when
// it ends.
//
// Example:
//   auto state = toolkit::internal::MakeShared<Thing>(1, 2);  // like make_shared
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace toolkit {
namespace internal {

inline constexpr size_t kMaxPooledBlock = 1024;
inline constexpr size_t kRetainedBytes = size_t{4} << 20;

// A block of at least `size` bytes, aligned for any standard type.
void* AllocateBlock(size_t size);
// Gives back a block of AllocateBlock(size).
void FreeBlock(void* block, size_t size) noexcept;

template <class T>
struct BlockAllocator {
  using value_type = T;

  BlockAllocator() noexcept = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(size_t n) {
    if constexpr (alignof(T) > alignof(std::max_align_t)) {
      return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    } else {
      return static_cast<T*>(AllocateBlock(n * sizeof(T)));
    }
  }
  void deallocate(T* block, size_t n) noexcept {
    if constexpr (alignof(T) > alignof(std::max_align_t)) {
      ::operator delete(block, std::align_val_t(alignof(T)));
    } else {
      FreeBlock(block, n * sizeof(T));
    }
  }
  template <class U>
  bool operator==(const BlockAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const BlockAllocator<U>&) const noexcept {
    return false;
  }
};

// std::make_shared with the object and its count in one pooled block.
template <class T, class... Args>
std::shared_ptr<T> MakeShared(Args&&... args) {
  return std::allocate_shared<T>(BlockAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace internal
}  // namespace toolkit
