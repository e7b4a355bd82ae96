#include "dockui/presenter/widgets.fader/fader.h"

#include <gtest/gtest.h>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;

class FaderTest : public toolkit::testing::WidgetTest {
 protected:
  void showFader(double target, toolkit::Duration duration,
                 std::shared_ptr<const toolkit::CurveTween> curve = Fader::Ease()) {
    show(Make<Fader>(Fader::Args{.target = target,
                                 .duration = duration,
                                 .curve = std::move(curve),
                                 .builder = [this](toolkit::BuildContext&, double value, const ComponentRef&) {
                                   values_.push_back(value);
                                   return toolkit::SizedBox::Shrink();
                                 }}));
  }
  double ease(double t) { return Fader::Ease()->transform(t); }
  std::vector<double> values_;
};

TEST_F(FaderTest, ItStartsAtItsTargetWithoutAnimating) {
  showFader(1.0, Milliseconds(200));
  EXPECT_EQ(values_, std::vector<double>{1.0});
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
}

TEST_F(FaderTest, ALowerTargetAnimatesBackWithTheCurveApplied) {
  showFader(1.0, Milliseconds(200));
  showFader(0.0, Milliseconds(200));
  binding_.pump();  // the run starts
  binding_.pump(Milliseconds(100));
  ASSERT_GE(values_.size(), 3u);
  double halfway = values_.back();
  // Half the time: the controller near 0.5, the value the ease of it.
  EXPECT_GT(halfway, ease(0.4));
  EXPECT_LT(halfway, ease(0.6));
  for (size_t i = 1; i < values_.size(); ++i) EXPECT_LE(values_[i], values_[i - 1]);
  binding_.pump(Milliseconds(150));
  EXPECT_EQ(values_.back(), 0.0);
  // And forward again to a higher target.
  showFader(1.0, Milliseconds(200));
  binding_.pump(Milliseconds(250));
  EXPECT_EQ(values_.back(), 1.0);
}

TEST_F(FaderTest, ANewDurationRestartsAtTheCurvesOutput) {
  showFader(1.0, Milliseconds(200));
  showFader(0.0, Milliseconds(200));
  binding_.pump();
  binding_.pump(Milliseconds(100));
  double shown = values_.back();      // ease(c) for the controller's c
  showFader(0.0, Milliseconds(400));  // only the duration changes
  // The new controller starts at the old curve output, which the curve then
  // shapes once more.
  EXPECT_NEAR(values_.back(), ease(shown), 1e-9);
  binding_.pump(Milliseconds(500));
  EXPECT_EQ(values_.back(), 0.0);
}

// A rebuild that changes only the curve: the running fade goes on with the
// new curve, from the controller's value where it is.
TEST_F(FaderTest, ANewCurveShapesTheRunningFade) {
  const auto linear = std::make_shared<const toolkit::CurveTween>(toolkit::Curves::Linear());
  showFader(1.0, Milliseconds(200));
  showFader(0.0, Milliseconds(200));
  binding_.pump();
  binding_.pump(Milliseconds(50));
  const double eased = values_.back();
  showFader(0.0, Milliseconds(200), linear);
  binding_.pump(Milliseconds(50));
  // About half way back: linear gives about 0.5, where ease gives more.
  const double shown = values_.back();
  EXPECT_GT(shown, 0.4);
  EXPECT_LT(shown, 0.6);
  EXPECT_GT(ease(0.5), 0.6) << "the curves part here";
  EXPECT_LT(shown, eased);
  binding_.pump(Milliseconds(150));
  EXPECT_EQ(values_.back(), 0.0);
}

}  // namespace
}  // namespace dockui::presenter
