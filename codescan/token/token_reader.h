// codescan/token/token_reader.h
//
// linnwader::TokenCodeReader: the token code, a circular symbol with three
// finder patterns and one alignment pattern on a circle around its centre and
// its bits on concentric rings, read from one binarized image.
//  1. Finder patterns of both colours from the QR row scan; every triple of
//     one colour is tried until one decodes.
//  2. TokenDetector: the design space mapped onto the triple (and the
//     alignment pattern found near its expected place), the 24 header bits
//     and 280 body bits sampled at their ring positions.
//  3. TokenDecoder: the header (the body form) and the body corrected by
//     Reed-Solomon over the QR field; the record as a JSON text.
// Positions are in design units: a 1500 x 1500 square, centre (750, 750),
// x to the right, y downwards. Every failure is silent.
//
// Example:
//   TokenCodeReader::Read(image, &candidates);
//   // candidates: {"typeNumber": "1", "entityId": "42", "shortToken": ""}
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/common/bits.h"
#include "codescan/driver/candidates.h"
#include "codescan/image/bw_image.h"
#include "codescan/qrcode/detector.h"

namespace linnwader {

struct TokenPoint {
  int16_t x;
  int16_t y;
};

inline constexpr int32_t kTokenHeaderBits = 24;
inline constexpr int32_t kTokenBodyBits = 280;
inline constexpr int32_t kTokenEcCodewords = 18;
inline constexpr int32_t kTokenShortCodewords = 27;
inline constexpr int32_t kTokenLongCodewords = 35;

// The corner finder pattern, the second finder pattern, the alignment
// pattern and the third finder pattern.
extern const std::array<TokenPoint, 4> kTokenReferencePoints;
// Header bits 0 ... 23 on the circle of radius 320.
extern const std::array<TokenPoint, kTokenHeaderBits> kTokenHeaderPoints;
// Body bits 0 ... 279, ring after ring from the inside out (built on first use).
const std::array<TokenPoint, kTokenBodyBits>& TokenBodyPoints();

// "ABC...Zabc...z0...9": the characters of short tokens.
inline constexpr char kTokenAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct TokenDetectorResult {
  BitArray header;
  BitArray body;
  std::vector<Point> points;  // the reference points in the image
};

class TokenDetector {
 public:
  // False only when no transform onto the triple exists; the sampled bits
  // are not checked.
  static bool Detect(const BwImage& image, const qrcode::FinderPatterns& patterns,
                     TokenDetectorResult* result);
};

class TokenDecoder {
 public:
  // Fills `format`, `variant` and the JSON `rawValue`; false (and nothing
  // set) when a code cannot be corrected or the record is invalid.
  static bool Decode(const BitArray& header, const BitArray& body, Candidate* candidate);
  // Codeword i: bits 8i ... 8i + 7, bit 8i the least significant.
  static std::vector<int32_t> ReadCodewords(const BitArray& bits, int32_t count);
};

class TokenCodeReader {
 public:
  static void Read(const BwImage& image, Candidates* candidates);
  // Tries the triples of one list until one decodes; at most one token per list.
  static void ReadList(const BwImage& image, const std::vector<qrcode::FinderPattern>& list,
                       bool isDark, Candidates* candidates);
};

}  // namespace linnwader
