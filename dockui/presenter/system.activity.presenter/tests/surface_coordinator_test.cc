/*
 * Follows one surface through entering, leaving, updates and disposal. Each coordinator drives a
 * set of models for position and opacity, and the tests read x, y and opacity from these while
 * they move time on with pumpFor. Leaving the screen sets isDismissed and calls onDismissed, which
 * the fixture counts in dismissals_; coming back clears the flag. Many tests check a value in the
 * middle of an animation as well as at its end, so the pumped times have to fit the animation
 * lengths.
 */
#include "dockui/presenter/system.activity.presenter/surface_coordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_test_support.h"

namespace dockui::presenter {
namespace {

using presenter_proto::Surface;
using testing::Handle;
using testing::MakeSurface;
using toolkit::Milliseconds;
using toolkit::Size;

// The tester's window is 400 × 300: split screen lies between 100 and 300,
// the offscreen width is 400.
class SurfaceCoordinatorTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { show(toolkit::SizedBox::Shrink()); }

  // Parked offscreen right, invisible, as the activity coordinator creates it.
  std::shared_ptr<SurfaceCoordinator> make(const Surface& surface) {
    SurfaceModels models = SurfaceModels::Make(screen_);
    // Parking comes before the coordinator is made. The same jump on a surface that a coordinator
    // already watches can count as a dismissal, and the tests need to start from 0.
    models.surfacePosition->jumpToOffscreenRight();
    models.surfaceOpacity->jumpOpacity(0.0);
    auto coordinator = SurfaceCoordinator::Make({
        .models = models,
        .gestureHintOpacityModel = std::make_shared<GestureHintOpacityModel>(animateHint_),
        .view = toolkit::SizedBox::Shrink(),
        .surface = surface,
        .isObscured = nullptr,
        .onDismissed = [this] { ++dismissals_; },
    });
    coordinators_.push_back(coordinator);
    return coordinator;
  }
  void TearDown() override {
    // Some tests have disposed their surface by now, so this relies on a second dispose doing
    // nothing.
    for (auto& coordinator : coordinators_) coordinator->dispose();
  }
  void pumpFor(int ms) { binding_.pump(Milliseconds(ms)); }
  static double x(SurfaceCoordinator& c) { return c.surfacePosition()->xPosition()->value(); }
  static double opacity(SurfaceCoordinator& c) { return c.surfaceOpacity()->opacity()->value(); }

