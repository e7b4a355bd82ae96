/*
 * Samples a gain at the start, middle and end of each octave, stores the quadratic through those
 * points, and later evaluates it in integer arithmetic. Builder and lookup share the index 4m - 6,
 * so they must change together.
 */
#include "speechfront/math/wide_dynamic.h"

#include <cstring>

namespace speech_fendle {

bool BuildWideDynamicTable(WideDynamicGain gain, const void* context, WideDynamicTable* table,
                           SpeechArena& arena) {
  if (table->values == nullptr) {
    table->values = static_cast<int16_t*>(
        arena.Allocate(16, kWideDynamicEntries * sizeof(int16_t), true));
    if (table->values == nullptr) return false;
  } else if (table->count < kWideDynamicEntries) {
    return false;
  } else {
    // The fourth entry of each group of four is always 0.
    std::memset(table->values, 0, kWideDynamicEntries * sizeof(int16_t));
  }
  int16_t* t = table->values;
  t[0] = gain(0, context);
  t[1] = gain(1, context);
  for (int m = 2; m <= 32; ++m) {
    const uint32_t x0 = uint32_t{1} << (m - 1);
    const uint32_t x1 = x0 + x0 / 2;
    // For m = 32, 2 * x0 would wrap to 0, so the largest 32-bit value stands for the octave's end.
    const uint32_t x2 = m == 32 ? 0xFFFFFFFFu : 2 * x0;
    const int32_t y0 = gain(x0, context);
    const int32_t y1 = gain(x1, context);
    const int32_t y2 = gain(x2, context);
    const int32_t a1 = 4 * y1 - 3 * y0 - y2;
    const int32_t a2 = y2 - y0 - a1;
    if (a1 < INT16_MIN || a1 > INT16_MAX || a2 < INT16_MIN || a2 > INT16_MAX) return false;
    t[4 * m - 6] = static_cast<int16_t>(y0);
    t[4 * m - 5] = static_cast<int16_t>(a1);
    t[4 * m - 4] = static_cast<int16_t>(a2);
  }
  table->count = kWideDynamicEntries;
  return true;
}

int16_t WideDynamicFunction(uint32_t x, const int16_t* table) {
  if (x <= 2) return table[x];
  const int m = 32 - __builtin_clz(x);  // significant bits, 2..32
  const int base = 4 * m - 6;
  // Drops the leading bit and keeps the next ten: x = 24 has m = 5, and 24 << 6 = 1536 leaves f =
  // 512, halfway.
  const int32_t f =
      static_cast<int32_t>((m < 11 ? x << (11 - m) : x >> (m - 11)) & 0x3FF);
  const int32_t y0 = static_cast<uint16_t>(table[base]);
  const int32_t a1 = table[base + 1];
  const int32_t a2 = table[base + 2];
  // Both coefficients are brought to Q5 and multiplied by the Q10 fraction, giving Q15, and 0x4000
  // rounds. With y0 = 16, a1 = 6, a2 = 0 and f = 512: (98304 + 16384) >> 15 = 3, result 19.
  const int32_t result = y0 + ((f * (((a2 * f) >> 5) + a1 * 32) + 0x4000) >> 15);
  return static_cast<int16_t>(static_cast<uint16_t>(result));
}

}  // namespace speech_fendle
