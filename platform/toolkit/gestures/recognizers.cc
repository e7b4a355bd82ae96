/*
 * Turns raw pointer events into taps, long presses and drags. An event goes first to the hit-test
 * targets, which may hand a pointer-down to recognizers; a recognizer then registers a route and
 * joins that pointer's arena, so the same down already reaches it through the router. Its
 * handleEvent() watches the movement and claims or gives up the pointer, and the arena answers
 * through acceptGesture() or rejectGesture(). Such answers can arrive inside the resolving call,
 * so the order of state changes around it matters. The arena closes after the down was routed and
 * is swept after the up or cancel was.
 */
#include "platform/toolkit/gestures/recognizers.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/foundation/error_hook.h"

namespace toolkit {

// ---------------------------------------------------------------- routing

void PointerRouter::addRoute(int pointer, const void* owner, Route route) {
  auto& list = routes_[pointer];
  for (Entry& e : list) {
    if (e.owner == owner) {
      // A new shared_ptr gives the replacement its own identity, so a route() pass under way skips
      // the old route instead of calling it.
      e.route = std::make_shared<Route>(std::move(route));
      return;
    }
  }
  list.push_back({owner, std::make_shared<Route>(std::move(route))});
}

void PointerRouter::removeRoute(int pointer, const void* owner) {
  auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(), [owner](const Entry& e) { return e.owner == owner; }),
             list.end());
  // The key goes with its last route, so route() has to look the pointer up again on each turn and
  // cannot hold on to the list.
  if (list.empty()) routes_.erase(it);
}

void PointerRouter::route(const PointerEvent& event) {
  auto it = routes_.find(event.pointer);
  if (it == routes_.end()) return;
  // The copied entries share ownership of their routes, so a route that removes itself stays alive
  // until it returns. Routes added during the pass do not get this event.
  std::vector<Entry> snapshot = it->second;
  for (const Entry& entry : snapshot) {
    auto now = routes_.find(event.pointer);
    if (now == routes_.end()) return;
    // Compares the route, not the owner: an owner that was removed and added again during the pass
    // is not called for an event that came before its new route.
    bool still = std::any_of(now->second.begin(), now->second.end(),
                             [&](const Entry& e) { return e.route == entry.route; });
    if (still) (*entry.route)(event);
  }
}

void GestureContext::dispatch(PointerEvent event) {
  int pointer = event.pointer;
  if (event.isDown()) {
    // The down is the starting point for later deltas: down at (10, 20), then up at (12, 21) gives
    // the up a delta of (2, 1).
    lastPositions_[pointer] = event.position;
    HitTestResult result;
    if (hitTester_) hitTester_(result, event.position);
    paths_[pointer] = std::move(result);
  } else {
    auto last = lastPositions_.find(pointer);
    if (last == lastPositions_.end()) return;  // a pointer that never went down here
    event.delta = event.position - last->second;
    // Still in window units here; transformed() converts it for each receiver.
    event.localDelta = event.delta;
    last->second = event.position;
  }
  // Targets come before routes, because a target's handler is where recognizers register for this
  // pointer.
  auto path = paths_.find(pointer);
  if (path != paths_.end()) {
    // Copy: a handler may start or end another pointer's tracking.
    std::vector<HitTestEntry> entries = path->second.path();
    for (const HitTestEntry& entry : entries) {
      // A failing handler is reported; the others still get the event.
      try {
        entry.target()->handleEvent(event.transformed(entry.transform()), entry);
      } catch (...) {
        ReportCurrentToolkitError("gesture library", "while handling a pointer event");
      }
    }
  }
  try {
    router.route(event);
    // Closing waits for the handlers and routes of the down, so that recognizers can still join.
    // The sweep likewise follows the routes of the up, which gives recognizers the chance to
    // resolve themselves before a winner is forced.
    if (event.isDown()) arena.close(pointer);
    if (event.isUp() || event.isCancel()) arena.sweep(pointer);
  } catch (...) {
    ReportCurrentToolkitError("gesture library", "while routing a pointer event");
  }
  // Forgotten last, so pathOf() still answers while the up is being handled. Later moves of this
  // pointer return early until it goes down again.
  if (event.isUp() || event.isCancel()) {
    paths_.erase(pointer);
    lastPositions_.erase(pointer);
  }
}

