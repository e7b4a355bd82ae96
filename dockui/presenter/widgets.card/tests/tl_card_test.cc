/*
 * Renders both card kinds and compares the picture with stored goldens in the light and the dark
 * theme, then searches the built tree for the shadow widgets. The shared render() sets up two
 * separate theme sources, the kit's TLTheme and the toolkit's ThemeData, since each card kind
 * takes its fill from a different one. The tree checks pin down which shadow colour each card
 * picks and that the themed card can go without a shadow.
 */
#include "dockui/presenter/widgets.card/tl_card.h"

#include <gtest/gtest.h>

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::Make;
using toolkit::testing::ByType;

class TLCardTest : public toolkit::testing::WidgetTest {
 protected:
  // Both card kinds side by side on the theme's page colour.
  toolkit::Image render(const TLTheme& theme, Color page, Color toolkitCard) {
    toolkit::ThemeData data;
    // TLCard reads its fill from this field, while TLThemedCard resolves its own from the TLTheme;
    // the tests pass matching colours so that both cards get the same fill.
    data.cardColor = toolkitCard;
    auto content = [] { return Make<toolkit::SizedBox>(140.0, 90.0); };
    show(Make<InheritedTheme>(
        theme, Make<toolkit::Theme>(
                   data, toolkit::Container::Make(
                             {.color = page,
                              .child = Make<toolkit::Center>(toolkit::Row::Make(
                                  {.mainAxisSize = toolkit::MainAxisSize::kMin,
                                   .children = {Make<TLCard>(content()),
                                                Make<toolkit::SizedBox>(30.0, 0.0),
                                                Make<TLThemedCard>(TLThemedCard::Args{
                                                    .child = content(),
                                                    .borderSide = {.color = Color(0xFFDADCE0), .width = 1},
                                                    .margin = toolkit::EdgeInsets::All(4)})}}))}))));
    return binding_.renderImage();
  }
};

TEST_F(TLCardTest, CardsInTheLightTheme) {
  auto image = render(TLTheme(lightThemeMode()), Color(0xFFF1F3F4), Color(0xFFFFFFFF));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(image, "cards_light", 2));
}

TEST_F(TLCardTest, CardsInTheDarkTheme) {
  auto image = render(TLTheme(darkThemeMode()), Color(0xFF202124), Color(0xFF303134));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(image, "cards_dark", 2));
  // The themed card takes the dark card colour; its shadow the dark default.
  const auto& shadows = find(ByType<GradientShadow>());
  ASSERT_EQ(shadows.size(), 2u);
  // The matches follow the order of the row: index 0 is TLCard, which keeps the light shadow
  // colour even in the dark theme, and index 1 is the themed card.
  EXPECT_EQ(static_cast<const GradientShadow&>(shadows[0]->component()).args().color, Color(0x263C4043));
  EXPECT_EQ(static_cast<const GradientShadow&>(shadows[1]->component()).args().color, Color(0x26000000));
}

TEST_F(TLCardTest, AThemedCardWithoutShadowHasNone) {
  show(Make<TLThemedCard>(TLThemedCard::Args{.child = Make<toolkit::SizedBox>(10.0, 10.0), .hasShadow = false}));
  EXPECT_TRUE(find(ByType<GradientShadow>()).empty());
}

}  // namespace
}  // namespace dockui::presenter
