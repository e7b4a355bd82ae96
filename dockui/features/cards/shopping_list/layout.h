// dockui/features/cards/shopping_list/layout.h
//
// The shopping list's looks, each by theme (light / dark) where two values are
// given; all text in the kit's sans family:
// - background(): the shared card gradient (white to 0xFFF1F3F4; dark
//   0xFF202124 to 0xFF18191A);
// - divider: 1 px high, 44 px in from both ends, 0xFFBDC1C6 / 0xFF5F6368;
// - itemTextStyle(): 32 px, weight 500, line height 1.25, 0xFF3C4043 /
//   0xFFE8EAED; newItemTextStyle() the same at weight 700;
// - headerTextStyle(): 32 px, weight 400, line height 1.25, 0xFF80868B /
//   0xFF9AA0A6;
// - newItemTotalDuration: 3250 ms; itemTextPadding: 260 px after the item text;
// - checkbox colours: checked 0xFF80868B / 0xFF9AA0A6, unchecked 0xFFDADCE0 /
//   0xFF5F6368;
// - queryCandidateTextStyle(): 32 pixels on 40-pixel lines, 0xFF3C4043 in the
//   light theme and 0xFFE8EAED in the dark one (the list itself does not use
//   it; other cards set query candidates and item titles in it).
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/runtime/clock.h"

namespace dockui::features::cards::shopping_list {

struct Layout {
  static constexpr presenter::ThemeResource<toolkit::Color> dividerColor{.light = toolkit::Color(0xFFBDC1C6),
                                                                         .dark = toolkit::Color(0xFF5F6368)};
  static constexpr double dividerHeight = 1;
  static constexpr double dividerIndent = 44;
  static constexpr presenter::ThemeResource<toolkit::Color> checkedCheckboxColor{.light = toolkit::Color(0xFF80868B),
                                                                                 .dark = toolkit::Color(0xFF9AA0A6)};
  static constexpr presenter::ThemeResource<toolkit::Color> uncheckedCheckboxColor{
      .light = toolkit::Color(0xFFDADCE0), .dark = toolkit::Color(0xFF5F6368)};
  static constexpr double itemTextPadding = 260;
  static constexpr toolkit::Duration newItemTotalDuration = toolkit::Milliseconds(3250);
  // The part of newItemTotalDuration that holds the bold style.
  static constexpr toolkit::Duration newItemHoldDuration = toolkit::Milliseconds(3000);

  static toolkit::RadialGradient background(const presenter::TLTheme& theme);
  static toolkit::TextStyle itemTextStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle newItemTextStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle headerTextStyle(const presenter::TLTheme& theme);
  static toolkit::TextStyle queryCandidateTextStyle(const presenter::TLTheme& theme);
};

}  // namespace dockui::features::cards::shopping_list
