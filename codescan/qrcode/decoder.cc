/*
 * Turns a square grid of QR modules, already sampled, into raw bytes and UTF-8 text.
 * Decoder::Decode drives the steps: MatrixParser reads the format, then the version, then the
 * codewords, then splits these into blocks, each step using what the one before stored in the
 * parser. DecodeMatrixBytes repairs each block by Reed-Solomon and joins the data bytes, which
 * DecodedBitStreamParser walks as a run of segments, each with its own mode. A false from one of
 * these steps ends the attempt, except that a symbol taken for mirrored is parsed once more the
 * other way round when its error correction fails.
 */
#include "codescan/qrcode/decoder.h"

#include <algorithm>

#include "codescan/common/bits.h"
#include "codescan/qrcode/qr_tables.h"
#include "codescan/rs/reed_solomon.h"

namespace linnwader::qrcode {
namespace {

constexpr int32_t kFormatMask = 0x5412;
// The position of a character is its alphanumeric value, so the order must not change: 'A' is 10,
// the space is 36 and ':' is 44.
constexpr char kAlphanumericChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
// Indexed by the two level bits of the format information, whose order is not that of strength.
// The result runs from 0 for L to 3 for H and selects the entry of Version::ecBlocks.
constexpr int32_t kEcLevelOfBits[4] = {1, 0, 3, 2};
constexpr char kEcLetterOfBits[4] = {'M', 'L', 'H', 'Q'};

// Values of the 4-bit mode indicator that opens each segment. A value not listed here makes Decode
// reject the whole symbol, since the length of an unknown segment can't be told.
enum Mode {
  kModeTerminator = 0,
  kModeNumeric = 1,
  kModeAlphanumeric = 2,
  kModeStructuredAppend = 3,
  kModeByte = 4,
  kModeFnc1First = 5,
  kModeEci = 7,
  kModeKanji = 8,
  kModeFnc1Second = 9,
  kModeHanzi = 13,
};

// The width of the count field grows with the version, in three groups: 1 to 9, 10 to 26 and 27 to
// 40. A byte segment has an 8-bit count in version 9 and a 16-bit one in version 10; a wrong width
// would shift every later read.
int CharacterCountBits(int mode, int32_t version) {
  const int group = version <= 9 ? 0 : (version <= 26 ? 1 : 2);
  static const int kNumeric[3] = {10, 12, 14}, kAlpha[3] = {9, 11, 13}, kByte[3] = {8, 16, 16},
                   kKanji[3] = {8, 10, 12};
  switch (mode) {
    case kModeNumeric: return kNumeric[group];
    case kModeAlphanumeric: return kAlpha[group];
    case kModeByte: return kByte[group];
    default: return kKanji[group];  // Kanji and Hanzi
  }
}

bool IsValidDimension(int32_t dimension) {
  return dimension >= 21 && dimension <= 177 && dimension % 4 == 1;
}

// Fills the buffer from the right so that leading zeros survive: 7 with three digits gives "007".
// The buffer holds three characters, so digits must be at most 3.
void AppendDigits(int32_t value, int digits, std::string* text) {
  char buffer[3];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  text->append(buffer, digits);
}

// Three digits take 10 bits, a remaining pair 7 and a single digit 4. "01234567" is thus read as
// 012, 345 and 67. Each field can hold more than its digits allow (10 bits reach 1023), and such a
// value fails the segment.
bool DecodeNumeric(BitSource* bits, int32_t count, std::string* segment) {
  for (; count >= 3; count -= 3) {
    const int32_t v = bits->Read(10);
    if (v > 999) return false;
    AppendDigits(v, 3, segment);
  }
  if (count == 2) {
    const int32_t v = bits->Read(7);
    if (v > 99) return false;
    AppendDigits(v, 2, segment);
  } else if (count == 1) {
    const int32_t v = bits->Read(4);
    if (v > 9) return false;
    AppendDigits(v, 1, segment);
  }
  return true;
}

bool DecodeAlphanumeric(BitSource* bits, int32_t count, bool fnc1, std::string* segment) {
  std::string text;
  for (; count >= 2; count -= 2) {
    // A pair is packed as first * 45 + second, so 11 bits can hold up to 2047 while the largest
    // valid pair is 2024. From 2025 on, v / 45 is 45, which AppendAlphaNumericChar refuses.
    const int32_t v = bits->Read(11);
    if (!DecodedBitStreamParser::AppendAlphaNumericChar(v / 45, &text) ||
        !DecodedBitStreamParser::AppendAlphaNumericChar(v % 45, &text)) {
      return false;
    }
  }
  if (count == 1 && !DecodedBitStreamParser::AppendAlphaNumericChar(bits->Read(6), &text)) {
    return false;
  }
  if (fnc1) {
    // Under FNC1 "%%" stands for "%" and a lone "%" for the group separator.
    std::string rewritten;
    // Works on the finished segment because the two characters of a "%%" may come from different
    // 11-bit pairs. "A%%B%C" becomes "A%B", the separator and "C"; pairs are not matched across
    // segments.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') {
        rewritten.push_back(text[i]);
      } else if (i + 1 < text.size() && text[i + 1] == '%') {
        rewritten.push_back('%');
        ++i;
      } else {
        rewritten.push_back('\x1D');
      }
    }
    text = std::move(rewritten);
  }
  segment->append(text);
  return true;
}

