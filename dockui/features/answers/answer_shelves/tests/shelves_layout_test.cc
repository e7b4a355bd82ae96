/*
 * Checks the page's measures against values worked out by hand, with the optional answer heights
 * both absent and given.
 */
#include "dockui/features/answers/answer_shelves/shelves_layout.h"

#include <gtest/gtest.h>

namespace dockui::features::answers::answer_shelves {
namespace {

TEST(ShelvesLayout, ThreeShelvesOnAnEightHundredScreen) {
  // With no answer heights given the defaults apply: 0.73 of 800 is 584 for the shown answer, and
  // the hidden one takes the full 800.
  const ShelvesLayout layout{800, std::nullopt, std::nullopt};
  EXPECT_EQ(layout.shelfMaxHeights(3), (std::vector<double>{584, 584, 800}));
  EXPECT_EQ(layout.shelfMaxHeights(1), (std::vector<double>{800}));
  EXPECT_TRUE(layout.shelfMaxHeights(0).empty());
  EXPECT_DOUBLE_EQ(layout.mainAnswerShownHeight(), 584);
  EXPECT_DOUBLE_EQ(layout.mainAnswerHiddenHeight(), 800);
}

TEST(ShelvesLayout, BlurProgressMovesInTenthsUntilFullAtTheAnswersScrollingHeight) {
  // While shown, the span is 300 less 80, or 220, so a tenth takes 22 pixels and 21.9 still gives
  // 0. While hidden it is 1200 less 80, or 1120, with its half at 560.
  const ShelvesLayout shown{800, 300, 1200};
  const struct {
    double offset;
    bool hidden;
    double progress;
  } rows[] = {
      {0, false, 0},     {21.9, false, 0},  {22, false, 0.1},  {109.9, false, 0.4}, {110, false, 0.5},
      {219, false, 0.9}, {220, false, 1.0}, {5000, false, 1.0}, {-30, false, 0},
      // Hidden: the larger of the hidden height and the screen, less a tenth of the screen.
      {560, true, 0.5},  {1120, true, 1.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.offset << (row.hidden ? " hidden" : " shown"));
    EXPECT_DOUBLE_EQ(shown.blurProgress(row.offset, row.hidden), row.progress);
  }
  EXPECT_DOUBLE_EQ(shown.blurSigma(220, false), 17.8205);
  EXPECT_DOUBLE_EQ(shown.blurSigma(110, false), 17.8205 * 0.5);
  // A hidden answer shorter than the screen counts as one screen.
  const ShelvesLayout shortAnswer{800, 300, 400};
  // The hidden height of 400 is raised to 800, which makes the span 720 and puts 360 halfway.
  EXPECT_DOUBLE_EQ(shortAnswer.blurProgress(360, true), 0.5);
}

}  // namespace
}  // namespace dockui::features::answers::answer_shelves
