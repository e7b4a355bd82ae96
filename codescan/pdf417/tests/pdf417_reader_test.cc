// The PDF417 reader's parts: the symbol table, pattern matching through the
// k-d tree, codeword reads on run-length rows, the codeword matrix on columns
// made by the test, and the bottom-up retry on a symbol made by zint.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "codescan/image/binarizer.h"
#include "codescan/pdf417/codeword_kdtree.h"
#include "codescan/pdf417/pdf417_decoder.h"
#include "codescan/pdf417/pdf417_reader.h"
#include "codescan/pdf417/pdf417_tables.h"
#include "codescan/pdf417/tests/pdf417_codes.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

using pdf417::CodewordColumn;
using pdf417::CodewordPattern;
using pdf417::CodewordRead;
using pdf417::ElementWidth;
using pdf417::kCodewordPatterns;
using pdf417::kSymbolCount;
using pdf417::SymbolMetadata;

// ---- Symbol table -----------------------------------------------------------

TEST(Pdf417SymbolTable, EveryEntrySpellsItsPatternAndCluster) {
  // Collects the patterns of all clusters together. A pattern found in two clusters would make the
  // lookup from pattern to codeword ambiguous.
  std::set<uint32_t> distinct;
  for (int32_t i = 0; i < kSymbolCount; ++i) {
    const CodewordPattern& e = kCodewordPatterns[i];
    uint32_t bits = 0;
    int32_t modules = 0;
    for (int k = 0; k < 8; ++k) {
      // Appends one bit per module, 1 for the bars at even k, so the first module ends up in bit
      // 16. Widths 31111136 give 111 0 1 0 1 0 111 000000.
      for (int32_t n = 0; n < ElementWidth(e.widths, k); ++n) bits = (bits << 1) | (k % 2 == 0);
      modules += ElementWidth(e.widths, k);
    }
    ASSERT_EQ(modules, 17) << "entry " << i;
    ASSERT_EQ(bits, e.pattern) << "entry " << i;
    // The cluster is the alternating sum of the four bar widths modulo 9: bars 3, 1, 1, 3 give 3 -
    // 1 + 1 - 3 = 0. Within 17 modules the sum cannot go below -9, so adding 9 keeps the operand
    // of % from being negative.
    const int32_t cluster = (ElementWidth(e.widths, 0) - ElementWidth(e.widths, 2) +
                             ElementWidth(e.widths, 4) - ElementWidth(e.widths, 6) + 9) % 9;
    // The integer division comes first: entry 1000 is in block 1 and so in cluster 3.
    ASSERT_EQ(cluster, i / 929 * 3) << "entry " << i;
    distinct.insert(e.pattern);
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kSymbolCount));
}

// The lookup drops the cluster, so entry 929 + 5 gives 5. The pattern with an 18th module differs
// from a valid one only in bit 17, so the whole value has to be compared, not just the low 17
// bits.
TEST(Pdf417SymbolTable, SymbolToCodeword) {
  struct Case {
    uint32_t pattern;
    int32_t codeword;
  };
  const Case cases[] = {
      {kCodewordPatterns[0].pattern, 0},
      {kCodewordPatterns[928].pattern, 928},
      {kCodewordPatterns[929 + 5].pattern, 5},
      {kCodewordPatterns[2 * 929 + 900].pattern, 900},
      {0b11111111010101000, -1},                    // the start pattern
      {kCodewordPatterns[7].pattern | 0x20000, -1},  // an 18th module
      {0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pdf417Reader::SymbolToCodeword(c.pattern), c.codeword) << c.pattern;
  }
}

// ---- k-d tree -----------------------------------------------------------------

CodewordKdTree::Vector TableVector(int32_t i) {
  CodewordKdTree::Vector v;
  // Scales the 17 modules to a total of 255, so one module is 15 and the widest element, 6
  // modules, is 90, which fits an int8_t.
  for (int k = 0; k < 8; ++k) v[k] = static_cast<int8_t>(15 * ElementWidth(kCodewordPatterns[i].widths, k));
  return v;
}

