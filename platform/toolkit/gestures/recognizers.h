// platform/toolkit/gestures/recognizers.h
//
// Gesture recognizers: objects that follow pointers from their down event and
// turn their events into gestures, competing in the gesture arena.
// - PointerRouter: passes each pointer's events to the routes registered for
//   it (recognizers that follow the pointer);
// - GestureRecognizer: joins the arena on addPointer() with a pointer-down;
// - TapGestureRecognizer: down, up, tap and cancel; loses when the pointer moves
//   more than kTouchSlop from where it went down;
// - LongPressGestureRecognizer: wins when a pointer stays down and still for
//   kLongPressTimeout;
// - DragGestureRecognizer (horizontal, vertical or free): wins when the pointer
//   moves more than kTouchSlop along its axis; reports start, updates and the
//   velocity at the end, estimated from the last 100 ms of movement.
//
// Time: deadlines are timers of the current isolate, so a test on a virtual
// clock decides exactly when a long press fires.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/toolkit/gestures/arena.h"
#include "platform/toolkit/gestures/events.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/painting/text_span.h"

namespace toolkit {

inline constexpr double kTouchSlop = 18.0;
inline constexpr Duration kPressTimeout = Milliseconds(100);
inline constexpr Duration kLongPressTimeout = Milliseconds(500);
inline constexpr double kMinFlingVelocity = 50.0;
inline constexpr double kMaxFlingVelocity = 8000.0;

// PointerRouter
class PointerRouter {
 public:
  using Route = std::function<void(const PointerEvent&)>;
  // Routes are known by their owner: one route per (pointer, owner); adding
  // again replaces the route and keeps its place.
  void addRoute(int pointer, const void* owner, Route route);
  void removeRoute(int pointer, const void* owner);
  // Calls the routes of the event's pointer in the order they were added,
  // skipping those removed meanwhile.
  void route(const PointerEvent& event);

 private:
  struct Entry {
    const void* owner;
    std::shared_ptr<Route> route;
  };
  std::map<int, std::vector<Entry>> routes_;
};

// GestureContext
//
// The pointer router and gesture arena of one window, and the dispatch of its
// pointer events: a pointer-down is hit-tested and the path is kept for that
// pointer until it goes up or is cancelled; each event goes to every target of
// the path (innermost first, transformed into its coordinates), then to the
// routes of the pointer. After a down the pointer's arena closes; after an up
// it is swept. Moves and ups get their delta from the pointer's last position.
class GestureContext {
 public:
  using HitTester = std::function<void(HitTestResult& result, Offset position)>;
  explicit GestureContext(HitTester hitTester = {}) : hitTester_(std::move(hitTester)) {}
  void setHitTester(HitTester hitTester) { hitTester_ = std::move(hitTester); }

  void dispatch(PointerEvent event);
  // The kept hit-test path of a pointer that is down, or null.
  const HitTestResult* pathOf(int pointer) const;

  PointerRouter router;
  GestureArenaManager arena;

 private:
  HitTester hitTester_;
  std::map<int, HitTestResult> paths_;
  std::map<int, Offset> lastPositions_;
};

// VelocityTracker: a least-squares line through recent positions.
class VelocityTracker {
 public:
  void addPosition(Duration time, Offset position);
  // Pixels per second, zero without enough recent samples.
  Offset velocity() const;
  void reset() { samples_.clear(); }

 private:
  struct Sample {
    Duration time;
    Offset position;
  };
  std::vector<Sample> samples_;
};

// GestureRecognizer
//
// Follows the pointers it is given through addPointer(); subclasses get every
// event of them through handleEvent() and the arena's decision through
// acceptGesture()/rejectGesture(). Destroying a recognizer stops its tracking.
// Any recognizer can sit on a text span: the paragraph gives it the pointers
// that go down on the span's text.
class GestureRecognizer : public GestureArenaMember, public SpanRecognizer {
 public:
  explicit GestureRecognizer(GestureContext& context) : context_(&context) {}
  ~GestureRecognizer() override;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // `down` is in window coordinates with the receiver's transform set.
  void addPointer(const PointerEvent& down) override;
  // Stops following every pointer and leaves their arenas.
  void dispose();

 protected:
  virtual void addAllowedPointer(const PointerEvent& down) = 0;
  virtual void handleEvent(const PointerEvent& event) = 0;
  // Called when the last tracked pointer is no longer tracked.
  virtual void didStopTrackingLastPointer(int /*pointer*/) {}

  void startTrackingPointer(int pointer, const Matrix& transform);
  void stopTrackingPointer(int pointer);
  void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
  // Resolves every arena this recognizer is in.
  void resolve(GestureDisposition disposition);
  void resolvePointer(int pointer, GestureDisposition disposition);
  bool isTracking(int pointer) const { return tracked_.count(pointer) != 0; }
  GestureContext& context() { return *context_; }

