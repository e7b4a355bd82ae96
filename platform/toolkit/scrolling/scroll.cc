/*
 * Decides how far a scroll view has moved and what happens when it is let go. Drag, jump and
 * animation calls reach a position, which asks its physics how much of a move to accept, stores
 * the resulting offset in pixels, and tells its listeners and the notification listeners above its
 * context. When input ends, the physics may supply a simulation, which the position's lazily made
 * animation controller feeds back through setPixels. Physics objects form a chain in which an
 * object without a rule of its own asks its parent. A run counter marks the latest controller run,
 * so a finished older run cannot end a newer activity. A scroll controller passes its calls on to
 * the positions attached to it.
 */
#include "platform/toolkit/scrolling/scroll.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

namespace {
// Turns NaN and infinities into 0, so a broken velocity counts as standing still and a broken
// offset as the origin.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

// ---------------------------------------------------------------- physics

ScrollPhysicsRef ScrollPhysics::applyTo(ScrollPhysicsRef ancestor) const {
  // Rebuilds the chain with the ancestor at its far end: A with parent B, applied to C, gives A,
  // then B, then C. The existing objects are left as they are, since each link is a copy.
  return copyWithParent(parent_ ? parent_->applyTo(std::move(ancestor)) : std::move(ancestor));
}

double ScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const {
  return parent_ ? parent_->applyPhysicsToUserOffset(m, offset) : offset;
}

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollMetrics& m) const {
  if (parent_) return parent_->shouldAcceptUserOffset(m);
  // With no parent to ask, content that fits (equal extents) and sits at 0 refuses drags. At
  // pixels 5 with both extents 0 a drag is still accepted, so the view can be moved back.
  return m.pixels != 0 || m.minScrollExtent != m.maxScrollExtent;
}

// The result is the part of the move to refuse, not the allowed position; setPixels subtracts it
// from the requested value. 0 lets the whole move through.
double ScrollPhysics::applyBoundaryConditions(const ScrollMetrics& m, double value) const {
  return parent_ ? parent_->applyBoundaryConditions(m, value) : 0.0;
}

// A null result means there is nothing to run, and callers then end the activity.
std::shared_ptr<Simulation> ScrollPhysics::createBallisticSimulation(const ScrollMetrics& m, double velocity) const {
  return parent_ ? parent_->createBallisticSimulation(m, velocity) : nullptr;
}

Tolerance ScrollPhysics::tolerance() const {
  return parent_ ? parent_->tolerance() : Tolerance{.distance = 1e-3, .time = 1e-3, .velocity = 1.0 / 60};
}

double ScrollPhysics::minFlingVelocity() const { return parent_ ? parent_->minFlingVelocity() : kMinFlingVelocity; }

SpringDescription ScrollPhysics::spring() const {
  return parent_ ? parent_->spring() : SpringDescription::WithDampingRatio(0.5, 100, 1.1);
}

// With a range of 0 to 100, a move from 90 to 120 returns 20 and stops at 100, while a move from
// 100 to 120 returns 20 and stays put. A position already outside may move back towards the range,
// because the first two cases refuse outward moves alone.
double ClampingScrollPhysics::applyBoundaryConditions(const ScrollMetrics& m, double value) const {
  if (value < m.pixels && m.pixels <= m.minScrollExtent) return value - m.pixels;  // further past the start
  if (m.maxScrollExtent <= m.pixels && m.pixels < value) return value - m.pixels;  // further past the end
  if (value < m.minScrollExtent && m.minScrollExtent < m.pixels) return value - m.minScrollExtent;  // hits the start
  if (m.pixels < m.maxScrollExtent && m.maxScrollExtent < value) return value - m.maxScrollExtent;  // hits the end
  return 0.0;
}

