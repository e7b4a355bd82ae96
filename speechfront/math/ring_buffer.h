// speechfront/math/ring_buffer.h
//
// RingBuffer: the one ring header of the speech front end, over 16-bit samples
// and features or 32-bit energies. A mirrored ring stores every element twice (at
// p and p + capacity), so any run of up to `capacity` elements starting at
// read_index is contiguous in storage.
//
// read_index == write_index means empty when `empty` is 1 and full otherwise.
//
// Example:
//   RingBuffer<int16_t> ring;
//   AllocateRing(ring, 480, /*mirrored=*/true, /*lead_slots=*/1, arena);
//   WriteRing(ring, samples, 160);
//   const int16_t* frame = ring.storage + ring.read_index;  // 160 in a row
//   AdvanceRead(ring, 160);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "speechfront/data/speech_arena.h"

namespace speech_fendle {

template <typename T>
struct RingBuffer {
  uint64_t capacity = 0;
  uint64_t read_index = 0;
  uint64_t write_index = 0;
  int32_t empty = 1;
  int32_t storage_count = 0;  // capacity, or twice it for a mirrored ring
  T* storage = nullptr;
  uint8_t lead_slots = 0;     // spare elements in front of storage (0 or 1)
};

template <typename T>
uint64_t RingAvailable(const RingBuffer<T>& ring) {
  int32_t d = static_cast<int32_t>(ring.write_index - ring.read_index);
  if (d > 0) return static_cast<uint64_t>(d);
  if (d < 0) return ring.capacity + static_cast<int64_t>(d);
  return ring.empty ? 0 : ring.capacity;
}

template <typename T>
uint64_t RingFree(const RingBuffer<T>& ring) {
  return ring.capacity - RingAvailable(ring);
}

template <typename T>
bool RingIsMirrored(const RingBuffer<T>& ring) {
  return static_cast<uint64_t>(ring.storage_count) == 2 * ring.capacity && ring.capacity != 0;
}

// Positions back to 0, empty, and the whole storage (lead slots included) zeroed.
template <typename T>
void ResetRing(RingBuffer<T>& ring) {
  ring.read_index = 0;
  ring.write_index = 0;
  ring.empty = 1;
  if (ring.storage != nullptr) {
    std::memset(ring.storage - ring.lead_slots, 0,
                (static_cast<size_t>(ring.storage_count) + ring.lead_slots) * sizeof(T));
  }
}

template <typename T>
void AdvanceRead(RingBuffer<T>& ring, uint64_t k) {
  ring.read_index += k;
  if (ring.read_index >= ring.capacity) ring.read_index -= ring.capacity;
  if (ring.read_index == ring.write_index) ring.empty = 1;
}

// Copies k <= RingFree() elements in, wrapping at capacity; a mirrored ring also
// writes each element at its position + capacity.
template <typename T>
void WriteRing(RingBuffer<T>& ring, const T* block, uint64_t k) {
  if (k == 0) return;
  const uint64_t c = ring.capacity;
  const uint64_t w = ring.write_index;
  if (RingIsMirrored(ring)) {
    std::memcpy(ring.storage + w, block, k * sizeof(T));
    uint64_t second = w + c;
    uint64_t before_end = 2 * c - second < k ? 2 * c - second : k;
    std::memcpy(ring.storage + second, block, before_end * sizeof(T));
    std::memcpy(ring.storage, block + before_end, (k - before_end) * sizeof(T));
  } else {
    uint64_t before_end = c - w < k ? c - w : k;
    std::memcpy(ring.storage + w, block, before_end * sizeof(T));
    std::memcpy(ring.storage, block + before_end, (k - before_end) * sizeof(T));
  }
  ring.write_index = w + k >= c ? w + k - c : w + k;
  ring.empty = 0;
}

// Storage for `capacity` elements (twice that when mirrored) plus the lead slots,
// zeroed, from the arena. False when the arena is exhausted.
template <typename T>
bool AllocateRing(RingBuffer<T>& ring, uint64_t capacity, bool mirrored, uint8_t lead_slots,
                  SpeechArena& arena) {
  ring.capacity = capacity;
  ring.read_index = 0;
  ring.write_index = 0;
  ring.empty = 1;
  uint64_t count = mirrored ? 2 * capacity : capacity;
  if (count > INT32_MAX) return false;
  ring.storage_count = static_cast<int32_t>(count);
  ring.lead_slots = lead_slots;
  ring.storage = nullptr;
  if (count == 0 && lead_slots == 0) return true;
  void* storage = nullptr;
  if (!arena.AllocateArray(lead_slots, count == 0 ? 1 : count, 1, 16, sizeof(T), &storage)) {
    return false;
  }
  ring.storage = static_cast<T*>(storage);
  return true;
}

}  // namespace speech_fendle
