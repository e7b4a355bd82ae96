/*
 * Drives the models behind a surface (position, opacity, scrim, gesture hint, view offset and back
 * gesture) without building the surface widget, and checks the values they publish. Time moves
 * only when a test pumps frames or advances the clock, so durations are bracketed: one check
 * shortly before the expected end and one shortly after, since a run starts and ends on frames.
 * Position and opacity come from one SurfaceModels over a shared screen size, so moving the
 * surface can change its opacity. Several tests also read the recorded timeline, where an
 * animation task shows up as a begin and an end event.
 */
#include "dockui/presenter/system.common.surface_container/surface_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::presenter {
namespace {

using toolkit::Milliseconds;
using toolkit::Offset;
using toolkit::Size;

// The tester's window is 400 × 300 logical pixels; its offscreen width is 400.
class SurfaceModelsTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { show(toolkit::SizedBox::Shrink()); }
  // A test may have disposed both models already, as ADisposedPositionIgnoresCalls does, so a
  // second dispose() has to be harmless.
  void TearDown() override {
    if (models_.surfaceOpacity) models_.surfaceOpacity->dispose();
    if (models_.surfacePosition) models_.surfacePosition->dispose();
  }
  SurfacePosition& position() { return *models_.surfacePosition; }
  double x() { return position().xPosition()->value(); }
  // Pumps frames for `ms` milliseconds of clock time.
  void pumpFor(int ms) { binding_.pump(Milliseconds(ms)); }

  Observable<Size> screen_ = std::make_shared<toolkit::ValueNotifier<Size>>(Size(400, 300));
  // Takes screen_ in its initializer, so it must stay declared below it.
  SurfaceModels models_ = SurfaceModels::Make(screen_);
};

TEST_F(SurfaceModelsTest, SwipeDismissReturnsBelow64AndSlidesAwayFrom64At1Point5PixelsPerMillisecond) {
  struct Case {
    double start;
    double target;
    int durationMs;
  };
  // round((400 - 64) / 1.5) = 224.
  for (Case c : {Case{63.9, 0, 350}, Case{64, 400, 224}}) {
    position().jump(c.start);
    toolkit::Future<void> done = position().animateSwipeDismiss();
    EXPECT_TRUE(position().animationInProgress()->value());
    // For the 224 ms case this checks at 204 ms and again at 264 ms, which leaves 40 ms for the
    // frames at both ends.
    pumpFor(c.durationMs - 20);
    EXPECT_FALSE(done.isCompleted()) << c.start;
    EXPECT_NE(x(), c.target) << c.start;
    // The run starts with the next frame and ends on a frame.
    pumpFor(60);
    EXPECT_TRUE(done.isCompleted()) << c.start;
    EXPECT_EQ(x(), c.target) << c.start;
    EXPECT_FALSE(position().animationInProgress()->value());
  }
  EXPECT_EQ(SurfacePosition::calculateSwipeDismissDuration(336), Milliseconds(224));
  EXPECT_EQ(SurfacePosition::calculateSwipeDismissDuration(0.75), Milliseconds(1));  // halves round up
}

TEST_F(SurfaceModelsTest, OpacityFromPositionIsFullAbove40PercentAndZeroAt20) {
  struct Case {
    double onScreen;
    double opacity;
  };
  // The opacity is linear between the two limits and clamped outside them: with 0.3 on screen, x
  // is 280 and the result is (0.3 - 0.2) / (0.4 - 0.2) = 0.5.
  for (Case c : {Case{0.5, 1.0}, Case{0.3, 0.5}, Case{0.2, 0.0}, Case{0.1, 0.0}}) {
    position().jump(400 * (1 - c.onScreen));
    EXPECT_NEAR(models_.surfaceOpacity->calculateOpacityFromPosition(), c.opacity, 1e-9) << c.onScreen;
    models_.surfaceOpacity->updateOpacityFromPosition();
    EXPECT_NEAR(models_.surfaceOpacity->opacity()->value(), c.opacity, 1e-9) << c.onScreen;
  }
}

