// cadmo/bayer_records.h
//
// The camera service's records of the Bayer-domain blocks of the main ISP
// pipeline, as their translators read and write them (conventions of
// cadmo/isp_records.h: word records whose fields are bit ranges, bit 0 of word 0
// the block's bypass flag, every bit between the fields kept):
//  - DpcInput / DpcIppOutput / DpcIppFixedOutput: defect pixel correction;
//  - DisparityInput / DisparityIppOutput / DisparityIppFixedOutput: green
//    imbalance correction;
//  - SensorGammaIppOutput / SensorGammaIppFixedOutput: the sensor tone curve;
//  - HqdnsConfig / HqdnsOutput / HqdnsFixedOutput: Bayer denoise;
//  - DmscInput / DmscOutput / DmscFixedOutput: demosaic.
// Only the fields the translators name are given; the fixed records are written
// from their translators' constant tables.
#pragma once

#include <cstdint>

#include "cadmo/geometry.h"
#include "cadmo_registers/bit_field.h"

namespace kestcam {
enum BayerPattern : int;
enum SensorType : int;
}  // namespace kestcam

namespace cadmo {

using cadmo_registers::BitField;
using cadmo_registers::WordRecord;

// --- defect pixel correction ------------------------------------------------------

struct DpcInput {
  kestcam::BayerPattern bayer_pattern;
  kestcam::SensorType sensor_type;
  int sensor_bit_depth;
  float digital_gain;
  int bayer_width;
  int bayer_height;
  int32_t dpc_mode;  // 0 switches the block off for the frame
};

struct DpcIppOutput : WordRecord<28> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kBypassCopy = BitField::InWord(0, 4, 4);
  static constexpr BitField kPixelOrder = BitField::InWord(1, 0, 1);
  static constexpr BitField kContrastDiff[2] = {BitField::InWord(2, 0, 6), BitField::InWord(3, 0, 6)};
  static constexpr BitField kMaxMaskLevel = BitField::InWord(4, 0, 2);
  static constexpr BitField kWidth[2] = {BitField::InWord(5, 16, 30), BitField::InWord(7, 16, 30)};
  static constexpr BitField kHeight[2] = {BitField::InWord(6, 0, 14), BitField::InWord(8, 0, 14)};
  static constexpr BitField kSensorKind = BitField::InWord(27, 0, 1);  // 3 mono, 1 otherwise
  // Five 14-bit thresholds from `first_word`, two to a word (bits 0-13, 16-29).
  static constexpr BitField Pair14(uint32_t first_word, uint32_t i) {
    return BitField::InWord(first_word + i / 2, 16 * (i % 2), 16 * (i % 2) + 13);
  }
  static constexpr uint32_t kPredespeckle = 9;
  static constexpr uint32_t kOmniStd = 14;
  static constexpr uint32_t kOmniDynamicWeights = 17;
  static constexpr uint32_t kDirBase = 24;
  // Five 8-bit thresholds from word 12, four to a word.
  static constexpr BitField DirectionEffective(uint32_t i) {
    return BitField::InWord(12 + i / 4, 8 * (i % 4), 8 * (i % 4) + 7);
  }
  // Five 7-bit scales from `first_word`, four to a word (bits 0-6, 8-14, ...).
  static constexpr BitField Scale7(uint32_t first_word, uint32_t i) {
    return BitField::InWord(first_word + i / 4, 8 * (i % 4), 8 * (i % 4) + 6);
  }
  static constexpr uint32_t kTolVarGreen = 20;
  static constexpr uint32_t kTolVarRb = 22;
};

struct DpcIppFixedOutput : WordRecord<39> {};

// --- green imbalance ----------------------------------------------------------------

struct DisparityInput {
  kestcam::BayerPattern bayer_pattern;
  kestcam::SensorType sensor_type;
  int sensor_bit_depth;
  float digital_gain;
  int bayer_width;
  int bayer_height;
};

