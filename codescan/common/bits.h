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
// Reads from a byte vector it does not own (which must outlive it). A read past
// the end returns 0 and leaves bitsLeft() negative, so every later read returns
// 0 too; decoders detect the short read from bitsLeft().
class BitSource {
 public:
  explicit BitSource(const std::vector<uint8_t>& bytes);

  // Reads n bits (0 to 32), most significant first.
  int32_t Read(int n);
  int32_t bitsLeft() const { return bitsLeft_; }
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