const HitTestResult* GestureContext::pathOf(int pointer) const {
  auto it = paths_.find(pointer);
  return it == paths_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- velocity

void VelocityTracker::addPosition(Duration time, Offset position) {
  samples_.push_back({time, position});
  if (samples_.size() > 20) samples_.erase(samples_.begin());
}

// The slope per axis is the sum of t * x over the sum of t * t, both measured from their means.
// Samples at 0, 10 and 20 ms with x = 0, 10 and 20 give 0.2 / 0.0002 = 1000 pixels per second.
Offset VelocityTracker::velocity() const {
  if (samples_.size() < 2) return {};
  // Least squares over the samples of the last 100 ms before the newest one.
  Duration newest = samples_.back().time;
  std::vector<const Sample*> recent;
  for (const Sample& s : samples_) {
    if (newest - s.time <= Milliseconds(100)) recent.push_back(&s);
  }
  // After a pause longer than the window just the newest sample is left, so a pointer held still
  // before release has no velocity.
  if (recent.size() < 2) return {};
  double n = double(recent.size());
  double tm = 0, xm = 0, ym = 0;
  for (const Sample* s : recent) {
    tm += s->time.count() / 1e6;
    xm += s->position.dx;
    ym += s->position.dy;
  }
  tm /= n;
  xm /= n;
  ym /= n;
  double stt = 0, stx = 0, sty = 0;
  for (const Sample* s : recent) {
    double t = s->time.count() / 1e6 - tm;
    stt += t * t;
    stx += t * (s->position.dx - xm);
    sty += t * (s->position.dy - ym);
  }
  // Samples that share one time stamp have no spread in time, and the division below would be by
  // zero.
  if (stt <= 0) return {};
  return {stx / stt, sty / stt};
}

// ---------------------------------------------------------------- base

GestureRecognizer::~GestureRecognizer() { dispose(); }

void GestureRecognizer::addPointer(const PointerEvent& down) { addAllowedPointer(down); }

void GestureRecognizer::dispose() {
  resolve(GestureDisposition::kRejected);
  // Goes to the router directly: stopTrackingPointer() would erase from tracked_ during this loop
  // and call didStopTrackingLastPointer().
  for (auto& [pointer, transform] : tracked_) context_->router.removeRoute(pointer, this);
  tracked_.clear();
  context_->arena.removeMember(this);
}

void GestureRecognizer::startTrackingPointer(int pointer, const Matrix& transform) {
  tracked_[pointer] = transform;
  // The transform is looked up when the event arrives, so a pointer no longer tracked is ignored
  // and a replaced transform takes effect.
  context_->router.addRoute(pointer, this, [this, pointer](const PointerEvent& event) {
    auto it = tracked_.find(pointer);
    if (it == tracked_.end()) return;
    handleEvent(event.transformed(it->second));
  });
  entries_[pointer] = context_->arena.add(pointer, this);
}

// Ends the events but not the arena membership: entries_ is left alone, so a recognizer that
// stopped on the up can still win when the arena is decided afterwards.
void GestureRecognizer::stopTrackingPointer(int pointer) {
  if (!tracked_.count(pointer)) return;
  context_->router.removeRoute(pointer, this);
  tracked_.erase(pointer);
  if (tracked_.empty()) didStopTrackingLastPointer(pointer);
}

void GestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
  if (event.isUp() || event.isCancel()) stopTrackingPointer(event.pointer);
}

void GestureRecognizer::resolve(GestureDisposition disposition) {
  // The entries are taken out first, because a decision can call back into this recognizer and
  // change entries_ while the loop runs. It also means a nested resolve() finds nothing left to
  // resolve twice.
  std::map<int, GestureArenaEntry> entries = std::move(entries_);
  entries_.clear();
  for (auto& [pointer, entry] : entries) entry.resolve(disposition);
}

void GestureRecognizer::resolvePointer(int pointer, GestureDisposition disposition) {
  auto it = entries_.find(pointer);
  if (it == entries_.end()) return;
  GestureArenaEntry entry = it->second;
  // Erased before resolving for the same reason; a second call for this pointer then does nothing.
  entries_.erase(it);
  entry.resolve(disposition);
}

// ---------------------------------------------------------------- primary pointer

PrimaryPointerGestureRecognizer::~PrimaryPointerGestureRecognizer() { cancelTimer(); }

