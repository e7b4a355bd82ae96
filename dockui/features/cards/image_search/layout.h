// dockui/features/cards/image_search/layout.h
//
// The image search's layout styles. visitLinkTextStyle(): 24 pixels on 32-pixel
// lines, 0xFF80868B in the light theme and 0xFF9AA0A6 in the dark one.
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::features::cards::image_search::layout {

toolkit::TextStyle visitLinkTextStyle(const presenter::TLTheme& theme);

}  // namespace dockui::features::cards::image_search::layout