// Kanji and Hanzi: 13 bits per character, unpacked into two bytes.
void DecodeDoubleByte(BitSource* bits, int32_t count, int32_t divisor, int32_t limit,
                      int32_t lowOffset, int32_t highOffset, std::string* bytes) {
  bytes->reserve(static_cast<size_t>(count) * 2);
  // Kanji example: 3487 / 0xC0 is 18 and the remainder 31, so w is 0x121F; that is below 0x1F00,
  // and adding 0x8140 gives 0x935F. The value 6826 gives 0x236A, which takes the second offset and
  // becomes 0xE4AA.
  for (int32_t i = 0; i < count && bits->bitsLeft() >= 13; ++i) {
    const int32_t v = bits->Read(13);
    int32_t w = ((v / divisor) << 8) | (v % divisor);
    w += w < limit ? lowOffset : highOffset;
    bytes->push_back(static_cast<char>((w >> 8) & 0xFF));
    bytes->push_back(static_cast<char>(w & 0xFF));
  }
  // The loop stops early only with fewer than 13 bits left, so this read overruns the data and the
  // last check in DecodedBitStreamParser::Decode rejects the symbol.
  if (bytes->size() < static_cast<size_t>(count) * 2) bits->Read(13);  // ran out: mark it
}

}  // namespace

// --- Format information ----------------------------------------------------

void FormatInformation::LookupFormat(int32_t info1, int32_t info2, int32_t* index,
                                     int32_t* distance) {
  // Both copies of the format information are tried, each with and without the mask removed. The
  // order matters: an exact match returns at once, and among equal distances the earliest
  // candidate wins.
  int32_t candidates[4] = {info1 ^ kFormatMask, info1, 0, 0};
  int n = 2;
  if (info2 != info1) {
    candidates[n++] = info2;
    candidates[n++] = info2 ^ kFormatMask;
  }
  int32_t bestIndex = 0, bestDistance = 16;
  for (int k = 0; k < n; ++k) {
    for (int32_t i = 0; i < 32; ++i) {
      const int32_t d = bit_difference(candidates[k], kFormatInfoDecodeLookup[i]);
      if (d == 0) {
        *index = i;
        *distance = 0;
        return;
      }
      if (d < bestDistance) {
        bestDistance = d;
        bestIndex = i;
      }
    }
  }
  *index = bestIndex;
  *distance = bestDistance;
}

// Accepts up to 3 wrong bits, as the 15-bit format codewords differ from each other in at least 7.
// The fields keep their former values when this fails.
bool FormatInformation::Decode(int32_t info1, int32_t info2) {
  int32_t index, distance;
  LookupFormat(info1, info2, &index, &distance);
  if (distance > 3) return false;
  Initialize(index);
  return true;
}

