// dockui/features/cards/shopping_list/layout.h
//
// The shopping list's styles. queryCandidateTextStyle(): 32 pixels on 40-pixel
// lines, 0xFF3C4043 in the light theme and 0xFFE8EAED in the dark one.
#pragma once

#include "dockui/presenter/theme.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::shopping_list {

struct Layout {
  static toolkit::TextStyle queryCandidateTextStyle(const presenter::TLTheme& theme);
};

}  // namespace dockui::shopping_list
