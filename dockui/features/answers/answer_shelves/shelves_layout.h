// The measures of the shelves page: the heights of the answer and the
// shelves on a screen, and how far the background is blurred and dimmed at a
// scroll offset.
#pragma once

#include <optional>
#include <vector>

namespace dockui::features::answers::answer_shelves {

// The blur of the background at full progress (a blur radius of 30).
inline constexpr double kShelvesBlurSigma = 17.8205;
// Black at 40 %, over the blurred background at the blur's progress.
inline constexpr unsigned kShelvesDimColor = 0x66000000;
// The answer box's move between its shown and its hidden height.
inline constexpr int kMainAnswerResizeMillis = 750;

struct ShelvesLayout {
  double screenHeight = 0;
  std::optional<double> mainAnswerMinHeight;
  std::optional<double> mainAnswerMaxHeight;

  // A shelf's default height: 0.73 of the screen.
  double defaultShelfHeight() const { return 0.73 * screenHeight; }
  // The answer's height while the shelves show, and while they are hidden.
  double mainAnswerShownHeight() const { return mainAnswerMinHeight.value_or(defaultShelfHeight()); }
  double mainAnswerHiddenHeight() const { return mainAnswerMaxHeight.value_or(screenHeight); }
  // How far the answer scrolls before the background is fully blurred.
  double mainAnswerScrollingHeight(bool hidden) const;
  // The blur and dim progress at `offset`: 0 to 1 in steps of 0.1.
  double blurProgress(double offset, bool hidden) const;
  double blurSigma(double offset, bool hidden) const { return kShelvesBlurSigma * blurProgress(offset, hidden); }
  // The largest height of each of `count` shelves: the default shelf height,
  // the screen for the last one.
  std::vector<double> shelfMaxHeights(int count) const;
};

}  // namespace dockui::features::answers::answer_shelves
