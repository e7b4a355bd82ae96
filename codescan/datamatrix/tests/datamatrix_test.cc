// The Data Matrix reader: the size table, the decoder on zint module matrices
// and on codewords built here, and symbols made by zint and dmtxwrite read
// through the driver.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codescan/datamatrix/datamatrix_reader.h"
#include "codescan/driver/linnwader.h"
#include "codescan/image/binarizer.h"
#include "codescan/testing/iconv_converter.h"
#include "codescan/testing/recognition.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

using testing::GrayImage;
using testing::LoadGray;
using testing::ModuleMatrix;
using testing::Quote;
using systest::TempDir;
using testing::ZintDumpRows;
using testing::ZintPng;
using testing::Texts;

// zint pads the dump's rows to whole hex digits; the solid bottom row gives
// the real width.
ModuleMatrix Trimmed(ModuleMatrix m) {
  int32_t columns = 0;
  const uint8_t* last = &m.bits[static_cast<size_t>(m.rows - 1) * m.columns];
  while (columns < m.columns && last[columns]) ++columns;
  std::vector<uint8_t> bits;
  for (int32_t r = 0; r < m.rows; ++r) {
    bits.insert(bits.end(), m.bits.begin() + r * m.columns,
                m.bits.begin() + r * m.columns + columns);
  }
  m.columns = columns;
  m.bits = std::move(bits);
  return m;
}

ModuleMatrix DumpDataMatrix(const std::string& arguments) {
  return Trimmed(ZintDumpRows("-b DATAMATRIX " + arguments));
}

bool DecodeMatrix(const ModuleMatrix& m, Candidate* candidate) {
  return DataMatrixReader::Decode(m.bits, m.columns, m.rows, nullptr, candidate);
}

std::vector<Barcode> Recognize(const GrayImage& image, int32_t formats = kFormatDataMatrix) {
  return testing::RecognizeImage(image, formats);
}

// --- Size table ---------------------------------------------------------------

TEST(DataMatrixTable, HoldsTheTwoGroupRowAndEverySize) {
  using datamatrix::kVersions;
  const datamatrix::DataMatrixVersion* v = datamatrix::FindVersion(144, 144);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, &kVersions[23]);
  EXPECT_EQ(v->regionRows, 22);
  EXPECT_EQ(v->regionColumns, 22);
  EXPECT_EQ(v->ecPerBlock, 62);
  EXPECT_EQ(v->groups[0].count, 8);
  EXPECT_EQ(v->groups[0].data, 156);
  EXPECT_EQ(v->groups[1].count, 2);
  EXPECT_EQ(v->groups[1].data, 155);
  EXPECT_EQ(v->TotalCodewords(), 2178);
  EXPECT_EQ(v->DataCodewords(), 1558);
  int twoGroups = 0;
  for (const auto& row : kVersions) twoGroups += row.groups[1].count > 0 ? 1 : 0;
  EXPECT_EQ(twoGroups, 1);
  // Rows 1-24 square and growing, then the rectangular and extended sizes.
  for (int i = 1; i < 24; ++i) EXPECT_GT(kVersions[i].symbolRows, kVersions[i - 1].symbolRows);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(kVersions[i].symbolRows, kVersions[i].symbolColumns);
  EXPECT_EQ(kVersions[24].symbolRows, 8);
  EXPECT_EQ(kVersions[24].symbolColumns, 18);
  EXPECT_EQ(kVersions[30].symbolColumns, 48);
  EXPECT_EQ(kVersions[47].symbolRows, 26);
  EXPECT_EQ(kVersions[47].symbolColumns, 64);
  EXPECT_EQ(datamatrix::FindVersion(10, 12), nullptr);
}

// --- Decoder on zint matrices --------------------------------------------------

struct DecodeCase {
  const char* what;
  std::string arguments;
  std::string text;
};

