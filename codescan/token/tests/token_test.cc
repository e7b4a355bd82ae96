// The token code reader: its ring tables, the decoder on bit arrays built
// here, and symbols drawn by the test renderer, turned, warped and damaged,
// read through the driver.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"
#include "codescan/image/binarizer.h"
#include "codescan/testing/recognition.h"
#include "codescan/testing/test_images.h"
#include "codescan/testing/token_renderer.h"
#include "codescan/token/token_reader.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

using testing::GrayImage;
using testing::LongTokenCodewords;
using testing::RenderToken;
using testing::ShortTokenCodewords;
using testing::ShortTokenValue;
using systest::TempDir;
using testing::TokenBits;
using testing::TokenBitsFrom;
using testing::TokenHeaderCodewords;
using testing::Transformed;
using testing::Texts;

// Builds the text in the decoder's own layout, with the same key order and single spaces, because
// the tests compare rawValue as a plain string. Nothing is escaped, so arguments have to be
// digits, a minus sign or token characters.
std::string Json(const std::string& type, const std::string& entity, const std::string& token) {
  return "{\"typeNumber\": \"" + type + "\", \"entityId\": \"" + entity +
         "\", \"shortToken\": \"" + token + "\"}";
}

// Header value 0 picks the short body form. v goes in as 64 raw bits, which the decoder later
// reads as a signed number, or as characters when type is 4.
TokenBits ShortToken(uint64_t v, uint8_t type) {
  return TokenBitsFrom(TokenHeaderCodewords(0), ShortTokenCodewords(v, type));
}

// Header value 1 picks the long form. w holds the 16 bytes of the number with the least
// significant byte first.
TokenBits LongToken(const std::vector<uint8_t>& w, uint8_t type) {
  return TokenBitsFrom(TokenHeaderCodewords(1), LongTokenCodewords(w, type));
}

// By default only the token format is asked for, so the checks on the number of results count
// tokens.
std::vector<Barcode> Recognize(const GrayImage& image, int32_t formats = kFormatTokenCode) {
  return testing::RecognizeImage(image, formats);
}

// --- Tables -------------------------------------------------------------------------

TEST(TokenTables, RingPositions) {
  // The header ring: radius 320 from -45° in steps of -11.25°, within a unit
  // of the rounded-down position.
  for (int i = 0; i < kTokenHeaderBits; ++i) {
    // Bit 0 is at -45°: x = 750 + 226.3 and y = 750 - 226.3, rounded down to (976, 523). The 24
    // steps cover 270° and leave the other 8 slots of this circle to the body.
    const double theta = (-45 - 11.25 * i) * std::numbers::pi / 180;
    EXPECT_NEAR(kTokenHeaderPoints[i].x, std::floor(750 + 320 * std::cos(theta)), 1) << i;
    EXPECT_NEAR(kTokenHeaderPoints[i].y, std::floor(750 + 320 * std::sin(theta)), 1) << i;
  }
  // The chosen bits sit at ring starts and at a gap. Bits 0, 8, 44 and 128 each open a ring, 133
  // and 134 lie at -82.5° and -97.5° on either side of the pattern at -90°, and 279 is the last
  // bit of the outermost ring.
  const struct {
    int bit, x, y;
  } body[] = {{0, 976, 976},   {8, 1021, 478}, {44, 1066, 433},  {128, 1157, 342},
              {133, 825, 178}, {134, 674, 178}, {279, 1300, 310}};
  for (const auto& b : body) {
    EXPECT_NEAR(TokenBodyPoints()[b.bit].x, b.x, 1) << b.bit;
    EXPECT_NEAR(TokenBodyPoints()[b.bit].y, b.y, 1) << b.bit;
  }
  // No body bit lands on a pattern or another bit.
  for (int i = 0; i < kTokenBodyBits; ++i) {
    // Distances are between centres in design units. The spacing has to stay clear of the limits
    // in every direction, or one sampled position could read its neighbour's mark.
    const TokenPoint p = TokenBodyPoints()[i];
    for (const TokenPoint& r : kTokenReferencePoints) {
      EXPECT_GT(std::hypot(p.x - r.x, p.y - r.y), 60) << i;
    }
    // Stopping at i compares each pair of body bits once and leaves out a bit's zero distance to
    // itself.
    for (int j = 0; j < i; ++j) {
      const TokenPoint q = TokenBodyPoints()[j];
      EXPECT_GT(std::hypot(p.x - q.x, p.y - q.y), 50) << i << " " << j;
    }
    for (const TokenPoint& h : kTokenHeaderPoints) {
      EXPECT_GT(std::hypot(p.x - h.x, p.y - h.y), 50) << i;
    }
  }
}

