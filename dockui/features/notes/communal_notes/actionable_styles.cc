/*
 * Builds the text styles of the sticky-note pages from two factories, Sans and Display, and
 * forwards the page gradient to the plain pages' Layout. The accessors that own a style keep it in
 * a function-local static: the first call builds it and later calls return a reference to the same
 * object, so a variant has to be merged into a copy. Nothing here depends on the theme except the
 * gradient, which is therefore worked out on each call. Sans styles leave with a base colour,
 * while Display styles and the delete button's style leave without one.
 */
#include "dockui/features/notes/communal_notes/actionable_styles.h"

#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/note_styles.h"
#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::notes::communal_notes::actionable_styles {
namespace {

// The display variant of the kit's face; where it is missing the sans face
// stands in for it.
constexpr const char* kDisplayFamily = "VeltraSansDisplay";

// Order matters, as fallback families are tried from front to back: the sans face has to precede
// the kit's own list to be the first substitute.
const std::vector<std::string>& DisplayFallback() {
  static const std::vector<std::string> fallback = [] {
    std::vector<std::string> families{presenter::kVeltraSans};
    const auto& kit = presenter::kitFontFallback();
    families.insert(families.end(), kit.begin(), kit.end());
    return families;
  }();
  return fallback;
}

// The sans styles carry a base colour that every use replaces.
constexpr toolkit::Color kSansBase(0xFF3C4043);

}  // namespace

// lineHeight is a multiple of the font size, not pixels: size 28 with 1.2857142857142858 gives
// lines of 36 pixels.
toolkit::TextStyle Sans(double size, int weight, double lineHeight) {
  return toolkit::TextStyle{.color = kSansBase,
                            .fontFamily = presenter::kVeltraSans,
                            .fontFamilyFallback = presenter::kitFontFallback(),
                            .fontSize = size,
                            .fontWeight = weight,
                            .height = lineHeight};
}

// Sets no colour, and an empty weight stays unset, so both come from whatever style this one is
// merged into or inherits from.
toolkit::TextStyle Display(double size, double lineHeight, std::optional<int> weight) {
  return toolkit::TextStyle{.fontFamily = kDisplayFamily,
                            .fontFamilyFallback = DisplayFallback(),
                            .fontSize = size,
                            .fontWeight = weight,
                            .height = lineHeight};
}

namespace {
// Takes the style by value, so clearing the colour touches only the copy that is returned.
toolkit::TextStyle Uncoloured(toolkit::TextStyle style) {
  style.color.reset();
  return style;
}
}  // namespace

const toolkit::TextStyle& Button::style() {
  static const toolkit::TextStyle s = Sans(32, 500, 1.25);
  return s;
}
const toolkit::TextStyle& Button::deleteTextStyle() {
  // Without the reset, the base grey of Sans would override the colour inherited from the button
  // around the text.
  static const toolkit::TextStyle s = Uncoloured(Sans(32, 500, 1.25));
  return s;
}
const toolkit::TextStyle& Card::style() {
  static const toolkit::TextStyle s = Sans(28, 300, 1.2857142857142858);
  return s;
}
const toolkit::TextStyle& Card::updatedTimeStyle() {
  static const toolkit::TextStyle s = Sans(20, 300, 1.4);
  return s;
}
const toolkit::TextStyle& Tag::style() {
  static const toolkit::TextStyle s = Sans(16, 500, 1.25);
  return s;
}
const toolkit::TextStyle& Detail::contentStyle() {
  // 56 × 1.2142857142857142 gives a line of 68 pixels.
  static const toolkit::TextStyle s = Sans(56, 400, 1.2142857142857142);
  return s;
}
const toolkit::TextStyle& Detail::updatedTimeStyle() {
  static const toolkit::TextStyle s = Display(24, 1.6666666666666667);
  return s;
}
const toolkit::TextStyle& PhotoHeader::style() {
  static const toolkit::TextStyle s = Sans(32, 400, 1.25);
  return s;
}
const toolkit::TextStyle& List::headerStyle() {
  static const toolkit::TextStyle s = Sans(36, 400, 1.1111111111111112);
  return s;
}
const toolkit::TextStyle& TabBar::textStyle() {
  static const toolkit::TextStyle s = Sans(24, 500, 1.3333333333333333);
  return s;
}
const toolkit::TextStyle& Toast::style() {
  static const toolkit::TextStyle s = Sans(24, 400, 1.25);
  return s;
}
const toolkit::TextStyle& Toast::undoStyle() {
  // 24 × 4/3 gives a 32-pixel line, against 30 pixels (24 × 1.25) for the message in style().
  static const toolkit::TextStyle s = Sans(24, 400, 4.0 / 3.0);
  return s;
}
// Returns the toast's own object, so a change to Toast::style also changes the banner.
const toolkit::TextStyle& DeprecationBanner::style() { return Toast::style(); }

// The same gradient as the plain pages'.
toolkit::Gradient Feature::gradient(const presenter::TLTheme& theme) { return Layout::getBackgroundGradient(theme); }

}  // namespace dockui::features::notes::communal_notes::actionable_styles
