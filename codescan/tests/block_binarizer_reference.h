// The block binarizer and the row runs as they stood before their loops were
// reworked for speed, kept verbatim: the reworked code must give the same
// bits and the same runs on every image.
#pragma once

#include <string>

#include "codescan/common/barcode.h"
#include "codescan/image/bw_image.h"

namespace linnwader::testing {

// LocalBlockBinarizer::Binarize, then BwImage::BuildRleImage, as they were.
bool ReferenceBlockBinarizeAndRuns(const Luminance& luminance, BwImage* image);

// Empty when LocalBlockBinarizer::Binarize and BuildRleImage (every row
// whole, whatever the run budget) give the reference's result, bits and runs
// for `luminance`; else the first difference.
std::string DifferenceFromReference(const Luminance& luminance);

}  // namespace linnwader::testing
