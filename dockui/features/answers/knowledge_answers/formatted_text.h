// dockui/features/answers/knowledge_answers/formatted_text.h
//
// FormattedText: a short text as large as it can be. Of the candidate sizes
// (smallest first; only their size, weight and line height are taken, over the
// base style) it shows the largest with which the text needs no more lines than
// at the smallest. With a knowledge answer's hidden-shelves notifier it shrinks
// to the smallest candidate while the shelves show and grows back when they
// hide (750 ms). A text that needs more than maxLines lines even at the
// smallest candidate is shown there, cut with an ellipsis, and never animates.
// The fit is recomputed for every new width.
//
// Example:
//   toolkit::Make<FormattedText>(style, "Mount Everest",
//                                FormattedText::Options{.maxLines = 2, .fontSizes = headerSizes});
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

class FormattedText final : public toolkit::StatelessComponent {
 public:
  static constexpr toolkit::Duration kResizeDuration = std::chrono::milliseconds(750);

  // 40/1.6, 64/1.1875, 100/1.12 and 160/1.0, all weight 400.
  static const std::vector<toolkit::TextStyle>& defaultFontSizes();

  struct Options {
    // Must not be empty; the default list when unset.
    std::vector<toolkit::TextStyle> fontSizes = defaultFontSizes();
    // True while the answer's shelves are hidden; none: always hidden.
    std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier{};
    int maxLines = 100;
    toolkit::KeyRef key{};
  };

  FormattedText(toolkit::TextStyle style, std::string text, Options options);
  FormattedText(toolkit::TextStyle style, std::string text) : FormattedText(std::move(style), std::move(text), {}) {}

  const std::vector<toolkit::TextStyle>& candidates() const { return candidates_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

  // What the text shows at `maxWidth`: the number of lines and the style it
  // settles at while the shelves are hidden; `fits` is false when it needs
  // more than maxLines lines at the smallest candidate.
  struct Fit {
    bool fits = true;
    int lines = 1;
    toolkit::TextStyle largest;
  };
  Fit fitFor(toolkit::TextDirection direction, double maxWidth) const;

 private:
  bool fitsOnLines(toolkit::TextDirection direction, int lines, const toolkit::TextStyle& candidate,
                   double maxWidth) const;

  std::string text_;
  std::vector<toolkit::TextStyle> candidates_;
  std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier_;
  int maxLines_;
};

}  // namespace dockui::features::answers::knowledge_answers
