/*
 * Pins the text styles of the knowledge answers to exact numbers: font size, line height, colour
 * and weight, plus families, fallbacks and decorations where they matter. Most checks go through
 * ExpectStyle, which compares a style with a small table entry. Styles that depend on the app
 * theme are resolved against both a light and a dark theme, while the shared text themes are read
 * directly. A deliberate change of a style has to be repeated in the tables here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"
#include "dockui/features/answers/knowledge_answers/knowledge_themes.h"
#include "dockui/features/answers/knowledge_answers/layout_text_styles.h"
#include "dockui/features/cards/image_search/layout.h"
#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using presenter::TLTheme;
using toolkit::Color;
using toolkit::TextStyle;

// The case tables below keep pointers to these two themes, so they live at namespace scope.
const TLTheme kLight(presenter::lightThemeMode());
const TLTheme kDark(presenter::darkThemeMode());

struct Expected {
  double size;
  // A multiple of the font size, not pixels: 80.0 / 68.0 at size 68 is a line of 80.
  double height;
  uint32_t color;
  // Regular weight unless a case names another, so entries with three values also check for 400.
  int weight = 400;
};

void ExpectStyle(const TextStyle& style, const Expected& e) {
  EXPECT_EQ(style.fontSize, e.size);
  // Ends this helper before the height is dereferenced; the calling test carries on with its next
  // check.
  ASSERT_TRUE(style.height.has_value());
  // The tolerance absorbs floating-point noise from the divisions but not a differently rounded
  // constant: 1.3333 and 4.0 / 3.0 are about 0.00003 apart and would fail.
  EXPECT_NEAR(*style.height, e.height, 1e-9);
  EXPECT_EQ(style.color, Color(e.color)) << std::hex << style.color->value;
  EXPECT_EQ(style.fontWeight, e.weight);
}

TEST(LayoutTextStylesTest, EachStyleHasItsSizeLineHeightAndThemedColours) {
  struct Case {
    std::string name;
    // Holds the style function itself, so one row can be resolved against either theme.
    std::function<TextStyle(const TLTheme&)> style;
    double size;
    double height;
    uint32_t light;
    uint32_t dark;
  };
  const Case cases[] = {
      {"longText", layout::longTextStyle, 40, 1.2, 0xFF3C4043, 0xFFE8EAED},
      {"rating", layout::ratingTextStyle, 28, 36.0 / 28.0, 0xFF80868B, 0xFF9AA0A6},
      {"checkWebsite", layout::checkWebsiteTextStyle, 16, 1.25, 0xFF80868B, 0xFF9AA0A6},
      {"content", layout::contentTextStyle, 20, 1.2, 0xFF80868B, 0xFF9AA0A6},
      {"inStock", layout::inStockTextStyle, 20, 1.2, 0xFF1E8E3E, 0xFF81C995},
      {"outOfStock", layout::outOfStockTextStyle, 20, 1.2, 0xFFEA4335, 0xFFF28B82},
      {"recipeTitle", layout::recipeTitleTextStyle, 20, 1.2, 0xFF3C4043, 0xFFE8EAED},
      {"header", layout::headerTextStyle, 32, 1.25, 0xFF80868B, 0xFF9AA0A6},
      {"primary", layout::primaryTextStyle, 68, 80.0 / 68.0, 0xFF3C4043, 0xFFE8EAED},
      {"ambientPrimary", layout::ambientControlPrimaryTextStyle, 68, 80.0 / 68.0, 0xFFFFFFFF, 0xFFFFFFFF},
      // Not themed: the same grey on the dark theme.
      {"ambientSecondary", layout::ambientControlSecondaryTextStyle, 32, 1.25, 0xFF80868B, 0xFF80868B},
      {"visitLink", cards::image_search::layout::visitLinkTextStyle, 24, 1.3333, 0xFF80868B, 0xFF9AA0A6},
      {"queryCandidate", cards::shopping_list::Layout::queryCandidateTextStyle, 32, 1.25, 0xFF3C4043, 0xFFE8EAED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectStyle(c.style(kLight), {c.size, c.height, c.light});
    ExpectStyle(c.style(kDark), {c.size, c.height, c.dark});
    // Family and fallback are compared on the light theme alone; the dark pass above covers size,
    // height, colour and weight.
    EXPECT_EQ(c.style(kLight).fontFamily, presenter::kVeltraSans);
    EXPECT_EQ(c.style(kLight).fontFamilyFallback, presenter::kitFontFallback());
  }
}

TEST(KnowledgeThemesTest, LightThemeIsWhiteOverPicturesAndSharedByTheHiResAndMediaLayouts) {
  const toolkit::TextTheme& t = KnowledgeThemes::lightTextTheme();
  ExpectStyle(t.titleLarge, {68, 80.0 / 68.0, 0xFFFFFFFF});
  // The leading byte is the opacity: 0x99 is 153 of 255, so this white is 60% opaque.
  ExpectStyle(t.titleSmall, {32, 1.25, 0x99FFFFFF});
  ExpectStyle(t.headlineSmall, {20, 1.2, 0xFFFFFFFF, 500});
  EXPECT_EQ(t.bodySmall, AttributionStyles::lightTextStyle());
  // Compares addresses, not contents: the hi-res and media getters must hand out the very same
  // object, so a change to one theme reaches all three.
  EXPECT_EQ(&KnowledgeThemes::hiResTextTheme(), &t);
  EXPECT_EQ(&KnowledgeThemes::mediaTextTheme(), &t);
}

// The low-res theme keeps the sizes and weights of the light one and swaps the colours: primary
// for the title and headline, secondary for the small title and the underlined attribution style.
TEST(KnowledgeThemesTest, LowResThemeFollowsTheAppTheme) {
  struct Case {
    const TLTheme* theme;
    uint32_t primary;
    uint32_t secondary;
  };
  for (const Case& c : {Case{&kLight, 0xFF3C4043, 0xFF80868B}, Case{&kDark, 0xFFE8EAED, 0xFF9AA0A6}}) {
    SCOPED_TRACE(c.theme->toString());
    const toolkit::TextTheme t = colorThemedLowResTextTheme(*c.theme);
    ExpectStyle(t.titleLarge, {68, 80.0 / 68.0, c.primary});
    ExpectStyle(t.headlineSmall, {20, 1.2, c.primary, 500});
    ExpectStyle(t.titleSmall, {32, 1.25, c.secondary});
    ExpectStyle(t.bodySmall, {12, 16.0 / 12.0, c.secondary});
    EXPECT_EQ(t.bodySmall.decoration, toolkit::TextDecoration::Underline());
  }
  // The shared theme is left as it was.
  EXPECT_EQ(KnowledgeThemes::lightTextTheme().titleLarge.color, Color(0xFFFFFFFF));
}

// Worked out in pixels, the lines are 40 for the size 32 styles, 112 for size 100, 80 for size 68
// and 64 for size 40.
TEST(PropertyRedLinesTest, StylesSitInTheirSlots) {
  const toolkit::TextTheme& t = PropertyRedLines::propertyTextTheme();
  ExpectStyle(t.titleLarge, {32, 1.25, 0xFF80868B});
  ExpectStyle(t.headlineMedium, {32, 1.25, 0xFF3C4043});
  ExpectStyle(t.displayLarge, {100, 1.12, 0xFF3C4043});
  ExpectStyle(t.displayMedium, {68, 80.0 / 68.0, 0xFF3C4043});
  ExpectStyle(t.displaySmall, {40, 1.6, 0xFF3C4043});
  ExpectStyle(t.headlineSmall, {32, 1.25, 0xFF80868B});
  // These two slots are left at the default style, so a widget that reads them gets nothing from
  // this theme.
  EXPECT_EQ(t.titleSmall, TextStyle{});
  EXPECT_EQ(t.bodySmall, TextStyle{});
  // Only the short answer uses the display family, the app's own.
  EXPECT_NE(t.displayLarge.fontFamily, presenter::kVeltraSans);
  EXPECT_EQ(t.displayLarge.fontFamily, presenter::kVeltraSansDisplay);
  EXPECT_EQ(t.displayMedium.fontFamily, presenter::kVeltraSans);
  EXPECT_EQ(t.displayLarge.fontFamilyFallback, presenter::kitFontFallback());
}

// Four slots turn opaque white; the two that are grey in the plain theme become white at 0xCC,
// which is 204 of 255 or 80%.
TEST(PropertyRedLinesTest, OverAnImageTheAnswerIsWhiteAndTheLabelsTranslucent) {
  const toolkit::TextTheme& t = PropertyRedLines::propertyTextThemeOverImage();
  for (const TextStyle* s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineMedium}) {
    EXPECT_EQ(s->color, Color(0xFFFFFFFF));
  }
  EXPECT_EQ(t.titleLarge.color, Color(0xCCFFFFFF));
  EXPECT_EQ(t.headlineSmall.color, Color(0xCCFFFFFF));
  // The size matches the plain theme's displayLarge, so the variant over an image recolours this
  // slot without resizing it.
  EXPECT_EQ(t.displayLarge.fontSize, 100);
}

// Looks at colours only. The split is the same as over an image: headlineMedium and the display
// slots take the primary colour, titleLarge and headlineSmall the secondary.
TEST(PropertyRedLinesTest, ThemedPropertyThemeFollowsTheAppTheme) {
  struct Case {
    const TLTheme* theme;
    uint32_t primary;
    uint32_t secondary;
  };
  for (const Case& c : {Case{&kLight, 0xFF3C4043, 0xFF80868B}, Case{&kDark, 0xFFE8EAED, 0xFF9AA0A6}}) {
    SCOPED_TRACE(c.theme->toString());
    const toolkit::TextTheme t = colorThemedPropertyTextTheme(*c.theme);
    for (const TextStyle* s : {&t.headlineMedium, &t.displayLarge, &t.displayMedium, &t.displaySmall}) {
      EXPECT_EQ(s->color, Color(c.primary));
    }
    EXPECT_EQ(t.titleLarge.color, Color(c.secondary));
    EXPECT_EQ(t.headlineSmall.color, Color(c.secondary));
  }
}

// Both have a line of 16 pixels at size 12 and differ only in colour. The light one is what the
// light knowledge theme uses as its bodySmall.
TEST(AttributionStylesTest, BothAreUnderlinedCaptions) {
  ExpectStyle(AttributionStyles::lightTextStyle(), {12, 16.0 / 12.0, 0xCCFFFFFF});
  ExpectStyle(AttributionStyles::darkTextStyle(), {12, 16.0 / 12.0, 0xFF80868B});
  EXPECT_EQ(AttributionStyles::lightTextStyle().decoration, toolkit::TextDecoration::Underline());
  EXPECT_EQ(AttributionStyles::darkTextStyle().decoration, toolkit::TextDecoration::Underline());
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
