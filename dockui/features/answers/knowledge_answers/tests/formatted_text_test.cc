/*
 * Checks how FormattedText picks a font size for a width, and how the shown size follows the
 * shelves. The plain tests call fitFor directly and compare it with LinesAt, an independent line
 * count made with the toolkit's own layout. The fixture tests show the widget and read size, line
 * limit and overflow from the rendered paragraph, stepping the clock to look inside the animation.
 * Widths at which a text just wraps are searched for rather than written down, since they depend
 * on the font.
 */
#include "dockui/features/answers/knowledge_answers/formatted_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::Make;
using toolkit::TextStyle;

// The size 12 matches no default candidate, so a test that reads 40 or 160 cannot be seeing the
// base style by accident.
const TextStyle kBase{.color = toolkit::Color(0xFF3C4043), .fontSize = 12};

// The lines `text` takes at `width` in `size` (the default candidate of that size).
int LinesAt(const std::string& text, double size, double width) {
  TextStyle style = kBase;
  style.fontSize = size;
  toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = text, .style = style}),
                             {.widthBasis = toolkit::TextWidthBasis::kParent});
  layout.layout(0, width);
  return layout.lineCount();
}

// Dereferences the optional font size, so the chosen candidate must have one set.
double Largest(const FormattedText& text, double width) {
  return *text.fitFor(toolkit::TextDirection::kLtr, width).largest.fontSize;
}

TEST(FormattedTextFitTest, CandidatesTakeOnlySizeWeightAndLineHeight) {
  // Size, weight and line height here differ from those of the candidates, so a value leaking
  // through from the base style would show; the colour is the part expected to come through.
  FormattedText text(TextStyle{.color = toolkit::Color(0xFF123456), .fontSize = 7, .fontWeight = 700, .height = 3},
                     "x");
  ASSERT_EQ(text.candidates().size(), 4u);
  const double sizes[] = {40, 64, 100, 160};
  const double heights[] = {1.6, 1.1875, 1.12, 1.0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(text.candidates()[i].fontSize, sizes[i]);
    EXPECT_EQ(text.candidates()[i].height, heights[i]);
    EXPECT_EQ(text.candidates()[i].fontWeight, 400);
    EXPECT_EQ(text.candidates()[i].color, toolkit::Color(0xFF123456));
  }
  EXPECT_THROW(FormattedText(kBase, "x", {.fontSizes = {}}), toolkit::ArgumentError);
}

TEST(FormattedTextFitTest, PicksTheLargestCandidateNeedingNoMoreLinesThanTheSmallest) {
  // One line at every size: the largest.
  const std::string shortText = "Paris";
  FormattedText answer(kBase, shortText);
  EXPECT_EQ(Largest(answer, 4000), 160);

  // One line at 40 and 64 but two at 100 and 160: 64.
  const std::string longer = "nine hundred metres";
  std::optional<double> width;
  // Tries widths in steps of 5 and stops at the first where 64 fits on one line and 100 does not.
  // The ASSERT below guards the dereference in case no such width exists.
  for (double w = 200; w < 4000 && !width; w += 5) {
    if (LinesAt(longer, 64, w) == 1 && LinesAt(longer, 100, w) == 2) width = w;
  }
  ASSERT_TRUE(width);
  FormattedText longAnswer(kBase, longer);
  const FormattedText::Fit fit = longAnswer.fitFor(toolkit::TextDirection::kLtr, *width);
  EXPECT_TRUE(fit.fits);
  EXPECT_EQ(fit.lines, 1);
  EXPECT_EQ(fit.largest.fontSize, 64);

  // The header's two sizes with two lines at most.
  const std::vector<TextStyle> header = {{.fontSize = 40, .fontWeight = 400, .height = 1.6},
                                         {.fontSize = 64, .fontWeight = 400, .height = 1.1875}};
  FormattedText title(kBase, "Mount Everest", {.fontSizes = header, .maxLines = 2});
  EXPECT_EQ(Largest(title, 4000), 64);
  // Where 40 needs one line but 64 two, it stays at 40.
  for (double w = 100; w < 2000; w += 5) {
    // Two lines are allowed, yet 64 is refused: the limit is the number of lines that the smallest
    // size needs, here one, and not maxLines.
    if (LinesAt("Mount Everest", 40, w) == 1 && LinesAt("Mount Everest", 64, w) == 2) {
      EXPECT_EQ(Largest(title, w), 40) << w;
      break;
    }
  }
}