TEST_F(SurfaceModelsTest, TheScrimFollowsTheShareOnScreen) {
  SurfaceScrimOpacityModel scrim;
  struct Case {
    double onScreen;
    double opacity;
  };
  // The points fit a ramp from 0 at a tenth on screen to 0.3 at half: (0.3 - 0.1) / 0.4 × 0.3 =
  // 0.15. The case 0.09 lies below the start of the ramp and 0.6 beyond its end.
  for (Case c : {Case{0.6, 0.3}, Case{0.5, 0.3}, Case{0.3, 0.15}, Case{0.09, 0.0}}) {
    scrim.updateFromSurfacePosition(c.onScreen);
    EXPECT_NEAR(scrim.opacity()->value(), c.opacity, 1e-9) << c.onScreen;
  }
  scrim.jumpToOpaque(toolkit::Color(0xFF102030));
  EXPECT_EQ(scrim.opacity()->value(), 1.0);
  EXPECT_EQ(scrim.color()->value(), toolkit::Color(0xFF102030));
  scrim.hideSurfaceScrim();
  EXPECT_EQ(scrim.opacity()->value(), 0.0);
  // Hiding also puts the colour back to black, so the colour from the earlier jump does not carry
  // over to the next use.
  EXPECT_EQ(scrim.color()->value(), toolkit::Color(0xFF000000));

  // Sliding in: from 0, after one frame, to 0.3 in 150 ms.
  scrim.jumpToOpaque(toolkit::Color(0xFF000000));
  toolkit::Future<void> in = scrim.animateSlidingInSurface();
  // No frame has been pumped yet: the call itself drops the scrim from opaque to 0.
  EXPECT_EQ(scrim.opacity()->value(), 0.0);
  pumpFor(130);
  EXPECT_FALSE(in.isCompleted());
  pumpFor(60);
  EXPECT_TRUE(in.isCompleted());
  EXPECT_EQ(scrim.opacity()->value(), 0.3);
}

class GestureHintTest : public SurfaceModelsTest {
 protected:
  void record(GestureHintOpacityModel& hint) {
    // Captures the hint by reference, so the hint has to outlive every notification. Only values
    // published after this call are recorded, which is why the tests call it before the first
    // show.
    listener_ = toolkit::MakeListener([this, &hint] { written_.push_back(hint.opacity()->value()); });
    hint.opacity()->addListener(listener_);
  }
  Observable<bool> animate_ = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  std::vector<double> written_;
  toolkit::ListenerRef listener_;
};

TEST_F(GestureHintTest, TheHintMovesInStepsOfAtLeastAFifthAndEndsOnZeroOrOne) {
  GestureHintOpacityModel hint(animate_);
  record(hint);
  hint.showGestureHint();
  pumpFor(300);
  ASSERT_FALSE(written_.empty());
  EXPECT_EQ(written_.back(), 1.0);
  // Five steps of 0.2 lead from 0 to 1, so six writes leave room for one more. A write on every
  // frame would break this limit.
  EXPECT_LE(written_.size(), 6u);
  for (size_t i = 0; i < written_.size(); ++i) {
    double previous = i == 0 ? 0.0 : written_[i - 1];
    // The last step may be shorter than 0.2, because the hint has to land exactly on 1.0.
    EXPECT_TRUE(std::abs(written_[i] - previous) >= 0.2 || written_[i] == 1.0) << i << ": " << written_[i];
  }
  // Hidden 2500 ms after the show, in a 150 ms fade.
  written_.clear();
  // Stops 2480 ms after the show, just before the fade is due. The next pump reaches 2700 ms, past
  // the end of the fade at 2650.
  pumpFor(2500 - 300 - 20);
  EXPECT_TRUE(written_.empty());
  pumpFor(220);
  ASSERT_FALSE(written_.empty());
  EXPECT_EQ(written_.back(), 0.0);
}

