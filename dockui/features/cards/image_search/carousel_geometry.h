// dockui/features/cards/image_search/carousel_geometry.h
//
// The image carousel's arithmetic, which needs no loaded image:
// - cardWidth(image): 240 × the width-to-height ratio of the image's stated
//   size, clamped to [0.9, 1.8] and rounded; an image without a usable size
//   (either side 0 or unset) counts as square.
// - firstShownOffset(index, widths, screenWidth): the scroll offset that puts
//   card `index` (clamped to [0, n]) at the start of the list, but never past
//   the furthest the list can scroll and never below 0.
// - badgeOf(annotations): the badge a card shows, first match wins: a video,
//   then a product, then a recipe.
//
//   firstShownOffset(3, std::vector<double>(10, 360), 1280);   // 1152
#pragma once

#include <vector>

#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types/image.pb.h"

namespace dockui::features::cards::image_search {

inline constexpr double kCardHeight = 240;
inline constexpr double kCardSpacing = 24;
inline constexpr double kCarouselSidePadding = 44;
inline constexpr double kMinCardRatio = 0.9;
inline constexpr double kMaxCardRatio = 1.8;

// The clamped width-to-height ratio of an image's stated size.
double cardRatio(const ::orrindale::api::core_types::Image& image);

double cardWidth(const ::orrindale::api::core_types::Image& image);

double firstShownOffset(int index, const std::vector<double>& cardWidths, double screenWidth);

enum class CardBadge { kNone, kVideo, kProduct, kRecipe };

CardBadge badgeOf(const ::orrindale::api::client_op::ui::ImageAnnotations& annotations);

}  // namespace dockui::features::cards::image_search
