#include "speechfront/data/speech_arena.h"

#include <cstdlib>
#include <cstring>

#include "speechfront/data/fendle_log.h"

namespace speech_fendle {
namespace {

// Padding that brings `address` up to a multiple of `alignment`. The usual
// alignments are masked; any other value goes through a remainder.
uint64_t PaddingFor(uintptr_t address, uint64_t alignment) {
  switch (alignment) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
      return (alignment - (address & (alignment - 1))) & (alignment - 1);
    default: {
      uint64_t rest = address % alignment;
      return rest == 0 ? 0 : alignment - rest;
    }
  }
}

void* AllocateBlock(SpeechArena& arena, size_t alignment, size_t size, bool zero) {
  if (arena.blocks == nullptr) return nullptr;
  if (arena.block_count == arena.block_capacity) {
    uint64_t grown = arena.block_capacity * 2;
    auto* list = static_cast<void**>(std::realloc(arena.blocks, grown * sizeof(void*)));
    if (list == nullptr) return nullptr;
    arena.blocks = list;
    arena.block_capacity = grown;
  }
  // posix_memalign wants a multiple of sizeof(void*); smaller alignments are met
  // by any larger power of two.
  size_t heap_alignment = alignment < sizeof(void*) ? sizeof(void*) : alignment;
  void* block = nullptr;
  if (posix_memalign(&block, heap_alignment, size == 0 ? 1 : size) != 0) return nullptr;
  if (zero) std::memset(block, 0, size);
  arena.blocks[arena.block_count++] = block;
  arena.used += size;
  return block;
}

void* AllocateInRegion(SpeechArena& arena, size_t alignment, size_t size, bool zero) {
  uintptr_t next = reinterpret_cast<uintptr_t>(arena.base) + arena.used;
  uint64_t padding = PaddingFor(next, alignment);
  uint64_t avail = arena.capacity - arena.used;
  // need = padding + size cannot wrap: padding < alignment and both fit size_t.
  uint64_t need = padding + size;
  if (arena.used == arena.capacity || avail < need) {
    LogError("out of memory! size=%zu align_size=%zu avail=%zu need=%zu\n", size, alignment,
             static_cast<size_t>(avail), static_cast<size_t>(need));
    return nullptr;
  }
  uint8_t* result = arena.base + arena.used + padding;
  arena.used += need;
  if (zero) std::memset(result, 0, size);
  return result;
}

}  // namespace

bool IsPowerOfTwo16(size_t value) {
  size_t low = value & 0xFFFF;
  return low != 0 && (low & (low - 1)) == 0;
}

void AbortOnBadAlignment() {
  LogError("Padding/Alignment value should be a power of 2.\n");
  std::abort();
}

SpeechArena SpeechArena::Create() {
  SpeechArena arena;
  arena.mode = 1;
  arena.blocks = static_cast<void**>(std::malloc(kInitialBlockCapacity * sizeof(void*)));
  arena.block_capacity = arena.blocks == nullptr ? 0 : kInitialBlockCapacity;
  return arena;
}

SpeechArena SpeechArena::CreateFixed(void* base, uint64_t capacity) {
  SpeechArena arena;
  arena.mode = 0;
  arena.base = static_cast<uint8_t*>(base);
  arena.capacity = capacity;
  return arena;
}

void* SpeechArena::Allocate(size_t alignment, size_t size, bool zero) {
  if (alignment == 0) return nullptr;
  return mode == 1 ? AllocateBlock(*this, alignment, size, zero)
                   : AllocateInRegion(*this, alignment, size, zero);
}

bool SpeechArena::AllocateArray(size_t prefix_count, size_t count, size_t count_multiple,
                                size_t alignment, size_t element_size, void** out) {
  if (count == 0) {
    *out = nullptr;
    return true;
  }
  if (!IsPowerOfTwo16(count_multiple)) AbortOnBadAlignment();
  size_t multiple = count_multiple & 0xFFFF;
  if (alignment == 0) return false;
  // Sizes come from validated configurations, but a product that wraps would
  // hand out a short table, so refuse it.
  size_t prefix_bytes = 0;
  if (__builtin_mul_overflow(prefix_count, element_size, &prefix_bytes)) return false;
  prefix_bytes = (prefix_bytes + alignment - 1) / alignment * alignment;
  size_t rounded_count = (count + multiple - 1) / multiple * multiple;
  if (rounded_count < count) return false;
  size_t body_bytes = 0;
  size_t length = 0;
  if (__builtin_mul_overflow(rounded_count, element_size, &body_bytes) ||
      __builtin_add_overflow(prefix_bytes, body_bytes, &length)) {
    return false;
  }
  auto* block = static_cast<uint8_t*>(Allocate(alignment, length, false));
  if (block == nullptr) return false;
  std::memset(block, 0, length);
  *out = block + prefix_bytes;
  return true;
}

void SpeechArena::Destroy() {
  used = 0;
  if (mode != 1) return;
  // The record may sit inside one of the blocks: copy what is needed first.
  void** list = blocks;
  uint64_t count = block_count;
  blocks = nullptr;
  block_count = 0;
  block_capacity = 0;
  for (uint64_t i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

}  // namespace speech_fendle
