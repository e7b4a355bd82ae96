/*
 * Runs an ink well whose tap may return a future. A tap enters runTap(), which marks the tap as in
 * progress, so the rebuilt well refuses further ones. When the tap ripple ends with the tap still
 * running, its callback starts a latency ripple at the same point, and each finished cycle starts
 * the next until the future completes. The state owns at most one pulsing and one stopping ripple.
 * Callbacks and the coroutine can outlive the state, so they hold a shared flag and check it
 * before they touch anything.
 */
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dockui/framework/logging.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::presenter {

namespace {

using toolkit::AnimatableRef;
using toolkit::TweenSequenceItem;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kInkWellLogger); }

AnimatableRef<double> Constant(double value) { return std::make_shared<const toolkit::ConstantTween<double>>(value); }
// Bends the progress with a cubic curve and then maps it to the range from..to. The control points
// (0, 0, 1, 1) leave it a straight line.
AnimatableRef<double> Curved(double from, double to, double x1, double y1, double x2, double y2) {
  return toolkit::Chain<double>(std::make_shared<const toolkit::Tween<double>>(from, to),
                                std::make_shared<const toolkit::CurveTween>(
                                    std::make_shared<const toolkit::Cubic>(x1, y1, x2, y2)));
}
// The number beside each item is its share of the whole run. The sequences below use shares that
// add up to the duration in milliseconds, so they can be read as times.
AnimatableRef<double> Sequence(std::vector<TweenSequenceItem<double>> items) {
  return std::make_shared<const toolkit::TweenSequence<double>>(std::move(items));
}

}  // namespace

