// dockui/elements/yoga/yoga_views.h
//
// The views that put flexbox layout into a view tree:
// - YogaRoot: the top of one element tree (its direction follows the ambient
//   text direction: right-to-left gives rtl, anything else ltr);
// - Yoga: a container with its style, animation description, clip behaviour
//   and children; YogaLeaf: a leaf around an ordinary view;
// - YogaStubLeaf / YogaStubRoot: around views that take no part in flexbox
//   layout, so that the Yoga view inside still joins the enclosing container.
//   A stub root takes its key from the nearest enclosing stub leaf.
// Yoga and YogaLeaf release their native nodes when unmounted for good.
//
// Example:
//   Make<YogaRoot>(YogaDirection::kInherit,
//       Make<Yoga>(rowStyle, std::nullopt, Clip::kHardEdge, std::vector<ComponentRef>{
//           Make<YogaLeaf>(leafStyle, std::nullopt, Text::Make("hello"))}));
#pragma once

#include <optional>
#include <vector>

#include "dockui/elements/yoga/yoga_render.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::elements {

class Yoga final : public toolkit::MultiChildRenderObjectComponent {
 public:
  Yoga(YogaStyle style, std::optional<YogaNodeAnimationInfo> animationInfo, toolkit::Clip clipBehavior,
       std::vector<toolkit::ComponentRef> children, toolkit::KeyRef key = nullptr)
      : MultiChildRenderObjectComponent(std::move(children), std::move(key)),
        style_(std::move(style)),
        animationInfo_(std::move(animationInfo)),
        clipBehavior_(clipBehavior) {}
  std::shared_ptr<toolkit::Element> createElement() const override;
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext& context) const override;
  void updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const override;

 private:
  YogaStyle style_;
  std::optional<YogaNodeAnimationInfo> animationInfo_;
  toolkit::Clip clipBehavior_;
};

class YogaLeaf final : public toolkit::SingleChildRenderObjectComponent {
 public:
  YogaLeaf(YogaStyle style, std::optional<YogaNodeAnimationInfo> animationInfo, toolkit::ComponentRef child,
           toolkit::KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        style_(std::move(style)),
        animationInfo_(std::move(animationInfo)) {}
  std::shared_ptr<toolkit::Element> createElement() const override;
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext& context) const override;
  void updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const override;

 private:
  YogaStyle style_;
  std::optional<YogaNodeAnimationInfo> animationInfo_;
};

class YogaRoot final : public toolkit::SingleChildRenderObjectComponent {
 public:
  YogaRoot(YogaDirection direction, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), direction_(direction) {}
  YogaDirection direction() const { return direction_; }
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext& context) const override;
  void updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const override;

 private:
  YogaDirection direction_;
};

class YogaStubLeaf final : public toolkit::SingleChildRenderObjectComponent {
 public:
  YogaStubLeaf(YogaStubKey stubKey, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), stubKey_(stubKey) {}
  YogaStubKey stubKey() const { return stubKey_; }
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext& context) const override;
  void updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const override;

 private:
  YogaStubKey stubKey_;
};

class YogaStubRoot final : public toolkit::SingleChildRenderObjectComponent {
 public:
  explicit YogaStubRoot(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)) {}
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext& context) const override;
  void updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const override;
};

}  // namespace dockui::elements