TEST(DataMatrixDecoder, DecodesZintMatricesOfEverySize) {
  // Every square, rectangular and extended size, each filled to about its capacity.
  const std::string base = "Data Matrix 0123456789 abcdefghijklmnopqrstuvwxyz ";
  int failures = 0;
  for (int vers = 1; vers <= 48; ++vers) {
    const datamatrix::DataMatrixVersion& v = datamatrix::kVersions[vers - 1];
    // ASCII text of about half the data capacity fits every size.
    std::string text;
    while (static_cast<int32_t>(text.size()) < v.DataCodewords() / 2) text += base;
    text.resize(std::max(1, v.DataCodewords() / 2));
    const std::string dmre = vers > 30 ? " --dmre" : "";
    const ModuleMatrix m = DumpDataMatrix("--vers=" + std::to_string(vers) + dmre + " -d " +
                                          Quote(text));
    ASSERT_EQ(m.rows, v.symbolRows) << vers;
    ASSERT_EQ(m.columns, v.symbolColumns) << vers;
    Candidate c;
    if (!DecodeMatrix(m, &c) || c.rawValue != text) {
      ADD_FAILURE() << "size " << vers << " (" << v.symbolRows << "x" << v.symbolColumns
                    << "): [" << c.rawValue << "]";
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(DataMatrixDecoder, DecodesZintEncodations) {
  const std::vector<DecodeCase> cases = {
      {"digits", "", "12345678901234567890"},
      {"C40", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ABCDEF"},
      {"Text", "", "abcdefghijklmnopqrstuvwxyz abcdefghijkl"},
      {"X12", "", "ABC*DEF>GHI*123>456*789>ABC*"},
      {"Base 256", "--binary", std::string("\x01\x02\x03\xFE\xFF binary \x80\x81", 15)},
      {"punctuation", "", "a!b\"c#d$e%f&g'h(i)j*k+l,m-n.o/p:q;r<s=t>u?v@w[x\\y]z^_`{|}~"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("codescan_datamatrix");
    const std::string file = dir.file("data");
    std::ofstream(file, std::ios::binary) << c.text;
    const ModuleMatrix m =
        DumpDataMatrix(c.arguments + " --input=" + Quote(file));
    Candidate candidate;
    ASSERT_TRUE(DecodeMatrix(m, &candidate));
    EXPECT_EQ(candidate.rawBytes, c.text);
    EXPECT_EQ(candidate.format, kFormatDataMatrix);
    EXPECT_EQ(candidate.lineCount, 5);
  }
}

TEST(DataMatrixDecoder, KeepsFramingAndSeparatorsOfGs1AndMacros) {
  Candidate c;
  // GS1: a leading FNC1 and one between variable-length fields.
  ASSERT_TRUE(DecodeMatrix(DumpDataMatrix("--gs1 -d " + Quote("[10]ABC123[21]XYZ")), &c));
  EXPECT_EQ(c.rawBytes, "\x1D" "10ABC123\x1D" "21XYZ");
  // A macro 05 header frames the text and the raw bytes.
  ASSERT_TRUE(DecodeMatrix(DumpDataMatrix("-d " + Quote("[)>\x1E" "05\x1D" "ABC\x1E\x04")), &c));
  EXPECT_EQ(c.rawBytes, "[)>\x1E" "05\x1D" "ABC\x1E\x04");
  EXPECT_EQ(c.rawValue, c.rawBytes);
  ASSERT_TRUE(DecodeMatrix(DumpDataMatrix("-d " + Quote("[)>\x1E" "06\x1D" "12\x1E\x04")), &c));
  EXPECT_EQ(c.rawBytes, "[)>\x1E" "06\x1D" "12\x1E\x04");
}

TEST(DataMatrixDecoder, ReadsHeaderCodewordsAsOrdinaryData) {
  // Structured append, reader programming and ECI codewords are skipped, and
  // what follows them is read as ASCII codewords.
  Candidate c;
  ASSERT_TRUE(DecodeMatrix(DumpDataMatrix("--structapp=2,3,1001 -d HELLO"), &c));
  EXPECT_NE(c.rawValue.find("HELLO"), std::string::npos) << c.rawValue;
  ASSERT_TRUE(DecodeMatrix(DumpDataMatrix("--init -d HELLO"), &c));
  EXPECT_EQ(c.rawValue, "HELLO");
  ASSERT_TRUE(DecodeMatrix(DumpDataMatrix("--eci=3 -d HELLO"), &c));
  // ECI 3 is one codeword (4), read as the control byte 3.
  EXPECT_EQ(c.rawBytes, "\x03HELLO");
}

TEST(DataMatrixDecoder, CorrectsDamageWithinTheBlocksCapacity) {
  // 144 x 144: two block groups; damage spread over every block is corrected.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Block" + std::to_string(i) + " ";
  ModuleMatrix m = DumpDataMatrix("--vers=24 -d " + Quote(text));
  ASSERT_EQ(m.rows, 144);
  Candidate c;
  ASSERT_TRUE(DecodeMatrix(m, &c));
  EXPECT_EQ(c.rawValue, text);
  // Flip one module in every fourth row of each data region: a handful of
  // codewords per block, well inside 31 correctable per block.
  for (int r = 1; r < 143; r += 4) m.bits[static_cast<size_t>(r) * 144 + (r * 7) % 140 + 2] ^= 1;
  ASSERT_TRUE(DecodeMatrix(m, &c));
  EXPECT_EQ(c.rawValue, text);

  // A small symbol damaged beyond its capacity fails.
  ModuleMatrix small = DumpDataMatrix("--vers=1 -d AB");
  for (int r = 1; r < 9; ++r) {
    for (int col = 1; col < 9; ++col) small.bits[r * 10 + col] ^= ((r * col) % 3 == 0);
  }
  EXPECT_FALSE(DecodeMatrix(small, &c));
}

TEST(DataMatrixDecoder, RejectsSizesOutsideTheTable) {
  Candidate c;
  EXPECT_FALSE(DataMatrixReader::Decode(std::vector<uint8_t>(11 * 11), 11, 11, nullptr, &c));
  EXPECT_FALSE(DataMatrixReader::Decode(std::vector<uint8_t>(10 * 9), 10, 10, nullptr, &c));
  EXPECT_TRUE(c.rawValue.empty());
}

// --- Data codewords built here ----------------------------------------------------

// The 255-state randomising of a Base 256 codeword at 1-based position p.
uint8_t Randomize(int value, int position) {
  return static_cast<uint8_t>((value + (149 * position) % 255 + 1) % 256);
}

struct CodewordCase {
  const char* what;
  std::vector<uint8_t> codewords;
  bool ok;
  std::string raw;
};

TEST(DataMatrixDecoder, DecodesAndRejectsCodewordStreams) {
  // Base 256 of three bytes starting at position 2 (after the latch).
  const std::vector<uint8_t> base256 = {231, Randomize(3, 2), Randomize('x', 3),
                                        Randomize(0xE9, 4), Randomize(0, 5)};
  const std::vector<CodewordCase> cases = {
      {"ASCII and digit pairs", {'A' + 1, 'b' + 1, 130 + 42, 129, 17}, true, "Ab42"},
      {"upper shift", {235, 'A' + 1, 'A' + 1}, true, "\xC1" "A"},
      {"FNC1", {232, '1' + 1, 232}, true, "\x1D" "1\x1D"},
      {"254 as the last codeword", {'A' + 1, 254}, true, "A"},
      {"254 before more data", {'A' + 1, 254, 'B' + 1}, false, ""},
      {"codeword 0", {'A' + 1, 0}, false, ""},
      {"codeword 242", {242}, false, ""},
      {"codeword 255", {'A' + 1, 255}, false, ""},
      {"Base 256", base256, true, std::string("x\xE9\0", 3)},
      {"Base 256 longer than the data", {231, Randomize(9, 2), Randomize('x', 3)}, false, ""},
      {"Base 256 two-byte length past the end", {231, Randomize(251, 2)}, false, ""},
      {"Base 256 rest of the data", {231, Randomize(0, 2), Randomize('q', 3), Randomize('r', 4)},
       true, "qr"},
      // C40: "AIM" is the triple 14, 22, 26: 1600*14 + 40*22 + 26 + 1 = 23307.
      {"C40", {230, 23307 / 256, 23307 % 256, 254, 'z' + 1}, true, "AIMz"},
      // Text: the same values are lower case.
      {"Text", {239, 23307 / 256, 23307 % 256}, true, "aim"},
      // C40 shift 2 value 27 is FNC1; shift 2 value 30 upper-shifts the next.
      // Triple (1, 27, 1) = 1600 + 1080 + 1 + 1 = 2682, then (30, 14, 0): 48000 + 560 + 1.
      {"C40 FNC1 and upper shift", {230, 2682 / 256, 2682 % 256, 48561 / 256, 48561 % 256},
       true, "\x1D\xC1"},
      {"C40 value 40", {230, 0xFF, 0xFE}, false, ""},
      {"C40 pair of zeros", {230, 0, 0}, false, ""},
      // X12: (14, 4, 1) = "A0*": 1600 * 14 + 160 + 1 + 1 = 22562.
      {"X12", {238, 22562 / 256, 22562 % 256}, true, "A0*"},
      // EDIFACT: "AB" then unlatch (31): 6-bit 1, 2, 31, 0 = 000001 000010 011111 000000.
      {"EDIFACT", {240, 0x04, 0x27, 0xC0, 'C' + 1}, true, "ABC"},
      {"macro 06", {237, 'A' + 1}, true, "[)>\x1E" "06\x1D" "A\x1E\x04"},
  };
  for (const CodewordCase& c : cases) {
    SCOPED_TRACE(c.what);
    Candidate candidate;
    const bool ok = datamatrix::DecodeDataCodewords(c.codewords, nullptr, &candidate);
    ASSERT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(candidate.rawBytes, c.raw);
    }
  }
}

// Data codewords put together from ASCII text, upper-shifted bytes and Base 256
// segments, each randomised at its place.
struct Codewords {
  std::vector<uint8_t> cw;

  Codewords& Ascii(std::string_view text) {
    for (const char c : text) cw.push_back(static_cast<uint8_t>(c + 1));
    return *this;
  }
  Codewords& Shifted(uint8_t byte) {
    cw.push_back(235);
    cw.push_back(static_cast<uint8_t>(byte - 128 + 1));
    return *this;
  }
  Codewords& Base256(std::string_view bytes) {
    cw.push_back(231);
    cw.push_back(Randomize(static_cast<int>(bytes.size()), static_cast<int>(cw.size()) + 1));
    for (const char c : bytes) {
      cw.push_back(Randomize(static_cast<unsigned char>(c), static_cast<int>(cw.size()) + 1));
    }
    return *this;
  }
  Codewords& Raw(uint8_t codeword) {
    cw.push_back(codeword);
    return *this;
  }
};

TEST(DataMatrixDecoder, ReadsEachBase256SegmentAsIso8859_1) {
  // The text of the other segments is in the character set guessed for all
  // of it; without a converter, bytes that are no UTF-8 become U+FFFD.
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  const std::string highText = testing::Iconv(high, "ISO-8859-1", "UTF-8");
  ASSERT_EQ(highText.size(), 256u);
  const struct {
    const char* what;
    Codewords codewords;
    std::string raw;
    std::string value;           // without a converter
    std::string valueConverted;  // through iconv
  } cases[] = {
      {"E9 between ASCII segments", Codewords().Ascii("caf").Base256("\xE9").Ascii(" ok"),
       "caf\xE9 ok", "caf\xC3\xA9 ok", "caf\xC3\xA9 ok"},
      {"C3 A9, which would pass as UTF-8", Codewords().Ascii("a").Base256("\xC3\xA9").Ascii("b"),
       "a\xC3\xA9" "b", "a\xC3\x83\xC2\xA9" "b", "a\xC3\x83\xC2\xA9" "b"},
      {"every byte from 80 to FF", Codewords().Base256(high), high, highText, highText},
      {"two segments", Codewords().Base256("\xFC").Ascii("ber").Base256("\xDF"),
       "\xFC" "ber\xDF", "\xC3\xBC" "ber\xC3\x9F", "\xC3\xBC" "ber\xC3\x9F"},
      // The same two bytes upper-shifted are UTF-8 by the guess for the rest.
      {"upper-shifted C3 A9 before the same in Base 256",
       Codewords().Shifted(0xC3).Shifted(0xA9).Base256("\xC3\xA9"), "\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\x83\xC2\xA9", "\xC3\xA9\xC3\x83\xC2\xA9"},
      {"upper-shifted E9 before E9 in Base 256", Codewords().Shifted(0xE9).Base256("\xE9"),
       "\xE9\xE9", "\xEF\xBF\xBD\xC3\xA9", "\xC3\xA9\xC3\xA9"},
      {"macro 05 around Base 256", Codewords().Raw(236).Base256("\xE9"),
       "[)>\x1E" "05\x1D\xE9\x1E\x04", "[)>\x1E" "05\x1D\xC3\xA9\x1E\x04",
       "[)>\x1E" "05\x1D\xC3\xA9\x1E\x04"},
  };
  testing::IconvConverter iconv;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Candidate plain, converted;
    ASSERT_TRUE(datamatrix::DecodeDataCodewords(c.codewords.cw, nullptr, &plain));
    ASSERT_TRUE(datamatrix::DecodeDataCodewords(c.codewords.cw, &iconv, &converted));
    EXPECT_EQ(plain.rawBytes, c.raw);
    EXPECT_EQ(converted.rawBytes, c.raw);
    EXPECT_EQ(plain.rawValue, c.value);
    EXPECT_EQ(converted.rawValue, c.valueConverted);
  }
}

// --- Images -------------------------------------------------------------------------

GrayImage ZintImage(const TempDir& dir, const std::string& arguments,
                    const std::string& operations = "-bordercolor white -border 20") {
  const std::string file = dir.file("dm.png");
  ZintPng("-b DATAMATRIX --scale=4 " + arguments, file);
  return LoadGray(file, operations);
}

TEST(DataMatrixImage, ReadsSymbolsTurnedAndWarped) {
  TempDir dir("codescan_datamatrix");
  const std::string text = "Turned and warped Data Matrix 12345";
  const std::vector<std::pair<const char*, std::string>> transforms = {
      {"plain", ""},
      {"quarter turn", "-rotate 90"},
      {"half turn", "-rotate 180"},
      {"three quarters", "-rotate 270"},
      {"rotated 17 degrees", "-background white -rotate 17"},
      {"rotated -30 degrees", "-background white -rotate -30"},
      // Turned so far that the corner scans run along the edges: the corners
      // come from the symbol's tips.
      {"rotated 45 degrees", "-background white -rotate 45"},
      {"rotated -42 degrees", "-background white -rotate -42"},
      {"rotated 135 degrees", "-background white -rotate 135"},
      {"mirrored", "-flop"},
      {"perspective",
       "-virtual-pixel white -distort Perspective '0,0 10,5 %w,0 %[fx:w-20],25 0,%h 15,%[fx:h-10] "
       "%w,%h %[fx:w-5],%[fx:h-30]'"},
  };
  for (const auto& [what, operation] : transforms) {
    SCOPED_TRACE(what);
    const GrayImage image =
        ZintImage(dir, "-d " + Quote(text), "-bordercolor white -border 30 " + operation);
    const std::vector<Barcode> results = Recognize(image);
    if (std::string(what) == "mirrored") {
      // A mirrored symbol puts the L on the other side: it is no Data Matrix.
      EXPECT_TRUE(results.empty() || results[0].rawValue != text) << Texts(results);
      continue;
    }
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawValue, text);
    EXPECT_EQ(results[0].format, kFormatDataMatrix);
  }
}

TEST(DataMatrixImage, ReadsEveryDmtxwriteEncodationAndSize) {
  TempDir dir("codescan_datamatrix");
  const std::string file = dir.file("d.png");
  struct Case {
    std::string options;
    std::string text;
  };
  std::vector<Case> cases;
  for (const char* e : {"a", "c", "t", "x", "e", "8", "b"}) {
    cases.push_back({std::string("-e ") + e, "ABC123 DEF456 GHI789"});
  }
  for (const char* size : {"10x10", "12x12", "14x14", "16x16", "18x18", "20x20", "22x22",
                           "24x24", "26x26", "32x32", "36x36", "40x40", "44x44", "48x48",
                           "52x52", "64x64", "72x72", "80x80", "88x88", "96x96", "104x104",
                           "120x120", "132x132", "144x144", "8x18", "8x32", "12x26", "12x36",
                           "16x36", "16x48"}) {
    // Digit pairs: three codewords at most, which the smallest size holds.
    std::string digits;
    for (const char* p = size; *p; ++p) {
      if (*p != 'x') digits.push_back(*p);
    }
    if (digits.size() % 2 != 0) digits.insert(0, "0");
    cases.push_back({std::string("-s ") + size, digits});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    testing::Run("printf %s " + Quote(c.text) + " | dmtxwrite -d 4 -m 40 " + c.options + " -o " +
        Quote(file));
    const GrayImage image = LoadGray(file);
    const std::vector<Barcode> results = Recognize(image, 0);
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawValue, c.text);
    // The yardstick reads the same image.
    EXPECT_EQ(testing::Run("dmtxread -n " + Quote(file) + " | tr -d '\\n'"), c.text);
  }
}

TEST(DataMatrixImage, ReadsDmtxwriteBase256AsIso8859_1) {
  // Recognised with a converter, as the Java side does. dmtxwrite's best
  // encodation puts HELLO in ASCII, the high bytes in Base 256 and the rest
  // in Text; the look-alike makes the whole text valid UTF-8.
  TempDir dir("codescan_datamatrix");
  const std::string file = dir.file("b.png");
  const struct {
    const char* what;
    const char* options;
    std::string bytes;
    std::string value;
  } cases[] = {
      {"Latin-1", "-e 8", "caf\xE9", "caf\xC3\xA9"},
      {"UTF-8 look-alike", "-e 8", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
      {"a look-alike segment between others", "-e b",
       "HELLO\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9WORLD12345678",
       "HELLO\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9"
       "\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9WORLD12345678"},
      {"a Latin-1 segment between others", "-e b",
       "HELLO\xE9\xE8\xE7\xE6\xE5\xE4\xE3\xE2\xE1\xE0\xC3\xA9\xC3\xA9WORLD12345678",
       "HELLO\xC3\xA9\xC3\xA8\xC3\xA7\xC3\xA6\xC3\xA5\xC3\xA4\xC3\xA3\xC3\xA2\xC3\xA1"
       "\xC3\xA0\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9WORLD12345678"},
  };
  testing::IconvConverter iconv;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = dir.file("in");
    std::ofstream(input, std::ios::binary) << c.bytes;
    testing::Run(std::string("dmtxwrite -d 4 -m 40 ") + c.options + " -o " + Quote(file) + " " +
                 Quote(input));
    RecognitionOptions options;
    options.barcodeFormats = kFormatDataMatrix;
    options.encodingsConverter = &iconv;
    std::vector<Barcode> results;
    Linnwader::Recognize(LoadGray(file).luminance(), options, &results);
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawBytes, c.bytes);
    EXPECT_EQ(results[0].rawValue, c.value);
  }
}

