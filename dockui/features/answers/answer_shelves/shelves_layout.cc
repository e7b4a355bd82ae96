/*
 * Computes the background's blur progress and the height limits of the shelves from the screen
 * height and the optional answer heights.
 */
#include "dockui/features/answers/answer_shelves/shelves_layout.h"

#include <algorithm>
#include <cmath>

namespace dockui::features::answers::answer_shelves {

double ShelvesLayout::mainAnswerScrollingHeight(bool hidden) const {
  // Without the maximum, a short hidden answer would reach full blur too early, although its area
  // still fills a screen.
  return hidden ? std::max(mainAnswerHiddenHeight(), screenHeight) : mainAnswerShownHeight();
}

double ShelvesLayout::blurProgress(double offset, bool hidden) const {
  const double span = mainAnswerScrollingHeight(hidden) - 0.1 * screenHeight;
  // Tested before the span, so an offset of 0 gives no blur even when the screen height is 0.
  if (!std::isfinite(offset) || offset <= 0) return 0;
  if (span <= 0) return 1;
  const double progress = std::clamp(offset / span, 0.0, 1.0);
  // Whole tenths, with a little room for the rounding of the division.
  return std::floor(progress * 10 + 1e-9) / 10;
}

std::vector<double> ShelvesLayout::shelfMaxHeights(int count) const {
  std::vector<double> heights;
  for (int i = 0; i < count; ++i) heights.push_back(i + 1 == count ? screenHeight : defaultShelfHeight());
  return heights;
}

}  // namespace dockui::features::answers::answer_shelves
