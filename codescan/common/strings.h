// codescan/common/strings.h
//
// Byte-string helpers of the value parsers.
//
// Example:
//   linnwader::Split("a,b,", ',');        // {"a", "b", ""}
//   linnwader::PercentDecode("%41+b");    // "A b"
//   linnwader::Uint128ToDecimal(static_cast<unsigned __int128>(1) << 64);
//                                         // "18446744073709551616"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linnwader {

// The bytes that count as white space: space, tab, line feed, vertical tab,
// form feed, carriage return.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\v\f\r";

// The pieces between occurrences of c, keeping empty ones (also after a final
// c); an empty text gives no pieces.
std::vector<std::string> Split(std::string_view text, char c);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
std::string Concat(std::string_view a, std::string_view b);
void ReplaceChar(std::string* text, char from, char to);
// Removes every byte of `set` from the end, then from the start.
void TrimChars(std::string* text, std::string_view set);
// "%" and two hexadecimal digits become that byte, "+" a space.
std::string PercentDecode(std::string_view text);
// strtod / strtol; succeed only on a non-empty text with nothing but ASCII
// whitespace after the number.
bool ParseDouble(const std::string& text, double* out);
bool ParseInt(const std::string& text, int base, int32_t* out);
std::string Uint128ToDecimal(unsigned __int128 value);

}  // namespace linnwader
