// cadmo_registers/bvq/v9aa_bayer.h
//
// Register values of the v9aa Bayer-domain blocks (see
// cadmo_registers/bit_field.h; bits outside the fields belong to the hardware and
// are kept by every writer):
//  - v9aa::DpcConfigValue: defect pixel correction's enable, pixel order and six
//    strengths;
//  - v9aa_generic::GreenImbalanceConfigValue and v9aa::GreenImbalanceLutValue:
//    green imbalance's enable, pixel order, half sizes and its 65-entry table of
//    slope limits and thresholds;
//  - v9aa_generic::LinearizationConfigValue and v9aa::LinearizationLutValue: the
//    sensor curve's enable, pixel order and 129 entries of four channels.
#pragma once

#include <cstdint>

#include "cadmo_registers/bit_field.h"

namespace cadmo_registers::bvq::v9aa_generic {

struct GreenImbalanceConfigValue : WordRecord<3> {
  static constexpr BitField kEnable = BitField::InWord(1, 8, 15);
  static constexpr BitField kPixelOrder = BitField::InWord(1, 16, 23);
  static constexpr BitField kHalfHeight = BitField::InWord(2, 0, 15);
  static constexpr BitField kHalfWidth = BitField::InWord(2, 16, 31);
};

struct LinearizationConfigValue : WordRecord<3> {
  static constexpr BitField kEnable = BitField::InWord(0, 8, 15);
  static constexpr BitField kPixelOrder = BitField::InWord(2, 0, 7);
};

}  // namespace cadmo_registers::bvq::v9aa_generic

namespace cadmo_registers::bvq::v9aa {

struct DpcConfigValue : WordRecord<5> {
  static constexpr BitField kEnable = BitField::Bits(0, 0);
  static constexpr BitField kPixelOrder = BitField::Bits(2, 3);
  static constexpr BitField kStrength[6] = {BitField::Bits(50, 55), BitField::Bits(56, 61),
                                            BitField::Bits(62, 77), BitField::Bits(78, 93),
                                            BitField::Bits(94, 99), BitField::Bits(100, 105)};
};

struct GreenImbalanceLutValue : WordRecord<33 * 8> {
  static constexpr int kEntries = 65;
  // Entry k sits in unit k / 2 (eight words): its slope limit in the low half of
  // word k % 2 of the unit, its threshold in the low half of word 2 + k % 2.
  static constexpr BitField SlopeLimit(int k) {
    return BitField::InWord(static_cast<uint32_t>(8 * (k / 2) + k % 2), 0, 15);
  }
  static constexpr BitField Threshold(int k) {
    return BitField::InWord(static_cast<uint32_t>(8 * (k / 2) + 2 + k % 2), 0, 15);
  }
};

struct LinearizationLutValue : WordRecord<129 * 2> {
  static constexpr int kEntries = 129;
  // Channel c (0 to 3) of entry i: unsigned, 15 fraction bits.
  static constexpr BitField Entry(int i, int c) { return BitField::Half(static_cast<uint32_t>(4 * i + c)); }
};

}  // namespace cadmo_registers::bvq::v9aa
