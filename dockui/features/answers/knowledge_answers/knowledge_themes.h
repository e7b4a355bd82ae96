// dockui/features/answers/knowledge_answers/knowledge_themes.h
//
// The text themes the knowledge answers install (a layout replaces the text
// theme of the current app theme; its elements then take their styles by
// slot):
// - KnowledgeThemes: the entity layouts' themes; lightTextTheme (also the
//   hi-res and media themes) is white over pictures, colorThemedLowResTextTheme()
//   follows the app theme;
// - PropertyRedLines: the property answer's six styles and its themes, over a
//   picture or following the app theme.
// The shared themes are made at their first use; the themed functions make a new
// value at every call.
//
// Example:
//   toolkit::TextTheme t = colorThemedLowResTextTheme(presenter::TLTheme(presenter::darkThemeMode()));
//   *t.titleLarge.color;  // Color(0xFFE8EAED)
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::features::answers::knowledge_answers {

struct KnowledgeThemes {
  // Title large 68/80 white, title small 32/40 white at 60 %, headline small
  // 20/24 weight 500 white, body small the light attribution style.
  static const toolkit::TextTheme& lightTextTheme();
  static const toolkit::TextTheme& hiResTextTheme() { return lightTextTheme(); }
  static const toolkit::TextTheme& mediaTextTheme() { return lightTextTheme(); }
};

// lightTextTheme's sizes with the title large and headline small in
// 0xFF3C4043 / 0xFFE8EAED and the title small and body small in
// 0xFF80868B / 0xFF9AA0A6.
toolkit::TextTheme colorThemedLowResTextTheme(const presenter::TLTheme& theme);

struct PropertyRedLines {
  static const toolkit::TextStyle& entityTextStyle();          // title large
  static const toolkit::TextStyle& propertyTextStyle();        // headline medium
  static const toolkit::TextStyle& answerTextStyleShort();     // display large (display family)
  static const toolkit::TextStyle& answerTextStyleMedium();    // display medium
  static const toolkit::TextStyle& answerTextStyleLong();      // display small
  static const toolkit::TextStyle& additionalInfoTextStyle();  // headline small

  // The six styles in their slots; the other slots are empty.
  static const toolkit::TextTheme& propertyTextTheme();
  // The display and property styles white, the entity and additional
  // information 0xCCFFFFFF.
  static const toolkit::TextTheme& propertyTextThemeOverImage();
};

// propertyTextTheme with the entity and additional-information styles in
// 0xFF80868B / 0xFF9AA0A6 and the property and answer styles in
// 0xFF3C4043 / 0xFFE8EAED.
toolkit::TextTheme colorThemedPropertyTextTheme(const presenter::TLTheme& theme);

}  // namespace dockui::features::answers::knowledge_answers
