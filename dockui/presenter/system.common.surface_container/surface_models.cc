/*
 * Turns jumps, drags, timed runs and springs into the values that the surfaces, the scrim, the
 * hint and the whole view are drawn with. A model changes its AnimationController, and a listener
 * copies the new value into a ValueNotifier, from which flags such as isFillingScreen are derived.
 * SurfacePosition is the hub: its x runs open an animation task that completion or a jump closes,
 * it creates the opacity controller's ticker, and a swipe dismiss derives the opacity from its x.
 * Starts delayed by frames go through AfterFrames and check that their model still exists before
 * touching it. After dispose(), the position and opacity models start no further runs.
 */
#include "dockui/presenter/system.common.surface_container/surface_models.h"

#include <cmath>
#include <functional>

#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::presenter {

namespace {

using toolkit::AnimationController;
using toolkit::AnimationStatus;
using toolkit::CurveRef;
using toolkit::Duration;
using toolkit::Future;
using toolkit::Milliseconds;

const toolkit::Logger& PositionLog() { return toolkit::Logger::Get("surface_position"); }
const toolkit::Logger& HintLog() { return toolkit::Logger::Get("gesture_hint_model"); }

CurveRef MakeCubic(double a, double b, double c, double d) { return std::make_shared<const toolkit::Cubic>(a, b, c, d); }

// The curves of this file, made once.
const CurveRef& StandardCurve() {
  // The control points are (0.4, 0) and (0, 1): a soft start, then a long slow approach to the
  // end.
  static const CurveRef curve = MakeCubic(0.4, 0.0, 0.0, 1.0);
  return curve;
}
CurveRef LinearCurve() { return toolkit::Curves::Linear(); }

// Animates `controller` to `target`. A run towards the value the controller
// already holds takes no time, so it completes at once with the status
// "completed" instead of ticking for its whole duration without moving.
Future<void> AnimateController(AnimationController& controller, double target, Duration duration, CurveRef curve) {
  if (controller.value() == target) duration = Duration(0);
  return controller.animateTo(target, duration, std::move(curve));
}

// Runs `start` once `frames` frames have been drawn: a post-frame callback
// counts each frame and asks for the next. The result completes with the
// started animation.
struct FrameDelay {
  int frames;
  int count = 0;
  std::function<Future<void>()> start;
  toolkit::Completer<void> done;
};

// Each call registers one callback, and that callback holds the shared state, so the count and the
// completer live until the last awaited frame. With frames = 2, the first callback counts to 1 and
// registers again; the second counts to 2 and starts the animation.
void AwaitNextFrame(std::shared_ptr<FrameDelay> delay) {
  toolkit::FrameClock& clock = toolkit::Binding::instance().frameClock();
  clock.addPostFrameCallback([delay](Duration) {
    if (++delay->count < delay->frames) {
      AwaitNextFrame(delay);
      return;
    }
    // An exception from `start` is passed on through the future. If it left the callback instead,
    // `done` would never complete and whoever waits on it would hang.
    try {
      delay->done.completeFrom(delay->start());
    } catch (...) {
      delay->done.completeError(toolkit::AsyncError::Current());
    }
  });
  // Asks for a frame so that the count moves on even when nothing else on the screen needs
  // drawing.
  clock.scheduleFrame();
}

Future<void> AfterFrames(int frames, std::function<Future<void>()> start) {
  auto delay = std::make_shared<FrameDelay>(FrameDelay{frames, 0, std::move(start), {}});
  AwaitNextFrame(delay);
  return delay->done.future();
}

// A spring that ends the first time it reaches its end: its position never
// passes the end, and it is done there.
class SpringToFirstArrival final : public toolkit::Simulation {
 public:
  // The side of approach is fixed by the start: below the end it arrives rising, otherwise
  // falling. A start equal to the end therefore counts as arrived from the outset.
  SpringToFirstArrival(toolkit::SpringDescription spring, double start, double end, double velocity)
      : spring_(spring, start, end, velocity), end_(end), fromBelow_(start < end) {}
  double x(double time) const override {
    // The clamp covers the frame that oversteps. On a run from 0 to 800, a spring position of 803
    // is given out as 800, so no value past the end reaches the controller.
    double x = spring_.x(time);
    return fromBelow_ ? std::min(x, end_) : std::max(x, end_);
  }
  // The spring itself is still moving when it reaches the end, so the speed is forced to 0 there
  // to match a surface that stops.
  double dx(double time) const override { return arrived(time) ? 0.0 : spring_.dx(time); }
  // The spring's own settling also ends the run, in case it comes to rest within its tolerance
  // without quite touching the end.
  bool isDone(double time) const override { return arrived(time) || spring_.isDone(time); }

