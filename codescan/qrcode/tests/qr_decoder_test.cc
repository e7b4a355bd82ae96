// The QR decoder on module matrices made by zint, and on hand-built bit streams.
#include <gtest/gtest.h>

#include <set>

#include "codescan/common/bits.h"
#include "codescan/qrcode/decoder.h"
#include "codescan/qrcode/qr_tables.h"
#include "codescan/testing/iconv_converter.h"
#include "codescan/testing/test_images.h"

namespace linnwader::qrcode {
namespace {

using linnwader::testing::IconvConverter;
using linnwader::testing::ModuleMatrix;
using linnwader::testing::Quote;
using linnwader::testing::ZintDump;

struct Decoded {
  bool ok = false;
  Candidate candidate;
  int32_t firstMode = -1;
  int32_t dataMask = -1;
  int32_t ecLevel = -1;
  int32_t version = -1;
};

// Decodes the grid with Decoder::Decode, and reads what the symbol holds (its
// version, level, mask and first mode indicator) through the parser's stages on the
// grid as given, unmirrored: zint draws every grid the right way round, so the
// tests can check that zint made what they asked for beside what the decoder
// returned. A mirrored grid leaves those fields at -1.
Decoded DecodeMatrix(const std::vector<uint8_t>& bits, int32_t dimension) {
  Decoded d;
  IconvConverter converter;
  d.ok = Decoder::Decode(bits, dimension, &converter, &d.candidate);
  MatrixParser parser(bits, dimension);
  std::vector<uint8_t> data;
  if (parser.Parse(false) && DecodeMatrixBytes(parser, &data) && !data.empty()) {
    d.firstMode = data[0] >> 4;
    d.dataMask = parser.format().dataMask;
    d.ecLevel = parser.format().ecLevel;
    d.version = parser.version().versionNumber;
  }
  return d;
}

Decoded DecodeZint(const std::string& arguments) {
  const ModuleMatrix m = ZintDump("-b QRCODE " + arguments);
  EXPECT_GT(m.rows, 0) << arguments;
  return DecodeMatrix(m.bits, m.rows);
}

std::vector<uint8_t> Transpose(const std::vector<uint8_t>& bits, int32_t d) {
  std::vector<uint8_t> out(bits.size());
  for (int32_t y = 0; y < d; ++y)
    for (int32_t x = 0; x < d; ++x) out[x * d + y] = bits[y * d + x];
  return out;
}

// Positions of the first and second format-information copies, most
// significant bit first (x, y).
std::vector<std::pair<int, int>> FormatPositions(int32_t d, int copy) {
  std::vector<std::pair<int, int>> p;
  if (copy == 0) {
    for (int x : {0, 1, 2, 3, 4, 5, 7, 8}) p.push_back({x, 8});
    for (int y : {7, 5, 4, 3, 2, 1, 0}) p.push_back({8, y});
  } else {
    for (int y = d - 1; y >= d - 7; --y) p.push_back({8, y});
    for (int x = d - 8; x < d; ++x) p.push_back({x, 8});
  }
  return p;
}

TEST(QrTables, RowsAgreeWithTheStandardsTotals) {
  EXPECT_EQ(kFormatInfoDecodeLookup[0], 0x5412);
  EXPECT_EQ(kFormatInfoDecodeLookup[31], 0x2BED);
  EXPECT_EQ(kVersionDecodeInfo[0], 0x07C94u);
  EXPECT_EQ(kVersionDecodeInfo[33], 0x28C69u);
  for (int32_t v = 1; v <= 40; ++v) {
    Version version;
    ASSERT_TRUE(Version::GetVersionForNumber(v, &version));
    EXPECT_EQ(version.totalCodewords, kTotalCodewordsByVersion[v - 1]) << v;
    for (const ECBlocks& level : version.ecBlocks) {
      int32_t total = 0;
      for (const ECBlocks::Group& g : level.groups) total += g.count * (g.dataCodewords + level.ecCodewordsPerBlock);
      EXPECT_EQ(total, version.totalCodewords) << "every level fills the symbol, version " << v;
    }
    // Every module is data, function pattern or one of the remainder bits.
    std::vector<uint8_t> mask;
    version.BuildFunctionPattern(&mask);
    int32_t data = 0;
    for (uint8_t m : mask) data += m == 0;
    EXPECT_GE(data - 8 * version.totalCodewords, 0);
    EXPECT_LE(data - 8 * version.totalCodewords, 7) << v;
  }
  Version v40;
  Version::GetVersionForNumber(40, &v40);
  EXPECT_EQ(v40.totalCodewords, 3706);
  EXPECT_EQ(v40.alignmentCenters, (std::vector<int32_t>{6, 30, 58, 86, 114, 142, 170}));
  EXPECT_EQ(v40.ecBlocks[3].ecCodewordsPerBlock, 30);  // H: 20 x 15 + 61 x 16
  Version v1;
  Version::GetVersionForNumber(1, &v1);
  EXPECT_EQ(v1.totalCodewords, 26);
  EXPECT_TRUE(v1.alignmentCenters.empty());
  EXPECT_FALSE(Version::GetVersionForNumber(0, &v1));
  EXPECT_FALSE(Version::GetVersionForNumber(41, &v1));
  EXPECT_FALSE(Version::GetVersion(22, &v1));
}

TEST(QrDecoder, EveryVersionAndLevel) {
  const char kLevel[] = "LMQH";
  for (int32_t v = 1; v <= 40; ++v) {
    for (int level = 0; level < 4; ++level) {
      std::string text = "V" + std::to_string(v) + kLevel[level];
      for (int i = 0; static_cast<int32_t>(text.size()) < 3 * v; ++i) text += "-ABC0123"[i % 8];
      const Decoded d = DecodeZint("--vers=" + std::to_string(v) + " --secure=" +
                                   std::to_string(level + 1) + " -d " + Quote(text));
      ASSERT_TRUE(d.ok) << text;
      EXPECT_EQ(d.candidate.rawValue, text);
      EXPECT_EQ(d.candidate.format, 256);
      EXPECT_EQ(d.candidate.lineCount, 5);
      EXPECT_EQ(d.version, v);
      EXPECT_EQ(d.ecLevel, level);
    }
  }
}

TEST(QrDecoder, AllEightMasks) {
  std::set<int32_t> masks;
  for (int mask = 0; mask < 8; ++mask) {
    const Decoded d = DecodeZint("--vers=5 --mask=" + std::to_string(mask) + " -d 'mask test'");
    ASSERT_TRUE(d.ok) << mask;
    EXPECT_EQ(d.candidate.rawValue, "mask test");
    masks.insert(d.dataMask);
  }
  EXPECT_EQ(masks.size(), 8u);
}

TEST(QrDecoder, SegmentModes) {
  const std::string kanji = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three Kanji
  struct Case {
    std::string arguments, text;
    int32_t mode;
  } cases[] = {
      {"-d 0123456789012", "0123456789012", 1},
      {"-d 'ALPHA NUM $%*+-./:'", "ALPHA NUM $%*+-./:", 2},
      {"-d 'bytes: lower case'", "bytes: lower case", 4},
      {"-d " + Quote(kanji), kanji, 8},
      {"-d " + Quote("caf\xC3\xA9"), "caf\xC3\xA9", 4},  // ISO 8859-1 byte mode, guessed
      {"--structapp=1,2 -d 'part one'", "part one", 3},
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeZint(c.arguments);
    ASSERT_TRUE(d.ok) << c.arguments;
    EXPECT_EQ(d.candidate.rawValue, c.text) << c.arguments;
    EXPECT_EQ(d.firstMode, c.mode) << c.arguments;
  }
  const Decoded k = DecodeZint("-d " + Quote(kanji));
  EXPECT_EQ(k.candidate.rawBytes, testing::Iconv(kanji, "UTF-8", "SHIFT_JIS"));
}

TEST(QrDecoder, EciSelectsTheCharacterSet) {
  struct Case {
    int eci;
    std::string text;
  } cases[] = {
      {7, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // ISO 8859-5
      {26, "\xF0\x9F\x98\x80 emoji"},                          // UTF-8
      {20, "\xE6\x97\xA5\xE6\x9C\xAC"},                        // Shift JIS
      {22, "\xD0\x9F\xD1\x80\xD0\xB8"},                        // Windows-1251
      {4, "\xC4\x8D\xC5\xA1"},                                 // ISO 8859-2
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeZint("--eci=" + std::to_string(c.eci) + " -d " + Quote(c.text));
    ASSERT_TRUE(d.ok) << c.eci;
    EXPECT_EQ(d.candidate.rawValue, c.text) << c.eci;
    EXPECT_EQ(d.firstMode, 7) << c.eci;
  }
}

TEST(QrDecoder, Fnc1InFirstPosition) {
  const Decoded d = DecodeZint("--gs1 -d '[01]09501101530003[10]AB%12'");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.firstMode, 5);
  EXPECT_EQ(d.candidate.rawValue, "0109501101530003" "10AB%12");
  const Decoded two = DecodeZint("--gs1 -d '[10]ABC[21]XYZ'");
  ASSERT_TRUE(two.ok);
  EXPECT_EQ(two.candidate.rawValue, "10ABC\x1D" "21XYZ");
}

TEST(QrDecoder, MirroredSymbols) {
  for (const char* args : {"--vers=1 -d mirror", "--vers=8 --secure=3 -d 'mirrored larger symbol'"}) {
    const ModuleMatrix m = ZintDump(std::string("-b QRCODE ") + args);
    const Decoded d = DecodeMatrix(Transpose(m.bits, m.rows), m.rows);
    ASSERT_TRUE(d.ok) << args;
    EXPECT_NE(d.candidate.rawValue.find("mirror"), std::string::npos);
  }
}

TEST(QrDecoder, DamagedFormatInformation) {
  const ModuleMatrix m = ZintDump("-b QRCODE --vers=3 -d 'format damage'");
  const int32_t d = m.rows;
  auto flip = [&](std::vector<uint8_t>* bits, int copy, std::initializer_list<int> which) {
    const auto p = FormatPositions(d, copy);
    for (int i : which) (*bits)[p[i].second * d + p[i].first] ^= 1;
  };
  // The same damage in both copies (patterns checked to be unambiguous for
  // this symbol's format word).
  std::vector<uint8_t> three = m.bits;
  flip(&three, 0, {0, 1, 2});
  flip(&three, 1, {0, 1, 2});
  EXPECT_TRUE(DecodeMatrix(three, d).ok) << "3 bits from a valid word";

  std::vector<uint8_t> oneCopy = m.bits;
  flip(&oneCopy, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_TRUE(DecodeMatrix(oneCopy, d).ok) << "the second copy is intact";

  std::vector<uint8_t> both = m.bits;
  flip(&both, 0, {0, 1, 2, 3, 6});
  flip(&both, 1, {0, 1, 2, 3, 6});
  EXPECT_FALSE(DecodeMatrix(both, d).ok) << "more than 3 bits from every valid word";

  std::vector<uint8_t> unmasked = m.bits;
  for (int copy = 0; copy < 2; ++copy) {
    const auto p = FormatPositions(d, copy);
    for (int i = 0; i < 15; ++i) {
      if ((0x5412 >> (14 - i)) & 1) unmasked[p[i].second * d + p[i].first] ^= 1;
    }
  }
  EXPECT_TRUE(DecodeMatrix(unmasked, d).ok) << "format information left unmasked";
}

// A symbol read the right way round whose damaged format word looks mirrored is
// first read mirrored; when that read fails, it is read again unmirrored.
TEST(QrDecoder, ASymbolThatOnlyLooksMirroredIsReadAgainUnmirrored) {
  for (const char* args : {"--vers=2 -d 'looks mirrored'", "--vers=9 --secure=2 -d 'looks mirrored'"}) {
    const ModuleMatrix m = ZintDump(std::string("-b QRCODE ") + args);
    const int32_t d = m.rows;
    auto word = [&](const std::vector<uint8_t>& bits, int copy) {
      int32_t w = 0;
      for (auto [x, y] : FormatPositions(d, copy)) w = (w << 1) | bits[y * d + x];
      return w;
    };
    // One flipped bit of the first copy that brings its mirror image within
    // reach of a valid word; the second copy stays intact.
    std::vector<uint8_t> damaged = m.bits;
    const auto p = FormatPositions(d, 0);
    int flipped = -1;
    for (int i = 0; i < 15 && flipped < 0; ++i) {
      damaged[p[i].second * d + p[i].first] ^= 1;
      if (FormatInformation::DetectMirrored(word(damaged, 0), word(damaged, 1))) {
        flipped = i;
      } else {
        damaged[p[i].second * d + p[i].first] ^= 1;
      }
    }
    ASSERT_GE(flipped, 0) << args;
    const Decoded r = DecodeMatrix(damaged, d);
    ASSERT_TRUE(r.ok) << args;
    EXPECT_EQ(r.candidate.rawValue, "looks mirrored");
  }
}

TEST(QrDecoder, DamagedVersionInformation) {
  const ModuleMatrix m = ZintDump("-b QRCODE --vers=12 -d 'version damage'");
  const int32_t d = m.rows;
  std::vector<uint8_t> upper = m.bits;
  for (int y = 0; y < 6; ++y)
    for (int x = d - 11; x <= d - 9; ++x) upper[y * d + x] ^= 1;
  Decoded r = DecodeMatrix(upper, d);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.candidate.rawValue, "version damage");
  std::vector<uint8_t> both = upper;
  for (int x = 0; x < 6; ++x)
    for (int y = d - 11; y <= d - 9; ++y) both[y * d + x] ^= 1;
  EXPECT_FALSE(DecodeMatrix(both, d).ok);
}

// From version 7 up the version comes from its two blocks, and a block must
// name the version that the size is: a version-13 symbol whose upper block says
// 12 is read by its lower block; with both saying 12 it is refused.
TEST(QrDecoder, AVersionBlockThatDisagreesWithTheSizeIsPassedOver) {
  const ModuleMatrix twelve = ZintDump("-b QRCODE --vers=12 -d 'version size'");
  const ModuleMatrix m = ZintDump("-b QRCODE --vers=13 -d 'version size'");
  const int32_t d = m.rows, d12 = twelve.rows;
  ASSERT_EQ(d, d12 + 4);
  std::vector<uint8_t> upper = m.bits;
  for (int y = 0; y < 6; ++y)
    for (int i = 9; i <= 11; ++i) upper[y * d + d - i] = twelve.bits[y * d12 + d12 - i];
  ASSERT_NE(upper, m.bits);
  Decoded r = DecodeMatrix(upper, d);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.candidate.rawValue, "version size");
  std::vector<uint8_t> both = upper;
  for (int x = 0; x < 6; ++x)
    for (int i = 9; i <= 11; ++i) both[(d - i) * d + x] = twelve.bits[(d12 - i) * d12 + x];
  EXPECT_FALSE(DecodeMatrix(both, d).ok);
}

TEST(QrDecoder, TooManyCodewordErrorsFail) {
  const ModuleMatrix m = ZintDump("-b QRCODE --vers=2 --secure=1 -d 'error budget'");
  std::vector<uint8_t> damaged = m.bits;
  // Invert a band of data modules at the bottom right: far more than L corrects.
  for (int y = m.rows - 9; y < m.rows; ++y)
    for (int x = m.rows - 8; x < m.rows; ++x) damaged[y * m.rows + x] ^= 1;
  EXPECT_FALSE(DecodeMatrix(damaged, m.rows).ok);
}

TEST(QrDecoder, BadGridsAreRejectedBeforeAnyRead) {
  Candidate c;
  EXPECT_FALSE(Decoder::Decode({}, 0, nullptr, &c));
  EXPECT_FALSE(Decoder::Decode(std::vector<uint8_t>(17 * 17), 17, nullptr, &c));
  EXPECT_FALSE(Decoder::Decode(std::vector<uint8_t>(10), 21, nullptr, &c));
  EXPECT_FALSE(Decoder::Decode(std::vector<uint8_t>(181 * 181), 181, nullptr, &c));
  EXPECT_FALSE(Decoder::Decode(std::vector<uint8_t>(21 * 21, 1), 21, nullptr, &c));
  EXPECT_TRUE(c.rawValue.empty());
}

// --- Hand-built bit streams ---------------------------------------------------

class BitWriter {
 public:
  BitWriter& Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  std::vector<uint8_t> Bytes(size_t total) const {
    std::vector<uint8_t> out(total, 0);
    for (size_t i = 0; i < bits_.size() && i / 8 < total; ++i) {
      if (bits_[i]) out[i / 8] |= 0x80 >> (i % 8);
    }
    return out;
  }
  size_t size() const { return bits_.size(); }

