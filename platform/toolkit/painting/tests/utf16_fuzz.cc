// Any bytes as text and any offsets: the clamped offsets land on character
// boundaries, never inside a surrogate pair, and cutting the text at any code
// unit and joining the pieces gives the text back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/toolkit/painting/utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick offsets (with room before 0 and past the end).
  int64_t a = int64_t(data[0]) - 8, b = int64_t(data[1]) - 8;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  toolkit::Utf16Index index(text);
  int n = index.length();
  if (n != toolkit::Utf16Length(text)) std::abort();
  for (int64_t o : {a, b}) {
    int c = index.clamp(o);
    if (c < 0 || c > n) std::abort();
    size_t byte = index.byteOffset(o);
    if (byte > text.size()) std::abort();
    // A clamped offset maps to a byte that maps back to it.
    if (index.codeUnitOffset(byte) != c) std::abort();
  }
  std::string joined;
  for (int cut = 0; cut <= n; ++cut) {
    std::string left = toolkit::Utf16Substring(text, 0, cut);
    std::string right = toolkit::Utf16Substring(text, cut, n);
    if (left + right != text) std::abort();
  }
  std::string piece = toolkit::Utf16Substring(text, a, b);
  if (piece.size() > text.size() || text.find(piece) == std::string_view::npos) std::abort();
  return 0;
}