 private:
  bool arrived(double time) const {
    double x = spring_.x(time);
    return fromBelow_ ? x >= end_ : x <= end_;
  }
  toolkit::SpringSimulation spring_;
  double end_;
  bool fromBelow_;
};

}  // namespace

// ---------------------------------------------------------------- SurfacePosition

std::shared_ptr<SurfacePosition> SurfacePosition::Make(Observable<toolkit::Size> screenSize) {
  // The constructor is private, so std::make_shared cannot be used here. The listeners and
  // controllers are set up in init() once the shared pointer owns the object.
  std::shared_ptr<SurfacePosition> position(new SurfacePosition(std::move(screenSize)));
  position->init();
  return position;
}

SurfacePosition::SurfacePosition(Observable<toolkit::Size> screenSize)
    : screenSize_(std::move(screenSize)),
      xPosition_(std::make_shared<toolkit::ValueNotifier<double>>(0.0)),
      yPosition_(std::make_shared<toolkit::ValueNotifier<double>>(0.0)),
      clipAmount_(std::make_shared<toolkit::ValueNotifier<double>>(0.0)),
      isFillingScreen_(std::make_shared<toolkit::ValueNotifier<bool>>(false)),
      isOffscreenRight_(std::make_shared<toolkit::ValueNotifier<bool>>(true)),
      isOffscreenBottom_(std::make_shared<toolkit::ValueNotifier<bool>>(false)),
      animationInProgress_(std::make_shared<toolkit::ValueNotifier<bool>>(false)) {
  if (!screenSize_) throw toolkit::ArgumentError::NotNull("screenSize");
}

void SurfacePosition::init() {
  xController_ = AnimationController::Unbounded({.vsync = this, .debugLabel = "x"});
  yController_ = AnimationController::Unbounded({.vsync = this, .debugLabel = "y"});
  clipController_ = AnimationController::Unbounded({.vsync = this, .debugLabel = "clip"});
  // The controllers are owned here, so their listeners may use `this`.
  xController_->addListener(toolkit::MakeListener([this] { xPosition_->setValue(xController_->value()); }));
  // Completion of an x run closes the task, which lets the surface take pointer input again. A
  // jump ends a run without this status, which is why jump() closes the task itself.
  xController_->addStatusListener(toolkit::MakeStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::kCompleted) finishAnimationTask();
  }));
  yController_->addListener(toolkit::MakeListener([this] { yPosition_->setValue(yController_->value()); }));
  clipController_->addListener(toolkit::MakeListener([this] { clipAmount_->setValue(clipController_->value()); }));
  // One listener serves x, y and the screen size, since the derived flags depend on all three. It
  // is kept as a member because dispose() has to remove the same listener again.
  updateNotifiersListener_ = toolkit::MakeListener([this] { updateNotifiers(); });
  xPosition_->addListener(updateNotifiersListener_);
  yPosition_->addListener(updateNotifiersListener_);
  screenSize_->addListener(updateNotifiersListener_);
  updateNotifiers();
}

SurfacePosition::~SurfacePosition() {
  if (!isDisposed_) dispose();
}

uint32_t SurfacePosition::identityHashCode() const {
  // Stable for the object's lifetime but cut to 30 bits, so two surfaces may share a number. It
  // serves as a label in span names, not as a key.
  return uint32_t(std::hash<const void*>()(this) >> 3) & 0x3FFFFFFF;
}

double SurfacePosition::percentOnScreen() const { return 1.0 - xPosition_->value() / width(); }

bool SurfacePosition::isAnimating() const {
  // The disposed check comes first so that controllers already disposed are not queried.
  return !isDisposed_ && (xController_->isAnimatingNow() || yController_->isAnimatingNow());
}

