/*
 * Checks tweens at known points: plain ends, curves, chains, weighted sequences and a tween bound
 * to a parent animation. The tests build their tweens locally and share no state, so they can run
 * in any order. Where an end must come back unrounded the comparison is exact; where a double is
 * computed, it allows for the last bits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/toolkit/animation/tween.h"

namespace toolkit {
namespace {

TEST(TweenTest, TweensInterpolateEachTypeAndHitTheirEndsExactly) {
  EXPECT_DOUBLE_EQ(Tween<double>(10, 20).transform(0.25), 12.5);
  // Integers round to the nearest value instead of being cut off: 2.6 gives 3 here, and 2.4 gives
  // 2 below.
  EXPECT_EQ(Tween<int>(0, 10).transform(0.26), 3);
  EXPECT_EQ(Tween<int>(0, 10).transform(0.24), 2);
  EXPECT_EQ(Tween<Offset>({0, 100}, {50, 0}).transform(0.5), Offset(25, 50));
  EXPECT_EQ(Tween<Size>({10, 20}, {30, 60}).transform(0.5), Size(20, 40));
  EXPECT_EQ(Tween<Rect>(Rect::FromLTWH(0, 0, 10, 10), Rect::FromLTWH(100, 50, 30, 30)).transform(0.5),
            Rect::FromLTWH(50, 25, 20, 20));
  Tween<Color> color(Color(0xFF000000), Color(0xFFFF8040));
  EXPECT_EQ(color.transform(0.5), Color::Lerp(Color(0xFF000000), Color(0xFFFF8040), 0.5));
  EXPECT_EQ(color.transform(0), Color(0xFF000000));
  EXPECT_EQ(color.transform(1), Color(0xFFFF8040));
  // The ends are the given values, not a sum that rounds.
  Tween<double> awkward(0.1, 0.7);
  EXPECT_EQ(awkward.transform(1), 0.7);
  EXPECT_EQ(awkward.transform(0), 0.1);
  EXPECT_EQ(ConstantTween<int>(4).transform(0.9), 4);
  CurveTween curve(Curves::EaseIn());
  EXPECT_DOUBLE_EQ(curve.transform(0.3), Curves::EaseIn()->transform(0.3));
  // The curve runs first and the tween maps its result, so the expected value is 100 times the
  // eased 0.3.
  auto chained = Chain(MakeTween(0.0, 100.0), std::make_shared<const CurveTween>(Curves::EaseIn()));
  EXPECT_DOUBLE_EQ(chained->transform(0.3), 100 * Curves::EaseIn()->transform(0.3));
}

TEST(TweenTest, TweenSequencesGiveEachItemItsWeightedShare) {
  // 0 → 1 over the first quarter, hold, then 1 → 0 over the last half.
  TweenSequence<double> sequence({{MakeTween(0.0, 1.0), 1},
                                  {std::make_shared<const ConstantTween<double>>(1.0), 1},
                                  {MakeTween(1.0, 0.0), 2}});
  struct Point {
    double t, expected;
  };
  // The weights 1, 1 and 2 sum to 4, so the items end at 0.25, 0.5 and 1. At 0.75 the last item is
  // half done, (0.75 - 0.5) / 0.5 = 0.5, and 1 → 0 gives 0.5.
  for (Point p : std::vector<Point>{{0, 0}, {0.125, 0.5}, {0.25, 1}, {0.4, 1}, {0.5, 1}, {0.75, 0.5}, {1, 0}}) {
    EXPECT_DOUBLE_EQ(sequence.transform(p.t), p.expected) << p.t;
  }
  // At a boundary the later item holds: a jump there shows its start.
  TweenSequence<int> steps({{std::make_shared<const ConstantTween<int>>(1), 1},
                            {std::make_shared<const ConstantTween<int>>(2), 1}});
  EXPECT_EQ(steps.transform(0.4999), 1);
  EXPECT_EQ(steps.transform(0.5), 2);
  EXPECT_EQ(steps.transform(1), 2);
  // A sequence needs at least one item, and a zero weight is refused even for a lone item.
  EXPECT_THROW(TweenSequence<int>({}), ArgumentError);
  EXPECT_THROW(TweenSequence<double>({{MakeTween(0.0, 1.0), 0}}), ArgumentError);
}

TEST(TweenTest, AnimatedTweensFollowTheirParent) {
  auto parent = std::make_shared<AlwaysStoppedAnimation<double>>(0.5);
  auto offsets = Animate<Offset>(parent, MakeTween(Offset(0, 1), Offset(0, 0)));
  EXPECT_EQ(offsets->value(), Offset(0, 0.5));
  EXPECT_EQ(offsets->status(), AnimationStatus::kForward);
}

}  // namespace
}  // namespace toolkit
