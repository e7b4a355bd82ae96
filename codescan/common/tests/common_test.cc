// Records, bit fields, character sets and string helpers.
#include <gtest/gtest.h>

#include "codescan/common/barcode.h"
#include "codescan/common/bits.h"
#include "codescan/common/encodings.h"
#include "codescan/common/strings.h"
#include "codescan/driver/candidates.h"

namespace linnwader {
namespace {

// The defaults are compared with plain numbers, so renumbering a constant fails here as well as
// changing a default.
TEST(Records, AnUnparsedBarcodeHasTheDocumentedDefaults) {
  Barcode b;
  EXPECT_EQ(b.format, 32);
  EXPECT_EQ(b.valueFormat, 7);
  EXPECT_TRUE(b.rawValue.empty() && b.rawBytes.empty() && b.displayValue.empty());
  EXPECT_TRUE(b.cornerPoints.empty());
  EXPECT_EQ(b.wifi.encryptionType, 1);
  EXPECT_FALSE(b.wifi.isHidden);
  // Zero is a real hour, minute and second, so an unset part has to be told apart by -1.
  for (const CalendarDateTime* t : {&b.calendarEvent.start, &b.calendarEvent.end}) {
    EXPECT_EQ(t->year, -1);
    EXPECT_EQ(t->month, -1);
    EXPECT_EQ(t->day, -1);
    EXPECT_EQ(t->hours, -1);
    EXPECT_EQ(t->minutes, -1);
    EXPECT_EQ(t->seconds, -1);
    EXPECT_FALSE(t->isUtc);
  }
  RecognitionOptions o;
  EXPECT_EQ(o.barcodeFormats, 0);
  EXPECT_EQ(o.binarizerOptions, 3);
  EXPECT_EQ(o.encodingsConverter, nullptr);
  EXPECT_EQ(o.onedRecognitionOptions.itfMinCodeLength, 6);
  EXPECT_EQ(o.onedRecognitionOptions.ean8MinConsistentLines, 3);
}

// Each field gets a value other than its default before Reset(), so a field that Reset() skipped
// would show. rawBytes is the one that must survive.
TEST(Records, CandidateResetKeepsOnlyTheRawBytes) {
  Candidate c;
  EXPECT_EQ(c.format, 256);
  EXPECT_EQ(c.lineCount, -1);
  c.format = 16;
  c.rawBytes = "bytes";
  c.rawValue = "text";
  c.points.push_back({1, 2});
  c.lineCount = 4;
  c.aux = 7;
  c.variant = 9;
  c.Reset();
  EXPECT_EQ(c.format, 256);
  EXPECT_EQ(c.rawBytes, "bytes");
  EXPECT_TRUE(c.rawValue.empty());
  EXPECT_TRUE(c.points.empty());
  EXPECT_EQ(c.lineCount, -1);
  EXPECT_EQ(c.aux, 0);
  EXPECT_EQ(c.variant, 0);
}

TEST(Bits, CountDifferenceAndReverse) {
  EXPECT_EQ(bit_count(0), 0);
  EXPECT_EQ(bit_count(0xFFFFFFFFu), 32);
  // The XOR of the two arguments is 0x101, which has two bits set, whatever the first argument is.
  EXPECT_EQ(bit_difference(0x5412, 0x5412 ^ 0x101), 2);
  EXPECT_EQ(bit_reverse_15(1), 16384);
  EXPECT_EQ(bit_reverse_15(32768), 0);
  EXPECT_EQ(bit_reverse_15(0x7FFF), 0x7FFF);
  // Bits 0 and 1 move to 14 and 13: 0x4000 + 0x2000 = 0x6000.
  EXPECT_EQ(bit_reverse_15(0x0003), 0x6000);
}

TEST(Bits, BitSourceReadsMostSignificantFirstAndStopsAtTheEnd) {
  const std::vector<uint8_t> bytes = {0xA5, 0x0F};
  BitSource s(bytes);
  EXPECT_EQ(s.Read(4), 0xA);
  // This read crosses a byte boundary: the low half of A5 gives 5 and the high half of 0F gives 0.
  EXPECT_EQ(s.Read(8), 0x50);
  EXPECT_EQ(s.Read(4), 0xF);
  // Using up the bits exactly leaves 0, which a decoder's test for a negative count accepts.
  EXPECT_EQ(s.bitsLeft(), 0);

  const std::vector<uint8_t> all = {0x12, 0x34, 0x56, 0x78, 0x9A};
  BitSource wide(all);
  EXPECT_EQ(wide.Read(4), 1);
  // Starting at bit 4, 32 bits end inside the fifth byte, so the read has to gather from five
  // bytes.
  EXPECT_EQ(static_cast<uint32_t>(wide.Read(32)), 0x23456789u);
  EXPECT_EQ(wide.Read(4), 0xA);

  BitSource past(bytes);
  past.Read(3);
  // 3 + 13 uses all 16 bits, so the next one-bit read is short by exactly one.
  past.Read(13);
  EXPECT_EQ(past.Read(1), 0);
  EXPECT_EQ(past.bitsLeft(), -1);
  EXPECT_EQ(past.Read(0), 0);
  EXPECT_EQ(past.bitsLeft(), -1);
}

TEST(Bits, BitSourceReadAcrossTheEndReturnsZeroAndEveryLaterReadToo) {
  const std::vector<uint8_t> bytes = {0xA5, 0x0F};
  BitSource s(bytes);
  EXPECT_EQ(s.Read(12), 0xA50);
  // Four bits (0xF) are left: a read of eight returns none of them.
  EXPECT_EQ(s.Read(8), 0);
  // Four bits were left and eight were asked for: 4 - 8 = -4. The offsets still point at bit 12,
  // which is byte 1, bit 4.
  EXPECT_EQ(s.bitsLeft(), -4);
  EXPECT_EQ(s.byteOffset(), 1);
  EXPECT_EQ(s.bitOffset(), 4);
  // The four bits stay unread: bitsLeft() never climbs back to 0 or above.
  EXPECT_EQ(s.Read(4), 0);
  // The failed read of four is charged too, taking -4 to -8, although four bits were never
  // delivered.
  EXPECT_EQ(s.bitsLeft(), -8);
  EXPECT_EQ(s.Read(0), 0);
  EXPECT_EQ(s.bitsLeft(), -8);
}

TEST(Bits, BitArrayReadsFromTheLowBitUpward) {
  BitArray bits;
  // Bits 0, 1, 3, 63 and 64 are set. The low four do not read the same both ways, so a reversed
  // bit order would give 1011 instead of 1101.
  bits.words = {0b1011ull | (1ull << 63), 0b1};
  bits.size = 70;
  int position = 0;
  int32_t value = 0;
  ASSERT_TRUE(ReadBitArrayBits(bits, 4, &position, &value));
  EXPECT_EQ(value, 0b1101);  // bits 0..3 = 1,1,0,1
  EXPECT_EQ(position, 4);
  position = 63;
  ASSERT_TRUE(ReadBitArrayBits(bits, 2, &position, &value));
  EXPECT_EQ(value, 0b11);  // across the word boundary
  // 68 + 3 is 71, past the size of 70. The second word has room for more bits, so it is size that
  // sets the limit, not the number of words.
  position = 68;
  EXPECT_FALSE(ReadBitArrayBits(bits, 3, &position, &value));
  EXPECT_EQ(position, 68);
}

// The ill-formed rows each break one rule of the scanner: a bad lead byte, a second byte outside
// its narrowed range, or a missing continuation. The text with a NUL is built with its length,
// since a plain literal would end at the NUL.
TEST(Encodings, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\x80", false},          // overlong NUL
      {"\xE0\x80\x80", false},      // overlong after E0
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xC3", false},
      {"\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Encodings::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Encodings, GuessingTheCharacterSet) {
  EXPECT_EQ(Encodings::GuessEncoding("plain"), 14);
  EXPECT_EQ(Encodings::GuessEncoding("\x82\xA0"), 15);
  // E9 starts a three-byte UTF-8 character that never comes, and it lies outside 127...159, so the
  // guess stops at ISO 8859-1 before Shift JIS is tried.
  EXPECT_EQ(Encodings::GuessEncoding("\xE9"), 1);
  // 80 lies within 127...159, which rules out ISO 8859-1, and the Shift JIS scan rejects it as
  // well.
  EXPECT_EQ(Encodings::GuessEncoding("\x80"), 0);
  EXPECT_EQ(Encodings::GuessEncoding("\x82"), 0);      // lead byte at the end
  EXPECT_EQ(Encodings::GuessEncoding("\x82\x7F"), 0);  // bad trail byte
  // B1 stands alone as a single-byte character, then 82 takes A0 as its trail byte.
  EXPECT_EQ(Encodings::GuessEncoding("\xB1\x82\xA0"), 15);
}

TEST(Encodings, TheEciTable) {
  // The table is written out again here, so a change to one entry in the code must be made in both
  // places.
  const int32_t expected[31] = {25, 1, 25, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 12,
                                0, 13, 0, 0, 15, 17, 18, 19, 20, 21, 14, 22, 23, 16, 24};
  for (int i = 0; i <= 30; ++i) EXPECT_EQ(Encodings::GetECIEncoding(i), expected[i]) << i;
  EXPECT_EQ(Encodings::GetECIEncoding(31), 0);
  EXPECT_EQ(Encodings::GetECIEncoding(-1), 0);
  EXPECT_EQ(Encodings::GetECIEncoding(899), 0);
  EXPECT_STREQ(JavaCharsetName(1), "ISO8859_1");
  EXPECT_STREQ(JavaCharsetName(11), "x-iso-8859-11");
  EXPECT_STREQ(JavaCharsetName(25), "cp437");
  EXPECT_EQ(JavaCharsetName(10), nullptr);
  EXPECT_EQ(JavaCharsetName(14), nullptr);
  // 25 is the last id with a name, so 26 tests the bound just past the table's end.
  EXPECT_EQ(JavaCharsetName(26), nullptr);
}

TEST(Encodings, TheBaseConversionReplacesIllFormedSequences) {
  EncodingsConverter base;
  EXPECT_EQ(base.Convert("caf\xC3\xA9", 1), "caf\xC3\xA9");
  // E9 expects a continuation byte and z is not one, so only E9 is replaced and z is kept.
  EXPECT_EQ(base.Convert("a\xE9z", 1), "a\xEF\xBF\xBDz");
  // A lead byte with one good continuation is one maximal subsequence.
  EXPECT_EQ(base.Convert("\xE2\x82z", 0), "\xEF\xBF\xBDz");
  // C0 can never start a character and AF is a stray continuation byte, so they are two sequences
  // and give two replacements.
  EXPECT_EQ(base.Convert("\xC0\xAF", 0), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Without a converter Decode falls back to the base conversion.
  EXPECT_EQ(Encodings::Decode("\xFF", 0, nullptr), "\xEF\xBF\xBD");
}

TEST(Encodings, DecodeGuessesOnlyWhenTheIdIsUnknown) {
  // The recorder stores the id it is handed, which makes Decode()'s choice visible without
  // converting anything.
  struct Recorder : EncodingsConverter {
    int32_t seen = -1;
    std::string Convert(std::string_view bytes, int32_t id) override {
      seen = id;
      return std::string(bytes);
    }
  } recorder;
  Encodings::Decode("\x82\xA0", 0, &recorder);
  EXPECT_EQ(recorder.seen, 15);
  // The same bytes would be guessed as 15, so seeing 19 shows that a given id is not overruled.
  Encodings::Decode("\x82\xA0", 19, &recorder);
  EXPECT_EQ(recorder.seen, 19);
  Encodings::ConvertToUTF8("\xE9", &recorder);
  EXPECT_EQ(recorder.seen, 1);
}

TEST(Strings, SplitJoinConcatReplaceTrim) {
  EXPECT_EQ(Split("a,b,", ','), (std::vector<std::string>{"a", "b", ""}));
  // One separator has an empty piece on each side, unlike the empty text, which has no pieces.
  EXPECT_EQ(Split(",", ','), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(Split("", ',').empty());
  EXPECT_EQ(Join({"a", "b", "c"}, "; "), "a; b; c");
  EXPECT_EQ(Join({}, ","), "");
  EXPECT_EQ(Concat("ab", "cd"), "abcd");
  std::string s = "a-b-c";
  ReplaceChar(&s, '-', '+');
  EXPECT_EQ(s, "a+b+c");
  std::string t = " \t x y \n";
  TrimChars(&t, " \t\n");
  EXPECT_EQ(t, "x y");
  // With every byte in the set, nothing is left to search for, and TrimChars() takes its early
  // exit.
  std::string all = "   ";
  TrimChars(&all, " ");
  EXPECT_EQ(all, "");
}

TEST(Strings, PercentDecoding) {
  EXPECT_EQ(PercentDecode("a%2"), "a%2");
  EXPECT_EQ(PercentDecode("%41+b"), "A b");
  EXPECT_EQ(PercentDecode("%4a%4A"), "JJ");
  // z is not a hexadecimal digit and the last "%" has nothing after it, so both stay as they are.
  EXPECT_EQ(PercentDecode("%zz%"), "%zz%");
  // The expected string is built by count because a literal "\0" would compare as empty.
  EXPECT_EQ(PercentDecode("%00"), std::string(1, '\0'));
}

TEST(Strings, NumberParsing) {
  int32_t i = 0;
  EXPECT_TRUE(ParseInt("12 ", 10, &i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(ParseInt("12x", 10, &i));
  EXPECT_FALSE(ParseInt("", 10, &i));
  // Blanks alone are the number 0 (blank-filled fixed-width fields); a sign or a
  // base prefix with no digits is no number at all.
  i = 5;
  EXPECT_TRUE(ParseInt("   ", 10, &i));
  EXPECT_EQ(i, 0);
  i = 5;
  EXPECT_TRUE(ParseInt(" \t\n", 16, &i));
  EXPECT_EQ(i, 0);
  // strtol converts nothing here and leaves its end pointer at the start of the text, so the "-"
  // fails the white space check.
  EXPECT_FALSE(ParseInt(" - ", 10, &i));
  EXPECT_TRUE(ParseInt("ff", 16, &i));
  EXPECT_EQ(i, 255);
  EXPECT_TRUE(ParseInt("-7", 10, &i));
  EXPECT_EQ(i, -7);
  double d = 0;
  EXPECT_TRUE(ParseDouble("-33.5\n", &d));
  EXPECT_DOUBLE_EQ(d, -33.5);
  // An exponent needs digits, so strtod stops after 1.5 and the leftover "e" fails the text.
  EXPECT_FALSE(ParseDouble("1.5e", &d));
  EXPECT_FALSE(ParseDouble("abc", &d));
  EXPECT_FALSE(ParseDouble("", &d));
  d = 5;
  EXPECT_TRUE(ParseDouble("  ", &d));
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(ParseDouble(" . ", &d));
  // A NUL inside the text ends nothing: the bytes after it still count.
  EXPECT_FALSE(ParseInt(std::string("12\0" "9", 4), 10, &i));
  EXPECT_FALSE(ParseDouble(std::string("1.5\0x", 5), &d));
  // Values outside 32 bits fail instead of wrapping.
  EXPECT_FALSE(ParseInt("4294967297", 10, &i));
  // This is -2147483649, one below the smallest 32-bit value; the next case is that smallest value
  // and passes.
  EXPECT_FALSE(ParseInt("-80000001", 16, &i));
  EXPECT_TRUE(ParseInt("-2147483648", 10, &i));
  EXPECT_EQ(i, INT32_MIN);
}

TEST(Strings, Uint128ToDecimal) {
  using u128 = unsigned __int128;
  EXPECT_EQ(Uint128ToDecimal(0), "0");
  EXPECT_EQ(Uint128ToDecimal(42), "42");
  EXPECT_EQ(Uint128ToDecimal(static_cast<u128>(1) << 64), "18446744073709551616");
  // The remainder is 0 and the quotient 1, so the result is right only if a zero group is padded
  // to 19 digits.
  EXPECT_EQ(Uint128ToDecimal(static_cast<u128>(10000000000000000000ULL)), "10000000000000000000");
  // The largest value has 39 digits: a leading 3 followed by two full groups of 19.
  EXPECT_EQ(Uint128ToDecimal(~static_cast<u128>(0)), "340282366920938463463374607431768211455");
  // 10^38: a quotient of 1 after dividing twice, both remainders zero-padded.
  u128 e38 = 1;
  // The power is built by multiplying because no standard integer literal is wide enough for it.
  for (int k = 0; k < 38; ++k) e38 *= 10;
  EXPECT_EQ(Uint128ToDecimal(e38), "1" + std::string(38, '0'));
}

}  // namespace
}  // namespace linnwader
