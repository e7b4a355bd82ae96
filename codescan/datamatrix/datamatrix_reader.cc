/*
 * Finds a Data Matrix symbol in a two-tone image, samples its modules into a grid and decodes the
 * grid to text. DataMatrixReader::Read drives this: a corner finder gives four corners in
 * clockwise order, DetectFrame picks out the solid L and measures the size, and ReadDetection
 * samples and decodes at several grid offsets, with Alternatives as the fallback. Decode strips
 * the region borders, walks the mapping matrix for codewords, corrects them block by block and
 * hands the data to DataDecoder. The mode methods of DataDecoder share one bit reader and its
 * output buffers, so segments must be decoded in stream order.
 */
#include "codescan/datamatrix/datamatrix_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "codescan/common/bits.h"
#include "codescan/image/perspective.h"
#include "codescan/rs/reed_solomon.h"

namespace linnwader {

namespace datamatrix {

// Matches rows and columns exactly and in that order, so a size with the two swapped is another
// entry or none. The result points into kVersions and is not the caller's to free. Decode and
// Alternatives take nullptr to mean that a measured size is no symbol size.
const DataMatrixVersion* FindVersion(int32_t rows, int32_t columns) {
  for (const DataMatrixVersion& v : kVersions) {
    if (v.symbolRows == rows && v.symbolColumns == columns) return &v;
  }
  return nullptr;
}

namespace {

// The placement walk over one mapping matrix: each codeword takes eight
// modules, in the nominal "Utah" shape or in one of the four corner shapes.
class Placement {
 public:
  // `mapping` is held by reference and must outlive this object. read_ starts with one zero flag
  // per module.
  Placement(const std::vector<uint8_t>& mapping, int32_t numRows, int32_t numColumns)
      : mapping_(mapping),
        numRows_(numRows),
        numColumns_(numColumns),
        read_(mapping.size(), 0) {}

  // Walks the matrix in diagonal sweeps and appends a codeword for each anchor not read yet, which
  // yields the codewords in their stream order. The anchor is the lower right module of the
  // nominal shape. Corner shapes are tested before a sweep starts, because they apply only at
  // exact row and column positions.
  bool Run(std::vector<uint8_t>* codewords) {
    int32_t row = 4, column = 0;
    // Each corner shape may be taken once; the flags stop a second match from appending the same
    // modules again.
    bool corner1 = false, corner2 = false, corner3 = false, corner4 = false;
    do {
      if (row == numRows_ && column == 0 && !corner1) {
        codewords->push_back(Corner({{numRows_ - 1, 0}, {numRows_ - 1, 1}, {numRows_ - 1, 2},
                                     {0, numColumns_ - 2}, {0, numColumns_ - 1},
                                     {1, numColumns_ - 1}, {2, numColumns_ - 1},
                                     {3, numColumns_ - 1}}));
        corner1 = true;
        // A corner shape stands in for one step of an upward sweep, so the walk moves on by the
        // same two rows and two columns.
        row -= 2;
        column += 2;
      } else if (row == numRows_ - 2 && column == 0 && numColumns_ % 4 != 0 && !corner2) {
        codewords->push_back(Corner({{numRows_ - 3, 0}, {numRows_ - 2, 0}, {numRows_ - 1, 0},
                                     {0, numColumns_ - 4}, {0, numColumns_ - 3},
                                     {0, numColumns_ - 2}, {0, numColumns_ - 1},
                                     {1, numColumns_ - 1}}));
        corner2 = true;
        row -= 2;
        column += 2;
      } else if (row == numRows_ + 4 && column == 2 && numColumns_ % 8 == 0 && !corner3) {
        codewords->push_back(Corner({{numRows_ - 1, 0}, {numRows_ - 1, numColumns_ - 1},
                                     {0, numColumns_ - 3}, {0, numColumns_ - 2},
                                     {0, numColumns_ - 1}, {1, numColumns_ - 3},
                                     {1, numColumns_ - 2}, {1, numColumns_ - 1}}));
        corner3 = true;
        row -= 2;
        column += 2;
      } else if (row == numRows_ - 2 && column == 0 && numColumns_ % 8 == 4 && !corner4) {
        // This is the same position as for the second corner shape. A width with remainder 4
        // modulo 8 is a multiple of 4, so the two conditions exclude each other.
        codewords->push_back(Corner({{numRows_ - 3, 0}, {numRows_ - 2, 0}, {numRows_ - 1, 0},
                                     {0, numColumns_ - 2}, {0, numColumns_ - 1},
                                     {1, numColumns_ - 1}, {2, numColumns_ - 1},
                                     {3, numColumns_ - 1}}));
        corner4 = true;
        row -= 2;
        column += 2;
      } else {
        // Up and to the right.
        do {
          // The bounds are tested before IsRead, which indexes read_ without a check of its own.
          // The sweep may start below the last row, and such anchors are skipped.
          if (row < numRows_ && column >= 0 && !IsRead(row, column)) {
            codewords->push_back(Utah(row, column));
          }
          row -= 2;
          column += 2;
        } while (row >= 0 && column < numColumns_);
        // Steps from just past the edge to the start of the downward sweep. On an 8 x 8 matrix the
        // first sweep visits (4, 0), (2, 2) and (0, 4), stops at (-2, 6), and the next begins at
        // (-1, 9), whose first anchor inside is (1, 7).
        row += 1;
        column += 3;
        // Down and to the left.
        do {
          if (row >= 0 && column < numColumns_ && !IsRead(row, column)) {
            codewords->push_back(Utah(row, column));
          }
          row += 2;
          column -= 2;
        } while (row < numRows_ && column >= 0);
        row += 3;
        column += 1;
      }
    } while (row < numRows_ || column < numColumns_);
    // A position that wrapping could not bring inside reads as 0 and sets outside_, so the walk
    // runs to its end and the whole result is refused here.
    return !outside_;
  }

 private:
  struct Position {
    int32_t row, column;
  };

  // Both coordinates must be inside the matrix.
  bool IsRead(int32_t row, int32_t column) const {
    return read_[static_cast<size_t>(row) * numColumns_ + column] != 0;
  }

  // Returns one module as 0 or 1 and marks it as read, which keeps later anchors from using it.
  // Shapes that stick out at the top or left continue on the opposite side, shifted by an amount
  // that depends on the matrix size modulo 8. With 10 rows, row -1 becomes row 9 and the column
  // moves by 4 - 6 = -2.
  int ReadModule(int32_t row, int32_t column) {
    if (row < 0) {
      row += numRows_;
      column += 4 - ((numRows_ + 4) % 8);
    }
    // This follows the row wrap because that shift can itself make the column negative. With 10
    // rows and 10 columns, (-1, 0) becomes (9, -2) and then (7, 8).
    if (column < 0) {
      column += numColumns_;
      row += 4 - ((numColumns_ + 4) % 8);
    }
    // The column wrap can move the row down past the last one: with 12 columns it adds 4.
    if (row >= numRows_) row -= numRows_;
    if (row < 0 || row >= numRows_ || column < 0 || column >= numColumns_) {
      outside_ = true;
      return 0;
    }
    const size_t i = static_cast<size_t>(row) * numColumns_ + column;
    read_[i] = 1;
    return mapping_[i] != 0 ? 1 : 0;
  }