std::shared_ptr<Simulation> ClampingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m,
                                                                             double velocity) const {
  velocity = Finite(velocity);
  Tolerance t = tolerance();
  // Out of range comes first, before the speed checks: even at velocity 0 the content has to
  // return to the end it passed.
  if (m.outOfRange()) {
    double end = m.pixels > m.maxScrollExtent ? m.maxScrollExtent : m.minScrollExtent;
    return std::make_shared<SpringSimulation>(spring(), m.pixels, end, std::min(0.0, velocity), t);
  }
  if (std::abs(velocity) < t.velocity || std::abs(velocity) < minFlingVelocity()) return nullptr;
  // At an end, a fling pointing outwards has no room to run, so no simulation is started for it.
  if (velocity > 0 && m.pixels >= m.maxScrollExtent) return nullptr;
  if (velocity < 0 && m.pixels <= m.minScrollExtent) return nullptr;
  return std::make_shared<ClampingScrollSimulation>(m.pixels, velocity, 0.015, t);
}

double BouncingScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const {
  if (!m.outOfRange()) return offset;
  // At most one of the two terms is above zero, since a position cannot be past both ends at once.
  double overscrollPast = std::max(m.minScrollExtent - m.pixels, 0.0) + std::max(m.pixels - m.maxScrollExtent, 0.0);
  bool easing = (m.pixels < m.minScrollExtent && offset > 0) || (m.pixels > m.maxScrollExtent && offset < 0);
  // The overscroll as a share of the viewport, capped at 1 so that the squared factor below
  // reaches 0 and does not grow again. 100 pixels past an end in a viewport of 400 give 0.25, and
  // that factor becomes 0.52 * 0.75 * 0.75 = 0.2925. A viewport without size counts as fully
  // overscrolled, which also avoids dividing by zero.
  double fraction = m.viewportDimension > 0 ? std::min(overscrollPast / m.viewportDimension, 1.0) : 1.0;
  // Moving back towards the content is easier than moving further out.
  double friction = easing ? 0.52 : 0.52 * std::pow(1 - fraction, 2);
  return offset * friction;
}

std::shared_ptr<Simulation> BouncingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m,
                                                                             double velocity) const {
  velocity = Finite(velocity);
  Tolerance t = tolerance();
  if (std::abs(velocity) >= t.velocity || m.outOfRange()) {
    // A slow release within range stops where it is; out of range, any speed gets a simulation, so
    // the content can come back.
    if (std::abs(velocity) < minFlingVelocity() && !m.outOfRange()) return nullptr;
    return std::make_shared<BouncingScrollSimulation>(m.pixels, velocity, m.minScrollExtent, m.maxScrollExtent,
                                                      spring(), t);
  }
  return nullptr;
}

std::shared_ptr<Simulation> PageScrollPhysics::createBallisticSimulation(const ScrollMetrics& m,
                                                                         double velocity) const {
  velocity = Finite(velocity);
  bool pastStart = m.pixels <= m.minScrollExtent && velocity <= 0;
  bool pastEnd = m.pixels >= m.maxScrollExtent && velocity >= 0;
  // At or past an end and not heading inwards, there is no page to settle on, so the parent
  // physics decide. The viewport test also guards the division below.
  if (pastStart || pastEnd || m.viewportDimension <= 0) return ScrollPhysics::createBallisticSimulation(m, velocity);
  double page = m.pixels / m.viewportDimension;
  // A fling goes on to the next page in its direction; otherwise the nearest.
  if (velocity < -minFlingVelocity()) {
    // Shifting by half a page before rounding turns nearest into next. With pages of 400 and
    // pixels at 480, page is 1.2: a slow release rounds to 1 (400), a forward fling makes it 1.7
    // and rounds to 2 (800), a backward fling makes it 0.7 and rounds to 1 (400).
    page -= 0.5;
  } else if (velocity > minFlingVelocity()) {
    page += 0.5;
  }
  double target = std::clamp(std::round(page) * m.viewportDimension, m.minScrollExtent, m.maxScrollExtent);
  // Already on the page within tolerance: returning null ends the scroll instead of starting a
  // spring with no distance to cover.
  if (std::abs(target - m.pixels) < tolerance().distance) return nullptr;
  return std::make_shared<SpringSimulation>(spring(), m.pixels, target, velocity, tolerance());
}

// ---------------------------------------------------------------- behaviour and configuration

