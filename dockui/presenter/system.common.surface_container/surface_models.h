// dockui/presenter/system.common.surface_container/surface_models.h
//
// The animated models by which the presenter's surfaces move and fade:
// - SurfacePosition: one surface's horizontal and vertical offset and its
//   horizontal clip, with the flags derived from them, the animation task
//   (a timeline span plus `animationInProgress`, during which the surface
//   ignores pointer input) and the ticker source of the surface's controllers;
// - SurfaceOpacity: one surface's opacity; SurfaceModels: the pair;
// - SurfaceScrimOpacityModel: colour and opacity of the scrim under the top
//   surface;
// - GestureHintOpacityModel: one surface's swipe hint, shown for 2500 ms;
// - PresenterViewPositionModel: the whole view's offset during a swipe down
//   from the top edge;
// - BackGestureStateHolder: accumulates a back gesture and reports it.
//
// Each model is the only writer of its observable values. Every animate
// operation returns a future that completes when its animation ends; a
// cancelled animation (stopped, replaced, disposed) completes it normally.
// Everything runs on the UI event loop; frames come from the binding's frame
// clock.
//
// Example:
//   auto screen = std::make_shared<toolkit::ValueNotifier<toolkit::Size>>(toolkit::Size(1280, 800));
//   SurfaceModels models = SurfaceModels::Make(screen);
//   models.surfacePosition->jumpToOffscreenRight();
//   toolkit::Future<void> in = models.surfacePosition->animateSlidingToFullscreen();
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrindale/ferrane/tidelantern/system/activity/activity.pb.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::presenter {

using orrindale::ferrane::tidelantern::system::activity::BackGestureEvent;

template <class T>
using Observable = std::shared_ptr<toolkit::ValueNotifier<T>>;

// SurfacePosition
//
// x > 0 moves the surface right, y > 0 down; at (0, 0) it fills the screen.
// A surface with clip amount c at x shows the centre of its content between
// x + c / 2 and x + w - c / 2. Made through Make() (continuations of its
// animations hold it weakly); lives until its owner calls dispose().
class SurfacePosition final : public toolkit::TickerProvider, public std::enable_shared_from_this<SurfacePosition> {
 public:
  static std::shared_ptr<SurfacePosition> Make(Observable<toolkit::Size> screenSize);
  ~SurfacePosition() override;

  const Observable<toolkit::Size>& screenSize() const { return screenSize_; }
  const Observable<double>& xPosition() const { return xPosition_; }
  const Observable<double>& yPosition() const { return yPosition_; }
  const Observable<double>& clipAmount() const { return clipAmount_; }
  const Observable<bool>& isFillingScreen() const { return isFillingScreen_; }
  const Observable<bool>& isOffscreenRight() const { return isOffscreenRight_; }
  const Observable<bool>& isOffscreenBottom() const { return isOffscreenBottom_; }
  const Observable<bool>& animationInProgress() const { return animationInProgress_; }
  bool isDisposed() const { return isDisposed_; }
  const std::string& debugName() const { return debugName_; }
  void setDebugName(std::string name) { debugName_ = std::move(name); }
  // The number that identifies this object in its task spans.
  uint32_t identityHashCode() const;

  // 1 - x / w.
  double percentOnScreen() const;
  toolkit::Offset offset() const { return {xPosition_->value(), yPosition_->value()}; }
  // The x or y controller runs (the clip controller does not count).
  bool isAnimating() const;
  // The larger of the screen's width and height.
  double offscreenAnimationWidth() const;
  double splitScreenInterruptPosition() const { return width() / 4; }
  double splitScreenInterruptStartPosition() const { return 0.75 * width(); }
  double splitscreenInterruptDismissResetDistance() const { return width() / 4 + 64; }
  double splitScreenInterruptedPosition() const { return -width() / 2; }

  void jump(double x);
  void jumpToFullscreen() { jump(0); }
  void jumpToOffscreenRight() { jump(offscreenAnimationWidth()); }
  void jumpToSplitScreenInterruption() { jump(width() / 4); }
  void jumpClipAmount(double clip);
  // Nothing for 0 (no task ends); else jump(x + dx).
  void updatePositionByDelta(double dx);

  // To 0 in 300 ms; with frameDelay n > 0 it starts after n frames.
  [[nodiscard]] toolkit::Future<void> animateSlidingToFullscreen(int frameDelay = 0);
  [[nodiscard]] toolkit::Future<void> animateInterruptedToFullscreen(bool isObscured);
  [[nodiscard]] toolkit::Future<void> slideToSplitscreenInterruption();
  [[nodiscard]] toolkit::Future<void> animateSlidingToSplitScreenInterruption();
  // To 0.75 w, then a jump off screen to the right.
  [[nodiscard]] toolkit::Future<void> animateSlidingOffscreenInterrupt();
  [[nodiscard]] toolkit::Future<void> animateSlidingToInterruptedOffscreen(bool isObscured);
  // x and the clip amount to 0 together; completes when both end.
  [[nodiscard]] toolkit::Future<void> animateSlidingSplitScreenInterruptToFullscreen();
  [[nodiscard]] toolkit::Future<void> animateSlidingOffscreen();
  [[nodiscard]] toolkit::Future<void> animateSlidingOffscreenForFadeOut();
  // x >= 64: slides off screen at 1.5 px/ms; else back to 0 in 350 ms.
  [[nodiscard]] toolkit::Future<void> animateSwipeDismiss();
  // y from where it is to h on a spring (mass 20, stiffness 10, damping 1,
  // `velocity` in px/s). The run ends the first time y reaches h: the y
  // controller is set to h there, since that spring would swing back above h
  // and take minutes to settle.
  [[nodiscard]] toolkit::Future<void> animateSlidingDownOffscreenFadeOut(double velocity);
  // Only at x = 0 exactly: out towards 24.2 and, once past 24.0, back to 0 in
  // 300 ms. The future is the outward run's, which the return replaces.
  [[nodiscard]] toolkit::Future<void> startBounce();

  // round(distance / 1.5) ms, halves away from zero.
  static toolkit::Duration calculateSwipeDismissDuration(double distance);

  void dispose();

  toolkit::TickerRef createTicker(toolkit::TickerCallback onTick) override;

 private:
  explicit SurfacePosition(Observable<toolkit::Size> screenSize);
  void init();
  double width() const { return screenSize_->value().width; }
  double height() const { return screenSize_->value().height; }
  toolkit::Future<void> animatePositionTo(double target, toolkit::CurveRef curve, toolkit::Duration duration,
                                          const std::string& label);
  toolkit::Future<void> animateSlidingAwayToTarget(double target);
  void startAnimationTask(const std::string& label);
  void finishAnimationTask();
  void updateNotifiers();
  void bounceBack();

  Observable<toolkit::Size> screenSize_;
  Observable<double> xPosition_, yPosition_, clipAmount_;
  Observable<bool> isFillingScreen_, isOffscreenRight_, isOffscreenBottom_, animationInProgress_;
  std::shared_ptr<toolkit::AnimationController> xController_, yController_, clipController_;
  std::vector<toolkit::TickerRef> tickers_;
  std::unique_ptr<toolkit::TimelineSpan> openTask_;
  toolkit::ListenerRef updateNotifiersListener_, bounceBackListener_;
  bool isDisposed_ = false;
  std::string debugName_;
};

// SurfaceOpacity: one surface's opacity (1.0 at first), ticking on its
// position.
class SurfaceOpacity final {
 public:
  explicit SurfaceOpacity(std::shared_ptr<SurfacePosition> surfacePosition);
  ~SurfaceOpacity();
  const std::shared_ptr<SurfacePosition>& surfacePosition() const { return surfacePosition_; }
  const Observable<double>& opacity() const { return opacity_; }
  bool isDisposed() const { return isDisposed_; }

  void jumpOpacity(double value);
  [[nodiscard]] toolkit::Future<void> animateQuickFadeIn(int frameDelay = 0);
  [[nodiscard]] toolkit::Future<void> animateQuickFadeOut();
  [[nodiscard]] toolkit::Future<void> animateFadeToFullscreen();
  [[nodiscard]] toolkit::Future<void> animateFadeToSplitScreenInterruption();
  [[nodiscard]] toolkit::Future<void> animateSlideOffscreenFadeOut();
  void updateOpacityFromPosition() { jumpOpacity(calculateOpacityFromPosition()); }
  // 1 above 40 % on screen, 0 below 20 %, linear in between.
  double calculateOpacityFromPosition() const;
  // From x >= 64 on: the opacity follows the position until less than 10 %
  // of the surface is on screen.
  void startOpacitySwipeDismiss();
  void dispose();

 private:
  toolkit::Future<void> animateTo(double target, toolkit::Duration duration, toolkit::CurveRef curve);

  std::shared_ptr<SurfacePosition> surfacePosition_;
  Observable<double> opacity_;
  std::shared_ptr<toolkit::AnimationController> controller_;
  toolkit::ListenerRef dismissListener_;
  // False once this object is gone, for frame-delayed fades still pending.
  std::shared_ptr<bool> alive_;
  bool isDisposed_ = false;
};

struct SurfaceModels {
  std::shared_ptr<SurfacePosition> surfacePosition;
  std::shared_ptr<SurfaceOpacity> surfaceOpacity;
  static SurfaceModels Make(Observable<toolkit::Size> screenSize);
};

// SurfaceScrimOpacityModel: the scrim (black, transparent at first).
class SurfaceScrimOpacityModel final {
 public:
  SurfaceScrimOpacityModel();
  ~SurfaceScrimOpacityModel();
  const Observable<double>& opacity() const { return opacity_; }
  const Observable<toolkit::Color>& color() const { return color_; }

  void hideSurfaceScrim();
  void jumpToOpaque(toolkit::Color color);
  // 0.3 above 50 % on screen, 0 below 10 %, linear in between.
  void updateFromSurfacePosition(double percentOnScreen);
  // From 0, after the next frame, to 0.3 in 150 ms.
  [[nodiscard]] toolkit::Future<void> animateSlidingInSurface();
  [[nodiscard]] toolkit::Future<void> animateSlidingInInterruption() { return animateTo(0.5); }
  [[nodiscard]] toolkit::Future<void> animateSlidingOutInterruption() { return animateTo(0.0); }

 private:
  toolkit::Future<void> animateTo(double target);
  std::shared_ptr<toolkit::OwnTickerProvider> vsync_;
  Observable<double> opacity_;
  Observable<toolkit::Color> color_;
  std::shared_ptr<toolkit::AnimationController> controller_;
  std::shared_ptr<bool> alive_;
};

// GestureHintOpacityModel
//
// The hint's `opacity` follows its controller only in steps of at least 0.2
// and always ends on exactly 0 or 1, so a fade rebuilds the hint a handful of
// times. `animateGestureHint` false switches without fading.
class GestureHintOpacityModel final {
 public:
  explicit GestureHintOpacityModel(Observable<bool> animateGestureHint);
  ~GestureHintOpacityModel();
  const Observable<double>& opacity() const { return opacity_; }
  bool isDisposed() const { return isDisposed_; }

  // Shows the hint and hides it 2500 ms after the last call.
  void showGestureHint();
  // What that timer runs: hides the hint.
  void fadeOut();
  void dispose();

 private:
  Observable<bool> animateGestureHint_;
  std::shared_ptr<toolkit::OwnTickerProvider> vsync_;
  Observable<double> opacity_;
  std::shared_ptr<toolkit::AnimationController> controller_;
  std::optional<toolkit::Timer> fadeOutTimer_;
  bool isDisposed_ = false;
};

// PresenterViewPositionModel: offset (0, 100 · progress) of the whole view.
class PresenterViewPositionModel final {
 public:
  PresenterViewPositionModel();
  ~PresenterViewPositionModel();
  const Observable<toolkit::Offset>& offset() const { return offset_; }
  const Observable<bool>& isVerticallyOffset() const { return isVerticallyOffset_; }
  double progress() const { return controller_->value(); }

  void setTopSwipeProgress(double progress);
  // Progress back to 0 in 500 ms.
  [[nodiscard]] toolkit::Future<void> animateBackToFullscreen();

 private:
  std::shared_ptr<toolkit::OwnTickerProvider> vsync_;
  std::shared_ptr<toolkit::AnimationController> controller_;
  Observable<toolkit::Offset> offset_;
  Observable<bool> isVerticallyOffset_;
};

// BackGestureStateHolder: the gesture's accumulated position, reported as
// START, UPDATE and END events to the callback when one is set.
class BackGestureStateHolder final {
 public:
  using Callback = std::function<void(const BackGestureEvent&)>;
  void setBackGestureEventCallback(Callback callback) { callback_ = std::move(callback); }
  const toolkit::Offset& gestureOffset() const { return offset_; }

  void onGestureStarted(toolkit::Offset position);
  void onGestureUpdated(toolkit::Offset delta);
  // Reports the current offset (which stays).
  void onGestureEnded();

 private:
  void emit(BackGestureEvent::Type type) const;
  toolkit::Offset offset_;
  Callback callback_;
};

}  // namespace dockui::presenter