  // Reads the nominal shape, which reaches two rows up and two columns left of its anchor. Near
  // the top and left edges its coordinates are negative and depend on the wrapping in ReadModule.
  uint8_t Utah(int32_t row, int32_t column) {
    return Corner({{row - 2, column - 2}, {row - 2, column - 1}, {row - 1, column - 2},
                   {row - 1, column - 1}, {row - 1, column}, {row, column - 2},
                   {row, column - 1}, {row, column}});
  }

  // Eight modules, the first the most significant bit.
  uint8_t Corner(std::initializer_list<Position> modules) {
    int value = 0;
    for (const Position& p : modules) value = (value << 1) | ReadModule(p.row, p.column);
    return static_cast<uint8_t>(value);
  }

  const std::vector<uint8_t>& mapping_;
  const int32_t numRows_;
  const int32_t numColumns_;
  std::vector<uint8_t> read_;
  bool outside_ = false;
};

}  // namespace

bool ReadCodewords(const std::vector<uint8_t>& mapping, int32_t numRows, int32_t numColumns,
                   int32_t expected, std::vector<uint8_t>* codewords) {
  codewords->clear();
  // A side of 6 leaves room for the start at row 4 and for the corner shapes, which reach back to
  // numRows - 3 and numColumns - 4. The size test keeps the unchecked indexing inside the vector.
  if (numRows < 6 || numColumns < 6 ||
      mapping.size() != static_cast<size_t>(numRows) * numColumns) {
    return false;
  }
  Placement placement(mapping, numRows, numColumns);
  if (!placement.Run(codewords)) return false;
  // The count is compared with the expected total and not derived from the area, since some
  // modules may belong to no codeword: a 10 x 10 mapping matrix has 100 modules, but its 12
  // codewords use 96.
  return static_cast<int32_t>(codewords->size()) == expected;
}

namespace {

// Deals the codewords back into their blocks, corrects each block and puts the data codewords back
// in stream order. When it returns false, `data` may already hold the output of some blocks, so it
// has meaning only after true.
bool CorrectBlocksInLayout(const DataMatrixVersion& version,
                           const std::vector<uint8_t>& codewords, bool continuedRoundRobin,
                           std::vector<uint8_t>* data) {
  struct Block {
    int32_t numData;
    std::vector<uint8_t> codewords;
  };
  std::vector<Block> blocks;
  for (const DataMatrixVersion::Group& g : version.groups) {
    for (int32_t i = 0; i < g.count; ++i) {
      // A block stores its data codewords first and its error-correction codewords after them, the
      // order in which it goes to the decoder.
      blocks.push_back({g.data, std::vector<uint8_t>(g.data + version.ecPerBlock)});
    }
  }
  const int32_t n = static_cast<int32_t>(blocks.size());
  // blocks[0] is read below, so there must be at least one block. The matching total keeps
  // `offset` within the codewords while the data part is dealt out.
  if (n == 0 || static_cast<int32_t>(codewords.size()) != version.TotalCodewords()) return false;
  // Only the 144 x 144 symbol has two groups; its last blocks hold one data
  // codeword fewer. Encoders place its error-correction codewords in one of
  // two ways: index by index over all blocks, the shorter blocks' codewords
  // one index earlier; or as one round robin over the whole stream (codeword
  // p in block p mod n), starting with the first shorter block.
  const bool twoGroups = version.groups[1].count > 0;
  const int32_t longer = twoGroups ? version.groups[0].count : n;
  // The number of data codewords in the longest blocks, which come first.
  const int32_t L = static_cast<int32_t>(blocks[0].codewords.size()) - version.ecPerBlock;
  size_t offset = 0;
  // Data codewords are dealt one per block in turn. Index L - 1 exists only in the longer blocks,
  // so it is left to the loop after this one.
  for (int32_t i = 0; i < L - 1; ++i) {
    for (int32_t j = 0; j < n; ++j) blocks[j].codewords[i] = codewords[offset++];
  }
  for (int32_t j = 0; j < longer; ++j) blocks[j].codewords[L - 1] = codewords[offset++];
  // With 8 longer and 2 shorter blocks the continued round robin starts at block 8. With a single
  // group, longer % n is 0 and both layouts are the same.
  const int32_t first = continuedRoundRobin ? longer % n : 0;
  std::vector<int32_t> next(n);
  // The next free index in each block, which starts just after that block's own data codewords.
  for (int32_t j = 0; j < n; ++j) next[j] = blocks[j].numData;
  for (int32_t k = 0; offset < codewords.size(); ++k) {
    const int32_t j = (first + k) % n;
    // A full block means that the layout does not fit the version; without this test the write
    // would run past the block.
    if (next[j] >= static_cast<int32_t>(blocks[j].codewords.size())) return false;
    blocks[j].codewords[next[j]++] = codewords[offset++];
  }
  if (offset != codewords.size()) return false;

  const ReedSolomonDecoder decoder(&GF::DataMatrixField());
  // Resets whatever an earlier attempt with the other layout left behind.
  data->assign(version.DataCodewords(), 0);
  for (int32_t j = 0; j < n; ++j) {
    std::vector<uint8_t> corrected;
    const Block& b = blocks[j];
    const int32_t twoS = static_cast<int32_t>(b.codewords.size()) - b.numData;
    if (!decoder.DecodeBytes(b.codewords, twoS, &corrected)) return false;
    if (static_cast<int32_t>(corrected.size()) < b.numData) return false;
    for (int32_t i = 0; i < b.numData; ++i) {
      // Codeword i of block j goes back to stream position j + i * n: with 10 blocks, codeword 2
      // of block 3 goes to 23. As the shorter blocks come last, the positions leave no gap at the
      // end.
      const size_t at = static_cast<size_t>(j) + static_cast<size_t>(i) * n;
      if (at >= data->size()) return false;
      (*data)[at] = corrected[i];
    }
  }
  return true;
}

}  // namespace

bool CorrectBlocks(const DataMatrixVersion& version, const std::vector<uint8_t>& codewords,
                   std::vector<uint8_t>* data) {
  // The layout cannot be told from the symbol, so the second is tried when correction under the
  // first fails. With one group it would only repeat the same work.
  if (CorrectBlocksInLayout(version, codewords, false, data)) return true;
  return version.groups[1].count > 0 && CorrectBlocksInLayout(version, codewords, true, data);
}

namespace {

enum class Mode { kAscii, kC40, kText, kX12, kEdifact, kBase256, kEnd };

// ISO/IEC 8859-1 bytes as UTF-8: each byte is the code point of its value.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      // Values from 0x80 take two bytes, the top two bits in the first and the low six in the
      // second: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// The decoder state of one symbol's data codewords.
struct DataDecoder {
  explicit DataDecoder(const std::vector<uint8_t>& data) : bits(data) {}