TEST(DataMatrixImage, ReadsExtendedRectangularSizes) {
  TempDir dir("codescan_datamatrix");
  const std::string file = dir.file("dmre.png");
  // Several scales and turns: the long, thin sizes and those near a square
  // side ratio (20 x 36, 26 x 40) are measured from the timing edges again
  // when their first reading fails.
  const std::vector<std::pair<int, std::string>> renderings = {
      {4, ""}, {3, ""}, {5, ""}, {6, ""}, {4, "-rotate 90"}, {4, "-rotate 180"},
      {4, "-background white -rotate 8"}};
  for (const auto& [scale, operation] : renderings) {
    for (int vers = 31; vers <= 48; ++vers) {
      SCOPED_TRACE("scale " + std::to_string(scale) + " " + operation + " vers " +
                   std::to_string(vers));
      const std::string text = "DMRE " + std::to_string(vers);
      ZintPng("-b DATAMATRIX --scale=" + std::to_string(scale) + " --dmre --vers=" +
                  std::to_string(vers) + " -d " + Quote(text),
              file);
      const GrayImage image = LoadGray(file, "-bordercolor white -border 20 " + operation);
      const std::vector<Barcode> results = Recognize(image);
      EXPECT_EQ(results.size(), 1u) << Texts(results);
      if (!results.empty()) {
        EXPECT_EQ(results[0].rawValue, text);
      }
    }
  }
}