  Observable<Size> screen_ = std::make_shared<toolkit::ValueNotifier<Size>>(Size(400, 300));
  Observable<bool> animateHint_ = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  std::vector<std::shared_ptr<SurfaceCoordinator>> coordinators_;
  int dismissals_ = 0;
};

TEST_F(SurfaceCoordinatorTest, WithoutBehavioursASurfaceSlidesInAndSlidesOutFading) {
  auto surface = make(MakeSurface("a"));
  // The message names no behaviour, so the coordinator has to fill in these defaults rather than
  // hand on the unspecified values.
  EXPECT_EQ(surface->addAnimationBehavior(), Surface::SLIDE_IN_FROM_RIGHT);
  EXPECT_EQ(surface->removeAnimationBehavior(), Surface::SLIDE_OUT_TO_RIGHT);
  EXPECT_TRUE(surface->backGestureOptions().enableanimation());
  EXPECT_FALSE(surface->containerBackgroundColor().has_value());

  toolkit::Future<void> in = surface->animateToFullscreen();
  pumpFor(100);
  EXPECT_GT(x(*surface), 0);
  EXPECT_LT(x(*surface), 400);
  pumpFor(250);
  EXPECT_TRUE(in.isCompleted());
  EXPECT_EQ(x(*surface), 0);
  EXPECT_EQ(opacity(*surface), 1.0);
  EXPECT_FALSE(surface->isDismissed());

  toolkit::Future<void> out = surface->animateFadeOutToOffscreen();
  // 600 ms lies between the two lengths: the surface is already invisible but still on its way. It
  // must not count as dismissed until x reaches 400, which the next 500 ms bring about.
  pumpFor(600);
  EXPECT_EQ(opacity(*surface), 0.0);  // the fade takes 500 ms
  EXPECT_LT(x(*surface), 400);        // the slide 1000 ms
  EXPECT_EQ(dismissals_, 0);
  pumpFor(500);
  EXPECT_TRUE(out.isCompleted());
  EXPECT_EQ(x(*surface), 400);
  EXPECT_EQ(dismissals_, 1);
  EXPECT_TRUE(surface->isDismissed());
}

TEST_F(SurfaceCoordinatorTest, LeavingAParkedSurfaceReportsItAtOnce) {
  struct Case {
    std::string name;
    std::function<toolkit::Future<void>(SurfaceCoordinator&)> leave;
  };
  const Case cases[] = {
      {"fade out", [](SurfaceCoordinator& c) { return c.animateFadeOutToOffscreen(); }},
      {"offscreen", [](SurfaceCoordinator& c) { return c.animateToOffscreen(); }},
      {"interrupt offscreen", [](SurfaceCoordinator& c) { return c.animateToOffScreenInterrupt(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dismissals_ = 0;
    auto surface = make(MakeSurface(c.name));
    // The surface is already at 400 and has no way to go. No pump follows, so the future must be
    // complete and the dismissal reported by the time the call returns; a caller that waits for
    // the report would otherwise hang.
    toolkit::Future<void> done = c.leave(*surface);
    EXPECT_TRUE(done.isCompleted());
    EXPECT_EQ(dismissals_, 1);
    EXPECT_TRUE(surface->isDismissed());
    EXPECT_EQ(x(*surface), 400);
  }
}

TEST_F(SurfaceCoordinatorTest, AVisitOffTheScreenIsReportedOnceAndReArmedByComingBack) {
  auto surface = make(MakeSurface("a"));
  surface->jumpToFullscreen();
  surface->surfacePosition()->jumpToOffscreenRight();
  EXPECT_EQ(dismissals_, 1);
  // Off at the bottom as well: still the same visit for the listener.
  toolkit::Future<void> down = surface->surfacePosition()->animateSlidingDownOffscreenFadeOut(0.0);
  // The slide is started on the position model, not through the coordinator, so only the
  // coordinator's listening could add a report here.
  EXPECT_EQ(dismissals_, 1);
  pumpFor(3000);
  EXPECT_EQ(dismissals_, 1);

  // Being on the screen again is what clears the dismissed state; the next jump to the right then
  // counts as a new visit and brings the total to 2.
  surface->surfacePosition()->jump(0);
  toolkit::Future<void> back = surface->animateReAddToFullscreen();
  pumpFor(200);
  EXPECT_TRUE(back.isCompleted());
  EXPECT_FALSE(surface->isDismissed());
  surface->surfacePosition()->jumpToOffscreenRight();
  EXPECT_EQ(dismissals_, 2);
}

TEST_F(SurfaceCoordinatorTest, ASlideDownReportsTheSurfaceAtTheBottomAndAgainWhenItsRunsEnd) {
  struct Case {
    std::string name;
    bool cutShort;  // the models are disposed while the surface slides
    int reportsAtTheEnd;
    bool dismissedAtTheEnd;
  };
  // A full slide is reported twice, once by the listener when the surface reaches the bottom and
  // once when the run ends. A run that is cut short never reaches the bottom, so only the report
  // at its end remains.
  const Case cases[] = {
      {"reaches the bottom", false, 2, true},
      {"cut short", true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dismissals_ = 0;
    auto surface = make(MakeSurface(c.name));
    surface->jumpToFullscreen();
    toolkit::Future<void> down = surface->animateSlideDownFadeOut(0.0);
    if (c.cutShort) {
      // Two frames in, the slide must still be running, or there would be nothing to cut short.
      pumpFor(32);
      ASSERT_FALSE(down.isCompleted());
      surface->dispose();
    }
    // Goes on frame by frame until the future completes. The limit of 5000 ms turns a slide that
    // never ends into a failure at the next line instead of an endless loop.
    for (int ms = 0; ms < 5000 && !down.isCompleted(); ms += 16) pumpFor(16);
    ASSERT_TRUE(down.isCompleted());
    // Only the listener at the bottom sets isDismissed; the report at the end
    // leaves it as it is.
    EXPECT_EQ(dismissals_, c.reportsAtTheEnd);
    EXPECT_EQ(surface->isDismissed(), c.dismissedAtTheEnd);
    EXPECT_EQ(surface->surfacePosition()->isOffscreenBottom()->value(), !c.cutShort);
  }
}

TEST_F(SurfaceCoordinatorTest, ASlideDownWhileTheSurfaceMovesDoesNothing) {
  auto surface = make(MakeSurface("a"));
  toolkit::Future<void> in = surface->animateToFullscreen();
  pumpFor(50);
  toolkit::Future<void> down = surface->animateSlideDownFadeOut(100.0);
  // Completes at once although nothing was done, so a completed future is no proof that the
  // surface has left. The entry goes on undisturbed, with y still 0 at its end.
  EXPECT_TRUE(down.isCompleted());
  pumpFor(400);
  EXPECT_EQ(surface->surfacePosition()->yPosition()->value(), 0);
  EXPECT_EQ(dismissals_, 0);
}

TEST_F(SurfaceCoordinatorTest, EntriesByAddBehaviour) {
  struct Case {
    Surface::AddAnimationBehavior behavior;
    double xAfter16ms;  // after the first frame
    double opacityAfter200ms;
  };
  const Case cases[] = {
      {Surface::FULLSCREEN_NO_ANIMATION, 0, 1.0},
      {Surface::QUICK_FADE_IN, 0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Surface::AddAnimationBehavior_Name(c.behavior));
    Surface message = MakeSurface("a");
    message.set_addanimationbehavior(c.behavior);
    auto surface = make(message);
    toolkit::Future<void> in = surface->animateToFullscreen(1);
    // Read before any pump: both behaviours put the surface at 0 straight away instead of sliding
    // it in from 400.
    EXPECT_EQ(x(*surface), c.xAfter16ms);
    pumpFor(200);
    EXPECT_TRUE(in.isCompleted());
    EXPECT_EQ(opacity(*surface), c.opacityAfter200ms);
  }
}

TEST_F(SurfaceCoordinatorTest, UpdateAttributesTakesOverOnlyWhatMayChange) {
  Surface message = MakeSurface("a");
  message.set_removeanimationbehavior(Surface::QUICK_FADE_OUT);
  auto surface = make(message);
  int powerswipeChanges = 0;
  surface->powerswipeOptions()->addListener(toolkit::MakeListener([&] { ++powerswipeChanges; }));
  // Capturing starts after the surface is made, so the lines compared below come from the updates
  // alone.
  toolkit::ScopedLogCapture capture;

  // Another view handle: nothing.
  Surface other = MakeSurface("b");
  other.mutable_header()->set_title("B");
  other.mutable_powerswipeoptions()->set_disablepowerswipe(true);
  surface->updateAttributes(other);
  EXPECT_FALSE(surface->header().has_value());
  EXPECT_EQ(powerswipeChanges, 0);
  EXPECT_TRUE(capture.lines().empty());

  // The same handle: header, back gesture, powerswipe and an unspecified
  // remove behaviour, which is taken as sliding out.
  Surface update = MakeSurface("a");
  // The name and the translucency are set here only to show that an update doesn't take them over.
  update.set_name("renamed");
  update.set_istranslucent(true);
  update.mutable_header()->set_title("Weather");
  update.mutable_backgestureoptions()->set_background(activity_proto::BackGestureOptions::WHITE);
  update.mutable_powerswipeoptions()->set_disablepowerswipe(true);
  surface->updateAttributes(update);
  ASSERT_TRUE(surface->header().has_value());
  EXPECT_EQ(surface->header()->title(), "Weather");
  EXPECT_EQ(surface->backGestureOptions().background(), activity_proto::BackGestureOptions::WHITE);
  EXPECT_TRUE(surface->powerswipeOptions()->get().message.disablepowerswipe());
  EXPECT_EQ(powerswipeChanges, 1);
  EXPECT_EQ(surface->removeAnimationBehavior(), Surface::SLIDE_OUT_TO_RIGHT);
  EXPECT_EQ(surface->name(), "a");
  EXPECT_FALSE(surface->isTranslucent());
  const std::string hash = std::to_string(ViewHandleHashCode(Handle("a")));
  // The lines come in the order in which the attributes are applied. The header's content is
  // masked, and the side before the arrow is blank where the old message had no field set.
  const std::vector<std::string> expected = {
      "INFO surface_coordinator Updating header for " + hash + " to [REDACTED]",
      "INFO surface_coordinator Updating dismiss behavior for " + hash + ":  => background: WHITE",
      "INFO surface_coordinator Updating powerswipeOptions for " + hash + ":  => disablePowerswipe: true",
      "INFO surface_coordinator Updating remove behavior for " + hash + ": QUICK_FADE_OUT => SLIDE_OUT_TO_RIGHT",
  };
  EXPECT_EQ(capture.lines(), expected);

  // The same again changes and logs nothing.
  capture.clear();
  surface->updateAttributes(update);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(powerswipeChanges, 1);
}

TEST_F(SurfaceCoordinatorTest, SplitScreenBoundsExcludeBothEnds) {
  auto surface = make(MakeSurface("a"));
  struct Case {
    double x;
    bool inside;
  };
  // The values at half a unit inside each end show that the position is compared as it is:
  // rounded, 299.5 would become 300 and fall outside.
  for (Case c : {Case{100, false}, Case{100.5, true}, Case{299.5, true}, Case{300, false}, Case{0, false}}) {
    EXPECT_EQ(surface->isInSplitscreenInterruptionBounds(c.x), c.inside) << c.x;
  }
}

TEST_F(SurfaceCoordinatorTest, DisposeTwiceDisposesOnce) {
  Surface message = MakeSurface("a");
  message.set_containerbackgroundcolor(0xFF112233u);
  auto surface = make(message);
  ASSERT_TRUE(surface->containerBackgroundColor().has_value());
  EXPECT_EQ(*surface->containerBackgroundColor(), toolkit::Color(0xFF112233u));
  // Takes the position and hint models down with it, so models must not be shared between
  // coordinators; make() builds new ones for each.
  surface->dispose();
  EXPECT_TRUE(surface->isDisposed());
  EXPECT_TRUE(surface->surfacePosition()->isDisposed());
  EXPECT_TRUE(surface->gestureHintOpacityModel()->isDisposed());
  surface->dispose();
  // Moves after disposal are ignored by the models and report nothing.
  surface->surfacePosition()->jump(0);
  // On a surface that is still in use this jump from 0 would count as a dismissal, as in the test
  // of visits above.
  surface->surfacePosition()->jumpToOffscreenRight();
  EXPECT_EQ(dismissals_, 0);
}

}  // namespace
}  // namespace dockui::presenter