// --- Decoder ------------------------------------------------------------------------

struct DecodeCase {
  const char* what;
  TokenBits bits;
  bool ok;
  std::string json;
};

TEST(TokenDecoder, RecordsAndRejects) {
  // Length 3 with five digits given: 0, 1 and 2 give A, B and C, while the two trailing 61s (the
  // character 9) must not show in the result.
  const uint64_t abc = ShortTokenValue({0, 1, 2, 61, 61}, 3);
  std::vector<uint8_t> w(16, 0);
  w[0] = 0x01;
  w[15] = 0x80;  // 2^127 + 1
  // The header decodes to form 2, so the rejection has to come from the check on the form and not
  // from error correction.
  TokenBits headerForm2 = TokenBitsFrom(TokenHeaderCodewords(2), ShortTokenCodewords(7, 1));
  // The top-bit case expects -2 because 0xFFFFFFFFFFFFFFFE is printed as a signed 64-bit number.
  // Digit 63 is refused only inside the length: after "B" with length 1 it is not looked at. Zero
  // is refused in the short form but is a valid number in the long one.
  const std::vector<DecodeCase> cases = {
      {"short", ShortToken(123456789, 1), true, Json("1", "123456789", "")},
      {"short, top bit set", ShortToken(0xFFFFFFFFFFFFFFFEull, 9), true, Json("9", "-2", "")},
      {"short, type 4, length 3", ShortToken(abc, 4), true, Json("4", "0", "ABC")},
      {"short, type 4, length 10",
       ShortToken(ShortTokenValue({26, 27, 52, 53, 61, 0, 1, 2, 3, 4}, 10), 4), true,
       Json("4", "0", "ab019ABCDE")},
      {"short, type 4, length 0", ShortToken(ShortTokenValue({1, 2}, 0) | 1, 4), false, ""},
      {"short, type 4, length 11", ShortToken(ShortTokenValue({1, 2}, 11), 4), false, ""},
      {"short, type 4, digit 62", ShortToken(ShortTokenValue({1, 62}, 2), 4), false, ""},
      {"short, type 4, digit 63 past the length", ShortToken(ShortTokenValue({1, 63}, 1), 4),
       true, Json("4", "0", "B")},
      {"short, V = 0", ShortToken(0, 1), false, ""},
      {"short, V = 0 with type 4", ShortToken(0, 4), false, ""},
      {"long", LongToken(w, 200), true, Json("200", "170141183460469231731687303715884105729", "")},
      {"long, W = 0", LongToken(std::vector<uint8_t>(16, 0), 0), true, Json("0", "0", "")},
      {"long, W at its largest", LongToken(std::vector<uint8_t>(16, 0xFF), 255), true,
       Json("255", "340282366920938463463374607431768211455", "")},
      {"header form 2", headerForm2, false, ""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Candidate candidate;
    EXPECT_EQ(TokenDecoder::Decode(c.bits.header, c.bits.body, &candidate), c.ok);
    // This is checked for failures as well: a rejected record must leave rawValue empty, which is
    // how the reader tells that a triple failed.
    EXPECT_EQ(candidate.rawValue, c.json);
    if (c.ok) {
      EXPECT_EQ(candidate.format, kFormatTokenCode);
      EXPECT_EQ(candidate.variant, 0);
      EXPECT_TRUE(candidate.rawBytes.empty());
    }
  }
}

// Two correction codewords in the header repair one wrong codeword, and 18 in the body repair
// nine. The failing rows go exactly one past each limit while the other part is left intact.
TEST(TokenDecoder, CorrectsUpToItsCapacityAndNoFurther) {
  // Damage: `header` header codewords and `body` body codewords replaced.
  const struct {
    int form, header, body;
    bool ok;
  } cases[] = {{0, 1, 9, true}, {1, 1, 9, true}, {0, 2, 0, false}, {0, 0, 10, false},
               {1, 0, 10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.form) + " " + std::to_string(c.header) + " " +
                 std::to_string(c.body));
    std::vector<int32_t> header = TokenHeaderCodewords(c.form);
    // Sixteen bytes of 7 are the number 0x0707...07, the long decimal expected further down.
    std::vector<int32_t> body = c.form == 0 ? ShortTokenCodewords(42, 3)
                                            : LongTokenCodewords(std::vector<uint8_t>(16, 7), 3);
    // XOR with a nonzero mask changes a codeword whatever it held, so the number of errors is
    // exactly the number asked for.
    for (int i = 0; i < c.header; ++i) header[i] ^= 0x5A;
    // Every second codeword is hit. Ten errors reach index 18, which is inside both the 27 and the
    // 35 codeword bodies.
    for (int i = 0; i < c.body; ++i) body[2 * i] ^= 0xA5;
    const TokenBits bits = TokenBitsFrom(header, body);
    Candidate candidate;
    EXPECT_EQ(TokenDecoder::Decode(bits.header, bits.body, &candidate), c.ok);
    if (c.ok) {
      EXPECT_EQ(candidate.rawValue,
                c.form == 0 ? Json("3", "42", "") : Json("3", "9341084582143408800955381380479911687", ""));
    }
  }
}

