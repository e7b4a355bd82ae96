// codescan/common/bits.h
//
// Bit fields of decoded codewords:
//  - bit_count, bit_difference, bit_reverse_15;
//  - linnwader::BitSource, reading n bits most significant first from bytes;
//  - BitArray and ReadBitArrayBits, reading from a packed array of 64-bit words.
//
// Example:
//   std::vector<uint8_t> bytes = {0xA5, 0x0F};
//   linnwader::BitSource source(bytes);
//   source.Read(4);   // 0xA
//   source.Read(8);   // 0x50
//   source.Read(8);   // 0: past the end, bitsLeft() is now negative
#pragma once

#include <cstdint>
#include <vector>

namespace linnwader {

int bit_count(uint32_t x);
inline int bit_difference(uint32_t a, uint32_t b) { return bit_count(a ^ b); }
// The low 15 bits in reverse order: bit i moves to bit 14 - i; bit 15 is dropped.
int bit_reverse_15(uint16_t x);

// BitSource
//
// Reads bits, most significant first, from a byte vector it does not own (which
// must outlive it and keep its size). bitsLeft() starts at 8 x the size and every
// Read(n) takes n from it, also a read that cannot be served:
//  - a read of more bits than are left returns 0, consumes none of them
//    (byteOffset() and bitOffset() stay where they were) and leaves bitsLeft()
//    negative by the shortfall;
//  - from then on bitsLeft() stays negative and every read returns 0, even one of
//    no more bits than were left before the short read.
// A decoder may therefore read a whole segment without checking each read and
// test bitsLeft() < 0 once at the end; the QR decoder does so for a symbol's data.
class BitSource {
 public:
  explicit BitSource(const std::vector<uint8_t>& bytes);

  // Reads n bits, n from 0 to 32 (Read(0) returns 0 and changes nothing). The
  // bits come back as the low n bits of the result, so a 32-bit read may be
  // negative; 0 past the end, as above.
  int32_t Read(int n);
  // 8 x size less every n asked for so far: the bits not yet read, or negative
  // once a read went past the end.
  int32_t bitsLeft() const { return bitsLeft_; }
  // Where the next read starts: byte, and bit within it counted from the most
  // significant (0 to 7).
  int32_t byteOffset() const { return byteOffset_; }
  int32_t bitOffset() const { return bitOffset_; }

 private:
  const std::vector<uint8_t>* bytes_;
  int32_t byteOffset_ = 0;
  int32_t bitOffset_ = 0;
  int32_t bitsLeft_;
};

// Bit i is bit (i mod 64) of words[i / 64], counting from the least significant.
struct BitArray {
  std::vector<uint64_t> words;
  int32_t size = 0;
};

// ReadBitArrayBits()
//
// Reads bits position ... position + n - 1 (the first becoming the most
// significant) and advances position; false with nothing changed when fewer
// than n bits remain.
bool ReadBitArrayBits(const BitArray& bits, int n, int* position, int32_t* value);

}  // namespace linnwader