// Tests the bits in reverse order, which is how a transposed symbol presents them. The limit is
// one bit tighter than in Decode, because this test comes before the normal reading and would
// override it.
bool FormatInformation::DetectMirrored(int32_t info1, int32_t info2) {
  int32_t index, distance;
  LookupFormat(bit_reverse_15(static_cast<uint16_t>(info1)),
               bit_reverse_15(static_cast<uint16_t>(info2)), &index, &distance);
  return distance <= 2;
}

// The upper two of the five data bits are the level, the lower three the mask. For 13 (binary
// 01101), ecBits is 1, which gives level 0 and letter L, and the mask is 5.
void FormatInformation::Initialize(int32_t data) {
  ecBits = (data >> 3) & 3;
  ecLevel = kEcLevelOfBits[ecBits];
  ecLetter = kEcLetterOfBits[ecBits];
  dataMask = static_cast<uint8_t>(data & 7);
}

// --- Version ---------------------------------------------------------------

void Version::Reset() {
  alignmentCenters.clear();
  ecBlocks.clear();
  versionNumber = 0;
  totalCodewords = 0;
}

// Inverts width = 4 * version + 17: 21 gives version 1 and 177 gives 40. The remainder is checked
// first, since the division would otherwise round a width such as 23 down to a version.
bool Version::GetVersion(int32_t dimension, Version* version) {
  if (dimension % 4 != 1) return false;
  return GetVersionForNumber((dimension - 17) / 4, version);
}

bool Version::GetVersionForNumber(int32_t number, Version* version) {
  if (number < 1 || number > 40) return false;
  version->Reset();
  version->versionNumber = number;
  // Rows are padded with zeros, which are skipped; version 1 has no alignment pattern at all, so
  // its list stays empty.
  for (uint8_t c : kAlignmentPatternCenters[number - 1]) {
    if (c != 0) version->alignmentCenters.push_back(c);
  }
  for (const auto& row : kEcbBlocks[number - 1]) {
    ECBlocks blocks;
    blocks.ecCodewordsPerBlock = row[0];
    blocks.groups.push_back({row[1], row[2]});
    // A zero count means that all blocks of this level have the same size. Otherwise the second
    // group follows the first, an order ParseDataBlocks relies on.
    if (row[3] != 0) blocks.groups.push_back({row[3], row[4]});
    version->ecBlocks.push_back(std::move(blocks));
  }
  // One level is enough for the total, because the levels of a version only divide the same number
  // of codewords differently. Version 1 at level L has one block of 19 data and 7 correction
  // codewords, 26 in all.
  const ECBlocks& first = version->ecBlocks[0];
  for (const ECBlocks::Group& g : first.groups) {
    version->totalCodewords += g.count * (first.ecCodewordsPerBlock + g.dataCodewords);
  }
  return true;
}

