/*
 * Checks the light and dark theme from the mode message up to the widgets that depend on it.
 * TLTheme wraps a mode message and turns it into an index, by which a ThemeResource picks its
 * light or dark value. ThemeProvider holds the current theme and notifies listeners when it is
 * replaced by an unequal one, and ThemeScope carries that change to the components below. The
 * remaining cases cover colour conversion, the shadow decoration, the fallback fonts and the
 * scroll behaviour.
 */
#include "dockui/presenter/widgets.theme/theme.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "dockui/presenter/widgets.theme/fonts.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
namespace governed = orrindale::api::core_types::governed;

TEST(ThemeModeTest, TheSharedModesAreMadeOnceAndFrozen) {
  EXPECT_EQ(lightThemeMode()->mode(), TLThemeMode::LIGHT_THEME);
  EXPECT_EQ(darkThemeMode()->mode(), TLThemeMode::DARK_THEME);
  // Compares identity rather than content: two calls must hand out the same message. Being shared,
  // it must also be frozen, or one holder's change would reach the others.
  EXPECT_TRUE(lightThemeMode().sameAs(lightThemeMode()));
  EXPECT_TRUE(darkThemeMode().sameAs(darkThemeMode()));
  EXPECT_TRUE(lightThemeMode().frozen());
  EXPECT_TRUE(darkThemeMode().frozen());
  // proto3 has no presence: the explicit light mode is the empty message.
  EXPECT_EQ(lightThemeMode()->SerializeAsString(), "");
  // Byte 0x08 is the tag of field 1 as a varint, and 0x01 is the dark mode's number.
  EXPECT_EQ(darkThemeMode()->SerializeAsString(), std::string("\x08\x01", 2));
  EXPECT_THROW(darkThemeMode().mutate(), toolkit::StateError);
}

TEST(ThemeTest, AResourceGivesItsLightValueOnlyForIndexZero) {
  constexpr ThemeResource<int> resource{.light = 1, .dark = 2};
  EXPECT_EQ(TLTheme(lightThemeMode()).themeIndex(), 0);
  EXPECT_EQ(TLTheme(darkThemeMode()).themeIndex(), 1);
  EXPECT_EQ(resource.extractFrom(TLTheme(lightThemeMode())), 1);
  EXPECT_EQ(resource.extractFrom(TLTheme(darkThemeMode())), 2);
  // An index the enum does not name still selects the dark value.
  ferrane::Ref<TLThemeMode> odd;
  // A proto3 enum is open and keeps the unnamed 7, so the index is not zero and the dark value is
  // chosen.
  odd.mutate()->set_mode(TLThemeMode::Mode(7));
  EXPECT_EQ(resource.extractFrom(TLTheme(odd)), 2);
}

// Themes compare by mode, not by message identity. Replacing dark with a separately built dark
// message must therefore notify nobody, while the change to light notifies exactly once.
TEST(ThemeTest, ThemesOfTwoMessagesWithOneModeAreEqualAndTheProviderStaysQuiet) {
  ferrane::Ref<TLThemeMode> otherDark;
  otherDark.mutate()->set_mode(TLThemeMode::DARK_THEME);
  EXPECT_TRUE(TLTheme(otherDark) == TLTheme(darkThemeMode()));
  EXPECT_FALSE(TLTheme(lightThemeMode()) == TLTheme(darkThemeMode()));

  ThemeProvider provider{TLTheme(darkThemeMode())};
  int notified = 0;
  auto listener = toolkit::MakeListener([&] { ++notified; });
  provider.addListener(listener);
  provider.setValue(TLTheme(otherDark));
  EXPECT_EQ(notified, 0);
  provider.setValue(TLTheme(lightThemeMode()));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(provider.value().themeIndex(), 0);
  provider.removeListener(listener);
}

TEST(ThemeTest, ResourcesCompareByTypeAndBothValuesAndPrintTheirValues) {
  constexpr ThemeResource<int> a{.light = 1, .dark = 2};
  constexpr ThemeResource<int> same{.light = 1, .dark = 2};
  constexpr ThemeResource<int> otherDark{.light = 1, .dark = 3};
  // Holds the same numbers as the first resource, so only its value type can make the two unequal.
  constexpr ThemeResource<long> otherType{.light = 1, .dark = 2};
  static_assert(a == same);
  EXPECT_TRUE(a == same);
  EXPECT_FALSE(a == otherDark);
  EXPECT_FALSE(a == otherType);
  // Equal resources must hash alike, or the set below could keep both copies and hold three
  // entries instead of two.
  EXPECT_EQ(std::hash<ThemeResource<int>>()(a), std::hash<ThemeResource<int>>()(same));
  std::unordered_set<ThemeResource<int>> set{a, same, otherDark};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(a.toString(), "ThemeResource(light: 1, dark: 2)");
  EXPECT_EQ(kThemedShadowColor.toString(), "ThemeResource(light: Color(0x263c4043), dark: Color(0x26000000))");
}