  BitSource bits;
  // The text of every segment but Base 256, whose character set is guessed
  // once for all of it.
  std::string text;
  // Each Base 256 segment as UTF-8, with the length `text` had when it came.
  std::vector<std::pair<size_t, std::string>> base256;
  // The bytes of all segments in order. Base 256 bytes are added here as read, while `text` leaves
  // them out.
  std::string raw;
  // The closing characters of a macro symbol, held back until all other data is decoded.
  std::string trailer;
  // Set when the next character is to be raised by 128.
  bool upperShift = false;

  void Append(char c) {
    text.push_back(c);
    raw.push_back(c);
  }
  void Append(const std::string& s) {
    text += s;
    raw += s;
  }
  // A character of a C40, Text or X12 set, with a pending upper shift applied.
  void AppendShifted(int value) {
    // The shift applies to one character: 'A', 65, becomes 193 and the flag is cleared.
    if (upperShift) {
      value += 128;
      upperShift = false;
    }
    Append(static_cast<char>(value & 0xFF));
  }

  bool Ascii(Mode* mode);
  bool C40OrText(bool isText, Mode* mode);
  bool X12(Mode* mode);
  bool Edifact(Mode* mode);
  bool Base256();
};

// Reads codewords until one latches to another mode, padding starts or the data runs out. `mode`
// is set on each path that returns true, and the caller goes on with that mode.
bool DataDecoder::Ascii(Mode* mode) {
  while (bits.bitsLeft() >= 8) {
    const int32_t value = bits.Read(8);
    if (value == 0) return false;
    if (value <= 128) {
      // Codewords 1 to 128 are the character plus one, so 66 is 'A'. With an upper shift pending
      // the same codeword gives 193.
      Append(static_cast<char>((value - 1 + (upperShift ? 128 : 0)) & 0xFF));
      upperShift = false;
      continue;
    }
    if (value == 129) {
      *mode = Mode::kEnd;  // padding
      return true;
    }
    if (value <= 229) {
      // Two digits are packed into one codeword and a leading zero is kept: 142 gives "12" and 135
      // gives "05".
      const int32_t digits = value - 130;
      Append(static_cast<char>('0' + digits / 10));
      Append(static_cast<char>('0' + digits % 10));
      continue;
    }
    switch (value) {
      case 230: *mode = Mode::kC40; return true;
      case 231: *mode = Mode::kBase256; return true;
      // FNC1 is passed on as the group separator character.
      case 232: Append('\x1D'); break;
      case 233:  // structured append
      case 234:  // reader programming
      case 241:  // ECI: its number is read as ordinary codewords
        break;
      case 235: upperShift = true; break;
      case 236:
      case 237:
        // A macro codeword stands for a whole header, which is written at once, and for a trailer
        // that must follow all the other data.
        Append(std::string("[)>\x1E") + (value == 236 ? "05" : "06") + "\x1D");
        trailer += "\x1E\x04";
        break;
      case 238: *mode = Mode::kX12; return true;
      case 239: *mode = Mode::kText; return true;
      case 240: *mode = Mode::kEdifact; return true;
      case 254:
        // Codeword 254 is the unlatch of other modes; here it is accepted only as the last
        // codeword.
        if (bits.bitsLeft() != 0) return false;
        break;
      default: return false;  // 242 ... 253, 255
    }
  }
  *mode = Mode::kEnd;
  return true;
}

// Reads one codeword pair as three values; false on 254 (unlatch).
bool ReadTriple(BitSource* bits, int32_t values[3]) {
  const int32_t first = bits->Read(8);
  // Only one codeword has been consumed at this point, so ASCII decoding resumes with the one
  // right after the unlatch.
  if (first == 254) return false;
  const int32_t second = bits->Read(8);
  // The pair holds 1600 * a + 40 * b + c + 1. For 89 and 191 this is 22974, which splits into 14,
  // 14, 14 and reads "AAA" in C40. The pair 255, 255 gives a first value of 40, which is why
  // callers check the upper range.
  const int32_t v = 256 * first + second - 1;
  values[0] = v / 1600;
  values[1] = (v % 1600) / 40;
  values[2] = v % 40;
  return true;
}

// Decodes one C40 or Text segment. The two modes differ in the basic set and in shift 3, where
// upper and lower case trade places. The mode after the segment is ASCII, however the segment
// ends.
bool DataDecoder::C40OrText(bool isText, Mode* mode) {
  static constexpr char kBasicC40[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr char kBasicText[] = " 0123456789abcdefghijklmnopqrstuvwxyz";
  static constexpr char kShift2[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
  static constexpr char kShift3Text[] = "`ABCDEFGHIJKLMNOPQRSTUVWXYZ{|}~\x7F";
  // Declared outside the loop because a shift value may be the last of one triple and the
  // character it applies to the first of the next.
  int shift = 0;
  *mode = Mode::kAscii;
  do {
    // A single codeword at the end cannot hold a triple. It is left unread and is decoded as ASCII
    // without an unlatch.
    if (bits.bitsLeft() == 8) return true;
    int32_t values[3];
    if (bits.bitsLeft() < 16) {
      bits.Read(16);  // an over-read: the caller fails on it
      return true;
    }
    // A pair of 0, 0 (a value of -1) has no meaning in any set.
    if (!ReadTriple(&bits, values)) return true;
    for (const int32_t value : values) {
      if (value < 0) return false;
      switch (shift) {
        case 0:
          if (value < 3) {
            // Values 0, 1 and 2 select shift sets 1, 2 and 3 for one value. Later values index the
            // basic set from 3, so 4 is '0' and 14 is 'A' or 'a'.
            shift = value + 1;
          } else if (value <= 39) {
            AppendShifted((isText ? kBasicText : kBasicC40)[value - 3]);
          } else {
            return false;
          }
          break;
        case 1:
          if (value > 39) return false;
          // Shift 1 holds the ASCII characters by their own codes, the control characters first.
          AppendShifted(value);
          shift = 0;
          break;
        case 2:
          if (value <= 26) {
            AppendShifted(kShift2[value]);
          } else if (value == 27) {
            Append('\x1D');  // FNC1: neither shifted nor clearing the shift
          } else if (value == 30) {
            // The flag outlives the return to the basic set. In C40 the values 1, 30, 14 select
            // shift 2, set the upper shift and then give 'A' raised to 193.
            upperShift = true;
          } else {
            return false;
          }
          shift = 0;
          break;
        default:
          if (!isText) {
            // In C40 the third set starts at the backquote, 96, so value 1 is 'a'. Text uses a
            // table of 32 entries, hence its limit of 31.
            AppendShifted(value + 96);
          } else if (value <= 31) {
            AppendShifted(static_cast<unsigned char>(kShift3Text[value]));
          } else {
            return false;
          }
          shift = 0;
          break;
      }
    }
  } while (bits.bitsLeft() >= 1);
  return true;
}

// Like C40OrText in its triples and its return to ASCII, but with a single set of 40 characters
// and no shifts, so each value is a direct index: 4 is '0' and 14 is 'A'.
bool DataDecoder::X12(Mode* mode) {
  static constexpr char kX12[] = "\r*> 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  *mode = Mode::kAscii;
  do {
    // A last single codeword is left for ASCII, as in C40OrText.
    if (bits.bitsLeft() == 8) return true;
    if (bits.bitsLeft() < 16) {
      bits.Read(16);
      return true;
    }
    int32_t values[3];
    if (!ReadTriple(&bits, values)) return true;
    for (const int32_t value : values) {
      // Keeps the index within the 40 characters. The pair 0, 0 is caught here too, through its
      // third value of -1.
      if (value < 0 || value > 39) return false;
      Append(kX12[value]);
    }
  } while (bits.bitsLeft() >= 1 && bits.bitsLeft() != 8);
  return true;
}

bool DataDecoder::Edifact(Mode* mode) {
  *mode = Mode::kAscii;
  // With two codewords or fewer left, these are ASCII and need no unlatch. Whole codewords are
  // read before this mode starts, so passing the test means at least 24 bits, enough for four
  // values of 6 bits.
  if (bits.bitsLeft() < 17) return true;
  do {
    for (int i = 0; i < 4; ++i) {
      const int32_t value = bits.Read(6);
      if (value == 31) {
        // After the unlatch the rest of the current codeword is filler. If it is the second value
        // of a group, 12 bits are used and 4 are skipped, so ASCII starts on a codeword boundary.
        const int32_t rest = bits.bitsLeft() % 8;
        if (rest > 0) bits.Read(rest);
        return true;
      }
      // The sixth bit tells the two halves of the set apart. If it is clear, 0x40 is added, so 1
      // becomes 'A'; if it is set, the value is the character itself, so 0x30 is '0'.
      Append(static_cast<char>((value & 0x20) == 0 ? value | 0x40 : value));
    }
  } while (bits.bitsLeft() > 16);
  return true;
}

bool DataDecoder::Base256() {
  // The masking value depends on a codeword's place in the symbol, counted from 1. `position`
  // therefore has to advance with each read, and the length codewords are masked like the rest.
  int32_t position = bits.byteOffset() + 1;
  auto next = [&]() {
    const int32_t r = (149 * position++) % 255 + 1;
    // The difference lies between -255 and 254 and % keeps its sign, so 256 is added before the
    // second reduction. At position 2 the mask is 298 % 255 + 1 = 44, and codeword 47 gives 3.
    return ((bits.Read(8) - r) % 256 + 256) % 256;
  };
  if (bits.bitsLeft() < 8) return false;
  const int32_t d1 = next();
  int32_t count;
  if (d1 == 0) {
    // A length of 0 means that the segment runs to the end of the symbol.
    count = bits.bitsLeft() / 8;
  } else if (d1 <= 249) {
    count = d1;
  } else {
    if (bits.bitsLeft() < 8) return false;
    // Longer segments use two length codewords: 250 followed by 50 gives 250 * 1 + 50 = 300.
    count = 250 * (d1 - 249) + next();
  }
  // The length is checked against the codewords present before any is read.
  if (count > bits.bitsLeft() / 8) return false;
  std::string bytes;
  bytes.reserve(count);
  for (int32_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(next()));
  raw += bytes;
  // Base 256 carries bytes of ISO/IEC 8859-1, the symbology's default
  // character set, whatever the rest of the text is in: bytes that happen to
  // form UTF-8 still stand for one character each.
  base256.emplace_back(text.size(), Latin1ToUtf8(bytes));
  return true;
}

// Bytes in the character set `id` as UTF-8, through the converter when there
// is one (no second guess for an id of 0).
std::string ConvertAs(std::string_view bytes, int32_t id, EncodingsConverter* converter) {
  if (converter != nullptr) return converter->Convert(bytes, id);
  // A converter local to this call, used when the caller supplied none.
  EncodingsConverter base;
  return base.Convert(bytes, id);
}

// The result text: the other segments' text with the trailer in its guessed
// character set, and the Base 256 segments in their places.
std::string ResultText(const DataDecoder& d, EncodingsConverter* converter) {
  const std::string rest = d.text + d.trailer;
  // One guess is made over the joined text, so pieces split by Base 256 segments cannot end up in
  // different character sets.
  const int32_t id = Encodings::GuessEncoding(rest);
  std::string out;
  size_t from = 0;
  for (const auto& [at, utf8] : d.base256) {
    // The stored offsets cut `rest` into pieces. For the text "AB" with a segment at offset 1, the
    // output is "A", the segment, "B". Two segments in a row share an offset and have no piece
    // between them.
    if (at > from) out += ConvertAs(std::string_view(rest).substr(from, at - from), id, converter);
    out += utf8;
    from = at;
  }
  // Without Base 256 segments the converter is called even if the text is empty.
  if (from < rest.size() || d.base256.empty()) {
    out += ConvertAs(std::string_view(rest).substr(from), id, converter);
  }
  return out;
}

}  // namespace

// Runs the mode methods one segment after another and fills `candidate` only once all of them have
// succeeded, so a failed decode leaves it unchanged.
bool DecodeDataCodewords(const std::vector<uint8_t>& data, EncodingsConverter* converter,
                         Candidate* candidate) {
  DataDecoder d(data);
  Mode mode = Mode::kAscii;
  while (mode != Mode::kEnd && d.bits.bitsLeft() >= 1) {
    // Each segment starts without a pending upper shift.
    d.upperShift = false;
    bool ok = true;
    switch (mode) {
      case Mode::kAscii: ok = d.Ascii(&mode); break;
      case Mode::kC40: ok = d.C40OrText(false, &mode); break;
      case Mode::kText: ok = d.C40OrText(true, &mode); break;
      case Mode::kX12: ok = d.X12(&mode); break;
      case Mode::kEdifact: ok = d.Edifact(&mode); break;
      case Mode::kBase256:
        ok = d.Base256();
        // A Base 256 segment has its own length and no unlatch, so ASCII follows directly.
        mode = Mode::kAscii;
        break;
      case Mode::kEnd: break;
    }
    if (!ok) return false;
  }
  // Catches the reads past the end that a mode method let through while returning true.
  if (d.bits.bitsLeft() < 0) return false;
  candidate->format = kFormatDataMatrix;
  candidate->rawBytes = d.raw + d.trailer;
  candidate->rawValue = ResultText(d, converter);
  candidate->lineCount = 5;
  return true;
}

}  // namespace datamatrix

namespace {

// For a transposed image the two coordinates are swapped here, so that the rest of the geometry
// can work in upright coordinates.
int Dark(const BwImage& image, int32_t x, int32_t y) {
  return image.transposed ? image.GetPixel(y, x) : image.GetPixel(x, y);
}

// Both ends of the range are included, as they are in RowHasDark.
bool ColumnHasDark(const BwImage& image, int32_t x, int32_t from, int32_t to) {
  for (int32_t y = from; y <= to; ++y) {
    if (Dark(image, x, y)) return true;
  }
  return false;
}

bool RowHasDark(const BwImage& image, int32_t y, int32_t from, int32_t to) {
  for (int32_t x = from; x <= to; ++x) {
    if (Dark(image, x, y)) return true;
  }
  return false;
}

int32_t RoundedLength(float dx, float dy) {
  return static_cast<int32_t>(std::lround(std::sqrt(dx * dx + dy * dy)));
}

// Rounded to whole pixels, so two points less than half a pixel apart have distance 0. FindL tests
// for that before it divides.
float Distance(Point a, Point b) {
  return static_cast<float>(RoundedLength(a.x - b.x, a.y - b.y));
}

// The first dark pixel on a segment, inside the rectangle.
bool FirstDark(const BwImage& image, float x0, float y0, float x1, float y1, int32_t left,
               int32_t right, int32_t up, int32_t down, Point* found) {
  // Samples run from the first end to the second, about one pixel apart, so the result depends on
  // the direction in which the segment is given.
  const int32_t n = RoundedLength(x1 - x0, y1 - y0);
  if (n <= 0) return false;
  const float sx = (x1 - x0) / n, sy = (y1 - y0) / n;
  for (int32_t k = 0; k <= n; ++k) {
    const int32_t x = static_cast<int32_t>(std::lround(x0 + k * sx));
    const int32_t y = static_cast<int32_t>(std::lround(y0 + k * sy));
    if (x < left || x > right || y < up || y > down) continue;
    if (Dark(image, x, y)) {
      *found = {static_cast<float>(x), static_cast<float>(y)};
      return true;
    }
  }
  return false;
}

bool Inside(const BwImage& image, Point p) {
  return p.x >= 0 && p.x < image.VisibleWidth() && p.y >= 0 && p.y < image.VisibleHeight();
}

// Maps four points from a `side` by `sideY` rectangle into the image. `quad` must list the images
// of its corners as (0, 0), (side, 0), (side, sideY), (0, sideY). It fails when the quadrilateral
// or one of the points has no usable transform.
bool MapUnitSquare(const Point quad[4], float side, float sideY, const Point in[4],
                   Point out[4]) {
  PerspectiveTransform t;
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
          0, 0, side, 0, side, sideY, 0, sideY, quad[0].x, quad[0].y, quad[1].x, quad[1].y,
          quad[2].x, quad[2].y, quad[3].x, quad[3].y, &t)) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (!t.TransformPoint(in[i].x, in[i].y, &out[i].x, &out[i].y)) return false;
  }
  return true;
}

}  // namespace

