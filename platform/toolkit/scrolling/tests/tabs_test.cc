/*
 * Checks that a tab bar, its page view and their shared TabController stay in step, and that a
 * pinned header holds still above a scrolling body. Taps and drags go in as pointer events, frames
 * are pumped, and the controller's index is compared with where the pages lie on screen. Pages are
 * 400 px wide, which the drag distances and position bounds rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/scrolling/tabs.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByText;

// Holds the controller that the bar and the view share; it is how a change in one reaches the
// other.
class TabsTest : public testing::WidgetTest {
 protected:
  // The length of 3 has to match the number of labels and pages built in screen().
  std::shared_ptr<TabController> tabs_ = std::make_shared<TabController>(3);
  ComponentRef screen() {
    std::vector<ComponentRef> labels, pages;
    for (int i = 0; i < 3; ++i) {
      labels.push_back(Text::Make("tab " + std::to_string(i)));
      pages.push_back(Container::Make({.color = Color(0xFFFFFFFF), .child = Text::Make("page " + std::to_string(i))}));
    }
    return Make<Directionality>(
        TextDirection::kLtr,
        Make<NestedScrollView>(TabBar::Make({.controller = tabs_, .tabs = labels}), 48.0,
                               Make<TabBarView>(tabs_, pages)));
  }
};

// Covers both directions: a tap on the bar moves the view, then a drag of the view moves the bar's
// selection.
TEST_F(TabsTest, ATabTapAnimatesTheTabViewAndThePill) {
  show(screen());
  pumpUntilSettled();
  EXPECT_EQ(globalRect(ByText("page 0")).left, 0);
  Rect pillAtFirst = globalRect(testing::ByKey(MakeValueKey("tab indicator")));
  tapAt(ByText("tab 2"));
  // The index names the target at once, while indexIsChanging() stays true until the animation has
  // ended.
  EXPECT_EQ(tabs_->index(), 2);
  EXPECT_TRUE(tabs_->indexIsChanging());
  binding_.pump();
  binding_.pump(Milliseconds(120));
  // On the way: the page and the pill are between the tabs.
  double left = globalRect(ByText("page 2")).left;
  // Page 2 comes in from the right, so its left edge is between 400 and 0 while the animation
  // value is between 0 and 2.
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 400);
  EXPECT_GT(tabs_->animation()->value(), 0);
  EXPECT_LT(tabs_->animation()->value(), 2);
  pumpUntilSettled();
  EXPECT_EQ(globalRect(ByText("page 2")).left, 0);
  EXPECT_FALSE(tabs_->indexIsChanging());
  Rect pill = globalRect(testing::ByKey(MakeValueKey("tab indicator")));
  EXPECT_GT(pill.left, pillAtFirst.left);
  // Dragging the view to the previous page selects its tab.
  Offset at{200, 200};
  // Ten moves of 26 px make 260 of 400 px, or 0.65 of a page to the right, enough to settle on
  // page 1.
  binding_.dispatchPointerEvent(PointerEvent::Down(1, at, isolate_.now()));
  for (int i = 1; i <= 10; ++i) {
    isolate_.advance(Milliseconds(16));
    binding_.dispatchPointerEvent(PointerEvent::Move(1, at + Offset(26.0 * i, 0), {}, isolate_.now()));
  }
  isolate_.advance(Milliseconds(200));
  binding_.dispatchPointerEvent(PointerEvent::Up(1, at + Offset(260, 0), isolate_.now()));
  pumpUntilSettled();
  EXPECT_EQ(tabs_->index(), 1);
  EXPECT_EQ(globalRect(ByText("page 1")).left, 0);
  // Three tabs have indices 0 to 2, so 3 is the first one refused.
  EXPECT_THROW(tabs_->animateTo(3).detach(), IndexError);
}

TEST_F(TabsTest, ThePinnedHeaderStaysWhileTheBodyScrolls) {
  auto controller = std::make_shared<ScrollController>();
  show(Make<Directionality>(
      TextDirection::kLtr,
      Make<NestedScrollView>(Text::Make("header"), 50.0,
                             ListView::Builder({.controller = controller,
                                                .itemCount = 100,
                                                .itemBuilder = [](BuildContext&, int i) -> ComponentRef {
                                                  return Make<SizedBox>(std::nullopt, 40.0,
                                                                        Text::Make("line " + std::to_string(i)));
                                                }}))));
  EXPECT_EQ(globalRect(ByText("line 0")).top, 50);
  controller->jumpTo(400);
  binding_.pump();
  EXPECT_EQ(globalRect(ByText("header")).top, 0);
  EXPECT_EQ(globalRect(ByText("line 10")).top, 50);
}

}  // namespace
}  // namespace toolkit
