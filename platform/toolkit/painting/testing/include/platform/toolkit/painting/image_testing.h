// platform/toolkit/painting/image_testing.h
//
// Helpers for tests that look at rendered images:
// - CompareImages(): how far two images of one size differ, channel by channel;
// - GaussianShadowReference(): a shadow of a rounded rectangle made the slow,
//   exact way (a true Gaussian kernel), against which the canvas's fast box-blur
//   shadow is checked;
// - TestOutputPath(): where a test writes an image for a person to look at:
//   the folder TOOLKIT_TEST_OUT names (ctest sets it to "out" in the test's
//   build folder), else "toolkit-test-out" in the temporary folder; created on
//   demand.
#pragma once

#include <string>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/image.h"

namespace toolkit::testing {

struct ImageDifference {
  int maxChannelDelta = 0;   // the largest difference of one channel (0..255)
  long pixelsOver = 0;       // pixels where some channel differs by more than the tolerance
  int worstX = -1, worstY = -1;
  bool sizesDiffer = false;
  std::string toString() const;
};

// Compares every pixel's alpha and its colour channels weighted by alpha.
ImageDifference CompareImages(const Image& a, const Image& b, int tolerance);

// Draws onto `target` (whose pixels are `scale` times logical pixels) the shadow
// of `shape` in `color` blurred with a Gaussian of `sigma` logical pixels,
// composited over what the image holds.
void GaussianShadowReference(Image& target, double scale, const RRect& shape, Color color, double sigma);

std::string TestOutputPath(const std::string& fileName);

}  // namespace toolkit::testing
