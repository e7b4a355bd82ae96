/*
 * Pins the button style presets as a table of literal values, then checks the operations on a
 * style: copying with replacements and deriving the outline shape. The shape tests build on the
 * presets, so a changed preset colour, width or radius can fail both the table and the tests after
 * it. The argument of shape() runs from 0 for the enabled look to 1 for the disabled one.
 */
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dockui::presenter {
namespace {

using toolkit::Color;

// One preset with its expected values. The rows are filled by position, so reordering these fields
// would silently change what the numbers in the table mean. Colours are written as 0xAARRGGBB, and
// 0 is fully transparent.
struct Row {
  std::string name;
  TLActionButtonStyle style;
  uint32_t text, fill, border, disabledFill, disabledText, disabledBorder, splash;
  double borderWidth, elevation;
  bool expand;
  double radius;
};

// Uses EXPECT throughout, so one run reports all the fields that differ, each with the row's name.
void ExpectRow(const Row& r) {
  const auto& s = r.style;
  EXPECT_EQ(s.textColor, Color(r.text)) << r.name;
  EXPECT_EQ(s.backgroundColor, Color(r.fill)) << r.name;
  EXPECT_EQ(s.borderColor, Color(r.border)) << r.name;
  EXPECT_EQ(s.disabledColor, Color(r.disabledFill)) << r.name;
  EXPECT_EQ(s.disabledTextColor, Color(r.disabledText)) << r.name;
  EXPECT_EQ(s.disabledBorderColor, Color(r.disabledBorder)) << r.name;
  EXPECT_EQ(s.splashColor, Color(r.splash)) << r.name;
  EXPECT_EQ(s.borderWidth, r.borderWidth) << r.name;
  EXPECT_EQ(s.elevation, r.elevation) << r.name;
  EXPECT_EQ(s.expand, r.expand) << r.name;
  EXPECT_EQ(s.borderRadius, toolkit::BorderRadius::Circular(r.radius)) << r.name;
}

// Without a theme, the primary and protected presets take the light theme's colours except for the
// splash, which is 0x16000000 instead of 0x33000000. The expanding text preset is the one with
// radius 0; the other presets use 32.
TEST(TLActionButtonStyleTest, ThePresetsInBothThemesAndWithoutOne) {
  TLTheme light(lightThemeMode()), dark(darkThemeMode());
  std::vector<Row> rows = {
      {"primary light", TLActionButtonStyle::primary(light), 0xFFFFFFFF, 0xFF1A73E8, 0, 0xFFF1F3F4, 0xFFBDC1C6, 0,
       0x33000000, 0, 0, false, 32},
      {"primary dark", TLActionButtonStyle::primary(dark), 0xFF202124, 0xFF8AB4F8, 0, 0xFF3C4043, 0xFF5F6368, 0,
       0x33FFFFFF, 0, 0, false, 32},
      {"primary none", TLActionButtonStyle::primary(), 0xFFFFFFFF, 0xFF1A73E8, 0, 0xFFF1F3F4, 0xFFBDC1C6, 0,
       0x16000000, 0, 0, false, 32},
      {"protected light", TLActionButtonStyle::protectedStyle(light), 0xFF1A73E8, 0xFFFFFFFF, 0, 0xFFF1F3F4,
       0xFFBDC1C6, 0, 0x33000000, 0, 2, false, 32},
      {"protected dark", TLActionButtonStyle::protectedStyle(dark), 0xFF8AB4F8, 0xFF303134, 0, 0xFF3C4043,
       0xFF5F6368, 0, 0x33FFFFFF, 0, 2, false, 32},
      {"protected none", TLActionButtonStyle::protectedStyle(), 0xFF1A73E8, 0xFFFFFFFF, 0, 0xFFF1F3F4, 0xFFBDC1C6, 0,
       0x16000000, 0, 2, false, 32},
      {"hairline light", TLActionButtonStyle::hairline(light), 0xFF1A73E8, 0, 0xFFDADCE0, 0, 0xFFBDC1C6, 0xFFF1F3F4,
       0x33000000, 2, 0, false, 32},
      {"hairline dark", TLActionButtonStyle::hairline(dark), 0xFF8AB4F8, 0, 0xFF5F6368, 0, 0xFF5F6368, 0xFF3C4043,
       0x33FFFFFF, 2, 0, false, 32},
      {"textOnlyExpand light", TLActionButtonStyle::textOnlyExpand(light), 0xFF1A73E8, 0, 0, 0, 0xFFBDC1C6, 0,
       0x33000000, 0, 0, true, 0},
      {"textOnlyExpand dark", TLActionButtonStyle::textOnlyExpand(dark), 0xFF8AB4F8, 0, 0, 0, 0xFF5F6368, 0,
       0x33FFFFFF, 0, 0, true, 0},
      {"textOnlyNoExpand dark", TLActionButtonStyle::textOnlyNoExpand(dark), 0xFF8AB4F8, 0, 0, 0, 0xFF5F6368, 0,
       0x33FFFFFF, 0, 0, false, 32},
      {"textOnlyNoExpand none", TLActionButtonStyle::textOnlyNoExpand(), 0xFF1A73E8, 0, 0, 0, 0xFFBDC1C6, 0,
       0x16000000, 0, 0, false, 32},
  };
  for (const auto& row : rows) ExpectRow(row);
}

TEST(TLActionButtonStyleTest, CopyWithReplacesOnlyTheGivenFields) {
  auto base = TLActionButtonStyle::hairline(TLTheme(lightThemeMode()));
  auto copy = base.copyWith({.borderColor = Color(0xFF00FF00), .borderRadius = toolkit::BorderRadius::Circular(4)});
  EXPECT_EQ(copy.borderColor, Color(0xFF00FF00));
  EXPECT_EQ(copy.borderRadius, toolkit::BorderRadius::Circular(4));
  // Putting the two replaced fields back must give the base again, which shows that copyWith
  // touched nothing else without listing the remaining fields.
  copy.borderColor = base.borderColor;
  copy.borderRadius = base.borderRadius;
  EXPECT_EQ(copy, base);
  EXPECT_EQ(base.copyWith({}), base);
}

// Either a radius or a visible border colour is enough to get a shape. The third style in the loop
// keeps radius 0 and border width 0 and changes just the colour, so the colour decides here, not
// the width.
TEST(TLActionButtonStyleTest, OnlyASquareBorderlessStyleHasNoShape) {
  TLTheme light(lightThemeMode());
  EXPECT_EQ(TLActionButtonStyle::textOnlyExpand(light).shape(0), nullptr);
  for (const auto& style : {TLActionButtonStyle::primary(light), TLActionButtonStyle::textOnlyNoExpand(light),
                            TLActionButtonStyle::textOnlyExpand(light).copyWith({.borderColor = Color(0xFF000000)})}) {
    // The cast gives null both for a missing shape and for one of another kind, so the ASSERT
    // covers the two cases before the pointer is used.
    auto shape = std::dynamic_pointer_cast<const toolkit::RoundedRectangleBorder>(style.shape(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->borderRadius(), style.borderRadius);
  }
}

// The colour is interpolated per channel while the width stays 2 throughout. Halfway, green is
// 0xDC + (0xF3 - 0xDC) × 0.5 = 231.5, cut to 231 (0xE7), and blue is 0xE0 + (0xF4 - 0xE0) × 0.5 =
// 234 (0xEA) exactly.
TEST(TLActionButtonStyleTest, AHairlineBorderFadesTowardItsDisabledColour) {
  auto style = TLActionButtonStyle::hairline(TLTheme(lightThemeMode()));
  struct Case {
    double t;
    uint32_t color;
  };
  // 0xDA + (0xF1 - 0xDA) × 0.5 = 229.5 → 229 (0xE5): truncated, not rounded.
  for (Case c : {Case{0, 0xFFDADCE0}, Case{0.5, 0xFFE5E7EA}, Case{1, 0xFFF1F3F4}}) {
    auto shape = std::dynamic_pointer_cast<const toolkit::RoundedRectangleBorder>(style.shape(c.t));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->side().color, Color(c.color)) << c.t;
    EXPECT_EQ(shape->side().width, 2.0);
    EXPECT_EQ(shape->side().style, toolkit::BorderStyle::kSolid);
  }
}

}  // namespace
}  // namespace dockui::presenter
