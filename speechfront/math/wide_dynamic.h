// speechfront/math/wide_dynamic.h
//
// The wide dynamic function: a gain g(x) over the whole unsigned 32-bit range,
// kept as one quadratic per octave. Entries 0 and 1 are g(0) and g(1); octave m
// (x from 2^(m-1) to 2^m, m = 2..32) keeps y0 = g(2^(m-1)) and the coefficients
// a1, a2 of the quadratic through its start, middle and end, at 4m - 6 onwards.
//
// Example:
//   WideDynamicTable table{};
//   if (BuildWideDynamicTable(Gain, &context, &table, arena)) {
//     int16_t gain = WideDynamicFunction(energy, table);
//   }
#pragma once

#include <cstdint>

#include "speechfront/data/speech_arena.h"

namespace speech_fendle {

inline constexpr int32_t kWideDynamicEntries = 125;

struct WideDynamicTable {
  int16_t* values = nullptr;  // 125 entries
  int32_t count = 0;          // entries available; 125 once built
};

using WideDynamicGain = int16_t (*)(uint32_t x, const void* context);

// BuildWideDynamicTable()
//
// Fills `table` for g. A table without values gets 125 zeroed entries from the
// arena; one with values must have room for 125 (count >= 125). Fails, leaving
// the table unusable, when the arena is exhausted, the given table is too small,
// or a quadratic coefficient falls outside the 16-bit range (the gain cannot be
// represented by the table).
bool BuildWideDynamicTable(WideDynamicGain gain, const void* context, WideDynamicTable* table,
                           SpeechArena& arena);

// WideDynamicFunction()
//
// The table's value at x: table entries for x <= 2, else the octave's quadratic
// at the 10-bit fraction of x within its octave (low 16 bits of the result).
int16_t WideDynamicFunction(uint32_t x, const int16_t* table);

}  // namespace speech_fendle