namespace {

// The light-bordered rectangle grown out of the image centre; false when it
// reaches the image border or the centre is light all round.
bool GrowRectangle(const BwImage& image, int32_t* leftOut, int32_t* rightOut, int32_t* upOut,
                   int32_t* downOut) {
  const int32_t W = image.VisibleWidth(), H = image.VisibleHeight();
  if (W < 40 || H < 40) return false;
  int32_t left = (W - 40) / 2, right = (W + 40) / 2;
  int32_t up = (H - 40) / 2, down = (H + 40) / 2;
  // The right and lower lines must be inside the image as well. A width of 40 puts `right` at 40
  // and fails, while 41 gives the columns 0 to 40.
  if (right >= W || down >= H) return false;
  bool first = true;
  for (;;) {
    // A side that moves lengthens its neighbours, which may then touch dark pixels they missed
    // before. Rounds repeat until one moves nothing, and at that point all four border lines are
    // light.
    bool expanded = false;
    while (ColumnHasDark(image, right, up, down)) {
      if (++right >= W) return false;
      expanded = true;
    }
    while (RowHasDark(image, down, left, right)) {
      if (++down >= H) return false;
      expanded = true;
    }
    while (ColumnHasDark(image, left, up, down)) {
      if (--left < 0) return false;
      expanded = true;
    }
    while (RowHasDark(image, up, left, right)) {
      if (--up < 0) return false;
      expanded = true;
    }
    if (!expanded) {
      // Nothing dark crossed the starting square, so there is no symbol outline to follow from
      // here.
      if (first) return false;
      break;
    }
    first = false;
  }
  *leftOut = left;
  *rightOut = right;
  *upOut = up;
  *downOut = down;
  return true;
}

// The middle of the dark pixels of one row (or, with `column`, one column)
// of the rectangle; false when it has none.
bool DarkMiddle(const BwImage& image, int32_t line, bool column, int32_t from, int32_t to,
                Point* out) {
  int64_t sum = 0;
  int32_t count = 0;
  for (int32_t i = from; i <= to; ++i) {
    if (column ? Dark(image, line, i) : Dark(image, i, line)) {
      sum += i;
      ++count;
    }
  }
  if (count == 0) return false;
  // The average position puts the tip in the middle of a flat run of dark pixels and not at one
  // end of it.
  const float middle = static_cast<float>(sum) / static_cast<float>(count);
  *out = column ? Point{static_cast<float>(line), middle}
                : Point{middle, static_cast<float>(line)};
  return true;
}

// Corners of a symbol turned by about 45 degrees, whose edges the diagonal
// corner scans meet all along at once: its topmost, rightmost, bottommost
// and leftmost dark pixels inside the same rectangle, each pulled one pixel
// towards the middle of the four.
bool FindTipCorners(const BwImage& image, Point corners[4]) {
  int32_t left, right, up, down;
  if (!GrowRectangle(image, &left, &right, &up, &down)) return false;
  Point tip[4];
  bool found[4] = {false, false, false, false};
  // The tips are gathered as top, right, bottom, left. This is clockwise like the result of
  // FindCorners, and FindL relies on that order.
  for (int32_t y = up; y <= down && !found[0]; ++y) {
    found[0] = DarkMiddle(image, y, false, left, right, &tip[0]);
  }
  for (int32_t x = right; x >= left && !found[1]; --x) {
    found[1] = DarkMiddle(image, x, true, up, down, &tip[1]);
  }
  for (int32_t y = down; y >= up && !found[2]; --y) {
    found[2] = DarkMiddle(image, y, false, left, right, &tip[2]);
  }
  for (int32_t x = left; x <= right && !found[3]; ++x) {
    found[3] = DarkMiddle(image, x, true, up, down, &tip[3]);
  }
  if (!found[0] || !found[1] || !found[2] || !found[3]) return false;
  const Point centre{(tip[0].x + tip[1].x + tip[2].x + tip[3].x) / 4,
                     (tip[0].y + tip[1].y + tip[2].y + tip[3].y) / 4};
  for (int k = 0; k < 4; ++k) {
    const float dx = centre.x - tip[k].x, dy = centre.y - tip[k].y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A tip this close to the middle gives no usable direction, and a length of 0 would divide by
    // zero.
    if (!(length > 2)) return false;
    corners[k] = {tip[k].x + dx / length, tip[k].y + dy / length};
  }
  return true;
}

}  // namespace

