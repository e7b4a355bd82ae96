// Bit fields of word records: each field is written and read word by word, so a
// field straddling words needs no wider storage than 64 bits.
#include "cadmo_registers/bit_field.h"

#include "cadmo/check.h"

namespace cadmo_registers {

namespace {
constexpr const char* kFile = "cadmo_registers/bit_field";

void CheckField(std::size_t words, BitField field) {
  CADMO_CHECK_GE_AT(kFile, 20, field.width, 1u);
  CADMO_CHECK_LE_AT(kFile, 21, field.width, 64u);
  CADMO_CHECK_LE_AT(kFile, 22, uint64_t{field.first} + field.width, uint64_t{words} * 32);
}
}  // namespace

void SetBits(std::span<uint32_t> words, BitField field, uint64_t value) {
  CheckField(words.size(), field);
  uint32_t bit = field.first;
  uint32_t left = field.width;
  while (left > 0) {
    const uint32_t offset = bit % 32;
    const uint32_t take = std::min(left, 32 - offset);
    const uint32_t mask = (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1)) << offset;
    uint32_t& word = words[bit / 32];
    word = (word & ~mask) | ((static_cast<uint32_t>(value) << offset) & mask);
    value = take == 64 ? 0 : value >> take;
    bit += take;
    left -= take;
  }
}

uint64_t GetBits(std::span<const uint32_t> words, BitField field) {
  CheckField(words.size(), field);
  uint64_t value = 0;
  uint32_t bit = field.first;
  uint32_t done = 0;
  while (done < field.width) {
    const uint32_t offset = bit % 32;
    const uint32_t take = std::min(field.width - done, 32 - offset);
    const uint64_t part = (uint64_t{words[bit / 32]} >> offset) & ((uint64_t{1} << take) - 1);
    value |= part << done;
    bit += take;
    done += take;
  }
  return value;
}

}  // namespace cadmo_registers
