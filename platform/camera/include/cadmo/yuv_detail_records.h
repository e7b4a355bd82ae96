// cadmo/yuv_detail_records.h
//
// The records of the YUV pipeline's detail and noise blocks, as their
// translators write them (conventions of cadmo/isp_records.h: word records whose
// fields are bit ranges, bit 0 of word 0 the block's bypass flag, every bit
// between the fields kept):
//  - StkInputConfig / StkOutput / StkFixedOutput: spatial noise reduction;
//  - NsmixInput / NsmixItpOutput / NsmixItpFixedOutput: noise and sharpness mixing;
//  - SnaddInput / EdgeMode / SnaddItpOutput / SnaddItpFixedOutput: region and
//    face controls of sharpening and added noise;
//  - SkindOutput / SkindFixedOutput: the five colour regions;
//  - SharpItpOutput / SharpItpFixedOutput: local-contrast sharpening;
//  - NfltrInput / NfltrItpOutput / NfltrItpFixedOutput: the Bayer noise filter;
//  - EdgedetItpOutput: the edge detector (its magnitude register is in
//    cadmo_registers/bvq/itp.h).
#pragma once

#include <cstdint>

#include "cadmo/containers.h"
#include "cadmo/tuning.h"
#include "cadmo_registers/bit_field.h"

namespace kestcam {
enum SensorType : int;
enum BayerPattern : int;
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

// --- region and face controls ----------------------------------------------------

// One face rectangle of the frame, in image pixels.
struct FaceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct SnaddInput {
  Span<const FaceRect> face_regions;  // at most the first ten are used
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };
  Size image_resolution;
};

// The camera's edge mode: kOff switches the region controls off for the frame;
// every other value translates.
enum class EdgeMode : int32_t { kOff = 0 };

struct SnaddItpOutput : WordRecord<87> {
  static constexpr uint32_t kFaces = 10;
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kLowPower = BitField::InWord(1, 0, 0);
  // Word 10: a constant, then the face switches.
  static constexpr BitField kWord10Constant = BitField::InWord(10, 0, 16);
  static constexpr BitField kFaceBeautification = BitField::InWord(10, 17, 17);
  static constexpr BitField kFaceSharpLevelControl = BitField::InWord(10, 18, 18);
  static constexpr BitField kFaceNoiseLevelControl = BitField::InWord(10, 19, 19);
  static constexpr BitField kFaceBrightnessGainControl = BitField::InWord(10, 20, 20);
  static constexpr BitField kWord10Zero = BitField::InWord(10, 21, 23);
  static constexpr BitField kFaceBrightnessGainLumaOnly = BitField::InWord(10, 24, 24);
  // The 16-bit slot arrays, ten slots each.
  static constexpr uint32_t kFaceLeft = 22;
  static constexpr uint32_t kFaceTop = 32;
  static constexpr uint32_t kFaceRight = 42;
  static constexpr uint32_t kFaceBottom = 52;
  static constexpr uint32_t kMarginLeft = 62;
  static constexpr uint32_t kMarginTop = 72;
  static constexpr uint32_t kMarginRight = 82;
  static constexpr uint32_t kMarginBottom = 92;
  static constexpr uint32_t kFaceSharpLevel = 102;
  static constexpr uint32_t kFaceNoiseLevel = 112;
  static constexpr uint32_t kFaceBrightnessLevel = 122;
  static constexpr BitField Slot(uint32_t array, uint32_t face) { return BitField::Half(array + face); }
  static constexpr BitField kFaceBrightnessGain = BitField::InWord(66, 0, 10);
  // One word per face, 20 bits.
  static constexpr uint32_t kRadialMarginGainX = 67;
  static constexpr uint32_t kRadialMarginGainY = 77;
  static constexpr BitField RadialGain(uint32_t first_word, uint32_t face) {
    return BitField::InWord(first_word + face, 0, 31);
  }
};

struct SnaddItpFixedOutput : WordRecord<34> {};

// --- colour regions -------------------------------------------------------------

struct SkindOutput : WordRecord<23> {
  static constexpr uint32_t kRegions = 5;  // skin, skin b, sky, grass, extra
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kLowPower = BitField::InWord(1, 0, 0);
  static constexpr BitField kEnables = BitField::InWord(2, 0, 20);
  // Region r's enable bit within word 2.
  static constexpr BitField Enable(uint32_t r) { return BitField::InWord(2, 1 + 4 * r, 1 + 4 * r); }
  static constexpr BitField HueMin(uint32_t r) { return BitField::InWord(3 + 4 * r, 0, 10); }
  static constexpr BitField HueMax(uint32_t r) { return BitField::InWord(3 + 4 * r, 16, 25); }
  static constexpr BitField SatMin(uint32_t r) { return BitField::InWord(4 + 4 * r, 0, 9); }
  static constexpr BitField SatMax(uint32_t r) { return BitField::InWord(4 + 4 * r, 16, 25); }
  static constexpr BitField ValMin(uint32_t r) { return BitField::InWord(5 + 4 * r, 0, 10); }
  static constexpr BitField ValMax(uint32_t r) { return BitField::InWord(5 + 4 * r, 16, 26); }
  // Hue, saturation and value smooth shifts in bits 0-3, 8-11 and 16-19; the
  // bits between them are 0.
  static constexpr BitField SmoothShifts(uint32_t r) { return BitField::InWord(6 + 4 * r, 0, 23); }
};

struct SkindFixedOutput : WordRecord<3> {};

// --- sharpening, noise filter, edge detection --------------------------------------

struct SharpItpOutput : WordRecord<5> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kLowPower = BitField::InWord(1, 0, 0);
  static constexpr BitField kLcPower = BitField::InWord(2, 0, 20);  // 2q and constant bits
  static constexpr BitField kLcThreshold = BitField::InWord(2, 21, 30);
  static constexpr BitField kWord3Constant = BitField::InWord(3, 0, 9);
  static constexpr BitField kLcSuppression = BitField::InWord(3, 10, 18);
  static constexpr BitField kWord3Zero = BitField::InWord(3, 19, 29);
  static constexpr BitField kPixelOrder = BitField::InWord(4, 0, 1);
};

struct SharpItpFixedOutput : WordRecord<9> {};

struct NfltrInput {
  kestcam::BayerPattern bayer_pattern{};
  const float* wb_gains = nullptr;  // four gains, the two greens second and third
};

struct NfltrItpOutput : WordRecord<5> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kInverseGainFirst = BitField::InWord(1, 0, 5);
  static constexpr BitField kInverseGainGreen = BitField::InWord(2, 0, 5);
  static constexpr BitField kInverseGainLast = BitField::InWord(3, 0, 5);
  static constexpr BitField kPixelOrder = BitField::InWord(4, 0, 1);
};

struct NfltrItpFixedOutput : WordRecord<8> {};

struct EdgedetItpOutput : WordRecord<2> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kLowPower = BitField::InWord(1, 0, 0);
};

}  // namespace cadmo
