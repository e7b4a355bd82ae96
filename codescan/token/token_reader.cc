/*
 * Turns finder patterns into token records by trying every triple of one colour: a perspective
 * transform carries fixed design positions into the image, the pixels there become header and body
 * bits, and the corrected codewords become a JSON text. The header is decoded first because its
 * value fixes how many body codewords are read. Detection does not judge the bits it samples, so a
 * wrong triple is normally weeded out by the decoder. The triple loop relies on rawValue staying
 * empty after a failed decode. Bit order is shared knowledge: the position tables and the codeword
 * reader both count from bit 0.
 */
#include "codescan/token/token_reader.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "codescan/image/perspective.h"
#include "codescan/rs/reed_solomon.h"

namespace linnwader {

// All four lie 576 units from the centre, a quarter turn apart. The order is part of the contract:
// BuildTransform pairs them with the image points by index and Detect takes index 2 as the
// alignment pattern.
const std::array<TokenPoint, 4> kTokenReferencePoints = {
    {{750, 1326}, {174, 750}, {750, 174}, {1326, 750}}};

const std::array<TokenPoint, kTokenHeaderBits> kTokenHeaderPoints = {{
    {976, 523}, {927, 483}, {872, 454}, {812, 436}, {750, 429}, {687, 436},
    {627, 454}, {572, 483}, {523, 523}, {484, 572}, {454, 627}, {436, 687},
    {430, 749}, {436, 812}, {454, 872}, {484, 927}, {523, 976}, {572, 1015},
    {627, 1045}, {687, 1063}, {750, 1069}, {812, 1063}, {872, 1045}, {927, 1015},
}};

namespace {

// One ring of body bits: slots of equal angle taken in the order of
// decreasing angle from `first` (degrees, y downwards).
struct BodyRing {
  // Distance from the centre in design units.
  int32_t radius;
  // How many equal angles the full circle is divided into, used or not.
  int32_t slots;
  double first;
  // How many slots carry body bits. It is below `slots` where others share the ring: 8 of 32 at
  // radius 320, where the header has 24, and 44 of 48 at radius 576, where four patterns sit.
  int32_t count;
  bool skipPatterns;  // the ring the patterns sit on: the slots at multiples of 90° are theirs
};

// The counts 8 + 36 + 40 + 44 + 44 + 52 + 56 add up to 280, the size of the point array.
// BuildBodyPoints writes without a bounds check, so the sum must stay equal to kTokenBodyBits.
constexpr BodyRing kBodyRings[] = {
    {320, 32, 45, 8, false},   {384, 36, -45, 36, false}, {448, 40, -45, 40, false},
    {512, 44, -45, 44, false}, {576, 48, -45, 44, true},  {640, 52, -45, 52, false},
    {704, 56, -45, 56, false},
};

std::array<TokenPoint, kTokenBodyBits> BuildBodyPoints() {
  std::array<TokenPoint, kTokenBodyBits> points{};
  size_t n = 0;
  for (const BodyRing& ring : kBodyRings) {
    const double step = 360.0 / ring.slots;
    int32_t taken = 0;
    // The loop ends on bits taken and not on slots passed, because a skipped slot uses up an angle
    // but no bit number.
    for (int32_t slot = 0; taken < ring.count; ++slot) {
      const double degrees = ring.first - slot * step;
      // At radius 576 the step is 7.5°, so slot 6 is at -45 - 45 = -90° and is skipped. The next
      // bit number goes to slot 7 at -97.5°.
      if (ring.skipPatterns && std::fmod(std::fabs(degrees), 90.0) < 1e-9) continue;
      const double theta = degrees * std::numbers::pi / 180;
      points[n++] = {static_cast<int16_t>(std::floor(750 + ring.radius * std::cos(theta))),
                     static_cast<int16_t>(std::floor(750 + ring.radius * std::sin(theta)))};
      ++taken;
    }
  }
  return points;
}

// Float to int truncation that stays defined for any value.
int32_t Truncate(float v) {
  // NaN is the one value unequal to itself. It becomes -1, which Sample treats as outside the
  // image.
  if (!(v == v)) return -1;
  if (v >= 1.0e9f) return 1000000000;
  if (v <= -1.0e9f) return -1000000000;
  // Truncation is towards zero, so -0.4 becomes 0 and still reads the first column.
  return static_cast<int32_t>(v);
}

// The design-space reference points onto the triple, the alignment point on
// (px, py).
bool BuildTransform(const qrcode::FinderPatterns& p, float px, float py,
                    PerspectiveTransform* transform) {
  // The pairs run round the square: corner, second pattern, alignment point, third pattern.
  // Changing the order on one side alone would twist the mapping.
  const auto& r = kTokenReferencePoints;
  return PerspectiveTransform::QuadrilateralToQuadrilateral(
      r[0].x, r[0].y, r[1].x, r[1].y, r[2].x, r[2].y, r[3].x, r[3].y, p.topLeft.x, p.topLeft.y,
      p.topRight.x, p.topRight.y, px, py, p.bottomLeft.x, p.bottomLeft.y, transform);
}

void SetBit(BitArray* bits, int32_t i) {
  bits->words[i / 64] |= uint64_t{1} << (i % 64);
}

bool GetBit(const BitArray& bits, int32_t i) { return (bits.words[i / 64] >> (i % 64)) & 1; }

// Samples the pixels under the points; a point that cannot be mapped ends
// the sampling, one outside the image reads as 0.
template <size_t N>
void Sample(const BwImage& image, const PerspectiveTransform& transform,
            const std::array<TokenPoint, N>& points, bool isDark, BitArray* bits) {
  // The full size is set before sampling. If a point cannot be mapped, the rest stay 0 and are
  // left to error correction.
  bits->size = static_cast<int32_t>(N);
  bits->words.assign((N + 63) / 64, 0);
  // In a light symbol a set bit is a light pixel, so the value compared with is 0.
  const int dark = isDark ? 1 : 0;
  for (size_t i = 0; i < N; ++i) {
    float x, y;
    if (!transform.TransformPoint(points[i].x, points[i].y, &x, &y)) return;
    const int32_t ix = Truncate(x), iy = Truncate(y);
    if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height) continue;
    if (image.GetPixel(ix, iy) == dark) SetBit(bits, static_cast<int32_t>(i));
  }
}

bool Correct(int32_t twoS, std::vector<int32_t>* codewords) {
  // Repairs up to twoS / 2 wrong codewords in place, so callers must read the values only after
  // this has returned true.
  const ReedSolomonDecoder decoder(&GF::QRCodeField());
  return decoder.Decode(twoS, codewords);
}

// The decimal digits of an unsigned number of `bytes` (most significant first).
std::string Decimal(std::vector<uint8_t> bytes) {
  // Long division by 10 over the whole number, one digit per pass from the right. For bytes 1, 0
  // (256) the passes leave 25, 2 and 0 with remainders 6, 5 and 2, giving "256". A zero number
  // still takes one pass and gives "0".
  std::string digits;
  bool zero = false;
  while (!zero) {
    uint32_t remainder = 0;
    zero = true;
    for (uint8_t& b : bytes) {
      const uint32_t value = remainder * 256 + b;
      // The remainder is at most 9, so value is at most 2559 and the quotient at most 255, which
      // fits the byte.
      b = static_cast<uint8_t>(value / 10);
      remainder = value % 10;
      if (b != 0) zero = false;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  }
  return digits;
}

}  // namespace

const std::array<TokenPoint, kTokenBodyBits>& TokenBodyPoints() {
  static const std::array<TokenPoint, kTokenBodyBits> points = BuildBodyPoints();
  return points;
}

// --- Detector -----------------------------------------------------------------------

bool TokenDetector::Detect(const BwImage& image, const qrcode::FinderPatterns& p,
                           TokenDetectorResult* result) {
  const float moduleSize = (qrcode::Detector::CalculateModuleSizeOneWay(image, p.topLeft, p.topRight) +
                            qrcode::Detector::CalculateModuleSizeOneWay(image, p.topLeft, p.bottomLeft)) /
                           2;
  PerspectiveTransform transform;
  // Without the alignment pattern the fourth corner is guessed by completing the parallelogram.
  // That is exact for a turned or sheared symbol and a little off under perspective.
  if (!BuildTransform(p, p.topRight.x - p.topLeft.x + p.bottomLeft.x,
                      p.topRight.y - p.topLeft.y + p.bottomLeft.y, &transform)) {
    return false;
  }
  const TokenPoint& alignment = kTokenReferencePoints[2];
  // The search window grows from 4 to 10 modules either side of the guess and stops at the first
  // hit, so a near match wins over a distant one.
  for (const int radius : {4, 6, 8, 10}) {
    float ax, ay;
    if (!transform.TransformPoint(alignment.x, alignment.y, &ax, &ay)) break;
    const int32_t x = Truncate(ax), y = Truncate(ay);
    const int32_t h = Truncate(moduleSize * radius);
    auto clamp = [](int64_t v, int32_t high) {
      return static_cast<int32_t>(v < 0 ? 0 : v > high ? high : v);
    };
    const int32_t left = clamp(int64_t{x} - h, image.width - 1);
    const int32_t right = clamp(int64_t{x} + h, image.width - 1);
    const int32_t top = clamp(int64_t{y} - h, image.height - 1);
    const int32_t bottom = clamp(int64_t{y} + h, image.height - 1);
    // A module size that is not a number skips every radius.
    if (!(right - left >= 3 * moduleSize) || !(bottom - top >= 3 * moduleSize)) continue;
    qrcode::AlignmentPattern found;
    if (qrcode::AlignmentPatternDetector::Detect(image, left, top, right - left, bottom - top,
                                                 p.isDark ? 1 : 0, &found, moduleSize)) {
      PerspectiveTransform refined;
      // If the found point gives no usable transform, the parallelogram estimate stays in force
      // and the search still ends.
      if (BuildTransform(p, found.x, found.y, &refined)) transform = refined;
      break;
    }
  }
  Sample(image, transform, kTokenHeaderPoints, p.isDark, &result->header);
  Sample(image, transform, TokenBodyPoints(), p.isDark, &result->body);
  result->points.clear();
  for (const TokenPoint& r : kTokenReferencePoints) {
    Point q{0, 0};
    transform.TransformPoint(r.x, r.y, &q.x, &q.y);
    result->points.push_back(q);
  }
  return true;
}

// --- Decoder ------------------------------------------------------------------------

std::vector<int32_t> TokenDecoder::ReadCodewords(const BitArray& bits, int32_t count) {
  // Bits missing beyond `size` read as 0. With bits 0 and 3 set the first codeword is 1 + 8 = 9.
  std::vector<int32_t> codewords(count, 0);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t b = 0; b < 8 && 8 * i + b < bits.size; ++b) {
      if (GetBit(bits, 8 * i + b)) codewords[i] |= 1 << b;
    }
  }
  return codewords;
}

