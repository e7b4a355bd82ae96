// speechfront/data/speech_arena.h
//
// SpeechArena: the one allocator of the speech front end. Every data object and
// every processing state owns one; all of its records, tables and buffers are
// carved from it with explicit alignment, and the whole object is released with
// one Destroy(). Nothing is ever freed singly.
//
// Two modes:
//  - block mode (Create()): each allocation is its own heap block, recorded in a
//    block list that starts at 32 entries and doubles;
//  - region mode (CreateFixed()): allocations are carved from one region that the
//    caller owns; exhaustion is logged and returns none.
//
// Example:
//   SpeechArena arena = SpeechArena::Create();
//   auto* table = static_cast<int16_t*>(arena.Allocate(16, 64 * sizeof(int16_t), true));
//   ...
//   arena.Destroy();  // frees `table` and everything else
#pragma once

#include <cstddef>
#include <cstdint>

namespace speech_fendle {

struct SpeechArena {
  // 1 = block mode, 0 = region mode.
  int32_t mode = 1;
  // Region mode: start and size of the region, bytes consumed (padding included).
  // Block mode: `used` is the total of the sizes handed out.
  uint8_t* base = nullptr;
  uint64_t capacity = 0;
  uint64_t used = 0;
  // Block mode: every block handed out, in order.
  void** blocks = nullptr;
  uint64_t block_count = 0;
  uint64_t block_capacity = 0;

  static constexpr uint64_t kInitialBlockCapacity = 32;

  // SpeechArena::Create()
  //
  // An arena in block mode with an empty list of 32 entries. When the list itself
  // cannot be obtained the arena is still returned; every allocation then fails.
  static SpeechArena Create();

  // SpeechArena::CreateFixed()
  //
  // An arena in region mode over [base, base + capacity). The arena never owns
  // the region. With base none and capacity 0 every allocation fails.
  static SpeechArena CreateFixed(void* base, uint64_t capacity);

  // SpeechArena::Allocate()
  //
  // `size` bytes aligned to `alignment` (a power of two), zero-filled when `zero`
  // is set; none when the memory cannot be obtained. An alignment of 0 returns none
  // without a message.
  void* Allocate(size_t alignment, size_t size, bool zero);

  // SpeechArena::AllocateArray()
  //
  // A zero-filled table of `count` elements of `element_size` bytes, with room for
  // `prefix_count` elements in front of the returned pointer (history read at
  // negative indices) and the count rounded up to a multiple of `count_multiple`
  // (so vector loops can run over whole groups). A count of 0 sets *out to none
  // and succeeds. On failure *out is left untouched. `count_multiple` must be a
  // power of two; anything else is a programming error that ends the process.
  bool AllocateArray(size_t prefix_count, size_t count, size_t count_multiple,
                     size_t alignment, size_t element_size, void** out);

  // SpeechArena::Destroy()
  //
  // Releases everything the arena owns. The record itself may live inside one of
  // its own blocks: the block list is read before anything is freed and nothing
  // is touched afterwards.
  void Destroy();
};

// Logs "Padding/Alignment value should be a power of 2.\n" and ends the process.
// Shared by the arena and the data-file writer, whose callers never pass such a
// value.
[[noreturn]] void AbortOnBadAlignment();

// Whether the low 16 bits of `value` are a non-zero power of two.
bool IsPowerOfTwo16(size_t value);

}  // namespace speech_fendle