// The int8_t operands are promoted to int before the subtraction, so neither differences nor
// squares overflow.
int32_t SquaredDistance(const CodewordKdTree::Vector& a, const CodewordKdTree::Vector& b) {
  int32_t d = 0;
  for (int k = 0; k < 8; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

// The reference for the tree search: a plain scan of the whole table.
int32_t BruteForceDistance(const CodewordKdTree::Vector& q) {
  int32_t best = INT32_MAX;
  for (int32_t i = 0; i < kSymbolCount; ++i) best = std::min(best, SquaredDistance(q, TableVector(i)));
  return best;
}

// Compares the tree with the full scan on random queries and on queries close to table entries.
// Pruning a branch too early would show up as a larger distance.
TEST(Pdf417KdTree, NearestEqualsABruteForceSearch) {
  const CodewordKdTree& tree = CodewordKdTree::Shared();
  ASSERT_EQ(tree.points().size(), static_cast<size_t>(kSymbolCount));
  std::mt19937 random(2787);
  for (int round = 0; round < 3000; ++round) {
    CodewordKdTree::Vector q;
    if (round % 2 == 0) {
      for (int8_t& v : q) v = static_cast<int8_t>(random() % 128);
    } else {
      // Near a table vector, where ties and close calls happen.
      q = TableVector(static_cast<int32_t>(random() % kSymbolCount));
      // Moves each element by -10 ... 10, less than one module (15), and keeps it in the range of
      // int8_t.
      for (int8_t& v : q) v = static_cast<int8_t>(std::clamp<int>(v + static_cast<int>(random() % 21) - 10, 0, 127));
    }
    // Both limits are at their maximum so that neither cuts the search short.
    const CodewordKdTree::Nearest n = tree.FindNearest(q, INT32_MAX, INT32_MAX);
    ASSERT_GE(n.point, 0);
    const int32_t want = BruteForceDistance(q);
    ASSERT_EQ(n.distance, want) << "round " << round;
    // Several points can be equally near, so the check is on the distance of the reported point,
    // not on which point it is.
    ASSERT_EQ(SquaredDistance(q, tree.points()[n.point]), want);
    // The point number refers to the tree's own order, so it indexes points() and values(), not
    // kCodewordPatterns.
    EXPECT_EQ(tree.values()[n.point], n.value);
  }
}

TEST(Pdf417KdTree, LayoutAndLimits) {
  const CodewordKdTree& tree = CodewordKdTree::Shared();
  // Every point lies in exactly one leaf (a leaf may hold more than 16 when
  // equal values cannot be split); children are in range.
  std::vector<int> seen(tree.points().size(), 0);
  for (const CodewordKdTree::Node& node : tree.nodes()) {
    if (node.IsLeaf()) {
      // Counts the visits of each point. at() throws on a leaf range that runs past the points
      // instead of writing outside the vector.
      for (uint32_t p = node.index; p < node.index + node.PointCount(); ++p) ++seen.at(p);
    } else {
      EXPECT_LT(node.Dimension(), 8);
      // The two children of an inner node are stored side by side at index and index + 1, so the
      // second one must be in range too.
      EXPECT_LT(node.index + 1, tree.nodes().size());
    }
  }
  for (int s : seen) ASSERT_EQ(s, 1);
  // An exact table vector is found at distance 0 with its pattern.
  const CodewordKdTree::Nearest exact = tree.FindNearest(TableVector(1000), INT32_MAX, INT32_MAX);
  EXPECT_EQ(exact.distance, 0);
  EXPECT_EQ(exact.value, kCodewordPatterns[1000].pattern);
  // Nothing lies strictly closer than distance 0.
  EXPECT_EQ(tree.FindNearest(TableVector(1000), 0, INT32_MAX).point, -1);
}

// ---- Pattern matching and codeword reads --------------------------------------

void PixelWidths(int32_t index, int32_t pixelsPerModule, int32_t widths[8]) {
  for (int k = 0; k < 8; ++k) widths[k] = pixelsPerModule * ElementWidth(kCodewordPatterns[index].widths, k);
}

// First checks clean widths, which must give back their own pattern, then distorts one space and
// checks that the answer is a nearest table entry.
TEST(Pdf417MatchPattern, ExactAndDistortedPatterns) {
  std::mt19937 random(17);
  for (int round = 0; round < 400; ++round) {
    const int32_t index = static_cast<int32_t>(random() % kSymbolCount);
    int32_t widths[8];
    // At 6 pixels per module a codeword is 17 * 6 = 102 pixels wide, the divisor used for the
    // query vector below.
    PixelWidths(index, 6, widths);
    ASSERT_EQ(Pdf417Reader::MatchPattern(widths), kCodewordPatterns[index].pattern);
    // A one-module space squeezed to 2 pixels, its bar grown to keep the
    // width: the sampling misses the space, so the tree decides.
    int space = -1;
    for (int k = 1; k < 8; k += 2) {
      // The last one-module space wins. Only odd k are tried, so there is a bar at space - 1 to
      // widen.
      if (widths[k] == 6) space = k;
    }
    // Patterns without a one-module space are done after the exact check.
    if (space < 0) continue;
    widths[space] = 2;
    // 6 pixels shrink to 2 and the bar gains the other 4, so the total stays 102.
    widths[space - 1] += 4;
    const uint32_t matched = Pdf417Reader::MatchPattern(widths);
    ASSERT_GE(Pdf417Reader::SymbolToCodeword(matched), 0);
    CodewordKdTree::Vector q;
    // Brings pixels to the scale of TableVector, rounded: 6 pixels become 15 and the squeezed 2
    // become 5. The widest possible bar here is 36 + 4 = 40 pixels, or 100, so the cap at 127 is
    // not reached.
    for (int k = 0; k < 8; ++k) q[k] = static_cast<int8_t>(std::min(widths[k] / 102.0f * 255 + 0.5f, 127.0f));
    // The assertion on SymbolToCodeword above ensures that this search finds an entry, so the
    // index is not -1 when it is used.
    int32_t matchedIndex = -1;
    for (int32_t i = 0; i < kSymbolCount; ++i) {
      if (kCodewordPatterns[i].pattern == matched) matchedIndex = i;
    }
    // Compares distances rather than indices, since a tie may be settled either way.
    EXPECT_EQ(SquaredDistance(q, TableVector(matchedIndex)), BruteForceDistance(q)) << "round " << round;
  }
}

// A one-row image: `lead` light pixels, the codewords at `scale` pixels per
// module, then a bar and light to the end.
BwImage RowImage(const std::vector<int32_t>& indices, int32_t scale, int32_t lead) {
  std::vector<int> pixels(lead, 0);
  for (int32_t index : indices) {
    for (int k = 0; k < 8; ++k) {
      for (int32_t n = 0; n < scale * ElementWidth(kCodewordPatterns[index].widths, k); ++n) {
        pixels.push_back(k % 2 == 0);
      }
    }
  }
  // The closing bar marks the end of the last codeword's final space; without it that space would
  // run into the light pixels after it.
  for (int n = 0; n < scale; ++n) pixels.push_back(1);
  for (int n = 0; n < 10; ++n) pixels.push_back(0);
  BwImage image;
  image.Reset(static_cast<int32_t>(pixels.size()), 1);
  for (size_t x = 0; x < pixels.size(); ++x) {
    if (pixels[x]) image.SetPixel(static_cast<int32_t>(x), 0);
  }
  // Has to come after the last SetPixel, because the run lengths are made from the pixels as they
  // are at this moment.
  image.BuildRleImage();
  return image;
}

// Checks the tolerance at the starting x, both reading directions and the width window on one
// known row.
TEST(Pdf417ReadCodewordAt, ReadsBothWaysWithinTheWidthWindow) {
  // Each codeword is 17 * 3 = 51 pixels wide, so they start at 12, 63 and 114 and the closing bar
  // is at 165.
  const BwImage image = RowImage({5, 929 + 77, 2 * 929 + 400}, 3, 12);
  struct Case {
    const char* what;
    bool leftToRight;
    int32_t x, minWidth, maxWidth;
    bool ok;
    int32_t value, cluster, startX;
  };
  // The window allows 2 pixels beyond its limits: a width of 51 is refused by 40 ... 48, which
  // reaches up to 50, and by 54 ... 60, which reaches down to 52. Reading right to left starts at
  // the bar after the codeword but still reports its left edge as startX.
  const Case cases[] = {
      {"first, left to right", true, 12, 51, 51, true, 5, 0, 12},
      {"second, 2 pixels off", true, 12 + 51 + 2, 51, 51, true, 77, 3, 63},
      {"third, right to left from the bar after it", false, 12 + 153, 51, 51, true, 400, 6, 114},
      {"too wide for the window", true, 12, 40, 48, false, 0, 0, 0},
      {"too narrow for the window", true, 12, 54, 60, false, 0, 0, 0},
      {"no bar near x", true, 30, 51, 51, false, 0, 0, 0},
      {"right to left without 8 elements before x", false, 12, 51, 51, false, 0, 0, 0},
      {"a row outside the image", true, 12, 51, 51, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CodewordRead read;
    // The row is chosen by the case's label. If the label is changed here or in the table alone,
    // the case runs on row 0, where a codeword does start at x = 12.
    const int32_t row = std::string(c.what) == "a row outside the image" ? 1 : 0;
    const bool ok = Pdf417Reader::ReadCodewordAt(image, c.leftToRight, c.x, row, c.minWidth,
                                                 c.maxWidth, &read);
    EXPECT_EQ(ok, c.ok) << c.what;
    // On failure the contents of `read` are not checked.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(read.value, c.value) << c.what;
    EXPECT_EQ(read.cluster, c.cluster) << c.what;
    EXPECT_EQ(read.startX, c.startX) << c.what;
    // endX is exclusive: it equals the startX of the next codeword.
    EXPECT_EQ(read.endX, c.startX + 51) << c.what;
  }
}

// ---- The codeword matrix ------------------------------------------------------

// The columns a clean scan of a symbol would give, `slotsPerRow` image rows
// per symbol row.
struct MatrixSymbol {
  SymbolMetadata metadata;
  std::vector<int32_t> codewords;  // data and error correction
  // Index 0 is the left indicator, 1 ... metadata.columns are the data columns and the last is the
  // right indicator.
  std::vector<CodewordColumn> columns;
  std::string text;

  // Image rows of one symbol row are adjacent: with three per row, row 2 and k = 1 is slot 7.
  CodewordRead& Slot(int32_t column, int32_t row, int32_t k) {
    return columns[column].slots[row * slotsPerRow + k];
  }
  int32_t slotsPerRow = 3;
};

// An indicator holds 30 * (row / 3) plus one of three facts about the symbol, which rotate with
// row % 3 and in a different order on each side. With 10 rows, 4 columns and level 2, the left
// side gives 3, 6, 3 for rows 0 to 2, the right side 3, 3, 6, and row 4 on the left gives 30 + 6 =
// 36.
int32_t IndicatorValue(bool left, int32_t row, const SymbolMetadata& m) {
  const int32_t rows = m.rows();
  int32_t x;
  switch (row % 3) {
    case 0:
      x = left ? (rows - 1) / 3 : m.columns - 1;
      break;
    case 1:
      x = left ? m.ecLevel * 3 + (rows - 1) % 3 : (rows - 1) / 3;
      break;
    default:
      x = left ? m.columns - 1 : m.ecLevel * 3 + (rows - 1) % 3;
      break;
  }
  return (row / 3) * 30 + x;
}

// The row stays -1 unless it is given, the state in which data codewords reach AssignRowNumbers.
CodewordRead Read(int32_t value, int32_t cluster, int32_t row = -1) {
  CodewordRead c;
  c.value = value;
  c.cluster = cluster;
  c.row = row;
  return c;
}

// Builds the codewords with real error correction, so that a damaged matrix can also be decoded,
// and lays them out as scanned columns.
MatrixSymbol MakeSymbol(int32_t rows, int32_t columns, int32_t ecLevel) {
  MatrixSymbol s;
  // Splits the row count the way the indicators carry it, as (rows - 1) / 3 and (rows - 1) % 3: 10
  // rows become 10 + 0, and 30 rows become 28 + 2.
  s.metadata = {columns, ecLevel, 3 * ((rows - 1) / 3) + 1, (rows - 1) % 3};
  // What the error correction leaves free: 10 * 4 - 8 = 32 for level 2. This count includes the
  // length descriptor, which has the same value.
  const int32_t dataCount = rows * columns - (1 << (ecLevel + 1));
  // "ABCD" repeated, padded with text latches.
  std::vector<int32_t> data = {dataCount};
  while (static_cast<int32_t>(data.size()) < dataCount) {
    data.push_back(data.size() % 2 == 1 ? 1 : 63);
  }
  // After the descriptor, "AB" and "CD" alternate, so an even size means that the last codeword is
  // an "AB". The 900 in its place adds no text.
  if (data.size() % 2 == 0) data.back() = 900;  // an unpaired "AB" ends the text
  s.codewords = testing::AppendErrorCorrection(data, ecLevel);
  s.text.clear();
  for (size_t i = 1; i < data.size(); ++i) s.text += data[i] == 1 ? "AB" : data[i] == 63 ? "CD" : "";
  s.columns.resize(columns + 2);
  // Only the first column is marked as left; the flag matters because the two indicators carry
  // their facts in different order.
  s.columns.front().isLeft = true;
  for (CodewordColumn& c : s.columns) c.slots.resize(rows * s.slotsPerRow);
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t cluster = (r % 3) * 3;
    for (int32_t k = 0; k < s.slotsPerRow; ++k) {
      for (bool left : {true, false}) {
        const int32_t v = IndicatorValue(left, r, s.metadata);
        // The symbol row is recovered from the value and the cluster: row 7 has a value of 60 and
        // more and cluster 3, so 2 * 3 + 1 = 7.
        s.Slot(left ? 0 : columns + 1, r, k) = Read(v, cluster, (v / 30) * 3 + cluster / 3);
      }
      for (int32_t c = 1; c <= columns; ++c) {
        // The codewords run along the rows, and c counts from 1 because column 0 is the indicator.
        // The row is left at -1 for AssignRowNumbers to fill in.
        s.Slot(c, r, k) = Read(s.codewords[r * columns + c - 1], cluster);
      }
    }
  }
  return s;
}

// The metadata from the left indicator, else the right one, as the scan does.
bool Metadata(MatrixSymbol* s, SymbolMetadata* m) {
  // The right column is read only when the left one gives no metadata. ReadMetadata may remove
  // slots from the column it reads.
  return Pdf417Reader::ReadMetadata(&s->columns.front(), m) ||
         Pdf417Reader::ReadMetadata(&s->columns.back(), m);
}

// Takes the steps in the order they depend on each other: the metadata gives the matrix size, the
// row numbers place the codewords, and only then can the matrix be read out.
TEST(Pdf417Matrix, CleanSymbolsGiveTheirCodewords) {
  // The first symbol has 3 rows, the fewest that are accepted, and a single data codeword, its
  // length descriptor.
  for (auto [rows, columns, ecLevel] : {std::tuple{3, 1, 0}, {6, 3, 1}, {10, 4, 2}, {30, 5, 4}}) {
    MatrixSymbol s = MakeSymbol(rows, columns, ecLevel);
    SymbolMetadata m;
    ASSERT_TRUE(Metadata(&s, &m));
    EXPECT_EQ(m.columns, columns);
    EXPECT_EQ(m.rows(), rows);
    EXPECT_EQ(m.ecLevel, ecLevel);
    Pdf417Reader::AssignRowNumbers(&s.columns, m);
    std::vector<int32_t> codewords, erasures;
    ASSERT_TRUE(Pdf417Reader::BuildCodewords(s.columns, m, &codewords, &erasures));
    EXPECT_EQ(codewords, s.codewords);
    EXPECT_TRUE(erasures.empty());
  }
}

TEST(Pdf417Matrix, DamagedIndicatorsAndCells) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas capture nothing.
    void (*damage)(MatrixSymbol*);
    std::vector<int32_t> erasures;
  };
  // An erasure is the cell's place in the codeword sequence, row * 4 + column - 1: row 4 of column
  // 2 is 17, and rows 0 and 9 of column 4 are 3 and 39.
  const Case cases[] = {
      {"the left indicator column is unreadable",
       [](MatrixSymbol* s) {
         for (CodewordRead& c : s->columns.front().slots) c = CodewordRead();
       },
       {}},
      {"a left indicator claiming another column count",
       [](MatrixSymbol* s) {
         CodewordRead& c = s->Slot(0, 2, 1);  // row 2 carries the column count
         c.value = (2 / 3) * 30 + s->metadata.columns + 2;
       },
       {}},
      {"a left indicator claiming row 8 in row 1, in its cluster",
       [](MatrixSymbol* s) {
         // Its metadata part agrees; only its row number is wrong.
         for (int32_t k = 0; k < 3; ++k) {
           CodewordRead& c = s->Slot(0, 1, k);
           // Row 7 has the same remainder modulo 3 as row 1, so the cluster fits and the value 2 *
           // 30 + 6 = 66 carries the right level. Only the position betrays it.
           c.value = IndicatorValue(true, 7, s->metadata);
           c.row = 7;
         }
         // The right indicator of row 1 is cleared as well; otherwise it could still give that row
         // its number.
         for (int32_t k = 0; k < 3; ++k) s->Slot(s->metadata.columns + 1, 1, k) = CodewordRead();
       },
       // Dropped, it numbers nothing: row 1 has no indicator left and gives
       // erasures, while row 7 keeps its own codewords.
       {4, 5, 6, 7}},
      {"a left indicator reading row 10 below the last of 10 rows",
       [](MatrixSymbol* s) {
         // Its metadata part agrees; one row past the matrix, it must go
         // rather than fail the whole symbol.
         CodewordRead& c = s->Slot(0, 9, 2);
         // 3 * 30 + 2 * 3 + 0 = 96, which in cluster 3 means row 3 * 3 + 1 = 10, while the rows
         // run from 0 to 9.
         c.value = 3 * 30 + s->metadata.ecLevel * 3 + s->metadata.lowerRows;
         c.cluster = 3;
         c.row = 10;
       },
       {}},
      {"row 4 of column 2 unreadable",
       [](MatrixSymbol* s) {
         for (int32_t k = 0; k < 3; ++k) s->Slot(2, 4, k) = CodewordRead();
       },
       {4 * 4 + 1}},
      {"rows 0 and 9 of column 4 unreadable",
       [](MatrixSymbol* s) {
         for (int32_t k = 0; k < 3; ++k) s->Slot(4, 0, k) = s->Slot(4, 9, k) = CodewordRead();
       },
       {3, 9 * 4 + 3}},
  };
  for (const Case& c : cases) {
    // A fresh symbol for each case, since the damage, ReadMetadata and AssignRowNumbers all change
    // it.
    MatrixSymbol s = MakeSymbol(10, 4, 2);
    c.damage(&s);
    SymbolMetadata m;
    ASSERT_TRUE(Metadata(&s, &m)) << c.what;
    EXPECT_EQ(m.columns, 4) << c.what;
    EXPECT_EQ(m.rows(), 10) << c.what;
    Pdf417Reader::AssignRowNumbers(&s.columns, m);
    std::vector<int32_t> codewords, erasures;
    ASSERT_TRUE(Pdf417Reader::BuildCodewords(s.columns, m, &codewords, &erasures)) << c.what;
    EXPECT_EQ(erasures, c.erasures) << c.what;
    for (int32_t p : c.erasures) EXPECT_EQ(codewords[p], 0) << c.what;
    std::vector<int32_t> want = s.codewords;
    // An erased cell has to come out as 0, so the expected sequence gets zeros there and must
    // match everywhere else.
    for (int32_t p : c.erasures) want[p] = 0;
    EXPECT_EQ(codewords, want) << c.what;
    Candidate candidate;
    // Comes last because correction changes `codewords` in place. Level 2 has 8 error-correction
    // codewords, enough for the at most 4 erasures of these cases.
    EXPECT_TRUE(Pdf417Decoder::DecodeCodewords(&codewords, erasures, m.ecLevel, nullptr, &candidate))
        << c.what;
    EXPECT_EQ(candidate.rawValue, s.text) << c.what;
  }
}