TEST_F(GestureHintTest, ASecondShowRestartsThePeriod) {
  GestureHintOpacityModel hint(animate_);
  hint.showGestureHint();
  pumpFor(2000);
  hint.showGestureHint();
  // This is 4400 ms after the first show. Its own period would have hidden the hint from 2500 on,
  // but the second show, at 2000, moved the fade to 4500.
  pumpFor(2400);
  EXPECT_EQ(hint.opacity()->value(), 1.0);
  pumpFor(300);
  EXPECT_EQ(hint.opacity()->value(), 0.0);
}

TEST_F(GestureHintTest, WithoutAnimationTheHintSwitchesAtOnce) {
  animate_->setValue(false);
  GestureHintOpacityModel hint(animate_);
  record(hint);
  hint.showGestureHint();
  EXPECT_EQ(written_, std::vector<double>{1.0});
  // Advancing the clock without pumping frames is enough here, because the hint is switched off in
  // a single write and not by an animation.
  isolate_.advance(Milliseconds(2500));
  EXPECT_EQ(written_, (std::vector<double>{1.0, 0.0}));
}

TEST_F(GestureHintTest, CallsAfterDisposeLogTheirWarnings) {
  toolkit::ScopedLogCapture capture;
  GestureHintOpacityModel hint(animate_);
  hint.showGestureHint();
  hint.dispose();
  // 3000 ms is longer than the 2500 ms period, so a fade-out left pending would have run and
  // logged its warning by now.
  pumpFor(3000);  // the pending fade-out was cancelled
  EXPECT_TRUE(capture.lines().empty());
  hint.showGestureHint();
  hint.fadeOut();
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "WARNING gesture_hint_model Calling showGestureHint after surface has been disposed!",
                "WARNING gesture_hint_model Attempting to fade out gesture hint after surface has been disposed!"}));
}

TEST_F(SurfaceModelsTest, ABounceGoesPast24AndComesBackIn300Milliseconds) {
  // Away from 0: nothing.
  position().jump(10);
  toolkit::Future<void> none = position().startBounce();
  EXPECT_TRUE(none.isCompleted());
  pumpFor(100);
  EXPECT_EQ(x(), 10);

  // A bounce starts only from 0, so the surface has to be put back first.
  position().jump(0);
  toolkit::TimelineRecording timeline;
  double highest = 0;
  auto watch = toolkit::MakeListener([&] { highest = std::max(highest, x()); });
  position().xPosition()->addListener(watch);
  toolkit::Future<void> out = position().startBounce();
  int ms = 0;
  // Steps of 1 ms keep the overshoot past 24 small, which the bound of 24.2 below relies on. The
  // limit of 400 ends the loop if the future never completes.
  while (!out.isCompleted() && ms < 400) {
    pumpFor(1);
    ++ms;
  }
  // The outward run is replaced (its future completes) once x passes 24.0.
  EXPECT_TRUE(out.isCompleted());
  EXPECT_GT(highest, 24.0);
  EXPECT_LE(highest, 24.2);
  EXPECT_LT(ms, 200);
  // The way back takes 300 ms: after 280 the surface is still out, after 320 it is at 0.
  pumpFor(280);
  EXPECT_GT(x(), 0);
  pumpFor(40);
  EXPECT_EQ(x(), 0);
  EXPECT_LE(highest, 24.2);
  // The listener refers to locals of this test, while the position lives on until TearDown.
  position().xPosition()->removeListener(watch);
  std::string id = std::to_string(position().identityHashCode());
  std::vector<std::string> names;
  for (const auto& event : timeline.events()) {
    names.push_back(std::string(toolkit::ToString(event.phase)) + " " + event.name);
  }
  // Each name ends in a space because the debug name follows it and none is set here. The order
  // shows that the outward task is closed before the one for the way back opens.
  EXPECT_EQ(names, (std::vector<std::string>{"begin bounce " + id + " ", "end bounce " + id + " ",
                                             "begin bounce back " + id + " ", "end bounce back " + id + " "}));
}

