/*
 * Checks when an overscroll moves to a neighbouring tab, at two levels. The plain tests feed
 * updates straight into the switch, which keeps one piece of state between them: whether the
 * previous update was a drag. The screen tests send pointer events to a real list, whose scroll
 * notifications go to the switch together with a tab controller, and then read the controller's
 * index.
 */
#include "dockui/features/shared/overscroll_tab_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::features::shared {
namespace {

using Update = OverscrollTabSwitch::Update;
using Tabs = OverscrollTabSwitch::Tabs;

// The decision on the first update after a drag: m = 300, three tabs.
TEST(OverscrollTabSwitch, TheLiftDecidesByPosition) {
  struct Case {
    const char* what;
    double pixels;
    Tabs tabs;
    std::optional<int> expected;
  };
  // The limit is 192.4 px past either end, and reaching it exactly is enough. With the end at 300,
  // 492.4 moves from tab 1 to tab 2, while 492.3 gives no switch; at the start the same limit is
  // -192.4.
  const Case cases[] = {
      {"exactly at the end mark", 300 + 192.4, {1, 1, 3, false}, 2},
      {"far past the end", 900, {0, 0, 3, false}, 1},
      {"just short of the end mark", 300 + 192.3, {1, 1, 3, false}, std::nullopt},
      {"exactly at the start mark", -192.4, {1, 1, 3, false}, 0},
      {"just short of the start mark", -192.3, {2, 2, 3, false}, std::nullopt},
      {"past the end of the last tab", 900, {2, 2, 3, false}, std::nullopt},
      {"before the start of the first tab", -900, {0, 0, 3, false}, std::nullopt},
      {"in range", 150, {1, 1, 3, false}, std::nullopt},
      {"the tabs are moving", 900, {1, 1, 3, true}, std::nullopt},
      {"another tab is selected", 900, {1, 2, 3, false}, std::nullopt},
      {"a single tab", -900, {0, 0, 1, false}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OverscrollTabSwitch tabSwitch;
    // A dragged update must come first, or the second one would not count as a lift. It gives no
    // decision itself, and the fresh switch per case keeps drags from leaking between cases.
    EXPECT_EQ(tabSwitch.onScrollUpdate({true, 0, 300}, c.tabs), std::nullopt);
    EXPECT_EQ(tabSwitch.onScrollUpdate({false, c.pixels, 300}, c.tabs), c.expected);
  }
}

TEST(OverscrollTabSwitch, OnlyTheFirstUpdateAfterTheDragCounts) {
  const Tabs tabs{1, 1, 3, false};
  OverscrollTabSwitch tabSwitch;
  // Scrolling that no drag started never switches.
  EXPECT_EQ(tabSwitch.onScrollUpdate({false, 900, 300}, tabs), std::nullopt);
  // Past the mark while the finger is still down: nothing yet.
  EXPECT_EQ(tabSwitch.onScrollUpdate({true, 900, 300}, tabs), std::nullopt);
  EXPECT_TRUE(tabSwitch.previousUpdateDragged());
  // Lifted short of the mark; the fling passes it afterwards.
  EXPECT_EQ(tabSwitch.onScrollUpdate({true, 400, 300}, tabs), std::nullopt);
  // 450 is only 150 past the end, so the lift decides against a switch and uses up the drag. The
  // next update, at 600, is 300 past the end but no longer follows a dragged one.
  EXPECT_EQ(tabSwitch.onScrollUpdate({false, 450, 300}, tabs), std::nullopt);
  EXPECT_EQ(tabSwitch.onScrollUpdate({false, 600, 300}, tabs), std::nullopt);
  EXPECT_FALSE(tabSwitch.previousUpdateDragged());
  // A new drag that ends past the mark switches once.
  EXPECT_EQ(tabSwitch.onScrollUpdate({true, 600, 300}, tabs), std::nullopt);
  // 600 is 300 past the end, so tab 1 gives way to tab 2. Repeating the same update gives nothing,
  // since the one before it was not a drag.
  EXPECT_EQ(tabSwitch.onScrollUpdate({false, 600, 300}, tabs), 2);
  EXPECT_EQ(tabSwitch.onScrollUpdate({false, 600, 300}, tabs), std::nullopt);
}

// A short horizontal list per tab, as a tabbed page lays them out, with the
// switch listening to its scroll updates.
class OverscrollTabSwitchScreenTest : public toolkit::testing::WidgetTest {
 protected:
  // Starts on the middle of three tabs, so that there is a neighbour in both directions.
  std::shared_ptr<toolkit::TabController> tabs_ = std::make_shared<toolkit::TabController>(3, 1);
  OverscrollTabSwitch tabSwitch_;
  // The scroll position at each lift, which lets a test tell a drag that fell short from one that
  // never reached the list.
  std::vector<double> liftedAt_;

  toolkit::ComponentRef list(int tab) {
    auto physics = std::make_shared<const toolkit::BouncingScrollPhysics>(
        std::make_shared<const toolkit::AlwaysScrollableScrollPhysics>());
    auto view = toolkit::ListView::Builder({.scrollDirection = toolkit::Axis::kHorizontal,
                                            .physics = physics,
                                            .itemCount = 2,
                                            .itemBuilder = [](toolkit::BuildContext&, int i) -> toolkit::ComponentRef {
                                              return toolkit::Make<toolkit::SizedBox>(
                                                  100.0, 100.0, toolkit::Text::Make("note " + std::to_string(i)));
                                            }});
    return toolkit::Make<toolkit::NotificationListener<toolkit::ScrollUpdateNotification>>(
        [this, tab](toolkit::ScrollUpdateNotification& update) {
          // Has to run before handle() takes in the update, while previousUpdateDragged() still
          // describes the one before.
          if (!update.dragDetails && tabSwitch_.previousUpdateDragged()) liftedAt_.push_back(update.metrics.pixels);
          return tabSwitch_.handle(update, tabs_.get(), tab);
        },
        std::move(view));
  }

  void show() {
    // The list is built for the index of this moment, so a test that wants another tab sets it
    // before calling show().
    WidgetTest::show(toolkit::Make<toolkit::Directionality>(toolkit::TextDirection::kLtr, list(tabs_->index())));
    binding_.pump();
  }

  // A drag of `dx` in steps, held still before the finger lifts (no fling).
  void dragAndHold(double dx) {
    toolkit::Offset at{200, 50};
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, at, isolate_.now()));
    // For -1500 this makes 20 moves of -75 px, 16 ms apart. The last move already stands where the
    // finger lifts, so the lift adds no distance.
    for (int i = 1; i <= 20; ++i) {
      isolate_.advance(toolkit::Milliseconds(16));
      binding_.dispatchPointerEvent(toolkit::PointerEvent::Move(1, at + toolkit::Offset(dx * i / 20, 0), {}, isolate_.now()));
    }
    isolate_.advance(toolkit::Milliseconds(300));
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, at + toolkit::Offset(dx, 0), isolate_.now()));
  }
};

