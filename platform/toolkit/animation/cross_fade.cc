/*
 * Fades between two children by driving one controller between 0 (first shown) and 1 (second
 * shown). The state starts a run when the shown child changes, and its builder maps the
 * controller's value through three curves: two give opacities, one a size parameter. That
 * parameter reaches the render box through a small layout component, and a changed value there
 * asks for a new layout. The box then sizes itself between its children and clips them to the
 * result.
 */
#include "platform/toolkit/animation/cross_fade.h"

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/animation/tween.h"

namespace toolkit {

void RenderCrossFadeSize::setT(double t) {
  if (t == t_) return;
  t_ = t;
  markNeedsLayout();
}

void RenderCrossFadeSize::setAlignment(Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  markNeedsLayout();
}

void RenderCrossFadeSize::performLayout() {
  std::vector<RenderBox*> boxes = children();
  for (RenderBox* child : boxes) child->layout(constraints().loosen(), true);
  Size first = boxes.size() > 0 ? boxes[0]->size() : Size{};
  // A lone child serves as both ends, so its size holds over t; with no child both ends are zero.
  // For heights 40 and 80, t = 0.25 gives 50 before the constraints apply.
  Size second = boxes.size() > 1 ? boxes[1]->size() : first;
  Size size = constraints().constrain(LerpValue(first, second, t_));
  setSize(size);
  for (RenderBox* child : boxes) {
    static_cast<BoxParentData*>(child->parentData())->offset = alignment_.inscribe(child->size(), size);
  }
}

void RenderCrossFadeSize::paint(PaintingContext& context, Offset offset) {
  // During the fade the larger child can reach past the interpolated size, hence the clip.
  context.pushClipRect(needsCompositing(), offset, Rect::FromOffsetSize({}, size()),
                       [this](PaintingContext& ctx, Offset o) { defaultPaint(ctx, o); });
}

namespace {

class CrossFadeLayout : public MultiChildRenderObjectComponent {
 public:
  CrossFadeLayout(double t, Alignment alignment, std::vector<ComponentRef> children)
      : MultiChildRenderObjectComponent(std::move(children)), t_(t), alignment_(alignment) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_shared<RenderCrossFadeSize>(t_, alignment_);
  }
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    auto& box = static_cast<RenderCrossFadeSize&>(r);
    box.setT(t_);
    box.setAlignment(alignment_);
  }

 private:
  double t_;
  Alignment alignment_;
};

class CrossFadeState_ : public SingleTickerProviderState<AnimatedCrossFade> {
 public:
  void initState() override {
    const AnimatedCrossFade::Args& args = component().args();
    // Starting at the matching end shows the initial child at once, without a fade on the first
    // build.
    controller_ = AnimationController::Make({.value = args.crossFadeState == CrossFadeState::kShowSecond ? 1.0 : 0.0,
                                             .duration = args.duration,
                                             .reverseDuration = args.reverseDuration,
                                             .vsync = this});
  }
  void didUpdateComponent(const Component& oldComponent) override {
    const auto& old = static_cast<const AnimatedCrossFade&>(oldComponent).args();
    const AnimatedCrossFade::Args& args = component().args();
    controller_->setDuration(args.duration);
    controller_->setReverseDuration(args.reverseDuration);
    // The durations are handed over before this return, so new ones reach the controller even when
    // the shown child stays the same. A rebuild with the same state does not restart a run.
    if (old.crossFadeState == args.crossFadeState) return;
    if (args.crossFadeState == CrossFadeState::kShowSecond) {
      controller_->forward().detach();
    } else {
      controller_->reverse().detach();
    }
  }
  void dispose() override {
    // The controller was made with this state as its vsync, so it goes before the base class is
    // disposed.
    controller_->dispose();
    SingleTickerProviderState<AnimatedCrossFade>::dispose();
  }
  ComponentRef build(BuildContext&) override {
    const AnimatedCrossFade::Args& args = component().args();
    auto controller = controller_;
    Args a = args;
    return Make<AnimatedBuilder>(controller, [controller, a](BuildContext&, const ComponentRef&) -> ComponentRef {
      double t = controller->value();
      bool second = a.crossFadeState == CrossFadeState::kShowSecond;
      // Pointer handling follows the target state and flips as soon as a fade starts, while the
      // opacity follows t.
      auto first = toolkit::Make<IgnorePointer>(
          toolkit::Make<Opacity>(1.0 - a.firstCurve->transform(t), a.firstChild), second, MakeValueKey(0));
      auto next = toolkit::Make<IgnorePointer>(
          toolkit::Make<Opacity>(a.secondCurve->transform(t), a.secondChild), !second, MakeValueKey(1));
      return toolkit::Make<CrossFadeLayout>(a.sizeCurve->transform(t), a.alignment,
                                            std::vector<ComponentRef>{first, next});
    });
  }

 private:
  using Args = AnimatedCrossFade::Args;
  std::shared_ptr<AnimationController> controller_;
};

}  // namespace

AnimatedCrossFade::AnimatedCrossFade(Args args) : StatefulComponent(args.key), args_(std::move(args)) {
  // When both children are missing, the error names firstChild.
  if (!args_.firstChild || !args_.secondChild) throw ArgumentError::NotNull(args_.firstChild ? "secondChild" : "firstChild");
  CheckedDuration(args_.duration);
}

std::unique_ptr<State> AnimatedCrossFade::createState() const { return std::make_unique<CrossFadeState_>(); }

}  // namespace toolkit
