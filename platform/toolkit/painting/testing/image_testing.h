// platform/toolkit/painting/testing/image_testing.h
//
// Helpers for tests that look at rendered images:
// - CompareImages(): how far two images of one size differ, channel by channel;
// - GaussianShadowReference(): a shadow of a rounded rectangle made the slow,
//   exact way (a true Gaussian kernel), against which the canvas's fast box-blur
//   shadow is checked;
// - TestOutputPath(): where a test writes an image for a person to look at:
//   the folder TOOLKIT_TEST_OUT names (ctest sets it to "out" in the test's
//   build folder), else SYS_TEST_OUT_DIR, else a folder of the run's own
//   ("toolkit-test-out-XXXXXX" in the temporary folder, kept after the run);
//   created on demand;
// - MatchesGolden(): compares an image with the committed golden PNG
//   `testdata/<name>.png` of the test's source folder (SYS_TEST_SOURCE_DIR,
//   set by the build for every test). On a mismatch or a missing golden it
//   fails with the difference and writes `<name>.actual.png` and
//   `<name>.diff.png` to the out folder; with TOOLKIT_UPDATE_GOLDENS=1 it
//   writes the image as the new golden and passes.
// - UseSystemFontConfiguration(): the test's text renders with the machine's
//   own font configuration (its folders, aliases and rules, as an embedder
//   that leaves FONTCONFIG_FILE alone has it) limited to the fonts of the
//   toolkit's packages, instead of the toolkit's own font set. Call it before
//   any text is laid out, e.g. to initialise a variable at namespace scope.
//
// Example:
//   EXPECT_TRUE(toolkit::testing::MatchesGolden(binding.renderImage(), "card", 2));
#pragma once

#include <gtest/gtest.h>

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

// Passes when no channel of any pixel differs from the golden's by more than
// `tolerance` (0..255).
::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name, int tolerance = 0);
// Where the golden of `name` is kept (SYS_TEST_SOURCE_DIR/testdata/<name>.png).
std::string GoldenPath(const std::string& name);

// Returns true, for use as an initialiser.
bool UseSystemFontConfiguration();

}  // namespace toolkit::testing
