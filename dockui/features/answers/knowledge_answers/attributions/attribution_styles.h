// dockui/features/answers/knowledge_answers/attributions/attribution_styles.h
//
// The two attribution text styles: the app's 12-pixel caption (weight 400, 16
// pixel lines), underlined; lightTextStyle (0xCCFFFFFF) over pictures,
// darkTextStyle (0xFF80868B) on light surfaces.
#pragma once

#include "platform/toolkit/painting/text.h"

namespace dockui::features::answers::knowledge_answers {

struct AttributionStyles {
  static const toolkit::TextStyle& lightTextStyle();
  static const toolkit::TextStyle& darkTextStyle();
};

}  // namespace dockui::features::answers::knowledge_answers