 private:
  std::vector<int> bits_;
};

Decoded ParseStream(const BitWriter& w, int32_t versionNumber = 1, size_t bytes = 0) {
  Version version;
  Version::GetVersionForNumber(versionNumber, &version);
  Decoded d;
  IconvConverter converter;
  d.ok = DecodedBitStreamParser::Decode(w.Bytes(bytes ? bytes : (w.size() + 7) / 8), version,
                                        &converter, &d.candidate);
  return d;
}

TEST(QrBitStream, ShortNumericOddAlphanumericEmptyByteSegments) {
  BitWriter w;
  w.Put(1, 4).Put(2, 10).Put(42, 7);      // numeric "42"
  w.Put(1, 4).Put(1, 10).Put(7, 4);       // numeric "7"
  w.Put(2, 4).Put(3, 9).Put(10 * 45 + 11, 11).Put(12, 6);  // "ABC"
  w.Put(4, 4).Put(0, 8);                  // an empty byte segment
  w.Put(0, 4);
  const Decoded d = ParseStream(w);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawValue, "427ABC");
  EXPECT_EQ(d.candidate.rawBytes, "427ABC");
}

TEST(QrBitStream, Fnc1RewritesPercentSigns) {
  BitWriter w;
  w.Put(5, 4);
  const int a = 10, b = 11, c = 12, pct = 38;
  w.Put(2, 4).Put(6, 9).Put(a * 45 + pct, 11).Put(b * 45 + pct, 11).Put(pct * 45 + c, 11);
  const Decoded d = ParseStream(w);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawValue, "A\x1D" "B%C");
  BitWriter second;  // FNC1 in second position: the indicator is dropped
  second.Put(9, 4).Put(37, 8).Put(2, 4).Put(2, 9).Put(a * 45 + pct, 11);
  const Decoded s = ParseStream(second);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.candidate.rawValue, "A\x1D");
}