bool TokenDecoder::Decode(const BitArray& header, const BitArray& body, Candidate* candidate) {
  if (header.size < kTokenHeaderBits ||
      header.words.size() * 64 < static_cast<size_t>(header.size)) {
    return false;
  }
  // The second test guards against a size that claims more bits than the words hold. The odd bits
  // are then flipped on a copy, which is 0xAA in each codeword, so a sampled 0xAA stands for 0.
  BitArray inverted = header;
  for (int32_t i = 1; i < kTokenHeaderBits; i += 2) inverted.words[i / 64] ^= uint64_t{1} << (i % 64);
  std::vector<int32_t> head = ReadCodewords(inverted, 3);
  if (!Correct(2, &head)) return false;
  const int32_t form = head[0];
  if (form != 0 && form != 1) return false;
  // The short form is 9 data codewords plus 18 for correction, the long form 17 plus 18. That
  // needs 216 or 280 body bits.
  const int32_t count = form == 0 ? kTokenShortCodewords : kTokenLongCodewords;
  // Every body bit used must be present.
  if (body.size < 8 * count || body.words.size() * 64 < static_cast<size_t>(body.size)) {
    return false;
  }
  std::vector<int32_t> words = ReadCodewords(body, count);
  if (!Correct(kTokenEcCodewords, &words)) return false;

  std::string type, entity, token;
  if (form == 0) {
    uint64_t v = 0;
    // The first codeword is the most significant byte, the opposite of the long form below.
    for (int i = 0; i < 8; ++i) v = v << 8 | static_cast<uint64_t>(words[i]);
    if (v == 0) return false;
    const int32_t n = words[8];
    type = std::to_string(n);
    if (n == 4) {
      // The top four bits are the length and the other 60 hold ten digits of six bits. Digit 0 is
      // at shift 54 and digit 9 at shift 0, so a length above 10 would make the shift negative.
      const uint64_t length = v >> 60;
      if (length < 1 || length > 10) return false;
      for (uint64_t d = 0; d < length; ++d) {
        const uint64_t digit = (v >> (54 - 6 * d)) & 63;
        // 62 and 63 have no character.
        if (digit >= 62) return false;
        token.push_back(kTokenAlphabet[digit]);
      }
      entity.push_back('0');
    } else {
      entity = std::to_string(static_cast<int64_t>(v));
    }
  } else {
    std::vector<uint8_t> w;
    // Codeword 15 is the most significant byte, so the order is reversed for Decimal.
    for (int i = 15; i >= 0; --i) w.push_back(static_cast<uint8_t>(words[i]));
    entity = Decimal(std::move(w));
    type = std::to_string(words[16]);
  }
  // The candidate is first written here, after the last check that can fail. The text needs no
  // escaping, as its values hold only digits, a minus sign and alphabet characters.
  candidate->format = kFormatTokenCode;
  candidate->variant = 0;
  std::string json = "{\"typeNumber\": \"";
  json.append(type).append("\", \"entityId\": \"").append(entity);
  json.append("\", \"shortToken\": \"").append(token).append("\"}");
  candidate->rawValue = std::move(json);
  return true;
}

