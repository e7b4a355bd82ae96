// The Aztec reader: symbol sizes against the symbology's layer table, the
// character decoding on bit streams built here, and symbols made by zint,
// turned, mirrored, damaged and squashed, read through the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codescan/aztec/aztec_bullseyes.h"
#include "codescan/aztec/aztec_reader.h"
#include "codescan/driver/linnwader.h"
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

std::vector<Barcode> Recognize(const GrayImage& image, int32_t formats = kFormatAztec) {
  return testing::RecognizeImage(image, formats);
}

// An Aztec matrix from `zint --dump`, cut to its square.
ModuleMatrix DumpAztec(const std::string& arguments) {
  ModuleMatrix m = ZintDumpRows(arguments);
  std::vector<uint8_t> bits;
  for (int32_t r = 0; r < m.rows; ++r) {
    bits.insert(bits.end(), m.bits.begin() + r * m.columns,
                m.bits.begin() + r * m.columns + m.rows);
  }
  m.columns = m.rows;
  m.bits = std::move(bits);
  return m;
}

// Draws a module matrix, each module sx by sy pixels, inside a light margin.
GrayImage Render(const ModuleMatrix& m, int32_t sx, int32_t sy, int32_t margin = 20) {
  GrayImage image;
  image.width = m.columns * sx + 2 * margin;
  image.height = m.rows * sy + 2 * margin;
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 255);
  for (int32_t r = 0; r < m.rows; ++r) {
    for (int32_t c = 0; c < m.columns; ++c) {
      if (!m.bits[static_cast<size_t>(r) * m.columns + c]) continue;
      for (int32_t y = 0; y < sy; ++y) {
        for (int32_t x = 0; x < sx; ++x) {
          image.pixels[static_cast<size_t>(margin + r * sy + y) * image.width + margin + c * sx +
                       x] = 0;
        }
      }
    }
  }
  return image;
}

// --- Sizes --------------------------------------------------------------------------

TEST(AztecSizes, AgreeWithTheLayerTable) {
  std::ifstream in(std::string(CODESCAN_TESTDATA_DIR) + "/aztec_layers.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string type, value;
    std::getline(fields, type, ',');
    std::vector<int> v;
    while (std::getline(fields, value, ',')) v.push_back(std::stoi(value));
    ASSERT_EQ(v.size(), 6u) << line;
    AztecParameters p;
    p.bullseyeRings = type == "compact" ? 5 : 7;
    p.layers = v[0];
    SCOPED_TRACE(line);
    EXPECT_EQ(p.Dimension(), v[1]);
    EXPECT_EQ(p.TotalBits(), v[2]);
    EXPECT_EQ(p.WordSize(), v[3]);
    EXPECT_EQ(p.TotalBits() / p.WordSize(), v[4]);
    EXPECT_EQ(p.TotalBits() - v[4] * v[3], v[5]);
    ++rows;
  }
  EXPECT_EQ(rows, 36);
  // The sizes the reader relies on: compact 1 layer, full 1, 4 and 5 layers
  // (5 layers bring the first pair of reference-grid lines).
  const struct {
    int rings, layers, dimension;
  } cases[] = {{5, 1, 15}, {7, 1, 19}, {7, 4, 31}, {7, 5, 37}};
  for (const auto& c : cases) {
    AztecParameters p;
    p.bullseyeRings = c.rings;
    p.layers = c.layers;
    EXPECT_EQ(p.Dimension(), c.dimension);
  }
}

// --- Character decoding --------------------------------------------------------------

struct Bits {
  std::vector<uint8_t> bits;
  Bits& Add(int value, int n) {
    for (int b = n - 1; b >= 0; --b) bits.push_back(static_cast<uint8_t>((value >> b) & 1));
    return *this;
  }
  Bits& Bytes(const std::string& s) {
    for (unsigned char c : s) Add(c, 8);
    return *this;
  }
};

struct BitCase {
  const char* what;
  Bits stream;
  bool ok;
  std::string rawBytes;
  std::string rawValue;
};