// Taking the larger side keeps a parked surface off screen when the screen turns: at 1280 x 800 it
// is parked at x = 1280, which is still the limit at 800 x 1280.
double SurfacePosition::offscreenAnimationWidth() const { return std::max(width(), height()); }

toolkit::TickerRef SurfacePosition::createTicker(toolkit::TickerCallback onTick) {
  auto ticker = std::make_shared<toolkit::Ticker>(std::move(onTick));
  // Keeps each ticker handed out, including the one behind a SurfaceOpacity controller, so that
  // dispose() can end those still alive.
  tickers_.push_back(ticker);
  return ticker;
}

void SurfacePosition::jump(double x) {
  if (isDisposed_) return;
  // The value is set first, then the task is closed, so x already holds its final value when
  // listeners of animationInProgress hear that the task is over.
  xController_->setValue(x);
  finishAnimationTask();
}

void SurfacePosition::jumpClipAmount(double clip) {
  if (isDisposed_) return;
  clipController_->setValue(clip);
}

void SurfacePosition::updatePositionByDelta(double dx) {
  if (dx == 0) return;
  jump(xPosition_->value() + dx);
}

void SurfacePosition::startAnimationTask(const std::string& label) {
  // Only one task is open at a time. Starting a new one ends the previous span, and
  // animationInProgress passes through false before it becomes true again.
  finishAnimationTask();
  openTask_ = std::make_unique<toolkit::TimelineSpan>(label + " " + std::to_string(identityHashCode()) + " " +
                                                      debugName_);
  animationInProgress_->setValue(true);
}

void SurfacePosition::finishAnimationTask() {
  // Works without an open task too: the span part is skipped and the flag is simply set to false.
  if (openTask_) {
    openTask_->finish();
    openTask_.reset();
  }
  animationInProgress_->setValue(false);
}

Future<void> SurfacePosition::animatePositionTo(double target, CurveRef curve, Duration duration,
                                                const std::string& label) {
  if (isDisposed_) return toolkit::MakeFuture();
  // Only a run that already ended on the target completes at once. After a
  // jump the status is not "completed", so a run to the value the surface
  // holds takes its whole duration, with its task open and input ignored.
  if (xController_->value() == target && xController_->status() == AnimationStatus::kCompleted) {
    return toolkit::MakeFuture();
  }
  // The task has to be open before the run starts, because the run's completion is what closes it.
  // Opened afterwards, it could miss a run that completes at once and stay open.
  startAnimationTask(label);
  return xController_->animateTo(target, duration, std::move(curve));
}

Future<void> SurfacePosition::animateSlidingToFullscreen(int frameDelay) {
  // Holds the surface weakly, so a slide still waiting for its frames does not keep a released
  // surface alive. If the surface is gone by then, the result completes without a slide.
  auto slide = [weak = weak_from_this()]() -> Future<void> {
    auto self = weak.lock();
    if (!self) return toolkit::MakeFuture();
    return self->animatePositionTo(0, StandardCurve(), Milliseconds(300), "slide to fullscreen");
  };
  if (frameDelay <= 0) return slide();
  // This span measures the wait alone: it is finished just before the slide opens its own task.
  // The lambda shares ownership of it because the wait outlasts this call.
  auto span = std::make_shared<toolkit::TimelineSpan>("delaying slide to fullscreen by " +
                                                      std::to_string(frameDelay) + " frames");
  return AfterFrames(frameDelay, [slide, span] {
    span->finish();
    return slide();
  });
}

Future<void> SurfacePosition::animateInterruptedToFullscreen(bool isObscured) {
  // An obscured surface is put in place without a run, since nobody would see it move.
  if (isObscured) {
    jumpToFullscreen();
    return toolkit::MakeFuture();
  }
  return animateSlidingToFullscreen();
}

Future<void> SurfacePosition::slideToSplitscreenInterruption() {
  return animatePositionTo(width() / 4, StandardCurve(), Milliseconds(300), "slide to split screen with interruption");
}

Future<void> SurfacePosition::animateSlidingToSplitScreenInterruption() {
  // Fixes the starting point whatever x was before. On a screen 1280 wide the surface appears at
  // 960 and slides to 320.
  jump(0.75 * width());
  return slideToSplitscreenInterruption();
}

