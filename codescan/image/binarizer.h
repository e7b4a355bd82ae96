// codescan/image/binarizer.h
//
// The two binarizers that turn a linnwader::Luminance into a BwImage:
//  - LocalBlockBinarizer: a threshold per 8x8 block from the block's statistics,
//    smoothed over the 5x5 blocks around each tile;
//  - OnedBinarizer: a histogram threshold per row after a sharpening filter,
//    made for one-dimensional symbols.
// Both only set `bits`; the caller builds the runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codescan/common/barcode.h"
#include "codescan/image/bw_image.h"

namespace linnwader {

class LocalBlockBinarizer {
 public:
  // False (image untouched) when the image is under 40 pixels either way.
  static bool Binarize(const Luminance& luminance, BwImage* image);
};

class OnedBinarizer {
 public:
  // False when the image is 2 pixels wide or less; a row without a threshold
  // stays light and is no failure.
  static bool Binarize(const Luminance& luminance, BwImage* image);
  // Binarizes one row of `length` pixels into destination bytes (which must be
  // zero); false when the row has no threshold.
  static bool BinarizeLine(const uint8_t* source, int32_t length, uint8_t* destination);
};

namespace internal {

// Sets the bits of `columns` (1 to 8) pixels of `rows` rows: pixel j of a row
// goes to bit 7 - j of the destination byte, dark when below the threshold.
// The destination bytes must be zero.
void ThresholdBlock(const uint8_t* source, int32_t sourceStride, int threshold, int columns,
                    int rows, uint8_t* destination, int32_t destinationStride);
// The same for a full 8-pixel width, one 64-bit load per row.
void ThresholdBlock8(const uint8_t* source, int32_t sourceStride, int threshold, int rows,
                     uint8_t* destination, int32_t destinationStride);
// One row of 8-pixel-high tiles, `width` pixels wide, each tile under its own
// threshold (thresholds[tx] for pixels 8 tx to 8 tx + 7), as ThresholdBlock8
// and, for a last tile of fewer columns, ThresholdBlock would set them.
// `spread` holds width bytes of scratch.
void ThresholdTileRow(const uint8_t* source, std::ptrdiff_t sourceStride, const int32_t* thresholds,
                      int32_t width, int rows, uint8_t* destination,
                      std::ptrdiff_t destinationStride, uint8_t* spread);

}  // namespace internal
}  // namespace linnwader