TEST(AztecDecoder, DecodesAndRejectsBitStreams) {
  const std::string forty(40, 'x');
  const std::vector<BitCase> cases = {
      {"upper", Bits().Add(2, 5).Add(3, 5).Add(1, 5).Add(27, 5), true, "AB Z", "AB Z"},
      {"lower latch and upper shift",
       Bits().Add(28, 5).Add(2, 5).Add(28, 5).Add(3, 5).Add(4, 5), true, "aBc", "aBc"},
      {"punct shift pairs", Bits().Add(2, 5).Add(0, 5).Add(3, 5).Add(3, 5), true, "A. B", "A. B"},
      {"mixed latch", Bits().Add(29, 5).Add(20, 5).Add(2, 5).Add(29, 5).Add(2, 5), true,
       "@\x01" "A", "@\x01" "A"},
      {"digits", Bits().Add(30, 5).Add(3, 4).Add(13, 4).Add(4, 4).Add(14, 4).Add(2, 5), true,
       "1.2A", "1.2A"},
      {"a trailing partial code ends the stream", Bits().Add(2, 5).Add(1, 3), true, "A", "A"},
      // P/S, FLG(0): the group separator goes to the bytes only.
      {"FLG(0)", Bits().Add(2, 5).Add(0, 5).Add(0, 5).Add(0, 3).Add(3, 5), true, "A\x1D" "B",
       "AB"},
      {"FLG(7)", Bits().Add(0, 5).Add(0, 5).Add(7, 3), false, "", ""},
      // FLG(2) with the digits 2 and 6: ECI 26, UTF-8.
      {"ECI then bytes",
       Bits().Add(0, 5).Add(0, 5).Add(2, 3).Add(4, 4).Add(8, 4).Add(31, 5).Add(2, 5).Bytes(
           "\xC3\xA9"),
       true, "\xC3\xA9", "\xC3\xA9"},
      {"an ECI digit that is no digit", Bits().Add(0, 5).Add(0, 5).Add(1, 3).Add(12, 4), false,
       "", ""},
      {"an ECI cut short", Bits().Add(0, 5).Add(0, 5).Add(2, 3).Add(4, 4), false, "", ""},
      // Binary shift of 40 bytes: length 0, then 11 bits of 40 - 31.
      {"binary shift of 40 bytes",
       Bits().Add(31, 5).Add(0, 5).Add(9, 11).Bytes(forty).Add(2, 5), true, forty + "A",
       forty + "A"},
      {"binary shift of 3 bytes", Bits().Add(31, 5).Add(3, 5).Bytes("abc").Add(3, 5), true,
       "abcB", "abcB"},
      {"binary run longer than the stream", Bits().Add(31, 5).Add(4, 5).Bytes("abc"), false, "",
       ""},
      {"extended length cut short", Bits().Add(31, 5).Add(0, 5).Add(9, 6), false, "", ""},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Candidate candidate;
    ASSERT_EQ(AztecDecoder::DecodeBits(c.stream.bits, nullptr, &candidate), c.ok);
    if (c.ok) {
      EXPECT_EQ(candidate.rawBytes, c.rawBytes);
      EXPECT_EQ(candidate.rawValue, c.rawValue);
    }
  }
}

TEST(AztecDecoder, RejectsDataWordsOfAllZerosAndImpossibleCounts) {
  ModuleMatrix m = DumpAztec("-b AZTEC --vers=1 -d A");
  ASSERT_EQ(m.rows, 15);
  AztecParameters p;
  p.bullseyeRings = 5;
  p.layers = 1;
  // Light data layers read as words of zeros, which are a valid code word.
  std::vector<uint8_t> grid = m.bits;
  for (int r = 0; r < 15; ++r) {
    for (int c = 0; c < 15; ++c) {
      if (r < 2 || r > 12 || c < 2 || c > 12) grid[r * 15 + c] = 0;
    }
  }
  std::vector<uint8_t> bits;
  p.dataCodewords = 3;
  EXPECT_FALSE(AztecDecoder::ExtractData(p, grid, &bits));
  // More data codewords than the layers hold, and layer counts out of range.
  p.dataCodewords = 18;
  EXPECT_FALSE(AztecDecoder::ExtractData(p, m.bits, &bits));
  p.dataCodewords = 3;
  p.layers = 5;
  EXPECT_FALSE(AztecDecoder::ExtractData(p, std::vector<uint8_t>(31 * 31), &bits));
  // A grid of the wrong size.
  p.layers = 1;
  EXPECT_FALSE(AztecDecoder::ExtractData(p, std::vector<uint8_t>(10), &bits));
}