TEST_F(SurfaceModelsTest, FrameDelaysStartTheAnimationAfterNFrames) {
  position().jumpToOffscreenRight();
  toolkit::TimelineRecording timeline;
  int startFrame = binding_.frameClock().frameCount();
  toolkit::Future<void> slide = position().animateSlidingToFullscreen(3);
  int movedAt = -1;
  // Pumps single frames and stops at the first one that changes x. If none of the ten does,
  // movedAt stays -1 and the check below fails.
  for (int i = 0; i < 10 && movedAt < 0; ++i) {
    binding_.pump();
    if (x() != 400) movedAt = binding_.frameClock().frameCount() - startFrame;
  }
  // Three frames counted, then the ticker's first frame starts the clock and
  // the next moves the surface.
  EXPECT_EQ(movedAt, 5);
  ASSERT_FALSE(timeline.events().empty());
  // The wait has its own timeline entry, recorded ahead of the slide's.
  EXPECT_EQ(timeline.events()[0].name, "delaying slide to fullscreen by 3 frames");
  pumpFor(400);
  EXPECT_TRUE(slide.isCompleted());
  EXPECT_EQ(x(), 0);

  models_.surfaceOpacity->jumpOpacity(0);
  startFrame = binding_.frameClock().frameCount();
  toolkit::Future<void> fade = models_.surfaceOpacity->animateQuickFadeIn(2);
  movedAt = -1;
  for (int i = 0; i < 10 && movedAt < 0; ++i) {
    binding_.pump();
    if (models_.surfaceOpacity->opacity()->value() != 0) movedAt = binding_.frameClock().frameCount() - startFrame;
  }
  // Two frames are counted, one starts the clock and one changes the value.
  EXPECT_EQ(movedAt, 4);
  pumpFor(200);
  EXPECT_TRUE(fade.isCompleted());
  EXPECT_EQ(models_.surfaceOpacity->opacity()->value(), 1.0);
}

TEST_F(SurfaceModelsTest, TheTopSwipeOffsetsTheViewAndReturnsIn500Milliseconds) {
  PresenterViewPositionModel view;
  view.setTopSwipeProgress(0.37);
  // Full progress corresponds to 100 logical pixels, so 0.37 gives 37.
  EXPECT_NEAR(view.offset()->value().dy, 37, 1e-9);
  EXPECT_EQ(view.offset()->value().dx, 0);
  EXPECT_TRUE(view.isVerticallyOffset()->value());
  toolkit::Future<void> back = view.animateBackToFullscreen();
  pumpFor(480);
  EXPECT_FALSE(back.isCompleted());
  // The flag holds until the view is back at exactly 0, not just close to it.
  EXPECT_TRUE(view.isVerticallyOffset()->value());
  pumpFor(40);
  EXPECT_TRUE(back.isCompleted());
  EXPECT_EQ(view.offset()->value(), Offset(0, 0));
  EXPECT_FALSE(view.isVerticallyOffset()->value());
}

TEST_F(SurfaceModelsTest, AnEmptyScreenLeavesTheFlagsUntilASizeArrives) {
  // Over a real screen a new surface is at 0: filling it, not off screen.
  EXPECT_FALSE(position().isOffscreenRight()->value());
  EXPECT_TRUE(position().isFillingScreen()->value());

  toolkit::ScopedLogCapture capture;
  auto empty = std::make_shared<toolkit::ValueNotifier<Size>>(Size(0, 0));
  auto surface = SurfacePosition::Make(empty);
  // With an empty size there is nothing to compare x with, so the flags keep their initial values,
  // which describe a surface off to the right.
  EXPECT_TRUE(surface->isOffscreenRight()->value());
  EXPECT_FALSE(surface->isFillingScreen()->value());
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "INFO surface_position Skip _updateNotifiers because the screenSize is empty. Width:0.0. Height:0.0"});
  // Setting the size is enough to refresh the flags: x is still 0, which now means filling the
  // screen.
  empty->setValue(Size(800, 600));
  EXPECT_FALSE(surface->isOffscreenRight()->value());
  EXPECT_TRUE(surface->isFillingScreen()->value());
  surface->jump(800);
  EXPECT_TRUE(surface->isOffscreenRight()->value());
  EXPECT_FALSE(surface->isFillingScreen()->value());
  // This surface is not part of models_, so TearDown does not dispose it.
  surface->dispose();
}

