// cadmo_registers/bvq_b0/v9aa.h
//
// Register values of the b0 revision of the v9aa blocks (see
// cadmo_registers/bit_field.h):
//  - CscConfigValue: the RGB-to-YUV conversion's enable bit and nine signed
//    16-bit coefficients in column order (R column rows Y, U, V, then G, then B).
#pragma once

#include <cstdint>

#include "cadmo_registers/bit_field.h"

namespace cadmo_registers::bvq_b0::v9aa {

struct CscConfigValue : WordRecord<9> {
  static constexpr BitField kEnable = BitField::Bits(0, 0);
  static constexpr BitField Coefficient(int k) {
    return BitField::Bits(3 + 16 * static_cast<uint32_t>(k), 18 + 16 * static_cast<uint32_t>(k));
  }
  static constexpr BitField kDefaultsLow = BitField::Bits(147, 194);
  static constexpr BitField kDefaultsHigh = BitField::Bits(235, 270);
};

}  // namespace cadmo_registers::bvq_b0::v9aa
