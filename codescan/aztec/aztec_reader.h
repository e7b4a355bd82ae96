// codescan/aztec/aztec_reader.h
//
// linnwader::AztecReader: the Aztec reader of one binarized image.
//  1. AztecDetector: bullseyes found on run-length rows and confirmed down
//     and across; rays through each centre give the four corners of the
//     mode-message ring; the orientation marks give the rotation (and a
//     mirrored print); the mode message, corrected over GF(16), gives the
//     layer and data-codeword counts (or a rune's value); the module grid is
//     sampled through a transform fitted to the modules every symbol fixes
//     (bullseye, orientation marks, reference grid), with the samplings
//     through the edges found from the centre and through the ring's own
//     transform kept as alternates.
//  2. AztecDecoder: the bullseye checked on the grid, the bits read layer by
//     layer, Reed-Solomon correction over the field of the word size, bit
//     unstuffing and the five character tables with binary shift, FLG(n)
//     and ECI.
// Compact symbols, full-range symbols and runes are read. Every failure is
// silent.
//
// Example:
//   AztecReader::Read(image, options, &candidates);
#pragma once

#include <cstdint>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/common/encodings.h"
#include "codescan/driver/candidates.h"
#include "codescan/image/bw_image.h"

namespace linnwader {

struct AztecParameters {
  int32_t bullseyeRings = 5;  // 5 compact, 7 full-range
  int32_t layers = 0;         // 0 for a rune
  int32_t dataCodewords = 0;  // 0 for a rune

  bool compact() const { return bullseyeRings == 5; }
  // Modules per side, reference-grid lines included.
  int32_t Dimension() const;
  // Bits in all data layers.
  int32_t TotalBits() const;
  // 6, 8, 10 or 12 bits by layer count.
  int32_t WordSize() const;
};

// One sampling of a symbol's module grid.
struct AztecSampling {
  std::vector<uint8_t> bits;  // dimension x dimension, row-major, 1 dark
  std::vector<Point> corners;
};

struct AztecDetection {
  std::vector<Point> ringCorners;  // the mode ring's corner modules, reading order
  std::vector<Point> corners;      // the symbol's corners
  float x = 0, y = 0;              // bullseye centre
  float moduleSizeH = 0, moduleSizeV = 0;
  float hits = 0;
  AztecParameters parameters;
  std::vector<uint8_t> bits;  // dimension x dimension, row-major, 1 dark
  uint8_t runeValue = 0;
  // Samplings through other fits of the grid, tried in order when `bits`
  // does not decode.
  std::vector<AztecSampling> alternates;
};

class AztecDetector {
 public:
  // True when at least one symbol survives detection. The bullseyes with
  // enough row hits go on to the search for their rings in the order of
  // their first hits, at most MaxBullseyes() of them; `bounded` (when given)
  // tells whether that cut any.
  static bool Detect(const BwImage& image, std::vector<AztecDetection>* detections,
                     bool* bounded = nullptr);
  // Bullseyes searched per binarized image: one per 1024 pixels, and at
  // least 1024 (the distinct symbols a recognition keeps). The smallest
  // symbol, 15 x 15 modules, at 2 pixels a module and with a module of quiet
  // zone round it covers 1156 pixels, so a sheet of real symbols is not cut;
  // stripes and checkerboards pass the row scan's tests nearly everywhere
  // (a bullseye every 16 pixels of a picture of stripes), and each search
  // costs a few dozen rays.
  static size_t MaxBullseyes(int32_t width, int32_t height);
  static constexpr size_t kMinBullseyes = 1024;
  static constexpr int64_t kPixelsPerBullseye = 1024;
};

class AztecDecoder {
 public:
  // grid: dimension x dimension modules, row-major, 1 dark.
  static bool Decode(const AztecParameters& parameters, const std::vector<uint8_t>& grid,
                     EncodingsConverter* converter, Candidate* candidate);
  // The bullseye of the grid's centre, with the standard's tolerance.
  static bool VerifyBullseye(const AztecParameters& parameters, const std::vector<uint8_t>& grid);
  // The corrected, unstuffed bit stream of a symbol; false when uncorrectable.
  static bool ExtractData(const AztecParameters& parameters, const std::vector<uint8_t>& grid,
                          std::vector<uint8_t>* bits);
  // The character decoding of an unstuffed bit stream (one bit per byte).
  static bool DecodeBits(const std::vector<uint8_t>& bits, EncodingsConverter* converter,
                         Candidate* candidate);
};

class AztecReader {
 public:
  static void Read(const BwImage& image, const RecognitionOptions& options,
                   Candidates* candidates);
};

}  // namespace linnwader