TEST(QrBitStream, StreamsWithoutTerminatorAndRunningPastTheEnd) {
  BitWriter w;
  w.Put(1, 4).Put(3, 10).Put(123, 10);  // 28 bits; 4 bits of padding remain
  Decoded d = ParseStream(w);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawValue, "123");
  BitWriter tail;  // 3 bits left after the segment: no terminator needed
  tail.Put(4, 4).Put(1, 8).Put('x', 8).Put(0, 3);
  ASSERT_EQ(tail.size(), 23u);
  d = ParseStream(tail, 1, 3);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawValue, "x");

  BitWriter past;
  past.Put(1, 4).Put(9, 10).Put(123, 10);  // claims 9 digits, has bits for 3
  EXPECT_FALSE(ParseStream(past).ok);
  BitWriter longBytes;
  longBytes.Put(4, 4).Put(200, 8).Put('x', 8);
  EXPECT_FALSE(ParseStream(longBytes).ok);
}

TEST(QrBitStream, ValuesOutOfRangeAndUnknownModesFail) {
  struct Case {
    const char* what;
    BitWriter w;
  };
  std::vector<Case> cases;
  cases.push_back({"numeric above 999", BitWriter().Put(1, 4).Put(3, 10).Put(1000, 10)});
  cases.push_back({"two digits above 99", BitWriter().Put(1, 4).Put(2, 10).Put(100, 7)});
  cases.push_back({"one digit above 9", BitWriter().Put(1, 4).Put(1, 10).Put(10, 4)});
  cases.push_back({"alphanumeric pair above 44", BitWriter().Put(2, 4).Put(2, 9).Put(45 * 45, 11)});
  cases.push_back({"alphanumeric single above 44", BitWriter().Put(2, 4).Put(1, 9).Put(45, 6)});
  cases.push_back({"ECI 111xxxxx", BitWriter().Put(7, 4).Put(0xE0, 8).Put(0, 16)});
  cases.push_back({"Hanzi subset 2", BitWriter().Put(13, 4).Put(2, 4).Put(0, 8)});
  for (int mode : {6, 10, 11, 12, 14, 15}) cases.push_back({"unknown mode", BitWriter().Put(mode, 4).Put(0, 12)});
  for (const Case& c : cases) EXPECT_FALSE(ParseStream(c.w).ok) << c.what;
}

