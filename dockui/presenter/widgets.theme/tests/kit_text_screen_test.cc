// A screen of kit text (the kit's face and its fallback families) under the
// machine's own font configuration, as an embedder that leaves
// FONTCONFIG_FILE alone shows it: numbers, emoji and an Arabic line on a dark
// card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/presenter/widgets.theme/fonts.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::TextDirection;
using toolkit::TextStyle;

// Set up during static initialisation, so that the font configuration is chosen before the tests
// run. The flag exists only for that call, hence maybe_unused.
[[maybe_unused]] const bool kSystemFonts = toolkit::testing::UseSystemFontConfiguration();

const Color kPrimary(0xFFE8EAED);
const Color kSecondary(0xFF9AA0A6);

// Copies the shared fallback list into each style, so a test can clear its own copy without
// touching the others.
TextStyle Kit(Color color, double size, int weight = 400) {
  return {.color = color,
          .fontFamily = std::string(kVeltraSans),
          .fontFamilyFallback = kitFontFallback(),
          .fontSize = size,
          .fontWeight = weight};
}

class KitTextScreenTest : public toolkit::testing::WidgetTest {};

TEST_F(KitTextScreenTest, NumbersEmojiAndArabicInTheKitsFamilies) {
  struct Line {
    std::string text;
    TextStyle style;
    TextDirection direction = TextDirection::kLtr;
    // Marked lines skip the width comparison below, because clearing the fallback list may change
    // which font draws their emoji.
    bool emoji = false;  // holds emoji sequences
  };
  const std::vector<Line> lines = {
      {"Mount Everest \u00B7 Elevation", Kit(kSecondary, 20, 500)},
      {"8,849 m", Kit(kPrimary, 68)},
      {"4.3/5 \u00B7 PG-13 \u00B7 1965", Kit(kPrimary, 28)},
      {"Today (2)", Kit(kPrimary, 24, 500)},
      {"9:00 AM  Call Nana \U0001F4DE \u2764\uFE0F", Kit(kSecondary, 24), TextDirection::kLtr, true},
      {"Trip to \U0001F1F3\U0001F1F5 \U0001F44D\U0001F3FD 1\uFE0F\u20E3 #\uFE0F\u20E3 \U0001F600", Kit(kPrimary, 24),
       TextDirection::kLtr, true},
      {"\u0642\u0645\u0629 \u0625\u064A\u0641\u0631\u0633\u062A: \u0668\u066C\u0668\u0664\u0669 \u0645 (8,849) "
       "\U0001F3D4\uFE0F",
       Kit(kPrimary, 28), TextDirection::kRtl, true},
  };
  setWindow({560, 420});
  std::vector<ComponentRef> children;
  for (const Line& line : lines) {
    // Direction is set per line, so the Arabic line runs right to left within the same column as
    // the others.
    children.push_back(Make<toolkit::Directionality>(
        line.direction, toolkit::Container::Make({.padding = toolkit::EdgeInsets::Symmetric(0, 4),
                                                  .child = toolkit::Text::Make(line.text, line.style)})));
  }
  show(toolkit::Container::Make(
      {.padding = toolkit::EdgeInsets::All(24),
       .color = Color(0xFF202124),
       .child = toolkit::Column::Make(
           {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch, .children = children})}));

  // Lines without emoji measure as in the text face alone.
  for (const Line& line : lines) {
    if (line.emoji) continue;
    SCOPED_TRACE(line.text);
    // Measures the line with no width limit, so it does not wrap and the result is its natural
    // width.
    auto width = [&](TextStyle style) {
      toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = line.text, .style = style}),
                                 {.direction = line.direction});
      layout.layout(0, toolkit::kInfinity);
      return layout.size().width;
    };
    // Only the families change; size, weight and colour stay those of the line, so a difference in
    // width can come only from the choice of font.
    TextStyle face = line.style;
    face.fontFamily = std::string(toolkit::kDefaultFontFamily);
    face.fontFamilyFallback = {};
    // The small tolerance allows for rounding in the measured advances.
    EXPECT_NEAR(width(line.style), width(face), 0.01);
  }
  // The picture covers what the widths leave out: the three emoji lines, the Arabic one among
  // them, are checked only here.
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(Color::Black()), "kit_text_system_fonts", 8));
}

}  // namespace
}  // namespace dockui::presenter