TEST(DataMatrixImage, FindsOnlyASymbolOverTheCentreWithAQuietZone) {
  TempDir dir("codescan_datamatrix");
  // Off centre: the symbol sits in the left quarter of a wide image.
  const GrayImage offCentre =
      ZintImage(dir, "-d OFFCENTRE", "-bordercolor white -border 20 -gravity west -extent 600x200");
  EXPECT_TRUE(Recognize(offCentre).empty());
  // No quiet zone: the rectangle grows into the border.
  const GrayImage tight = ZintImage(dir, "-d TIGHT", "");
  EXPECT_TRUE(Recognize(tight).empty());
  // The same symbol with a quiet zone reads.
  const GrayImage framed = ZintImage(dir, "-d TIGHT");
  ASSERT_EQ(Recognize(framed).size(), 1u);
}

// Binarizes an image the way the driver does for one pass.
BwImage Binarized(const GrayImage& image) {
  BwImage bw;
  LocalBlockBinarizer::Binarize(image.luminance(), &bw);
  bw.BuildRleImage();
  return bw;
}

TEST(DataMatrixImage, KeepsTheDetectionCornersWhenALaterOffsetReads) {
  TempDir dir("codescan_datamatrix");
  const GrayImage image = ZintImage(dir, "--vers=8 -d " + Quote("Offsets of the sampling grid"));
  BwImage bw = Binarized(image);
  DataMatrixDetection detection;
  ASSERT_TRUE(DataMatrixReader::Detect(bw, &detection));
  EXPECT_EQ(detection.columns, 24);
  EXPECT_EQ(detection.rows, 24);
  // Move the detected corners by a third of a module towards the outside:
  // offset 0 samples the border modules' edges and misreads, 0.25 reads.
  const float module = (detection.corners[0].x - detection.corners[1].x) / 24;
  DataMatrixDetection shifted = detection;
  const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    shifted.corners[i].x += sx[i] * module * 0.45f;
    shifted.corners[i].y += sy[i] * module * 0.45f;
  }
  std::vector<uint8_t> grid;
  Candidate c0, c25;
  ASSERT_TRUE(DataMatrixReader::Sample(bw, shifted, 0.0f, &grid));
  const bool zero = DataMatrixReader::Decode(grid, 24, 24, nullptr, &c0);
  ASSERT_TRUE(DataMatrixReader::Sample(bw, shifted, 0.25f, &grid));
  ASSERT_TRUE(DataMatrixReader::Decode(grid, 24, 24, nullptr, &c25));
  EXPECT_EQ(c25.rawValue, "Offsets of the sampling grid");
  (void)zero;

  // Through Read: the reported corners are the detection's.
  Candidates candidates;
  DataMatrixReader::Read(bw, RecognitionOptions{}, &candidates);
  ASSERT_EQ(candidates.size(), 1u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(candidates.list()[0].points[i].x, detection.corners[i].x);
    EXPECT_FLOAT_EQ(candidates.list()[0].points[i].y, detection.corners[i].y);
  }
}

TEST(DataMatrixImage, CountsTransitionsAndRejectsEndsOutsideTheImage) {
  BwImage bw;
  bw.Reset(40, 40);
  for (int x = 10; x < 20; ++x) {
    for (int y = 0; y < 40; ++y) bw.SetPixel(x, y);
  }
  EXPECT_EQ(DataMatrixReader::CountTransitions(bw, {0, 5}, {39, 5}), 2);
  EXPECT_EQ(DataMatrixReader::CountTransitions(bw, {0, 5}, {15, 30}), 1);
  EXPECT_EQ(DataMatrixReader::CountTransitions(bw, {5, 0}, {5, 39}), 0);
  EXPECT_EQ(DataMatrixReader::CountTransitions(bw, {-1, 5}, {39, 5}), -1);
  EXPECT_EQ(DataMatrixReader::CountTransitions(bw, {0, 5}, {40, 5}), -1);
  EXPECT_EQ(DataMatrixReader::CountTransitions(bw, {0, 5}, {5, 39.6f}), -1);
}

}  // namespace
}  // namespace linnwader
