// dockui/features/cards/reminders/reminders_theme.h
//
// RemindersTheme: the colours and text styles that the reminders views take by
// name, by theme (light / dark), in the kit's sans family:
// - viewGradient(): the shared card background gradient;
// - cards: cardBackground 0xFFFFFFFF / 0xFF303134, cardGap 16 px, cardSplash,
//   headingColor (the card's header icon and text) 0xFF5F6368 / 0xFF9AA0A6;
// - footerButtonColor 0xFF1A73E8 / 0xFF8AB4F8 with footerButtonRadius 32 and
//   footerColor (its icon) 0xFFFFFFFF / 0xFF202124;
// - text: cardHeaderStyle(size) (weight 500), cardContentStyle() (28 px),
//   cardFooterStyle() and cardFooterTimeStyle() (20 px);
// - the detail page's heading and subtitle: detailHeaderColor,
//   detailHeaderStyle() (32 px), creationTitleStyle() (48 px) and
//   detailSubtitleStyle() (24 px).
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::features::cards::reminders {

struct RemindersTheme {
  using Colors = presenter::ThemeResource<toolkit::Color>;
  static constexpr Colors cardBackground{.light = toolkit::Color(0xFFFFFFFF), .dark = toolkit::Color(0xFF303134)};
  static constexpr double cardGap = 16;
  static constexpr double cardRadius = 24;
  static constexpr Colors cardSplash{.light = toolkit::Color(0x1F3C4043), .dark = toolkit::Color(0x1FE8EAED)};
  static constexpr Colors headingColor{.light = toolkit::Color(0xFF5F6368), .dark = toolkit::Color(0xFF9AA0A6)};
  static constexpr Colors footerButtonColor{.light = toolkit::Color(0xFF1A73E8), .dark = toolkit::Color(0xFF8AB4F8)};
  static constexpr double footerButtonRadius = 32;
  static constexpr Colors footerColor{.light = toolkit::Color(0xFFFFFFFF), .dark = toolkit::Color(0xFF202124)};
  static constexpr Colors detailHeaderColor{.light = toolkit::Color(0xFF1A73E8), .dark = toolkit::Color(0xFF8AB4F8)};

  static toolkit::RadialGradient viewGradient(const presenter::TLTheme& theme);
  static toolkit::TextStyle cardHeaderStyle(const presenter::TLTheme& theme, double fontSize);
  static toolkit::TextStyle cardContentStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle cardFooterStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle cardFooterTimeStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle detailHeaderStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle creationTitleStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle detailSubtitleStyle(const presenter::TLTheme& theme);
};

}  // namespace dockui::features::cards::reminders
