// platform/toolkit/gestures/events.h
//
// Pointer input and hit testing:
// - PointerEvent: one event of one pointer (down, move, up, cancel) with its
//   position in the window's logical pixels and, for a receiver, in its own
//   coordinates (localPosition), and the time stamp on the isolate's clock;
// - HitTestTarget: an object that receives events of the pointers that hit it;
// - HitTestResult: the path of targets under a point, innermost first (the
//   last painted first), each with the transform from window to target
//   coordinates, so receivers under transforms see local positions.
//
// Example:
//   toolkit::PointerEvent down = toolkit::PointerEvent::Down(1, {10, 20}, toolkit::Milliseconds(5));
//   down.transformed(toolkit::Matrix::Translation(-10, 0)).localPosition;  // Offset(0, 20)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

enum class PointerEventKind { kDown, kMove, kUp, kCancel };

struct PointerEvent {
  PointerEventKind kind = PointerEventKind::kDown;
  int pointer = 0;
  Offset position;       // window coordinates, logical pixels
  Offset delta;          // movement since the pointer's last event, window coordinates
  Duration timeStamp{0};
  Offset localPosition;  // position in the receiver's coordinates
  Offset localDelta;
  Matrix transform;      // window → receiver

  static PointerEvent Down(int pointer, Offset position, Duration timeStamp = Duration::zero());
  static PointerEvent Move(int pointer, Offset position, Offset delta, Duration timeStamp = Duration::zero());
  static PointerEvent Up(int pointer, Offset position, Duration timeStamp = Duration::zero());
  static PointerEvent Cancel(int pointer, Offset position, Duration timeStamp = Duration::zero());

  // This event as seen by a receiver whose coordinates are `windowToLocal` of the window's.
  PointerEvent transformed(const Matrix& windowToLocal) const;
  bool isDown() const { return kind == PointerEventKind::kDown; }
  bool isMove() const { return kind == PointerEventKind::kMove; }
  bool isUp() const { return kind == PointerEventKind::kUp; }
  bool isCancel() const { return kind == PointerEventKind::kCancel; }
  std::string toString() const;
};

class HitTestEntry;

// HitTestTarget
class HitTestTarget {
 public:
  virtual ~HitTestTarget() = default;
  // `event` is already transformed into the target's coordinates.
  virtual void handleEvent(const PointerEvent& event, const HitTestEntry& entry) = 0;
};

class HitTestEntry {
 public:
  HitTestEntry(std::shared_ptr<HitTestTarget> target, Matrix transform)
      : target_(std::move(target)), transform_(transform) {}
  const std::shared_ptr<HitTestTarget>& target() const { return target_; }
  // Window → target coordinates.
  const Matrix& transform() const { return transform_; }

 private:
  std::shared_ptr<HitTestTarget> target_;
  Matrix transform_;
};

// HitTestResult
//
// Targets are added innermost first; the transform stack holds the window →
// local transform of the place the hit test has reached.
class HitTestResult {
 public:
  void add(std::shared_ptr<HitTestTarget> target) { path_.emplace_back(std::move(target), current()); }
  const std::vector<HitTestEntry>& path() const { return path_; }

  // Window → current local transform.
  Matrix current() const { return transforms_.empty() ? Matrix::Identity() : transforms_.back(); }
  // Descends into a child whose local coordinates are `parentToChild` of the current ones.
  void pushTransform(const Matrix& parentToChild) { transforms_.push_back(parentToChild.multiply(current())); }
  void popTransform() { transforms_.pop_back(); }

  using ChildHitTest = std::function<bool(HitTestResult& result, Offset position)>;
  // Tests `hitTest` with the position moved into a child painted at `paintOffset`.
  bool addWithPaintOffset(Offset paintOffset, Offset position, const ChildHitTest& hitTest);
  // The same for a child painted under `paintTransform` (child → parent
  // coordinates); a transform that cannot be inverted hits nothing.
  bool addWithPaintTransform(const Matrix& paintTransform, Offset position, const ChildHitTest& hitTest);

 private:
  std::vector<HitTestEntry> path_;
  std::vector<Matrix> transforms_;
};

}  // namespace toolkit