 private:
  GestureContext* context_;
  std::map<int, Matrix> tracked_;  // pointer → window-to-local transform
  std::map<int, GestureArenaEntry> entries_;
};

// OneSequenceGestureRecognizer: the base of a recognizer of one's own. Each
// pointer it is given is tracked (it joins that pointer's arena) until it goes
// up or is cancelled or stopTrackingPointer() is called; handleEvent() sees
// its events, and resolve() / resolvePointer() claim (accept) or give up
// (reject) in the arena, whose decision arrives in acceptGesture() and
// rejectGesture().
//
// Example (keeps a second finger from every other recognizer):
//   class SingleTouch : public toolkit::OneSequenceGestureRecognizer {
//     using OneSequenceGestureRecognizer::OneSequenceGestureRecognizer;
//     void addAllowedPointer(const toolkit::PointerEvent& down) override {
//       startTrackingPointer(down.pointer, down.transform);
//       resolvePointer(down.pointer, active_ ? toolkit::GestureDisposition::kAccepted
//                                            : toolkit::GestureDisposition::kRejected);
//       ...
//     }
//   };
class OneSequenceGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  void acceptGesture(int /*pointer*/) override {}
  void rejectGesture(int /*pointer*/) override {}

 protected:
  // Tracks the pointer; subclasses that override call this or track themselves.
  void addAllowedPointer(const PointerEvent& down) override { startTrackingPointer(down.pointer, down.transform); }
  // Stops tracking a pointer that went up or was cancelled.
  void handleEvent(const PointerEvent& event) override { stopTrackingIfPointerNoLongerDown(event); }
};

struct TapDownDetails {
  Offset globalPosition;
  Offset localPosition;
};
using TapUpDetails = TapDownDetails;

// A recognizer for one primary pointer: it follows the first pointer that goes
// down, gives up when that pointer moves beyond the slop, and runs a deadline.
class PrimaryPointerGestureRecognizer : public GestureRecognizer {
 public:
  PrimaryPointerGestureRecognizer(GestureContext& context, std::optional<Duration> deadline)
      : GestureRecognizer(context), deadline_(deadline) {}
  ~PrimaryPointerGestureRecognizer() override;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  enum class State { kReady, kPossible, kDefunct };
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;
  virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
  virtual void didExceedDeadline() {}
  virtual void didReject() {}

  State state_ = State::kReady;
  int primaryPointer_ = -1;
  std::optional<PointerEvent> initial_;
  bool accepted_ = false;

 private:
  void cancelTimer();
  std::optional<Duration> deadline_;
  Timer timer_;
};

class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit TapGestureRecognizer(GestureContext& context)
      : PrimaryPointerGestureRecognizer(context, kPressTimeout) {}

  std::function<void(const TapDownDetails&)> onTapDown;
  std::function<void(const TapUpDetails&)> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;
  void didReject() override;

 private:
  void checkDown();
  void checkUp();
  void reset();
  bool sentDown_ = false;
  bool wonArena_ = false;
  std::optional<PointerEvent> up_;
};

struct LongPressDetails {
  Offset globalPosition;
  Offset localPosition;
};

class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(GestureContext& context)
      : PrimaryPointerGestureRecognizer(context, kLongPressTimeout) {}

  std::function<void(const LongPressDetails&)> onLongPressStart;
  std::function<void()> onLongPress;
  std::function<void(const LongPressDetails&)> onLongPressEnd;

  void acceptGesture(int pointer) override;

 protected:
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;

 private:
  bool longPressAccepted_ = false;
};

struct DragStartDetails {
  Offset globalPosition;
  Offset localPosition;
};
struct DragUpdateDetails {
  Offset globalPosition;
  Offset localPosition;
  Offset delta;                  // along the recognizer's axis only
  std::optional<double> primaryDelta;  // horizontal or vertical drags
};
struct DragEndDetails {
  Offset velocity;               // pixels per second, along the axis
  std::optional<double> primaryVelocity;
};

enum class DragAxis { kHorizontal, kVertical, kFree };

class DragGestureRecognizer : public GestureRecognizer {
 public:
  DragGestureRecognizer(GestureContext& context, DragAxis axis) : GestureRecognizer(context), axis_(axis) {}

  std::function<void(const DragStartDetails&)> onDown;
  std::function<void(const DragStartDetails&)> onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  enum class State { kReady, kPossible, kAccepted };
  Offset alongAxis(Offset delta) const;
  bool pastSlop() const;
  State state_ = State::kReady;
  Offset initialGlobal_;
  Offset initialLocal_;
  Offset lastGlobal_;
  Offset lastLocal_;
  Offset pendingDelta_;
  Matrix lastTransform_;
  std::map<int, VelocityTracker> trackers_;
  DragAxis axis_;
};

class HorizontalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  explicit HorizontalDragGestureRecognizer(GestureContext& c) : DragGestureRecognizer(c, DragAxis::kHorizontal) {}
};
class VerticalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  explicit VerticalDragGestureRecognizer(GestureContext& c) : DragGestureRecognizer(c, DragAxis::kVertical) {}
};
class PanGestureRecognizer : public DragGestureRecognizer {
 public:
  explicit PanGestureRecognizer(GestureContext& c) : DragGestureRecognizer(c, DragAxis::kFree) {}
};

}  // namespace toolkit