// Entry i belongs to version i + 7, as smaller symbols carry no version bits. Starting at distance
// 4 admits at most 3 wrong bits; with no entry that close, best stays -1 and the result is false.
bool Version::Decode(int32_t versionBits, Version* version) {
  int32_t best = -1, bestDistance = 4;
  for (int32_t i = 0; i < 34; ++i) {
    const int32_t d = bit_difference(versionBits, kVersionDecodeInfo[i]);
    if (d == 0) return GetVersionForNumber(i + 7, version);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best >= 0 && GetVersionForNumber(best + 7, version);
}

// Clips the rectangle to the grid on all four sides, so parts outside it are ignored. Regions may
// overlap, since marking a module twice changes nothing.
void Version::SetRegion(int32_t left, int32_t top, int32_t width, int32_t height,
                        int32_t dimension, std::vector<uint8_t>* mask) {
  for (int32_t y = std::max(top, 0); y < top + height && y < dimension; ++y) {
    for (int32_t x = std::max(left, 0); x < left + width && x < dimension; ++x) {
      (*mask)[static_cast<size_t>(y) * dimension + x] = 1;
    }
  }
}

// Marks with 1 each module that carries no codeword bits. ParseCodewords skips these, so one
// module too many or too few would shift all the bits after it.
void Version::BuildFunctionPattern(std::vector<uint8_t>* mask) const {
  const int32_t d = Dimension();
  mask->assign(static_cast<size_t>(d) * d, 0);
  // The three corner regions cover the finders with their separators and also the format
  // information beside them, hence 9 modules where a finder with its separator needs 8.
  SetRegion(0, 0, 9, 9, d, mask);
  SetRegion(d - 8, 0, 8, 9, d, mask);
  SetRegion(0, d - 8, 9, 8, d, mask);
  const size_t n = alignmentCenters.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // Alignment patterns stand at each pairing of the centers except the three that would fall
      // on a finder. With centers 6 and 18 only (18, 18) remains.
      const bool finder = (i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0);
      if (finder) continue;
      SetRegion(alignmentCenters[i] - 2, alignmentCenters[j] - 2, 5, 5, d, mask);
    }
  }
  SetRegion(6, 9, 1, d - 17, d, mask);
  SetRegion(9, 6, d - 17, 1, d, mask);
  if (versionNumber >= 7) {
    SetRegion(d - 11, 0, 3, 6, d, mask);
    SetRegion(0, d - 11, 6, 3, d, mask);
  }
}

// --- Matrix parser ---------------------------------------------------------

bool MatrixParser::IsMasked(int32_t x, int32_t y) const {
  // The mask formulas are written with i as row and j as column, the reverse of the parameter
  // order. Exchanging them would break the masks that are not symmetric: 1, 2 and 4.
  const int32_t i = y, j = x;
  switch (format_.dataMask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
  }
}

bool MatrixParser::ParseFormatInformation(bool allowMirror) {
  int32_t info1 = 0, info2 = 0;
  // The first copy runs along row 8 and then up column 8, leaving out index 6, where the timing
  // patterns lie. The second copy is split between the bottom-left and top-right finders, 7 and 8
  // bits.
  for (int32_t x : {0, 1, 2, 3, 4, 5, 7, 8}) CopyBit(x, 8, &info1);
  for (int32_t y : {7, 5, 4, 3, 2, 1, 0}) CopyBit(8, y, &info1);
  for (int32_t y = dimension_ - 1; y >= dimension_ - 7; --y) CopyBit(8, y, &info2);
  for (int32_t x = dimension_ - 8; x < dimension_; ++x) CopyBit(x, 8, &info2);
  // Transposing the symbol swaps the row and column parts, so its format bits arrive reversed.
  // They are turned round here rather than read again, and mirrored_ records the finding for the
  // later steps and for Decoder::Decode.
  if (allowMirror && FormatInformation::DetectMirrored(info1, info2)) {
    info1 = bit_reverse_15(static_cast<uint16_t>(info1));
    info2 = bit_reverse_15(static_cast<uint16_t>(info2));
    mirrored_ = !mirrored_;
  }
  return format_.Decode(info1, info2);
}

// A symbol of version v is 4v + 17 modules wide. Versions 1 to 6 (21 to 41
// modules; 44 is any bound between 41 and 45) carry no version information:
// their size says which they are. From version 7 (45 modules) on the version
// is written twice, as 18 bits in a block of 6 x 3 modules: left of the
// top-right finder (columns size-11 to size-9, rows 0 to 5) and, transposed,
// above the bottom-left finder. Each copy is read most significant bit first
// and decoded within 3 wrong bits (Version::Decode); the first copy is used
// when its version has the size the grid was sampled at, else the second one
// under the same check. The detector estimates the size from the distance of
// the finders over the module size, an estimate that may be off by a version
// when there are this many modules: so it only checks a copy that decoded,
// never replaces one that did not, and with neither copy readable the symbol
// fails.
bool MatrixParser::ParseVersion() {
  if (dimension_ <= 44) return Version::GetVersion(dimension_, &version_);
  int32_t bits = 0;
  for (int32_t y = 5; y >= 0; --y) {
    for (int32_t x = dimension_ - 9; x >= dimension_ - 11; --x) CopyBit(x, y, &bits);
  }
  if (Version::Decode(bits, &version_) && version_.Dimension() == dimension_) return true;
  bits = 0;
  for (int32_t x = 5; x >= 0; --x) {
    for (int32_t y = dimension_ - 9; y >= dimension_ - 11; --y) CopyBit(x, y, &bits);
  }
  return Version::Decode(bits, &version_) && version_.Dimension() == dimension_;
}