TEST(AztecDecoder, RejectsDataLayersOfAllOnes) {
  // Dark data layers read as words of all ones, which no correction turns
  // into a symbol.
  ModuleMatrix m = DumpAztec("-b AZTEC --vers=1 -d A");
  AztecParameters p;
  p.bullseyeRings = 5;
  p.layers = 1;
  p.dataCodewords = 3;
  std::vector<uint8_t> grid = m.bits;
  for (int r = 0; r < 15; ++r) {
    for (int c = 0; c < 15; ++c) {
      if (r < 2 || r > 12 || c < 2 || c > 12) grid[r * 15 + c] = 1;
    }
  }
  std::vector<uint8_t> bits;
  EXPECT_TRUE(AztecDecoder::ExtractData(p, m.bits, &bits));
  EXPECT_FALSE(AztecDecoder::ExtractData(p, grid, &bits));
  Candidate candidate;
  EXPECT_FALSE(AztecDecoder::Decode(p, grid, nullptr, &candidate));
}

// The parameters of an upright, undamaged matrix from its mode message, read
// clockwise from the top-left corner of the mode ring.
AztecParameters ModeMessage(const ModuleMatrix& m, bool compact) {
  const int32_t c = m.rows / 2, t = compact ? 5 : 7, side = 2 * t;
  std::vector<int> bits;
  for (int k = 0; k < 4; ++k) {
    for (int i = 2; i < side - 1; ++i) {
      if (!compact && i == t) continue;  // the reference-grid line
      int x = 0, y = 0;
      if (k == 0) x = c - t + i, y = c - t;
      if (k == 1) x = c + t, y = c - t + i;
      if (k == 2) x = c + t - i, y = c + t;
      if (k == 3) x = c - t, y = c + t - i;
      bits.push_back(m.bits[y * m.columns + x]);
    }
  }
  int32_t d = 0;
  for (int i = 0; i < (compact ? 8 : 16); ++i) d = d << 1 | bits[i];
  AztecParameters p;
  p.bullseyeRings = compact ? 5 : 7;
  p.layers = compact ? (d >> 6) + 1 : (d >> 11) + 1;
  p.dataCodewords = compact ? (d & 0x3F) + 1 : (d & 0x7FF) + 1;
  return p;
}

TEST(AztecDecoder, DecodesZintMatricesOfEverySize) {
  // Straight from the module matrix, so a decoder fault shows apart from
  // the detector. Mixed text of about a third of the capacity.
  for (int vers = 1; vers <= 36; ++vers) {
    SCOPED_TRACE(vers);
    const bool compact = vers <= 4;
    AztecParameters size;
    size.bullseyeRings = compact ? 5 : 7;
    size.layers = compact ? vers : vers - 4;
    const std::string words = "Aztec 36 sizes: ABC def 0123, ";
    std::string text = std::to_string(vers) + " ";
    while (static_cast<int32_t>(text.size()) * 18 < size.TotalBits()) {
      text += words[text.size() % words.size()];
    }
    const ModuleMatrix m = DumpAztec("-b AZTEC --vers=" + std::to_string(vers) + " -d " + Quote(text));
    ASSERT_EQ(m.rows, size.Dimension());
    const AztecParameters p = ModeMessage(m, compact);
    ASSERT_EQ(p.layers, size.layers);
    Candidate candidate;
    ASSERT_TRUE(AztecDecoder::Decode(p, m.bits, nullptr, &candidate));
    EXPECT_EQ(candidate.rawValue, text);
    // Damage within the correction capacity: a few modules of the outer layer.
    ModuleMatrix damaged = m;
    for (int i = 0; i < 3; ++i) damaged.bits[i * 5] ^= 1;
    Candidate again;
    ASSERT_TRUE(AztecDecoder::Decode(p, damaged.bits, nullptr, &again));
    EXPECT_EQ(again.rawValue, text);
  }
}

// --- Row-scan bullseyes ------------------------------------------------------------

