// dockui/features/shared/card_look.h
//
// The look that several result cards share, by theme (light / dark):
// - background(): a radial gradient from white to 0xFFF1F3F4 (dark: 0xFF202124
//   to 0xFF18191A) around (-0.6, -0.6) of the box, radius 1.89 of its shorter
//   side, held at the last colour beyond;
// - backgroundDecoration(): a box decoration holding that gradient;
// - the text colours: primary 0xFF3C4043 / 0xFFE8EAED, secondary
//   0xFF80868B / 0xFF9AA0A6 and faint 0xFFDADCE0 / 0xFF5F6368.
//
// Example:
//   toolkit::Container::Make({.decoration = CardLook::backgroundDecoration(theme), .child = card});
//   toolkit::TextStyle{.color = CardLook::kPrimaryText.extractFrom(theme)};
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/effects.h"

namespace dockui::features::shared {

struct CardLook {
  static constexpr presenter::ThemeResource<toolkit::Color> kPrimaryText{.light = toolkit::Color(0xFF3C4043),
                                                                         .dark = toolkit::Color(0xFFE8EAED)};
  static constexpr presenter::ThemeResource<toolkit::Color> kSecondaryText{.light = toolkit::Color(0xFF80868B),
                                                                           .dark = toolkit::Color(0xFF9AA0A6)};
  static constexpr presenter::ThemeResource<toolkit::Color> kFaintText{.light = toolkit::Color(0xFFDADCE0),
                                                                       .dark = toolkit::Color(0xFF5F6368)};

  static toolkit::RadialGradient background(const presenter::TLTheme& theme);
  static toolkit::BoxDecoration backgroundDecoration(const presenter::TLTheme& theme);
};

}  // namespace dockui::features::shared
