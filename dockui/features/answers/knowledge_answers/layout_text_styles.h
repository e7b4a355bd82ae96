// dockui/features/answers/knowledge_answers/layout_text_styles.h
//
// Themed text styles of the answer and card layouts; each takes the app theme
// and makes a new style (the app's sans family and fallbacks, weight 400).
//
// Example:
//   layout::ratingTextStyle(presenter::TLTheme(presenter::lightThemeMode())).color;  // 0xFF80868B
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::features::answers::knowledge_answers::layout {

toolkit::TextStyle longTextStyle(const presenter::TLTheme& theme);                     // 40/48
toolkit::TextStyle ratingTextStyle(const presenter::TLTheme& theme);                   // 28/36, secondary
toolkit::TextStyle checkWebsiteTextStyle(const presenter::TLTheme& theme);             // 16/20, secondary
toolkit::TextStyle contentTextStyle(const presenter::TLTheme& theme);                  // 20/24, secondary
toolkit::TextStyle inStockTextStyle(const presenter::TLTheme& theme);                  // 20/24, green
toolkit::TextStyle outOfStockTextStyle(const presenter::TLTheme& theme);               // 20/24, red
toolkit::TextStyle recipeTitleTextStyle(const presenter::TLTheme& theme);              // 20/24
toolkit::TextStyle headerTextStyle(const presenter::TLTheme& theme);                   // 32/40, secondary
toolkit::TextStyle primaryTextStyle(const presenter::TLTheme& theme);                  // 68/80
toolkit::TextStyle ambientControlPrimaryTextStyle(const presenter::TLTheme& theme);    // 68/80, white
toolkit::TextStyle ambientControlSecondaryTextStyle(const presenter::TLTheme& theme);  // 32/40, 0xFF80868B

}  // namespace dockui::features::answers::knowledge_answers::layout