TEST(AztecBullseyes, MergeHitsAsASearchOfTheWholeList) {
  // Hits near earlier ones (some on the very edge of a box, many across the
  // index's cells) and hits anywhere, in and around a 300 x 200 image, with
  // module sizes of 2 to 10 pixels and
  // now and then up to 85; centres and offsets in half pixels as
  // the rays give them. The reference merges by the plain search from the
  // newest bullseye to the oldest.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto uniform = [&](int32_t lo, int32_t hi) {
      return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    AztecBullseyes bullseyes(300, 200);
    std::vector<AztecBullseye> reference;
    std::vector<Point> earlier;
    for (int i = 0; i < 2000; ++i) {
      Point centre;
      // Mostly small modules, now and then a large one.
      const int32_t largest = uniform(0, 7) == 0 ? 600 : 70;
      const float moduleSizeH = uniform(14, largest) / 7.0f;
      const float moduleSizeV = uniform(14, largest) / 7.0f;
      if (!earlier.empty() && uniform(0, 1) == 0) {
        const Point& near = earlier[uniform(0, static_cast<int32_t>(earlier.size()) - 1)];
        const int32_t reach = uniform(0, 3) == 0 ? 90 : 6;
        centre = {near.x + uniform(-reach, reach) * 0.5f, near.y + uniform(-reach, reach) * 0.5f};
      } else {
        centre = {uniform(-40, 640) * 0.5f, uniform(-40, 440) * 0.5f};
      }
      earlier.push_back(centre);
      bullseyes.Add(centre, moduleSizeH, moduleSizeV);
      auto it = reference.rbegin();
      while (it != reference.rend() && !(std::abs(centre.x - it->x) <= it->moduleSizeH * 0.5f &&
                                         std::abs(centre.y - it->y) <= it->moduleSizeV * 0.5f)) {
        ++it;
      }
      if (it != reference.rend()) {
        it->hits += 1;
      } else {
        reference.push_back({centre.x, centre.y, moduleSizeH, moduleSizeV, 1});
      }
    }
    const std::vector<AztecBullseye>& got = bullseyes.list();
    ASSERT_EQ(got.size(), reference.size());
    int merged = 0;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].x, reference[k].x) << k;
      EXPECT_EQ(got[k].y, reference[k].y) << k;
      EXPECT_EQ(got[k].moduleSizeH, reference[k].moduleSizeH) << k;
      EXPECT_EQ(got[k].hits, reference[k].hits) << k;
      merged += got[k].hits > 1;
    }
    // Both kinds of hit occur.
    EXPECT_GT(merged, 100);
    EXPECT_GT(got.size(), 300u);
  }
}

// --- Images -----------------------------------------------------------------------------

GrayImage ZintImage(const TempDir& dir, const std::string& arguments,
                    const std::string& operations = "") {
  const std::string file = dir.file("az.png");
  ZintPng("-b AZTEC --scale=3 " + arguments, file);
  return LoadGray(file, "-bordercolor white -border 20 " + operations);
}