// Gives the corners as upper left, upper right, lower right, lower left, found by diagonal scans
// from the corners of the grown rectangle.
bool DataMatrixReader::FindCorners(const BwImage& image, Point corners[4]) {
  const int32_t W = image.VisibleWidth();
  int32_t left, right, up, down;
  if (!GrowRectangle(image, &left, &right, &up, &down)) return false;

  const int32_t maxSize = std::max(right - left, down - up);
  const float l = static_cast<float>(left), r = static_cast<float>(right);
  const float u = static_cast<float>(up), d = static_cast<float>(down);
  Point z, t, x, y;
  bool haveZ = false, haveT = false, haveX = false, haveY = false;
  // Each scan line cuts off a triangle at a rectangle corner. Line i runs from i pixels up the
  // left side to i pixels along the bottom and moves inward as i grows, so its first dark pixel is
  // the part of the symbol nearest that corner.
  for (int32_t i = 1; i < maxSize && !haveZ; ++i) {
    haveZ = FirstDark(image, l, d - i, l + i, d, left, right, up, down, &z);
  }
  for (int32_t i = 1; i < maxSize && !haveT; ++i) {
    haveT = FirstDark(image, l, u + i, l + i, u, left, right, up, down, &t);
  }
  for (int32_t i = 1; i < maxSize && !haveX; ++i) {
    haveX = FirstDark(image, r, u + i, r - i, u, left, right, up, down, &x);
  }
  for (int32_t i = 1; i < maxSize && !haveY; ++i) {
    haveY = FirstDark(image, r, d - i, r - i, d, left, right, up, down, &y);
  }
  if (!haveZ || !haveT || !haveX || !haveY) return false;

  // Each corner is pulled one pixel inward so that it lies on the symbol. If the lower right
  // corner is in the left half of the image, the symbol is turned so far that the inward
  // directions are different ones.
  if (y.x < static_cast<float>(W / 2)) {
    corners[0] = {t.x - 1, t.y + 1};
    corners[1] = {x.x - 1, x.y - 1};
    corners[2] = {y.x + 1, y.y - 1};
    corners[3] = {z.x + 1, z.y + 1};
  } else {
    corners[0] = {t.x + 1, t.y + 1};
    corners[1] = {x.x - 1, x.y + 1};
    corners[2] = {y.x - 1, y.y - 1};
    corners[3] = {z.x + 1, z.y - 1};
  }
  return true;
}