// Only `size` is changed here and the stored words stay as they were, so the length checks are
// tested and not the contents.
TEST(TokenDecoder, ShortArraysFail) {
  TokenBits bits = ShortToken(5, 1);
  Candidate candidate;
  BitArray header = bits.header;
  header.size = 23;
  EXPECT_FALSE(TokenDecoder::Decode(header, bits.body, &candidate));
  BitArray body = bits.body;
  body.size = 215;
  EXPECT_FALSE(TokenDecoder::Decode(bits.header, body, &candidate));
  // The short form needs only 216 body bits.
  body.size = 216;
  EXPECT_TRUE(TokenDecoder::Decode(bits.header, body, &candidate));
  // A size larger than the words held.
  body.size = 1000;
  EXPECT_FALSE(TokenDecoder::Decode(bits.header, body, &candidate));
}

// --- Images -------------------------------------------------------------------------

TEST(TokenImage, ReadsBothFormsWithTheirPoints) {
  // At 600 pixels for 1500 units one unit is 0.4 pixels.
  const GrayImage image = RenderToken(ShortToken(987654321, 2), 600);
  std::vector<Barcode> results = Recognize(image);
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].format, kFormatTokenCode);
  EXPECT_EQ(results[0].rawValue, Json("2", "987654321", ""));
  EXPECT_TRUE(results[0].rawBytes.empty());
  // The reference points (the patterns' centres) as the corners: top-left,
  // top-right, bottom-right, bottom-left of the image.
  ASSERT_EQ(results[0].cornerPoints.size(), 4u);
  // With a margin of 30 pixels the centre is at 330 and the patterns are 230.4 pixels from it, so
  // the left one is expected at (99.6, 330) and the top one at (330, 99.6).
  const float c = 30 + 750 * 0.4f, r = 576 * 0.4f;
  const Point expected[] = {{c - r, c}, {c, c - r}, {c + r, c}, {c, c + r}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(results[0].cornerPoints[i].x, expected[i].x, 1.5) << i;
    EXPECT_NEAR(results[0].cornerPoints[i].y, expected[i].y, 1.5) << i;
  }

  // Byte 1 is the least significant and 16 the most, so the expected decimal is 0x100F0E...0201.
  results = Recognize(RenderToken(LongToken({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 77), 450));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, Json("77", "21345817372864405881847059188222722561", ""));

  // Digits 19, 14 and 10 index T, O and K in the alphabet.
  results = Recognize(RenderToken(ShortToken(ShortTokenValue({19, 14, 10}, 3), 4), 900));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, Json("4", "0", "TOK"));
}