// --- Reader -------------------------------------------------------------------------

void TokenCodeReader::ReadList(const BwImage& image, const std::vector<qrcode::FinderPattern>& list,
                               bool isDark, Candidates* candidates) {
  // With i < j < k each set of three is tried once. OrderPatterns assigns the roles, so the order
  // in the list does not decide which pattern is the corner.
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      for (size_t k = j + 1; k < list.size(); ++k) {
        qrcode::FinderPatterns triple = qrcode::OrderPatterns(list[i], list[j], list[k]);
        triple.isDark = isDark;
        TokenDetectorResult result;
        if (!TokenDetector::Detect(image, triple, &result)) continue;
        Candidate candidate;
        // The result is ignored because an empty rawValue says the same, and the candidate is new
        // for every triple, so nothing carries over.
        TokenDecoder::Decode(result.header, result.body, &candidate);
        if (candidate.rawValue.empty()) continue;
        candidate.points = std::move(result.points);
        candidates->Merge(std::move(candidate));
        return;
      }
    }
  }
}

void TokenCodeReader::Read(const BwImage& image, Candidates* candidates) {
  if (image.width <= 0 || image.height <= 0) return;
  std::vector<qrcode::FinderPattern> dark, light;
  qrcode::FinderPatternDetector::Detect(image, &dark, &light);
  // The two colours are searched independently, so one image can yield a dark and a light token
  // before the final filter.
  if (dark.size() >= 3) ReadList(image, dark, true, candidates);
  if (light.size() >= 3) ReadList(image, light, false, candidates);
  candidates->FilterSameFormat();
}

}  // namespace linnwader
