/*
 * Turns type names and numbers into short text and collects dump lines in one growing string.
 */
#include "platform/toolkit/foundation/diagnostics.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace toolkit {

std::string ShortTypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it has to be released with free, not
  // delete.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && demangled ? demangled.get() : type.name();
  // 23 is the length of the searched text. It must go before the loop below, which would take its
  // space and parenthesis for the start of a new name.
  for (size_t at; (at = full.find("(anonymous namespace)::")) != std::string::npos;) full.erase(at, 23);
  // Drop every "ns::" prefix, also inside template arguments.
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    char c = full[i];
    if (c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
      // `start` marks where the current name began in `out`. For "a::B<c::D>", "a" is dropped at
      // the first "::", "<" moves start to 2, then "c" is dropped, giving "B<D>".
      out.erase(start);
      ++i;
      continue;
    }
    out.push_back(c);
    if (c == '<' || c == ',' || c == ' ' || c == '(') start = out.size();
  }
  return out;
}

std::string FormatDouble(double value) {
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (std::isnan(value)) return "NaN";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  std::string text = buffer;
  // An exponent counts as well as a point: 1000000 prints as "1e+06" and must not become
  // "1e+06.0".
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void TreeDumper::line(int depth, const std::string& name, const std::vector<std::string>& properties) {
  text_.append(static_cast<size_t>(depth) * 2, ' ');
  text_ += name;
  for (const auto& p : properties) {
    text_ += ' ';
    text_ += p;
  }
  text_ += '\n';
}

}  // namespace toolkit
