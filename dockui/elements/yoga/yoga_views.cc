/*
 * Turns immutable flexbox views into render boxes and carries later view changes into the same
 * boxes. Style, animation and clip values are copied straight from the view, while the layout
 * direction and a stub root's key are looked up from the build context on both create and update.
 * Containers and leaves also get a releasing element, because their boxes own native nodes; roots
 * and stubs own none and keep the inherited element.
 */
#include "dockui/elements/yoga/yoga_views.h"

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/release_hook.h"

namespace dockui::elements {

namespace {

YogaDirection AmbientDirection(toolkit::BuildContext& context) {
  return toolkit::Directionality::Of(context) == toolkit::TextDirection::kRtl ? YogaDirection::kRtl
                                                                               : YogaDirection::kLtr;
}

// The key of the nearest YogaStubLeaf view above `context`.
YogaStubKey EnclosingStubKey(toolkit::BuildContext& context) {
  // Stays empty until a stub leaf is met, so a missing leaf is told apart from any key value, 0
  // included.
  std::optional<YogaStubKey> key;
  context.visitAncestorElements([&key](toolkit::Element& element) {
    if (auto* leaf = dynamic_cast<const YogaStubLeaf*>(&element.component())) {
      key = leaf->stubKey();
      // Stopping at the first match makes the innermost leaf win: with leaves keyed 7 outside and
      // 9 inside, the result is 9.
      return false;
    }
    return true;
  });
  if (!key) throw toolkit::StateError("a YogaStubRoot must sit inside a YogaStubLeaf");
  return *key;
}

}  // namespace

std::shared_ptr<toolkit::Element> Yoga::createElement() const {
  return std::make_shared<toolkit::ReleasingElement<toolkit::MultiChildRenderObjectElement>>(ref());
}

std::shared_ptr<toolkit::RenderObject> Yoga::createRenderObject(toolkit::BuildContext&) const {
  return std::make_shared<RenderYoga>(style_, animationInfo_, clipBehavior_);
}

// The box and its node survive the update; the style and animation setters request layout only
// when the stored value changed.
void Yoga::updateRenderObject(toolkit::BuildContext&, toolkit::RenderObject& renderObject) const {
  auto& box = static_cast<RenderYoga&>(renderObject);
  box.setStyle(style_);
  box.setAnimationInfo(animationInfo_);
  box.setClipBehavior(clipBehavior_);
}

std::shared_ptr<toolkit::Element> YogaLeaf::createElement() const {
  return std::make_shared<toolkit::ReleasingElement<toolkit::SingleChildRenderObjectElement>>(ref());
}

std::shared_ptr<toolkit::RenderObject> YogaLeaf::createRenderObject(toolkit::BuildContext&) const {
  // The box starts without a child, so its node has no layout callback until setChild() supplies
  // one.
  return std::make_shared<RenderYogaLeaf>(style_, animationInfo_);
}

void YogaLeaf::updateRenderObject(toolkit::BuildContext&, toolkit::RenderObject& renderObject) const {
  auto& box = static_cast<RenderYogaLeaf&>(renderObject);
  box.setStyle(style_);
  box.setAnimationInfo(animationInfo_);
}

std::shared_ptr<toolkit::RenderObject> YogaRoot::createRenderObject(toolkit::BuildContext& context) const {
  return std::make_shared<RenderYogaRoot>(AmbientDirection(context));
}

void YogaRoot::updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const {
  static_cast<RenderYogaRoot&>(renderObject).setDirection(AmbientDirection(context));
}

std::shared_ptr<toolkit::RenderObject> YogaStubLeaf::createRenderObject(toolkit::BuildContext&) const {
  return std::make_shared<RenderYogaStubLeaf>(stubKey_);
}

void YogaStubLeaf::updateRenderObject(toolkit::BuildContext&, toolkit::RenderObject& renderObject) const {
  static_cast<RenderYogaStubLeaf&>(renderObject).setStubKey(stubKey_);
}

std::shared_ptr<toolkit::RenderObject> YogaStubRoot::createRenderObject(toolkit::BuildContext& context) const {
  return std::make_shared<RenderYogaStubRoot>(EnclosingStubKey(context));
}

void YogaStubRoot::updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const {
  // Looked up again because the leaf above may now carry another key, and the pair joins only
  // while both boxes hold the same one. Throws StateError when no leaf encloses this view.
  static_cast<RenderYogaStubRoot&>(renderObject).setStubKey(EnclosingStubKey(context));
}

}  // namespace dockui::elements
