// cadmo/colour_records.h
//
// The camera service's records of the colour blocks of the main ISP pipeline, as
// the block translators read and write them (word records whose fields are bit
// ranges, cadmo_registers/bit_field.h; bit 0 of word 0 is the block's bypass
// flag), and the capture request's tone map that two of them follow:
//  - Tonemap / TonemapMode: the request's tone-map mode and curve;
//  - ClutDnsOutput: the colour lookup table (matrix, input curves, UV table);
//  - GammaItpOutput / GammaItpFixedOutput: the per-channel gamma curves;
//  - CscInput, CscYuv420Output, CscYuv422Output and their fixed records: the
//    RGB-to-YUV conversion;
//  - PrcOutput: the hue, saturation and value region shift.
// The bits between the fields belong to the hardware and are kept by every writer.
#pragma once

#include <cstdint>

#include "cadmo/geometry.h"
#include "cadmo_registers/bit_field.h"

namespace cadmo {

using cadmo_registers::BitField;
using cadmo_registers::WordRecord;

// The request's tone-map mode; 0 means the request supplies the curve.
enum TonemapMode : int32_t {};

struct Tonemap {
  int32_t mode = 0;
  TonemapCurve curve;
};

// --- colour lookup table ----------------------------------------------------------

struct ClutDnsOutput : WordRecord<3349> {
  static constexpr int kInputLutWords = 22;
  static constexpr int kUvLutWords = 3276;
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kYuvToRgbEnable = BitField::InWord(1, 0, 0);
  static constexpr BitField InputLutEnable(int channel) {
    return BitField::InWord(1, 1 + static_cast<uint32_t>(channel), 1 + static_cast<uint32_t>(channel));
  }
  // Coefficient i (0 to 8, row order): 13 bits, even ones low, odd ones high.
  static constexpr BitField Matrix(int i) {
    const auto word = 2 + static_cast<uint32_t>(i) / 2;
    return i % 2 == 0 ? BitField::InWord(word, 0, 12) : BitField::InWord(word, 16, 28);
  }
  // Word w (0 to 21) of the input curve of channel c.
  static constexpr BitField InputLut(int channel, int w) {
    return BitField::InWord(7 + static_cast<uint32_t>(kInputLutWords * channel + w), 0, 29);
  }
  static constexpr BitField UvLut(int n) { return BitField::InWord(73 + static_cast<uint32_t>(n), 0, 31); }
};

// --- gamma ------------------------------------------------------------------------

struct GammaItpOutput : WordRecord<134> {
  static constexpr int kNodes = 65;
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  // Red, green, blue.
  static constexpr BitField LastStepNegative(int channel) {
    return BitField::InWord(1 + static_cast<uint32_t>(channel), 0, 0);
  }
  // Node i (0 to 64) of the inputs.
  static constexpr BitField GammaX(int i) { return BitField::Half(8 + static_cast<uint32_t>(i)); }
  // Node i of the red, green or blue outputs.
  static constexpr BitField Gamma(int channel, int i) {
    return BitField::Half(73 + static_cast<uint32_t>(kNodes * channel + i));
  }
};

struct GammaItpFixedOutput : WordRecord<2> {
  static constexpr BitField kWord0 = BitField::InWord(0, 0, 0);
  static constexpr BitField kWord1Low = BitField::InWord(1, 0, 14);
  static constexpr BitField kWord1High = BitField::InWord(1, 16, 30);
};

// --- RGB-to-YUV conversion -------------------------------------------------------

struct CscInput {
  int rgb2yuv_input_bit_depth = 0;
  int rgb2yuv_output_bit_depth = 0;
  int yuv_format = 0;  // 1: U first, 0: V first
};

// The fields both conversion records share.
template <std::size_t N>
struct CscRecord : WordRecord<N> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  // Coefficient of `row` (Y, U, V) and `column` (R, G, B).
  static constexpr BitField Coefficient(int row, int column) {
    return BitField::InWord(1 + static_cast<uint32_t>(3 * column + row), 0, 14);
  }
  static constexpr BitField Offset(int row) { return BitField::InWord(10 + static_cast<uint32_t>(row), 0, 15); }
  static constexpr BitField kUFirst = BitField::InWord(13, 0, 0);
};

struct CscYuv420Output : CscRecord<16> {
  static constexpr BitField kSameBitDepth = BitField::InWord(14, 0, 0);
  static constexpr BitField kReduceBitDepth = BitField::InWord(15, 0, 0);
};

struct CscYuv422Output : CscRecord<14> {};

template <std::size_t N>
struct CscFixedRecord : WordRecord<N> {
  static constexpr BitField Word(int w) {
    return w <= 5 ? BitField::InWord(static_cast<uint32_t>(w), 0, 13)
                  : (w == 6 ? BitField::InWord(6, 0, 1) : BitField::InWord(7, 0, 26));
  }
};

struct CscYuv420FixedOutput : CscFixedRecord<9> {
  static constexpr BitField kWord8 = BitField::InWord(8, 0, 4);
};

struct CscYuv422FixedOutput : CscFixedRecord<8> {};

// --- HSV region shift ---------------------------------------------------------------

struct PrcOutput : WordRecord<151> {
  static constexpr int kRegions = 20;
  static constexpr int kLists = 15;
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  // Entry `region` of the array of list `list` (0 to 14, in tuning order).
  static constexpr BitField Entry(int list, int region) {
    return BitField::Half(2 + static_cast<uint32_t>(kRegions * list + region));
  }
};

}  // namespace cadmo
