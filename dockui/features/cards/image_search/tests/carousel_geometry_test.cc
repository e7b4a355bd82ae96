/*
 * The tests check three plain functions against worked values: the width of a card from its
 * image's size, the scroll offset that brings a given card to the front, and the choice of badge.
 * Each expected number follows from a card height of 240, a gap of 24 between cards and a viewport
 * 1280 wide.
 */
#include "dockui/features/cards/image_search/carousel_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace dockui::features::cards::image_search {
namespace {

::orrindale::api::core_types::Image Sized(int width, int height) {
  ::orrindale::api::core_types::Image image;
  image.set_width(width);
  image.set_height(height);
  return image;
}

// Width is 240 × width / height, held between 216 and 432. So 100 x 400 gives 60 and is raised to
// 216, while 400 x 100 gives 960 and is cut to 432.
TEST(CarouselGeometryTest, CardsAre240HighAndClampedBetweenNarrowAndWide) {
  struct Case {
    int width, height;
    double expected;
  };
  const Case cases[] = {
      {100, 400, 216}, {400, 100, 432}, {300, 200, 360},
      {333, 250, 320},  // 1.332 × 240 = 319.68, rounded
      // No usable size: shown square.
      {0, 0, 240}, {640, 0, 240}, {0, 480, 240}, {-5, 10, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(cardWidth(Sized(c.width, c.height)), c.expected);
  }
  EXPECT_EQ(cardWidth(::orrindale::api::core_types::Image()), 240);
}

TEST(CarouselGeometryTest, TheFirstShownOffsetStaysWithinWhatTheListCanScroll) {
  struct Case {
    const char* name;
    int index;
    std::vector<double> widths;
    double expected;
  };
  const std::vector<double> ten(10, 360);
  // With ten cards of 360, card 3 starts at 3 × (360 + 24) = 1152. The furthest scroll is 3600 + 9
  // × 24 − 1280 + 88 = 2624, so card 9, which starts at 3456, stops there.
  const Case cases[] = {
      // 300 + 360 + 216 + 2 × 24 − 1280 + 88 = −268: nothing can scroll.
      {"short list", 2, {300, 360, 216}, 0},
      {"middle card", 3, ten, 1152},
      {"past the end, clamped to n", 12, ten, 2624},
      {"last card stops at the furthest", 9, ten, 2624},
      {"negative index", -3, ten, 0},
      {"no cards", 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstShownOffset(c.index, c.widths, 1280), c.expected);
  }
}

// One message gathers the fields from weakest to strongest, so every later step shows that the new
// field outranks those already set. An empty search part alone gives no badge.
TEST(CarouselGeometryTest, AVideoBadgeWinsOverAProductAndAProductOverARecipe) {
  ::orrindale::api::client_op::ui::ImageAnnotations annotations;
  EXPECT_EQ(badgeOf(annotations), CardBadge::kNone);
  annotations.mutable_search();
  EXPECT_EQ(badgeOf(annotations), CardBadge::kNone);
  annotations.mutable_search()->mutable_recipe();
  EXPECT_EQ(badgeOf(annotations), CardBadge::kRecipe);
  annotations.mutable_search()->mutable_product();
  EXPECT_EQ(badgeOf(annotations), CardBadge::kProduct);
  annotations.mutable_search()->mutable_video()->set_duration("3:12");
  EXPECT_EQ(badgeOf(annotations), CardBadge::kVideo);
}

}  // namespace
}  // namespace dockui::features::cards::image_search
