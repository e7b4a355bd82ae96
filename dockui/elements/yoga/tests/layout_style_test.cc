/*
 * Feeds text-format messages to the conversions between element properties and the flexbox layer
 * and compares the plain values that come back. The first tests cover styles and lengths, the next
 * ones the durations, delays and easing curves of transitions. The last one checks how
 * buildLayoutAnimation() puts these together on one clock for position and size. The functions are
 * called directly, without widgets or a layout run, and the tables put the input text into the
 * failure message.
 */
#include "dockui/elements/yoga/layout_style.h"

#include <gtest/gtest.h>
#include <google/protobuf/text_format.h>

#include <cmath>
#include <limits>

namespace dockui::elements {
namespace {

namespace el = vistreo::elements;

// An empty text gives a message with no field set, which the tables use for the unset case.
template <class M>
M Parse(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

YogaValue Pt(double v) { return {v, YogaUnit::kPoint}; }
YogaValue Pc(double v) { return {v, YogaUnit::kPercent}; }

// A field that is absent and a field set to 0 must stay apart: the first gives the default shrink
// of 1, the second 0.
TEST(CreateYogaStyle, EmptyPropertiesSetOnlyFlexShrink) {
  YogaStyle expected;
  expected.flexShrink = 1.0;
  EXPECT_EQ(createYogaStyle({}), expected);
  EXPECT_EQ(createYogaStyle(Parse<el::LayoutProperties>("flexShrink: 0")).flexShrink, 0.0);
}

TEST(CreateYogaStyle, EachPropertySetsItsMember) {
  YogaStyle s = createYogaStyle(Parse<el::LayoutProperties>(R"(
      flexDirection: FLEX_DIRECTION_ROW_REVERSE justifyContent: JUSTIFY_CONTENT_BETWEEN
      alignItems: ALIGN_ITEMS_BASELINE_LAST alignSelf: ALIGN_ITEMS_BASELINE_FIRST
      positionType: POSITION_ABSOLUTE flexWrap: FLEX_WRAP_WRAP_REVERSE flexGrow: 2 flexShrink: 0.5
      flexBasis { value: 0.25 unit: DIMENSION_UNIT_FRACTION }
      margin { left { value: 4 } all { unit: DIMENSION_UNIT_UNKNOWN value: 3 } }
      position { top { value: 1 unit: DIMENSION_UNIT_POINT } }
      padding { vertical { } }
      width { value: 10 } height { value: 0.5 unit: DIMENSION_UNIT_FRACTION }
      minWidth { value: 1 } minHeight { value: 2 } maxWidth { value: 3 } maxHeight { value: 4 }
      aspectRatio: 1.5)"));
  EXPECT_EQ(s.flexDirection, YogaFlexDirection::kRowReverse);
  EXPECT_EQ(s.justifyContent, YogaJustify::kSpaceBetween);
  EXPECT_EQ(s.alignItems, YogaAlign::kBaseline);
  // In alignSelf the first-baseline value falls back to kAuto, whereas the last-baseline value of
  // alignItems above becomes kBaseline.
  EXPECT_EQ(s.alignSelf, YogaAlign::kAuto);
  EXPECT_EQ(s.positionType, YogaPositionType::kAbsolute);
  EXPECT_EQ(s.flexWrap, YogaWrap::kWrapReverse);
  EXPECT_EQ(s.flexGrow, 2.0);
  EXPECT_EQ(s.flexShrink, 0.5);
  EXPECT_EQ(s.flexBasis, Pc(25));
  // An explicitly unknown unit means auto and drops the number 3, leaving NaN. The comparison
  // works because YogaValue counts two NaN numbers as equal.
  EXPECT_EQ(s.margin, (YogaEdgeInsets{.left = Pt(4), .all = YogaValue{NAN, YogaUnit::kAuto}}));
  EXPECT_EQ(s.position, (YogaEdgeInsets{.top = Pt(1)}));
  // The empty vertical edge is present in the message, so it becomes a set member whose unit is
  // undefined, not an absent one.
  EXPECT_EQ(s.padding, (YogaEdgeInsets{.vertical = YogaValue{NAN, YogaUnit::kUndefined}}));
  EXPECT_EQ(s.width, Pt(10));
  EXPECT_EQ(s.height, Pc(50));
  EXPECT_EQ(s.minWidth, Pt(1));
  EXPECT_EQ(s.minHeight, Pt(2));
  EXPECT_EQ(s.maxWidth, Pt(3));
  EXPECT_EQ(s.maxHeight, Pt(4));
  EXPECT_EQ(s.aspectRatio, 1.5);
  // Never set by the renderer.
  EXPECT_FALSE(s.direction || s.alignContent || s.overflow || s.display || s.flex || s.border);
}

TEST(CreateYogaStyle, EnumerationsMapAsTheTablesSay) {
  // The check is a predicate instead of an expected value, since the rows look at members of
  // different enumeration types.
  struct Case {
    std::string text;
    std::function<bool(const YogaStyle&)> check;
  };
  // Unknown values fall back to a definite choice: column, relative, no wrapping, and kAuto for
  // alignSelf. Space-evenly ends up as kFlexStart, and an automatic alignItems as kStretch.
  std::vector<Case> cases = {
      {"flexDirection: FLEX_DIRECTION_UNKNOWN", [](auto& s) { return s.flexDirection == YogaFlexDirection::kColumn; }},
      {"flexDirection: FLEX_DIRECTION_ROW", [](auto& s) { return s.flexDirection == YogaFlexDirection::kRow; }},
      {"flexDirection: FLEX_DIRECTION_COLUMN_REVERSE",
       [](auto& s) { return s.flexDirection == YogaFlexDirection::kColumnReverse; }},
      {"justifyContent: JUSTIFY_CONTENT_SPACE_EVENLY", [](auto& s) { return s.justifyContent == YogaJustify::kFlexStart; }},
      {"justifyContent: JUSTIFY_CONTENT_SPACE_AROUND", [](auto& s) { return s.justifyContent == YogaJustify::kSpaceAround; }},
      {"justifyContent: JUSTIFY_CONTENT_FLEX_END", [](auto& s) { return s.justifyContent == YogaJustify::kFlexEnd; }},
      {"justifyContent: JUSTIFY_CONTENT_CENTER", [](auto& s) { return s.justifyContent == YogaJustify::kCenter; }},
      {"alignItems: ALIGN_ITEMS_AUTO", [](auto& s) { return s.alignItems == YogaAlign::kStretch; }},
      {"alignItems: ALIGN_ITEMS_START", [](auto& s) { return s.alignItems == YogaAlign::kFlexStart; }},
      {"alignItems: ALIGN_ITEMS_END", [](auto& s) { return s.alignItems == YogaAlign::kFlexEnd; }},
      {"alignSelf: ALIGN_ITEMS_UNKNOWN", [](auto& s) { return s.alignSelf == YogaAlign::kAuto; }},
      {"alignSelf: ALIGN_ITEMS_STRETCH", [](auto& s) { return s.alignSelf == YogaAlign::kStretch; }},
      {"alignSelf: ALIGN_ITEMS_CENTER", [](auto& s) { return s.alignSelf == YogaAlign::kCenter; }},
      {"positionType: POSITION_UNKNOWN", [](auto& s) { return s.positionType == YogaPositionType::kRelative; }},
      {"flexWrap: FLEX_WRAP_UNKNOWN", [](auto& s) { return s.flexWrap == YogaWrap::kNoWrap; }},
      {"flexWrap: FLEX_WRAP_WRAP", [](auto& s) { return s.flexWrap == YogaWrap::kWrap; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(createYogaStyle(Parse<el::LayoutProperties>(c.text)))) << c.text;
}

TEST(ConvertToYogaValue, UnitsAndNumbers) {
  struct Case {
    std::string text;
    YogaValue expected;
  };
  // The outcome depends on which fields are present. An unknown unit gives auto even beside a
  // number, neither field gives undefined, a number alone counts as points, and a point unit alone
  // gives 0 points.
  std::vector<Case> cases = {
      {"value: 0.5 unit: DIMENSION_UNIT_FRACTION", Pc(50)},
      {"value: 10 unit: DIMENSION_UNIT_UNKNOWN", {NAN, YogaUnit::kAuto}},
      {"", {NAN, YogaUnit::kUndefined}},
      {"value: 7", Pt(7)},
      {"unit: DIMENSION_UNIT_POINT", Pt(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(convertToYogaValue(Parse<el::Dimension>(c.text)), c.expected) << c.text;
}

// ---------------------------------------------------------------- timing

TEST(TransitionTiming, DurationsDelaysAndTheirConversion) {
  EXPECT_EQ(convertToDuration(1.2345), toolkit::Milliseconds(1235));
  EXPECT_EQ(convertToDuration(0.0004), toolkit::Milliseconds(0));
  EXPECT_EQ(convertToDuration(0.0025), toolkit::Milliseconds(3));  // halves away from zero
  EXPECT_EQ(convertToDuration(NAN), toolkit::Milliseconds(0));
  EXPECT_EQ(convertToDuration(std::numeric_limits<double>::infinity()), toolkit::Milliseconds(0));
  // The largest int64 divided by 1000 is the highest number of milliseconds that can still be
  // multiplied by 1000 without overflow. An overflow that wrapped around could show as a negative
  // count, which the next line rules out.
  EXPECT_EQ(convertToDuration(1e300), toolkit::Milliseconds(std::numeric_limits<int64_t>::max() / 1000));
  EXPECT_GT(convertToDuration(1e300).count(), 0);

  struct Case {
    std::string curve;
    double duration, delay;
  };
  // The number of params decides whether the last one is a delay. One is a delay alone, three are
  // a control point and a delay, five are two control points and a delay; two and four are shape
  // only, so the delay is 0. Negative and infinite delays count as 0, negative and NaN durations
  // as the default 1 s.
  std::vector<Case> cases = {
      {"", 1, 0},
      {"durationSeconds: 2.5", 2.5, 0},
      {"durationSeconds: -3", 1, 0},
      {"durationSeconds: nan", 1, 0},
      {"params: 0.75", 1, 0.75},
      {"params: 0.3 params: 0.8", 1, 0},
      {"params: 0.3 params: 0.8 params: 0.2", 1, 0.2},
      {"params: 0.4 params: 0 params: 0.2 params: 1", 1, 0},
      {"params: 0.4 params: 0 params: 0.2 params: 1 params: 1.5", 1, 1.5},
      {"params: -2", 1, 0},
      {"params: inf", 1, 0},
  };
  for (const Case& c : cases) {
    auto curve = Parse<el::TransitionCurve>(c.curve);
    // The message holds floats.
    EXPECT_EQ(extractDurationSeconds(&curve), double(float(c.duration))) << c.curve;
    EXPECT_EQ(extractTransitionDelay(&curve), double(float(c.delay))) << c.curve;
  }
  // No curve at all is told apart from an empty one: null gives 0 s, the empty message in the
  // first row 1 s.
  EXPECT_EQ(extractDurationSeconds(nullptr), 0);
  EXPECT_EQ(extractTransitionDelay(nullptr), 0);
}

TEST(TransitionTiming, CurvesByType) {
  struct Case {
    std::string curve;
    double at25, at50;
  };
  // Expected values come from the toolkit's own cubic, so the table checks which control points
  // are chosen, not how a cubic is solved.
  auto cubic = [](double a, double b, double c, double d, double t) { return toolkit::Cubic(a, b, c, d).transform(t); };
  // The quadratic control point (0.5, 0.5) gives x = 2t(1 - t) * 0.5 + t² = t and the same for y,
  // hence the straight line. A y of 7 is clamped to 1 and so matches the row with (0, 1).
  std::vector<Case> cases = {
      {"", 0.25, 0.5},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_LINEAR", 0.25, 0.5},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_ACCELERATE_DECELERATE", cubic(0.4, 0, 0.2, 1, 0.25),
       cubic(0.4, 0, 0.2, 1, 0.5)},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_ACCELERATE", cubic(0.4, 0, 1, 1, 0.25), cubic(0.4, 0, 1, 1, 0.5)},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_DECELERATE", cubic(0, 0, 0.2, 1, 0.25), cubic(0, 0, 0.2, 1, 0.5)},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_CUBIC_BEZIER params: 0.1 params: 0.2 params: 0.3 params: 0.4",
       cubic(0.1, 0.2, 0.3, 0.4, 0.25), cubic(0.1, 0.2, 0.3, 0.4, 0.5)},
      // Too few or unusable parameters: linear.
      {"transitionCurveType: TRANSITION_CURVE_TYPE_CUBIC_BEZIER params: 0.1 params: 0.2 params: 0.3", 0.25, 0.5},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_CUBIC_BEZIER params: 0.1 params: nan params: 0.3 params: 1", 0.25,
       0.5},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_QUADRATIC_BEZIER params: 0.5 params: 0.5", 0.25, 0.5},
      // Control point (0, 1): x = t², y = 2t - t², so y(0.25) = 0.75.
      {"transitionCurveType: TRANSITION_CURVE_TYPE_QUADRATIC_BEZIER params: 0 params: 1", 0.75, 2 * std::sqrt(0.5) - 0.5},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_QUADRATIC_BEZIER params: 0 params: 7", 0.75, 2 * std::sqrt(0.5) - 0.5},
      {"transitionCurveType: TRANSITION_CURVE_TYPE_QUADRATIC_BEZIER params: inf params: 1", 0.25, 0.5},
  };
  for (const Case& c : cases) {
    toolkit::CurveRef curve = convertToCurve(Parse<el::TransitionCurve>(c.curve));
    EXPECT_NEAR(curve->transform(0.25), c.at25, 1e-6) << c.curve;
    EXPECT_NEAR(curve->transform(0.5), c.at50, 1e-6) << c.curve;
    EXPECT_EQ(curve->transform(0), 0) << c.curve;
    EXPECT_EQ(curve->transform(1), 1) << c.curve;
  }
}

TEST(TransitionTiming, TheQuadraticCurveIsMonotone) {
  // With control point cx, x(t) = (1 - 2cx)t² + 2cx * t loses its square term at cx = 0.5, where
  // the usual quadratic formula would divide by zero. 0 and 1 are the ends of the clamped range.
  for (double x : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    for (double y : {0.0, 0.3, 1.0}) {
      QuadraticBezierCurve curve(x, y);
      double previous = 0;
      for (int i = 1; i <= 100; ++i) {
        double v = curve.transform(i / 100.0);
        // A sample may fall behind the one before by rounding only.
        EXPECT_GE(v, previous - 1e-12) << x << "," << y << " at " << i;
        previous = v;
      }
    }
  }
}

TEST(BuildLayoutAnimation, PositionAndSizeShareOneClock) {
  EXPECT_FALSE(buildLayoutAnimation(nullptr));
  auto none = Parse<el::TransitionProperties>("transitionValues { valueType: TRANSITION_VALUE_TYPE_SCALE }");
  EXPECT_FALSE(buildLayoutAnimation(&none));

  auto sizeOnly = Parse<el::TransitionProperties>(
      "transitionValues { valueType: TRANSITION_VALUE_TYPE_WIDTH_HEIGHT transitionOnShow: true }");
  auto info = buildLayoutAnimation(&sizeOnly);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->initialSize, (toolkit::Size{0, 0}));
  EXPECT_FALSE(info->positionCurve);
  EXPECT_FALSE(info->initialPosition);
  // The value carries no curve, yet the clock lasts the default 1 s.
  EXPECT_EQ(info->duration, toolkit::Milliseconds(1000));

  auto both = Parse<el::TransitionProperties>(R"(
      transitionValues { valueType: TRANSITION_VALUE_TYPE_X_Y
                         transitionCurve { durationSeconds: 1 params: 1 }
                         transitionOnShow: true
                         transitionOnShowInitialValue { pointValue { x: 5 y: 6 } } }
      transitionValues { valueType: TRANSITION_VALUE_TYPE_WIDTH_HEIGHT
                         transitionCurve { durationSeconds: 0.5 }
                         transitionOnShowInitialValue { sizeValue { width: 1 height: 2 } } })");
  info = buildLayoutAnimation(&both);
  ASSERT_TRUE(info);
  // Position ends at 1 s delay + 1 s run = 2 s, size at 0.5 s, and the later end sets the clock.
  // Position thus fills the part from 0.5 to 1 and size the part from 0 to 0.25.
  EXPECT_EQ(info->duration, toolkit::Milliseconds(2000));
  EXPECT_EQ(info->initialPosition, (toolkit::Offset{5, 6}));
  EXPECT_FALSE(info->initialSize);  // not shown with a transition
  // Position waits the first second, then runs; size runs the first quarter.
  EXPECT_EQ(info->positionCurve->transform(0.5), 0);
  // (0.75 - 0.5) / 0.5 = 0.5 for position, and 0.125 / 0.25 = 0.5 for size on the next line.
  EXPECT_NEAR(info->positionCurve->transform(0.75), 0.5, 1e-12);
  EXPECT_NEAR(info->sizeCurve->transform(0.125), 0.5, 1e-12);
  EXPECT_EQ(info->sizeCurve->transform(0.3), 1);

  auto twice = Parse<el::TransitionProperties>(R"(
      transitionValues { valueType: TRANSITION_VALUE_TYPE_X_Y }
      transitionValues { valueType: TRANSITION_VALUE_TYPE_X_Y })");
  // Two values of one type cancel each other, which leaves neither position nor size to animate.
  EXPECT_FALSE(buildLayoutAnimation(&twice));
}

}  // namespace
}  // namespace dockui::elements
