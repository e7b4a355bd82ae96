// codescan/qrcode/decoder.h
//
// The QR decoder: a sampled module grid (dimension x dimension bytes, 1 dark)
// becomes the text of one candidate.
//
// The pipeline (Decoder::Decode):
//   MatrixParser::Parse      format information (mirror detection first),
//                            version, codewords in placement order, blocks
//   DecodeMatrixBytes        Reed-Solomon correction of every block
//   DecodedBitStreamParser   the segments: numeric, alphanumeric, byte, Kanji,
//                            Hanzi, ECI, FNC1 and structured append
// A mirrored reading that fails error correction is retried unmirrored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codescan/common/encodings.h"
#include "codescan/driver/candidates.h"

namespace linnwader::qrcode {

struct FormatInformation {
  int32_t ecLevel = 0;  // index into the version's blocks: 0 L, 1 M, 2 Q, 3 H
  int32_t ecBits = 0;   // the level bits as read: 0 M, 1 L, 2 H, 3 Q
  char ecLetter = 'M';
  uint8_t dataMask = 0;

  // The table entry closest to the pair and its Hamming distance.
  static void LookupFormat(int32_t info1, int32_t info2, int32_t* index, int32_t* distance);
  // Accepts within 3 bits of a valid format information.
  bool Decode(int32_t info1, int32_t info2);
  // Whether the bit-reversed pair lies within 2 bits of a valid one.
  static bool DetectMirrored(int32_t info1, int32_t info2);
  void Initialize(int32_t data);
};

struct ECBlocks {
  struct Group {
    int32_t count;
    int32_t dataCodewords;
  };
  int32_t ecCodewordsPerBlock = 0;
  std::vector<Group> groups;
};

struct Version {
  std::vector<int32_t> alignmentCenters;
  std::vector<ECBlocks> ecBlocks;  // L, M, Q, H
  int32_t versionNumber = 0;
  int32_t totalCodewords = 0;

  void Reset();
  static bool GetVersion(int32_t dimension, Version* version);
  static bool GetVersionForNumber(int32_t number, Version* version);
  // The version of 18 read version bits (within 3 bits of a valid one).
  static bool Decode(int32_t versionBits, Version* version);
  int32_t Dimension() const { return versionNumber * 4 + 17; }
  // 1 on every module that is not data: finders with separators and format
  // information, alignment patterns, timing patterns, version information.
  void BuildFunctionPattern(std::vector<uint8_t>* mask) const;
  static void SetRegion(int32_t left, int32_t top, int32_t width, int32_t height,
                        int32_t dimension, std::vector<uint8_t>* mask);
};

struct DataBlock {
  int32_t numDataCodewords = 0;
  std::vector<uint8_t> codewords;  // data, then error correction
};

class MatrixParser {
 public:
  // Borrows the grid, which must outlive the parser.
  MatrixParser(const std::vector<uint8_t>& bits, int32_t dimension)
      : bits_(bits), dimension_(dimension) {}

  bool Parse(bool allowMirror);
  bool ParseFormatInformation(bool allowMirror);
  bool ParseVersion();
  bool ParseCodewords();
  bool ParseDataBlocks();
  // Re-parses the grid the other way round after a failed mirrored reading.
  bool Mirror();

  int ReadBit(int32_t x, int32_t y) const {
    return mirrored_ ? bits_[y + dimension_ * x] : bits_[x + dimension_ * y];
  }
  void CopyBit(int32_t x, int32_t y, int32_t* value) const { *value = (*value << 1) | ReadBit(x, y); }
  void CopyBitMasked(int32_t x, int32_t y, int32_t* value) const {
    *value = (*value << 1) | (ReadBit(x, y) ^ (IsMasked(x, y) ? 1 : 0));
  }
  bool IsMasked(int32_t x, int32_t y) const;

  bool mirrored() const { return mirrored_; }
  const Version& version() const { return version_; }
  const FormatInformation& format() const { return format_; }
  const std::vector<uint8_t>& codewords() const { return codewords_; }
  const std::vector<DataBlock>& dataBlocks() const { return dataBlocks_; }

 private:
  const std::vector<uint8_t>& bits_;
  int32_t dimension_;
  bool mirrored_ = false;
  Version version_;
  FormatInformation format_;
  std::vector<uint8_t> codewords_;
  std::vector<DataBlock> dataBlocks_;
};

// Corrects every block and concatenates their data codewords; false at the
// first block with too many errors.
bool DecodeMatrixBytes(const MatrixParser& parser, std::vector<uint8_t>* dataBytes);

class DecodedBitStreamParser {
 public:
  // Fills the candidate's format (256), rawBytes, rawValue and lineCount (5).
  static bool Decode(const std::vector<uint8_t>& dataBytes, const Version& version,
                     EncodingsConverter* converter, Candidate* candidate);
  static bool AppendAlphaNumericChar(int32_t index, std::string* text);
};

class Decoder {
 public:
  static bool Decode(const std::vector<uint8_t>& bits, int32_t dimension,
                     EncodingsConverter* converter, Candidate* candidate);
};

}  // namespace linnwader::qrcode
