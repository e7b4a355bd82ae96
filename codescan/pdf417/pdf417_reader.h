// codescan/pdf417/pdf417_reader.h
//
// linnwader::Pdf417Reader: the PDF417 reader of one binarized image.
//  1. FindSymbolQuads: start and stop pattern hits on every row, joined into
//     lines down the image, paired into symbol quads (forward for upright
//     symbols, reversed for symbols turned by a half turn);
//  2. Read: each quad warped upright out of the luminance image, the copy
//     binarized, and ScanSymbol run on it (again with the rows read bottom-up
//     when it fails);
//  3. ScanSymbol: the row indicator columns and the data columns read
//     codeword by codeword (ReadCodewordAt, MatchPattern with the k-d tree for
//     patterns outside the table);
//  4. the codeword matrix: ReadMetadata, AssignRowNumbers and BuildCodewords
//     turn the columns into the codeword sequence and its erasures, which
//     Pdf417Decoder corrects and decodes.
// Every failure silently moves on to the next quad.
//
// Example:
//   image.transposed = false;
//   Pdf417Reader::Read(image, luminance, converter, &candidates);
#pragma once

#include <cstdint>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/driver/candidates.h"
#include "codescan/image/bw_image.h"

namespace linnwader {

namespace pdf417 {

// A pattern line: the first and the last hit of one pattern down the image.
struct PatternLine {
  int32_t x0 = 0, row0 = 0, width0 = 0;
  int32_t x1 = 0, row1 = 0, width1 = 0;
  int32_t count = 0;
};

// P0 ... P7: start outer top, start outer bottom, stop outer top, stop outer
// bottom, start inner top, start inner bottom, stop inner top, stop inner
// bottom (in symbol terms).
struct SymbolQuad {
  Point p[8];
};

struct CodewordRead {
  int32_t startX = 0;
  int32_t endX = 0;
  int32_t row = -1;    // symbol row, -1 until known
  int32_t value = -1;  // 0 ... 928; -1 for an empty or removed slot
  int32_t cluster = 0;  // 0, 3 or 6

  bool present() const { return value >= 0; }
  bool HasValidRow() const { return row >= 0 && cluster == (row % 3) * 3; }
};

// One slot per image row of the warped symbol.
struct CodewordColumn {
  bool isLeft = false;
  std::vector<CodewordRead> slots;
};

struct SymbolMetadata {
  int32_t columns = 0;
  int32_t ecLevel = 0;
  int32_t upperRows = 0;
  int32_t lowerRows = 0;

  int32_t rows() const { return upperRows + lowerRows; }
};

// The four pattern line lists of one image: forward start, forward stop,
// reversed start, reversed stop.
struct PatternLines {
  std::vector<PatternLine> lists[4];
};

}  // namespace pdf417

class Pdf417Reader {
 public:
  // Reads every symbol of this pass; `luminance` is the image `image` was
  // made from. Each symbol read appends one candidate.
  static void Read(const BwImage& image, const Luminance& luminance,
                   EncodingsConverter* converter, Candidates* candidates);

  static std::vector<pdf417::SymbolQuad> FindSymbolQuads(const BwImage& image);
  // The kept pattern lines of the image's current view.
  static pdf417::PatternLines FindPatternLines(const BwImage& image);

  // The codeword whose left end (left to right) or right end (right to left)
  // is at x on row `row`; false when there is none of a width within 2 pixels
  // of [minWidth, maxWidth].
  static bool ReadCodewordAt(const BwImage& image, bool leftToRight, int32_t x, int32_t row,
                             int32_t minWidth, int32_t maxWidth, pdf417::CodewordRead* out);
  // Eight element widths in pixels (bar first) as a 17-module pattern: the
  // sampled one when it is a symbol character, else the nearest symbol
  // character's.
  static uint32_t MatchPattern(const int32_t widths[8]);
  // The codeword (0 ... 928) of a symbol-character pattern, or -1.
  static int32_t SymbolToCodeword(uint32_t pattern);

  static bool ScanSymbol(const BwImage& image, int32_t startX, int32_t stopX, int32_t minWidth,
                         int32_t maxWidth, EncodingsConverter* converter, Candidate* candidate);

  // The codeword matrix.
  static bool ReadMetadata(pdf417::CodewordColumn* column, pdf417::SymbolMetadata* metadata);
  // columns: the left indicator, the data columns, the right indicator.
  static void AssignRowNumbers(std::vector<pdf417::CodewordColumn>* columns,
                               const pdf417::SymbolMetadata& metadata);
  static bool BuildCodewords(const std::vector<pdf417::CodewordColumn>& columns,
                             const pdf417::SymbolMetadata& metadata,
                             std::vector<int32_t>* codewords, std::vector<int32_t>* erasures);
  // The column scan's second phase: row numbers, the matrix, correction and
  // decoding.
  static bool DecodeColumns(std::vector<pdf417::CodewordColumn>* columns,
                            const pdf417::SymbolMetadata& metadata,
                            EncodingsConverter* converter, Candidate* candidate);
};

}  // namespace linnwader