// Walks pairs of columns from the right edge, going up and down in turn, the right module of a
// pair before the left one. Eight unreserved modules make one codeword.
bool MatrixParser::ParseCodewords() {
  std::vector<uint8_t> function;
  version_.BuildFunctionPattern(&function);
  const int32_t total = version_.totalCodewords;
  codewords_.assign(total, 0);
  int32_t filled = 0, current = 0, bitCount = 0;
  bool upward = true;
  for (int32_t right = dimension_ - 1; right > 0; right -= 2) {
    // Moving one column left keeps the remaining pairs whole: the walk goes from 8 and 7 to 5 and
    // 4, then ends with 1 and 0.
    if (right == 6) --right;  // the timing column is not part of any pair
    for (int32_t k = 0; k < dimension_; ++k) {
      const int32_t y = upward ? dimension_ - 1 - k : k;
      for (int32_t x = right; x >= right - 1; --x) {
        if (function[static_cast<size_t>(y) * dimension_ + x]) continue;
        CopyBitMasked(x, y, &current);
        if (++bitCount == 8) {
          if (filled == total) return false;
          codewords_[filled++] = static_cast<uint8_t>(current);
          current = 0;
          bitCount = 0;
        }
      }
    }
    upward = !upward;
  }
  // Up to 7 leftover bits are ignored. Version 2 has 359 such modules: 44 codewords and 7 bits
  // over.
  return filled == total;
}

// Undoes the interleaving: codewords are stored as the first of each block, then the second of
// each, and so on, with the correction codewords interleaved after the data in the same way.
bool MatrixParser::ParseDataBlocks() {
  const ECBlocks& level = version_.ecBlocks[format_.ecLevel];
  const int32_t ec = level.ecCodewordsPerBlock;
  dataBlocks_.clear();
  size_t needed = 0;
  for (const ECBlocks::Group& g : level.groups) {
    for (int32_t i = 0; i < g.count; ++i) {
      DataBlock block;
      block.numDataCodewords = g.dataCodewords;
      block.codewords.assign(g.dataCodewords + ec, 0);
      needed += block.codewords.size();
      dataBlocks_.push_back(std::move(block));
    }
  }
  // After this check the reads below take exactly as many codewords as there are, so offset needs
  // no bound of its own.
  if (dataBlocks_.empty() || needed != codewords_.size()) return false;
  const int32_t n = static_cast<int32_t>(dataBlocks_.size());
  const int32_t shortest = static_cast<int32_t>(dataBlocks_[0].codewords.size());
  // Finds the first longer block by searching from the end; it is n when all have one size. Longer
  // blocks must come last and have exactly one data codeword more.
  int32_t longerStart = n - 1;
  while (longerStart >= 0 &&
         static_cast<int32_t>(dataBlocks_[longerStart].codewords.size()) != shortest) {
    --longerStart;
  }
  ++longerStart;
  const int32_t shortData = shortest - ec;
  size_t offset = 0;
  for (int32_t i = 0; i < shortData; ++i) {
    for (int32_t j = 0; j < n; ++j) dataBlocks_[j].codewords[i] = codewords_[offset++];
  }
  // Only the longer blocks have a data codeword at this index. In version 5 at level Q, with
  // blocks of 15, 15, 16 and 16 data codewords, 60 are dealt out first, these are the next 2, and
  // 72 correction codewords follow.
  for (int32_t j = longerStart; j < n; ++j) dataBlocks_[j].codewords[shortData] = codewords_[offset++];
  for (int32_t i = shortData; i < shortest; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      // In a longer block the correction part starts one place later, after its extra data
      // codeword.
      dataBlocks_[j].codewords[j < longerStart ? i : i + 1] = codewords_[offset++];
    }
  }
  return true;
}

