// cadmo/ltm_records.h
//
// The camera service's records of the local tone-mapping stage, as the
// tone-mapping translators write them:
//  - LtmItpOutput: the block's register image (2075 words): bypass bits, grid
//    geometry and precision, the 128-entry guide map and the 3840-entry packed
//    bilateral grid (two planes of 1920 signed 16-bit values);
//  - LtmItpFixedOutput: its tuning-independent registers (654 words);
//  - LtmGammaItpOutput / LtmGammaItpFixedOutput: the 32-knot gamma in two banks;
//  - LtmDeltaYOutput and LtmHdrnetV2Output: plain records of the delta-Y table
//    and the tone-mapping network's strengths.
// Tables of 16-bit entries hold two entries a word, the even entry in bits 0-15
// (cadmo_registers/bit_field.h). Bits outside the named fields belong to the
// hardware and are kept by every writer.
#pragma once

#include <cstdint>

#include "cadmo_registers/bit_field.h"

namespace cadmo {

using cadmo_registers::BitField;
using cadmo_registers::WordRecord;

struct LtmItpOutput : WordRecord<2075> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kBypassSliceAffineGrid = BitField::InWord(1, 0, 0);
  static constexpr BitField kBypassSatCtrl = BitField::InWord(2, 0, 0);
  static constexpr BitField kTransSlopeFracBit = BitField::InWord(67, 0, 3);
  static constexpr BitField kTransBiasBitAdjust = BitField::InWord(68, 0, 1);
  static constexpr BitField kSlcgridStartXPos = BitField::InWord(78, 0, 11);
  static constexpr BitField kSlcgridStartYPos = BitField::InWord(79, 0, 11);
  static constexpr BitField kSlcgridGridDepth = BitField::InWord(80, 0, 3);
  static constexpr BitField kSlcgridGridWidth = BitField::InWord(81, 0, 4);
  static constexpr BitField kSlcgridGridHeight = BitField::InWord(82, 0, 4);
  static constexpr BitField kSlcgridGridXScale = BitField::InWord(83, 0, 15);
  static constexpr BitField kSlcgridGridXScaleHalf = BitField::InWord(84, 0, 15);
  static constexpr BitField kSlcgridGridYScale = BitField::InWord(85, 0, 15);
  static constexpr BitField kSlcgridGridYScaleHalf = BitField::InWord(86, 0, 15);

  static constexpr int kGmapEntries = 128;
  static constexpr uint32_t kGmapWord = 91;
  static constexpr BitField GmapLut(int i) { return BitField::Half(static_cast<uint32_t>(i)).AfterWords(kGmapWord); }

  // Entries 0-1919 are the slope plane, 1920-3839 the bias plane.
  static constexpr int kGridEntries = 3840;
  static constexpr uint32_t kGridWord = 155;
  static constexpr BitField BilateralGrid(int i) {
    return BitField::Half(static_cast<uint32_t>(i)).AfterWords(kGridWord);
  }
};

struct LtmItpFixedOutput : WordRecord<654> {
  static constexpr BitField kLumacalcLightnessWeight = BitField::InWord(0, 0, 8);
  static constexpr BitField kLumacalcGrayWeight = BitField::InWord(1, 0, 8);
  static constexpr BitField kLumacalcRgbyCoeffR = BitField::InWord(2, 0, 11);
  static constexpr BitField kLumacalcRgbyCoeffG = BitField::InWord(3, 0, 11);
  static constexpr BitField kLumacalcRgbyCoeffB = BitField::InWord(4, 0, 11);
  static constexpr BitField kCreconInputLumaThres = BitField::InWord(5, 0, 13);
  static constexpr BitField kToneadjUseOutputLuma = BitField::InWord(261, 0, 0);

  // The 16-bit tables: the record's half-word slot where each starts, and its
  // length.
  struct Table {
    uint32_t first_slot;
    int entries;
    constexpr BitField Entry(int i) const { return BitField::Half(first_slot + static_cast<uint32_t>(i)); }
  };
  static constexpr Table kTransScaleLut = {327 * 2, 17};
  static constexpr Table kToneadjLut = {335 * 2 + 1, 129};
  static constexpr Table kCreconLumaLut = {400 * 2, 129};
  static constexpr Table kCreconSatctrlLut = {464 * 2 + 1, 257};
  static constexpr Table kCreconGainLut = {593 * 2, 121};
};

struct LtmGammaItpOutput : WordRecord<66> {
  static constexpr int kKnots = 32;
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kGammaEnable = BitField::InWord(1, 0, 0);
  // Bank 0 or 1, knot 0 to 31.
  static constexpr BitField KnotX(int bank, int knot) {
    return BitField::Half(static_cast<uint32_t>(knot)).AfterWords(2 + 32 * static_cast<uint32_t>(bank));
  }
  static constexpr BitField KnotY(int bank, int knot) {
    return BitField::Half(static_cast<uint32_t>(knot)).AfterWords(18 + 32 * static_cast<uint32_t>(bank));
  }
};

struct LtmGammaItpFixedOutput : WordRecord<32> {
  static constexpr BitField KnotX(int bank, int knot) {
    return BitField::Half(static_cast<uint32_t>(knot)).AfterWords(16 * static_cast<uint32_t>(bank));
  }
};

struct LtmDeltaYOutput {
  static constexpr int kMaxLutEntries = 17 * 17 * 17;  // 4913
  bool enable;
  int32_t inputSpace;    // 0 gamma 2.2, 1 linear
  int32_t postLtmCurve;  // 0 gamma 2.2, 1 saturation, 2 HLG, 3 HLG with contrast
  int32_t lutSize;       // entries per axis
  float lut[kMaxLutEntries];
};

struct LtmHdrnetV2Output {
  bool enable;
  float shortTetFilterStrength;
  float longTetFilterStrength;
  float gridFilterStrength;
};

}  // namespace cadmo
