// cadmo/gtnr_records.h
//
// The camera service's records of the temporal noise reduction stages, as the
// stage translators read and write them:
//  - GtnrGpyrInput: the frame's inputs to the pyramid stage's translator;
//  - GtnrGpyrOutput: the pyramid stage's register image (47 words): bypass, level
//    count, pixel order and bit depth, the halved crop, the luma downscaler, a
//    threshold and the 129-entry 8-bit tone curve from byte 56 on;
//  - GtnrGpyrFixedOutput: its tuning-independent registers (12 words);
//  - GtnrAlignInput / GtnrAlignOutput (12 words) / GtnrAlignFixedOutput (8): the
//    align stage;
//  - GtnrMergeInput / GtnrMergeOutput (13 words) / GtnrMergeFixedOutput (3): the
//    merge stage;
//  - GtnrMvlpfOutput: plain parameters of the motion-vector filter;
//  - Tarn60AlignInput / Tarn60AlignOutput: the second align mode;
//  - GtnrNmapInput / GtnrNmapOutput (935 words) / GtnrNmapFixedOutput (2): the
//    noise-map stage;
//  - GtnrSharpenerOutput (142 bytes, little-endian words at unaligned offsets) /
//    GtnrSharpenerFixedOutput (18 words): the sharpener after the merge.
// Bits outside the named fields belong to the hardware and are kept by every
// writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "cadmo/color_correction.h"
#include "cadmo/containers.h"
#include "cadmo/geometry.h"
#include "cadmo_registers/bit_field.h"

namespace kestcam {
enum BayerPattern : int;
class LscTables;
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

struct GtnrAlignInput {
  GenericSize<int> gp_input_resolution;
  GenericRect<int> itsc_out_crop;
  GenericSize<int> itsc_out_resolution;
  // Frames since the scene brightness started to change, while it does.
  std::optional<int32_t> brightness_converging_frame_count;
};

struct GtnrAlignOutput : WordRecord<12> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kAlignInputWidth = BitField::InWord(1, 0, 12);
  static constexpr BitField kAlignInputHeight = BitField::InWord(1, 16, 28);
  static constexpr BitField kAlignPyramidLevels = BitField::InWord(2, 0, 2);
  static constexpr BitField kAlignLevelShift = BitField::InWord(3, 0, 2);
  static constexpr BitField kValidGradientIntensity = BitField::InWord(4, 0, 7);
  static constexpr BitField kZeroMvCheckEnable = BitField::InWord(5, 0, 0);
  static constexpr BitField kZeroMvSensitivity = BitField::InWord(5, 1, 8);
  static constexpr BitField kInpaintingDisable = BitField::InWord(6, 0, 0);
  static constexpr BitField kMatchingErrorWeighting = BitField::InWord(7, 0, 15);
  static constexpr BitField kMotionSigmoidSlope = BitField::InWord(8, 0, 3);
  static constexpr BitField kMotionSigmoidTheta = BitField::InWord(9, 0, 7);
  static constexpr BitField kMotionPenaltyStrength = BitField::InWord(10, 0, 7);
  static constexpr BitField kTopLevelScale = BitField::InWord(11, 0, 6);
};

struct GtnrAlignFixedOutput : WordRecord<8> {
  // Bits 0-4 (word 0) or 0-2 (words 2 and 3) of byte `n`.
  static constexpr BitField Word0Byte(int n) { return BitField::InWord(0, 8 * n, 8 * n + 4); }
  static constexpr BitField kWord1 = BitField::InWord(1, 0, 3);
  static constexpr BitField Word2Byte(int n) { return BitField::InWord(2, 8 * n, 8 * n + 2); }
  static constexpr BitField Word3Byte(int n) { return BitField::InWord(3, 8 * n, 8 * n + 2); }
  static constexpr BitField kWord4 = BitField::InWord(4, 0, 15);
  static constexpr BitField kWord5Low = BitField::InWord(5, 0, 7);
  static constexpr BitField kWord5High = BitField::InWord(5, 16, 23);
  static constexpr BitField kWord6 = BitField::InWord(6, 0, 0);
  static constexpr BitField kWord7 = BitField::InWord(7, 0, 3);
};

struct GtnrMergeInput {
  int32_t itp_out_bit_depth = 0;
  int32_t gtnr_merge_out_bit_depth = 0;
  GenericSize<int> gp_input_resolution;
  std::optional<int32_t> brightness_converging_frame_count;
};