Future<void> SurfacePosition::animateSlidingOffscreenInterrupt() {
  Future<void> slide =
      animatePositionTo(0.75 * width(), StandardCurve(), Milliseconds(300), "slide interruption off screen");
  return slide.then([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->jumpToOffscreenRight();
  });
}

Future<void> SurfacePosition::animateSlidingToInterruptedOffscreen(bool isObscured) {
  if (isObscured) {
    jump(-width() / 2);
    return toolkit::MakeFuture();
  }
  // Half a screen to the left: at a width of 1280, x ends at -640.
  return animatePositionTo(-width() / 2, StandardCurve(), Milliseconds(300), "slide interrupted off screen");
}

Future<void> SurfacePosition::animateSlidingSplitScreenInterruptToFullscreen() {
  // animatePositionTo checks for disposal itself, but the clip controller is driven directly below
  // and needs this guard.
  if (isDisposed_) return toolkit::MakeFuture();
  std::vector<Future<void>> both;
  both.push_back(animatePositionTo(0, StandardCurve(), Milliseconds(300),
                                   "slide from split screen with interruption to full screen"));
  // Same duration and curve as the x run, so both shrink in step. With w = 1280, x = 320 and clip
  // 640, the visible part spans 640 to 1280; halfway, at x = 160 and clip 320, it spans 320 to
  // 1280. The right edge stays put while the left one opens up. A different curve here would make
  // the right edge drift.
  both.push_back(AnimateController(*clipController_, 0, Milliseconds(300), StandardCurve()));
  return toolkit::WaitAll(std::move(both));
}

Future<void> SurfacePosition::animateSlidingOffscreen() { return animateSlidingAwayToTarget(offscreenAnimationWidth()); }

Future<void> SurfacePosition::animateSlidingAwayToTarget(double target) {
  static const CurveRef curve = MakeCubic(0.5, 0.0, 0.2, 1.0);
  // The duration follows from the distance left, so the average speed is the same wherever the
  // finger let go. From x = 200 to 1280 the distance is 1080, which takes 720 ms.
  return animatePositionTo(target, curve, calculateSwipeDismissDuration(std::abs(target - xPosition_->value())),
                           "slide off screen");
}

Duration SurfacePosition::calculateSwipeDismissDuration(double distance) {
  double ms = std::round(distance / 1.5);
  // A distance that is no finite number (no screen yet) takes no time.
  if (!std::isfinite(ms) || ms < 0) return Duration(0);
  return Milliseconds(int64_t(ms));
}

Future<void> SurfacePosition::animateSlidingOffscreenForFadeOut() {
  static const CurveRef curve = MakeCubic(0.7, 0.0, 0.4, 1.0);
  return animatePositionTo(offscreenAnimationWidth(), curve, Milliseconds(1000), "slide off screen for fade out");
}

Future<void> SurfacePosition::animateSwipeDismiss() {
  static const CurveRef curve = MakeCubic(0.4, 0.0, 0.2, 1.0);
  // The boundary itself counts as a dismissal: x = 64 slides off screen, x = 63.9 returns to 0.
  if (xPosition_->value() >= 64) return animateSlidingOffscreen();
  return animatePositionTo(0, curve, Milliseconds(350), "swipe dismiss");
}

Future<void> SurfacePosition::animateSlidingDownOffscreenFadeOut(double velocity) {
  if (isDisposed_) return toolkit::MakeFuture();
  double y = yPosition_->value();
  double h = height();
  if (y <= h || yController_->status() != AnimationStatus::kCompleted) startAnimationTask("slide down offscreen");
  if (y == h) {
    yController_->setValue(h);
    return toolkit::MakeFuture();
  }
  // `velocity` is the spring's starting speed, so the slide carries on from the speed of the
  // gesture. For y > h the spring runs upwards to h instead.
  return yController_->animateWith(
      std::make_shared<SpringToFirstArrival>(toolkit::SpringDescription(20.0, 10.0, 1.0), y, h, velocity));
}

