/*
 * Gives the reminders pages their background, colours and text styles by resolving light and dark
 * values against the theme passed in. The text styles all go through one helper, which fixes the
 * font family and its fallback, while the callers choose colour, size, line height and weight.
 * Nothing is kept between calls, so a page has to ask again when its theme changes.
 */
#include "dockui/features/cards/reminders/reminders_layout.h"

#include "dockui/features/cards/reminders/reminders_theme.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::cards::reminders {
namespace {

using presenter::ThemeResource;
using shared::CardLook;
using toolkit::Color;

// One pair serves both the action chips' text and the "Create" button's text, so a change here
// recolours both.
constexpr ThemeResource<Color> kBlue{.light = Color(0xFF1A73E8), .dark = Color(0xFF8AB4F8)};

// The line height comes in as a length and is stored as a multiple of the font size: size 56 with
// line height 68 gives 68 / 56, about 1.21. Because of the division, size must not be 0.
toolkit::TextStyle Sans(Color color, double size, double lineHeight, int weight = 400) {
  return toolkit::TextStyle{.color = color,
                            .fontFamily = presenter::kVeltraSans,
                            .fontFamilyFallback = presenter::kitFontFallback(),
                            .fontSize = size,
                            .fontWeight = weight,
                            .height = lineHeight / size};
}

}  // namespace

toolkit::BoxDecoration RemindersLayout::background(const Theme& theme) {
  return toolkit::BoxDecoration{.gradient = RemindersTheme::viewGradient(theme)};
}

toolkit::TextStyle RemindersLayout::detailContentStyle(const Theme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 56, 68);
}
toolkit::TextStyle RemindersLayout::creationPromptStyle(const Theme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 56, 68);
}
toolkit::TextStyle RemindersLayout::titleStyle(const Theme& theme) {
  return Sans(CardLook::kPrimaryText.extractFrom(theme), 32, 40);
}
toolkit::TextStyle RemindersLayout::tabLabelStyle(const Theme& theme) {
  return Sans(CardLook::kSecondaryText.extractFrom(theme), 24, 32, 500);
}
toolkit::TextStyle RemindersLayout::emptyStateStyle(const Theme& theme) {
  return Sans(CardLook::kSecondaryText.extractFrom(theme), 32, 40);
}
toolkit::TextStyle RemindersLayout::actionChipStyle(const Theme& theme) {
  return Sans(actionChipTextColor(theme), 28, 36, 500);
}

Color RemindersLayout::headerSeparatorColor(const Theme& theme) { return CardLook::kFaintText.extractFrom(theme); }
Color RemindersLayout::headerIndicatorColor(const Theme& theme) {
  return ThemeResource<Color>{.light = Color(0xFFE8F0FE), .dark = Color(0xFF394457)}.extractFrom(theme);
}
Color RemindersLayout::actionChipBackgroundColor(const Theme& theme) {
  return ThemeResource<Color>{.light = Color(0xFFFFFFFF), .dark = Color(0xFF303134)}.extractFrom(theme);
}
Color RemindersLayout::actionChipTextColor(const Theme& theme) { return kBlue.extractFrom(theme); }
Color RemindersLayout::snoozeTextColor(const Theme& theme) {
  return ThemeResource<Color>{.light = Color(0xFFD93025), .dark = Color(0xFFF28B82)}.extractFrom(theme);
}
Color RemindersLayout::footerForegroundColor(const Theme& theme) { return kBlue.extractFrom(theme); }

}  // namespace dockui::features::cards::reminders
