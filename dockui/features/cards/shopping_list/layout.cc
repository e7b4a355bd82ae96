#include "dockui/features/cards/shopping_list/layout.h"

#include "dockui/presenter/fonts.h"

namespace dockui::shopping_list {

toolkit::TextStyle Layout::queryCandidateTextStyle(const presenter::TLTheme& theme) {
  constexpr presenter::ThemeResource<toolkit::Color> kColor{.light = toolkit::Color(0xFF3C4043),
                                                            .dark = toolkit::Color(0xFFE8EAED)};
  return {.color = kColor.extractFrom(theme),
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = 32,
          .fontWeight = 400,
          .height = 1.25};
}

}  // namespace dockui::shopping_list
