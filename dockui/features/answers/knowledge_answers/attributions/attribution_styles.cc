/*
 * Builds both styles with one helper, so that they differ in colour alone, and keeps each in a
 * static local, which lets callers hold the returned reference.
 */
#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"

#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

// The app's caption: 12 pixels on 16-pixel lines, underlined for links.
toolkit::TextStyle Caption(toolkit::Color color) {
  // The height is a multiple of the font size: 12 × 16/12 gives the 16-pixel line.
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = 12,
          .fontWeight = 400,
          .height = 16.0 / 12.0,
          .decoration = toolkit::TextDecoration::Underline()};
}

}  // namespace

const toolkit::TextStyle& AttributionStyles::lightTextStyle() {
  // The top byte is the opacity: 0xCC is 204 of 255, so white at 80 %.
  static const toolkit::TextStyle style = Caption(toolkit::Color(0xCCFFFFFF));
  return style;
}

const toolkit::TextStyle& AttributionStyles::darkTextStyle() {
  static const toolkit::TextStyle style = Caption(toolkit::Color(0xFF80868B));
  return style;
}

}  // namespace dockui::features::answers::knowledge_answers