TEST(QrBitStream, EciDesignatorsOfOneTwoAndThreeBytes) {
  BitWriter w;
  w.Put(7, 4).Put(0x80 | 0, 8).Put(26, 8);  // two-byte form of ECI 26 (UTF-8)
  w.Put(4, 4).Put(2, 8).Put(0xC3, 8).Put(0xA9, 8);
  w.Put(7, 4).Put(0xC0, 8).Put(3, 16);  // three-byte form of ECI 3 (ISO 8859-1)
  w.Put(4, 4).Put(1, 8).Put(0xE9, 8);
  w.Put(7, 4).Put(12, 8);  // ISO 8859-10: no converter name
  w.Put(4, 4).Put(1, 8).Put(0xE9, 8);
  w.Put(0, 4);
  const Decoded d = ParseStream(w);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawValue, "\xC3\xA9\xC3\xA9Unknown encoding");
  EXPECT_EQ(d.candidate.rawBytes, "\xC3\xA9\xE9\xE9");
}

TEST(QrBitStream, KanjiAndHanziSegments) {
  // Kanji: Shift JIS 0x93FA (日) is 0x93FA - 0x8140 = 0x12BA -> 0x12 * 0xC0 + 0xBA.
  BitWriter kanji;
  kanji.Put(8, 4).Put(1, 8).Put(0x12 * 0xC0 + 0xBA, 13).Put(0, 4);
  Decoded d = ParseStream(kanji);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawBytes, "\x93\xFA");
  EXPECT_EQ(d.candidate.rawValue, "\xE6\x97\xA5");

  // Hanzi (GB2312): 0xB0A1 (啊) is 0xB0A1 - 0xA6A1 = 0x0A00 -> 0x0A * 0x60 + 0x00;
  // 0xA1A2 (、) is below 0xA6A1: 0xA1A2 - 0xA1A1 = 0x0001.
  BitWriter hanzi;
  hanzi.Put(13, 4).Put(1, 4).Put(2, 8).Put(0x0A * 0x60, 13).Put(1, 13).Put(0, 4);
  d = ParseStream(hanzi);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawBytes, "\xB0\xA1\xA1\xA2");
  EXPECT_EQ(d.candidate.rawValue, "\xE5\x95\x8A\xE3\x80\x81");

  // Every row of the first range takes its own offset back, the kana and
  // Greek rows too: 0xA5A2 (katakana A) is 0x0401 -> 0x04 * 0x60 + 0x01 and
  // 0xA6A1 (Greek Alpha) 0x0500 -> 0x05 * 0x60.
  BitWriter rows;
  rows.Put(13, 4).Put(1, 4).Put(2, 8).Put(0x04 * 0x60 + 0x01, 13).Put(0x05 * 0x60, 13).Put(0, 4);
  d = ParseStream(rows);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawBytes, "\xA5\xA2\xA6\xA1");
  EXPECT_EQ(d.candidate.rawValue, "\xE3\x82\xA2\xCE\x91");
}

