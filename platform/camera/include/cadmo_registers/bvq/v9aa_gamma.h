// cadmo_registers/bvq/v9aa_gamma.h
//
// The gamma registers of the v9aa blocks (see cadmo_registers/bit_field.h):
//  - v9aa_generic::GammaConfigValue: the gamma block's enable byte;
//  - v9aa::GammaLutValue: the gamma table, 96 unsigned 16-bit entries of which
//    the first 81 are used.
#pragma once

#include <cstdint>

#include "cadmo_registers/bit_field.h"

namespace cadmo_registers::bvq::v9aa_generic {

struct GammaConfigValue : WordRecord<1> {
  static constexpr BitField kEnable = BitField::InWord(0, 0, 7);
};

}  // namespace cadmo_registers::bvq::v9aa_generic

namespace cadmo_registers::bvq::v9aa {

struct GammaLutValue : WordRecord<48> {
  static constexpr int kEntries = 96;
  static constexpr int kUsedEntries = 81;
  static constexpr BitField Entry(int i) { return BitField::Half(static_cast<uint32_t>(i)); }
};

}  // namespace cadmo_registers::bvq::v9aa
