// speechfront/math/window.h
//
// The Q12 analysis window (4096 = 1.0) of the front end: a Hann window sampled at
// half-integer positions, applied plainly or together with pre-emphasis.
//
// Example:
//   int16_t window[400];
//   PopulateWindow(400, window);          // window[0] = 0, window[199] = 4096
//   ApplyWindow(frame, window, 400, out); // out[i] = (frame[i] * window[i]) >> 12
#pragma once

#include <cstdint>

namespace speech_fendle {

// window[i] = floor(4096 x (0.5 - 0.5 cos(2 pi (i + 0.5) / n)) + 0.5), in single
// precision. Writes nothing for n <= 0.
void PopulateWindow(int32_t n, int16_t* window);

// out[i] = (x[i] x window[i]) >> 12 (arithmetic shift).
void ApplyWindow(const int16_t* x, const int16_t* window, int32_t n, int16_t* out);

// Pre-emphasis y[i] = x[i] - p x[i-1] folded into the window; both coefficients in
// Q12, every division by 4096 rounding toward zero. With n < 2 only out[0] is
// written.
void ApplyPreemphasisWindow(const int16_t* x, const int16_t* window, int32_t n,
                            int16_t preemphasis, int16_t one_minus_preemphasis, int16_t* out);

}  // namespace speech_fendle