TEST(QrBitStream, StructuredAppendIsSkippedAndAnEmptyStreamGivesNoText) {
  BitWriter w;
  w.Put(3, 4).Put(0x12, 8).Put(0x34, 8).Put(4, 4).Put(2, 8).Put('o', 8).Put('k', 8).Put(0, 4);
  Decoded d = ParseStream(w);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.candidate.rawValue, "ok");
  BitWriter empty;
  empty.Put(0, 4);
  d = ParseStream(empty, 1, 19);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.candidate.rawValue.empty());  // which the detector turns into no result
}

TEST(QrFormat, LookupAndMirrorDetection) {
  int32_t index, distance;
  FormatInformation::LookupFormat(0x5412, 0x5412, &index, &distance);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(distance, 0);
  FormatInformation::LookupFormat(0x2BED ^ 0x0007, 0x2BED ^ 0x0007, &index, &distance);
  EXPECT_EQ(index, 31);
  EXPECT_EQ(distance, 3);
  FormatInformation f;
  EXPECT_TRUE(f.Decode(kFormatInfoDecodeLookup[0b01101], kFormatInfoDecodeLookup[0b01101]));
  EXPECT_EQ(f.ecBits, 1);
  EXPECT_EQ(f.ecLevel, 0);
  EXPECT_EQ(f.ecLetter, 'L');
  EXPECT_EQ(f.dataMask, 5);
  const int32_t reversed = bit_reverse_15(kFormatInfoDecodeLookup[9]);
  EXPECT_TRUE(FormatInformation::DetectMirrored(reversed, reversed));
}

}  // namespace
}  // namespace linnwader::qrcode
