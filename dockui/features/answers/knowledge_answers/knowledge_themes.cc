/*
 * Builds the text styles and themes of the knowledge answers from one base style and two pairs of
 * light and dark colours. The fixed ones are function-local statics, made on the first call and
 * shared by reference; the colour-themed functions recolour a copy, so the shared theme stays as
 * it was. The slots filled in propertyTextTheme are named again by the two functions that recolour
 * it, so a style moved to another slot has to be moved there too.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_themes.h"

#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"
#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

using toolkit::Color;
using toolkit::TextStyle;

// The app's display family, which the short answers use; the sans fallbacks
// follow it as they follow every other style.
constexpr const char* kDisplayFamily = presenter::kVeltraSansDisplay;

constexpr Color kWhite(0xFFFFFFFF);
// The light values of this pair and the next are written out again in the PropertyRedLines styles,
// so in a light theme the recoloured property theme keeps its colours. Change them together.
constexpr presenter::ThemeResource<Color> kPrimary{.light = Color(0xFF3C4043), .dark = Color(0xFFE8EAED)};
constexpr presenter::ThemeResource<Color> kSecondary{.light = Color(0xFF80868B), .dark = Color(0xFF9AA0A6)};

// The height is a multiple of the size, not a pixel value: 68 × 1.1764705882352942 gives an 80 px
// line, 100 × 1.12 gives 112.
TextStyle Style(double size, double height, Color color, int weight = 400) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = size,
          .fontWeight = weight,
          .height = height};
}

TextStyle WithColor(TextStyle style, Color color) {
  style.color = color;
  return style;
}

}  // namespace

const toolkit::TextTheme& KnowledgeThemes::lightTextTheme() {
  static const toolkit::TextTheme theme = [] {
    toolkit::TextTheme t{};
    t.titleLarge = Style(68, 1.1764705882352942, kWhite);
    // An alpha of 153 out of 255 is 60 %.
    t.titleSmall = Style(32, 1.25, kWhite.withAlpha(153));
    t.headlineSmall = Style(20, 1.2, kWhite, 500);
    t.bodySmall = AttributionStyles::lightTextStyle();
    return t;
  }();
  return theme;
}

toolkit::TextTheme colorThemedLowResTextTheme(const presenter::TLTheme& theme) {
  toolkit::TextTheme t = KnowledgeThemes::lightTextTheme();
  t.titleLarge.color = kPrimary.extractFrom(theme);
  t.headlineSmall.color = kPrimary.extractFrom(theme);
  t.titleSmall.color = kSecondary.extractFrom(theme);
  // This slot's style comes from AttributionStyles, but its colour follows the app theme like the
  // title small's.
  t.bodySmall.color = kSecondary.extractFrom(theme);
  return t;
}

const TextStyle& PropertyRedLines::entityTextStyle() {
  static const TextStyle style = Style(32, 1.25, Color(0xFF80868B));
  return style;
}

const TextStyle& PropertyRedLines::propertyTextStyle() {
  static const TextStyle style = Style(32, 1.25, Color(0xFF3C4043));
  return style;
}

const TextStyle& PropertyRedLines::answerTextStyleShort() {
  static const TextStyle style = [] {
    TextStyle s = Style(100, 1.12, Color(0xFF3C4043));
    // Style sets the text family, so the display family replaces it afterwards; the fallbacks
    // stay.
    s.fontFamily = kDisplayFamily;
    return s;
  }();
  return style;
}

const TextStyle& PropertyRedLines::answerTextStyleMedium() {
  static const TextStyle style = Style(68, 1.1764705882352942, Color(0xFF3C4043));
  return style;
}

const TextStyle& PropertyRedLines::answerTextStyleLong() {
  static const TextStyle style = Style(40, 1.6, Color(0xFF3C4043));
  return style;
}

const TextStyle& PropertyRedLines::additionalInfoTextStyle() {
  static const TextStyle style = Style(32, 1.25, Color(0xFF80868B));
  return style;
}

const toolkit::TextTheme& PropertyRedLines::propertyTextTheme() {
  static const toolkit::TextTheme theme = [] {
    toolkit::TextTheme t{};
    t.titleLarge = entityTextStyle();
    t.headlineMedium = propertyTextStyle();
    t.displayLarge = answerTextStyleShort();
    t.displayMedium = answerTextStyleMedium();
    t.displaySmall = answerTextStyleLong();
    t.headlineSmall = additionalInfoTextStyle();
    return t;
  }();
  return theme;
}

const toolkit::TextTheme& PropertyRedLines::propertyTextThemeOverImage() {
  static const toolkit::TextTheme theme = [] {
    toolkit::TextTheme t = propertyTextTheme();
    // The pointers lead into the local copy, so propertyTextTheme keeps its colours. The two loops
    // together cover its six filled slots.
    for (TextStyle* s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineMedium}) s->color = kWhite;
    for (TextStyle* s : {&t.headlineSmall, &t.titleLarge}) s->color = Color(0xCCFFFFFF);
    return t;
  }();
  return theme;
}

toolkit::TextTheme colorThemedPropertyTextTheme(const presenter::TLTheme& theme) {
  toolkit::TextTheme t = PropertyRedLines::propertyTextTheme();
  for (TextStyle* s : {&t.titleLarge, &t.headlineSmall}) *s = WithColor(*s, kSecondary.extractFrom(theme));
  for (TextStyle* s : {&t.headlineMedium, &t.displayLarge, &t.displayMedium, &t.displaySmall}) {
    *s = WithColor(*s, kPrimary.extractFrom(theme));
  }
  return t;
}

}  // namespace dockui::features::answers::knowledge_answers
