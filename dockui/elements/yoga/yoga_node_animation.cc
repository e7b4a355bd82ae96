/*
 * Blends a child's rectangle between stored begin and end values, driven by a controller running
 * from 0 to 1. The container calls animate() during its layout; a later tick calls `onTick`, which
 * leads to the next animate(), so the rectangle advances one layout at a time. lastValue_ ties the
 * two together: it holds the controller value that layout has already used, and ticks with that
 * value are dropped.
 */
#include "dockui/elements/yoga/yoga_node_animation.h"

#include "platform/toolkit/animation/tween.h"

namespace dockui::elements::internal {

YogaNodeAnimation::YogaNodeAnimation(toolkit::Duration duration, toolkit::CurveRef positionCurve,
                                     toolkit::CurveRef sizeCurve, std::function<void()> onTick)
    : controller_(toolkit::AnimationController::Make({.duration = duration, .vsync = this})),
      positionCurve_(std::move(positionCurve)),
      sizeCurve_(std::move(sizeCurve)) {
  listener_ = toolkit::MakeListener([this, onTick = std::move(onTick)] {
    if (controller_->value() != lastValue_ && onTick) onTick();
  });
  controller_->addListener(listener_);
  if (positionCurve_) position_ = std::make_shared<toolkit::CurvedAnimation>(controller_, positionCurve_);
  if (sizeCurve_) size_ = std::make_shared<toolkit::CurvedAnimation>(controller_, sizeCurve_);
}

YogaNodeAnimation::~YogaNodeAnimation() { dispose(); }

void YogaNodeAnimation::dispose() {
  if (disposed_) return;
  disposed_ = true;
  position_.reset();
  size_.reset();
  controller_->removeListener(listener_);
  controller_->dispose();
}

toolkit::Rect YogaNodeAnimation::animate(const toolkit::Rect& from, const toolkit::Rect& to) {
  if (disposed_) return to;
  lastValue_ = controller_->value();
  if (isAnimating_) {
    retarget(to);
  } else {
    start(from, to);
  }
  return animatedPosition();
}

bool YogaNodeAnimation::needUpdateAnimation(const YogaNodeAnimationInfo& info) const {
  return !isEqualCurve(positionCurve_, info.positionCurve) || !isEqualCurve(sizeCurve_, info.sizeCurve) ||
         controller_->duration() != info.duration;
}

void YogaNodeAnimation::start(const toolkit::Rect& from, const toolkit::Rect& to) {
  offsetBegin_ = from.topLeft();
  offsetEnd_ = to.topLeft();
  sizeBegin_ = from.size();
  sizeEnd_ = to.size();
  controller_->forward().detach();
  isAnimating_ = true;
}

void YogaNodeAnimation::retarget(const toolkit::Rect& to) {
  // Read before the end points change, so a new target causes no jump. With a linear curve from x
  // = 0 to 100 at value 0.5 the child stands at 50; a new target of 200 makes the next run go from
  // 50 to 200 over the full duration.
  toolkit::Rect now = animatedPosition();
  if (controller_->value() == controller_->upperBound()) {
    // The run has ended: snap to the latest target and wait for the next change.
    offsetBegin_ = offsetEnd_ = to.topLeft();
    sizeBegin_ = sizeEnd_ = to.size();
    reset();
    return;
  }
  // An unchanged target leaves the run going; restarting here would begin it anew at each tick's
  // layout.
  if (to.topLeft() == offsetEnd_ && to.size() == sizeEnd_) return;
  offsetBegin_ = now.topLeft();
  offsetEnd_ = to.topLeft();
  sizeBegin_ = now.size();
  sizeEnd_ = to.size();
  restart();
}

void YogaNodeAnimation::restart() {
  // Set before the controller moves to 0, so a notification of that value does not ask for layout
  // while one is running.
  lastValue_ = 0.0;
  controller_->forward(0.0).detach();
  isAnimating_ = true;
}

void YogaNodeAnimation::reset() {
  lastValue_ = 0.0;
  controller_->setValue(0.0);
  isAnimating_ = false;
}

toolkit::Rect YogaNodeAnimation::animatedPosition() const {
  toolkit::Offset offset =
      position_ ? toolkit::Tween<toolkit::Offset>(offsetBegin_, offsetEnd_).transform(position_->value()) : offsetEnd_;
  toolkit::Size size = size_ ? toolkit::Tween<toolkit::Size>(sizeBegin_, sizeEnd_).transform(size_->value()) : sizeEnd_;
  return toolkit::Rect::FromOffsetSize(offset, size);
}

}  // namespace dockui::elements::internal