TEST(Pdf417Matrix, DisagreeingIndicatorIsRemovedByTheMetadata) {
  MatrixSymbol s = MakeSymbol(10, 4, 2);
  // In row 2 the left indicator carries the column count less one, so 9 means 10 columns. The
  // other two slots of the row, and those of rows 5 and 8, still say 4 and outvote it.
  s.Slot(0, 2, 1).value = 30 * 0 + 9;  // says 10 columns
  SymbolMetadata m;
  ASSERT_TRUE(Pdf417Reader::ReadMetadata(&s.columns.front(), &m));
  EXPECT_EQ(m.columns, 4);
  // Only the slot that disagrees is emptied; its neighbour in the same symbol row stays.
  EXPECT_FALSE(s.Slot(0, 2, 1).present());
  EXPECT_TRUE(s.Slot(0, 2, 0).present());
}

TEST(Pdf417Matrix, RepeatedSightingsVote) {
  struct Case {
    const char* what;
    std::vector<int32_t> sightings;  // values seen in the cell's three slots (-1: none)
    int32_t winner;
  };
  const Case cases[] = {
      {"two of three agree", {700, 12, 700}, 700},
      {"a tie goes to the smaller value", {700, 12, -1}, 12},
      {"a tie of three", {300, 200, 100}, 100},
      {"one sighting", {-1, 555, -1}, 555},
  };
  for (const Case& c : cases) {
    MatrixSymbol s = MakeSymbol(10, 4, 2);
    for (int32_t k = 0; k < 3; ++k) {
      // Only the value changes. Row and cluster stay, so a -1 makes the slot empty, and the other
      // values remain sightings of the same cell.
      CodewordRead& r = s.Slot(3, 5, k);
      r.value = c.sightings[k];
    }
    SymbolMetadata m;
    ASSERT_TRUE(Metadata(&s, &m));
    Pdf417Reader::AssignRowNumbers(&s.columns, m);
    std::vector<int32_t> codewords, erasures;
    ASSERT_TRUE(Pdf417Reader::BuildCodewords(s.columns, m, &codewords, &erasures)) << c.what;
    // Row 5 of data column 3 is position 5 * 4 + 2 = 22.
    EXPECT_EQ(codewords[5 * 4 + 2], c.winner) << c.what;
  }
}

