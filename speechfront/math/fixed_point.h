// speechfront/math/fixed_point.h
//
// Integer square roots and the scaled natural logarithm of the front end, and
// the saturating float to int32 conversion of configured and computed values.
//
// Example:
//   Sqrt32(3);              // 2: floor(sqrt(3)) = 1, and 3 - 1 > 1 rounds it up
//   ScaledLog(2, 65536);    // 45426, ln 2 in Q16
#pragma once

#include <cstdint>

namespace speech_fendle {

// Sqrt32()
//
// The square root of x rounded to the nearest integer (the bit-by-bit root r,
// plus 1 when x - r^2 > r and r != 0xFFFF).
uint16_t Sqrt32(uint32_t x);

// Sqrt64()
//
// Sqrt32 of x for x <= 0xFFFFFFFF, else the same method over 64 bits (rounding up
// when the remainder exceeds the root and the root is not 0xFFFFFFFF).
uint32_t Sqrt64(uint64_t x);

// ScaledLog()
//
// ln(x) x scale / 65536 for x >= 2, from a 128-segment table of log2.
uint32_t ScaledLog(uint32_t x, uint32_t scale);

// SaturatingTruncate()
//
// The value truncated toward zero, clamped to the int32 range; 0 for NaN.
int32_t SaturatingTruncate(float value);

// The 129 entries of ScaledLog's table: round(65536 log2(1 + i/128) - 512 i).
extern const uint16_t kLogLookup[129];

}  // namespace speech_fendle
