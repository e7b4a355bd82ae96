/*
 * Checks the widget tester itself: finding elements, measuring them in the window, sending input
 * and waiting for frames. Most tests show a small tree through the fixture and compare the
 * tester's answers with positions worked out by hand. Where the tester is meant to fail a test,
 * the failure is caught with the gtest-spi macros, so the expected failure doesn't count against
 * this one.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByText;
using testing::ByType;

class WidgetTesterTest : public testing::WidgetTest {};

// In the 400 wide window the column centres both children. The first is 100 wide and starts at
// (400 - 100) / 2 = 150. The second is 60 + 2 × 10 = 80 wide with its padding, which starts at
// 160, so the inner box is at 170, and at 40 + 10 = 50 from the top.
ComponentRef TwoLabels() {
  return Make<Directionality>(
      TextDirection::kLtr,
      Column::Make({.children = {
                        Make<SizedBox>(100.0, 40.0, Text::Make({.text = "first", .key = MakeValueKey("a")})),
                        Make<Padding>(EdgeInsets::All(10), Make<SizedBox>(60.0, 30.0, Text::Make("second"))),
                    }}));
}

TEST_F(WidgetTesterTest, FindersMatchByKeyTypeAndText) {
  show(TwoLabels());
  EXPECT_EQ(find(ByType<Text>()).size(), 2u);
  EXPECT_EQ(find(ByType<SizedBox>()).size(), 2u);
  // Both finders must lead to the same element, hence the comparison of addresses.
  EXPECT_EQ(&findOne(ByKey(MakeValueKey("a"))), &findOne(ByText("first")));
  // A text finder compares the whole text, so a prefix finds nothing.
  EXPECT_TRUE(find(ByText("firs")).empty());
  EXPECT_TRUE(find(ByKey(MakeValueKey("b"))).empty());
  // A finder that matches none or several fails the test.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(findOne(ByText("third")), StateError), "found 0");
  // findOne both records a failure and throws. The inner macro takes the exception, the outer one
  // the recorded failure and its message.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(findOne(ByType<Text>()), StateError), "found 2");
}

TEST_F(WidgetTesterTest, GlobalRectanglesFollowTheWindowAndItsPixelRatio) {
  show(TwoLabels());
  EXPECT_EQ(globalRect(ByText("first")), Rect::FromLTWH(150, 0, 100, 40));
  EXPECT_EQ(globalRect(ByText("second")), Rect::FromLTWH(170, 50, 60, 30));
  // 800 × 600 physical pixels at ratio 2: the same 400 × 300 logical window.
  setWindow({800, 600}, 2.0);
  // The rectangles are read after a frame, so that the new window size has been laid out.
  binding_.pump();
  EXPECT_EQ(globalRect(ByText("second")), Rect::FromLTWH(170, 50, 60, 30));
  // The image is in physical pixels, unlike the rectangles.
  EXPECT_EQ(binding_.renderImage().width(), 800);
  setWindow({600, 300}, 1.0);
  binding_.pump();
  // (600 - 100) / 2 = 250.
  EXPECT_EQ(globalRect(ByText("first")), Rect::FromLTWH(250, 0, 100, 40));
}

TEST_F(WidgetTesterTest, InputReachesTheFoundElement) {
  std::vector<std::string> seen;
  double flingVelocity = 0;
  show(Column::Make({.children = {
      GestureDetector::Make({.onTap = [&] { seen.push_back("tap"); },
                             .onLongPress = [&] { seen.push_back("long"); },
                             .child = Container::Make({.color = Color(0xFF2060A0), .width = 100.0, .height = 100.0}),
                             .key = MakeValueKey("pad")}),
      GestureDetector::Make({.onVerticalDragEnd =
                                 [&](const DragEndDetails& d) {
                                   seen.push_back("fling");
                                   flingVelocity = d.velocity.dy;
                                 },
                             .child = Container::Make({.color = Color(0xFF2060A0), .width = 100.0, .height = 100.0}),
                             .key = MakeValueKey("list")}),
  }}));
  tapAt(ByKey(MakeValueKey("pad")));
  longPressAt(ByKey(MakeValueKey("pad")));
  flingAt(ByKey(MakeValueKey("list")), {0, -80}, 2000);
  // The exact list also shows that the long press did not count as a tap too.
  EXPECT_EQ(seen, (std::vector<std::string>{"tap", "long", "fling"}));
  // The drag goes upwards, so the velocity is negative; 200 allows for a tenth of deviation.
  EXPECT_NEAR(flingVelocity, -2000, 200);
}

TEST_F(WidgetTesterTest, PumpUntilSettledIsBounded) {
  show(TwoLabels());
  // A frame callback that asks for a frame in every frame never settles.
  std::function<void(Duration)> again = [&](Duration) { binding_.frameClock().scheduleFrameCallback(again); };
  binding_.frameClock().scheduleFrameCallback(again);
  Instant start = isolate_.now();
  EXPECT_NONFATAL_FAILURE(pumpUntilSettled(Seconds(1)), "still scheduled");
  EXPECT_GE(isolate_.now() - start, Seconds(1));
  // The wait has to stop soon after its limit, less than 100 ms late on the isolate's clock.
  EXPECT_LT(isolate_.now() - start, Milliseconds(1100));
  // Whatever gets scheduled from here on is the empty function, so the chain of frames ends.
  again = [](Duration) {};
  EXPECT_LE(pumpUntilSettled(), 2);
}

TEST_F(WidgetTesterTest, TheTestersBindingIsTheInstanceDuringTheTest) {
  EXPECT_EQ(&Binding::instance(), &binding_);
  // With a binding in place, ensureInitialized has to return it and not create another.
  EXPECT_EQ(&Binding::ensureInitialized(), &binding_);
}

}  // namespace
}  // namespace toolkit