TEST(Pdf417Matrix, RejectsWhatDoesNotFitTheMatrix) {
  SymbolMetadata m;
  {
    MatrixSymbol s = MakeSymbol(10, 4, 2);
    // AssignRowNumbers is not called in this block, so the bad row number goes straight to
    // BuildCodewords.
    s.Slot(2, 3, 0).row = 10;  // at the row count
    ASSERT_TRUE(Metadata(&s, &m));
    std::vector<int32_t> codewords, erasures;
    EXPECT_FALSE(Pdf417Reader::BuildCodewords(s.columns, m, &codewords, &erasures))
        << "a row number at the row count";
  }
  {
    MatrixSymbol s = MakeSymbol(10, 4, 2);
    ASSERT_TRUE(Metadata(&s, &m));
    // Removing the right indicator leaves 5 columns where 4 data columns and two indicators make
    // 6.
    s.columns.pop_back();
    std::vector<int32_t> codewords, erasures;
    EXPECT_FALSE(Pdf417Reader::BuildCodewords(s.columns, m, &codewords, &erasures))
        << "fewer columns than the metadata says";
  }
  {
    // Only rows of clusters 0 and 3: no column count.
    MatrixSymbol s = MakeSymbol(10, 4, 2);
    // Rows 2, 5 and 8 carry the column count on the left but the error-correction level on the
    // right. Each indicator column is read by itself, so clearing these rows on both sides leaves
    // both incomplete.
    for (int32_t r = 2; r < 10; r += 3) {
      for (int32_t k = 0; k < 3; ++k) s.Slot(0, r, k) = s.Slot(5, r, k) = CodewordRead();
    }
    EXPECT_FALSE(Metadata(&s, &m)) << "no column count";
  }
  {
    // Indicators saying 1 row in all.
    MatrixSymbol s = MakeSymbol(3, 2, 0);
    for (bool left : {true, false}) {
      for (CodewordRead& c : (left ? s.columns.front() : s.columns.back()).slots) {
        // Lines up the two sides: k is 2 exactly where the indicator carries the column count, in
        // row 2 on the left and row 0 on the right. The other slots carry the row count, and the
        // division strips that part to 0, which stands for 1 + 0 rows.
        const int32_t k = (c.row + (left ? 0 : 2)) % 3;
        if (k != 2) c.value = c.value / 30 * 30;  // upper part 1, lower part 0
      }
    }
    EXPECT_FALSE(Metadata(&s, &m)) << "fewer than 3 rows";
  }
}

