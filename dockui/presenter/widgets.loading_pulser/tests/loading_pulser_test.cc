/*
 * Checks the pulser's colours, opacity and controller by pumping frames with exact durations. The
 * fixture reads the rendered box and opacity from the render tree and the pulse from the state.
 * The tests follow one swing in both directions, then a child arriving and leaving again.
 */
#include "dockui/presenter/widgets.loading_pulser/loading_pulser.h"

#include <gtest/gtest.h>

#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::testing::ByType;

class LoadingPulserTest : public toolkit::testing::WidgetTest {
 protected:
  // Calling this again shows the same tree shape, so the existing pulser state is updated rather
  // than replaced; the second test depends on that.
  void showPulser(toolkit::ComponentRef child) {
    show(Make<toolkit::Center>(Make<toolkit::SizedBox>(
        100.0, 40.0,
        Make<LoadingPulser>(LoadingPulser::Args{.child = child, .color1 = kOne, .color2 = kTwo}))));
  }
  Color boxColor() {
    auto* box = static_cast<toolkit::RenderDecoratedBox*>(findOne(ByType<toolkit::DecoratedBox>()).findRenderObject());
    return *box->decoration().color;
  }
  double contentOpacity() {
    return static_cast<toolkit::RenderOpacity*>(findOne(ByType<toolkit::Opacity>()).findRenderObject())->opacity();
  }
  internal::LoadingPulserState& state() {
    return static_cast<internal::LoadingPulserState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<LoadingPulser>())).state());
  }
  static constexpr Color kOne = Color(0xFFF1F3F4);
  static constexpr Color kTwo = Color(0xFFDADCE0);
};

TEST_F(LoadingPulserTest, WithoutContentItPulsesBetweenItsColours) {
  showPulser(nullptr);
  EXPECT_EQ(boxColor(), kOne);
  // The timed pumps count from this frame: 650 ms later the first swing is complete.
  binding_.pump();
  binding_.pump(Milliseconds(650));
  EXPECT_EQ(boxColor(), kTwo);
  // Halfway back, at 975 ms, the colour must differ from both ends; another 325 ms completes the
  // cycle.
  binding_.pump(Milliseconds(325));
  EXPECT_NE(boxColor(), kOne);
  EXPECT_NE(boxColor(), kTwo);
  binding_.pump(Milliseconds(325));
  EXPECT_EQ(boxColor(), kOne);
  EXPECT_EQ(contentOpacity(), 0.0);
}

TEST_F(LoadingPulserTest, ContentStopsThePulseAndFadesInAndItsLossPulsesAgain) {
  showPulser(nullptr);
  binding_.pump();
  // Stops partway through the 650 ms swing, so the frozen value is not simply an end of the range.
  binding_.pump(Milliseconds(300));
  auto content = toolkit::Text::Make("loaded");
  showPulser(content);
  double frozen = state().pulseValue();
  EXPECT_FALSE(state().pulsing());
  binding_.pump();
  // Slightly more than the 350 ms fade, so the fade has ended.
  binding_.pump(Milliseconds(360));
  EXPECT_EQ(state().pulseValue(), frozen);
  EXPECT_EQ(contentOpacity(), 1.0);
  EXPECT_EQ(boxColor().alpha(), 0);
  showPulser(nullptr);
  EXPECT_TRUE(state().pulsing());
  binding_.pump();
  binding_.pump(Milliseconds(360));
  EXPECT_EQ(contentOpacity(), 0.0);
  // Both pulse colours are opaque, so the alpha is 255 whatever phase the restarted pulse has
  // reached.
  EXPECT_EQ(boxColor().alpha(), 255);
}

}  // namespace
}  // namespace dockui::presenter