// Walks a one-pixel line between two points and counts the colour changes. The result is -1 if an
// end is not finite or is outside the image, so callers must test for a negative count. The last
// pixel is not read, and equal points give 0.
int32_t DataMatrixReader::CountTransitions(const BwImage& image, Point from, Point to) {
  if (!(std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) &&
        std::isfinite(to.y))) {
    return -1;
  }
  // Adding a half before the cast rounds to the nearest pixel. The range test comes first because
  // the cast truncates towards zero and would turn -0.4 into column 0.
  const float fx = from.x + 0.5f, fy = from.y + 0.5f, tx = to.x + 0.5f, ty = to.y + 0.5f;
  const int32_t W = image.VisibleWidth(), H = image.VisibleHeight();
  if (fx < 0 || fy < 0 || tx < 0 || ty < 0 || fx >= W || fy >= H || tx >= W || ty >= H) {
    return -1;
  }
  int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  int32_t x1 = static_cast<int32_t>(tx), y1 = static_cast<int32_t>(ty);
  const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
  // Swapping the axes lets the loop advance one pixel at a time along the longer direction, and
  // `pixel` swaps them back for reading.
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  const int32_t dMajor = std::abs(x1 - x0), dMinor = std::abs(y1 - y0);
  const int32_t xStep = x0 < x1 ? 1 : -1, yStep = y0 < y1 ? 1 : -1;
  auto pixel = [&](int32_t a, int32_t b) { return steep ? Dark(image, b, a) : Dark(image, a, b); };
  // The shorter axis advances once the error becomes positive. With dMajor 10 and dMinor 4 the
  // error runs -20, -12, -4, 4, so the first step comes after the third pixel.
  int32_t error = -2 * dMajor;
  int current = pixel(x0, y0);
  int32_t transitions = 0;
  for (int32_t x = x0, y = y0; x != x1; x += xStep) {
    const int colour = pixel(x, y);
    if (colour != current) {
      ++transitions;
      current = colour;
    }
    error += 2 * dMinor;
    if (error >= 1) {
      if (y == y1) break;
      y += yStep;
      error -= 2 * dMajor;
    }
  }
  return transitions;
}