void PrimaryPointerGestureRecognizer::cancelTimer() { timer_.cancel(); }

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  // Further pointers are tracked but never become primary. The next sequence can start once the
  // last tracked pointer is gone, even if the primary one left earlier.
  if (state_ != State::kReady) return;
  state_ = State::kPossible;
  primaryPointer_ = down.pointer;
  initial_ = down;
  accepted_ = false;
  if (deadline_) {
    timer_ = Timer::Run(*deadline_, [this] {
      if (state_ == State::kPossible) didExceedDeadline();
    });
  }
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (state_ == State::kPossible && event.pointer == primaryPointer_) {
    // Measured from the down position, not summed along the way, and exactly 18 pixels still
    // counts as inside.
    bool beyondSlop = event.isMove() && (event.position - initial_->position).distance() > kTouchSlop;
    if (beyondSlop) {
      // Rejecting comes first: stopping the last pointer sets the state back to kReady, and
      // rejectGesture() would then skip didReject().
      resolve(GestureDisposition::kRejected);
      stopTrackingPointer(primaryPointer_);
    } else {
      handlePrimaryPointer(event);
    }
  }
  // Runs after the handler, which needs the state to be kPossible still when it receives the up.
  stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
  if (pointer == primaryPointer_) accepted_ = true;
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
  if (pointer == primaryPointer_ && state_ == State::kPossible) {
    cancelTimer();
    // Stays defunct while other pointers are tracked, so their events cannot revive the lost
    // gesture.
    state_ = State::kDefunct;
    didReject();
  }
}

// primaryPointer_ and initial_ are kept, since the arena may decide after the last up and
// acceptGesture() in the subclasses reads both.
void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int /*pointer*/) {
  cancelTimer();
  state_ = State::kReady;
}

// ---------------------------------------------------------------- tap

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (state_ == State::kReady) reset();
  PrimaryPointerGestureRecognizer::addAllowedPointer(down);
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.isUp()) {
    up_ = event;
    checkUp();
  } else if (event.isCancel()) {
    resolve(GestureDisposition::kRejected);
    // If the rejection above reached rejectGesture(), sentDown_ is already cleared and the cancel
    // is not reported twice. This covers a tap that had won before, for which the arena no longer
    // answers.
    if (sentDown_ && onTapCancel) onTapCancel();
    reset();
  }
}

void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer != primaryPointer_) return;
  // A win before the 100 ms deadline has shown no tap down yet, so it is sent here, ahead of any
  // tap up. If the up came before the win, checkUp() completes the tap at once.
  checkDown();
  wonArena_ = true;
  checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  bool wasPrimary = pointer == primaryPointer_;
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (!wasPrimary) return;
  if (sentDown_ && onTapCancel) onTapCancel();
  reset();
}

void TapGestureRecognizer::didExceedDeadline() { checkDown(); }

void TapGestureRecognizer::didReject() {}

// Reached from both the deadline and the win; sentDown_ makes it report once per tap.
void TapGestureRecognizer::checkDown() {
  if (sentDown_ || !initial_) return;
  sentDown_ = true;
  if (onTapDown) onTapDown({initial_->position, initial_->localPosition});
}

// The win and the up may come in either order, and whichever is second fires the tap. The state is
// cleared before the callbacks, hence the copy of the up event.
void TapGestureRecognizer::checkUp() {
  if (!wonArena_ || !up_) return;
  PointerEvent up = *up_;
  reset();
  if (onTapUp) onTapUp({up.position, up.localPosition});
  if (onTap) onTap();
}

void TapGestureRecognizer::reset() {
  sentDown_ = false;
  wonArena_ = false;
  up_.reset();
}

// ---------------------------------------------------------------- long press

void LongPressGestureRecognizer::didExceedDeadline() {
  // Set before resolving, because acceptGesture() may run inside the call and checks it.
  longPressAccepted_ = true;
  resolve(GestureDisposition::kAccepted);
}

void LongPressGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  // Winning by sweep (the pointer went up early) is no long press.
  if (pointer != primaryPointer_ || !longPressAccepted_ || !initial_) return;
  if (onLongPressStart) onLongPressStart({initial_->position, initial_->localPosition});
  if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.isUp()) {
    if (longPressAccepted_) {
      longPressAccepted_ = false;
      if (onLongPressEnd) onLongPressEnd({event.position, event.localPosition});
    } else {
      // Released too early: giving up lets a competing tap win without waiting for the sweep.
      resolve(GestureDisposition::kRejected);
    }
  } else if (event.isCancel()) {
    longPressAccepted_ = false;
    resolve(GestureDisposition::kRejected);
  }
}

// ---------------------------------------------------------------- drag

Offset DragGestureRecognizer::alongAxis(Offset d) const {
  switch (axis_) {
    case DragAxis::kHorizontal:
      return {d.dx, 0};
    case DragAxis::kVertical:
      return {0, d.dy};
    case DragAxis::kFree:
      break;
  }
  return d;
}

