/*
 * Builds the shopping list's text styles from one shared base, so they differ in weight and colour
 * alone, and takes colours and the gradient from the shared card look for the theme passed in.
 */
#include "dockui/features/cards/shopping_list/layout.h"

#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::cards::shopping_list {

namespace {

using features::shared::CardLook;

// The height is a multiple of the font size, so 32 times 1.25 gives lines of 40 pixels. A change
// here reaches items, headers and query candidates alike.
toolkit::TextStyle Sans(toolkit::Color color, int weight) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = 32,
          .fontWeight = weight,
          .height = 1.25};
}

}  // namespace

toolkit::RadialGradient Layout::background(const presenter::TLTheme& theme) { return CardLook::background(theme); }

toolkit::TextStyle Layout::itemTextStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 500);
}

toolkit::TextStyle Layout::newItemTextStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 700);
}

toolkit::TextStyle Layout::headerTextStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kSecondaryText.extractFrom(theme), 400);
}

toolkit::TextStyle Layout::queryCandidateTextStyle(const presenter::TLTheme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 400);
}

}  // namespace dockui::features::cards::shopping_list
