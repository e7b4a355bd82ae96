// Token code symbols drawn for tests: chosen contents, chosen damage, any
// size, either print polarity. The codes are built with a Reed-Solomon
// encoder of our own over the QR field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codescan/common/bits.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader::testing {

// Data codewords followed by twoS error-correction codewords.
std::vector<int32_t> ReedSolomonEncode(const std::vector<int32_t>& data, int32_t twoS);

// The 27 body codewords of a short token: V (most significant byte first),
// the type number, 18 error-correction codewords.
std::vector<int32_t> ShortTokenCodewords(uint64_t v, uint8_t type);
// The 35 body codewords of a long token: W as 16 bytes, least significant
// first, the type number, 18 error-correction codewords.
std::vector<int32_t> LongTokenCodewords(const std::vector<uint8_t>& w16, uint8_t type);
// The 3 header codewords for a body form (0 short, 1 long).
std::vector<int32_t> TokenHeaderCodewords(int32_t form);
// V of a type-4 short token: the length in the top 4 bits, then 6-bit digits.
uint64_t ShortTokenValue(const std::vector<int>& digits, int length);

struct TokenBits {
  BitArray header;  // as sampled: the odd bits already inverted
  BitArray body;
};

// Codewords into bit arrays, bit 8i the least significant of codeword i;
// the header's odd bits are inverted, unused body bits stay 0.
TokenBits TokenBitsFrom(const std::vector<int32_t>& header, const std::vector<int32_t>& body);

// Draws the symbol with `size` pixels for the 1500-unit design square inside
// a margin; light on dark when `inverted`.
GrayImage RenderToken(const TokenBits& bits, int32_t size, int32_t margin = 30,
                      bool inverted = false);
// Draws one more finder pattern (module `module` pixels) centred at (x, y).
void DrawFinderPattern(GrayImage* image, float x, float y, float module, bool inverted = false);

// Writes an image as PGM, and reads one back after ImageMagick operations.
void SavePgm(const GrayImage& image, const std::string& file);
GrayImage Transformed(const GrayImage& image, const systest::TempDir& dir,
                      const std::string& operations);

}  // namespace linnwader::testing