ScrollPhysicsRef ScrollBehavior::getScrollPhysics(BuildContext&) const { return ClampingScrollPhysics::Make(); }

std::shared_ptr<const ScrollBehavior> ScrollConfiguration::Of(BuildContext& context) {
  const auto* configuration = context.dependOnInheritedComponentOfExactType<ScrollConfiguration>();
  if (configuration && configuration->behavior_) return configuration->behavior_;
  // One shared default serves every lookup that finds no configuration, or one with no behavior
  // set.
  static const auto defaultBehavior = std::make_shared<const ScrollBehavior>();
  return defaultBehavior;
}

// ---------------------------------------------------------------- notifications

void Notification::dispatch(BuildContext* target) {
  // A position without a context has nowhere to send notifications, so they are dropped here.
  if (!target) return;
  target->visitAncestorElements([this](Element& e) {
    auto* listener = dynamic_cast<const NotificationListenerBase*>(&e.component());
    // False ends the walk: a listener whose handle returns true keeps the notification from those
    // further up.
    return !(listener && listener->handle(*this));
  });
}

std::shared_ptr<Element> NotificationListenerBase::createElement() const {
  return std::make_shared<ProxyElement>(ref());
}

// ---------------------------------------------------------------- position

ScrollPosition::ScrollPosition(ScrollPhysicsRef physics, double initialPixels, AxisDirection axisDirection)
    : physics_(physics ? std::move(physics) : ClampingScrollPhysics::Make()),
      pixels_(Finite(initialPixels)),
      axisDirection_(axisDirection) {}

ScrollPosition::~ScrollPosition() {
  // The controller's listener captures this position, so the controller is disposed before the
  // members go away.
  if (controller_) controller_->dispose();
}

void ScrollPosition::applyViewportDimension(double dimension) { viewport_ = dimension; }

void ScrollPosition::applyContentDimensions(double minScrollExtent, double maxScrollExtent) {
  bool first = !haveDimensions_;
  min_ = minScrollExtent;
  // Content shorter than the viewport can give a maximum below the minimum; raising it keeps the
  // range valid for std::clamp.
  max_ = std::max(minScrollExtent, maxScrollExtent);
  haveDimensions_ = true;
  // A position left out of range by a change of content goes back in, unless
  // something is moving it right now.
  if (activity_ == Activity::kIdle && (pixels_ < min_ || pixels_ > max_) && !first) {
    // If pixels are 500 and the maximum shrinks to 300, an idle position moves to 300. This
    // happens without notifying listeners. A drag or simulation under way is left alone.
    pixels_ = std::clamp(pixels_, min_, max_);
  } else if (first) {
    // The initial offset was set before any extents were known, so the first layout brings it into
    // range.
    pixels_ = std::clamp(pixels_, min_, max_);
  }
}

void ScrollPosition::dispatch(Notification&& notification) { notification.dispatch(context_); }

// Moves to the value as far as the physics allow and returns the refused part, which the
// controller listener uses to detect an end. Listeners hear of a real change first, then the
// overscroll is reported, so one call may send both notifications.
double ScrollPosition::setPixels(double value) {
  value = Finite(value);
  if (value == pixels_) return 0.0;
  double overscroll = physics_->applyBoundaryConditions(metrics(), value);
  double old = pixels_;
  pixels_ = value - overscroll;
  if (pixels_ != old) {
    notifyListeners();
    dispatch(ScrollUpdateNotification(metrics(), context_, pixels_ - old, currentDrag_));
  }
  if (overscroll != 0) {
    // Only a running controller has a speed to report; during a drag the overscroll carries 0.
    double velocity = controller_ && controller_->isAnimatingNow() ? controller_->velocity() : 0.0;
    dispatch(OverscrollNotification(metrics(), context_, overscroll, velocity, currentDrag_));
  }
  return overscroll;
}

void ScrollPosition::beginActivity(Activity activity, std::optional<DragStartDetails> details) {
  bool wasScrolling = activity_ != Activity::kIdle;
  if (controller_ && controller_->isAnimatingNow()) controller_->stop();
  activity_ = activity;
  // A start is announced only when leaving idle. Passing from one activity to another keeps a
  // single scroll open until endActivity closes it.
  if (!wasScrolling) {
    isScrolling_->setValue(true);
    dispatch(ScrollStartNotification(metrics(), context_, details));
  }
}