TEST(AztecImage, ReadsCompactAndFullSymbolsOfEveryLayerCount) {
  TempDir dir("codescan_aztec");
  int failures = 0;
  for (int vers = 1; vers <= 36; ++vers) {
    AztecParameters p;
    p.bullseyeRings = vers <= 4 ? 5 : 7;
    p.layers = vers <= 4 ? vers : vers - 4;
    // Upper-case text of about 40 % of the capacity.
    std::string text;
    const std::string words = "AZTEC LAYERS ";
    while (static_cast<int32_t>(text.size()) * 12 < p.TotalBits()) text += words;
    text += std::to_string(vers);
    const std::vector<Barcode> results =
        Recognize(ZintImage(dir, "--vers=" + std::to_string(vers) + " -d " + Quote(text)));
    if (results.size() != 1 || results[0].rawValue != text) {
      ADD_FAILURE() << "vers " << vers << ": " << Texts(results);
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(AztecImage, ReadsEveryRotationAndTheMirroredSymbol) {
  TempDir dir("codescan_aztec");
  const std::vector<const char*> operations = {"", "-rotate 90", "-rotate 180", "-rotate 270",
                                               "-flop", "-flop -rotate 90",
                                               "-background white -rotate 10"};
  // Compact, and full symbols of 3, 6 and 16 layers (the last two read only
  // with the grid fitted to the edges found from the centre).
  for (const char* vers : {"2", "7", "10", "20"}) {
    const std::string text = std::string("Turned Aztec ") + vers;
    for (const char* operation : operations) {
      SCOPED_TRACE(std::string(vers) + " " + operation);
      const std::vector<Barcode> results =
          Recognize(ZintImage(dir, std::string("--vers=") + vers + " -d " + Quote(text), operation));
      ASSERT_EQ(results.size(), 1u) << Texts(results);
      EXPECT_EQ(results[0].rawValue, text);
      EXPECT_EQ(results[0].format, kFormatAztec);
    }
  }
}

TEST(AztecImage, ReadsRunes) {
  TempDir dir("codescan_aztec");
  for (int value : {0, 1, 25, 127, 128, 200, 255}) {
    SCOPED_TRACE(value);
    const std::string file = dir.file("rune.png");
    ZintPng("-b AZRUNE --scale=4 -d " + std::to_string(value), file);
    const std::vector<Barcode> results = Recognize(LoadGray(file, "-bordercolor white -border 20"));
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawBytes, std::string(1, static_cast<char>(value)));
  }
}

TEST(AztecImage, ReadsEciGs1AndLongBinaryRuns) {
  TempDir dir("codescan_aztec");
  std::vector<Barcode> results =
      Recognize(ZintImage(dir, "--eci=26 -d " + Quote("UTF-8 \xE2\x9C\x93 caf\xC3\xA9")));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, "UTF-8 \xE2\x9C\x93 caf\xC3\xA9");

  // 50 bytes zint can only put in a binary shift.
  const std::string file = dir.file("bin");
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes.push_back(static_cast<char>(0x80 + i));
  std::ofstream(file, std::ios::binary) << bytes;
  results = Recognize(ZintImage(dir, "--binary --input=" + Quote(file)));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawBytes, bytes);

  results = Recognize(ZintImage(dir, "--gs1 -d " + Quote("[01]12345678901231[10]AB12")));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_NE(results[0].rawBytes.find("0112345678901231"), std::string::npos);
}

TEST(AztecImage, ReadsSmallModulesTurnedAndInPerspective) {
  // Four and three pixels per module: the ring corners must come from the
  // whole bullseye and the grid from the fixed modules out to the edges.
  TempDir dir("codescan_aztec");
  const struct {
    const char* symbol;  // zint arguments
    const char* operations;
  } cases[] = {
      {"--scale=2 --vers=14", ""},
      {"--scale=2 --vers=14", "-background white -rotate 10"},
      {"--scale=2 --vers=14", "-background white -rotate -25"},
      {"--scale=2 --vers=14",
       "-virtual-pixel white -distort Perspective '0,0 12,0  228,0 228,6  228,228 222,228  "
       "0,228 0,216'"},
      {"--scale=2 --vers=7", "-background white -rotate 10"},
      {"--scale=1.5 --vers=7", ""},
      {"--scale=3 --vers=2", "-resize 50%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + c.operations);
    const std::string text = std::string("Small modules ") + c.symbol;
    const std::string file = dir.file("small.png");
    ZintPng(std::string("-b AZTEC ") + c.symbol + " -d " + Quote(text), file);
    const std::vector<Barcode> results =
        Recognize(LoadGray(file, std::string("-bordercolor white -border 24 ") + c.operations));
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawValue, text);
  }
}

TEST(AztecImage, ItsRowsGiveNoLinearRead) {
  // Four pixel rows of one module row of this symbol spell a UPC-E symbol
  // with a valid check digit and its quiet zones.
  TempDir dir("codescan_aztec");
  const std::string text = "Aztec with twelve layers and a long text 29802 29802 29802";
  const std::string file = dir.file("az.png");
  ZintPng("-b AZTEC --scale=2 --vers=14 -d " + Quote(text), file);
  const std::vector<Barcode> results = Recognize(LoadGray(file, "-bordercolor white -border 20"), 0);
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].format, kFormatAztec);
  EXPECT_EQ(results[0].rawValue, text);
}

TEST(AztecImage, IgnoresABullseyeSeenOnOnlyTwoRows) {
  const ModuleMatrix m = DumpAztec("-b AZTEC --vers=1 -d " + Quote("FLAT"));
  EXPECT_TRUE(Recognize(Render(m, 6, 2)).empty());
  const std::vector<Barcode> results = Recognize(Render(m, 6, 6));
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, "FLAT");
}

