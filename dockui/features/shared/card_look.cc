/*
 * Builds the shared card background: the theme picks one of two fixed gradients, and
 * backgroundDecoration() wraps that choice in a box decoration.
 */
#include "dockui/features/shared/card_look.h"

namespace dockui::features::shared {

toolkit::RadialGradient CardLook::background(const presenter::TLTheme& theme) {
  // Static, so both gradients are built once, on the first call, and later calls only pick one.
  static const presenter::ThemeResource<toolkit::RadialGradient> kBackground{
      .light = {.center = toolkit::Alignment{-0.6, -0.6},
                .radius = 1.89,
                .colors = {toolkit::Color(0xFFFFFFFF), toolkit::Color(0xFFF1F3F4)},
                .tileMode = toolkit::TileMode::kClamp},
      .dark = {.center = toolkit::Alignment{-0.6, -0.6},
               .radius = 1.89,
               .colors = {toolkit::Color(0xFF202124), toolkit::Color(0xFF18191A)},
               .tileMode = toolkit::TileMode::kClamp}};
  return kBackground.extractFrom(theme);
}

toolkit::BoxDecoration CardLook::backgroundDecoration(const presenter::TLTheme& theme) {
  // Fields other than the gradient keep their defaults.
  toolkit::BoxDecoration decoration;
  decoration.gradient = background(theme);
  return decoration;
}

}  // namespace dockui::features::shared
