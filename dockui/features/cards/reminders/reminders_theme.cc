/*
 * Builds the text styles and the gradient of the reminders views from the theme passed in, taking
 * colours partly from the pairs in the header and partly from the look shared by cards. One local
 * helper turns these values into a style; no state is kept.
 */
#include "dockui/features/cards/reminders/reminders_theme.h"

#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::cards::reminders {

namespace {

using shared::CardLook;

// The style's height is a ratio, not a length: size 28 with line height 36 gives 36 / 28, about
// 1.29. A size of 0 would divide by zero.
toolkit::TextStyle Sans(toolkit::Color color, double size, double lineHeight, int weight = 400) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = size,
          .fontWeight = weight,
          .height = lineHeight / size};
}

}  // namespace

toolkit::RadialGradient RemindersTheme::viewGradient(const presenter::TLTheme& theme) {
  return CardLook::background(theme);
}

// The caller picks the size but the line height stays 28, so the ratio moves with the size: 20
// gives 1.4, 28 gives 1.
toolkit::TextStyle RemindersTheme::cardHeaderStyle(const presenter::TLTheme& theme, double fontSize) {
  return Sans(headingColor.extractFrom(theme), fontSize, 28, 500);
}

toolkit::TextStyle RemindersTheme::cardContentStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 28, 36);
}

toolkit::TextStyle RemindersTheme::cardFooterStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kSecondaryText.extractFrom(theme), 20, 28);
}

toolkit::TextStyle RemindersTheme::cardFooterTimeStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 20, 28, 500);
}

toolkit::TextStyle RemindersTheme::detailHeaderStyle(const presenter::TLTheme& theme) {
  return Sans(detailHeaderColor.extractFrom(theme), 32, 40, 500);
}

toolkit::TextStyle RemindersTheme::creationTitleStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 48, 56);
}

toolkit::TextStyle RemindersTheme::detailSubtitleStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kSecondaryText.extractFrom(theme), 24, 32);
}

}  // namespace dockui::features::cards::reminders
