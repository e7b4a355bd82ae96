// Run-length rows into the linear readers, in both directions. The first
// bytes set the options (including out-of-range minimums); the next picks the
// row: random runs, or a Code 128 or EAN-13 symbol built from the tables and
// then changed at positions the remaining bytes name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codescan/oned/oned_reader.h"
#include "codescan/oned/oned_tables.h"

namespace {

using linnwader::ImageRow;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  // Past the end this gives 0 rather than failing, so the builders below always finish a whole
  // symbol, however short the input.
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Division truncates toward zero, so bytes 0 to 7 and 249 to 255 all give 0.
  int32_t Small() { return static_cast<int8_t>(Byte()) / 8; }  // -16..15

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void Append(std::vector<int32_t>* runs, const int32_t* modules, int n, int32_t scale) {
  for (int k = 0; k < n; ++k) runs->push_back(modules[k] * scale);
}

// Quiet zone, bars and spaces (a bar first), quiet zone.
std::vector<int32_t> Code128(Input* in, int32_t scale) {
  using linnwader::oned::kCode128Patterns;
  std::vector<int32_t> runs = {10 * scale};
  // One of the three start patterns, 103 to 105. Its value opens the checksum unweighted, and each
  // data value is then weighted by its position from 1: start 104 with values 33 and 34 gives 104
  // + 33 + 68 = 205, and 205 % 103 = 102.
  const int32_t start = 103 + in->Byte() % 3;
  Append(&runs, kCode128Patterns[start], 6, scale);
  int32_t checksum = start;
  const int count = 1 + in->Byte() % 12;
  for (int k = 1; k <= count; ++k) {
    const int32_t value = in->Byte() % 103;
    checksum += value * k;
    Append(&runs, kCode128Patterns[value], 6, scale);
  }
  Append(&runs, kCode128Patterns[checksum % 103], 6, scale);
  Append(&runs, kCode128Patterns[106], 6, scale);
  // The table holds six widths per pattern, while the stop has a seventh element, this closing
  // bar. It also keeps light runs at even indexes, the last quiet zone included.
  runs.push_back(2 * scale);
  runs.push_back(10 * scale);
  return runs;
}

std::vector<int32_t> Ean13(Input* in, int32_t scale) {
  using namespace linnwader::oned;
  std::vector<int32_t> runs = {10 * scale};
  Append(&runs, kEanGuard, 3, scale);
  const int32_t parity = kEan13FirstDigitParity[in->Byte() % 10];
  for (int k = 0; k < 6; ++k) {
    // The parity's highest of six bits belongs to the first left digit; a set bit moves to the
    // second ten patterns of the table.
    const int32_t digit = in->Byte() % 10 + ((parity >> (5 - k)) & 1 ? 10 : 0);
    Append(&runs, kEanDigitPatterns[digit], 4, scale);
  }
  Append(&runs, kEanMiddleGuard, 5, scale);
  // The last digit also comes from the input, so the check digit matches only by chance.
  for (int k = 0; k < 6; ++k) Append(&runs, kEanDigitPatterns[in->Byte() % 10], 4, scale);
  Append(&runs, kEanGuard, 3, scale);
  runs.push_back(10 * scale);
  return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  linnwader::RecognitionOptions options;
  const uint8_t formats = in.Byte();
  // An odd byte selects 0; an even one can set several bits, as 4 gives 0x24.
  options.barcodeFormats = formats & 1 ? 0 : (formats << 3 | formats) & 0x6EF;
  linnwader::OnedRecognitionOptions& o = options.onedRecognitionOptions;
  o.code128MinCodeLength = in.Small();
  o.code39MinCodeLength = in.Small();
  o.code93MinCodeLength = in.Small();
  o.itfMinCodeLength = in.Small();
  o.codabarMinCodeLength = in.Small();
  const uint8_t flags = in.Byte();
  o.code39UseCheckDigit = flags & 1;
  o.code39UseExtendedMode = flags & 2;

  const uint8_t mode = in.Byte();
  // Mode 45 means Code 128 (45 % 4 = 1), scale 4 (1 + 11 % 4) and, by bit 32, a dropped last run.
  const int32_t scale = 1 + mode / 4 % 4;
  std::vector<int32_t> runs;
  if (mode % 4 == 1) {
    runs = Code128(&in, scale);
  } else if (mode % 4 == 2) {
    runs = Ean13(&in, scale);
  } else {
    while (!in.empty() && runs.size() < 400) runs.push_back(in.Byte() % 16);
  }
  // Changes: run index and new width (0 included).
  while (!in.empty() && !runs.empty()) {
    // A single byte reaches only the first 256 runs.
    const size_t at = in.Byte() % runs.size();
    runs[at] = in.Byte() % 24;
  }
  if (mode & 16 && !runs.empty()) runs.front() = 0;
  if (mode & 32 && !runs.empty()) runs.pop_back();

  ImageRow row;
  row.index = static_cast<int32_t>(mode);
  int32_t x = 0;
  for (int32_t r : runs) {
    row.runs.push_back(r);
    // Starts are running sums: widths 10, 2, 1 start at 0, 10, 12.
    row.starts.push_back(x);
    x += r;
  }
  linnwader::Candidates found;
  linnwader::OnedReader::DecodeRow(row, options, &found);
  ImageRow reversed;
  row.ReverseInto(&reversed);
  linnwader::OnedReader::DecodeRow(reversed, options, &found);
  return 0;
}
