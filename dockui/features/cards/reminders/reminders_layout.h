// dockui/features/cards/reminders/reminders_layout.h
//
// RemindersLayout: the looks of the reminders' list, detail and creation
// pages beside the card's theme values (RemindersTheme), by theme: the pages'
// background (the view gradient), the text styles of the detail text, the
// creation prompt, the list title, the tab labels and the empty state, and the
// colours of the header's separator and tab indicator, the action chips
// (snooze chips in their own colour) and the "Create" button's text.
//
// Example:
//   toolkit::Text::Make(title, RemindersLayout::titleStyle(theme));
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::features::cards::reminders {

struct RemindersLayout {
  using Theme = presenter::TLTheme;

  static toolkit::BoxDecoration background(const Theme& theme);

  static toolkit::TextStyle detailContentStyle(const Theme& theme);
  static toolkit::TextStyle creationPromptStyle(const Theme& theme);
  static toolkit::TextStyle titleStyle(const Theme& theme);
  static toolkit::TextStyle tabLabelStyle(const Theme& theme);
  static toolkit::TextStyle emptyStateStyle(const Theme& theme);
  static toolkit::TextStyle actionChipStyle(const Theme& theme);

  static toolkit::Color headerSeparatorColor(const Theme& theme);
  static toolkit::Color headerIndicatorColor(const Theme& theme);
  static toolkit::Color actionChipBackgroundColor(const Theme& theme);
  static toolkit::Color actionChipTextColor(const Theme& theme);
  static toolkit::Color snoozeTextColor(const Theme& theme);
  static toolkit::Color footerForegroundColor(const Theme& theme);
};

}  // namespace dockui::features::cards::reminders
