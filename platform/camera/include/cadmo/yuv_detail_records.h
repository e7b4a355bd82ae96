// cadmo/yuv_detail_records.h
//
// The records of the YUV pipeline's detail and noise blocks, as their
// translators write them (conventions of cadmo/isp_records.h: word records whose
// fields are bit ranges, bit 0 of word 0 the block's bypass flag, every bit
// between the fields kept):
//  - StkInputConfig / StkOutput / StkFixedOutput: spatial noise reduction;
//  - NsmixInput / NsmixItpOutput / NsmixItpFixedOutput: noise and sharpness mixing.
#pragma once

#include <cstdint>

#include "cadmo/tuning.h"
#include "cadmo_registers/bit_field.h"

namespace kestcam {
enum SensorType : int;
}  // namespace kestcam

namespace cadmo {

using cadmo_registers::BitField;
using cadmo_registers::WordRecord;

// --- spatial noise reduction ------------------------------------------------------

struct StkInputConfig {
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };
  struct Offset {
    int32_t left = 0;
    int32_t top = 0;
  };
  Size sensor_resolution;
  Offset sensor_crop;
  Offset bayer_crop;
  int32_t bds_scale_x = 0;  // in units of unit_scale_value
  int32_t bds_scale_y = 0;
  int32_t unit_scale_value = 0;
  const TuningBlock* rgb_yuv_conversion = nullptr;  // holds the RGB/YUV conversion message
  const float* ccm = nullptr;                       // 3 x 3 colour correction, row order
  int32_t stk_mode = 0;                             // 0 switches the block off for the frame
};

struct StkOutput : WordRecord<184> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kPrePostGammaEnable = BitField::InWord(1, 0, 0);
  static constexpr BitField Slot(uint32_t n) { return BitField::Half(n); }
  // The 14-bit coring in slot n.
  static constexpr BitField Coring(uint32_t n) { return {n * 16, 14}; }
  static constexpr uint32_t kLumaNrControl = 4;  // 31 slots
  static constexpr uint32_t kLumaNrControlLastSlope = 35;
  // One bank of horizontal levels: lowest, low, mid, each six mantissas then six
  // shifts.
  static constexpr uint32_t kLowestMantissa = 36;
  static constexpr uint32_t kLowMantissa = 48;
  static constexpr uint32_t kMidMantissa = 60;
  static constexpr uint32_t kSecondBank = 72;
  static constexpr uint32_t kThirdBank = 108;
  static constexpr uint32_t kLowFreqCoring = 144;     // 3 slots
  static constexpr uint32_t kLowestFreqCoring = 148;  // 3 slots
  static constexpr uint32_t kVerticalMantissa = 152;
  static constexpr uint32_t kSecondVerticalBank = 164;
  static constexpr uint32_t kThirdVerticalBank = 176;
  static constexpr BitField kVerticalFilterLength = BitField::InWord(94, 0, 3);
  static constexpr BitField kVerticalFilterLengthMinusOne = BitField::InWord(95, 0, 3);
  static constexpr BitField kYHorizontalEmphasis = BitField::InWord(96, 0, 3);
  static constexpr BitField kWord97 = BitField::InWord(97, 0, 22);
  static constexpr BitField kYAddbackThreshold = BitField::InWord(98, 0, 13);
  static constexpr BitField kCAddbackThreshold = BitField::InWord(99, 0, 12);
  static constexpr BitField kWord100Low = BitField::InWord(100, 0, 13);
  static constexpr BitField kYAddbackGain = BitField::InWord(100, 14, 22);
  static constexpr BitField kWord101Low = BitField::InWord(101, 0, 12);
  static constexpr BitField kCAddbackGain = BitField::InWord(101, 14, 22);
  static constexpr BitField kHfCAddbackWeight = BitField::InWord(102, 0, 3);
  static constexpr BitField kWord103Low = BitField::InWord(103, 0, 0);
  static constexpr BitField kHfYAddbackCoring = BitField::InWord(103, 16, 29);
  static constexpr BitField kRadialMantissa = BitField::InWord(104, 0, 6);
  static constexpr BitField kRadialShift = BitField::InWord(105, 0, 2);
  static constexpr BitField kFlatRadiusSquared = BitField::InWord(106, 0, 27);
  static constexpr uint32_t kGammaPoints = 31;
  static constexpr uint32_t kForwardGammaKnots = 214;
  static constexpr uint32_t kForwardGamma = 245;
  static constexpr uint32_t kInverseGammaKnots = 276;
  static constexpr uint32_t kInverseGamma = 307;
  static constexpr BitField kSensorWidth = BitField::InWord(169, 0, 14);
  static constexpr BitField kSensorHeight = BitField::InWord(170, 0, 14);
  static constexpr BitField kScaleX = BitField::InWord(171, 0, 13);
  static constexpr BitField kScaleY = BitField::InWord(172, 0, 13);
  static constexpr BitField kOffsetX = BitField::InWord(173, 0, 13);
  static constexpr BitField kOffsetY = BitField::InWord(174, 0, 13);
  static constexpr uint32_t kRgbToYuvMatrix = 350;  // 9 signed slots, 8 fraction bits
  static constexpr uint32_t kYuvToRgbMatrix = 359;
};

