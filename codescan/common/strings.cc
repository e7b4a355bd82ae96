/*
 * Splits, joins, trims and decodes byte strings, and converts numbers from and to text. The two
 * parsers let strtod or strtol find where the number ends, then accept the text only if white
 * space alone follows, and write the result only on success. 128-bit values are printed by
 * dividing twice by 10^19 and joining the decimal groups.
 */
#include "codescan/common/strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace linnwader {
namespace {

// Whether [p, end) is all ASCII white space (a NUL inside the text is not).
bool OnlyWhitespace(const char* p, const char* end) {
  for (; p != end; ++p) {
    if (kAsciiWhitespace.find(*p) == std::string_view::npos) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Divides by 10^19 with shift-and-subtract, returning the quotient.
unsigned __int128 DivMod1e19(unsigned __int128 value, uint64_t* remainder) {
  // 10^19 is the largest power of ten that fits in 64 bits, so a remainder always fits in
  // *remainder.
  const unsigned __int128 divisor = 10000000000000000000ULL;
  unsigned __int128 quotient = 0, rest = 0;
  for (int bit = 127; bit >= 0; --bit) {
    // rest is below the divisor before the shift, so afterwards it is below twice the divisor and
    // one subtraction is enough.
    rest = (rest << 1) | ((value >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= static_cast<unsigned __int128>(1) << bit;
    }
  }
  *remainder = static_cast<uint64_t>(rest);
  return quotient;
}

std::string Padded19(uint64_t v) {
  std::string digits = std::to_string(v);
  // v must be below 10^19: a 20-digit value would make the count of zeros wrap around.
  return std::string(19 - digits.size(), '0') + digits;
}

}  // namespace

std::vector<std::string> Split(std::string_view text, char c) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(c, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      break;
    }
    parts.emplace_back(text.substr(start, pos - start));
    // After a final c, start equals the size; find() then fails and substr() gives the last, empty
    // piece.
    start = pos + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string Concat(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

void ReplaceChar(std::string* text, char from, char to) {
  for (char& ch : *text) {
    if (ch == from) ch = to;
  }
}

void TrimChars(std::string* text, std::string_view set) {
  size_t end = text->find_last_not_of(set);
  if (end == std::string::npos) {
    text->clear();
    return;
  }
  // A byte outside the set is known to exist here, so the search from the front below cannot fail.
  text->erase(end + 1);
  text->erase(0, text->find_first_not_of(set));
}

std::string PercentDecode(std::string_view text) {
  // The first pass only counts output bytes for reserve(), so its escape test must stay the same
  // as in the second pass.
  size_t length = 0;
  for (size_t i = 0; i < text.size(); ++i, ++length) {
    // An escape needs both digits inside the text; otherwise the "%" is kept as an ordinary byte.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      i += 2;
    }
  }
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else if (c == '+') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool ParseDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Blanks alone convert to nothing and leave only blanks: that is 0, as strtod
  // reports it (blank-filled fixed-width fields read as zero).
  if (!OnlyWhitespace(end, text.c_str() + text.size())) return false;
  *out = v;
  return true;
}

bool ParseInt(const std::string& text, int base, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, base);
  // As for ParseDouble: a text of blanks only is 0.
  if (!OnlyWhitespace(end, text.c_str() + text.size())) return false;
  // A number outside 32 bits is not one, rather than a cut copy of it.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

std::string Uint128ToDecimal(unsigned __int128 value) {
  uint64_t r1, r2;
  unsigned __int128 high = DivMod1e19(value, &r1);
  uint64_t q = static_cast<uint64_t>(DivMod1e19(high, &r2));
  // The leading group is printed without padding and the later ones with 19 digits. For 2^64, r2
  // is 1 and r1 is 8446744073709551616, which join to 18446744073709551616.
  if (q != 0) return std::to_string(q) + Padded19(r2) + Padded19(r1);
  if (r2 != 0) return std::to_string(r2) + Padded19(r1);
  return std::to_string(r1);
}

}  // namespace linnwader