Future<void> SurfacePosition::startBounce() {
  static const CurveRef out = MakeCubic(0.1, 0.0, 0.1, 1.0);
  // The comparison is exact: a surface that is even slightly displaced does not bounce.
  if (isDisposed_ || xPosition_->value() != 0.0) return toolkit::MakeFuture();
  // A listener left from an earlier bounce is reused; a second one would start the return twice.
  if (!bounceBackListener_) {
    bounceBackListener_ = toolkit::MakeListener([this] {
      if (xPosition_->value() > 24.0) bounceBack();
    });
    xPosition_->addListener(bounceBackListener_);
  }
  // The target lies a little above the 24.0 that triggers the return, so the trigger fires even if
  // a late frame goes straight to the end value.
  return animatePositionTo(24.2, out, Milliseconds(200), "bounce");
}

void SurfacePosition::bounceBack() {
  static const CurveRef back = MakeCubic(0.9, 0.0, 0.6, 1.0);
  // Removed before the return starts. Otherwise the first positions of the return that are still
  // above 24.0 would call this method again and restart the run.
  xPosition_->removeListener(bounceBackListener_);
  bounceBackListener_.reset();
  animatePositionTo(0, back, Milliseconds(300), "bounce back").detach();
}

void SurfacePosition::updateNotifiers() {
  toolkit::Size size = screenSize_->value();
  // Without a real size the comparisons below mean nothing: at 0 x 0, x = 0 would count both as
  // filling the screen and as off screen to the right. The flags keep their previous values, which
  // at first say "off screen right", and are recomputed when the screen size changes.
  if (size.width <= 0 || size.height <= 0) {
    PositionLog().info("Skip _updateNotifiers because the screenSize is empty. Width:" +
                       toolkit::FormatDouble(size.width) + ". Height:" + toolkit::FormatDouble(size.height));
    return;
  }
  double x = xPosition_->value(), y = yPosition_->value();
  isFillingScreen_->setValue(x <= 0 && y <= 0);
  // Compared with the larger side, not the width: on an 800 x 1280 screen, x = 800 is already out
  // of sight, but the flag turns true only at 1280.
  isOffscreenRight_->setValue(x >= offscreenAnimationWidth());
  isOffscreenBottom_->setValue(y >= size.height);
}

void SurfacePosition::dispose() {
  if (isDisposed_) return;
  // The span is ended directly instead of through finishAnimationTask(), so animationInProgress
  // does not change and its listeners hear nothing during disposal.
  if (openTask_) {
    openTask_->finish();
    openTask_.reset();
  }
  // Set before the controllers go, so that anything called back from their disposal finds the
  // object disposed and starts no new run.
  isDisposed_ = true;
  xController_->dispose();
  yController_->dispose();
  clipController_->dispose();
  // Picks up the tickers that the three controllers above have not disposed, such as the one of an
  // opacity controller. The check avoids disposing a ticker twice.
  for (const auto& ticker : tickers_) {
    if (!ticker->disposed()) ticker->dispose();
  }
  tickers_.clear();
  // The screen size notifier is shared with the caller and can outlive this object, while the
  // listener captures `this`. Left attached, it would be called on a destroyed object.
  screenSize_->removeListener(updateNotifiersListener_);
  xPosition_->removeListener(updateNotifiersListener_);
  yPosition_->removeListener(updateNotifiersListener_);
  if (bounceBackListener_) xPosition_->removeListener(bounceBackListener_);
  bounceBackListener_.reset();
  xPosition_->dispose();
  yPosition_->dispose();
  animationInProgress_->dispose();
}

// ---------------------------------------------------------------- SurfaceOpacity

SurfaceOpacity::SurfaceOpacity(std::shared_ptr<SurfacePosition> surfacePosition)
    : surfacePosition_(std::move(surfacePosition)),
      opacity_(std::make_shared<toolkit::ValueNotifier<double>>(1.0)),
      alive_(std::make_shared<bool>(true)) {
  if (!surfacePosition_) throw toolkit::ArgumentError::NotNull("surfacePosition");
  // The controller gets a bare pointer to its ticker source. That holds because surfacePosition_
  // shares ownership of the position for as long as this object exists.
  controller_ = AnimationController::Make({.value = 1.0, .vsync = surfacePosition_.get(), .debugLabel = "opacity"});
  controller_->addListener(toolkit::MakeListener([this] { opacity_->setValue(controller_->value()); }));
}

