/*
 * Turns a size, a line-height factor and a colour into each of the layout's text styles through
 * one helper, so a change of family, fallback or weight there reaches them all. The colour comes
 * from a light and dark pair resolved against the theme passed in; the two ambient styles use
 * fixed colours instead. Nothing is cached, so a caller has to ask again after the theme changes.
 */
#include "dockui/features/answers/knowledge_answers/layout_text_styles.h"

#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::answers::knowledge_answers::layout {

namespace {

using toolkit::Color;
using Colors = presenter::ThemeResource<Color>;

constexpr Colors kPrimary{.light = Color(0xFF3C4043), .dark = Color(0xFFE8EAED)};
constexpr Colors kSecondary{.light = Color(0xFF80868B), .dark = Color(0xFF9AA0A6)};

// The height is a multiple of the font size, not pixels: for a line of 36 at size 28 pass 36 / 28
// = 1.2857142857142858, and for 80 at size 68 pass 80 / 68.
toolkit::TextStyle Style(double size, double height, Color color) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = size,
          .fontWeight = 400,
          .height = height};
}

}  // namespace

toolkit::TextStyle longTextStyle(const presenter::TLTheme& theme) {
  return Style(40, 1.2, kPrimary.extractFrom(theme));
}

toolkit::TextStyle ratingTextStyle(const presenter::TLTheme& theme) {
  return Style(28, 1.2857142857142858, kSecondary.extractFrom(theme));
}

toolkit::TextStyle checkWebsiteTextStyle(const presenter::TLTheme& theme) {
  return Style(16, 1.25, kSecondary.extractFrom(theme));
}

toolkit::TextStyle contentTextStyle(const presenter::TLTheme& theme) {
  return Style(20, 1.2, kSecondary.extractFrom(theme));
}

toolkit::TextStyle inStockTextStyle(const presenter::TLTheme& theme) {
  return Style(20, 1.2, Colors{.light = Color(0xFF1E8E3E), .dark = Color(0xFF81C995)}.extractFrom(theme));
}

toolkit::TextStyle outOfStockTextStyle(const presenter::TLTheme& theme) {
  return Style(20, 1.2, Colors{.light = Color(0xFFEA4335), .dark = Color(0xFFF28B82)}.extractFrom(theme));
}

toolkit::TextStyle recipeTitleTextStyle(const presenter::TLTheme& theme) {
  return Style(20, 1.2, kPrimary.extractFrom(theme));
}

toolkit::TextStyle headerTextStyle(const presenter::TLTheme& theme) {
  return Style(32, 1.25, kSecondary.extractFrom(theme));
}

toolkit::TextStyle primaryTextStyle(const presenter::TLTheme& theme) {
  return Style(68, 1.1764705882352942, kPrimary.extractFrom(theme));
}

// Ignores the theme: the text stays white in light mode as well.
toolkit::TextStyle ambientControlPrimaryTextStyle(const presenter::TLTheme&) {
  return Style(68, 1.1764705882352942, Color(0xFFFFFFFF));
}

toolkit::TextStyle ambientControlSecondaryTextStyle(const presenter::TLTheme&) {
  return Style(32, 1.25, Color(0xFF80868B));
}

}  // namespace dockui::features::answers::knowledge_answers::layout