void ScrollPosition::endActivity(std::optional<DragEndDetails> details) {
  // Returning early when idle keeps repeated calls from sending a second end notification.
  if (activity_ == Activity::kIdle) return;
  // The state is reset before anyone is told, so a listener that reacts to the end finds the
  // position idle and may start a new activity.
  activity_ = Activity::kIdle;
  currentDrag_.reset();
  isScrolling_->setValue(false);
  dispatch(ScrollEndNotification(metrics(), context_, details));
  if (onScrollEnd) onScrollEnd();
}

void ScrollPosition::goIdle() {
  // The counter moves before the controller stops, so the stopped run's completion is already out
  // of date and leaves the position alone.
  ++runId_;
  if (controller_ && controller_->isAnimatingNow()) controller_->stop();
  endActivity();
}

// Sets pixels directly without asking the boundary conditions, so a jump may land out of range.
// The closing goBallistic(0) lets the physics bring it back or, with page physics, settle it on a
// page. A jump to the current value sends no update but still runs that last step.
void ScrollPosition::jumpTo(double value) {
  value = Finite(value);
  goIdle();
  if (value != pixels_) {
    double old = pixels_;
    beginActivity(Activity::kDriven);
    pixels_ = value;
    notifyListeners();
    dispatch(ScrollUpdateNotification(metrics(), context_, pixels_ - old, std::nullopt));
    endActivity();
  }
  goBallistic(0);
}

void ScrollPosition::ensureController() {
  if (controller_) return;
  controller_ = AnimationController::Unbounded({.debugLabel = "scroll position"});
  controllerListener_ = MakeListener([this] {
    double overscroll = setPixels(controller_->value());
    // Stopped by an end the physics refuse to pass.
    if (overscroll != 0 && stopOnOverscroll_) goBallistic(0);
  });
  controller_->addListener(controllerListener_);
}

void ScrollPosition::startController(std::shared_ptr<Simulation> simulation, bool stopOnOverscroll) {
  ensureController();
  // Set before the controller is touched, because the listener reads it on each value it receives.
  stopOnOverscroll_ = stopOnOverscroll;
  int run = ++runId_;
  // Starts the controller from where the position is; the listener's setPixels sees an equal value
  // and does nothing.
  controller_->setValue(pixels_);
  // A spring is done within its tolerance of its end: the run lands on it exactly.
  std::optional<double> landing;
  if (auto* spring = dynamic_cast<const SpringSimulation*>(simulation.get())) landing = spring->end();
  controller_->animateWith(std::move(simulation)).then([this, run, landing] {
    // Another run or goIdle has taken over since, and the activity now belongs to it.
    if (run != runId_) return;
    if (landing) setPixels(*landing);
    if (pixels_ < min_ || pixels_ > max_) setPixels(std::clamp(pixels_, min_, max_));
    endActivity();
  }).detach();
}

Future<void> ScrollPosition::animateTo(double to, Duration duration, CurveRef curve) {
  to = Finite(to);
  CheckedDuration(duration);
  // No time or no distance means no animation, but the jump still sends a running scroll to idle
  // and lets the physics settle.
  if (duration.count() == 0 || to == pixels_) {
    jumpTo(to);
    return MakeFuture();
  }
  beginActivity(Activity::kDriven);
  ensureController();
  stopOnOverscroll_ = true;
  int run = ++runId_;
  controller_->setValue(pixels_);
  Completer<void> completer;
  controller_->animateTo(to, duration, curve ? std::move(curve) : Curves::Linear()).then([this, run, completer] {
    if (run == runId_) {
      endActivity();
      // The target itself may lie out of range or between pages, so the physics get a last word at
      // velocity 0.
      goBallistic(0);
    }
    // Outside the check, so a caller awaiting an animation that was replaced is still released.
    completer.complete();
  }).detach();
  return completer.future();
}

