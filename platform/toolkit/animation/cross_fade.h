// platform/toolkit/animation/cross_fade.h
//
// AnimatedCrossFade: fades between two children over a duration, and passes
// its size from the first child's to the second's (along the size curve) while
// it does; the children are aligned in that size and clipped to it. Only the
// child being shown takes pointers.
#pragma once

#include <memory>
#include <optional>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/basic.h"

namespace toolkit {

enum class CrossFadeState { kShowFirst, kShowSecond };

class AnimatedCrossFade : public StatefulComponent {
 public:
  struct Args {
    ComponentRef firstChild{};
    ComponentRef secondChild{};
    CrossFadeState crossFadeState = CrossFadeState::kShowFirst;
    Duration duration{};
    std::optional<Duration> reverseDuration{};
    CurveRef firstCurve = Curves::Linear();
    CurveRef secondCurve = Curves::Linear();
    CurveRef sizeCurve = Curves::Linear();
    Alignment alignment = Alignment::TopCenter();
    KeyRef key{};
  };
  explicit AnimatedCrossFade(Args args);
  static ComponentRef Make(Args args) { return std::make_shared<const AnimatedCrossFade>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

// Lays out two children loosely; its size goes from the first's to the
// second's as `t` goes from 0 to 1.
class RenderCrossFadeSize : public RenderBoxContainer {
 public:
  RenderCrossFadeSize(double t, Alignment alignment) : t_(t), alignment_(alignment) {}
  void setT(double t);
  void setAlignment(Alignment alignment);
  void performLayout() override;
  void paint(PaintingContext& context, Offset offset) override;
  std::optional<Rect> describeApproximatePaintClip(const RenderObject&) const override { return paintBounds(); }

 private:
  double t_;
  Alignment alignment_;
};

}  // namespace toolkit