TEST_F(OverscrollTabSwitchScreenTest, ALongOverscrollPastTheEndMovesToTheNextTab) {
  show();
  dragAndHold(-1500);
  pumpUntilSettled();
  ASSERT_EQ(liftedAt_.size(), 1u);
  EXPECT_GE(liftedAt_[0], OverscrollTabSwitch::kSwitchDistance);
  EXPECT_EQ(tabs_->index(), 2);
}

TEST_F(OverscrollTabSwitchScreenTest, ALongOverscrollBeforeTheStartMovesToThePreviousTab) {
  show();
  dragAndHold(1500);
  pumpUntilSettled();
  EXPECT_EQ(tabs_->index(), 0);
}

TEST_F(OverscrollTabSwitchScreenTest, AShortOverscrollStaysOnTheTab) {
  show();
  dragAndHold(-150);
  pumpUntilSettled();
  // One recorded lift shows that the drag did scroll the list; without it, an unchanged index
  // would prove little.
  ASSERT_EQ(liftedAt_.size(), 1u);
  EXPECT_LT(liftedAt_[0], OverscrollTabSwitch::kSwitchDistance);
  EXPECT_EQ(tabs_->index(), 1);
}

TEST_F(OverscrollTabSwitchScreenTest, TheLastTabHasNoNextTab) {
  tabs_->setIndex(2);
  show();
  dragAndHold(-1500);
  pumpUntilSettled();
  EXPECT_EQ(tabs_->index(), 2);
}

}  // namespace
}  // namespace dockui::features::shared
