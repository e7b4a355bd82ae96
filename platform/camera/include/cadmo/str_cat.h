// cadmo/str_cat.h
//
// String concatenation of the base library: integers in decimal, reals with at
// most six significant digits.
//
// Example:
//   cadmo::StrCat("SENSOR", 7, ",", 30.0f);  // "SENSOR7,30"
#pragma once

#include <absl/strings/str_cat.h>

#include <string>
#include <string_view>

namespace cadmo {

template <typename... Args>
std::string StrCat(const Args&... args) {
  return absl::StrCat(args...);
}

template <typename... Args>
void StrAppend(std::string* out, const Args&... args) {
  absl::StrAppend(out, args...);
}

inline std::string AsciiStrToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace cadmo
