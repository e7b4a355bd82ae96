/*
 * Drives animated widgets through a test binding and checks what they lay out, paint and hit-test.
 * Explicit transitions read a controller that the test sets by hand, then pumps a frame to apply.
 * Implicit animations are started by attaching a second tree of the same shape with new targets:
 * one pump starts the run, a timed pump lands partway, and settling brings it to the end. Checks
 * partway use wide ranges so that they do not depend on the exact easing curve, while start and
 * end values are exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/animation/cross_fade.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByText;
using testing::ByType;

// Shared helpers for the tests below. The frame, lookup and tap functions come from WidgetTest,
// and binding_ carries the frames and taps.
class TransitionsTest : public testing::WidgetTest {
 protected:
  // Returns -1, which is no valid opacity, when the element found has no RenderOpacity, so the
  // calling expectation fails instead of dereferencing null.
  double opacityOf(const testing::Finder& finder) {
    auto* opacity = dynamic_cast<RenderOpacity*>(findOne(finder).findRenderObject());
    return opacity ? opacity->opacity() : -1;
  }
  // A square that tests can find again by its name, since the key is built from it. Two boxes with
  // different names also count as different children where keys are compared.
  ComponentRef box(const char* name, double size = 100) {
    return Container::Make({.color = Color(0xFF3366CC), .width = size, .height = size, .key = MakeValueKey(name)});
  }
};

TEST_F(TransitionsTest, SlidesMoveByFractionsOfTheChildAndHitTestsFollow) {
  auto controller = AnimationController::Make({.duration = Milliseconds(100)});
  // The offsets are fractions of the child's own size: for the 100 by 100 box, (1.5, 0.5) means
  // 150 across and 50 down.
  auto position = Animate<Offset>(controller, MakeTween(Offset(0, 0), Offset(1.5, 0.5)));
  int taps = 0;
  show(Make<Align>(Alignment::TopLeft(),
             Make<SlideTransition>(position, GestureDetector::Make({.onTap = [&] { ++taps; }, .child = box("box")}))));
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("box"))), Rect::FromLTWH(0, 0, 100, 100));
  // Sets the value directly, so the controller's duration plays no part; the pump below brings the
  // new value into the tree.
  controller->setValue(1.0);
  binding_.pump();
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("box"))), Rect::FromLTWH(150, 50, 100, 100));
  // The box now covers 150 to 250 across and 50 to 150 down, so this point must miss it even
  // though the layout slot has not moved.
  binding_.tap({50, 40});  // where it was
  EXPECT_EQ(taps, 0);
  binding_.tap({200, 100});  // where it is
  EXPECT_EQ(taps, 1);
  // The test created the controller, so the test also disposes of it.
  controller->dispose();
}

TEST_F(TransitionsTest, FadeScaleRotationAndSizeFollowTheirAnimations) {
  // One controller at 0.5 feeds the four transitions, so a single setValue moves them together.
  auto controller = AnimationController::Make({.value = 0.5, .duration = Milliseconds(100)});
  show(Column::Make(
      {.children = {Make<FadeTransition>(controller, box("fade", 20), MakeValueKey("f")),
                    Make<ScaleTransition>(controller, box("scale", 20)),
                    SizeTransition::Make({.sizeFactor = controller, .axisAlignment = -1, .child = box("size", 40),
                                          .key = MakeValueKey("s")}),
                    Make<RotationTransition>(controller, box("turn", 20))}}));
  EXPECT_DOUBLE_EQ(opacityOf(ByType<Opacity>()), 0.5);
  // The size factor scales the space taken in layout: 0.5 · 40 = 20 here, and 0.25 · 40 = 10
  // further down.
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("s"))).height(), 20);
  // The scaled box keeps its layout size; painting (and so its global
  // position) is scaled about its centre.
  std::vector<Element*> transforms = find(ByType<Transform>());
  // An assertion, because the elements are indexed below.
  ASSERT_EQ(transforms.size(), 2u);  // the scale, then the rotation
  Offset layoutOrigin = globalRect(*transforms[0]).topLeft();
  Offset paintedOrigin = globalRect(ByKey(MakeValueKey("scale"))).topLeft();
  // At half scale the 20 box paints 10 wide about its centre, so its corner moves in by (20 - 10)
  // / 2 = 5.
  EXPECT_NEAR((paintedOrigin - layoutOrigin).dx, 5, 1e-9);
  EXPECT_NEAR((paintedOrigin - layoutOrigin).dy, 5, 1e-9);
  // Half a turn: the rotated box's origin is its far corner.
  Offset turned = globalRect(ByKey(MakeValueKey("turn"))).topLeft() - globalRect(*transforms[1]).topLeft();
  // A value of 0.5 is half a turn, which carries the corner (0, 0) to (20, 20). The check relies
  // on globalRect following the box's own origin; an upright bounding box would still start at (0,
  // 0).
  EXPECT_NEAR(turned.dx, 20, 1e-9);
  EXPECT_NEAR(turned.dy, 20, 1e-9);
  controller->setValue(0.25);
  binding_.pump();
  EXPECT_DOUBLE_EQ(opacityOf(ByType<Opacity>()), 0.25);
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("s"))).height(), 10);
  paintedOrigin = globalRect(ByKey(MakeValueKey("scale"))).topLeft();
  // At a quarter of its size the box is 5 wide, so the corner moves in by (20 - 5) / 2 = 7.5.
  EXPECT_NEAR((paintedOrigin - globalRect(*find(ByType<Transform>())[0]).topLeft()).dx, 7.5, 1e-9);
  controller->dispose();
}

TEST_F(TransitionsTest, ImplicitAnimationsRunFromTheCurrentValueToTheNewTarget) {
  // Both calls give the same widget types in the same places, so attaching the second tree updates
  // the existing widgets and they animate from their old values.
  auto tree = [&](double opacity, double width) {
    return Make<Align>(Alignment::TopLeft(),
                 Column::Make({.children = {AnimatedOpacity::Make({.opacity = opacity,
                                                                   .duration = Milliseconds(200),
                                                                   .child = box("faded", 10)}),
                                            AnimatedContainer::Make({.color = Color(0xFF000000),
                                                                     .width = width,
                                                                     .height = 10.0,
                                                                     .duration = Milliseconds(100),
                                                                     .key = MakeValueKey("grow")})}}));
  };
  // The first build shows its values at once; there is no earlier value to run from.
  show(tree(1.0, 50));
  EXPECT_DOUBLE_EQ(opacityOf(ByType<Opacity>()), 1.0);
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("grow"))).width(), 50);
  binding_.attachRoot(tree(0.0, 150));
  binding_.pump();  // the runs start at this frame
  binding_.pump(Milliseconds(50));
  double partial = opacityOf(ByType<Opacity>());
  // 50 of 200 ms is a quarter of the run, which would be 0.75 without easing. The bounds leave
  // room for a curve.
  EXPECT_GT(partial, 0.6);
  EXPECT_LT(partial, 0.9);
  double width = globalRect(ByKey(MakeValueKey("grow"))).width();
  // The container's run is shorter, so the same 50 ms is half of it, near 100 on the way from 50
  // to 150.
  EXPECT_GT(width, 70);
  EXPECT_LT(width, 130);
  // Runs on until both animations have ended, the longer one included.
  pumpUntilSettled();
  EXPECT_DOUBLE_EQ(opacityOf(ByType<Opacity>()), 0.0);
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("grow"))).width(), 150);
}

TEST_F(TransitionsTest, AnAnimatedContainerPassesItsDecorationAlong) {
  auto tree = [&](Color color, double radius) {
    return Make<Align>(Alignment::TopLeft(),
                       AnimatedContainer::Make({.decoration = BoxDecoration{.color = color,
                                                                             .borderRadius = BorderRadius::Circular(radius)},
                                                .width = 100.0,
                                                .height = 100.0,
                                                .duration = Milliseconds(100)}));
  };
  show(tree(Color(0xFF000000), 0));
  binding_.attachRoot(tree(Color(0xFFFFFFFF), 40));
  binding_.pump();
  binding_.pump(Milliseconds(50));
  auto* box = dynamic_cast<RenderDecoratedBox*>(findOne(ByType<DecoratedBox>()).findRenderObject());
  ASSERT_NE(box, nullptr);
  BoxDecoration mid = box->decoration();
  // Both fields are optional and are dereferenced below, so stop here if either was lost on the
  // way.
  ASSERT_TRUE(mid.color && mid.borderRadius);
  // Halfway without easing, red would be near 128 of 255 and the radius near 20 of 40. Values
  // strictly between the ends show that the decoration is blended and not swapped in one step.
  EXPECT_GT(mid.color->red(), 40);
  EXPECT_LT(mid.color->red(), 215);
  EXPECT_GT(mid.borderRadius->topLeft.x, 5);
  EXPECT_LT(mid.borderRadius->topLeft.x, 35);
  pumpUntilSettled();
  // Looked up again so that the final checks do not depend on the earlier pointer having survived
  // the frames in between.
  box = dynamic_cast<RenderDecoratedBox*>(findOne(ByType<DecoratedBox>()).findRenderObject());
  EXPECT_EQ(box->decoration().color, Color(0xFFFFFFFF));
  EXPECT_EQ(box->decoration().borderRadius, BorderRadius::Circular(40));
}

TEST_F(TransitionsTest, TweenAnimationBuildersReportTheirValueAndEnd) {
  // Collects the value from every builder call, so the first and last entries show where the run
  // began and ended. The lambdas capture both locals by reference, so these must outlive the
  // tree's use of them.
  std::vector<int> values;
  int ends = 0;
  auto tree = [&](int end) {
    return TweenAnimationBuilder<int>::Make({.begin = 0,
                                             .end = end,
                                             .duration = Milliseconds(100),
                                             .builder = [&](BuildContext&, const int& v, const ComponentRef&) {
                                               values.push_back(v);
                                               return Text::Make(std::to_string(v));
                                             },
                                             .onEnd = [&] { ++ends; }});
  };
  // Supplies the reading direction for the Text that the builder returns.
  show(Make<Directionality>(TextDirection::kLtr, tree(10)));
  pumpUntilSettled();
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 10);
  // The end callback must fire once for the whole run, not once for each frame.
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(find(ByText("10")).size(), 1u);
  EXPECT_THROW(TweenAnimationBuilder<int>::Make({.end = 1, .duration = Milliseconds(-1)}), ArgumentError);
}

TEST_F(TransitionsTest, ASwitcherMovesBetweenChildrenThroughItsTransition) {
  std::vector<std::string> built;
  auto tree = [&](const char* name) {
    return AnimatedSwitcher::Make(
        {.child = box(name, 50),
         .duration = Milliseconds(100),
         .transitionBuilder = [&](const ComponentRef& child, AnimationRef<double> animation) -> ComponentRef {
           // Wraps each child in a ScaleTransition, so counting those further down tells how many
           // children the switcher is holding.
           return Make<ScaleTransition>(animation, child);
         }});
  };
  show(tree("a"));
  EXPECT_EQ(find(ByKey(MakeValueKey("a"))).size(), 1u);
  binding_.attachRoot(tree("b"));
  binding_.pump();
  // 40 of 100 ms, while the change is still under way.
  binding_.pump(Milliseconds(40));
  // Both are there while one leaves and the other comes.
  EXPECT_EQ(find(ByKey(MakeValueKey("a"))).size(), 1u);
  EXPECT_EQ(find(ByKey(MakeValueKey("b"))).size(), 1u);
  EXPECT_EQ(find(ByType<ScaleTransition>()).size(), 2u);
  pumpUntilSettled();
  EXPECT_TRUE(find(ByKey(MakeValueKey("a"))).empty());
  // The old child is gone once its transition has ended, leaving the new one alone.
  EXPECT_EQ(find(ByKey(MakeValueKey("b"))).size(), 1u);
  // The same type and key: no transition, the child is updated in place.
  binding_.attachRoot(tree("b"));
  binding_.pump();
  EXPECT_EQ(find(ByType<ScaleTransition>()).size(), 1u);
  // With no frame waiting, nothing was set in motion by the update.
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
}

TEST_F(TransitionsTest, ACrossFadePassesItsSizeFromOneChildToTheOther) {
  // Records which child was hit, in order, so one tap position can be used before and after the
  // fade.
  std::vector<std::string> taps;
  auto tree = [&](CrossFadeState state) {
    return Make<Align>(
        Alignment::TopLeft(),
        AnimatedCrossFade::Make(
            {.firstChild = GestureDetector::Make({.onTap = [&] { taps.push_back("first"); }, .child = box("first", 100)}),
             .secondChild = GestureDetector::Make(
                 {.onTap = [&] { taps.push_back("second"); },
                  .child = Container::Make({.color = Color(0xFF43A047), .width = 200.0, .height = 150.0,
                                            .key = MakeValueKey("second")})}),
             .crossFadeState = state,
             .duration = Milliseconds(200),
             .alignment = Alignment::TopLeft(),
             .key = MakeValueKey("fade")}));
  };
  show(tree(CrossFadeState::kShowFirst));
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("fade"))).size(), Size(100, 100));
  binding_.tap({50, 50});
  EXPECT_EQ(taps, std::vector<std::string>{"first"});
  binding_.attachRoot(tree(CrossFadeState::kShowSecond));
  binding_.pump();
  binding_.pump(Milliseconds(100));
  Size mid = globalRect(ByKey(MakeValueKey("fade"))).size();
  // Halfway through 200 ms the size would be 150 by 125 without easing, between 100 by 100 and 200
  // by 150.
  EXPECT_GT(mid.width, 120);
  EXPECT_LT(mid.width, 180);
  EXPECT_GT(mid.height, 105);
  EXPECT_LT(mid.height, 145);
  // Width grows by 100t and height by 50t, so the width gain is twice the height gain at any t.
  // This holds whatever the curve, which is why the tolerance can be tight.
  EXPECT_NEAR(mid.width - 100, 2 * (mid.height - 100), 1e-6);  // one t for both
  std::vector<Element*> opacities = find(ByType<Opacity>());
  // Both children are still in the tree during the fade, each under its own Opacity. The assertion
  // guards the indexing below.
  ASSERT_EQ(opacities.size(), 2u);
  double a = static_cast<RenderOpacity*>(opacities[0]->findRenderObject())->opacity();
  double b = static_cast<RenderOpacity*>(opacities[1]->findRenderObject())->opacity();
  // One child fades out exactly as the other fades in, so the order in which the two were found
  // does not matter.
  EXPECT_NEAR(a + b, 1.0, 1e-9);
  pumpUntilSettled();
  EXPECT_EQ(globalRect(ByKey(MakeValueKey("fade"))).size(), Size(200, 150));
  // Only the child shown takes taps.
  binding_.tap({50, 50});
  // The point (50, 50) lies inside both children, so a second "first" here would mean the hidden
  // child still takes taps.
  EXPECT_EQ(taps, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace toolkit
