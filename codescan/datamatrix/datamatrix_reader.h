// codescan/datamatrix/datamatrix_reader.h
//
// linnwader::DataMatrixReader: the ECC 200 Data Matrix reader of one binarized
// image (one symbol per image, found around the image centre).
//  1. FindCorners: a light-bordered rectangle grown out of the image centre,
//     and the first dark pixel of each of its corners;
//  2. Detect: the solid L (the two sides with the fewest colour changes), the
//     module counts from the timing edges, and a corrected timing corner;
//  3. Sample: the module grid through a perspective transform, at the grid
//     offsets 0, 0.25 and -0.25 in turn;
//  4. Decode: the codeword placement, the block de-interleave, Reed-Solomon
//     correction and the encodation modes (ASCII, C40, Text, X12, EDIFACT,
//     Base 256); each Base 256 segment reads as ISO/IEC 8859-1, the rest of
//     the text in the character set guessed for it.
// When no offset decodes, the detection is read again from the second-scored
// timing corner, and a symbol the side ratio called square with its two
// counts as a rectangular size, wherever such a size exists. When all of that
// fails, the whole is tried once more from the rectangle's topmost,
// rightmost, bottommost and leftmost dark pixels: the corners of a symbol
// turned by about 45 degrees, along whose edges the corner scans run.
// Every failure is silent and adds no candidate.
//
// Example:
//   DataMatrixReader::Read(image, options, &candidates);
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/common/encodings.h"
#include "codescan/driver/candidates.h"
#include "codescan/image/bw_image.h"

namespace linnwader {

namespace datamatrix {

// One row of the size table.
struct DataMatrixVersion {
  int32_t symbolRows;
  int32_t symbolColumns;
  int32_t regionRows;     // one data region, without its border
  int32_t regionColumns;
  int32_t ecPerBlock;
  struct Group {
    int32_t count;
    int32_t data;  // data codewords per block
  } groups[2];     // the second group has count 0 except for 144 x 144

  int32_t TotalCodewords() const {
    return groups[0].count * (groups[0].data + ecPerBlock) +
           groups[1].count * (groups[1].data + ecPerBlock);
  }
  int32_t DataCodewords() const {
    return groups[0].count * groups[0].data + groups[1].count * groups[1].data;
  }
};

inline constexpr int32_t kVersionCount = 48;
// Square sizes, then the rectangular and the extended rectangular ones
// (generated at build time from the symbology's data file).
extern const DataMatrixVersion kVersions[kVersionCount];

// The row for a symbol of rows x columns modules, or null.
const DataMatrixVersion* FindVersion(int32_t rows, int32_t columns);

// The codewords of a mapping matrix (the grid without its finder and
// alignment borders) in placement order; false when the count differs from
// `expected`.
bool ReadCodewords(const std::vector<uint8_t>& mapping, int32_t numRows, int32_t numColumns,
                   int32_t expected, std::vector<uint8_t>* codewords);

// Corrects the interleaved codewords of a symbol and returns its data
// codewords in order; false when a block cannot be corrected.
bool CorrectBlocks(const DataMatrixVersion& version, const std::vector<uint8_t>& codewords,
                   std::vector<uint8_t>* data);

// Decodes data codewords into the raw bytes (framing included) and the text;
// false on an illegal codeword or an over-read.
bool DecodeDataCodewords(const std::vector<uint8_t>& data, EncodingsConverter* converter,
                         Candidate* candidate);

}  // namespace datamatrix

struct DataMatrixDetection {
  int32_t columns = 0;
  int32_t rows = 0;
  // Bottom-right, bottom-left (the corner of the solid L), top-left, top-right.
  Point corners[4];
};

class DataMatrixReader {
 public:
  static void Read(const BwImage& image, const RecognitionOptions& options,
                   Candidates* candidates);
  // Top-left, top-right, bottom-right, bottom-left in image terms.
  static bool FindCorners(const BwImage& image, Point corners[4]);
  static bool Detect(const BwImage& image, DataMatrixDetection* detection);
  static bool Sample(const BwImage& image, const DataMatrixDetection& detection, float offset,
                     std::vector<uint8_t>* grid);
  // grid: columns x rows modules, row-major, 1 dark.
  static bool Decode(const std::vector<uint8_t>& grid, int32_t columns, int32_t rows,
                     EncodingsConverter* converter, Candidate* candidate);
  // -1 when an end lies outside the image, else the colour changes on the line.
  static int32_t CountTransitions(const BwImage& image, Point from, Point to);
};

}  // namespace linnwader
