/*
 * Shows the empty tab in a fixed 600 by 400 window and checks it in two ways: by the measured
 * rectangles of its two texts, and by golden images in the light and the dark theme. Both tests go
 * through showIn, which wraps the widget in a text direction and a theme and pumps before anything
 * is measured or rendered. The fixed window size is what makes the expected coordinates plain
 * numbers.
 */
#include "dockui/features/notes/communal_notes/empty_tabbed_list.h"

#include <gtest/gtest.h>

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::testing::ByText;

class EmptyTabbedListTest : public toolkit::testing::WidgetTest {
 protected:
  void showIn(const ferrane::Ref<presenter::TLThemeMode>& mode) {
    setWindow({600, 400});
    show(toolkit::Make<toolkit::Directionality>(
        toolkit::TextDirection::kLtr,
        toolkit::Make<presenter::InheritedTheme>(presenter::TLTheme(mode),
                                                 toolkit::Make<EmptyTabbedList>("Groceries"))));
    binding_.pump();
  }
};

TEST_F(EmptyTabbedListTest, TheLabelSitsOnTheNotesLowerRightAboveTheMessage) {
  showIn(presenter::lightThemeMode());
  const auto label = globalRect(ByText("Groceries"));
  const auto message = globalRect(ByText("No Family Notes here"));
  // The drawing is 123 wide and centred: its centre line at x = 300; the chip's
  // centre 75 to its right, its top 100 below the drawing's top (at 75).
  EXPECT_NEAR(label.center().dx, 300 + 75, 1);
  // The label has to fit between y = 175 and y = 215; the message then starts 25 below that band,
  // at y = 240.
  EXPECT_GT(label.top, 75 + 100);
  EXPECT_LT(label.bottom, 75 + 140);
  EXPECT_NEAR(message.top, 75 + 140 + 25, 1);
  EXPECT_NEAR(message.center().dx, 300, 1);
}

TEST_F(EmptyTabbedListTest, LooksTheSameInBothThemes) {
  struct Case {
    const char* golden;
    ferrane::Ref<presenter::TLThemeMode> mode;
    toolkit::Color page;
  };
  const Case cases[] = {{"empty_tab_light", presenter::lightThemeMode(), toolkit::Color(0xFFF1F3F4)},
                        {"empty_tab_dark", presenter::darkThemeMode(), toolkit::Color(0xFF202124)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    showIn(c.mode);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(c.page), c.golden, 2));
  }
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
