#include "codescan/qrcode/qrcode_reader.h"

#include <cmath>

#include "codescan/qrcode/decoder.h"

namespace linnwader {
namespace {

float Distance(const qrcode::FinderPattern& a, const qrcode::FinderPattern& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Puts three patterns in reading orientation: the one opposite the longest
// side is the top-left; the sign of the cross product tells the other two apart.
qrcode::FinderPatterns OrderPatterns(const qrcode::FinderPattern& a,
                                     const qrcode::FinderPattern& b,
                                     const qrcode::FinderPattern& c) {
  const float ab = Distance(a, b), bc = Distance(b, c), ac = Distance(a, c);
  const qrcode::FinderPattern *t, *u, *v;
  if (bc >= ab && bc >= ac) {
    t = &a, u = &b, v = &c;
  } else if (ab >= bc && ab >= ac) {
    t = &c, u = &a, v = &b;
  } else {
    t = &b, u = &a, v = &c;
  }
  const float z = (v->x - t->x) * (u->y - t->y) - (v->y - t->y) * (u->x - t->x);
  qrcode::FinderPatterns patterns;
  patterns.topLeft = *t;
  patterns.bottomLeft = z < 0 ? *v : *u;
  patterns.topRight = z < 0 ? *u : *v;
  return patterns;
}

}  // namespace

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
        qrcode::FinderPatterns triple = OrderPatterns(list[i], list[j], list[k]);
        const float ratio =
            Distance(triple.topLeft, triple.topRight) / Distance(triple.topLeft, triple.bottomLeft);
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
        if (candidate.rawValue.empty()) continue;
        candidate.points = result.points;
        candidates->Merge(std::move(candidate));
        list.erase(list.begin() + k);
        list.erase(list.begin() + j);
        list.erase(list.begin() + i);
        // Start the pairs over for the pattern that moved into place i.
        j = i;
        break;
      }
    }
  }
}

}  // namespace linnwader