struct GtnrMergeOutput : WordRecord<13> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kBypass1 = BitField::InWord(0, 4, 4);
  static constexpr BitField kBypass2 = BitField::InWord(0, 8, 8);
  // Level 0 to 4 not merged for luma.
  static constexpr BitField LumaLevelDisable(int level) {
    constexpr uint32_t kBits[5] = {16, 20, 24, 28, 31};
    return BitField::InWord(0, kBits[level], kBits[level]);
  }
  static constexpr BitField kItpOut10Bit = BitField::InWord(1, 0, 0);
  static constexpr BitField kMergeOut10Bit = BitField::InWord(1, 4, 4);
  static constexpr BitField kMergeOut10BitFull = BitField::InWord(1, 8, 8);
  static constexpr BitField kMergePyramidLevels = BitField::InWord(2, 0, 3);
  // 0 to 4; 5 is the chroma weight.
  static constexpr BitField MinCurrWeight(int n) {
    return BitField::InWord(3 + n / 2, 16 * (n % 2), 16 * (n % 2) + 9);
  }
  // 0 to 4; 5 is the chroma factor.
  static constexpr BitField NoiseFactor(int n) { return BitField::InWord(6 + n / 4, 8 * (n % 4), 8 * (n % 4) + 7); }
  static constexpr BitField kWord8Low = BitField::InWord(8, 0, 1);
  static constexpr BitField kWord8Bit16 = BitField::InWord(8, 16, 16);
  static constexpr BitField kWord9Constant = BitField::InWord(9, 0, 15);  // 0x0400
  static constexpr BitField kCMiddle = BitField::InWord(9, 16, 23);
  static constexpr BitField kAlignmentErrorShift = BitField::InWord(10, 0, 2);
  static constexpr BitField kAlignmentErrorMultiplier = BitField::InWord(10, 16, 25);
  static constexpr BitField kMergeLevelCode = BitField::InWord(11, 0, 1);
  static constexpr BitField kLargeTileHeight = BitField::InWord(12, 0, 0);
  static constexpr BitField kLargeTileHeight1 = BitField::InWord(12, 4, 4);
};

struct GtnrMergeFixedOutput : WordRecord<3> {};

struct GtnrMvlpfOutput {
  uint8_t enable = 0;
  int32_t strength = 0;  // 0 to 16
  std::array<int32_t, 3> diffThresholds = {0, 0, 0};  // 0 to 63
  uint8_t largerFilterSize = 0;
};

struct Tarn60AlignInput {
  GenericSize<int> gp_input_resolution;
  GenericSize<int> tnr_merge_input_resolution;
};

struct Tarn60AlignOutput {
  uint8_t enable = 0;
  float zeroMvSensitivity = 0;
  float globalRegularizationStrength = 0;
  int32_t alignHeight = 0;
};

class TuningBlock;

struct GtnrNmapInput {
  const cadmo_api::ColorCorrectionTransformParams* ccm = nullptr;
  const TuningBlock* gamma = nullptr;  // holds the frame's GammaTuning
  const kestcam::LscTables* lsc_tables = nullptr;
  const std::array<float, 4>* wb = nullptr;  // gains R, Gr, Gb, B
  const TuningBlock* rgb2yuv = nullptr;  // holds the frame's RgbYuvConversionTuning
  // The global tone-mapping gain curve: 256 gains, entry i at intensity i / 256.
  Span<const float> gtm_gain;
  GenericRect<int> itsc_out_crop;
  GenericSize<int> itsc_out_resolution;
  GenericSize<int> gp_input_resolution;
  std::array<double, 2> noise_model = {0, 0};  // sensor noise a0, a1
};

struct GtnrNmapOutput : WordRecord<935> {
  static constexpr BitField kBypass = BitField::InWord(0, 0, 0);
  static constexpr BitField kNmapPyramidLevels = BitField::InWord(1, 0, 2);
  static constexpr BitField kGridSteps = BitField::InWord(2, 0, 31);  // X in bits 0-15, Y in 16-31
  static constexpr BitField kGridOffsets = BitField::InWord(3, 0, 31);  // left in bits 0-15, top in 16-31
  static constexpr BitField WbGain(int channel) {  // R, G, B
    return BitField::InWord(4, 10 * channel, 10 * channel + 9);
  }
  static constexpr BitField LumaNoiseCoef(int channel) { return BitField::InWord(5 + channel, 0, 12); }
  static constexpr BitField RawNoiseCoef(int channel) { return BitField::InWord(8 + channel, 0, 12); }
  static constexpr BitField kNoiseScale = BitField::InWord(11, 0, 11);
  // Coefficient 0 or 1 of the noise model.
  static constexpr BitField NoiseModelMantissa(int n) { return BitField::InWord(12 + 2 * n, 0, 8); }
  static constexpr BitField NoiseModelExponent(int n) { return BitField::InWord(13 + 2 * n, 0, 4); }
  static constexpr int kIntensityEntries = 256;
  // Whole word: the variance gain in bits 0-15, the inverse curve in 16-23, 0 above.
  static constexpr BitField IntensityLut(int i) { return BitField::InWord(16 + i, 0, 31); }
  static constexpr int kShadingGridPoints = 17 * 13;
  // Channel 0 (R), 1 (mean green) or 2 (B); Q12 whole words.
  static constexpr BitField ShadingGain(int channel, int i) {
    return BitField::InWord(272 + kShadingGridPoints * channel + i, 0, 31);
  }
};