std::string toString(TLInkWellMode mode) {
  switch (mode) {
    case TLInkWellMode::tapRipple: return "TLInkWellMode.tapRipple";
    case TLInkWellMode::latency: return "TLInkWellMode.latency";
    case TLInkWellMode::noRipple: return "TLInkWellMode.noRipple";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "TLInkWellMode.?";
}

const TLRippleAnimation& TLRippleAnimation::tapRipple() {
  // The alpha rises for 50 ms, holds until 150 ms and fades out by 500 ms, while the radius grows
  // all the way. The object is made once and never freed, so the returned reference stays valid to
  // the end of the process.
  static const TLRippleAnimation* animation = new TLRippleAnimation{
      Sequence({{Curved(0, 1, 0, 0, 1, 1), 50}, {Constant(1), 100}, {Curved(1, 0, 0, 0, 1, 1), 350}}),
      Sequence({{Curved(0, 1, 0.17, 0.17, 0.2, 1.0), 500}}), toolkit::Milliseconds(500)};
  return *animation;
}

const TLRippleAnimation& TLRippleAnimation::latencyRipple() {
  // Alpha and radius both stay at 0 for the first 450 ms, so a tap that finishes soon shows no
  // pulse. The alpha then rises until 1250 ms, holds until 1350 ms and fades by 2000 ms.
  static const TLRippleAnimation* animation = new TLRippleAnimation{
      Sequence({{Constant(0), 450},
                {Curved(0, 1, 0.17, 0.17, 0.67, 1.0), 800},
                {Constant(1), 100},
                {Curved(1, 0, 0.33, 0.0, 0.83, 0.83), 650}}),
      Sequence({{Constant(0), 450}, {Curved(0, 1, 0.6, 0.0, 0.2, 1.0), 1550}}), toolkit::Milliseconds(2000)};
  return *animation;
}

const TLRippleAnimation& TLRippleAnimation::nullAnimation() {
  // For wells that should show nothing: a splash is still created, but it has alpha 0 and ends
  // after 1 ms.
  static const TLRippleAnimation* animation =
      new TLRippleAnimation{Constant(0), Constant(0), toolkit::Milliseconds(1)};
  return *animation;
}

// ---------------------------------------------------------------- ripple

namespace {

// Takes the farther side on each axis, so the circle reaches the farthest corner from any point.
// At (10, 10) in a 100 × 60 box the distances are 90 and 50, which gives about 102.96 + 32 =
// 134.96.
double TargetRadius(const toolkit::InkFeatureParams& params) {
  toolkit::Size size = params.rectCallback ? params.rectCallback().size() : params.referenceBox->size();
  double dx = std::max(params.position.dx, size.width - params.position.dx);
  double dy = std::max(params.position.dy, size.height - params.position.dy);
  return std::sqrt(dx * dx + dy * dy + 1) + 32;
}

}  // namespace

TLInkRipple::TLInkRipple(const TLRippleAnimation& animation, RippleDone onDone, const toolkit::InkFeatureParams& params)
    : InteractiveInkFeature(*params.controller, *params.referenceBox, params.color, params.onRemoved),
      animation_(animation),
      onDone_(std::move(onDone)),
      params_(params),
      targetRadius_(TargetRadius(params)) {
  // The base class has already received onRemoved, so the copy kept for painting drops it. The
  // radius is cleared too, since currentRadius() supplies it for each frame.
  params_.onRemoved = nullptr;
  params_.radius.reset();
  if (!params_.rectCallback && params_.containedInkWell) {
    // A weak pointer keeps the callback from holding the render box alive. Once the box is gone,
    // the rectangle is empty.
    std::weak_ptr<toolkit::RenderObject> box = params.referenceBox->weak_from_this();
    params_.rectCallback = [box] {
      auto live = std::static_pointer_cast<toolkit::RenderBox>(box.lock());
      return toolkit::Rect::FromOffsetSize({}, live ? live->size() : toolkit::Size{});
    };
  }
  // controller_ is this ripple's animation, while controller() is the ink controller it is drawn
  // on, which also provides the ticks.
  controller_ = toolkit::AnimationController::Make(
      {.duration = animation_.duration, .vsync = &controller().vsync(), .debugLabel = "tl ink ripple"});
  repaint_ = toolkit::MakeListener([this] { controller().markNeedsPaint(); });
  done_ = toolkit::MakeStatusListener([this](toolkit::AnimationStatus status) {
    // Only a run to the end disposes the ripple. One that was reversed stops at progress 0 without
    // completing and stays until its owner disposes it.
    if (status != toolkit::AnimationStatus::kCompleted) return;
    // Not from inside the controller's own listener.
    std::weak_ptr<toolkit::InkFeature> weak = weak_from_this();
    // The weak pointer covers a ripple that is released before the microtask runs.
    toolkit::ScheduleMicrotask([weak] {
      if (auto live = weak.lock()) live->dispose();
    });
  });
  controller_->addListener(repaint_);
  controller_->addStatusListener(done_);
  // Started last, with both listeners attached, so no tick or status change is missed.
  controller_->forward(0.0).detach();
}

double TLInkRipple::currentRadius() const {
  double r = animation_.radiusSequence->transform(controller_->value());
  // Maps 0..1 to 25..targetRadius_: with a target of 90.32, a value of 0.5 gives 57.66.
  return (targetRadius_ - 25) * r + 25;
}

double TLInkRipple::currentAlpha() const { return animation_.alphaSequence->transform(controller_->value()); }

void TLInkRipple::cancel() {
  if (disposed()) return;
  // Half way is measured in time, not in visible size: 250 ms for the tap ripple and 1000 ms for
  // the latency ripple. A later cancel lets the ripple play out and be disposed as usual.
  if (controller_->value() < 0.5) {
    controller_->reverse().detach();
  } else {
    controller_->forward().detach();
  }
}

void TLInkRipple::dispose() {
  // Makes a second call do nothing, which matters because both the end of the animation and the
  // owner can dispose the ripple.
  if (disposed()) return;
  controller_->dispose();
  InteractiveInkFeature::dispose();
  if (onDone_) {
    // The callback is moved to a local before the call. It therefore runs at most once, and still
    // exists if it drops the last owner of this ripple. Owners that want no call clear it with
    // setOnDone(nullptr) first.
    RippleDone onDone = std::move(onDone_);
    onDone_ = nullptr;
    onDone(params_.position);
  }
}

void TLInkRipple::paintFeature(toolkit::Canvas& canvas, const toolkit::Matrix& transform) {
  // The animated alpha scales the colour's own opacity: a colour at 0.5 is painted at 0.25 when
  // the alpha is 0.5.
  toolkit::Color paint = color().withOpacity(color().opacity() * currentAlpha());
  PaintInkCircle(canvas, transform, params_, referenceBox(), paint, currentRadius());
}

namespace internal {

std::shared_ptr<toolkit::InteractiveInkFeature> TLInkRippleFactory::create(
    const toolkit::InkFeatureParams& params) const {
  auto ripple = std::make_shared<TLInkRipple>(animation_, onDone_, params);
  // The ink controller needs the ripple in order to paint it; the caller gets a shared handle to
  // the same object.
  params.controller->addInkFeature(ripple);
  return ripple;
}

}  // namespace internal

toolkit::InkFeatureFactoryRef TLInkRipple::splashFactory(RippleDone onDone) {
  return std::make_shared<const internal::TLInkRippleFactory>(TLRippleAnimation::tapRipple(), std::move(onDone));
}

toolkit::InkFeatureFactoryRef TLInkRipple::latencySplashFactory(RippleDone onDone) {
  return std::make_shared<const internal::TLInkRippleFactory>(TLRippleAnimation::latencyRipple(), std::move(onDone));
}

toolkit::InkFeatureFactoryRef TLInkRipple::nullSplashFactory() {
  // One factory serves every well, since it carries no callback that belongs to a particular
  // state.
  static const toolkit::InkFeatureFactoryRef factory =
      std::make_shared<const internal::TLInkRippleFactory>(TLRippleAnimation::nullAnimation(), nullptr);
  return factory;
}

// ---------------------------------------------------------------- ink well

std::unique_ptr<toolkit::State> TLInkWell::createState() const { return std::make_unique<internal::TLInkWellState>(); }

namespace internal {

void TLInkWellState::initState() { onModeChanged(); }

void TLInkWellState::didUpdateComponent(const toolkit::Component& old) {
  // Other arguments need no action here because build() reads them again. A pulse that is already
  // running keeps its colour until its next cycle.
  if (static_cast<const TLInkWell&>(old).args().mode != component().args().mode) onModeChanged();
}

// Blocks new ripples and the last step of runTap() while the state is out of the tree; build()
// sets the flag again if it returns.
void TLInkWellState::deactivate() { active_ = false; }

void TLInkWellState::dispose() {
  // Both flags are set before any ripple is disposed, so a callback that fires during or after
  // this finds the state closed.
  disposed_ = true;
  *alive_ = false;
  disposeLatencyRipple();
  if (stoppingRipple_) {
    auto stopping = std::move(stoppingRipple_);
    // dispose() calls the done callback, so it is cleared first.
    stopping->setOnDone(nullptr);
    stopping->dispose();
  }
}

// False while a tap runs, which is how the next one is refused: build() then leaves the tap
// callback out.
bool TLInkWellState::shouldCallOnTap() const {
  const auto& args = component().args();
  return args.onTap != nullptr && args.mode != TLInkWellMode::latency && !tapInProgress_;
}

toolkit::ComponentRef TLInkWellState::build(toolkit::BuildContext&) {
  active_ = true;
  const auto& args = component().args();
  bool callOnTap = shouldCallOnTap();
  std::function<void()> onTap;
  if (callOnTap) {
    if (args.mode == TLInkWellMode::noRipple) {
      // Copied, so the handler does not depend on this state. Taps in this mode are neither
      // tracked nor logged, and may overlap.
      auto tap = args.onTap;
      onTap = [tap] {
        auto future = tap();
        if (future.valid()) future.detach();
      };
    } else {
      onTap = [this, alive = alive_] {
        if (*alive) runTap().detach();
      };
    }
  } else if (args.alwaysOpaqueToTaps) {
    // An empty callback still claims the tap. Without one, a refused tap goes on to a detector
    // around the well.
    onTap = [] {};
  }
  toolkit::InkFeatureFactoryRef splash;
  if (args.mode == TLInkWellMode::noRipple || !callOnTap) {
    splash = TLInkRipple::nullSplashFactory();
  } else {
    // Runs when the 500 ms tap ripple is over. With the pulse's first 450 ms invisible, a slow tap
    // begins to pulse about 950 ms after its ripple started.
    splash = TLInkRipple::splashFactory([this, alive = alive_](toolkit::Offset position) {
      if (*alive) startLatencyRipple(position);
    });
  }
  return toolkit::InkWell::Make({.onTap = std::move(onTap),
                                 .splashFactory = std::move(splash),
                                 .splashColor = args.splashColor,
                                 .highlightColor = toolkit::Color(0x00000000),
                                 .focusColor = toolkit::Color(0x00000000),
                                 .hoverColor = toolkit::Color(0x00000000),
                                 .highlightShape = toolkit::HighlightShape::kRectangle,
                                 .borderRadius = args.borderRadius.value_or(toolkit::BorderRadius::Zero()),
                                 .customBorder = args.customBorder,
                                 .containedInkWell = true,
                                 .enableFeedback = true,
                                 .excludeFromSemantics = false,
                                 .canRequestFocus = true,
                                 .autofocus = false,
                                 .child = component().child()});
}

toolkit::Future<void> TLInkWellState::runTap() {
  // The flag, label and callback are copied because the component can be replaced, or the state
  // destroyed, while the coroutine waits.
  auto alive = alive_;
  std::string label = component().logLabel();
  TLInkWell::OnTap onTap = component().args().onTap;
  toolkit::Instant started = toolkit::Isolate::Current().clock()->now();
  Log().info(label + " tapped");
  // Set before the callback runs, so the tap already counts as in progress if the callback takes
  // long or returns an open future.
  setState([this] { tapInProgress_ = true; });
  // A missing callback gives an invalid future, which skips the waiting and ends the tap at once.
  toolkit::Future<void> future = onTap ? onTap() : toolkit::Future<void>();
  if (future.valid()) {
    // Captures only the future and the label, so it can fire after the well is gone.
    toolkit::Timer slow = toolkit::Timer::Run(toolkit::Seconds(5), [future, label] {
      if (!future.isCompleted()) Log().warning(label + " tap taking longer than 5 seconds to complete...");
    });
    // On timeout this yields an ordinary completed future, so the tap ends as a success after 20
    // seconds. The caller's own future is not completed by it.
    auto limited = future.timeout(toolkit::Seconds(20), [] {
      Log().warning(
          "onTap timed out - if the onTap function is blocking forever this maybe a leak. The implementation "
          "should also include timeouts to avoidleaving dangling futures.");
      return toolkit::MakeFuture();
    });
    // The outcome carries an error as a value, so the steps below also run for a failed tap and
    // the well is released.
    auto outcome = co_await limited.outcome();
    slow.cancel();
    if (!outcome.ok()) {
      // The tap ends as if it had completed; its error goes no further.
      Log().warning(label + " tap failed: " + ferrane::redact(outcome.error().text()));
    }
  }
  toolkit::Duration elapsed = toolkit::Isolate::Current().clock()->now() - started;
  // Exactly 3 seconds gives no warning, 3.5 does. This comes before the check on the state, so a
  // slow tap is reported even if its well has gone.
  if (elapsed > toolkit::Milliseconds(3000)) {
    Log().warning(label + " tap took " + durationText(elapsed) + " to complete");
  }
  // The shared flag must be tested first: active_ belongs to the state, which may no longer exist.
  if (!*alive || !active_) co_return;
  // Cleared before the ripple is stopped, so a cycle that ends now does not start another.
  setState([this] { tapInProgress_ = false; });
  stopLatencyRipple();
}

void TLInkWellState::onModeChanged() {
  if (component().args().mode == TLInkWellMode::latency) {
    startLatencyRipple(std::nullopt);
  } else {
    stopLatencyRipple();
  }
}

void TLInkWellState::startLatencyRipple(std::optional<toolkit::Offset> position) {
  const auto& args = component().args();
  // Callers need not check first: in tapRipple mode a pulse starts only while a tap is running,
  // and latency mode has no such condition.
  if (!active_ || disposed_ || args.mode == TLInkWellMode::noRipple) return;
  if (args.mode == TLInkWellMode::tapRipple && !tapInProgress_) return;
  if (latencyRipple_) {
    // A ripple is already pulsing, so no second one is made. Its callback is set again so that the
    // cycles go on, and the requested position is not used.
    latencyRipple_->setOnDone([this, alive = alive_](toolkit::Offset at) {
      if (*alive) maybeStartAnotherLatencyRipple(at);
    });
    return;
  }
  auto* box = dynamic_cast<toolkit::RenderBox*>(context().findRenderObject());
  toolkit::InkController* ink = toolkit::Material::Of(context());
  if (box == nullptr || !box->hasSize() || ink == nullptr) {
    // A laid-out box without a material is not retried, since the retry would ask for another
    // frame callback each time.
    if (ink == nullptr && box != nullptr && box->hasSize()) return;  // no material: no ink
    // Before the first layout there is no size yet, so the start is put off until after the frame.
    // The flag keeps this to one request at a time.
    if (postFrameRequested_) return;
    postFrameRequested_ = true;
    toolkit::Binding::instance().frameClock().addPostFrameCallback([this, alive = alive_](toolkit::Duration) {
      if (!*alive) return;
      // Cleared before the retry, so that it can ask for another frame if there is still no size.
      // The retry passes all the checks above again and starts from the centre.
      postFrameRequested_ = false;
      startLatencyRipple(std::nullopt);
    });
    return;
  }
  // Without a position the pulse starts in the middle: (50, 30) for a 100 × 60 box.
  toolkit::Offset at = position.value_or(toolkit::Offset{box->size().width / 2, box->size().height / 2});
  toolkit::InkFeatureParams params{.controller = ink,
                                   .referenceBox = box,
                                   .position = at,
                                   .color = args.splashColor,
                                   .textDirection = toolkit::Directionality::Of(context()),
                                   .containedInkWell = true,
                                   .borderRadius = args.borderRadius.value_or(toolkit::BorderRadius::Zero()),
                                   .customBorder = args.customBorder};
  auto factory = TLInkRipple::latencySplashFactory([this, alive = alive_](toolkit::Offset done) {
    if (*alive) maybeStartAnotherLatencyRipple(done);
  });
  // The cast holds because this factory creates nothing but TLInkRipple objects.
  latencyRipple_ = std::static_pointer_cast<TLInkRipple>(factory->create(params));
}

void TLInkWellState::maybeStartAnotherLatencyRipple(toolkit::Offset position) {
  if (!latencyRipple_) return;
  // Must come before the start, which would otherwise find the finished ripple and return without
  // making a new one.
  latencyRipple_.reset();
  startLatencyRipple(position);
}

void TLInkWellState::stopLatencyRipple() {
  if (!latencyRipple_) return;
  // Only one stopping ripple is kept, so an earlier one is cut off at once, including one that ran
  // back to nothing and was waiting here.
  if (stoppingRipple_) {
    auto previous = std::move(stoppingRipple_);
    previous->setOnDone(nullptr);
    previous->dispose();
  }
  stoppingRipple_ = std::move(latencyRipple_);
  latencyRipple_.reset();
  stoppingRipple_->cancel();
  TLInkRipple* stopping = stoppingRipple_.get();
  // Replaces the callback that would have started the next cycle. The raw pointer is only
  // compared, never followed: if another ripple has taken the slot since, it is left alone.
  stoppingRipple_->setOnDone([this, alive = alive_, stopping](toolkit::Offset) {
    if (*alive && stoppingRipple_.get() == stopping) stoppingRipple_.reset();
  });
}

void TLInkWellState::disposeLatencyRipple() {
  if (!latencyRipple_) return;
  // Unlike stopLatencyRipple(), this cuts the ripple off without letting it play out. The member
  // is emptied and the callback cleared first, so disposal can't start a new cycle.
  auto ripple = std::move(latencyRipple_);
  ripple->setOnDone(nullptr);
  ripple->dispose();
}

}  // namespace internal

}  // namespace dockui::presenter
