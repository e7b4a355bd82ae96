// platform/toolkit/painting/utf16.h
//
// UTF-16 code-unit offsets over UTF-8 text, as the text layer takes them:
// - Utf16Index: maps code-unit offsets to the UTF-8 bytes of a text and back;
//   an offset past the end is clamped to the end, one inside a surrogate pair
//   moves to the end of the pair;
// - Utf16Substring(): the code units [start, end) of a UTF-8 text, clamped the
//   same way (an empty text when end is before start);
// - Utf16Length(): the length of a UTF-8 text in code units;
// - Utf16ByteOffset(): where Utf16Index puts a code-unit offset, found by
//   walking the text only up to it.
// A byte that starts no valid UTF-8 sequence counts as one character (the
// layout shows it as U+FFFD).
//
// Example:
//   toolkit::Utf16Substring("a\U0001F600b", 2, 4);   // "b": 2 lies inside the pair
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class Utf16Index {
 public:
  explicit Utf16Index(std::string_view utf8);
  // The length in code units.
  int length() const { return int(units_.size()) - 1; }
  // The code-unit offset clamped to 0..length() and moved out of a pair.
  int clamp(int64_t offset) const;
  // The byte where the code unit at `offset` (clamped) starts.
  size_t byteOffset(int64_t offset) const;
  // The code unit at which the character holding `byte` starts.
  int codeUnitOffset(size_t byte) const;

 private:
  // units_[i]: the byte of code unit i, with a trailing entry for the end; the
  // second unit of a pair holds the byte after the pair.
  std::vector<uint32_t> units_;
  std::vector<bool> trail_;  // the second unit of a surrogate pair
  std::vector<int> unitOfByte_;
};

std::string Utf16Substring(std::string_view utf8, int64_t start, int64_t end);
// The length of a UTF-8 text in UTF-16 code units.
int Utf16Length(std::string_view utf8);
// Utf16Index(utf8).byteOffset(offset), in time and memory that grow with the
// part of the text before the offset, not with the whole text.
//
// Example:
//   toolkit::Utf16ByteOffset("a\U0001F600b", 2);   // 5: 2 lies inside the pair
size_t Utf16ByteOffset(std::string_view utf8, int64_t offset);

}  // namespace toolkit