TEST(AztecImage, CorrectsWrongModeMessageWords) {
  // The first mode-message module of three sides (of four in a full symbol)
  // flipped: each lies in a word of its own, whichever corner the message
  // starts at. Compact messages correct 2 wrong words, full ones 3.
  const struct {
    const char* vers;
    int rows, columns;
    std::vector<std::pair<int, int>> flips;  // (row, column)
    std::pair<int, int> oneMore;
  } cases[] = {
      {"2", 19, 19, {{4, 6}, {6, 14}}, {14, 12}},
      {"7", 27, 27, {{6, 8}, {8, 20}, {20, 18}}, {18, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vers);
    const std::string text = std::string("Mode message ") + c.vers;
    ModuleMatrix m = DumpAztec(std::string("-b AZTEC --vers=") + c.vers + " -d " + Quote(text));
    ASSERT_EQ(m.rows, c.rows);
    for (const auto& [r, col] : c.flips) m.bits[r * m.columns + col] ^= 1;
    const std::vector<Barcode> results = Recognize(Render(m, 5, 5));
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawValue, text);
    // One wrong word more is beyond the correction.
    m.bits[c.oneMore.first * m.columns + c.oneMore.second] ^= 1;
    EXPECT_TRUE(Recognize(Render(m, 5, 5)).empty());
  }
}

// --- Textured images ----------------------------------------------------------------

struct Rect {
  int32_t left, top, right, bottom;
};

// The pixels 88, 88, 88, 88, 35, repeated in reading order over the whole
// image, painted into `r`: with a width that is no multiple of 5 they make
// fine diagonal stripes, in which nearly every dark run passes the ring test
// down and across and starts a bullseye of its own.
void PaintStripes(const Rect& r, GrayImage* image) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      const size_t i = static_cast<size_t>(y) * image->width + x;
      image->pixels[i] = i % 5 == 4 ? 35 : 88;
    }
  }
}

// Draws a module matrix with its top-left corner at (x, y).
void Paste(const ModuleMatrix& m, int32_t scale, int32_t x, int32_t y, GrayImage* image) {
  for (int32_t r = 0; r < m.rows * scale; ++r) {
    for (int32_t c = 0; c < m.columns * scale; ++c) {
      const bool dark = m.bits[static_cast<size_t>(r / scale) * m.columns + c / scale];
      image->pixels[static_cast<size_t>(y + r) * image->width + x + c] = dark ? 0 : 255;
    }
  }
}

TEST(AztecImage, FindsItsBullseyesAmongThousandsFromStripes) {
  // The row scan merges each hit into the latest bullseye near it; stripes
  // scanned first leave thousands of one-hit bullseyes for the symbols'
  // hits to pass over. Symbols of 19 modules, 4 pixels each.
  struct Placed {
    const char* text;
    int32_t x, y;
  };
  const struct {
    const char* name;
    int32_t width, height;
    std::vector<Rect> stripes;
    std::vector<Placed> symbols;
  } cases[] = {
      // The image of the Aztec fuzz target's input 01d3f55858585823.
      {"stripes only", 212, 246, {{0, 0, 212, 246}}, {}},
      {"below stripes", 401, 300, {{0, 0, 401, 150}}, {{"BELOW STRIPES", 160, 190}}},
      {"stripes on its rows", 401, 200, {{0, 0, 130, 200}, {270, 0, 401, 200}},
       {{"BESIDE STRIPES", 162, 60}}},
      {"two below stripes", 521, 300, {{0, 0, 521, 150}},
       {{"LEFT SYMBOL", 60, 190}, {"RIGHT SYMBOL", 380, 190}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GrayImage image;
    image.width = c.width;
    image.height = c.height;
    image.pixels.assign(static_cast<size_t>(c.width) * c.height, 255);
    for (const Rect& r : c.stripes) PaintStripes(r, &image);
    std::vector<std::string> want;
    for (const Placed& p : c.symbols) {
      const ModuleMatrix m = DumpAztec(std::string("-b AZTEC --vers=2 -d ") + Quote(p.text));
      ASSERT_EQ(m.rows, 19);
      Paste(m, 4, p.x, p.y, &image);
      want.push_back(p.text);
    }
    std::vector<std::string> got;
    for (const Barcode& b : Recognize(image)) got.push_back(b.rawValue);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace linnwader