// The size check comes first because the later steps index the grid by dimension. The order of the
// calls is fixed: the codewords need the mask and the version, the blocks need the level.
bool MatrixParser::Parse(bool allowMirror) {
  if (!IsValidDimension(dimension_) ||
      bits_.size() != static_cast<size_t>(dimension_) * dimension_) {
    return false;
  }
  return ParseFormatInformation(allowMirror) && ParseVersion() && ParseCodewords() &&
         ParseDataBlocks();
}

// Reads everything again in the other orientation. Detection is off this time, or it could flip
// mirrored_ straight back.
bool MatrixParser::Mirror() {
  version_.Reset();
  mirrored_ = !mirrored_;
  return Parse(false);
}

// One block beyond repair fails the symbol, and dataBytes may then hold the blocks before it; a
// second call clears them first. Only the data part of each corrected block is kept.
bool DecodeMatrixBytes(const MatrixParser& parser, std::vector<uint8_t>* dataBytes) {
  size_t total = 0;
  for (const DataBlock& block : parser.dataBlocks()) total += block.numDataCodewords;
  dataBytes->clear();
  dataBytes->reserve(total);
  const ReedSolomonDecoder decoder(&GF::QRCodeField());
  std::vector<uint8_t> corrected;
  for (const DataBlock& block : parser.dataBlocks()) {
    const int32_t twoS = static_cast<int32_t>(block.codewords.size()) - block.numDataCodewords;
    if (!decoder.DecodeBytes(block.codewords, twoS, &corrected)) return false;
    dataBytes->insert(dataBytes->end(), corrected.begin(),
                      corrected.begin() + block.numDataCodewords);
  }
  return true;
}

// --- Bit stream ------------------------------------------------------------

bool DecodedBitStreamParser::AppendAlphaNumericChar(int32_t index, std::string* text) {
  if (index < 0 || index > 44) return false;
  text->push_back(kAlphanumericChars[index]);
  return true;
}