struct DisparityIppOutput : WordRecord<13> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kEnable = BitField::InWord(1, 0, 0);
  static constexpr BitField kWord1Constant = BitField::InWord(1, 1, 15);
  static constexpr BitField kSensorKind = BitField::InWord(1, 16, 17);  // 3 mono, 2 otherwise
  static constexpr BitField kPixelOrder = BitField::InWord(2, 0, 1);
  static constexpr BitField kEnableCopy = BitField::InWord(3, 0, 0);
  static constexpr BitField kEnable5x7 = BitField::InWord(3, 1, 1);
  static constexpr BitField kEnableSlopeEstimation = BitField::InWord(3, 2, 2);
  static constexpr BitField kDisparityThresholdLow = BitField::InWord(4, 0, 11);
  static constexpr BitField kDisparityThresholdHigh = BitField::InWord(5, 0, 11);
  static constexpr BitField kMaxSlopeLow = BitField::InWord(6, 0, 11);
  static constexpr BitField kMaxSlopeHigh = BitField::InWord(7, 0, 11);
  static constexpr BitField kSlopeThresholdLow = BitField::InWord(8, 0, 11);
  static constexpr BitField kSlopeThresholdHigh = BitField::InWord(9, 0, 11);
  static constexpr BitField kRadialPower = BitField::InWord(10, 0, 7);
  static constexpr BitField kRadialLimit = BitField::InWord(10, 8, 15);
  static constexpr BitField kWidth = BitField::InWord(11, 0, 14);
  static constexpr BitField kHeight = BitField::InWord(12, 0, 14);
};

struct DisparityIppFixedOutput : WordRecord<146> {};

// --- sensor gamma -------------------------------------------------------------------

struct SensorGammaIppOutput : WordRecord<66> {
  static constexpr int kPoints = 128;
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  // Point i (0 to 127): unsigned, 14 fraction bits.
  static constexpr BitField Point(int i) { return BitField::Half(2 + static_cast<uint32_t>(i)); }
  static constexpr BitField kLastSegment = BitField::InWord(65, 0, 15);
};

struct SensorGammaIppFixedOutput : WordRecord<67> {
  static constexpr BitField Point(int i) { return BitField::Half(4 + static_cast<uint32_t>(i)); }
};

// --- Bayer denoise ------------------------------------------------------------------

struct HqdnsConfig {
  kestcam::BayerPattern bayer_pattern;
  kestcam::SensorType sensor_type;
  GenericSize<int> image_resolution;
  float digital_gain;
  const float* wb_gains = nullptr;  // R, Gr, Gb, B; null when the frame has none
  int32_t hqdns_mode = 0;           // 0 switches the block off for the frame
};

struct HqdnsOutput : WordRecord<49> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kLowPower = BitField::InWord(1, 0, 0);
  static constexpr BitField kNoBayerPattern = BitField::InWord(2, 14, 14);
  static constexpr BitField kHalfWidth = BitField::InWord(3, 0, 14);    // -(width / 2), 15 bits
  static constexpr BitField kHalfHeight = BitField::InWord(3, 15, 29);  // -(height / 2), 15 bits
  static constexpr BitField kWidth = BitField::InWord(4, 0, 13);
  static constexpr BitField kHeight = BitField::InWord(4, 16, 29);
  static constexpr BitField kPixelOrder = BitField::InWord(5, 0, 1);
  static constexpr BitField kGreenStrength = BitField::InWord(6, 0, 5);
  static constexpr BitField kRedStrength = BitField::InWord(6, 8, 13);
  static constexpr BitField kBlueStrength = BitField::InWord(6, 16, 21);
  static constexpr BitField kWord7Flags = BitField::InWord(7, 0, 27);  // bits 10 and 24 set
  static constexpr BitField kSizeClass = BitField::InWord(7, 28, 30);
  static constexpr BitField ShadingA(uint32_t i) { return BitField::InWord(8 + i, 0, 16); }  // i = 0..3
  // A noise table of 24 halves: 8 inputs, 8 values, 8 slopes.
  static constexpr uint32_t kLumaTable = 50;
  static constexpr uint32_t kChromaTable = 74;
  static constexpr BitField TableInput(uint32_t table, uint32_t i) { return BitField::Half(table + i); }
  static constexpr BitField TableValue(uint32_t table, uint32_t i) { return BitField::Half(table + 8 + i); }
  static constexpr BitField TableSlope(uint32_t table, uint32_t i) { return BitField::Half(table + 16 + i); }
};

struct HqdnsFixedOutput : WordRecord<23> {};

// --- demosaic -----------------------------------------------------------------------

struct DmscInput {
  kestcam::BayerPattern bayer_pattern;
  kestcam::SensorType sensor_type;
  int bayer_width;
};

struct DmscOutput : WordRecord<31> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kLowPower = BitField::InWord(1, 0, 0);
  static constexpr BitField kMonoSensor = BitField::InWord(2, 0, 0);
  static constexpr BitField kPixelOrder = BitField::InWord(29, 0, 1);
  static constexpr BitField kBayerWidth = BitField::InWord(30, 0, 14);
};

struct DmscFixedOutput : WordRecord<26> {};

}  // namespace cadmo
