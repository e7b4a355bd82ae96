// PDF417 codewords: correction modulo 929 and decoding of the compaction
// modes, on codeword sequences made by the test's own encoder.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "codescan/pdf417/pdf417_decoder.h"
#include "codescan/testing/iconv_converter.h"
#include "codescan/pdf417/tests/pdf417_codes.h"

namespace linnwader {
namespace {

using testing::AppendErrorCorrection;
using testing::ByteGroup;
using testing::NumericGroup;

// Two trailing codewords stand for the error correction that follows the data.
std::vector<int32_t> WithLength(std::vector<int32_t> data) {
  // The descriptor counts itself but not the two trailing zeros, so it is taken from the size
  // before anything is inserted: {1, 63} becomes {3, 1, 63, 0, 0}.
  data.insert(data.begin(), static_cast<int32_t>(data.size() + 1));
  data.push_back(0);
  data.push_back(0);
  return data;
}

// Joins the parts in order, so a case can mix mode codewords with the packed groups that ByteGroup
// and NumericGroup return.
std::vector<int32_t> Concat(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Encodes random data, damages known and distinct positions, and expects both the exact number of
// repairs and the original sequence back.
TEST(Pdf417ErrorCorrection, CorrectsErrorsAndErasuresUpToCapacity) {
  struct Case {
    int32_t ecLevel, dataCount, errors, erasures;
  };
  // A level gives 2^(ecLevel + 1) error-correction codewords. An error uses up two of them and an
  // erasure one, so each case keeps 2 * errors + erasures within that number. Level 6 with 64
  // errors uses all 128; level 5 with 10 errors and 6 erasures uses 26 of 64.
  const Case cases[] = {
      {0, 10, 1, 0}, {0, 10, 0, 1}, {1, 20, 2, 0}, {1, 20, 1, 1}, {2, 30, 4, 0},
      {3, 40, 5, 3}, {4, 100, 16, 0}, {5, 200, 10, 6}, {6, 300, 64, 0}, {8, 400, 100, 3},
  };
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(417);
  for (const Case& c : cases) {
    for (int round = 0; round < 5; ++round) {
      std::vector<int32_t> data(c.dataCount);
      // Data stays in 0 ... 899; the computed error-correction codewords may be anything up to
      // 928.
      for (int32_t& d : data) d = static_cast<int32_t>(random() % 900);
      const std::vector<int32_t> sent = AppendErrorCorrection(data, c.ecLevel);
      std::vector<int32_t> received = sent;
      std::vector<int32_t> positions(sent.size());
      for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int32_t>(i);
      // Errors take the first shuffled positions and erasures the ones right after, so no position
      // is hit twice. A double hit would make the expected repair count too high.
      std::shuffle(positions.begin(), positions.end(), random);
      std::vector<int32_t> erasures;
      for (int32_t k = 0; k < c.errors; ++k) {
        int32_t& v = received[positions[k]];
        // The shift is 1 ... 928 modulo 929, so the value is sure to change: 928 shifted by 1
        // becomes 0.
        v = (v + 1 + static_cast<int32_t>(random() % 928)) % 929;
      }
      for (int32_t k = 0; k < c.erasures; ++k) {
        const int32_t p = positions[c.errors + k];
        // Where the sent value is already 0 a 1 is stored instead, so that each erasure is a real
        // difference and counts as a repair.
        received[p] = sent[p] == 0 ? 1 : 0;  // an erased cell reads as 0
        erasures.push_back(p);
      }
      const int32_t corrected =
          Pdf417Decoder::CorrectErrors(&received, 1 << (c.ecLevel + 1), erasures);
      // The return value counts repaired errors and erasures together.
      EXPECT_EQ(corrected, c.errors + c.erasures) << "level " << c.ecLevel << " round " << round;
      EXPECT_EQ(received, sent) << "level " << c.ecLevel << " round " << round;
    }
  }
}

// Damages more codewords than numEC / 2, the most that can be corrected without erasures, and
// expects -1 with the input unchanged.
TEST(Pdf417ErrorCorrection, FailsBeyondCapacityAndLeavesTheCodewords) {
  std::mt19937 random(929);
  // An overdamaged sequence can by chance lie within reach of another valid one and be corrected
  // to that. The fewer error-correction codewords there are, the likelier this is, so adding lower
  // levels or changing the seed can make the test fail without a change in the decoder.
  for (int32_t ecLevel : {2, 3, 4, 5}) {
    const int32_t numEC = 1 << (ecLevel + 1);
    // At level 2, with 8 error-correction codewords and room for 4 errors, this gives 5, 6 and 8
    // errors.
    for (int32_t extra : {1, 2, numEC / 2}) {
      std::vector<int32_t> data(60);
      for (int32_t& d : data) d = static_cast<int32_t>(random() % 900);
      std::vector<int32_t> received = AppendErrorCorrection(data, ecLevel);
      std::vector<int32_t> positions(received.size());
      for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int32_t>(i);
      std::shuffle(positions.begin(), positions.end(), random);
      for (int32_t k = 0; k < numEC / 2 + extra; ++k) {
        int32_t& v = received[positions[k]];
        v = (v + 1 + static_cast<int32_t>(random() % 928)) % 929;
      }
      // The copy is taken after the damage: a failed correction must leave the damaged sequence as
      // it was, not restore the sent one.
      const std::vector<int32_t> before = received;
      EXPECT_EQ(Pdf417Decoder::CorrectErrors(&received, numEC, {}), -1)
          << "level " << ecLevel << ", " << numEC / 2 + extra << " errors";
      EXPECT_EQ(received, before);
    }
  }
}

TEST(Pdf417ErrorCorrection, ErrorsThatLeaveTheLocatorConstantAreNoCorrection) {
  // Three errors e(x) = (x - 3^3)(x - 3^4) on the last codewords: the two
  // highest syndromes vanish, the others do not, and the error locator comes
  // out as the constant 1, which locates nothing.
  std::vector<int32_t> received = AppendErrorCorrection({9, 900, 1, 63, 1, 63, 1, 63, 1}, 1);
  // Nine data and four error-correction codewords make n = 13, so the errors land on indices 10 to
  // 12, all of them error correction.
  const size_t n = received.size();
  // The product is x^2 - 108x + 2187, highest power first like the codewords. Modulo 929 that is
  // {1, 821, 329}.
  const int32_t e[3] = {1, (929 - 108) % 929, 27 * 81 % 929};
  for (int k = 0; k < 3; ++k) received[n - 3 + k] = (received[n - 3 + k] + e[k]) % 929;
  const std::vector<int32_t> before = received;
  EXPECT_EQ(Pdf417Decoder::CorrectErrors(&received, 4, {}), -1);
  EXPECT_EQ(received, before);
  Candidate candidate;
  // The data codewords are intact here, yet the sequence must be refused as a whole: a failed
  // correction may not fall through to decoding.
  EXPECT_FALSE(Pdf417Decoder::DecodeCodewords(&received, {}, 1, nullptr, &candidate));
}

// Each input breaks one precondition of CorrectErrors, and the answer must be -1.
TEST(Pdf417ErrorCorrection, RejectsImpossibleInputs) {
  const std::vector<int32_t> sent = AppendErrorCorrection({5, 900, 1, 2}, 1);
  struct Case {
    const char* what;
    std::vector<int32_t> codewords;
    int32_t numEC;
    std::vector<int32_t> erasures;
  };
  // An all-zero sequence has only zero syndromes and would pass as error-free, so nothing but the
  // length can cause the refusal.
  std::vector<int32_t> tooLong(930, 0);
  // A single wrong codeword is within reach of four error-correction codewords, which can repair
  // two. The refusal of 929 here and of -1 below therefore has to come from the range check, not
  // from lack of capacity.
  std::vector<int32_t> outside = sent;
  outside[2] = 929;
  std::vector<int32_t> negative = sent;
  negative[3] = -1;
  const Case cases[] = {
      {"more codewords than the field has elements", tooLong, 4, {}},
      {"fewer codewords than error correction", {1, 2, 3}, 4, {}},
      {"more erasures than error correction", sent, 4, {0, 1, 2, 3, 4}},
      {"a codeword above 928", outside, 4, {}},
      {"a negative codeword", negative, 4, {}},
  };
  for (const Case& c : cases) {
    // CorrectErrors works in place, so it gets a copy of the const case.
    std::vector<int32_t> codewords = c.codewords;
    EXPECT_EQ(Pdf417Decoder::CorrectErrors(&codewords, c.numEC, c.erasures), -1) << c.what;
  }
}

// Shared by the decoding and the rejecting test; the rejecting one leaves text and bytes empty and
// uses only the codewords.
struct StreamCase {
  const char* what;
  std::vector<int32_t> codewords;  // after the length descriptor
  std::string text;
  std::string bytes;  // empty: the same as the text
};

// Runs each stream through DecodeBitStream alone, without error correction, and checks format,
// text and raw bytes.
TEST(Pdf417BitStream, DecodesTheCompactionModes) {
  const std::string seven = "PDF-417";
  const std::string twelve = "Twelve bytes";
  // With the leading 1 these 44 digits make a 45-digit number below 900^15, which fills a whole
  // group of 15 codewords.
  const std::string digits44 = "12345678901234567890123456789012345678901234";
  // A text codeword holds two values, 30 * first + second: 1 is 0, 1 or "AB", and 63 is 2, 3 or
  // "CD". In {27, 56, 89} the pairs are 0, 27 (A, latch to lower), 1, 26 (b, space) and 2, 29 (c,
  // punctuation shift with nothing after it). In the macro cases NumericGroup("00003") packs
  // 100003 into {111, 103}, the two codewords of the segment index, and the 1 after it is the file
  // ID.
  const StreamCase cases[] = {
      {"text from a data codeword", {1, 63}, "ABCD", ""},
      {"latch lower, space, punct shift left open", {27, 56, 89}, "Ab c", ""},
      {"latch mixed", {28, 59}, "A1", ""},
      {"punct shift returns to alpha", {29, 326, 1}, "A! AB", ""},
      {"alpha shift from lower", {810, 811, 89}, "aBc", ""},
      {"mixed to punct latch and back", {28, 25 * 30 + 5, 29 * 30 + 1}, "A\\B", ""},
      {"a text latch mid-stream goes back to alpha", {27, 59, 900, 1}, "AbAB", ""},
      {"byte shift inside text", {1, 913, 0x41, 63}, "ABACD", ""},
      {"byte shift before a text segment", {913, 0x7A, 900, 1}, "zAB", ""},
      {"byte compaction 901 with 7 bytes: a group of five, then one",
       Concat({{901}, ByteGroup(seven.substr(0, 6)), {'7'}}), seven, ""},
      {"byte compaction 924 with 12 bytes",
       Concat({{924}, ByteGroup(twelve.substr(0, 6)), ByteGroup(twelve.substr(6))}), twelve, ""},
      {"byte compaction 924 drops an incomplete group",
       Concat({{924}, ByteGroup(twelve.substr(0, 6)), {1, 2}}), twelve.substr(0, 6), ""},
      {"numeric compaction over 16 codewords: 15, then 1",
       Concat({{902}, NumericGroup(digits44), NumericGroup("23")}), digits44 + "23", ""},
      {"numeric then text", Concat({{902}, NumericGroup("2024"), {900, 1}}), "2024AB", ""},
      {"user-defined and general ECI numbers are skipped", {925, 5, 926, 1, 2, 900, 1}, "AB",
       ""},
      {"macro block followed by data",
       Concat({{928}, NumericGroup("00003"), {1, 922, 900, 63}}),
       "CD", ""},
      {"macro block with optional fields",
       Concat({{928}, NumericGroup("00001"), {1, 923, 0, 5, 6, 922, 7, 900, 63}}), "CD", ""},
  };
  for (const StreamCase& c : cases) {
    Candidate candidate;
    // No converter is passed; the byte values in these cases are all ASCII.
    ASSERT_TRUE(Pdf417Decoder::DecodeBitStream(WithLength(c.codewords), nullptr, &candidate))
        << c.what;
    EXPECT_EQ(candidate.format, kFormatPdf417) << c.what;
    EXPECT_EQ(candidate.rawValue, c.text) << c.what;
    EXPECT_EQ(candidate.rawBytes, c.bytes.empty() ? c.text : c.bytes) << c.what;
  }
}

TEST(Pdf417BitStream, EciChangesByteSegmentsButNotText) {
  testing::IconvConverter converter;
  // 0xC0 0xD0 are U+0420 U+0430 in ISO/IEC 8859-5 (ECI 7), and U+00C0 U+00D0
  // in ISO/IEC 8859-1, the encoding before any ECI. Text characters never
  // change; a byte shifted into text is a character of the current encoding.
  struct Case {
    std::vector<int32_t> codewords;
    std::string text;
  };
  // The literals are split before "AB" because a hex escape takes in every hex digit that follows:
  // "\x90AB" would be read as one oversized character.
  const Case cases[] = {
      {{901, 0xC0, 0xD0, 900, 1, 913, 0xC0}, "\xC3\x80\xC3\x90" "AB" "\xC3\x80"},
      {{927, 7, 901, 0xC0, 0xD0, 900, 1, 913, 0xC0}, "\xD0\xA0\xD0\xB0" "AB" "\xD0\xA0"},
      {{927, 3, 901, 0xC0, 0xD0, 900, 1, 913, 0xC0}, "\xC3\x80\xC3\x90" "AB" "\xC3\x80"},
      {{927, 7, 1, 913, 0xC0, 63}, "AB" "\xD0\xA0" "CD"},
  };
  for (const Case& c : cases) {
    Candidate candidate;
    ASSERT_TRUE(Pdf417Decoder::DecodeBitStream(WithLength(c.codewords), &converter, &candidate));
    EXPECT_EQ(candidate.rawValue, c.text);
  }
  // The ECI changes only the text. The raw bytes of the same stream keep 0xC0 and 0xD0 as they
  // were encoded.
  Candidate candidate;
  ASSERT_TRUE(Pdf417Decoder::DecodeBitStream(WithLength(cases[1].codewords), &converter,
                                             &candidate));
  EXPECT_EQ(candidate.rawBytes, "\xC0\xD0" "AB" "\xC0");
}

TEST(Pdf417BitStream, RejectsMalformedStreams) {
  // In the numeric case {5, 6} is 5 * 900 + 6 = 4506, which does not start with 1. The short macro
  // block has one codeword left where the segment index needs two. {925, 5} is well formed but
  // gives no character, which counts as failure too.
  const StreamCase cases[] = {
      {"922 outside a macro block", {1, 922, 1}, "", ""},
      {"923 outside a macro block", {923, 1}, "", ""},
      {"a numeric group without its leading 1", {902, 5, 6}, "", ""},
      {"a macro block cut short", {928, 1}, "", ""},
      {"a macro optional field with a mode codeword", Concat({{928}, NumericGroup("00001"),
                                                              {1, 923, 0, 900, 1}}),
       "", ""},
      {"no text at all", {925, 5}, "", ""},
  };
  for (const StreamCase& c : cases) {
    Candidate candidate;
    EXPECT_FALSE(Pdf417Decoder::DecodeBitStream(WithLength(c.codewords), nullptr, &candidate))
        << c.what;
  }
  Candidate candidate;
  // These two calls bypass WithLength, which would write a fitting descriptor: here 9 stands
  // before a sequence of only three codewords.
  EXPECT_FALSE(Pdf417Decoder::DecodeBitStream({9, 1, 63}, nullptr, &candidate))
      << "a length descriptor beyond the codewords";
  EXPECT_FALSE(Pdf417Decoder::DecodeBitStream({3, 1, 63}, nullptr, &candidate))
      << "data running to the very end leave no mode codeword";
}

TEST(Pdf417Codewords, NumericGroupToDecimal) {
  std::string digits;
  // The leading 1 preserves the zeros: 1000123 packs into {1, 211, 223}, and unpacking drops the 1
  // again to give "000123".
  const std::vector<int32_t> group = NumericGroup("000123");
  ASSERT_TRUE(Pdf417Decoder::NumericGroupToDecimal(group.data(), static_cast<int32_t>(group.size()),
                                                   &digits));
  EXPECT_EQ(digits, "000123");
  const std::vector<int32_t> fifteen(15, 899);  // 900^15 - 1: 45 digits starting with 2
  EXPECT_FALSE(Pdf417Decoder::NumericGroupToDecimal(fifteen.data(), 15, &digits));
  // A numeric group holds at most 15 codewords.
  const std::vector<int32_t> sixteen(16, 1);
  EXPECT_FALSE(Pdf417Decoder::NumericGroupToDecimal(sixteen.data(), 16, &digits));
}

// Runs the whole path from received codewords to text: checks on the input, correction, the length
// descriptor, then the bit stream.
TEST(Pdf417Codewords, DecodeCodewordsCorrectsAndDecodes) {
  struct Case {
    const char* what;
    std::vector<int32_t> data;  // with the length descriptor
    int32_t ecLevel;
    std::vector<int32_t> damage;  // positions to corrupt
    std::vector<int32_t> erasures;
    bool ok;
    std::string text;
  };
  // At level 2 the four data codewords are followed by eight for correction, so a descriptor of 0
  // is taken as 12 - 8 = 4, and three damaged positions are within the limit of four. Empty data
  // at level 1 leaves four codewords, all of them correction, so the derived count is 0 and
  // nothing can be decoded.
  const Case cases[] = {
      {"clean", {4, 1, 63, 900}, 2, {}, {}, true, "ABCD"},
      {"a length descriptor of 0 is the derived count", {0, 1, 63, 900}, 2, {}, {}, true, "ABCD"},
      {"damaged and corrected", {4, 1, 63, 900}, 2, {0, 2, 5}, {}, true, "ABCD"},
      {"a length descriptor beyond the codewords", {40, 1, 63, 900}, 1, {}, {}, false, ""},
      {"a length descriptor of 0 without room", {}, 1, {}, {}, false, ""},
      {"too many erasures", {4, 1, 63, 900}, 1, {}, {0, 1, 2, 3, 4, 5}, false, ""},
      {"an EC level above 8", {4, 1, 63, 900}, 9, {}, {}, false, ""},
      {"fewer than four codewords", {1}, 0, {}, {}, false, ""},
  };
  for (const Case& c : cases) {
    // The encoder is held at level 8 while DecodeCodewords still gets 9, so that the level itself
    // is what must be refused.
    std::vector<int32_t> codewords = AppendErrorCorrection(c.data, std::min(c.ecLevel, 8));
    for (int32_t p : c.damage) codewords[p] = (codewords[p] + 7) % 929;
    Candidate candidate;
    const bool ok =
        Pdf417Decoder::DecodeCodewords(&codewords, c.erasures, c.ecLevel, nullptr, &candidate);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (ok) {
      EXPECT_EQ(candidate.rawValue, c.text) << c.what;
    }
  }
}

}  // namespace
}  // namespace linnwader
