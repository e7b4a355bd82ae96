#include "codescan/pdf417/pdf417_tables.h"

#include <algorithm>
#include <array>

namespace linnwader::pdf417 {

std::span<const SymbolEntry> SymbolTable() {
  // A function-local static is initialised exactly once, even when several
  // recognitions start together.
  static const std::array<SymbolEntry, kSymbolCount> table = [] {
    std::array<SymbolEntry, kSymbolCount> t{};
    for (int32_t i = 0; i < kSymbolCount; ++i) {
      t[i] = {kCodewordPatterns[i].pattern, static_cast<uint16_t>(i + 1)};
    }
    std::sort(t.begin(), t.end(),
              [](const SymbolEntry& a, const SymbolEntry& b) { return a.pattern < b.pattern; });
    return t;
  }();
  return table;
}

}  // namespace linnwader::pdf417
