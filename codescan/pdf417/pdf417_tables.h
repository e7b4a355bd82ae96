// codescan/pdf417/pdf417_tables.h
//
// The PDF417 symbol characters:
//  - kCodewordPatterns: the 2787 bar-space patterns of clusters 0, 3 and 6,
//    codewords 0 ... 928 each, in that order (generated at build time from the
//    symbology's data file);
//  - SymbolTable(): the same patterns sorted ascending, each with the value
//    929 * clusterIndex + codeword + 1 (clusterIndex 0, 1, 2 for clusters 0,
//    3, 6), built once per process and shared read-only.
//
// Example:
//   kCodewordPatterns[0].pattern;   // 0b11101010111000000 (cluster 0, codeword 0)
//   kCodewordPatterns[0].widths;    // 31111136: bar 3, space 1, ..., space 6
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace linnwader::pdf417 {

inline constexpr int32_t kSymbolCount = 2787;
inline constexpr int32_t kCodewordsPerCluster = 929;

struct CodewordPattern {
  uint32_t pattern;  // 17 modules, the leftmost in bit 16, bars 1
  uint32_t widths;   // 8 element widths in modules as decimal digits, bar first
};

extern const CodewordPattern kCodewordPatterns[kSymbolCount];

struct SymbolEntry {
  uint32_t pattern;
  uint16_t value;
};

// Sorted by pattern, built on first use; thread-safe.
std::span<const SymbolEntry> SymbolTable();
// A fresh sorted copy, as SymbolTable() builds it once.
std::vector<SymbolEntry> SortSymbols();

// Element k (0 ... 7, bar first) of a packed `widths` value, in modules.
inline int32_t ElementWidth(uint32_t widths, int k) {
  static constexpr uint32_t kPowers[8] = {10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
  return static_cast<int32_t>(widths / kPowers[k] % 10);
}

}  // namespace linnwader::pdf417
