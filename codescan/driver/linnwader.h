// codescan/driver/linnwader.h
//
// linnwader::Linnwader::Recognize: the one recognition call. It binarizes the
// image twice (block thresholds, then row histograms), runs the readers that
// `barcodeFormats` selects on each binarized image, merges, deduplicates and
// orders what they find, and appends one Barcode per symbol with its corners
// in the order top-left, top-right, bottom-right, bottom-left.
//
// The QR-only build runs only the QR reader and parses no values: every result
// has value format 7 and its raw value as display value.
//
// Example:
//   std::vector<linnwader::Barcode> results;
//   linnwader::Linnwader::Recognize(luminance, linnwader::RecognitionOptions(), &results);
#pragma once

#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/driver/candidates.h"
#include "codescan/image/bw_image.h"

namespace linnwader {

class Linnwader {
 public:
  // Appends the results to `out`; images too small for both binarizers (and
  // images without data) give none.
  static void Recognize(const Luminance& luminance, const RecognitionOptions& options,
                        std::vector<Barcode>* out);
  // Runs the selected readers on one binarized image into `candidates`.
  static void RecognizeInternal(BwImage* image, const Luminance& luminance,
                                const RecognitionOptions& options, Candidates* candidates);
  // The four corners of a result, in output order.
  static std::vector<Point> CornerPoints(const Candidate& candidate);
};

// Whether this library was built with every reader (false: QR only).
bool IsFullBuild();

}  // namespace linnwader
