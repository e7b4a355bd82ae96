// codescan/image/warp.h
//
// WarpBilinear: fills a grey destination image by sampling a grey source image
// through a transform from destination to source pixel coordinates, with
// bilinear interpolation at 1/32-pixel steps. The weight table is built once
// per process and shared read-only.
#pragma once

#include <cstdint>
#include <vector>

#include "codescan/image/perspective.h"

namespace linnwader {

// An 8-bit image with row stride equal to its width.
struct GrayImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Writes every pixel of `destination` (already sized); pixels that map outside
// the source are 0.
void WarpBilinear(const GrayImage& source, const PerspectiveTransform& transform,
                  GrayImage* destination);

}  // namespace linnwader
