/*
 * Builds pointer events in window coordinates and converts positions to a receiver's or child's
 * coordinates. During a hit test, each descent pushes a transform, runs the child's test and pops
 * it again, so targets added in between record the right window-to-local transform.
 */
#include "platform/toolkit/gestures/events.h"

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

namespace {
PointerEvent Make(PointerEventKind kind, int pointer, Offset position, Offset delta, Duration timeStamp) {
  PointerEvent e;
  e.kind = kind;
  e.pointer = pointer;
  e.position = position;
  e.delta = delta;
  e.timeStamp = timeStamp;
  // Until transformed() is called, the local values equal the window values.
  e.localPosition = position;
  e.localDelta = delta;
  return e;
}
}  // namespace

PointerEvent PointerEvent::Down(int pointer, Offset position, Duration timeStamp) {
  return Make(PointerEventKind::kDown, pointer, position, {}, timeStamp);
}
PointerEvent PointerEvent::Move(int pointer, Offset position, Offset delta, Duration timeStamp) {
  return Make(PointerEventKind::kMove, pointer, position, delta, timeStamp);
}
PointerEvent PointerEvent::Up(int pointer, Offset position, Duration timeStamp) {
  return Make(PointerEventKind::kUp, pointer, position, {}, timeStamp);
}
PointerEvent PointerEvent::Cancel(int pointer, Offset position, Duration timeStamp) {
  return Make(PointerEventKind::kCancel, pointer, position, {}, timeStamp);
}

PointerEvent PointerEvent::transformed(const Matrix& windowToLocal) const {
  PointerEvent e = *this;
  e.transform = windowToLocal;
  // Starts from the window position, not the old local one, so transforming an event twice
  // replaces the first result instead of stacking on it.
  e.localPosition = windowToLocal.transformPoint(position);
  // A delta is a difference of points: the translation cancels out.
  Offset start = windowToLocal.transformPoint(position - delta);
  // With x mapped to 2x + 3, position 10 and delta 4 give 23 - 15 = 8: the scale applies, the
  // shift does not.
  e.localDelta = e.localPosition - start;
  return e;
}

bool HitTestResult::addWithPaintOffset(Offset paintOffset, Offset position, const ChildHitTest& hitTest) {
  // The offset leads from child to parent, so its negative leads down. For offset (10, 20), the
  // point (15, 25) becomes (5, 5) in the child.
  pushTransform(Matrix::Translation(-paintOffset.dx, -paintOffset.dy));
  bool hit = hitTest(*this, position - paintOffset);
  // Popped on a miss as well, or the next sibling would be tested under this child's transform.
  popTransform();
  return hit;
}

bool HitTestResult::addWithPaintTransform(const Matrix& paintTransform, Offset position,
                                          const ChildHitTest& hitTest) {
  auto inverse = paintTransform.inverted();
  // A child scaled to zero, for instance, has no inverse. Returning before the push keeps the
  // stack balanced.
  if (!inverse) return false;
  pushTransform(*inverse);
  bool hit = hitTest(*this, inverse->transformPoint(position));
  popTransform();
  return hit;
}

std::string PointerEvent::toString() const {
  // Indexed by the enum's value, so the names must stay in the order of PointerEventKind.
  const char* names[] = {"down", "move", "up", "cancel"};
  return std::string("PointerEvent(") + names[int(kind)] + ", pointer " + std::to_string(pointer) + ", " +
         position.toString() + ")";
}

}  // namespace toolkit
