// cadmo_registers/bvq/v9aa_generic.h
//
// Register values of the v9aa blocks shared by the chip's revisions, as word
// records with their fields (see cadmo_registers/bit_field.h):
//  - LscConfigValue: lens-shading enable, pixel order and grid geometry;
//  - LscStatsConfigValue: the shading statistics' grid, thresholds and luma
//    coefficients;
//  - GtmConfigValue: the global tone map's enable byte.
#pragma once

#include "cadmo_registers/bit_field.h"

namespace cadmo_registers::bvq::v9aa_generic {

struct LscConfigValue : WordRecord<8> {
  static constexpr BitField kEnable = BitField::InWord(0, 0, 7);
  static constexpr BitField kPixelOrder = BitField::InWord(4, 0, 7);
  static constexpr BitField kGridOffsetX = BitField::InWord(4, 16, 31);
  static constexpr BitField kGridOffsetY = BitField::InWord(5, 0, 15);
  static constexpr BitField kCellWidth = BitField::InWord(5, 16, 31);
  static constexpr BitField kCellHeight = BitField::InWord(6, 0, 15);
  static constexpr BitField kCellWidthInverse = BitField::InWord(6, 16, 31);
  static constexpr BitField kCellHeightInverse = BitField::InWord(7, 0, 15);
};

struct LscStatsConfigValue : WordRecord<9> {
  static constexpr BitField kEnable = BitField::InWord(1, 0, 7);
  static constexpr BitField kPixelOrder = BitField::InWord(3, 0, 7);
  static constexpr BitField kStatsOffsetX = BitField::InWord(3, 16, 31);
  static constexpr BitField kStatsOffsetY = BitField::InWord(4, 0, 15);
  static constexpr BitField kCellQuadsX = BitField::InWord(4, 16, 23);  // 64
  static constexpr BitField kCellQuadsY = BitField::InWord(4, 24, 31);  // 48
  static constexpr BitField kStatsCountX = BitField::InWord(5, 0, 15);
  static constexpr BitField kStatsCountY = BitField::InWord(5, 16, 31);
  static constexpr BitField kSaturationThreshold = BitField::InWord(6, 0, 15);
  static constexpr BitField kDarkThreshold = BitField::InWord(6, 16, 31);
  // R, Gr, Gb, B.
  static constexpr BitField kLumaCoeff[4] = {BitField::InWord(7, 0, 15), BitField::InWord(7, 16, 31),
                                             BitField::InWord(8, 0, 15), BitField::InWord(8, 16, 31)};
};

struct GtmConfigValue : WordRecord<3> {
  static constexpr BitField kShadowLut = BitField::InWord(0, 0, 7);
  static constexpr BitField kSwGtmParamsBase = BitField::InWord(1, 0, 31);
  static constexpr BitField kSwGtmEnable = BitField::InWord(2, 0, 7);
};

}  // namespace cadmo_registers::bvq::v9aa_generic
