/*
 * Shows rating bars under a theme and reads the result back from the built tree: icons as glyph
 * letters with keys, text by its content, and accessibility nodes as one printed string. A test
 * calls showThemed() first and the readers after it, because stars() and semantics() look at
 * whatever is on screen when they run. Rounding is covered twice, once for how a rating becomes
 * stars and once for how it becomes shown and spoken numbers.
 */
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {
namespace {

using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

class RatingBarTest : public toolkit::testing::WidgetTest {
 protected:
  // Puts the child under an InheritedTheme, where the star colour comes from, with the light theme
  // unless a test passes another. A second call in one test takes the place of the first.
  void showThemed(toolkit::ComponentRef child, const TLTheme& theme = TLTheme(lightThemeMode())) {
    show(Make<InheritedTheme>(theme, Make<toolkit::Center>(std::move(child))));
  }

  // Each star as its glyph letter (F full, H half, E empty) and key.
  std::vector<std::string> stars() const {
    std::vector<std::string> out;
    // The letters follow the order in which the icons are found, and the tests compare whole
    // lists, so a star in the wrong place fails as well as a wrong one.
    for (toolkit::Element* element : find(ByType<toolkit::Icon>())) {
      const auto& icon = static_cast<const toolkit::Icon&>(element->component());
      const int glyph = icon.args().icon.codePoint;
      // Any glyph other than the full or half star reads as "E", so the key beside the letter is
      // what tells the cases apart further.
      std::string letter = glyph == RatingBar::kFullStar ? "F" : glyph == RatingBar::kHalfStar ? "H" : "E";
      out.push_back(letter + " " + icon.key()->toString());
    }
    return out;
  }

  // Prints the whole accessibility tree, so comparing it for equality also proves that no star or
  // text adds a node of its own.
  std::string semantics() { return toolkit::BuildSemanticsTree(binding_.renderView()).toString(); }
};

TEST_F(RatingBarTest, RatingsGiveTheirStarsAndKeys) {
  auto full = [](int i) { return "F [<'star_full_" + std::to_string(i) + "'>]"; };
  auto half = [](int i) { return "H [<'star_half_" + std::to_string(i) + "'>]"; };
  // Empty stars are keyed with the half star's prefix, so only the glyph letter separates this
  // from half().
  auto empty = [](int i) { return "E [<'star_half_" + std::to_string(i) + "'>]"; };
  struct Case {
    double rating;
    std::vector<std::string> stars;
  };
  // The pairs sit on both sides of each limit: 4.7 leaves a remainder of 70 hundredths and keeps
  // its half star, 4.75 leaves 75 and fills it, and 4.3 leaves 30 and stays empty. Ratings outside
  // 0 to 5 act as the nearer end, and NaN as 0.
  const std::vector<Case> cases = {
      {4.5, {full(0), full(1), full(2), full(3), half(4)}},
      {4.75, {full(0), full(1), full(2), full(3), full(4)}},
      {4.8, {full(0), full(1), full(2), full(3), full(4)}},
      {4.7, {full(0), full(1), full(2), full(3), half(4)}},
      {4.3, {full(0), full(1), full(2), full(3), empty(4)}},
      // 100 × 4.31 − 400 is just below 31 in double precision.
      {4.31, {full(0), full(1), full(2), full(3), empty(4)}},
      {7, {full(0), full(1), full(2), full(3), full(4)}},
      {0, {empty(0), empty(1), empty(2), empty(3), empty(4)}},
      {-2, {empty(0), empty(1), empty(2), empty(3), empty(4)}},
      // Server values at the extremes of a double.
      {std::numeric_limits<double>::quiet_NaN(), {empty(0), empty(1), empty(2), empty(3), empty(4)}},
      {std::numeric_limits<double>::infinity(), {full(0), full(1), full(2), full(3), full(4)}},
      {-std::numeric_limits<double>::infinity(), {empty(0), empty(1), empty(2), empty(3), empty(4)}},
      {std::numeric_limits<double>::max(), {full(0), full(1), full(2), full(3), full(4)}},
      {std::numeric_limits<double>::lowest(), {empty(0), empty(1), empty(2), empty(3), empty(4)}},
  };
  for (const Case& c : cases) {
    showThemed(Make<RatingBar>(c.rating));
    EXPECT_EQ(stars(), c.stars) << c.rating;
  }
}

TEST_F(RatingBarTest, StarsTakeTheThemeColourUnlessGivenOne) {
  // Looks the icon up at each call, so it reports the colour of the bar shown last.
  auto colourOfFirstStar = [&] {
    return static_cast<const toolkit::Icon&>(find(ByType<toolkit::Icon>()).front()->component()).args().color;
  };
  showThemed(Make<RatingBar>(3.0), TLTheme(lightThemeMode()));
  EXPECT_EQ(colourOfFirstStar(), toolkit::Color(0xFFFBBC04));
  showThemed(Make<RatingBar>(3.0), TLTheme(darkThemeMode()));
  EXPECT_EQ(colourOfFirstStar(), toolkit::Color(0xFFFCC934));
  // The theme here is the light one again, whose own star colour was checked above, so the result
  // shows that the given colour wins over it.
  showThemed(Make<RatingBar>(3.0, RatingBar::Args{.filledStarColor = toolkit::Color(0xFF112233), .iconSize = 20}));
  EXPECT_EQ(colourOfFirstStar(), toolkit::Color(0xFF112233));
  EXPECT_EQ(globalRect(*find(ByType<toolkit::Icon>()).front()).width(), 20);
}

TEST_F(RatingBarTest, TheBarIsOneNodeLabelledWithTwoDecimals) {
  showThemed(Make<RatingBar>(4.5));
  EXPECT_EQ(semantics(), "node\n  node label: \"Average rating 4.50.\"\n");
}

TEST_F(RatingBarTest, LabeledBarShowsOneDecimalTheStarsAndTheCount) {
  showThemed(Make<LabeledRatingBar>(LabeledRatingBar::Args{.rating = 4.26, .label = "1,024", .iconSize = 20}));
  EXPECT_EQ(find(ByText("4.3")).size(), 1u);
  EXPECT_EQ(find(ByText("(1,024)")).size(), 1u);
  EXPECT_EQ(find(ByType<RatingBar>()).size(), 1u);
  // The spoken text keeps two decimals (4.26) while the visible number has one (4.3).
  EXPECT_EQ(semantics(), "node\n  node label: \"Average rating 4.26 with 1,024 reviews.\"\n");
  // The number, then the stars, then the label, with the spacing between.
  EXPECT_NEAR(globalRect(ByText("4.3")).right + 8, globalRect(ByType<RatingBar>()).left, 0.01);
  // The 8 is the default spacing, since the arguments leave it out.
  EXPECT_NEAR(globalRect(ByType<RatingBar>()).right + 8, globalRect(ByText("(1,024)")).left, 0.01);
}

// A half is rounded up, on the value as stored: 4.25 and 4.125 are exact
// halves, 4.35 is stored just below its half.
TEST_F(RatingBarTest, TheNumbersRoundAHalfUp) {
  // In 4.25 and 4.125 the tie goes up, where rounding to even would give 4.2 and 4.12. 9.995 is
  // stored just below its half, so it is spoken as 9.99 yet shown as 10.0; the row also shows that
  // the numbers, unlike the stars, are not limited to 5.
  const struct {
    double rating;
    const char* shown;
    const char* spoken;
  } cases[] = {{4.25, "4.3", "4.25"}, {4.125, "4.1", "4.13"}, {4.35, "4.3", "4.35"}, {4.95, "5.0", "4.95"},
               {9.995, "10.0", "9.99"}, {0.05, "0.1", "0.05"}, {4.0, "4.0", "4.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rating);
    showThemed(Make<LabeledRatingBar>(LabeledRatingBar::Args{.rating = c.rating}));
    EXPECT_EQ(find(ByText(c.shown)).size(), 1u);
    EXPECT_EQ(semantics(), std::string("node\n  node label: \"Average rating ") + c.spoken + ".\"\n");
  }
}

// An empty label drops the whole "(<label>)" part and selects the shorter spoken text.
TEST_F(RatingBarTest, LabeledBarWithoutLabelHasNoParenthesesAndTheShortText) {
  showThemed(Make<LabeledRatingBar>(LabeledRatingBar::Args{.rating = 3}));
  EXPECT_TRUE(find(ByText("()")).empty());
  EXPECT_EQ(semantics(), "node\n  node label: \"Average rating 3.00.\"\n");
}

}  // namespace
}  // namespace dockui::presenter
