#include "platform/toolkit/widgets/layout.h"

namespace toolkit {

namespace {
template <class R>
R& As(RenderObject& r) {
  return static_cast<R&>(r);
}
}  // namespace

std::shared_ptr<RenderObject> FittedBox::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderFittedBox>(fit_, alignment_, clip_);
}
void FittedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& box = As<RenderFittedBox>(r);
  box.setFit(fit_);
  box.setAlignment(alignment_);
  box.setClipBehavior(clip_);
}

std::shared_ptr<RenderObject> OverflowBox::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderConstrainedOverflowBox>(limits_, alignment_);
}
void OverflowBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& box = As<RenderConstrainedOverflowBox>(r);
  box.setLimits(limits_);
  box.setAlignment(alignment_);
}

namespace {
class RawAspectRatio : public SingleChildRenderObjectComponent {
 public:
  RawAspectRatio(double ratio, ComponentRef child) : SingleChildRenderObjectComponent(std::move(child)), ratio_(ratio) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_shared<RenderAspectRatio>(ratio_);
  }
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    As<RenderAspectRatio>(r).setAspectRatio(ratio_);
  }

 private:
  double ratio_;
};
}  // namespace

ComponentRef AspectRatio::build(BuildContext&) const {
  // Checked here, so a bad ratio fails this build (and shows the error)
  // rather than the frame.
  return toolkit::Make<RawAspectRatio>(RenderAspectRatio::CheckedAspectRatio(ratio_), child_);
}

ComponentRef Spacer::build(BuildContext&) const { return toolkit::Make<Expanded>(SizedBox::Shrink(), flex_); }

ComponentRef Visibility::build(BuildContext&) const {
  // The child stays at the same place in the tree whether shown or not, so
  // its state lives on while it is hidden.
  if (args_.maintainState) return toolkit::Make<Offstage>(!args_.visible, args_.child);
  if (args_.visible) return args_.child ? args_.child : SizedBox::Shrink();
  return args_.replacement ? args_.replacement : SizedBox::Shrink();
}

// ---------------------------------------------------------------- layout builder

namespace {

// Builds the child while the render object lays out, with the constraints it
// got. A rebuild of the element (a new component or a changed dependency)
// only asks the render object to call back at its next layout.
class LayoutBuilderElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;

  void mount(Element* parent, Slot slot) override {
    RenderObjectElement::mount(parent, slot);
    box().setCallback([this](const BoxConstraints& c) { layout(c); });
  }
  void update(ComponentRef newComponent) override {
    RenderObjectElement::update(std::move(newComponent));
    box().markNeedsRebuild();
  }
  void unmount() override {
    box().setCallback(nullptr);
    RenderObjectElement::unmount();
  }
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    if (child_) visitor(*child_);
  }
  void insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot) override {
    auto childBox = std::dynamic_pointer_cast<RenderBox>(child);
    if (!childBox) throw StateError("A LayoutBuilder's child must be a box");
    box().setChild(std::move(childBox));
  }
  void moveRenderObjectChild(RenderObject&, Slot, Slot) override {}
  void removeRenderObjectChild(RenderObject& child, Slot) override {
    if (box().child() == &child) box().setChild(nullptr);
  }

 protected:
  void performRebuild() override {
    RenderObjectElement::performRebuild();
    box().markNeedsRebuild();
  }
  void forgetChild(Element& child) override {
    if (child_.get() == &child) child_.reset();
  }

 private:
  RenderLayoutBuilder& box() const { return static_cast<RenderLayoutBuilder&>(*renderObject()); }

  void layout(const BoxConstraints& constraints) {
    const auto& component = static_cast<const LayoutBuilder&>(this->component());
    ComponentRef built;
    try {
      built = component.builder()(*this, constraints);
      if (!built) throw StateError("LayoutBuilder built no component");
    } catch (...) {
      AsyncError error = AsyncError::Current();
      ReportBuildError(component, error);
      built = toolkit::Make<ErrorComponent>(error.text());
    }
    child_ = updateChild(child_, built, nullptr);
  }

  std::shared_ptr<Element> child_;
};

}  // namespace

std::shared_ptr<Element> LayoutBuilder::createElement() const { return std::make_shared<LayoutBuilderElement>(ref()); }

std::shared_ptr<RenderObject> LayoutBuilder::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderLayoutBuilder>();
}

}  // namespace toolkit