// The flag is cleared before anything else, so a fade still waiting for its frame sees it and
// leaves `this` alone.
SurfaceOpacity::~SurfaceOpacity() {
  *alive_ = false;
  if (!isDisposed_) dispose();
}

void SurfaceOpacity::jumpOpacity(double value) {
  if (isDisposed_) return;
  controller_->setValue(value);
}

Future<void> SurfaceOpacity::animateTo(double target, Duration duration, CurveRef curve) {
  if (isDisposed_) return toolkit::MakeFuture();
  return AnimateController(*controller_, target, duration, std::move(curve));
}

Future<void> SurfaceOpacity::animateQuickFadeIn(int frameDelay) {
  if (frameDelay <= 0) return animateTo(1.0, Milliseconds(150), LinearCurve());
  // The callback captures a bare `this`, so it takes its own share of the flag and reads it before
  // using the object. The flag outlives the object; the object need not outlive the wait.
  std::shared_ptr<bool> alive = alive_;
  return AfterFrames(frameDelay, [this, alive] {
    return *alive ? animateTo(1.0, Milliseconds(150), LinearCurve()) : toolkit::MakeFuture();
  });
}

Future<void> SurfaceOpacity::animateQuickFadeOut() { return animateTo(0.0, Milliseconds(150), LinearCurve()); }

Future<void> SurfaceOpacity::animateFadeToFullscreen() { return animateTo(1.0, Milliseconds(100), LinearCurve()); }

Future<void> SurfaceOpacity::animateFadeToSplitScreenInterruption() {
  // The fade needs this jump: from an opacity already at 1, the run would have no distance to
  // cover and would end at once.
  jumpOpacity(0);
  return animateTo(1.0, Milliseconds(100), LinearCurve());
}

Future<void> SurfaceOpacity::animateSlideOffscreenFadeOut() {
  static const CurveRef curve = MakeCubic(0.6, 0.0, 0.8, 1.0);
  return animateTo(0.0, Milliseconds(500), curve);
}

double SurfaceOpacity::calculateOpacityFromPosition() const {
  double p = surfacePosition_->percentOnScreen();
  if (p > 0.4) return 1.0;
  // Meets both neighbours without a step: 0.2 gives 0, 0.3 gives 0.5 and 0.4 gives 1. On a screen
  // 1280 wide, 0.3 corresponds to x = 896.
  if (p >= 0.2) return (p - 0.2) / 0.2;
  return 0.0;
}

void SurfaceOpacity::startOpacitySwipeDismiss() {
  if (isDisposed_ || surfacePosition_->isDisposed()) return;
  // Same limit as in animateSwipeDismiss(), so the opacity follows only in the case where the
  // surface really slides away and not when it returns to 0.
  if (surfacePosition_->xPosition()->value() < 64) return;
  // At most one listener is attached; repeated calls during a dismissal change nothing.
  if (dismissListener_) return;
  dismissListener_ = toolkit::MakeListener([this] {
    jumpOpacity(calculateOpacityFromPosition());
    // Opacity has been 0 since 0.2, so letting go below 0.1 loses no visible change. At a width of
    // 1280 this is past x = 1152. The reset comes last because removal still needs the reference.
    if (surfacePosition_->percentOnScreen() < 0.1) {
      surfacePosition_->xPosition()->removeListener(dismissListener_);
      dismissListener_.reset();
    }
  });
  surfacePosition_->xPosition()->addListener(dismissListener_);
}

void SurfaceOpacity::dispose() {
  if (isDisposed_) return;
  isDisposed_ = true;
  // The position may live on after this object, and the listener captures `this`, so it must not
  // stay attached.
  if (dismissListener_) surfacePosition_->xPosition()->removeListener(dismissListener_);
  dismissListener_.reset();
  controller_->dispose();
}

SurfaceModels SurfaceModels::Make(Observable<toolkit::Size> screenSize) {
  SurfaceModels models;
  // The position comes first because the opacity model takes its ticker source from it. A null
  // screen size throws here, before any opacity model is made.
  models.surfacePosition = SurfacePosition::Make(std::move(screenSize));
  models.surfaceOpacity = std::make_shared<SurfaceOpacity>(models.surfacePosition);
  return models;
}