namespace {

// The solid L and the timing corner before the module counts: the corners in
// symbol terms, the first dimension estimates, and the two places one module
// beyond the found timing corner (`chosen` the better scored, `other` the
// second, when it lies in the image).
struct LFrame {
  Point L, TL, BR, TR;
  // Estimates of the module counts along the top and right edges; FindL makes both even.
  int32_t T = 0, R = 0;
  bool square = false;
  Point chosen, other;
  bool haveOther = false;
};

// Finds the solid L as the two sides with the fewest colour changes and names the corners from it.
// `c` must be in clockwise order, since side s joins c[s] and c[s + 1] and the names are given by
// going round from the L corner.
bool FindL(const BwImage& image, const Point c[4], LFrame* f) {
  int32_t sides[4];
  for (int s = 0; s < 4; ++s) {
    sides[s] = DataMatrixReader::CountTransitions(image, c[s], c[(s + 1) % 4]);
    if (sides[s] < 0) return false;
  }
  int fewest = -1, second = -1;
  for (int s = 0; s < 4; ++s) {
    // Keeps the two lowest counts in one pass; on a tie the earlier side stays in front.
    if (fewest < 0 || sides[s] < sides[fewest]) {
      second = fewest;
      fewest = s;
    } else if (second < 0 || sides[s] < sides[second]) {
      second = s;
    }
  }
  const int lo = std::min(fewest, second), hi = std::max(fewest, second);
  // Adjacent sides s - 1 and s meet at corner s, the higher index: sides 1 and 2 share c[2]. Sides
  // 0 and 3 are the exception and share c[0].
  const int b = (lo == 0 && hi == 3) ? 0 : hi;
  const Point L = c[b], TL = c[(b + 1) % 4], BR = c[(b + 3) % 4];
  const Point TR = c[(b + 2) % 4];
  f->L = L;
  f->TL = TL;
  f->BR = BR;
  f->TR = TR;

  const Point quad[4] = {TL, TR, BR, L};
  // The probe points lie slightly inside the outline, so the count lines run through the outer
  // modules and not along their edge.
  const Point probe[4] = {{0.2f, 0.2f}, {99.8f, 0.2f}, {99.8f, 99.8f}, {0.2f, 99.8f}};
  Point m[4];
  if (!MapUnitSquare(quad, 100, 100, probe, m)) return false;
  const int32_t tTop = DataMatrixReader::CountTransitions(image, m[0], m[1]);
  const int32_t tRight = DataMatrixReader::CountTransitions(image, m[2], m[1]);
  if (tTop < 0 || tRight < 0) return false;
  // Symbol sides have an even number of modules, so the estimate is made even from either parity:
  // 8 changes give 10 and 9 give 12.
  const int32_t T = tTop + ((tTop % 2 == 0) ? 2 : 3);
  const int32_t R = tRight + ((tRight % 2 == 0) ? 2 : 3);
  // True while neither side reaches 1.75 times the other. T = 18 with R = 8 fails, as 56 is not
  // above 72.
  const bool square = 7 * R > 4 * T && 7 * T > 4 * R;
  f->T = T;
  f->R = R;
  f->square = square;

  // The timing corner lies on a light module: look one module beyond it
  // along each timing edge.
  const float lBr = Distance(L, BR), lTl = Distance(L, TL);
  // The estimated size of one module in pixels, measured on the solid sides, whose ends do not
  // depend on the timing corner.
  const float m1 = square ? lBr / std::max(T, R) : lBr / T;
  const float m2 = square ? lBr / std::max(T, R) : lTl / R;
  const float dTop = Distance(TL, TR), dRight = Distance(BR, TR);
  Point c1 = TR, c2 = TR;
  bool valid1 = false, valid2 = false;
  if (dTop > 0) {
    c1 = {TR.x + (TR.x - TL.x) / dTop * m1, TR.y + (TR.y - TL.y) / dTop * m1};
    valid1 = Inside(image, c1);
  }
  if (dRight > 0) {
    c2 = {TR.x + (TR.x - BR.x) / dRight * m2, TR.y + (TR.y - BR.y) / dRight * m2};
    valid2 = Inside(image, c2);
  }
  // With neither candidate inside the image the found corner stands. A single valid one is taken
  // without scoring.
  f->chosen = TR;
  if (valid1 && valid2) {
    auto score = [&](Point p) {
      const int32_t a = DataMatrixReader::CountTransitions(image, TL, p);
      const int32_t r = DataMatrixReader::CountTransitions(image, BR, p);
      // Lower is better. A square symbol should show equal counts on both timing edges; otherwise
      // each count is held against its own first estimate.
      return square ? std::abs(a - r) : std::abs(T - a) + std::abs(R - r);
    };
    const bool second = score(c2) < score(c1);
    f->chosen = second ? c2 : c1;
    f->other = second ? c1 : c2;
    f->haveOther = true;
  } else if (valid1) {
    f->chosen = c1;
  } else if (valid2) {
    f->chosen = c2;
  }
  return true;
}

// The module counts along both timing edges once the timing corner is TR:
// false when a count line leaves the image.
bool CountModules(const BwImage& image, const LFrame& f, Point TR, int32_t* top,
                  int32_t* right) {
  const Point quad[4] = {f.TL, TR, f.BR, f.L};
  const float t = static_cast<float>(f.T), r = static_cast<float>(f.R);
  // The source rectangle is now measured in modules, so the inset is a fifth of a module whatever
  // the symbol size.
  const Point probe[4] = {{0.2f, 0.2f}, {t - 0.2f, 0.2f}, {t - 0.2f, r - 0.2f}, {0.2f, r - 0.2f}};
  Point m[4];
  if (!MapUnitSquare(quad, t, r, probe, m)) return false;
  *top = DataMatrixReader::CountTransitions(image, m[0], m[1]);
  *right = DataMatrixReader::CountTransitions(image, m[2], m[1]);
  return *top >= 0 && *right >= 0;
}

// Callers pass changes plus one, the number of modules crossed. A count of 9 gives 10 modules, and
// so does 8, where the line missed one change.
int32_t EvenUp(int32_t v) { return v % 2 != 0 ? v + 1 : v; }

void SetDetection(const LFrame& f, Point TR, int32_t columns, int32_t rows,
                  DataMatrixDetection* detection) {
  detection->columns = columns;
  detection->rows = rows;
  // This order is the one Sample expects when it reads the corners back, and it is also the order
  // of the points in the candidate.
  detection->corners[0] = f.BR;
  detection->corners[1] = f.L;
  detection->corners[2] = f.TL;
  detection->corners[3] = TR;
}

// Other readings of a detection whose decode failed at every offset, each a
// size in the size table: the symbol measured from the second-scored timing
// corner (on a long, thin symbol the first estimates are off by enough to
// prefer a corner along the edge), and, where the side ratio called the
// symbol square, its two counts taken as a rectangular size (26 x 40 passes
// the ratio test, and 20 x 36 does on a short count).
std::vector<DataMatrixDetection> Alternatives(const BwImage& image, const LFrame& f,
                                              const DataMatrixDetection& first) {
  std::vector<DataMatrixDetection> out;
  auto add = [&](Point TR, int32_t columns, int32_t rows) {
    // Skipping sizes that the table lacks saves sampling a grid that Decode would refuse.
    if (datamatrix::FindVersion(rows, columns) == nullptr) return;
    // Exact comparison of floats works here because the corners are copies of the same points, not
    // values computed again.
    if (columns == first.columns && rows == first.rows && TR.x == first.corners[3].x &&
        TR.y == first.corners[3].y) {
      return;
    }
    for (const DataMatrixDetection& d : out) {
      if (d.columns == columns && d.rows == rows && d.corners[3].x == TR.x &&
          d.corners[3].y == TR.y) {
        return;
      }
    }
    DataMatrixDetection d;
    SetDetection(f, TR, columns, rows, &d);
    out.push_back(d);
  };
  const int n = f.haveOther ? 2 : 1;
  for (int i = 0; i < n; ++i) {
    const Point TR = i == 0 ? f.chosen : f.other;
    int32_t top = 0, right = 0;
    if (!CountModules(image, f, TR, &top, &right)) continue;
    if (f.square) {
      // For the chosen corner of a square symbol this repeats the first detection and `add` drops
      // it; it counts for the second corner.
      add(TR, EvenUp(std::max(top, right) + 1), EvenUp(std::max(top, right) + 1));
    }
    add(TR, EvenUp(top + 1), EvenUp(right + 1));
  }
  return out;
}

bool DetectFrame(const BwImage& image, const Point corners[4], LFrame* f,
                 DataMatrixDetection* detection) {
  if (!FindL(image, corners, f)) return false;
  int32_t top = 0, right = 0;
  if (!CountModules(image, *f, f->chosen, &top, &right)) return false;
  if (f->square) {
    // The larger count is used for both sides, as a missed change makes a count too small.
    const int32_t d = EvenUp(std::max(top, right) + 1);
    SetDetection(*f, f->chosen, d, d, detection);
  } else {
    SetDetection(*f, f->chosen, EvenUp(top + 1), EvenUp(right + 1), detection);
  }
  return true;
}

// Samples and decodes one detection at the three grid offsets; true when a
// candidate was added.
bool ReadDetection(const BwImage& image, const RecognitionOptions& options,
                   const DataMatrixDetection& detection, Candidates* candidates) {
  std::vector<uint8_t> grid;
  // The offsets allow for corners that are slightly off. At 0.25 a symbol of 10 columns has 9.5
  // modules between its corners, and at -0.25 it has 10.5.
  for (const float offset : {0.0f, 0.25f, -0.25f}) {
    if (!DataMatrixReader::Sample(image, detection, offset, &grid)) continue;
    Candidate candidate;
    // A symbol that decodes to empty text counts as a failure, so the next offset is tried.
    if (!DataMatrixReader::Decode(grid, detection.columns, detection.rows,
                                  options.encodingsConverter, &candidate) ||
        candidate.rawValue.empty()) {
      continue;
    }
    candidate.points.assign(std::begin(detection.corners), std::end(detection.corners));
    candidates->Merge(std::move(candidate));
    return true;
  }
  return false;
}

}  // namespace