TEST_F(SurfaceModelsTest, OnlyANonZeroDeltaEndsTheOpenTask) {
  position().jump(100);
  toolkit::TimelineRecording timeline;
  toolkit::Future<void> slide = position().animateSlidingToFullscreen();
  pumpFor(50);
  ASSERT_TRUE(position().animationInProgress()->value());
  ASSERT_EQ(timeline.events().size(), 1u);  // the task's begin

  // A zero delta leaves the task open and the slide running.
  double before = x();
  position().updatePositionByDelta(0);
  EXPECT_TRUE(position().animationInProgress()->value());
  EXPECT_EQ(timeline.events().size(), 1u);
  EXPECT_EQ(x(), before);
  pumpFor(50);
  EXPECT_LT(x(), before) << "the slide goes on";
  EXPECT_TRUE(position().isAnimating());

  // A non-zero delta moves the surface by it, ends the task and stops the slide.
  before = x();
  position().updatePositionByDelta(5);
  EXPECT_FALSE(position().animationInProgress()->value());
  ASSERT_EQ(timeline.events().size(), 2u);
  EXPECT_EQ(timeline.events()[1].phase, toolkit::TimelineEvent::Phase::kEnd);
  // No frame is pumped between reading x and this check, so the difference is exactly the delta
  // and holds no progress of the slide.
  EXPECT_EQ(x(), before + 5);
  EXPECT_FALSE(position().isAnimating());
  pumpFor(400);
  EXPECT_EQ(x(), before + 5) << "nothing moves the surface after the drag took it";
  // An interrupted slide must not report an error to whoever waits on its future.
  EXPECT_FALSE(slide.hasError());
}

TEST_F(SurfaceModelsTest, TaskSpansCarryTheLabelTheIdentityAndTheDebugName) {
  // Set before the slide because the name is written into the task's begin event.
  position().setDebugName("surface 42");
  position().jump(200);
  toolkit::TimelineRecording timeline;
  toolkit::Future<void> slide = position().animateSlidingToFullscreen();
  ASSERT_EQ(timeline.events().size(), 1u);
  EXPECT_EQ(timeline.events()[0].phase, toolkit::TimelineEvent::Phase::kBegin);
  EXPECT_EQ(timeline.events()[0].name,
            "slide to fullscreen " + std::to_string(position().identityHashCode()) + " surface 42");
  pumpFor(330);
  EXPECT_TRUE(slide.isCompleted());
  ASSERT_EQ(timeline.events().size(), 2u);
  EXPECT_EQ(timeline.events()[1].phase, toolkit::TimelineEvent::Phase::kEnd);

  // Already at the target with the run completed: no task at all.
  timeline.clear();
  // Differs from the first call in two ways that both matter: x is already at the target, and the
  // previous run got there by completing. A jump to the same place does not count as completing.
  toolkit::Future<void> again = position().animateSlidingToFullscreen();
  EXPECT_TRUE(timeline.events().empty());
  EXPECT_FALSE(position().animationInProgress()->value());
  isolate_.runUntilIdle();
  EXPECT_TRUE(again.isCompleted());
}

