/*
 * Converts between UTF-16 code-unit offsets and byte positions in UTF-8 text. SequenceAt() is the
 * one decoder behind the index and the walking functions, so they agree on where characters begin
 * and how malformed bytes count. Utf16Index makes one pass and then answers from its tables, while
 * Utf16ByteOffset() and Utf16Length() walk the text on each call.
 */
#include "platform/toolkit/painting/utf16.h"

#include <algorithm>

namespace toolkit {

namespace {

// The length of the UTF-8 sequence that starts at `i`, and whether it encodes
// a character outside the basic plane (two UTF-16 code units). A byte that
// starts no valid sequence counts as one character of one byte.
struct Sequence {
  size_t bytes = 1;
  bool pair = false;
};

Sequence SequenceAt(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A sequence cut short by the end of the text counts as one byte, which keeps the reads below
  // inside the text.
  if (n == 0 || i + n > s.size()) return {};
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {};
  }
  return {n, n == 4};
}

}  // namespace

Utf16Index::Utf16Index(std::string_view s) : unitOfByte_(s.size() + 1, 0) {
  size_t i = 0;
  while (i < s.size()) {
    Sequence seq = SequenceAt(s, i);
    int unit = int(units_.size());
    for (size_t k = 0; k < seq.bytes; ++k) unitOfByte_[i + k] = unit;
    units_.push_back(uint32_t(i));
    trail_.push_back(false);
    if (seq.pair) {
      // For "a", U+1F600, "b" the table becomes 0, 1, 5, 5, 6: unit 2, the pair's second half,
      // already points past the pair.
      units_.push_back(uint32_t(i + seq.bytes));
      trail_.push_back(true);
    }
    i += seq.bytes;
  }
  unitOfByte_[s.size()] = int(units_.size());
  units_.push_back(uint32_t(s.size()));
  trail_.push_back(false);
}

int Utf16Index::clamp(int64_t offset) const {
  int64_t n = length();
  int64_t o = std::clamp<int64_t>(offset, 0, n);
  if (o < n && trail_[size_t(o)]) ++o;
  return int(o);
}

size_t Utf16Index::byteOffset(int64_t offset) const { return units_[size_t(clamp(offset))]; }

int Utf16Index::codeUnitOffset(size_t byte) const { return unitOfByte_[std::min(byte, unitOfByte_.size() - 1)]; }

std::string Utf16Substring(std::string_view utf8, int64_t start, int64_t end) {
  Utf16Index index(utf8);
  size_t from = index.byteOffset(start);
  size_t to = index.byteOffset(end);
  if (to <= from) return {};
  return std::string(utf8.substr(from, to - from));
}

size_t Utf16ByteOffset(std::string_view utf8, int64_t offset) {
  size_t byte = 0;
  // A pair advances `unit` by 2, so an offset inside it stops after the pair; a negative offset
  // gives byte 0.
  for (int64_t unit = 0; unit < offset && byte < utf8.size();) {
    const Sequence seq = SequenceAt(utf8, byte);
    unit += seq.pair ? 2 : 1;
    byte += seq.bytes;
  }
  return byte;
}

int Utf16Length(std::string_view utf8) {
  int n = 0;
  for (size_t i = 0; i < utf8.size();) {
    Sequence seq = SequenceAt(utf8, i);
    n += seq.pair ? 2 : 1;
    i += seq.bytes;
  }
  return n;
}

}  // namespace toolkit