// Reports the first detection from the diagonal corner scans alone. The tip corners and the
// alternative sizes are used only by Read.
bool DataMatrixReader::Detect(const BwImage& image, DataMatrixDetection* detection) {
  LFrame frame;
  Point corners[4];
  return FindCorners(image, corners) && DetectFrame(image, corners, &frame, detection);
}

bool DataMatrixReader::Sample(const BwImage& image, const DataMatrixDetection& detection,
                              float offset, std::vector<uint8_t>* grid) {
  const float cols = static_cast<float>(detection.columns);
  const float rows = static_cast<float>(detection.rows);
  // Bounds the size of the grid before any work is done on it.
  if (detection.columns <= 0 || detection.rows <= 0 || detection.columns > 1024 ||
      detection.rows > 1024) {
    return false;
  }
  const Point& BR = detection.corners[0];
  const Point& L = detection.corners[1];
  const Point& TL = detection.corners[2];
  const Point& TR = detection.corners[3];
  PerspectiveTransform t;
  // Pairs the module rectangle with the symbol corners, starting at the upper left. The offset
  // shrinks or widens that rectangle on all four sides.
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
          offset, offset, cols - offset, offset, cols - offset, rows - offset, offset,
          rows - offset, TL.x, TL.y, TR.x, TR.y, BR.x, BR.y, L.x, L.y, &t)) {
    return false;
  }
  return GridSampler::SampleGrid(image, detection.columns, detection.rows, t, grid);
}

// Turns a sampled grid, stored row by row, into a candidate. Columns come before rows here, while
// FindVersion takes rows first.
bool DataMatrixReader::Decode(const std::vector<uint8_t>& grid, int32_t columns, int32_t rows,
                              EncodingsConverter* converter, Candidate* candidate) {
  const datamatrix::DataMatrixVersion* version = datamatrix::FindVersion(rows, columns);
  if (version == nullptr || grid.size() != static_cast<size_t>(rows) * columns) return false;
  const int32_t regionRows = version->regionRows, regionCols = version->regionColumns;
  // Each data region has a border of one module on every side. A 32 x 32 symbol with regions of 14
  // x 14 gives 32 / 16 = 2 regions each way and a mapping matrix of 28 x 28.
  const int32_t vertical = version->symbolRows / (regionRows + 2);
  const int32_t horizontal = version->symbolColumns / (regionCols + 2);
  const int32_t numRows = vertical * regionRows, numColumns = horizontal * regionCols;
  std::vector<uint8_t> mapping(static_cast<size_t>(numRows) * numColumns);
  for (int32_t vr = 0; vr < vertical; ++vr) {
    for (int32_t hr = 0; hr < horizontal; ++hr) {
      for (int32_t i = 0; i < regionRows; ++i) {
        for (int32_t j = 0; j < regionCols; ++j) {
          // The 1 skips the region's own border, and the factor regionRows + 2 skips the borders
          // of the regions before it. With 14 rows per region, row 0 of the second region is grid
          // row 17 and mapping row 14.
          const int32_t gr = vr * (regionRows + 2) + i + 1;
          const int32_t gc = hr * (regionCols + 2) + j + 1;
          mapping[static_cast<size_t>(vr * regionRows + i) * numColumns + hr * regionCols + j] =
              grid[static_cast<size_t>(gr) * columns + gc];
        }
      }
    }
  }
  std::vector<uint8_t> codewords, data;
  if (!datamatrix::ReadCodewords(mapping, numRows, numColumns, version->TotalCodewords(),
                                 &codewords)) {
    return false;
  }
  if (!datamatrix::CorrectBlocks(*version, codewords, &data)) return false;
  return datamatrix::DecodeDataCodewords(data, converter, candidate);
}

// Tries the readings from the most to the least likely and stops at the first that adds a
// candidate. If none decodes, `candidates` is left as it was.
void DataMatrixReader::Read(const BwImage& image, const RecognitionOptions& options,
                            Candidates* candidates) {
  // The corners of the rectangle's corner scans, then the tips of a symbol
  // turned by about 45 degrees.
  for (auto find : {&DataMatrixReader::FindCorners, &FindTipCorners}) {
    Point corners[4];
    LFrame frame;
    DataMatrixDetection detection;
    // The frame is kept next to the detection because Alternatives measures again from its second
    // timing corner.
    if (!find(image, corners) || !DetectFrame(image, corners, &frame, &detection)) continue;
    if (ReadDetection(image, options, detection, candidates)) return;
    for (const DataMatrixDetection& other : Alternatives(image, frame, detection)) {
      if (ReadDetection(image, options, other, candidates)) return;
    }
  }
}

}  // namespace linnwader
