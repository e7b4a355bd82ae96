/*
 * Checks how a ThemeData reaches the components below it, how two of them blend, and how one
 * follows a dialog. Apart from the blending test, the tests show a tree whose leaf comes from
 * probe(), which stores the theme it finds in seen_, and then compare seen_ with the expected
 * data. Since seen_ keeps its last value until a leaf is built again, an old value there means
 * that no rebuild took place.
 */
#include "platform/toolkit/material/theme.h"

#include <gtest/gtest.h>

#include "platform/toolkit/material/material.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByText;

class ThemeTest : public testing::WidgetTest {
 protected:
  // A leaf that records the theme it was built with.
  ComponentRef probe(std::string label = "probe") {
    // Runs at build time, not when probe() is called, so seen_ holds the theme of the latest
    // build.
    return Make<Builder>([this, label](BuildContext& c) -> ComponentRef {
      seen_ = Theme::Of(c);
      return Text::Make(label);
    });
  }
  ThemeData seen_;
};

TEST_F(ThemeTest, LookupFallsBackToLightAndNearestOverrideWins) {
  show(probe());
  EXPECT_EQ(seen_, ThemeData::Light());

  ThemeData outer = ThemeData::Dark();
  ThemeData inner = outer;
  inner.cardColor = Color(0xFF123456);
  // A Theme replaces the whole data and merges nothing: the leaf reads dark brightness only
  // because inner began as a copy of outer.
  show(Make<Theme>(outer, Column::Make({.children = {Make<Theme>(inner, probe("in"))}})));
  EXPECT_EQ(seen_.cardColor, Color(0xFF123456));
  EXPECT_EQ(seen_.brightness, Brightness::kDark);
}

TEST_F(ThemeTest, ChangingAButtonThemeSettingRebuildsTheSubtree) {
  struct Case {
    const char* name;
    void (*change)(ThemeData&);
  } cases[] = {
      {"outlined minimum size", [](ThemeData& d) { d.outlinedButtonTheme.minimumSize = Size(64, 64); }},
      {"text minimum size", [](ThemeData& d) { d.textButtonTheme.minimumSize = Size(64, 64); }},
      {"text padding", [](ThemeData& d) { d.textButtonTheme.padding = EdgeInsets::Symmetric(16, 0); }},
      {"outlined overlay", [](ThemeData& d) { d.outlinedButtonTheme.overlayColor = Color(0x16000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes one field inside a button theme. If ThemeData::operator== missed that
    // field, updateShouldNotify would return false and the kept leaf would not be built again.
    ThemeData changed = ThemeData::Light();
    c.change(changed);
    // One leaf kept across both frames: only the theme's notice rebuilds it.
    ComponentRef leaf = probe();
    show(Make<Theme>(ThemeData::Light(), leaf));
    EXPECT_EQ(seen_, ThemeData::Light());
    show(Make<Theme>(changed, leaf));
    EXPECT_EQ(seen_, changed);
    EXPECT_FALSE(seen_ == ThemeData::Light());
  }
}

TEST_F(ThemeTest, LerpInterpolatesColoursAndSwitchesTheRestAtTheHalf) {
  ThemeData a = ThemeData::Light(), b = ThemeData::Dark();
  // Differs from the default of 88, so the result shows which side it was taken from.
  b.buttonTheme.minWidth = 120;
  struct Case {
    double t;
    Brightness brightness;
    double minWidth;
  } cases[] = {{0, Brightness::kLight, 88}, {0.49, Brightness::kLight, 88}, {0.5, Brightness::kDark, 120},
               {1, Brightness::kDark, 120}};
  for (const Case& c : cases) {
    ThemeData d = LerpValue(a, b, c.t);
    SCOPED_TRACE(c.t);
    EXPECT_EQ(d.brightness, c.brightness);
    EXPECT_EQ(d.buttonTheme.minWidth, c.minWidth);
    EXPECT_EQ(d.canvasColor, Color::Lerp(a.canvasColor, b.canvasColor, c.t));
    EXPECT_EQ(d.textTheme.bodySmall.color, Color::Lerp(*a.textTheme.bodySmall.color, *b.textTheme.bodySmall.color, c.t));
  }
  EXPECT_EQ(LerpValue(a, b, 0), a);
  EXPECT_EQ(LerpValue(a, b, 1), b);
}

TEST_F(ThemeTest, AnimatedThemeMovesLinearlyOver200Milliseconds) {
  auto frame = [this](const ThemeData& d) { return AnimatedTheme::Make({.data = d, .child = probe()}); };
  show(frame(ThemeData::Light()));
  EXPECT_EQ(seen_, ThemeData::Light());
  show(frame(ThemeData::Dark()));
  binding_.pump(Milliseconds(100));
  // Halfway, give or take a frame: light canvas 0xFA, dark 0x20 in each channel.
  double t = (250.0 - seen_.canvasColor.red()) / (250.0 - 32.0);
  // A red channel of 141 gives (250 - 141) / 218 = 0.5.
  EXPECT_GT(t, 0.4);
  EXPECT_LT(t, 0.6);
  // Uses the measured t, as the frame may land on either side of the half.
  EXPECT_EQ(seen_.brightness, t < 0.5 ? Brightness::kLight : Brightness::kDark);
  // 100 + 120 ms is past the 200 ms duration, so the end value must be reached exactly.
  binding_.pump(Milliseconds(120));
  EXPECT_EQ(seen_, ThemeData::Dark());
}

TEST_F(ThemeTest, DialogPushedFromAThemedSubtreeKeepsTheTheme) {
  ThemeData custom = ThemeData::Dark();
  custom.dialogBackgroundColor = Color(0xFF00FF00);
  BuildContext* pushFrom = nullptr;
  show(Navigator::Make({.initialRoute = [&] {
    return PageRoute::Make([&](BuildContext&) {
      // The context is taken below the Theme, so the push can find custom above it.
      return Make<Theme>(custom, Make<Builder>([&](BuildContext& c) -> ComponentRef {
                           pushFrom = &c;
                           return Text::Make("page");
                         }));
    });
  }}));
  ASSERT_NE(pushFrom, nullptr);
  ShowDialog(*pushFrom, [this](BuildContext&) { return probe("dialog"); }).detach();
  pumpUntilSettled();
  ASSERT_EQ(find(ByText("dialog")).size(), 1u);
  EXPECT_EQ(seen_.dialogBackgroundColor, Color(0xFF00FF00));
}

}  // namespace
}  // namespace toolkit