TEST(TokenImage, OnlyItsOwnFormatBitRunsIt) {
  const GrayImage image = RenderToken(ShortToken(31337, 1), 600);
  EXPECT_TRUE(Recognize(image, 0).empty());
  EXPECT_TRUE(Recognize(image, kFormatQrCode).empty());
  // Asking for QR codes too must not turn the finder patterns, which both formats share, into a
  // second result.
  EXPECT_EQ(Recognize(image, kFormatTokenCode | kFormatQrCode).size(), 1u);
}

TEST(TokenImage, ReadsLightOnDark) {
  // The last argument swaps the colours, so the patterns arrive in the light list and a light
  // pixel has to count as a set bit.
  const std::vector<Barcode> results = Recognize(RenderToken(ShortToken(555, 6), 600, 30, true));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, Json("6", "555", ""));
}

TEST(TokenImage, ReadsTurnedAndWarpedSymbols) {
  TempDir dir("codescan_token");
  const GrayImage image = RenderToken(LongToken(std::vector<uint8_t>(16, 0x11), 12), 600);
  const std::string json = Json("12", "22685491128062564230891640495451214097", "");
  // The picture is 660 pixels wide, 600 plus two margins of 30, hence the corners at 659. The
  // perspective case moves three corners and keeps the bottom right one, so the alignment pattern
  // is no longer where a parallelogram would put it.
  for (const char* operations :
       {"-rotate 90", "-rotate 180", "-rotate 30", "-rotate -70", "-resize 140%x100%",
        "-virtual-pixel white -distort Perspective '0,0 20,10 659,0 640,0 659,659 659,659 0,659 "
        "0,620'"}) {
    SCOPED_TRACE(operations);
    const std::vector<Barcode> results =
        Recognize(Transformed(image, dir, std::string("-background white ") + operations));
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawValue, json);
  }
}

TEST(TokenImage, CorrectsDamagedCodewordsDrawnInTheSymbol) {
  std::vector<int32_t> header = TokenHeaderCodewords(0);
  std::vector<int32_t> body = ShortTokenCodewords(2024, 5);
  // One header codeword and body codewords 2, 4 ... 18 are damaged, the most that can be repaired
  // in both parts at once.
  header[2] ^= 0xFF;
  for (int i = 0; i < 9; ++i) body[2 + 2 * i] ^= 0x3C;
  std::vector<Barcode> results = Recognize(RenderToken(TokenBitsFrom(header, body), 600));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, Json("5", "2024", ""));
  // Index 26 is the last short codeword and was still intact, so flipping a single bit makes it a
  // tenth error.
  body[26] ^= 1;  // a tenth
  EXPECT_TRUE(Recognize(RenderToken(TokenBitsFrom(header, body), 600)).empty());
}

TEST(TokenImage, TriesTriplesUntilOneDecodes) {
  // A fourth finder pattern above the symbol comes first in the list, so the
  // first triples tried hold it and fail.
  GrayImage image = RenderToken(ShortToken(77, 8), 600, 120);
  testing::DrawFinderPattern(&image, 120 + 150, 50, 12 * 0.4f);
  // The driver's steps are repeated by hand so that the pattern list itself can be checked before
  // it is given to ReadList.
  BwImage bw;
  ASSERT_TRUE(LocalBlockBinarizer::Binarize(image.luminance(), &bw));
  bw.BuildRleImage();
  std::vector<qrcode::FinderPattern> dark, light;
  qrcode::FinderPatternDetector::Detect(bw, &dark, &light);
  ASSERT_EQ(dark.size(), 4u);
  EXPECT_NEAR(dark[0].y, 50, 2);
  Candidates candidates;
  // With the decoy at index 0 the order is (0,1,2), (0,1,3), (0,2,3), (1,2,3), so the first three
  // attempts must fail without adding a candidate and the fourth succeeds.
  TokenCodeReader::ReadList(bw, dark, true, &candidates);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates.list()[0].rawValue, Json("8", "77", ""));
  // The decoy's triples fail in either colour's list.
  Candidates none;
  // Three patterns make a single triple, so nothing is left to try once it fails.
  TokenCodeReader::ReadList(bw, {dark[0], dark[1], dark[2]}, true, &none);
  EXPECT_TRUE(none.empty());

  const std::vector<Barcode> results = Recognize(image);
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, Json("8", "77", ""));
}

}  // namespace
}  // namespace linnwader
