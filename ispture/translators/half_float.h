// ispture/translators/half_float.h
//
// IEEE 754 binary16 ("half") patterns to and from 32-bit floats, for the
// tone-mapping grid, which the controller delivers in half precision:
//  - HalfToFloat(): exact, subnormal halves included; infinities and NaN stay
//    what they are (the NaN payload moves to the top of the float's mantissa);
//  - HalfToFloatFlushSubnormals(): the same, but a subnormal half reads as a
//    zero of its sign;
//  - FloatToHalf(): rounds to the nearest half, ties to even; values from 65520
//    up become infinity, NaN stays a (quiet) NaN.
// Written without branches on the value, so loops over many halves vectorise.
//
// Example:
//   HalfToFloat(0x3C00);                 // 1.0f
//   HalfToFloat(0x0001);                 // 2^-24
//   HalfToFloatFlushSubnormals(0x0001);  // 0.0f
//   FloatToHalf(-1.75f);                 // 0xBF00
#pragma once

#include <bit>
#include <cstdint>

namespace cadmo::translators {

namespace half_internal {
// The magnitude of a normal, infinite or NaN half, as a float.
inline float NormalMagnitude(uint32_t em) {
  uint32_t bits = (em << 13) + ((127u - 15u) << 23);
  // Infinity and NaN: the float's exponent is all ones as well.
  bits += em >= 0x7C00u ? (128u - 16u) << 23 : 0u;
  return std::bit_cast<float>(bits);
}
inline float WithSign(float magnitude, uint16_t half) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) | (uint32_t{half & 0x8000u} << 16));
}
}  // namespace half_internal

inline float HalfToFloat(uint16_t half) {
  const uint32_t em = half & 0x7FFFu;
  // A subnormal half is its mantissa times 2^-24, exact in a float.
  const float subnormal = static_cast<float>(em) * 0x1p-24f;
  return half_internal::WithSign(em < 0x400u ? subnormal : half_internal::NormalMagnitude(em), half);
}

inline float HalfToFloatFlushSubnormals(uint16_t half) {
  const uint32_t em = half & 0x7FFFu;
  return half_internal::WithSign(em < 0x400u ? 0.0f : half_internal::NormalMagnitude(em), half);
}

inline uint16_t FloatToHalf(float value) {
  const uint32_t x = std::bit_cast<uint32_t>(value);
  const auto sign = static_cast<uint16_t>((x >> 16) & 0x8000u);
  const uint32_t ax = x & 0x7FFFFFFFu;
  if (ax > 0x7F800000u) return static_cast<uint16_t>(sign | 0x7E00u | ((ax >> 13) & 0x3FFu));  // NaN
  if (ax >= 0x477FF000u) return static_cast<uint16_t>(sign | 0x7C00u);  // 65520 and up round to infinity
  if (ax < 0x38800000u) {
    // Below 2^-14: a subnormal half (or zero); 2^-25 and less round to zero.
    if (ax <= 0x33000000u) return sign;
    const uint32_t exponent = ax >> 23;
    const uint32_t mantissa = (ax & 0x7FFFFFu) | 0x800000u;
    const uint32_t shift = 126u - exponent;  // 14 to 24
    uint32_t result = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1u);
    const uint32_t halfway = 1u << (shift - 1u);
    if (rest > halfway || (rest == halfway && (result & 1u) != 0)) ++result;
    return static_cast<uint16_t>(sign | result);
  }
  // Normal: rebias the exponent and round the 13 dropped bits to even.
  const uint32_t rounded = ax - ((127u - 15u) << 23) + 0xFFFu + ((ax >> 13) & 1u);
  return static_cast<uint16_t>(sign | (rounded >> 13));
}

}  // namespace cadmo::translators