TEST(FormattedTextFitTest, OneLayoutGivesTheSameLinesAsCountingUp) {
  const std::string text = "the quick brown fox jumps over the lazy dog again and again";
  FormattedText formatted(kBase, text, {.maxLines = 5});
  for (double w = 150; w < 2500; w += 37) {
    SCOPED_TRACE(w);
    // What the fit must equal: the first n from 1 with which 40 fits, or no fit.
    int expected = 0;
    // Counts up as a plain reference. Text that takes 3 lines at 40 fails for n = 1 and 2 and
    // gives 3; text that takes 7 leaves expected at 0, meaning no fit.
    for (int n = 1; n <= 5 && expected == 0; ++n) {
      if (LinesAt(text, 40, w) <= n) expected = n;
    }
    const FormattedText::Fit fit = formatted.fitFor(toolkit::TextDirection::kLtr, w);
    EXPECT_EQ(fit.fits, expected != 0);
    if (expected != 0) {
      EXPECT_EQ(fit.lines, expected);
    }
  }
}

class FormattedTextTest : public toolkit::testing::WidgetTest {
 protected:
  toolkit::RenderParagraph& paragraph() {
    return *static_cast<toolkit::RenderParagraph*>(findOne(toolkit::testing::ByType<toolkit::RichText>()).renderObject());
  }
  // Reads the size from the laid-out paragraph, so during an animation it gives the size in
  // between and not one of the candidates.
  double shownSize() { return *paragraph().textLayout().style().fontSize; }
  void showText(std::string text, FormattedText::Options options) {
    show(Make<toolkit::Directionality>(toolkit::TextDirection::kLtr,
                                       Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                                            Make<FormattedText>(kBase, std::move(text), std::move(options)))));
  }
};

TEST_F(FormattedTextTest, ATextLongerThanMaxLinesIsCutWithAnEllipsisAndNeverAnimates) {
  auto notifier = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  showText("one two three four five six seven eight nine ten eleven twelve", {.hideShelvesNotifier = notifier,
                                                                              .maxLines = 2});
  EXPECT_EQ(shownSize(), 40);
  EXPECT_EQ(paragraph().options().maxLines, 2);
  EXPECT_EQ(paragraph().options().overflow, toolkit::TextOverflow::kEllipsis);
  EXPECT_TRUE(paragraph().didExceedMaxLines());
  notifier->setValue(false);
  // The notifier has just changed, and settling takes a single frame: no animation was started for
  // a text that does not fit even at 40.
  EXPECT_EQ(pumpUntilSettled(), 1);
  EXPECT_EQ(shownSize(), 40);
}

TEST_F(FormattedTextTest, ShownShelvesShrinkTheTextOver750MsAndHiddenOnesGrowItBack) {
  setWindow({2000, 800});
  auto notifier = std::make_shared<toolkit::ValueNotifier<bool>>(false);
  showText("Paris", {.hideShelvesNotifier = notifier});
  // Shelves already shown: from the largest towards the smallest.
  EXPECT_EQ(shownSize(), 160);
  EXPECT_EQ(paragraph().options().overflow, toolkit::TextOverflow::kClip);
  // Half of the run. The checks ask for a size strictly between the ends, so they hold without
  // fixing the curve's exact midpoint.
  binding_.pump(std::chrono::milliseconds(375));
  EXPECT_GT(shownSize(), 40);
  EXPECT_LT(shownSize(), 160);
  // 375 + 365 makes 740 ms, just short of the end, so the size must still be above 40; ending
  // earlier would fail here.
  binding_.pump(std::chrono::milliseconds(365));
  EXPECT_GT(shownSize(), 40);
  pumpUntilSettled(std::chrono::milliseconds(100));
  EXPECT_EQ(shownSize(), 40);

  notifier->setValue(true);
  // Gives the growing run its starting frame, so the 740 ms that follow are again 10 short of the
  // full time.
  binding_.pump();
  binding_.pump(std::chrono::milliseconds(740));
  EXPECT_LT(shownSize(), 160);
  pumpUntilSettled(std::chrono::milliseconds(100));
  EXPECT_EQ(shownSize(), 160);
}

TEST_F(FormattedTextTest, WithoutANotifierTheTextStaysAtTheLargestAndANewWidthRefits) {
  setWindow({4000, 800});
  showText("nine hundred metres", {});
  EXPECT_EQ(shownSize(), 160);
  // The paragraph is limited to the lines the fit came to, here one, not to the larger number the
  // options may allow.
  EXPECT_EQ(paragraph().options().maxLines, 1);
  pumpUntilSettled();
  EXPECT_EQ(shownSize(), 160);

  // Narrower: one line at 40 only, so the text settles at 40 on one line.
  double narrow = 0;
  for (double w = 300; w < 4000 && narrow == 0; w += 5) {
    if (LinesAt("nine hundred metres", 40, w) == 1 && LinesAt("nine hundred metres", 64, w) == 2) narrow = w;
  }
  // A value of 0 means that the search found no such width, and the window must not be set to
  // that.
  ASSERT_GT(narrow, 0);
  setWindow({narrow, 800});
  pumpUntilSettled();
  EXPECT_EQ(shownSize(), 40);
  EXPECT_EQ(paragraph().options().maxLines, 1);
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
