// cadmo_registers/bvq/v9aa.h
//
// Register values of the v9aa blocks, as word records with their fields (bit
// ranges counted from bit 0 of word 0). Each record is as long as its highest
// field needs; the bits between and above the fields belong to the hardware and
// are kept by every writer.
//  - BlcConfigValue: black-level enable, pixel order and four 16-bit offsets;
//  - DgConfigValue: digital-gain enable, pixel order and four 24-bit gains;
//  - LscLutValue: the lens-shading lookup table, 221 entries of 32 bytes;
//  - GtmLutValue: the global tone map, 272 unsigned 16-bit entries.
#pragma once

#include <cstdint>

#include "cadmo_registers/bit_field.h"

namespace cadmo_registers::bvq::v9aa {

struct BlcConfigValue : WordRecord<3> {
  static constexpr BitField kEnable = BitField::Bits(0, 0);
  static constexpr BitField kPixelOrder = BitField::Bits(1, 2);
  // R, Gr, Gb, B.
  static constexpr BitField kOffset[4] = {BitField::Bits(3, 18), BitField::Bits(19, 34),
                                          BitField::Bits(35, 50), BitField::Bits(51, 66)};
};

struct DgConfigValue : WordRecord<4> {
  static constexpr BitField kEnable = BitField::Bits(0, 0);
  static constexpr BitField kPixelOrder = BitField::Bits(1, 2);
  // R, Gr, Gb, B: unsigned, 16 fraction bits.
  static constexpr BitField kSwDgain[4] = {BitField::Bits(3, 26), BitField::Bits(27, 50),
                                           BitField::Bits(51, 74), BitField::Bits(75, 98)};

  // SetSwDgainChannel()
  //
  // Writes the low 24 bits of `value` into channel `channel` (0 to 3); another
  // channel ends the process with "sw_dgain_channel index out of range in
  // DgConfigValue".
  void SetSwDgainChannel(int channel, unsigned value);
  unsigned GetSwDgainChannel(int channel) const;
};

struct LscLutValue : WordRecord<221 * 8> {
  static constexpr int kEntries = 221;  // 13 row pairs x 17 column pairs
  static constexpr int kWordsPerEntry = 8;
  static constexpr int kValuesPerEntry = 16;  // 2 x 2 nodes x R, Gr, Gb, B
  // Value v (0 to 15) of entry e: 15 bits from bit 15 v of the entry.
  static constexpr BitField Value(int entry, int v) {
    return BitField{static_cast<uint32_t>(entry * kWordsPerEntry * 32 + 15 * v), 15};
  }
};

struct GtmLutValue : WordRecord<136> {
  static constexpr int kEntries = 272;
  static constexpr BitField Entry(int i) { return BitField::Half(static_cast<uint32_t>(i)); }
};

}  // namespace cadmo_registers::bvq::v9aa
