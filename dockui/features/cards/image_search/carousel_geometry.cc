/*
 * Turns stated image sizes into card widths, and card widths into a starting scroll offset, with
 * no state between calls. The offset counts spacing after each card, so widths and spacing must
 * match what is laid out.
 */
#include "dockui/features/cards/image_search/carousel_geometry.h"

#include <algorithm>
#include <cmath>

namespace dockui::features::cards::image_search {

double cardRatio(const ::orrindale::api::core_types::Image& image) {
  // A stated size with a zero (or negative) side has no ratio: shown square.
  if (image.width() <= 0 || image.height() <= 0) return 1.0;
  // The cast avoids integer division: 1600 by 1200 gives 1.33 and a 320 wide card.
  return std::clamp(static_cast<double>(image.width()) / image.height(), kMinCardRatio, kMaxCardRatio);
}

double cardWidth(const ::orrindale::api::core_types::Image& image) { return std::round(kCardHeight * cardRatio(image)); }

double firstShownOffset(int index, const std::vector<double>& cardWidths, double screenWidth) {
  const int n = static_cast<int>(cardWidths.size());
  const int clamped = std::clamp(index, 0, n);
  double leftEdge = 0;
  double total = 0;
  for (int j = 0; j < n; ++j) {
    if (j < clamped) leftEdge += cardWidths[j] + kCardSpacing;
    total += cardWidths[j] + kCardSpacing;
  }
  // Ten cards of 360 give 3840 - 24 - 1280 + 88 = 2624, the limit for index 10. An empty list
  // gives a negative limit, which becomes 0.
  const double furthest = total - kCardSpacing - screenWidth + 2 * kCarouselSidePadding;
  return std::max(0.0, std::min(leftEdge, furthest));
}

CardBadge badgeOf(const ::orrindale::api::client_op::ui::ImageAnnotations& annotations) {
  const auto& search = annotations.search();
  if (search.has_video()) return CardBadge::kVideo;
  if (search.has_product()) return CardBadge::kProduct;
  if (search.has_recipe()) return CardBadge::kRecipe;
  return CardBadge::kNone;
}

}  // namespace dockui::features::cards::image_search