// Tests the net movement, so 10 pixels right and 10 back count as 0. A free drag needs more than
// 36 pixels in a straight line, which lets a single-axis drag claim the pointer first.
bool DragGestureRecognizer::pastSlop() const {
  switch (axis_) {
    case DragAxis::kHorizontal:
      return std::fabs(pendingDelta_.dx) > kTouchSlop;
    case DragAxis::kVertical:
      return std::fabs(pendingDelta_.dy) > kTouchSlop;
    case DragAxis::kFree:
      break;
  }
  return pendingDelta_.distance() > 2 * kTouchSlop;
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  trackers_[down.pointer].reset();
  trackers_[down.pointer].addPosition(down.timeStamp, down.localPosition);
  if (state_ == State::kReady) {
    state_ = State::kPossible;
    initialGlobal_ = lastGlobal_ = down.position;
    initialLocal_ = lastLocal_ = down.localPosition;
    lastTransform_ = down.transform;
    pendingDelta_ = {};
    if (onDown) onDown({initialGlobal_, initialLocal_});
  } else if (state_ == State::kAccepted) {
    // A finger that joins a running drag belongs to it, so its arena is claimed without waiting
    // for movement.
    resolvePointer(down.pointer, GestureDisposition::kAccepted);
  }
}

void DragGestureRecognizer::handleEvent(const PointerEvent& event) {
  // The up counts as a sample too, which is how a pause before release shows up in the velocity.
  if (event.isMove() || event.isUp()) trackers_[event.pointer].addPosition(event.timeStamp, event.localPosition);
  if (event.isMove()) {
    Offset delta = alongAxis(event.localDelta);
    lastGlobal_ = event.position;
    lastLocal_ = event.localPosition;
    if (state_ == State::kAccepted) {
      if (onUpdate && delta != Offset()) {
        std::optional<double> primary;
        if (axis_ == DragAxis::kHorizontal) primary = delta.dx;
        if (axis_ == DragAxis::kVertical) primary = delta.dy;
        onUpdate({event.position, event.localPosition, delta, primary});
      }
    } else {
      pendingDelta_ += delta;
      // If this wins, acceptGesture() reports the pending sum, this move included. If another
      // member's loss made the drag win earlier, the branch above reports the move by itself.
      if (pastSlop()) resolve(GestureDisposition::kAccepted);
    }
  }
  if (event.isUp() || event.isCancel()) {
    // This pointer is done: leave its arena (a no-op once decided) and stop.
    resolvePointer(event.pointer, GestureDisposition::kRejected);
    // Returns at once if the rejection already ended tracking through rejectGesture(); for a drag
    // that has won, this leads to onEnd.
    stopTrackingPointer(event.pointer);
  }
}

void DragGestureRecognizer::acceptGesture(int /*pointer*/) {
  // Winning the arena of a further finger must not start the drag again.
  if (state_ == State::kAccepted) return;
  state_ = State::kAccepted;
  Offset delta = pendingDelta_;
  pendingDelta_ = {};
  if (onStart) onStart({initialGlobal_, initialLocal_});
  // The movement made before the drag won is reported at once, so the sum of
  // the updates is the whole distance moved since the pointer went down.
  if (delta != Offset() && onUpdate) {
    std::optional<double> primary;
    if (axis_ == DragAxis::kHorizontal) primary = delta.dx;
    if (axis_ == DragAxis::kVertical) primary = delta.dy;
    onUpdate({lastGlobal_, lastLocal_, delta, primary});
  }
}

void DragGestureRecognizer::rejectGesture(int pointer) { stopTrackingPointer(pointer); }

void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  State was = state_;
  state_ = State::kReady;
  if (was == State::kPossible) {
    if (onCancel) onCancel();
  } else if (was == State::kAccepted) {
    Offset v = alongAxis(trackers_[pointer].velocity());
    double speed = v.distance();
    // Below 50 pixels per second there is no fling. Above 8000 the vector is scaled and keeps its
    // direction: (6000, 8000) has speed 10000 and becomes (4800, 6400).
    if (speed < kMinFlingVelocity) v = {};
    else if (speed > kMaxFlingVelocity) v = v * (kMaxFlingVelocity / speed);
    std::optional<double> primary;
    if (axis_ == DragAxis::kHorizontal) primary = v.dx;
    if (axis_ == DragAxis::kVertical) primary = v.dy;
    if (onEnd) onEnd({v, primary});
  }
  // Cleared after the velocity was read from the tracker of the pointer that left last.
  trackers_.clear();
}

}  // namespace toolkit
