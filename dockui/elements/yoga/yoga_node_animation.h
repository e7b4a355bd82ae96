// dockui/elements/yoga/yoga_node_animation.h
//
// internal::YogaNodeAnimation: the animated placement of one flexbox child by
// its container. A controller over 0..1 with the info's duration, on a ticker
// of its own, moves the child's offset along the position curve and its size
// along the size curve; a quantity without a curve jumps to its target. While
// it runs, every tick whose value differs from the one the last layout saw
// asks the container to lay out again, which places the child again.
#pragma once

#include <functional>
#include <memory>

#include "dockui/elements/yoga/yoga_node.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"

namespace dockui::elements::internal {

class YogaNodeAnimation final : public toolkit::OwnTickerProvider {
 public:
  // `onTick` requests the container's layout.
  YogaNodeAnimation(toolkit::Duration duration, toolkit::CurveRef positionCurve, toolkit::CurveRef sizeCurve,
                    std::function<void()> onTick);
  ~YogaNodeAnimation() override;
  YogaNodeAnimation(const YogaNodeAnimation&) = delete;
  YogaNodeAnimation& operator=(const YogaNodeAnimation&) = delete;

  // Where the child is now on its way from `from` towards `to` (starting,
  // retargeting or snapping the run as needed).
  toolkit::Rect animate(const toolkit::Rect& from, const toolkit::Rect& to);
  // Whether `info` has other curves (by isEqualCurve) or another duration.
  bool needUpdateAnimation(const YogaNodeAnimationInfo& info) const;
  bool isAnimating() const { return isAnimating_; }
  const std::shared_ptr<toolkit::AnimationController>& controller() const { return controller_; }
  // Disposes the controller and the ticker; the animation is inert afterwards.
  void dispose();

 private:
  void start(const toolkit::Rect& from, const toolkit::Rect& to);
  void retarget(const toolkit::Rect& to);
  void restart();
  void reset();
  toolkit::Rect animatedPosition() const;

  std::shared_ptr<toolkit::AnimationController> controller_;
  std::shared_ptr<toolkit::CurvedAnimation> position_;
  std::shared_ptr<toolkit::CurvedAnimation> size_;
  toolkit::CurveRef positionCurve_, sizeCurve_;
  toolkit::Offset offsetBegin_, offsetEnd_;
  toolkit::Size sizeBegin_, sizeEnd_;
  bool isAnimating_ = false;
  double lastValue_ = 0.0;
  toolkit::ListenerRef listener_;
  bool disposed_ = false;
};

}  // namespace dockui::elements::internal