// Half a channel is 127.5 and truncates to 127, or 0x7F. Green -0.5 gives -127.5, which truncates
// to -127 and wraps by 256 to 129, or 0x81.
TEST(ThemeTest, ColorFromProtoTruncatesAndWrapsEachChannel) {
  struct Case {
    const char* name;
    std::optional<float> red, green, blue, alpha;
    uint32_t expected;
  };
  const Case cases[] = {
      {"red 1.0, green 0.5, no alpha", 1.0f, 0.5f, 0.0f, std::nullopt, 0xFFFF7F00},
      {"empty message", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0xFF000000},
      {"red 1.2 wraps to 0x32", 1.2f, std::nullopt, std::nullopt, std::nullopt, 0xFF320000},
      {"half transparent blue", std::nullopt, std::nullopt, 1.0f, 0.5f, 0x7F0000FF},
      {"negative green wraps", std::nullopt, -0.5f, std::nullopt, 0.0f, 0x00008100},
  };
  for (const Case& c : cases) {
    governed::Color color;
    // Absent fields are left unset rather than set to zero, because an unset alpha reads as opaque
    // and an alpha of zero as transparent.
    if (c.red) color.set_red(*c.red);
    if (c.green) color.set_green(*c.green);
    if (c.blue) color.set_blue(*c.blue);
    if (c.alpha) color.set_alpha(*c.alpha);
    EXPECT_EQ(colorFromProto(color), Color(c.expected)) << c.name;
  }
}

// Stricter than the conversion used for styled text, which reads a NaN or infinite channel as 0:
// here one such channel rejects the whole colour.
TEST(ThemeTest, ANonFiniteChannelIsAnArgumentError) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    governed::Color color;
    color.set_green(bad);
    EXPECT_THROW(colorFromProto(color), toolkit::ArgumentError) << bad;
  }
  // Finite but far out of range: still a defined wrap (3e38 * 255 is a
  // multiple of 256).
  governed::Color huge;
  huge.set_red(3e38f);
  // The mask keeps only red, since the unset alpha still contributes 0xFF to the top byte.
  EXPECT_EQ(colorFromProto(huge).value & 0x00FF0000u, 0u);
}

TEST(ThemeTest, TheShadowDecorationTakesTheThemesShadowColour) {
  for (auto [mode, color] : {std::pair{lightThemeMode(), Color(0x263C4043)},
                             std::pair{darkThemeMode(), Color(0x26000000)}}) {
    toolkit::BoxDecoration decoration = TLFeatures::themedShadowDecoration(TLTheme(mode));
    // With no fill and no border, the decoration contributes only its shadow and corner radius.
    EXPECT_FALSE(decoration.color.has_value());
    EXPECT_FALSE(decoration.border.has_value());
    EXPECT_EQ(decoration.borderRadius, toolkit::BorderRadius::Circular(16));
    // Asserted rather than expected, because the lines below index the first shadow.
    ASSERT_EQ(decoration.boxShadow.size(), 1u);
    EXPECT_EQ(decoration.boxShadow[0].color, color);
    EXPECT_EQ(decoration.boxShadow[0].offset, toolkit::Offset(4, 4));
    EXPECT_EQ(decoration.boxShadow[0].blurRadius, 4);
    EXPECT_EQ(decoration.boxShadow[0].spreadRadius, 0);
  }
}

TEST(ThemeTest, TheKitFontHasTwentyFallbackFamilies) {
  EXPECT_STREQ(kVeltraSans, "VeltraSans");
  ASSERT_EQ(kitFontFallback().size(), 20u);
  // A set drops duplicates, so a size of twenty here means that no family is listed twice.
  EXPECT_EQ(std::unordered_set<std::string>(kitFontFallback().begin(), kitFontFallback().end()).size(), 20u);
}

class ThemeScopeTest : public toolkit::testing::WidgetTest {};

// Records the theme it was built with and how often.
class ThemeProbe final : public toolkit::StatelessComponent {
 public:
  ThemeProbe(std::vector<int>* seen) : seen_(seen) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override {
    // Reading the theme through the context makes the probe a dependant, so that it is built again
    // when the theme changes.
    seen_->push_back(TLTheme::of(context).themeIndex());
    return toolkit::SizedBox::Shrink();
  }

 private:
  // Not owned: the vector must outlive the component tree. The pointer also lets the const build()
  // record its calls.
  std::vector<int>* seen_;
};

// The first build records 1 for dark. An equal dark theme adds nothing, and the light theme then
// adds one 0.
TEST_F(ThemeScopeTest, DependantsRebuildOnlyWhenTheModeChanges) {
  auto provider = std::make_shared<ThemeProvider>(TLTheme(darkThemeMode()));
  std::vector<int> seen;
  show(toolkit::Make<ThemeScope>(provider, toolkit::Make<ThemeProbe>(&seen)));
  EXPECT_EQ(seen, std::vector<int>{1});
  ferrane::Ref<TLThemeMode> otherDark;
  otherDark.mutate()->set_mode(TLThemeMode::DARK_THEME);
  provider->setValue(TLTheme(otherDark));
  // Runs a frame, so that a rebuild wrongly scheduled by the equal theme would show up in the list
  // before it is checked.
  binding_.pump();
  EXPECT_EQ(seen, std::vector<int>{1});
  provider->setValue(TLTheme(lightThemeMode()));
  binding_.pump();
  EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}

TEST_F(ThemeScopeTest, ScrollablesBelowTheDecorationsUseTheKitBehaviour) {
  std::shared_ptr<const toolkit::ScrollBehavior> behavior;
  // The builder sits below the decorations, so the behaviour it captures is the one that a
  // scrollable in that place would find.
  show(toolkit::Make<TLScrollViewportDecorations>(toolkit::Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    behavior = toolkit::ScrollConfiguration::Of(context);
    return toolkit::SizedBox::Shrink();
  })));
  // The cast gives null both for another behaviour class and when the builder never ran, so one
  // check covers both.
  EXPECT_NE(dynamic_cast<const TLScrollBehavior*>(behavior.get()), nullptr);
}

}  // namespace
}  // namespace dockui::presenter
