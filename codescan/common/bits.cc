/*
 * Bit helpers for decoding: BitSource consumes a byte vector from each byte's high bit down, while
 * ReadBitArrayBits reads 64-bit words from the low bit up; both put the first bit read highest in
 * the result.
 */
#include "codescan/common/bits.h"

#include <algorithm>
#include <bit>

namespace linnwader {

int bit_count(uint32_t x) { return std::popcount(x); }

int bit_reverse_15(uint16_t x) {
  int out = 0;
  for (int i = 0; i < 15; ++i) {
    if (x & (1u << i)) out |= 1 << (14 - i);
  }
  return out;
}

BitSource::BitSource(const std::vector<uint8_t>& bytes)
    : bytes_(&bytes), bitsLeft_(static_cast<int32_t>(bytes.size() * 8)) {}

// An overrun returns 0 without moving the offsets, but leaves bitsLeft_ negative, so later
// positive reads also return 0.
int32_t BitSource::Read(int n) {
  bitsLeft_ -= n;
  if (bitsLeft_ < 0 || n <= 0) return 0;
  const std::vector<uint8_t>& bytes = *bytes_;
  uint32_t result = 0;
  if (bitOffset_ > 0) {
    int available = 8 - bitOffset_;
    int take = std::min(available, n);
    int drop = available - take;
    // With byte 0xB4, offset 3 and n = 2: take 2, drop 3, mask 0x18, result 2.
    uint32_t mask = (0xFFu >> (8 - take)) << drop;
    result = (bytes[byteOffset_] & mask) >> drop;
    n -= take;
    bitOffset_ += take;
    if (bitOffset_ == 8) {
      bitOffset_ = 0;
      ++byteOffset_;
    }
  }
  while (n >= 8) {
    result = (result << 8) | bytes[byteOffset_];
    ++byteOffset_;
    n -= 8;
  }
  if (n > 0) {
    int drop = 8 - n;
    uint32_t mask = (0xFFu >> drop) << drop;
    result = (result << n) | ((bytes[byteOffset_] & mask) >> drop);
    bitOffset_ = n;
  }
  return static_cast<int32_t>(result);
}

bool ReadBitArrayBits(const BitArray& bits, int n, int* position, int32_t* value) {
  // Subtracting avoids overflow in position + n; on failure neither output changes.
  if (n < 0 || *position < 0 || *position > bits.size || n > bits.size - *position) return false;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int p = *position + i;
    uint32_t bit = (bits.words[p / 64] >> (p % 64)) & 1u;
    v = (v << 1) | bit;
  }
  *position += n;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace linnwader
