/*
 * Lets a hero swap its child for an empty box of the same size and later bring it back.
 * hideChild() records the current size, the rebuild hands that size to the outer box, and the
 * child stays in the tree under a render object that goes on laying it out unseen. showChild()
 * flips the flag back, and the next build leaves the outer box without a size.
 */
#include "dockui/presenter/widgets.hero_transition/hero_transition.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

namespace internal {

namespace {

class RenderLaidOutOffstage final : public toolkit::RenderOffstage {
 public:
  using toolkit::RenderOffstage::RenderOffstage;

 protected:
  void performLayout() override {
    if (offstage() && child()) {
      // The box's own size comes from the constraints alone, so the child's result is not needed
      // and false is passed.
      child()->layout(constraints(), false);
      setSize(constraints().smallest());
      return;
    }
    toolkit::RenderOffstage::performLayout();
  }
};

}  // namespace

std::shared_ptr<toolkit::RenderObject> LaidOutOffstage::createRenderObject(toolkit::BuildContext&) const {
  return std::make_shared<RenderLaidOutOffstage>(offstage_);
}

void LaidOutOffstage::updateRenderObject(toolkit::BuildContext&, toolkit::RenderObject& renderObject) const {
  static_cast<RenderLaidOutOffstage&>(renderObject).setOffstage(offstage_);
}

}  // namespace internal

std::unique_ptr<toolkit::State> HeroTransition::createState() const { return std::make_unique<HeroTransitionState>(); }

void HeroTransitionState::hideChild() {
  setState([this] {
    visible_ = false;
    // The size must be read here, before the rebuild, while the last layout still stands. A render
    // object that is not a box leaves a default Size.
    auto* box = dynamic_cast<toolkit::RenderBox*>(context().findRenderObject());
    placeholderSize_ = box ? box->size() : toolkit::Size();
  });
}

void HeroTransitionState::showChild() {
  setState([this] { visible_ = true; });
}

// One structure in both states, so hiding and showing keep the child's
// elements: a free box around the shown child, a box of the kept size around
// the hidden one.
toolkit::ComponentRef HeroTransitionState::build(toolkit::BuildContext&) {
  std::optional<double> width, height;
  if (!visible_) {
    width = placeholderSize_.width;
    height = placeholderSize_.height;
  }
  return toolkit::Make<toolkit::SizedBox>(width, height,
                                          toolkit::Make<internal::LaidOutOffstage>(!visible_, component().args().child));
}

}  // namespace dockui::presenter
