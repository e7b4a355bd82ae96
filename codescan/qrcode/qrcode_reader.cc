/*
 * Turns a binarized image into QR candidates by trying finder patterns three at a time. Decode
 * collects both colours once, then runs DecodeInternal on the dark list and on the light one, so
 * no triple mixes colours. DecodeInternal shrinks its list as symbols are read, which spares later
 * triples.
 */
#include "codescan/qrcode/qrcode_reader.h"

#include "codescan/qrcode/decoder.h"

namespace linnwader {

void QrcodeReader::Decode(const BwImage& image, const RecognitionOptions& options,
                          Candidates* candidates) {
  if (image.width <= 0 || image.height <= 0) return;
  std::vector<qrcode::FinderPattern> dark, light;
  qrcode::FinderPatternDetector::Detect(image, &dark, &light);
  DecodeInternal(image, options, &dark, true, candidates);
  DecodeInternal(image, options, &light, false, candidates);
}

void QrcodeReader::DecodeInternal(const BwImage& image, const RecognitionOptions& options,
                                  std::vector<qrcode::FinderPattern>* patterns, bool isDark,
                                  Candidates* candidates) {
  std::vector<qrcode::FinderPattern>& list = *patterns;
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      for (size_t k = j + 1; k < list.size(); ++k) {
        qrcode::FinderPatterns triple = qrcode::OrderPatterns(list[i], list[j], list[k]);
        const float ratio = qrcode::PatternDistance(triple.topLeft, triple.topRight) /
                            qrcode::PatternDistance(triple.topLeft, triple.bottomLeft);
        // The two sides may differ by at most a factor of two: 40 against 100 gives 0.4 and is
        // skipped. The negated form also rejects the NaN of 0/0 from coinciding centres.
        if (!(ratio >= 0.5f && ratio <= 2.0f)) continue;
        triple.fourthCorner[0] = triple.topRight.x - triple.topLeft.x + triple.bottomLeft.x;
        triple.fourthCorner[1] = triple.topRight.y - triple.topLeft.y + triple.bottomLeft.y;
        triple.isDark = isDark;
        qrcode::DetectorResult result;
        if (!qrcode::Detector::Detect(image, triple, options.enableQrAlignmentGrid, &result)) {
          continue;
        }
        Candidate candidate;
        qrcode::Decoder::Decode(result.bits, result.dimension, options.encodingsConverter,
                                &candidate);
        // A triple without text keeps its patterns in the list for later triples.
        if (candidate.rawValue.empty()) continue;
        candidate.points = result.points;
        candidates->Merge(std::move(candidate));
        // Highest index first: i < j < k, and each erase shifts the elements behind it.
        list.erase(list.begin() + k);
        list.erase(list.begin() + j);
        list.erase(list.begin() + i);
        // Start the pairs over for the pattern that moved into place i.
        j = i;
        // Leaves only the k loop; the ++j that follows makes j equal i + 1.
        break;
      }
    }
  }
}

}  // namespace linnwader