// ---- Pattern lines --------------------------------------------------------------

// An image with the start pattern (2 pixels per module, 34 wide) on the given
// rows, followed by a bar, moved right by `shift` pixels per row, and the stop pattern mirrored
// on the same rows further right.
BwImage PatternRows(const std::vector<int32_t>& rows, int32_t shift) {
  BwImage image;
  // Wide enough for the shifted start pattern, which ends left of x = 90 in the cases below, and
  // for the stop pattern at 300 ... 335.
  image.Reset(400, 64);
  auto draw = [&](int32_t y, int32_t x, const char* modules) {
    for (int32_t m = 0; modules[m] != 0; ++m) {
      // Each module is two pixels wide, which makes a pattern of 17 modules 34 pixels.
      if (modules[m] == '1') {
        image.SetPixel(x + 2 * m, y);
        image.SetPixel(x + 2 * m + 1, y);
      }
    }
  };
  for (int32_t y : rows) {
    // Only the start pattern leans; the stop pattern stays at the same x on every row.
    draw(y, 10 + shift * y, "111111110101010001");  // with the next codeword's first bar
    draw(y, 300, "100101000101111111");  // the stop pattern read right to left
  }
  image.BuildRleImage();
  return image;
}

TEST(Pdf417PatternLines, HitsMakeLinesOnlyWhenEnoughAndSteepEnough) {
  struct Case {
    const char* what;
    std::vector<int32_t> rows;
    int32_t shift;
    size_t lines;
  };
  // A line needs at least five hits, and its pattern width divided by the rows it spans, rounded
  // down, must be below 4. The four hits span 30 rows and fail by their number alone. In the last
  // case each half has five hits over only 4 rows, 34 / 4 = 8, and is dropped; joined across the
  // gap they would make ten hits over 34 rows and pass.
  const Case cases[] = {
      {"five hits 10 rows apart", {0, 10, 20, 30, 40}, 0, 1},
      {"four hits", {0, 10, 20, 30}, 0, 0},
      {"11 rows of a 34-pixel pattern: 34 / 10 = 3", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 1},
      {"9 rows: 34 / 8 = 4 is too flat", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
      {"leaning 1 pixel per row", {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40}, 1, 1},
      {"a gap of 26 rows starts a new line", {0, 1, 2, 3, 4, 30, 31, 32, 33, 34}, 0, 0},
  };
  for (const Case& c : cases) {
    const pdf417::PatternLines lines = Pdf417Reader::FindPatternLines(PatternRows(c.rows, c.shift));
    // List 0 holds the forward start lines and list 3 the reversed stop lines. The stop pattern is
    // drawn mirrored, so it appears only when the rows are read from right to left, and lists 1
    // and 2 must stay empty.
    EXPECT_EQ(lines.lists[0].size(), c.lines) << c.what << ": forward start";
    EXPECT_EQ(lines.lists[3].size(), c.lines) << c.what << ": reversed stop";
    EXPECT_TRUE(lines.lists[1].empty() && lines.lists[2].empty()) << c.what;
  }
}

// ---- Bottom-up retry -----------------------------------------------------------

TEST(Pdf417ScanSymbol, AMirroredSymbolReadsBottomUp) {
  systest::TempDir dir("codescan_pdf417");
  const std::string file = dir.file("s.png");
  const std::string text = "Read from the bottom row up";
  testing::ZintPng("-b PDF417 --scale=2 --cols=3 -d " + testing::Quote(text), file);
  // Upside down as a mirror image: the rows come in reverse order.
  const testing::GrayImage gray = testing::LoadGray(file, "-flip");
  BwImage image;
  ASSERT_TRUE(LocalBlockBinarizer::Binarize(gray.luminance(), &image));
  image.BuildRleImage();
  // The symbol is 17 * 7 + 1 = 120 modules wide: the start pattern, two indicators, three data
  // columns and the stop pattern, which has 18 modules instead of 17.
  const int32_t module = gray.width / (17 * (3 + 4) + 1);
  // The codeword area lies between the end of the 17-module start pattern and the beginning of the
  // 18-module stop pattern.
  const int32_t startX = 17 * module, stopX = gray.width - 18 * module;
  Candidate candidate;
  // Read from the top, the symbol rows come in descending order and the scan must fail.
  EXPECT_FALSE(Pdf417Reader::ScanSymbol(image, startX, stopX, 17 * module, 17 * module, nullptr,
                                        &candidate));
  // Switches the same image to a bottom-up view; the run lengths built above are used again
  // without a rebuild.
  image.flipped = true;
  ASSERT_TRUE(Pdf417Reader::ScanSymbol(image, startX, stopX, 17 * module, 17 * module, nullptr,
                                       &candidate));
  EXPECT_EQ(candidate.rawValue, text);
}

}  // namespace
}  // namespace linnwader
