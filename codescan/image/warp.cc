/*
 * Each destination pixel is mapped into the source in fixed point with 5 fraction bits. The upper
 * bits pick the source pixel and the lower bits pick a row of four precomputed weights, so no
 * weight is computed per pixel.
 */
#include "codescan/image/warp.h"

#include <mutex>

namespace linnwader {
namespace {

struct Weights {
  float w[4];  // top-left, top-right, bottom-left, bottom-right
};

const Weights* WeightTable() {
  static Weights table[32 * 32];
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 32; ++i) {
      const float fy = (i + 0.5f) / 32;
      for (int j = 0; j < 32; ++j) {
        // Weights are taken at the middle of a step: phase 5 stands for 5.5/32 = 0.171875. The
        // four products sum to 1 up to float rounding.
        const float fx = (j + 0.5f) / 32;
        const float fxy = fx * fy;
        table[i * 32 + j] = {{1 - fx - fy + fxy, fx - fxy, fy - fxy, fxy}};
      }
    }
  });
  return table;
}

}  // namespace

void WarpBilinear(const GrayImage& source, const PerspectiveTransform& transform,
                  GrayImage* destination) {
  const Weights* table = WeightTable();
  const float* c = transform.c;
  const int32_t w = source.width, h = source.height;
  for (int32_t y = 0; y < destination->height; ++y) {
    for (int32_t x = 0; x < destination->width; ++x) {
      const float den = c[6] * x + c[7] * y + c[8];
      // The factor 32 yields 1/32-pixel units: source x 2.15 becomes 68.8, plus 0.5 truncates to
      // 69, which is pixel 2, phase 5.
      const float s = den == 0 ? 0 : 32 / den;
      const float fx = (c[0] * x + c[1] * y + c[2]) * s + 0.5f;
      const float fy = (c[3] * x + c[4] * y + c[5]) * s + 0.5f;
      uint8_t value = 0;
      // Out-of-range (and NaN) coordinates give 0 before any conversion.
      if (fx > -2.0e9f && fx < 2.0e9f && fy > -2.0e9f && fy < 2.0e9f) {
        const int32_t X = static_cast<int32_t>(fx), Y = static_cast<int32_t>(fy);
        const int32_t ix = X >> 5, iy = Y >> 5;
        if (X < 0) {
          value = 0;
        } else if (ix < w - 1 && Y >= 0 && iy < h - 1) {
          // The guard stops one short of the last column and row because p[w + 1] reads the
          // diagonal neighbour.
          const uint8_t* p = &source.pixels[static_cast<size_t>(iy) * w + ix];
          const Weights& k = table[(Y & 31) * 32 + (X & 31)];
          value = static_cast<uint8_t>(
              static_cast<int32_t>(p[0] * k.w[0] + p[1] * k.w[1] + p[w] * k.w[2] +
                                   p[w + 1] * k.w[3] + 0.5f));
        } else if (ix < w && Y >= 0 && iy < h) {
          // The last column or row lacks a neighbour to blend with, so its pixel is copied
          // unweighted.
          value = source.pixels[static_cast<size_t>(iy) * w + ix];
        }
      }
      destination->pixels[static_cast<size_t>(y) * destination->width + x] = value;
    }
  }
}

}  // namespace linnwader