// ---------------------------------------------------------------- SurfaceScrimOpacityModel

SurfaceScrimOpacityModel::SurfaceScrimOpacityModel()
    : vsync_(std::make_shared<toolkit::OwnTickerProvider>()),
      opacity_(std::make_shared<toolkit::ValueNotifier<double>>(0.0)),
      color_(std::make_shared<toolkit::ValueNotifier<toolkit::Color>>(toolkit::Color(0xFF000000))),
      controller_(AnimationController::Make({.value = 0.0, .vsync = vsync_.get(), .debugLabel = "scrim"})),
      alive_(std::make_shared<bool>(true)) {
  controller_->addListener(toolkit::MakeListener([this] { opacity_->setValue(controller_->value()); }));
}

SurfaceScrimOpacityModel::~SurfaceScrimOpacityModel() {
  *alive_ = false;
  // Disposed here, while vsync_, to which the controller was given a bare pointer, still exists.
  controller_->dispose();
}

void SurfaceScrimOpacityModel::hideSurfaceScrim() {
  // Opacity goes to 0 before the colour is reset, so a coloured scrim does not turn black while it
  // is still visible.
  controller_->setValue(0.0);
  color_->setValue(toolkit::Color(0xFF000000));
}

void SurfaceScrimOpacityModel::jumpToOpaque(toolkit::Color color) {
  // The reverse order of hideSurfaceScrim(): the colour is in place before the scrim becomes
  // opaque, so the old colour is not shown at full opacity.
  color_->setValue(color);
  controller_->setValue(1.0);
}

void SurfaceScrimOpacityModel::updateFromSurfacePosition(double p) {
  // The slope is 0.3 over the 0.4 between 0.1 and 0.5, so there is no step at either end: 0.1
  // gives 0, 0.3 gives 0.15 and 0.5 gives 0.3.
  double value = p > 0.5 ? 0.3 : p >= 0.1 ? (p - 0.1) * 0.3 / 0.4 : 0.0;
  controller_->setValue(value);
}

Future<void> SurfaceScrimOpacityModel::animateSlidingInSurface() {
  // The wait of one frame lets the scrim be drawn at 0 before the fade begins. The target of 0.3
  // is also what updateFromSurfacePosition() gives for a surface more than half on screen.
  controller_->setValue(0.0);
  std::shared_ptr<bool> alive = alive_;
  return AfterFrames(1, [this, alive] { return *alive ? animateTo(0.3) : toolkit::MakeFuture(); });
}

Future<void> SurfaceScrimOpacityModel::animateTo(double target) {
  return AnimateController(*controller_, target, Milliseconds(150), LinearCurve());
}

// ---------------------------------------------------------------- GestureHintOpacityModel

GestureHintOpacityModel::GestureHintOpacityModel(Observable<bool> animateGestureHint)
    : animateGestureHint_(std::move(animateGestureHint)),
      vsync_(std::make_shared<toolkit::OwnTickerProvider>()),
      opacity_(std::make_shared<toolkit::ValueNotifier<double>>(0.0)),
      controller_(AnimationController::Make({.value = 0.0, .vsync = vsync_.get(), .debugLabel = "gesture hint"})) {
  if (!animateGestureHint_) throw toolkit::ArgumentError::NotNull("animateGestureHint");
  controller_->addListener(toolkit::MakeListener([this] {
    double v = controller_->value();
    // The distance is measured from the last published value, not from the last tick. After 0, a
    // tick at 0.15 is dropped, 0.25 is published, 0.4 is dropped and 0.5 is published. The tests
    // for 1 and 0 let the end through even when it is closer than 0.2.
    if (std::abs(v - opacity_->value()) >= 0.2 || v == 1.0 || v == 0.0) opacity_->setValue(v);
  }));
}

GestureHintOpacityModel::~GestureHintOpacityModel() {
  if (!isDisposed_) dispose();
}