// After a jump the x run is not "completed", so a slide to the position the
// surface already holds runs its whole duration: its task stays open and the
// surface ignores input until it ends.
TEST_F(SurfaceModelsTest, ASlideToTheHeldPositionAfterAJumpRunsItsWholeDuration) {
  struct Case {
    const char* name;
    std::function<void(SurfacePosition&)> jump;
    std::function<toolkit::Future<void>(SurfacePosition&)> slide;
    int durationMs;
  };
  // Each case pairs a jump with a slide whose target is the place just jumped to. In the last one
  // x = 0 is below 64, so the dismissal turns into a return to 0 with its 350 ms.
  const Case cases[] = {
      {"to fullscreen", [](SurfacePosition& p) { p.jumpToFullscreen(); },
       [](SurfacePosition& p) { return p.animateSlidingToFullscreen(); }, 300},
      {"to split screen", [](SurfacePosition& p) { p.jumpToSplitScreenInterruption(); },
       [](SurfacePosition& p) { return p.slideToSplitscreenInterruption(); }, 300},
      {"swipe dismiss back", [](SurfacePosition& p) { p.jump(0); },
       [](SurfacePosition& p) { return p.animateSwipeDismiss(); }, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves the surface elsewhere first, so that the jump under test starts from a different
    // position.
    position().jump(200);
    c.jump(position());
    const double held = x();
    toolkit::TimelineRecording timeline;
    toolkit::Future<void> slide = c.slide(position());
    EXPECT_TRUE(position().animationInProgress()->value());
    ASSERT_EQ(timeline.events().size(), 1u);  // the task's begin
    pumpFor(c.durationMs - 20);
    EXPECT_FALSE(slide.isCompleted());
    EXPECT_TRUE(position().animationInProgress()->value()) << "input stays ignored while it runs";
    // x gives no sign of the running slide; only the flag and the open task do.
    EXPECT_EQ(x(), held);
    pumpFor(60);
    EXPECT_TRUE(slide.isCompleted());
    EXPECT_FALSE(position().animationInProgress()->value());
    EXPECT_EQ(timeline.events().size(), 2u);
    EXPECT_EQ(x(), held);
  }
}

TEST_F(SurfaceModelsTest, TheSlideDownEndsWhenItFirstReachesTheBottom) {
  // Tracks the maximum because an overshoot past the bottom edge at 300 would not show in the
  // final value.
  double highest = 0;
  auto watch = toolkit::MakeListener([&] { highest = std::max(highest, position().yPosition()->value()); });
  position().yPosition()->addListener(watch);
  toolkit::Future<void> down = position().animateSlidingDownOffscreenFadeOut(0);
  EXPECT_TRUE(position().animationInProgress()->value());
  pumpFor(2000);
  EXPECT_FALSE(down.isCompleted());
  pumpFor(500);
  // A quarter of the damped period, about 2.2 s from rest.
  EXPECT_TRUE(down.isCompleted());
  EXPECT_EQ(position().yPosition()->value(), 300);
  EXPECT_EQ(highest, 300);
  EXPECT_TRUE(position().isOffscreenBottom()->value());
  EXPECT_FALSE(position().isAnimating());
  // A slide down leaves its task open until the next x event.
  EXPECT_TRUE(position().animationInProgress()->value());
  // The slide down runs on y, so its end does not close the task. Any later code that waits for
  // animationInProgress to clear needs an x event such as this jump.
  position().jump(0);
  EXPECT_FALSE(position().animationInProgress()->value());
  position().yPosition()->removeListener(watch);

  // A downward fling gets there sooner.
  auto fast = SurfacePosition::Make(screen_);
  toolkit::Future<void> flung = fast->animateSlidingDownOffscreenFadeOut(1500);
  pumpFor(1000);
  EXPECT_TRUE(flung.isCompleted());
  EXPECT_EQ(fast->yPosition()->value(), 300);
  fast->dispose();
}

TEST_F(SurfaceModelsTest, SwipeDismissOpacityFollowsTheSlideUntilUnderATenth) {
  position().jump(64);
  // Whether the opacity follows is decided from x at this call, so the jump to 64 has to come
  // before it and the slide after it.
  models_.surfaceOpacity->startOpacitySwipeDismiss();
  toolkit::Future<void> away = position().animateSwipeDismiss();
  std::vector<double> seen;
  auto watch = toolkit::MakeListener([&] { seen.push_back(models_.surfaceOpacity->opacity()->value()); });
  models_.surfaceOpacity->opacity()->addListener(watch);
  pumpFor(300);
  EXPECT_TRUE(away.isCompleted());
  ASSERT_FALSE(seen.empty());
  // At the end of the slide nothing is left on screen, so the last published opacity has to be 0.
  EXPECT_EQ(seen.back(), 0.0);
  // Below 64 the opacity is left alone.
  models_.surfaceOpacity->jumpOpacity(1);
  position().jump(63);
  models_.surfaceOpacity->startOpacitySwipeDismiss();
  // At 390 only 10 of 400 pixels are on screen, so a following opacity would have changed here.
  // That it stays at 1 also shows that the earlier dismissal no longer drives it.
  position().jump(390);
  EXPECT_EQ(models_.surfaceOpacity->opacity()->value(), 1.0);
  models_.surfaceOpacity->opacity()->removeListener(watch);
}

TEST_F(SurfaceModelsTest, TheInterruptionSlidesToThreeQuartersThenJumpsOffScreen) {
  toolkit::Future<void> off = position().animateSlidingOffscreenInterrupt();
  pumpFor(320);
  EXPECT_TRUE(off.isCompleted());
  // The slide itself covers only the way to 300; the rest, up to 400, is a jump at its end.
  EXPECT_EQ(x(), 400);
  EXPECT_TRUE(position().isOffscreenRight()->value());

  position().animateSlidingToSplitScreenInterruption().detach();
  // The call puts the surface at three quarters of the width at once, before any frame, and slides
  // it from there to a quarter, x = 100.
  EXPECT_EQ(x(), 300);
  pumpFor(320);
  EXPECT_EQ(x(), 100);
  position().jumpClipAmount(200);
  toolkit::Future<void> full = position().animateSlidingSplitScreenInterruptToFullscreen();
  pumpFor(320);
  // Lets work queued behind the end of the slide finish before the future and the clip are
  // checked.
  isolate_.runUntilIdle();
  EXPECT_TRUE(full.isCompleted());
  EXPECT_EQ(x(), 0);
  EXPECT_EQ(position().clipAmount()->value(), 0);
}

TEST_F(SurfaceModelsTest, ADisposedPositionIgnoresCalls) {
  toolkit::Future<void> slide = position().animateSlidingToFullscreen();
  position().dispose();
  isolate_.runUntilIdle();
  // Disposing in mid-slide completes the future without an error, so code waiting on it is not
  // left hanging.
  EXPECT_TRUE(slide.isCompleted());
  EXPECT_FALSE(slide.hasError());
  position().jump(50);
  EXPECT_TRUE(position().animateSwipeDismiss().isCompleted());
  EXPECT_TRUE(position().animateSlidingDownOffscreenFadeOut(10).isCompleted());
  EXPECT_TRUE(position().startBounce().isCompleted());
  models_.surfaceOpacity->dispose();
  models_.surfaceOpacity->jumpOpacity(0.2);
  // The jump to 0.2 is ignored, and the value from before the disposal can still be read.
  EXPECT_EQ(models_.surfaceOpacity->opacity()->value(), 1.0);
  EXPECT_TRUE(models_.surfaceOpacity->animateQuickFadeOut().isCompleted());
}

TEST(BackGestureStateHolderTest, EventsCarryTheAccumulatedOffset) {
  BackGestureStateHolder holder;
  holder.onGestureEnded();  // no callback yet: nothing to report
  std::vector<std::string> events;
  holder.setBackGestureEventCallback([&](const BackGestureEvent& event) {
    events.push_back(BackGestureEvent::Type_Name(event.type()) + " " + std::to_string(int(event.position().x())) +
                     "," + std::to_string(int(event.position().y())));
  });
  // With a callback but no start, the end is reported at the initial offset 0,0.
  holder.onGestureEnded();
  holder.onGestureStarted(Offset(10, 20));
  // Updates carry deltas, not positions: 10,20 plus 5,-5 gives 15,15, and 1,1 more gives 16,16.
  holder.onGestureUpdated(Offset(5, -5));
  holder.onGestureUpdated(Offset(1, 1));
  holder.onGestureEnded();
  // Ending does not reset the sum, so a second end reports 16,16 again.
  holder.onGestureEnded();
  EXPECT_EQ(events, (std::vector<std::string>{"END 0,0", "START 10,20", "UPDATE 15,15", "UPDATE 16,16", "END 16,16",
                                              "END 16,16"}));
}

}  // namespace
}  // namespace dockui::presenter
