// cadmo/isp_records.h
//
// The camera service's per-block records of the main ISP pipeline, as the block
// translators read and write them:
//  - <Blk>Input: the frame's inputs to one block's translator;
//  - <Blk>IppOutput: the block's pipeline-node record, a word record whose fields
//    are bit ranges (cadmo_registers/bit_field.h); bit 0 of word 0 is always the
//    block's bypass flag;
//  - <Blk>IppFixedOutput: the block's parameters that never depend on tuning.
// Each record is as long as its highest field needs; the bits between the fields
// belong to the hardware and are kept by every writer.
#pragma once

#include <cstdint>

#include "cadmo_registers/bit_field.h"

namespace kestcam {
// The tuning schemas' enums (their generated definitions have this base type).
enum BayerPattern : int;
enum SensorType : int;
}  // namespace kestcam

namespace cadmo {

using cadmo_registers::BitField;
using cadmo_registers::WordRecord;

// --- black level ---------------------------------------------------------------

struct BlcInput {
  kestcam::BayerPattern bayer_pattern;
  kestcam::SensorType sensor_type;
  int sensor_bit_depth;
  float digital_gain;
};

struct DgInput {
  kestcam::BayerPattern bayer_pattern;
  int sensor_bit_depth;
  float digital_gain;
};

struct BlcIppOutput : WordRecord<19> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kMonoSensor = BitField::InWord(1, 0, 0);
  static constexpr BitField kWord1Bit1 = BitField::InWord(1, 1, 1);
  static constexpr BitField kWord1Bit2 = BitField::InWord(1, 2, 2);
  static constexpr BitField kWord1Bit3 = BitField::InWord(1, 3, 3);
  static constexpr BitField kGainFormat = BitField::InWord(2, 0, 2);
  static constexpr int kSlots = 16;  // a 4 x 4 tile in raster order
  static constexpr BitField Offset(int slot) { return BitField::Half(slot).AfterWords(3); }
  static constexpr BitField Gain(int slot) { return BitField::Half(slot).AfterWords(11); }
};

struct BlcIppFixedOutput : WordRecord<10> {
  static constexpr BitField kWord0 = BitField::InWord(0, 0, 14);
  static constexpr BitField kWord1 = BitField::InWord(1, 0, 14);
  // Words 2 to 9 are written whole.
};

// --- lens shading ----------------------------------------------------------------

struct LscInput {
  kestcam::BayerPattern bayer_pattern;
  uint16_t sensor_width;
  uint16_t sensor_height;
  int32_t lsc_mode;  // 0 switches the pipeline block off
};

struct LscStatsInput {
  kestcam::BayerPattern bayer_pattern;
  uint16_t sensor_width;
  uint16_t sensor_height;
};

struct LscIppOutput : WordRecord<11 + (4 * 825 + 1) / 2> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kPixelOrder = BitField::InWord(1, 0, 1);
  static constexpr BitField kStepX = BitField::InWord(2, 0, 19);
  static constexpr BitField kWord3 = BitField::InWord(3, 0, 24);
  static constexpr BitField kWord4 = BitField::InWord(4, 0, 24);
  static constexpr BitField kOriginX = BitField::InWord(5, 0, 13);
  static constexpr BitField kOriginY = BitField::InWord(5, 16, 29);
  static constexpr BitField kWord6 = BitField::InWord(6, 0, 16);
  static constexpr BitField kWord7 = BitField::InWord(7, 0, 16);
  static constexpr BitField kWord8 = BitField::InWord(8, 0, 3);
  static constexpr BitField kStepY = BitField::InWord(9, 0, 19);
  static constexpr BitField kWord10 = BitField::InWord(10, 0, 1);
  static constexpr int kPlaneValues = 825;  // 33 x 25 nodes
  // Value i of plane c (R, Gr, Gb, B): a signed 16-bit half from half 22.
  static constexpr BitField GainPlane(int plane, int i) {
    return BitField::Half(static_cast<uint32_t>(22 + kPlaneValues * plane + i));
  }
};

struct LscIppFixedOutput : WordRecord<5> {
  static constexpr BitField kWord0Low = BitField::InWord(0, 0, 6);
  static constexpr BitField kWord0High = BitField::InWord(0, 8, 9);
  static constexpr BitField kWord1Low = BitField::InWord(1, 0, 13);
  static constexpr BitField kWord1High = BitField::InWord(1, 16, 29);
  static constexpr BitField kWord2Low = BitField::InWord(2, 0, 9);
  static constexpr BitField kWord2High = BitField::InWord(2, 16, 25);
  static constexpr BitField kWord3Low = BitField::InWord(3, 0, 9);
  static constexpr BitField kWord3High = BitField::InWord(3, 16, 25);
  static constexpr BitField kWord4 = BitField::InWord(4, 0, 14);
};

}  // namespace cadmo
