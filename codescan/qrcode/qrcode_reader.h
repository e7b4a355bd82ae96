// codescan/qrcode/qrcode_reader.h
//
// linnwader::QrcodeReader::Decode: the QR reader of one binarized image. It
// finds finder patterns of both colours, tries each triple of one colour as a
// symbol, decodes it and merges every symbol with a non-empty text into the
// candidate list, withdrawing its three patterns from further triples.
#pragma once

#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/driver/candidates.h"
#include "codescan/image/bw_image.h"
#include "codescan/qrcode/detector.h"

namespace linnwader {

class QrcodeReader {
 public:
  static void Decode(const BwImage& image, const RecognitionOptions& options,
                     Candidates* candidates);
  // The triple search over one list of patterns of one colour.
  static void DecodeInternal(const BwImage& image, const RecognitionOptions& options,
                             std::vector<qrcode::FinderPattern>* patterns, bool isDark,
                             Candidates* candidates);
};

}  // namespace linnwader
