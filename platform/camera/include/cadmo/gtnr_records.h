// cadmo/gtnr_records.h
//
// The camera service's records of the temporal noise reduction stages, as the
// stage translators read and write them:
//  - GtnrGpyrInput: the frame's inputs to the pyramid stage's translator;
//  - GtnrGpyrOutput: the pyramid stage's register image (47 words): bypass, level
//    count, pixel order and bit depth, the halved crop, the luma downscaler, a
//    threshold and the 129-entry 8-bit tone curve from byte 56 on;
//  - GtnrGpyrFixedOutput: its tuning-independent registers (12 words).
// Bits outside the named fields belong to the hardware and are kept by every
// writer.
#pragma once

#include <cstdint>

#include "cadmo/containers.h"
#include "cadmo/geometry.h"
#include "cadmo_registers/bit_field.h"

namespace kestcam {
enum BayerPattern : int;
}  // namespace kestcam

namespace cadmo {

using cadmo_registers::BitField;
using cadmo_registers::WordRecord;

struct GtnrGpyrInput {
  GenericSize<int> gp_input_resolution;
  GenericRect<int> itsc_out_crop;
  GenericSize<int> itsc_out_resolution;
  kestcam::BayerPattern bayer_pattern{};
  int32_t ipp_bit_depth = 0;
  // The global tone-mapping gain curve: 128 gains.
  Span<const float> gtm_gain;
  float gain_denominator_a = 0;
  float gain_denominator_b = 0;
  float gain_numerator = 0;
};

struct GtnrGpyrOutput : WordRecord<47> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kPyramidLevels = BitField::InWord(1, 0, 2);
  static constexpr BitField kIppBitDepth = BitField::InWord(2, 0, 3);
  static constexpr BitField kPixelOrder = BitField::InWord(3, 0, 1);
  static constexpr BitField kCropHalfHeight = BitField::InWord(4, 0, 11);
  static constexpr BitField kCropHalfWidth = BitField::InWord(4, 16, 27);
  static constexpr BitField kCropHalfTop = BitField::InWord(5, 0, 11);
  static constexpr BitField kCropHalfLeft = BitField::InWord(5, 16, 27);
  static constexpr BitField kYdsEnable = BitField::InWord(6, 0, 0);
  static constexpr BitField kYdsReservedLow = BitField::InWord(7, 0, 14);
  static constexpr BitField kYdsReservedHigh = BitField::InWord(7, 16, 30);
  static constexpr BitField kYdsStepX = BitField::InWord(8, 0, 16);
  static constexpr BitField kYdsStepY = BitField::InWord(9, 0, 16);
  static constexpr BitField kYdsOutHalfHeight = BitField::InWord(10, 0, 11);
  static constexpr BitField kYdsOutHalfWidth = BitField::InWord(10, 16, 27);
  static constexpr BitField kWord11 = BitField::InWord(11, 0, 2);  // always 1
  static constexpr BitField kPyramidLevelsCopy = BitField::InWord(12, 0, 2);
  static constexpr BitField kAliasingFlatShiftThreshold = BitField::InWord(13, 0, 11);

  static constexpr int kToneCurveEntries = 129;
  static constexpr BitField ToneCurve(int n) { return BitField{static_cast<uint32_t>(56 + n) * 8, 8}; }
};

struct GtnrGpyrFixedOutput : WordRecord<12> {
  static constexpr BitField kWord0 = BitField::InWord(0, 0, 13);
  static constexpr BitField kWord1 = BitField::InWord(1, 0, 11);
  static constexpr BitField kWord2 = BitField::InWord(2, 0, 11);
  static constexpr BitField kWord3 = BitField::InWord(3, 0, 11);
  static constexpr BitField kWord4Byte0 = BitField::InWord(4, 0, 7);
  static constexpr BitField kWord4Byte1 = BitField::InWord(4, 8, 15);
  static constexpr BitField kWord4Byte2 = BitField::InWord(4, 16, 23);
  static constexpr BitField kWord5 = BitField::InWord(5, 0, 3);
  static constexpr BitField kWord6Low = BitField::InWord(6, 0, 6);
  static constexpr BitField kWord6Mid = BitField::InWord(6, 8, 14);
  static constexpr BitField kWord6High = BitField::InWord(6, 16, 22);
  static constexpr BitField kWord7 = BitField::InWord(7, 0, 3);
  static constexpr BitField kWord8 = BitField::InWord(8, 0, 3);
  static constexpr BitField kWord9 = BitField::InWord(9, 0, 15);
  static constexpr BitField kWord10 = BitField::InWord(10, 0, 11);
  static constexpr BitField kWord11 = BitField::InWord(11, 0, 11);
};

}  // namespace cadmo