struct GtnrNmapFixedOutput : WordRecord<2> {
  static constexpr BitField kGridWidth = BitField::InWord(0, 0, 7);
  static constexpr BitField kGridHeight = BitField::InWord(0, 16, 23);
  static constexpr BitField kGridWidth1 = BitField::InWord(1, 0, 7);
};

// A record of whole bytes whose fields are counted from bit 0 of byte 0, so
// that a 32-bit little-endian word at any byte offset is a plain bit range.
template <std::size_t N>
struct ByteRecord {
  static constexpr std::size_t kByteCount = N;
  std::array<uint8_t, N> bytes{};

  void Set(BitField field, uint64_t value) {
    CheckField(field);
    for (uint32_t n = 0; n < field.width; ++n) {
      const uint32_t bit = field.first + n;
      const auto one = static_cast<uint8_t>(1u << (bit % 8));
      if ((value >> n) & 1) {
        bytes[bit / 8] |= one;
      } else {
        bytes[bit / 8] &= static_cast<uint8_t>(~one);
      }
    }
  }
  uint64_t Get(BitField field) const {
    CheckField(field);
    uint64_t value = 0;
    for (uint32_t n = 0; n < field.width; ++n) {
      const uint32_t bit = field.first + n;
      value |= uint64_t{(bytes[bit / 8] >> (bit % 8)) & 1u} << n;
    }
    return value;
  }

 private:
  // A field outside the record is a caller's bug and ends the process.
  static void CheckField(BitField field) {
    if (field.width < 1 || field.width > 64 || uint64_t{field.first} + field.width > uint64_t{N} * 8) {
      cadmo_registers::bit_field_internal::FieldOutsideRecord((N + 3) / 4, field);
    }
  }
};

// Bits lo to hi of the 32-bit little-endian word that starts at byte `offset`.
constexpr BitField AtByte(uint32_t offset, uint32_t lo, uint32_t hi) { return {offset * 8 + lo, hi - lo + 1}; }

struct GtnrSharpenerOutput : ByteRecord<142> {
  static constexpr BitField kBypass = AtByte(0, 0, 0);
  static constexpr BitField kLowPower = AtByte(4, 0, 7);
  static constexpr BitField kInkMode = AtByte(5, 0, 7);
  static constexpr BitField kSoftClipEnable = AtByte(6, 0, 0);
  static constexpr BitField kSoftClipStrength0 = AtByte(6, 1, 5);
  static constexpr BitField kSoftClipStrength1 = AtByte(6, 6, 10);
  static constexpr BitField kSoftClipConstant = AtByte(6, 11, 30);  // 1 at bits 15 and 25, else 0
  static constexpr uint32_t kSoftClipConstantValue = (1u << 4) | (1u << 14);
  // Value n (0-14) of the curve specifications, level by level.
  static constexpr BitField CurveLutSpec(int n) { return ThreePerWord(10, n); }
  // Value n (0-26) of the noise model: nine per level.
  static constexpr BitField NoiseModelLut(int n) {
    if (n < 3) {
      constexpr uint32_t kLow[3] = {0, 11, 21};
      return AtByte(30, kLow[n], kLow[n] + 9);
    }
    return ThreePerWord(30, n);
  }
  static constexpr BitField NoiseModelLumaStrength(int n) { return ThreePerWord(66, n); }
  static constexpr BitField RadialSharpeningGainLut(int n) { return ThreePerWord(70, n); }
  static constexpr BitField NoiseModelRadialGainLut(int n) { return ThreePerWord(106, n); }

 private:
  static constexpr BitField ThreePerWord(uint32_t offset, int n) {
    const auto word = static_cast<uint32_t>(n / 3), slot = static_cast<uint32_t>(n % 3);
    return AtByte(offset + 4 * word, 10 * slot, 10 * slot + 9);
  }
};

struct GtnrSharpenerFixedOutput : WordRecord<18> {};

}  // namespace cadmo
