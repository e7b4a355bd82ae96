// cadmo_registers/bit_field.h
//
// The camera service's output records and register values are arrays of 32-bit
// words whose fields are bit ranges. This header gives
//  - BitField: a field as a first bit and a width, the bits counted from bit 0 of
//    word 0, so a field may straddle words;
//  - WordRecord<N>: N words with Set() and Get() of fields; Set() writes only the
//    field's bits and keeps every other bit of the record;
//  - the 16-bit slot rule of packed arrays: slot n is the low half of word n / 2
//    for even n and its high half for odd n.
// A field outside its record is a caller's bug and ends the process.
//
// Example:
//   cadmo_registers::WordRecord<3> r;                          // all zero
//   r.Set(cadmo_registers::BitField::Bits(19, 34), 0xFFFF);    // word 0 bits 19-31, word 1 bits 0-2
//   r.words[0];                                                // 0xFFF80000
//   r.words[1];                                                // 0x00000007
//   r.Set(cadmo_registers::BitField::Half(3), 0x1234);         // high half of word 1
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cadmo_registers {

struct BitField {
  uint32_t first = 0;  // counted from bit 0 of word 0
  uint32_t width = 0;  // 1 to 64

  // Bits lo to hi (inclusive) of word `word`.
  static constexpr BitField InWord(uint32_t word, uint32_t lo, uint32_t hi) {
    return {word * 32 + lo, hi - lo + 1};
  }
  // Bits first to last (inclusive) of the whole record.
  static constexpr BitField Bits(uint32_t first, uint32_t last) { return {first, last - first + 1}; }
  // The 16-bit slot n of a packed array that starts at word 0.
  static constexpr BitField Half(uint32_t slot) { return {slot * 16, 16}; }
  // The same field moved by whole words (a packed array that starts later).
  constexpr BitField AfterWords(uint32_t words) const { return {first + words * 32, width}; }
};

namespace bit_field_internal {
// Ends the process with a "Check failed" line naming the field and the record.
[[noreturn]] void FieldOutsideRecord(std::size_t words, BitField field);

inline void CheckField(std::size_t words, BitField field) {
  if (field.width < 1 || field.width > 64 || uint64_t{field.first} + field.width > uint64_t{words} * 32) {
    FieldOutsideRecord(words, field);
  }
}
}  // namespace bit_field_internal

// SetBits()
//
// Writes the low `field.width` bits of `value` into the field; every other bit
// of `words` is kept. Inline: translators write thousands of fields per frame.
inline void SetBits(std::span<uint32_t> words, BitField field, uint64_t value) {
  bit_field_internal::CheckField(words.size(), field);
  uint32_t bit = field.first;
  uint32_t left = field.width;
  while (left > 0) {
    const uint32_t offset = bit % 32;
    const uint32_t take = std::min(left, 32 - offset);
    const uint32_t mask = (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1)) << offset;
    uint32_t& word = words[bit / 32];
    word = (word & ~mask) | ((static_cast<uint32_t>(value) << offset) & mask);
    value = take >= 64 ? 0 : value >> take;
    bit += take;
    left -= take;
  }
}

// GetBits()
//
// The field's bits, as an unsigned number.
inline uint64_t GetBits(std::span<const uint32_t> words, BitField field) {
  bit_field_internal::CheckField(words.size(), field);
  uint64_t value = 0;
  uint32_t bit = field.first;
  uint32_t done = 0;
  while (done < field.width) {
    const uint32_t offset = bit % 32;
    const uint32_t take = std::min(field.width - done, 32 - offset);
    value |= ((uint64_t{words[bit / 32]} >> offset) & ((uint64_t{1} << take) - 1)) << done;
    bit += take;
    done += take;
  }
  return value;
}

// WordRecord<N>
//
// The storage of one record or register value. Records of different blocks are
// distinct types that derive from it.
template <std::size_t N>
struct WordRecord {
  static constexpr std::size_t kWordCount = N;
  std::array<uint32_t, N> words{};

  void Set(BitField field, uint64_t value) { SetBits(words, field, value); }
  uint64_t Get(BitField field) const { return GetBits(words, field); }
};

}  // namespace cadmo_registers