// Builds two results side by side: rawBytes keeps the bytes as encoded, rawValue holds them
// converted to UTF-8. The candidate is written only after all segments have been read, so a
// failure leaves it as it was.
bool DecodedBitStreamParser::Decode(const std::vector<uint8_t>& dataBytes, const Version& version,
                                    EncodingsConverter* converter, Candidate* candidate) {
  BitSource bits(dataBytes);
  std::string rawBytes, rawValue;
  int32_t eci = -1;
  bool fnc1 = false;
  const int32_t v = version.versionNumber;
  // A terminator may be cut short or absent when the data fills the symbol, so fewer than 4
  // remaining bits also end the loop.
  while (bits.bitsLeft() >= 4) {
    const int32_t mode = bits.Read(4);
    if (mode == kModeTerminator) break;
    switch (mode) {
      case kModeNumeric:
      case kModeAlphanumeric: {
        const int32_t count = bits.Read(CharacterCountBits(mode, v));
        std::string segment;
        const bool ok = mode == kModeNumeric ? DecodeNumeric(&bits, count, &segment)
                                             : DecodeAlphanumeric(&bits, count, fnc1, &segment);
        if (!ok) return false;
        rawBytes.append(segment);
        rawValue.append(segment);
        break;
      }
      case kModeStructuredAppend:
        // Position, total and parity of a linked series are skipped, so each symbol of a series is
        // returned as a text of its own.
        bits.Read(16);
        break;
      case kModeByte: {
        const int32_t count = bits.Read(CharacterCountBits(mode, v));
        // Checked before the string is allocated, so a false count can't ask for more bytes than
        // the symbol holds.
        if (bits.bitsLeft() < 8 * count) return false;
        std::string bytes(count, '\0');
        for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(bits.Read(8));
        rawBytes.append(bytes);
        // Without a preceding ECI the encoding is not declared and the choice is left to
        // ConvertToUTF8. A declared one applies to all later byte segments until another ECI
        // replaces it.
        rawValue.append(eci < 0 ? Encodings::ConvertToUTF8(bytes, converter)
                                : Encodings::Decode(bytes, Encodings::GetECIEncoding(eci),
                                                    converter));
        break;
      }
      case kModeFnc1First:
        fnc1 = true;
        break;
      case kModeFnc1Second:
        bits.Read(8);
        fnc1 = true;
        break;
      case kModeEci: {
        const int32_t b = bits.Read(8);
        // The leading bits of the first byte give the length: 0 for one byte, 10 for two, 110 for
        // three. The bytes 0x81 0x02 give 0x0102, or 258; the prefix 111 is rejected.
        if (b < 0x80) {
          eci = b;
        } else if ((b & 0xC0) == 0x80) {
          eci = ((b & 0x3F) << 8) | bits.Read(8);
        } else if ((b & 0xE0) == 0xC0) {
          eci = ((b & 0x1F) << 16) | bits.Read(16);
        } else {
          return false;
        }
        break;
      }
      case kModeKanji:
      case kModeHanzi: {
        const bool hanzi = mode == kModeHanzi;
        // For Kanji the condition stops at its first half and consumes nothing, since only Hanzi
        // segments carry these 4 bits ahead of the count.
        if (hanzi && bits.Read(4) != 1) return false;  // only the GB2312 subset
        const int32_t count = bits.Read(CharacterCountBits(mode, v));
        std::string bytes;
        // Each character is 13 bits: its two bytes less the offset of its
        // range, packed as high * base + low. DecodeDoubleByte() unpacks them
        // into w = (high << 8) | low and adds the offset back, the first one
        // when w is below the split, else the second.
        // - Kanji, base 0xC0: Shift JIS 0x8140-0x9FFC less 0x8140 (w below
        //   0x1F00) and 0xE040-0xEBBF less 0xC140.
        // - Hanzi, base 0x60: GB2312 0xA1A1-0xAAFE less 0xA1A1 (w below
        //   0x0A00, rows 0xA1-0xAA) and 0xB0A1-0xFAFE less 0xA6A1. The first
        //   range ends at packed value 0x3BF; unpacked, that is w 0x0A00, where
        //   the split must be taken so that rows 0xA5-0xAA (kana, Greek,
        //   Cyrillic, box drawing) get their own offset back.
        if (hanzi) {
          DecodeDoubleByte(&bits, count, 0x60, 0x0A00, 0xA1A1, 0xA6A1, &bytes);
        } else {
          DecodeDoubleByte(&bits, count, 0xC0, 0x1F00, 0x8140, 0xC140, &bytes);
        }
        rawBytes.append(bytes);
        rawValue.append(
            Encodings::Decode(bytes, hanzi ? kEncodingGb : kEncodingShiftJis, converter));
        break;
      }
      default:
        return false;
    }
  }
  // Catches segments that ran past the end of the data, whose last values are not real.
  if (bits.bitsLeft() < 0) return false;
  candidate->format = kFormatQrCode;
  candidate->rawBytes = std::move(rawBytes);
  candidate->rawValue = std::move(rawValue);
  candidate->lineCount = 5;
  return true;
}

bool Decoder::Decode(const std::vector<uint8_t>& bits, int32_t dimension,
                     EncodingsConverter* converter, Candidate* candidate) {
  MatrixParser parser(bits, dimension);
  if (!parser.Parse(true)) return false;
  std::vector<uint8_t> dataBytes;
  if (!DecodeMatrixBytes(parser, &dataBytes)) {
    // The reversed format bits can match by chance in a symbol that is not mirrored, so a failed
    // correction leads to one reading in the other orientation. A symbol that was not taken for
    // mirrored gets no second try.
    if (!parser.mirrored() || !parser.Mirror() || !DecodeMatrixBytes(parser, &dataBytes)) {
      return false;
    }
  }
  return DecodedBitStreamParser::Decode(dataBytes, parser.version(), converter, candidate);
}

}  // namespace linnwader::qrcode
