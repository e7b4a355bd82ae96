/*
 * Drives an InkWell with synthetic pointer events and checks the ink it leaves on the surrounding
 * Material, along with the taps, cancels and feedback it reports. A test calls showWell(), then
 * press(), which also remembers where the pointer went down, and later release() at that same
 * spot. In between it moves the clock with pump() and looks at the well's state through
 * inspector(), at the material's list of ink features through controller(), or at rendered pixels.
 * release() does not pump, so effects that need a frame are checked after a further pump.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/material/ink_well.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByType;
using testing::Key;

// Half-transparent blue: over white it comes out near red 160, blue 250, which the `tinted` checks
// below can tell from the plain page.
constexpr Color kInk = Color(0x804285F4);

class InkTest : public testing::WidgetTest {
 protected:
  // The record outlives a single test, so without this, feedback from an earlier test would show
  // up in the comparisons.
  void SetUp() override { Feedback::ClearRecorded(); }

  // A white material filling the window with a 200 × 100 ink well at (100, 50).
  void showWell(InkWell::Args args, bool withMaterial = true, std::function<ComponentRef(ComponentRef)> around = {}) {
    // A test's own colours win over these defaults. The highlight defaults to transparent so that
    // only the splash shows in rendered pixels.
    args.splashColor = args.splashColor.value_or(kInk);
    args.highlightColor = args.highlightColor.value_or(Color::Transparent());
    // taps_ counts only when the test brings no onTap of its own, whereas onTapCancel and child
    // below are replaced regardless.
    args.onTap = args.onTap ? args.onTap : [this] { ++taps_; };
    args.onTapCancel = [this] { ++cancels_; };
    args.child = Make<SizedBox>(200.0, 100.0);
    ComponentRef well = InkWell::Make(std::move(args));
    // `around` wraps the well alone, inside the material and the padding, so a test can put a
    // gesture detector, a direction or a transform between the two.
    if (around) well = around(well);
    ComponentRef page = Container::Make(
        {.alignment = Alignment::TopLeft(), .padding = EdgeInsets::LTRB(100, 50, 0, 0), .child = well});
    // The key is attached only with a material, so controller() may be used only when withMaterial
    // is true.
    show(withMaterial ? Material::Make({.color = Color::White(), .child = page, .key = materialKey_}) : page);
  }
  InkWellInspector& inspector() {
    // The state is cast by reference, so a state that does not implement the inspector throws
    // std::bad_cast here instead of yielding null.
    auto& e = static_cast<StatefulElement&>(findOne(ByType<InkWell>()));
    return dynamic_cast<InkWellInspector&>(e.state());
  }
  InkController& controller() { return *dynamic_cast<InkController*>(materialKey_->currentRenderObject()); }
  // A pointer down at `local` (in the well), held past the press deadline.
  void press(Offset local) {
    // Maps 1:1 from the well to the window, so it does not hold for a well under a scaling
    // transform.
    at_ = Offset{100 + local.dx, 50 + local.dy};
    binding_.dispatchPointerEvent(PointerEvent::Down(1, at_, isolate_.now()));
    binding_.pump(kPressTimeout);
  }
  void release() { binding_.dispatchPointerEvent(PointerEvent::Up(1, at_, isolate_.now())); }

  std::shared_ptr<const GlobalKey> materialKey_ = Key("material");
  Offset at_;
  int taps_ = 0, cancels_ = 0;
};

TEST_F(InkTest, SplashAndRippleReachTheirRadiusAtChosenTimesAndGoAfterTheTap) {
  // About 111.8. The press below lands on the centre, so all four corners are equally far away.
  const double corner = std::sqrt(100.0 * 100.0 + 50.0 * 50.0);  // from the centre of 200 × 100
  struct Case {
    const char* name;
    InkFeatureFactoryRef factory;
    double target;
    std::function<double(double t)> radiusAt;  // t: fraction of the 1 s spread
  } cases[] = {
      {"splash", InkSplash::SplashFactory(), corner, [corner](double t) { return corner * t; }},
      {"ripple", InkRipple::RippleFactory(), corner + 5,
       [corner](double t) { return (corner + 5) * (0.3 + 0.7 * Curves::EaseOut()->transform(t)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, while the recorded feedback is left to add up: two taps give the two
    // tap sounds expected at the end.
    taps_ = 0;
    showWell({.splashFactory = c.factory});
    press({100, 50});
    ASSERT_NE(inspector().currentSplash(), nullptr);
    // Alone in the arena the well wins at once: the splash starts at the
    // down, 100 ms before press() returns.
    for (double t : {0.35, 0.6}) {
      // The 100 ms spent in press() plus 250 make 0.35 of the spread, and another 250 make 0.6.
      binding_.pump(Milliseconds(250));
      // Within one frame of the time.
      double r = dynamic_cast<InkCircle&>(*inspector().currentSplash()).radius();
      // Both curves rise with t, so radii at a slightly earlier and a slightly later time bound
      // the result. For the splash at 0.35 that is 111.8 × 0.316 = 35.3 to 111.8 × 0.351 = 39.2.
      EXPECT_GE(r, c.radiusAt(t - 0.034)) << t;
      EXPECT_LE(r, c.radiusAt(t + 0.001)) << t;
    }
    EXPECT_EQ(controller().inkFeatureCount(), 2u);  // the splash and the press highlight
    release();
    binding_.pump();
    EXPECT_EQ(taps_, 1);
    // A confirmed splash stops being the current one at once but stays in splashes() until its
    // fade ends.
    EXPECT_EQ(inspector().currentSplash(), nullptr);
    EXPECT_EQ(inspector().splashes().size(), 1u);  // still fading
    pumpUntilSettled();
    EXPECT_TRUE(inspector().splashes().empty());
    EXPECT_EQ(controller().inkFeatureCount(), 0u);
  }
  EXPECT_EQ(Feedback::Recorded(), (std::vector<Feedback::Kind>{Feedback::Kind::kTapSound, Feedback::Kind::kTapSound}));
}

TEST_F(InkTest, TargetRadiusFollowsContainmentAndTheGivenRadius) {
  struct Case {
    bool contained;
    std::optional<double> radius;
    double expected;
  } cases[] = {{true, std::nullopt, std::sqrt(190.0 * 190.0 + 90.0 * 90.0)},
               {false, std::nullopt, InkCircle::kDefaultRadius},
               {true, 12.0, 12}};
  // A contained splash aims for the farthest corner: from (10, 10) that is (200, 100), so √(190² +
  // 90²), about 210.2. An explicit radius overrides this even when contained.
  for (const Case& c : cases) {
    showWell({.radius = c.radius, .containedInkWell = c.contained});
    press({10, 10});
    auto* splash = dynamic_cast<InkSplash*>(inspector().currentSplash());
    ASSERT_NE(splash, nullptr);
    EXPECT_DOUBLE_EQ(splash->targetRadius(), c.expected);
    release();
    pumpUntilSettled();
  }
}

TEST_F(InkTest, ATapCancelledByADragCancelsItsSplash) {
  double dragged = 0;
  showWell({}, true, [&](ComponentRef well) {
    return GestureDetector::Make(
        {.onVerticalDragUpdate = [&](const DragUpdateDetails& d) { dragged += d.delta.dy; }, .child = well});
  });
  press({100, 50});
  auto* splash = dynamic_cast<InkSplash*>(inspector().currentSplash());
  ASSERT_NE(splash, nullptr);
  binding_.pump(Milliseconds(100));
  EXPECT_EQ(splash->alpha(), 1.0);
  // Watches the splash without keeping it alive. The raw `splash` pointer is valid only while this
  // has not expired, hence the ASSERT before alpha() is read again below.
  std::weak_ptr<InteractiveInkFeature> weak = inspector().splashes().front();
  // Past the touch slop downwards: the drag wins the pointer.
  for (int i = 1; i <= 4; ++i) {
    binding_.dispatchPointerEvent(
        PointerEvent::Move(1, at_ + Offset{0, 10.0 * i}, {0, 10}, isolate_.now()));
  }
  // The cancel takes effect while the moves are dispatched, so these checks need no pump.
  EXPECT_GT(dragged, 0);
  EXPECT_EQ(cancels_, 1);
  EXPECT_EQ(inspector().currentSplash(), nullptr);
  binding_.pump(Milliseconds(100));
  ASSERT_FALSE(weak.expired());
  EXPECT_LT(splash->alpha(), 0.6);
  binding_.pump(Milliseconds(150));
  pumpUntilSettled();
  EXPECT_TRUE(weak.expired());
  // Lifts the pointer where the last move left it. The tap has already lost, so this must not
  // count as one.
  binding_.dispatchPointerEvent(PointerEvent::Up(1, at_ + Offset{0, 40}, isolate_.now()));
  binding_.pump();
  EXPECT_EQ(taps_, 0);
  EXPECT_TRUE(Feedback::Recorded().empty());
}

TEST_F(InkTest, SplashMidwayIsPaintedInTheWellsCoordinatesAndClippedToIt) {
  showWell({.borderRadius = BorderRadius::Circular(24)});
  press({60, 50});
  binding_.pump(Milliseconds(300));
  Image image = binding_.renderImage(Color::White());
  EXPECT_TRUE(testing::MatchesGolden(image, "ink_splash_midway", 3));
  auto tinted = [](Color c) { return c.blue() > c.red() + 40; };
  EXPECT_TRUE(tinted(image.pixel(160, 100)));   // the press point, in window coordinates
  EXPECT_FALSE(tinted(image.pixel(95, 100)));   // left of the well: clipped
  EXPECT_FALSE(tinted(image.pixel(101, 51)));   // the rounded corner: clipped
  // 130 from the press point. The target radius is √(140² + 50²), about 148.7, so the splash would
  // get here only after 0.87 of its spread, long after the 400 ms run so far.
  EXPECT_FALSE(tinted(image.pixel(290, 100)));  // inside the well, beyond the radius
  release();
  pumpUntilSettled();
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(160, 100), Color::White());
}

TEST_F(InkTest, PressHighlightFadesInAndGoesAfterRelease) {
  showWell({.splashFactory = InkRipple::RippleFactory(), .highlightColor = Color(0xFF00FF00)});
  press({20, 20});
  binding_.pump(Milliseconds(250));
  ASSERT_NE(inspector().pressHighlight(), nullptr);
  EXPECT_EQ(inspector().pressHighlight()->alpha(), 1.0);
  release();
  pumpUntilSettled();
  EXPECT_EQ(controller().inkFeatureCount(), 0u);
}

TEST_F(InkTest, LongPressConfirmsTheSplashAndVibrates) {
  int longPresses = 0;
  showWell({.onLongPress = [&] { ++longPresses; }});
  press({20, 20});
  // The long press fires while the pointer is still down, and the later release must not add a
  // tap.
  binding_.pump(kLongPressTimeout);
  EXPECT_EQ(longPresses, 1);
  EXPECT_EQ(inspector().currentSplash(), nullptr);
  release();
  pumpUntilSettled();
  EXPECT_EQ(taps_, 0);
  // Comparing the whole record also rules out a tap sound.
  EXPECT_EQ(Feedback::Recorded(), std::vector<Feedback::Kind>{Feedback::Kind::kLongPressVibration});
  EXPECT_EQ(controller().inkFeatureCount(), 0u);
}

TEST_F(InkTest, WithoutAMaterialTapsStillArriveAndNoInkIsMade) {
  showWell({}, false);
  press({20, 20});
  EXPECT_EQ(inspector().currentSplash(), nullptr);
  release();
  binding_.pump();
  EXPECT_EQ(taps_, 1);
}

TEST_F(InkTest, RemovingTheMaterialMidSplashDisposesTheInk) {
  showWell({});
  press({20, 20});
  std::weak_ptr<InteractiveInkFeature> weak = inspector().splashes().front();
  // Replaces the whole tree while the pointer is down, so the release below finds no well to tap.
  show(Make<SizedBox>(10.0, 10.0));
  pumpUntilSettled();
  EXPECT_TRUE(weak.expired());
  release();
  binding_.pump();
  EXPECT_EQ(taps_, 0);
}

// Passes every splash on to the standard splash, keeping the arguments.
class RecordingFactory final : public InteractiveInkFeatureFactory {
 public:
  std::shared_ptr<InteractiveInkFeature> create(const InkFeatureParams& params) const override {
    seen.push_back(params);
    return InkSplash::SplashFactory()->create(params);
  }
  // Mutable because create() is const.
  mutable std::vector<InkFeatureParams> seen;
};

TEST_F(InkTest, TheFactoryGetsTheWellsSplashArguments) {
  auto factory = std::make_shared<RecordingFactory>();
  auto border = std::make_shared<StadiumBorder>();
  showWell({.splashFactory = factory, .radius = 30.0, .borderRadius = BorderRadius::Circular(6), .customBorder = border},
           true, [](ComponentRef well) { return Make<Directionality>(TextDirection::kRtl, well); });
  press({30, 40});
  ASSERT_EQ(factory->seen.size(), 1u);
  const InkFeatureParams& p = factory->seen[0];
  EXPECT_EQ(p.controller, &controller());
  EXPECT_EQ(p.referenceBox, dynamic_cast<RenderBox*>(findOne(ByType<InkWell>()).findRenderObject()));
  // In the well's own coordinates; in the window the press is at (130, 90).
  EXPECT_EQ(p.position, (Offset{30, 40}));
  EXPECT_EQ(p.color, kInk);
  EXPECT_EQ(p.textDirection, TextDirection::kRtl);
  EXPECT_TRUE(p.containedInkWell);
  EXPECT_EQ(p.borderRadius, BorderRadius::Circular(6));
  EXPECT_EQ(p.customBorder, border);
  EXPECT_EQ(p.radius, 30.0);
  release();
  pumpUntilSettled();
}

TEST_F(InkTest, InkFollowsATransformBetweenTheMaterialAndTheWell) {
  showWell({}, true, [](ComponentRef well) { return Transform::Scale(2, well, Alignment::TopLeft()); });
  // press() would not scale the offset, so the down is sent by hand at (120, 70).
  at_ = {100 + 2 * 10, 50 + 2 * 10};  // (10, 10) in the well
  binding_.dispatchPointerEvent(PointerEvent::Down(1, at_, isolate_.now()));
  binding_.pump(Milliseconds(400));
  auto* splash = dynamic_cast<InkCircle*>(inspector().currentSplash());
  ASSERT_NE(splash, nullptr);
  double r = splash->radius();
  // Keeps the last check below meaningful: at double scale the splash reaches over 80 px on
  // screen, so only the clip can keep a pixel 25 px to the left untinted.
  ASSERT_GT(r, 40);
  Image image = binding_.renderImage(Color::White());
  auto tinted = [](Color c) { return c.blue() > c.red() + 40; };
  EXPECT_TRUE(tinted(image.pixel(int(at_.dx + 1.5 * r), int(at_.dy))));  // twice the radius on screen
  EXPECT_FALSE(tinted(image.pixel(int(at_.dx + 2.5 * r), int(at_.dy))));
  EXPECT_FALSE(tinted(image.pixel(int(at_.dx - 25), int(at_.dy))));  // left of the well: clipped
  release();
  pumpUntilSettled();
}

TEST_F(InkTest, AFocusedWellIsFilledWithTheFocusColour) {
  showWell({.focusColor = Color(0xFF34A853), .autofocus = true});
  pumpUntilSettled();
  // The centre of the well, filled without any press; the next pixel lies 5 px outside its left
  // edge.
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(200, 100), Color(0xFF34A853));
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(95, 100), Color::White());
}

}  // namespace
}  // namespace toolkit
