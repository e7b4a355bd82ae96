#include "codescan/pdf417/pdf417_tables.h"

#include <algorithm>

namespace linnwader::pdf417 {

std::vector<SymbolEntry> SortSymbols() {
  std::vector<SymbolEntry> table(kSymbolCount);
  for (int32_t i = 0; i < kSymbolCount; ++i) {
    table[i] = {kCodewordPatterns[i].pattern, static_cast<uint16_t>(i + 1)};
  }
  std::sort(table.begin(), table.end(),
            [](const SymbolEntry& a, const SymbolEntry& b) { return a.pattern < b.pattern; });
  return table;
}

std::span<const SymbolEntry> SymbolTable() {
  // A function-local static is initialised exactly once, even when several
  // recognitions start together.
  static const std::vector<SymbolEntry> table = SortSymbols();
  return table;
}

}  // namespace linnwader::pdf417