void GestureHintOpacityModel::showGestureHint() {
  // The old timer is cancelled first, so a hide left over from an earlier call cannot cut short
  // the new showing.
  if (fadeOutTimer_) fadeOutTimer_->cancel();
  fadeOutTimer_.reset();
  if (isDisposed_) {
    HintLog().warning("Calling showGestureHint after surface has been disposed!");
    return;
  }
  if (animateGestureHint_->value()) {
    AnimateController(*controller_, 1.0, Milliseconds(250), LinearCurve()).detach();
  } else {
    controller_->setValue(1.0);
  }
  // The time counts from this call, so the 250 ms fade-in is part of the 2500 ms. The timer
  // captures a bare `this`, which is why dispose() must cancel it.
  fadeOutTimer_ = toolkit::Timer::Run(Milliseconds(2500), [this] { fadeOut(); });
}

void GestureHintOpacityModel::fadeOut() {
  if (isDisposed_) {
    HintLog().warning("Attempting to fade out gesture hint after surface has been disposed!");
    return;
  }
  // The setting is read again here, so a change made while the hint is showing already applies to
  // its disappearance.
  if (animateGestureHint_->value()) {
    AnimateController(*controller_, 0.0, Milliseconds(150), LinearCurve()).detach();
  } else {
    controller_->setValue(0.0);
  }
}

void GestureHintOpacityModel::dispose() {
  if (isDisposed_) return;
  if (fadeOutTimer_) fadeOutTimer_->cancel();
  fadeOutTimer_.reset();
  // The controller goes before vsync_ is released below, because it was given only a bare pointer
  // to that ticker source.
  controller_->dispose();
  isDisposed_ = true;
  vsync_.reset();
}

// ---------------------------------------------------------------- PresenterViewPositionModel

PresenterViewPositionModel::PresenterViewPositionModel()
    : vsync_(std::make_shared<toolkit::OwnTickerProvider>()),
      controller_(AnimationController::Make({.value = 0.0, .vsync = vsync_.get(), .debugLabel = "top swipe"})),
      offset_(std::make_shared<toolkit::ValueNotifier<toolkit::Offset>>(toolkit::Offset(0, 0))),
      isVerticallyOffset_(std::make_shared<toolkit::ValueNotifier<bool>>(false)) {
  controller_->addListener(
      toolkit::MakeListener([this] { offset_->setValue(toolkit::Offset(0, 100 * controller_->value())); }));
  // Second link of the chain: progress sets the offset, and the offset sets this flag. Progress
  // 0.25 gives dy = 25 and true; the flag falls back only at exactly 0, where the return run ends.
  offset_->addListener(toolkit::MakeListener([this] { isVerticallyOffset_->setValue(offset_->value().dy != 0); }));
}

PresenterViewPositionModel::~PresenterViewPositionModel() { controller_->dispose(); }

void PresenterViewPositionModel::setTopSwipeProgress(double progress) {
  // An unchanged progress is not written, because setting the value would stop a run in progress.
  if (controller_->value() != progress) controller_->setValue(progress);
}

Future<void> PresenterViewPositionModel::animateBackToFullscreen() {
  return AnimateController(*controller_, 0.0, Milliseconds(500), StandardCurve());
}

// ---------------------------------------------------------------- BackGestureStateHolder

void BackGestureStateHolder::onGestureStarted(toolkit::Offset position) {
  // Replaces whatever the previous gesture left behind, so gestures do not add up.
  offset_ = position;
  emit(BackGestureEvent::START);
}

void BackGestureStateHolder::onGestureUpdated(toolkit::Offset delta) {
  // Deltas are added to the start: from (10, 200), a delta of (5, -3) gives (15, 197), and the
  // event carries this sum, not the delta.
  offset_ = toolkit::Offset(offset_.dx + delta.dx, offset_.dy + delta.dy);
  emit(BackGestureEvent::UPDATE);
}

void BackGestureStateHolder::onGestureEnded() { emit(BackGestureEvent::END); }

void BackGestureStateHolder::emit(BackGestureEvent::Type type) const {
  // Without a callback only the report is dropped; the callers have already updated the offset, so
  // a callback set in mid-gesture gets the right position.
  if (!callback_) return;
  BackGestureEvent event;
  event.set_type(type);
  event.mutable_position()->set_x(offset_.dx);
  event.mutable_position()->set_y(offset_.dy);
  callback_(event);
}

}  // namespace dockui::presenter