struct StkFixedOutput : WordRecord<68> {
  static constexpr BitField kWord0 = BitField::InWord(0, 0, 0);
  static constexpr BitField kWord1 = BitField::InWord(1, 0, 2);
  static constexpr BitField kWord2 = BitField::InWord(2, 0, 1);
  static constexpr BitField kWord3 = BitField::InWord(3, 0, 11);
  static constexpr BitField kWord4 = BitField::InWord(4, 0, 11);
  static constexpr BitField kWord5[3] = {BitField::InWord(5, 0, 2), BitField::InWord(5, 4, 6),
                                         BitField::InWord(5, 8, 10)};
  static constexpr BitField kWord6[3] = {BitField::InWord(6, 0, 2), BitField::InWord(6, 4, 6),
                                         BitField::InWord(6, 8, 10)};
  static constexpr BitField kWord7 = BitField::InWord(7, 0, 4);
  static constexpr BitField kWord8 = BitField::InWord(8, 0, 2);
  static constexpr BitField kWord9[2] = {BitField::InWord(9, 0, 11), BitField::InWord(9, 12, 23)};
  static constexpr BitField kWord10 = BitField::InWord(10, 0, 11);
  static constexpr BitField kWord11 = BitField::InWord(11, 0, 3);
  static constexpr BitField kWord12 = BitField::InWord(12, 0, 1);
  static constexpr BitField kWord13 = BitField::InWord(13, 0, 0);
  static constexpr BitField kWord14 = BitField::InWord(14, 16, 28);
  static constexpr BitField kWord15 = BitField::InWord(15, 0, 1);
  static constexpr BitField kWord16 = BitField::InWord(16, 0, 14);
  static constexpr BitField kWord17 = BitField::InWord(17, 0, 8);
  static constexpr BitField kWord18[2] = {BitField::InWord(18, 0, 13), BitField::InWord(18, 16, 29)};
  static constexpr BitField kWord19 = BitField::InWord(19, 0, 0);
  static constexpr uint32_t kTableSlots = 32;
  static constexpr uint32_t kFirstTable = 40;
  static constexpr uint32_t kSecondTable = 72;
  static constexpr uint32_t kThirdTable = 104;
};

// --- noise and sharpness mixing --------------------------------------------------

struct NsmixInput {
  kestcam::SensorType sensor_type;
  uint16_t sensor_width;
  uint16_t sensor_height;
  int32_t nsmix_mode;  // 0 switches the block off for the frame
};

struct NsmixItpOutput : WordRecord<54> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kLowPower = BitField::InWord(1, 0, 0);
  static constexpr BitField kMonoSensor = BitField::InWord(1, 1, 1);
  static constexpr BitField kSensorWidth = BitField::InWord(2, 0, 14);
  static constexpr BitField kSensorHeight = BitField::InWord(2, 16, 30);
  static constexpr BitField kRadialNoiseAddPower = BitField::InWord(25, 0, 9);
  static constexpr BitField kEdgeLimits = BitField::InWord(31, 0, 31);
  static constexpr BitField kTextureLimits = BitField::InWord(32, 0, 31);
  static constexpr uint32_t kNoiseGainWord = 38;
  static constexpr uint32_t kNoiseGainEntries = 32;
  // Entry k of the noise gain curve: the low 14 bits of slot k after word 38.
  static constexpr BitField NoiseGain(uint32_t k) { return BitField{k * 16, 14}.AfterWords(kNoiseGainWord); }
};

struct NsmixItpFixedOutput : WordRecord<37> {
  static constexpr uint32_t kTableWord = 20;  // 32 entries, bits 0-11 of each half word
  static constexpr BitField TableEntry(uint32_t k) { return BitField{k * 16, 12}.AfterWords(kTableWord); }
};

}  // namespace cadmo
