/*
 * Fills a Q12 window and multiplies frames by it, either directly or after pre-emphasis, keeping
 * products in 32 bits before scaling back.
 */
#include "speechfront/math/window.h"

#include <cmath>

namespace speech_fendle {

void PopulateWindow(int32_t n, int16_t* window) {
  if (n <= 0) return;
  const float a = 6.2831855f / static_cast<float>(n);
  for (int32_t i = 0; i < n; ++i) {
    float value = 4096.0f * (0.5f - 0.5f * std::cos(a * (static_cast<float>(i) + 0.5f)));
    window[i] = static_cast<int16_t>(std::floor(value + 0.5f));
  }
}

void ApplyWindow(const int16_t* x, const int16_t* window, int32_t n, int16_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<int16_t>((static_cast<int32_t>(x[i]) * window[i]) >> 12);
  }
}

void ApplyPreemphasisWindow(const int16_t* x, const int16_t* window, int32_t n,
                            int16_t preemphasis, int16_t one_minus_preemphasis, int16_t* out) {
  if (n <= 0) return;
  // The first sample has no predecessor and serves as its own, so x - p x becomes x times 1 - p.
  int32_t first = (static_cast<int32_t>(x[0]) * one_minus_preemphasis) / 4096;
  out[0] = static_cast<int16_t>((window[0] * first) / 4096);
  for (int32_t i = 1; i < n; ++i) {
    // Reads x[i - 1] after out[i - 1] has been written, so filtering in place would feed results
    // back into the input.
    int32_t y = (static_cast<int32_t>(x[i]) * 4096 - preemphasis * static_cast<int32_t>(x[i - 1])) /
                4096;
    out[i] = static_cast<int16_t>((window[i] * y) / 4096);
  }
}

}  // namespace speech_fendle