void ScrollPosition::beginDrag(const DragStartDetails& details) {
  // Going idle first closes any fling or animation under the finger, so the drag opens a scroll of
  // its own with its start details.
  goIdle();
  beginActivity(Activity::kDrag, details);
}

void ScrollPosition::updateDrag(const DragUpdateDetails& details, double delta) {
  if (activity_ != Activity::kDrag) beginActivity(Activity::kDrag);
  currentDrag_ = details;
  if (!physics_->shouldAcceptUserOffset(metrics())) return;
  // Moving the finger down (positive delta) shows what lies before: pixels fall.
  double offset = physics_->applyPhysicsToUserOffset(metrics(), Finite(delta));
  // Pixels at 100 and an accepted offset of 10 give 90.
  if (offset != 0) setPixels(pixels_ - offset);
}

void ScrollPosition::endDrag(const DragEndDetails& details, double velocity) {
  currentDrag_.reset();
  // Pixels run against the finger, as in updateDrag: a release at 800 becomes a scroll velocity of
  // -800.
  double scrollVelocity = -Finite(velocity);
  // Content that refuses drags gets no fling, yet the physics are still asked, so a position out
  // of range can return.
  if (!physics_->shouldAcceptUserOffset(metrics())) scrollVelocity = 0;
  std::shared_ptr<Simulation> simulation = physics_->createBallisticSimulation(metrics(), scrollVelocity);
  if (!simulation) {
    endActivity(details);
    return;
  }
  // Set directly rather than through beginActivity, so the drag and its fling stay one scroll with
  // one end notification.
  activity_ = Activity::kBallistic;
  startController(std::move(simulation), /*stopOnOverscroll=*/true);
}

void ScrollPosition::goBallistic(double velocity) {
  std::shared_ptr<Simulation> simulation = physics_->createBallisticSimulation(metrics(), Finite(velocity));
  if (!simulation) {
    if (controller_ && controller_->isAnimatingNow()) {
      ++runId_;
      controller_->stop();
    }
    endActivity();
    return;
  }
  beginActivity(Activity::kBallistic);
  startController(std::move(simulation), /*stopOnOverscroll=*/true);
}

// ---------------------------------------------------------------- controller

ScrollController::~ScrollController() {
  // The positions are not owned here and may outlive the controller, so their listener on it has
  // to go.
  for (ScrollPosition* p : positions_) p->removeListener(forward_);
}

// Reading one position makes sense only with exactly one attached; none or several throw a
// StateError. jumpTo and animateTo accept any number.
ScrollPosition& ScrollController::position() const {
  if (positions_.size() != 1) {
    throw StateError(positions_.empty() ? "The scroll controller is not attached to any scroll view"
                                        : "The scroll controller is attached to several scroll views");
  }
  return *positions_.front();
}

void ScrollController::jumpTo(double value) {
  // Loops over a copy, because a jump notifies listeners and an attach or detach from there would
  // change positions_ mid-loop.
  for (ScrollPosition* p : std::vector<ScrollPosition*>(positions_)) p->jumpTo(value);
}

Future<void> ScrollController::animateTo(double to, Duration duration, CurveRef curve) {
  std::vector<Future<void>> runs;
  for (ScrollPosition* p : std::vector<ScrollPosition*>(positions_)) runs.push_back(p->animateTo(to, duration, curve));
  // The returned future covers the runs of all attached positions; with none attached there is
  // nothing to wait for.
  return WaitAll(std::move(runs));
}

std::unique_ptr<ScrollPosition> ScrollController::createScrollPosition(ScrollPhysicsRef physics,
                                                                       AxisDirection direction) {
  return std::make_unique<ScrollPosition>(std::move(physics), initialScrollOffset_, direction);
}

void ScrollController::attach(ScrollPosition& position) {
  // Stores a bare pointer, so a position must be detached before it is destroyed.
  positions_.push_back(&position);
  position.addListener(forward_);
}

void ScrollController::detach(ScrollPosition& position) {
  position.removeListener(forward_);
  std::erase(positions_, &position);
}

}  // namespace toolkit
