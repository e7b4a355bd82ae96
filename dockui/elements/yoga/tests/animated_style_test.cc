/*
 * Shows widgets built from text-format messages, moves the test clock on by hand and reads which
 * scale, rotation and opacity the widget's state holds at that moment. showStyle() shows the
 * widget, advance() pumps a frame, and at() looks up the state in the current tree and asks it for
 * one quantity. Calling showStyle() again with another style updates the widget on screen, which
 * is how a change of target is played. The expected values of a run count time from a zero-length
 * frame, hence the advance(0) before the timed steps.
 */
#include "dockui/elements/yoga/animated_style.h"

#include <gtest/gtest.h>
#include <google/protobuf/text_format.h>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::elements::internal {
namespace {

namespace el = vistreo::elements;
using toolkit::Milliseconds;

// A text that does not parse is recorded with EXPECT, so that a message can still be returned;
// ASSERT would return without a value and does not compile here.
template <class M>
M Parse(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

// Frames fall on the display's frame grid: values in mid-run are near their ideal.
constexpr double kNear = 0.04;

class AnimatedStyleTest : public toolkit::testing::WidgetTest {
 protected:
  // Both messages die when this returns, while frames are pumped afterwards, so nothing in the
  // shown widget may keep pointing at them.
  void showStyle(const std::string& style, const std::string& transitions) {
    auto s = Parse<el::StyleProperties>(style);
    auto t = Parse<el::TransitionProperties>(transitions);
    show(AnimatedStyle::FromProperties(&s, &t, nullptr, toolkit::Make<toolkit::SizedBox>(10.0, 10.0)));
  }
  // The state is looked up anew at each call, because a later show() may have replaced the
  // element. The casts are unchecked and rely on the search by type.
  AnimatedStyleState& state() {
    auto& element = static_cast<toolkit::StatefulElement&>(findOne(toolkit::testing::ByType<AnimatedStyle>()));
    return static_cast<AnimatedStyleState&>(element.state());
  }
  // Empty means that the quantity is not applied at all, which differs from a neutral value such
  // as scale 1.
  std::optional<double> at(AnimatedStyle::Quantity q) { return state().current(q); }
  void advance(int ms) { binding_.pump(Milliseconds(ms)); }
};

TEST_F(AnimatedStyleTest, AScaleShownFromZeroGrowsLinearlyToItsTargetInOneSecond) {
  showStyle("", "transitionValues { valueType: TRANSITION_VALUE_TYPE_SCALE transitionOnShow: true }");
  EXPECT_EQ(at(AnimatedStyle::kScale), 0.0);
  EXPECT_FALSE(at(AnimatedStyle::kOpacity));  // no target: not applied
  advance(0);
  advance(500);
  EXPECT_NEAR(*at(AnimatedStyle::kScale), 0.5, kNear);
  advance(600);
  EXPECT_EQ(at(AnimatedStyle::kScale), 1.0);  // the neutral scale, no target given
  EXPECT_FALSE(state().controller()->isAnimating());
}

// Both curves give a delay of 1 s before a run of 1 s. At 900 ms the scale still waits at 1, at
// 1500 ms half the run is over (1 + 0.5 * (2 - 1) = 1.5), and 2100 ms is past the end. The control
// points (0, 0) and (1, 1) make the cubic a straight line, so the same numbers hold for it.
TEST_F(AnimatedStyleTest, DelaysRideBehindTheShapeParameters) {
  struct Case {
    const char* name;
    std::string curve;
  };
  std::vector<Case> cases = {
      {"one params value", "params: 1"},
      {"the fifth of five", "transitionCurveType: TRANSITION_CURVE_TYPE_CUBIC_BEZIER params: 0 params: 0 params: 1 "
                            "params: 1 params: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showStyle("scale: 2", "transitionValues { valueType: TRANSITION_VALUE_TYPE_SCALE transitionOnShow: true "
                          "transitionOnShowInitialFloatValue: 1 transitionCurve { " + c.curve + " } }");
    advance(0);
    advance(900);
    EXPECT_EQ(at(AnimatedStyle::kScale), 1.0);  // still waiting
    advance(600);
    EXPECT_NEAR(*at(AnimatedStyle::kScale), 1.5, kNear);
    advance(600);
    EXPECT_EQ(at(AnimatedStyle::kScale), 2.0);
    // Takes the widget off the screen, so that the next case is shown for the first time and its
    // on-show transition runs again.
    show(toolkit::Make<toolkit::SizedBox>(0.0, 0.0));
  }
}

TEST_F(AnimatedStyleTest, OpacityRunsOverTheSecondHalfOfTheClock) {
  showStyle("scale: 1 opacity: 1", R"(
      transitionValues { valueType: TRANSITION_VALUE_TYPE_SCALE transitionOnShow: true
                         transitionOnShowInitialValue { floatValue: 0.5 } transitionCurve { durationSeconds: 2 } }
      transitionValues { valueType: TRANSITION_VALUE_TYPE_ALPHA transitionOnShow: true
                         transitionCurve { durationSeconds: 1 params: 1 } })");
  // The clock is as long as the value that ends last: the scale ends at 2 s, the opacity at 1 s
  // delay + 1 s run = 2 s. After 1000 ms the scale is at 0.5 + 0.5 * 0.5 = 0.75, while the opacity
  // has yet to start.
  EXPECT_EQ(state().controller()->duration(), Milliseconds(2000));
  advance(0);
  advance(1000);
  EXPECT_NEAR(*at(AnimatedStyle::kScale), 0.75, kNear);
  EXPECT_EQ(at(AnimatedStyle::kOpacity), 0.0);
  advance(500);
  EXPECT_NEAR(*at(AnimatedStyle::kOpacity), 0.5, kNear);
  advance(600);
  EXPECT_EQ(at(AnimatedStyle::kOpacity), 1.0);
  EXPECT_EQ(at(AnimatedStyle::kScale), 1.0);
}

TEST_F(AnimatedStyleTest, AStaticOpacityStaysThroughAScaleAnimation) {
  showStyle("opacity: 0.5 scale: 1",
            "transitionValues { valueType: TRANSITION_VALUE_TYPE_SCALE transitionOnShow: true }");
  for (int ms : {0, 300, 300, 500}) {
    advance(ms);
    EXPECT_EQ(at(AnimatedStyle::kOpacity), 0.5f);
  }
  EXPECT_EQ(at(AnimatedStyle::kScale), 1.0);
}

TEST_F(AnimatedStyleTest, TwoAlphaValuesMeanNoOpacityAnimation) {
  showStyle("opacity: 0.3", R"(
      transitionValues { valueType: TRANSITION_VALUE_TYPE_ALPHA transitionOnShow: true }
      transitionValues { valueType: TRANSITION_VALUE_TYPE_ALPHA transitionOnShow: true })");
  // The message holds a float, so the double read back is 0.3f widened and would not equal the
  // literal 0.3.
  EXPECT_EQ(at(AnimatedStyle::kOpacity), 0.3f);
  EXPECT_FALSE(state().controller());
}

TEST_F(AnimatedStyleTest, WithoutInitialValuesNothingAnimatesUntilAChange) {
  const std::string transitions =
      "transitionValues { valueType: TRANSITION_VALUE_TYPE_ROTATION transitionCurve { durationSeconds: 1 } }";
  showStyle("rotation: 90", transitions);
  EXPECT_EQ(at(AnimatedStyle::kRotation), 90.0);
  advance(500);
  // The transition gives the state a controller, but without an on-show start or a changed target
  // it rests.
  EXPECT_FALSE(state().controller()->isAnimating());
  EXPECT_EQ(at(AnimatedStyle::kRotation), 90.0);
  // A new target runs from the value shown now.
  showStyle("rotation: 180", transitions);
  advance(0);
  advance(500);
  // Half of the way from 90 to 180, with a tolerance of 4 degrees.
  EXPECT_NEAR(*at(AnimatedStyle::kRotation), 135, 100 * kNear);
  advance(600);
  EXPECT_EQ(at(AnimatedStyle::kRotation), 180.0);
}

// A quantity without a transition shows a new server value at once, while
// one with a transition runs to its own new target; also mid-run.
TEST_F(AnimatedStyleTest, AChangeOfAQuantityWithoutTransitionShowsAtOnceBesideAnAnimatedOne) {
  struct Case {
    const char* name;
    AnimatedStyle::Quantity animated;
    std::string transition;  // of the animated quantity
    std::string before, after, again;  // the styles shown one after the other
    AnimatedStyle::Quantity still;
    std::optional<double> stillAfter, stillAgain;
    // The animated quantity has the same target in after and again, so the second change must not
    // send it elsewhere.
    double animatedFrom, animatedTo;
  };
  const auto value = [](const char* type) {
    return std::string("transitionValues { valueType: ") + type + " transitionCurve { durationSeconds: 1 } }";
  };
  // The still values are exact in binary (0.25, 0.75, 1.5 and whole numbers), so they survive the
  // message's floats and can be compared with EXPECT_EQ.
  const std::vector<Case> cases = {
      {"opacity beside a scale", AnimatedStyle::kScale, value("TRANSITION_VALUE_TYPE_SCALE"), "scale: 1 opacity: 0.5",
       "scale: 2 opacity: 0.25", "scale: 2 opacity: 0.75", AnimatedStyle::kOpacity, 0.25, 0.75, 1, 2},
      {"rotation beside an opacity", AnimatedStyle::kOpacity, value("TRANSITION_VALUE_TYPE_ALPHA"),
       "opacity: 1 rotation: 10", "opacity: 0 rotation: 45", "opacity: 0 rotation: 30", AnimatedStyle::kRotation, 45.0,
       30.0, 1, 0},
      {"scale beside a rotation", AnimatedStyle::kRotation, value("TRANSITION_VALUE_TYPE_ROTATION"),
       "rotation: 0 scale: 1", "rotation: 90 scale: 3", "rotation: 90 scale: 1.5", AnimatedStyle::kScale, 3.0, 1.5, 0,
       90},
      {"an opacity dropped beside a scale", AnimatedStyle::kScale, value("TRANSITION_VALUE_TYPE_SCALE"),
       "scale: 1 opacity: 0.5", "scale: 2", "scale: 2 opacity: 0.75", AnimatedStyle::kOpacity, std::nullopt, 0.75, 1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showStyle(c.before, c.transition);
    showStyle(c.after, c.transition);
    EXPECT_EQ(at(c.still), c.stillAfter) << "shown at once";
    advance(0);
    advance(500);
    EXPECT_NEAR(*at(c.animated), (c.animatedFrom + c.animatedTo) / 2, 100 * kNear);
    EXPECT_EQ(at(c.still), c.stillAfter);
    // The frame shows it too: the opacity layer holds the new value, or is gone.
    if (c.still == AnimatedStyle::kOpacity) {
      const auto layers = find(toolkit::testing::ByType<toolkit::Opacity>());
      ASSERT_EQ(layers.size(), c.stillAfter ? 1u : 0u);
      if (c.stillAfter) {
        EXPECT_EQ(static_cast<const toolkit::RenderOpacity*>(layers[0]->findRenderObject())->opacity(), *c.stillAfter);
      }
    }
    // A second change while the first still runs.
    showStyle(c.again, c.transition);
    EXPECT_EQ(at(c.still), c.stillAgain);
    advance(0);
    // 1100 ms after the second change outlasts a full run of 1 s, whether or not that change
    // restarted the clock.
    advance(1100);
    EXPECT_EQ(at(c.animated), c.animatedTo);
    EXPECT_EQ(at(c.still), c.stillAgain);
    show(toolkit::Make<toolkit::SizedBox>(0.0, 0.0));
  }
}

TEST_F(AnimatedStyleTest, TheAnchorPointIsTheTransformsCentre) {
  auto s = Parse<el::StyleProperties>("scale: 2");
  auto skein = Parse<mobile::skein::brackle::contrib::SkeinProperties>("anchorPoint { x: -1 y: 1 }");
  auto view = AnimatedStyle::FromProperties(&s, nullptr, &skein, toolkit::Make<toolkit::SizedBox>(10.0, 10.0));
  // In alignment coordinates x runs from -1 at the left to 1 at the right and y from -1 at the top
  // to 1 at the bottom, so (-1, 1) is the bottom left corner.
  EXPECT_EQ(view->alignment(), toolkit::Alignment::BottomLeft());
  EXPECT_FALSE(view->quantity(AnimatedStyle::kScale).curve);
  EXPECT_EQ(AnimatedStyle::FromProperties(nullptr, nullptr, nullptr, nullptr)->alignment(), toolkit::Alignment::Center());
}

}  // namespace
}  // namespace dockui::elements::internal
