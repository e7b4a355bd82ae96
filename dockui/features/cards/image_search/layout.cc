/*
 * Builds one text style, with its colour chosen by the theme passed in, so a caller has to ask
 * again after a theme change.
 */
#include "dockui/features/cards/image_search/layout.h"

#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::cards::image_search::layout {

toolkit::TextStyle visitLinkTextStyle(const presenter::TLTheme& theme) {
  constexpr presenter::ThemeResource<toolkit::Color> kColor{.light = toolkit::Color(0xFF80868B),
                                                            .dark = toolkit::Color(0xFF9AA0A6)};
  // The height is a factor of the font size, 24 * 1.3333 = about 32 pixels.
  return {.color = kColor.extractFrom(theme),
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = 24,
          .fontWeight = 400,
          .height = 1.3333};
}

}  // namespace dockui::features::cards::image_search::layout
