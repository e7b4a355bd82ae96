// platform/toolkit/widgets/painting.h
//
// Components that paint with shapes and effects (see rendering/effect_boxes.h):
// - DecoratedShape: a ShapeDecoration behind or in front of the child;
// - ClipPath: clips the child to a clipper's path, or to a shape
//   (ClipPath::Shape);
// - ShaderMask: a shader from the child's bounds composed over it;
// - ImageFiltered (Gaussian blur) and ColorFiltered (a colour filter) of a subtree;
// - CustomPaint: a painter behind and a foreground painter in front of the child.
//
// Example (the bottom of a list fading out):
//   toolkit::Make<toolkit::ShaderMask>(
//       [](const toolkit::Rect& b) {
//         return toolkit::Shader{toolkit::LinearGradient{
//             .begin = toolkit::Alignment::TopCenter(), .end = toolkit::Alignment::BottomCenter(),
//             .colors = {toolkit::Color::White(), toolkit::Color::Transparent()}, .stops = {0.8, 0.9}}, b};
//       },
//       list);
#pragma once

#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/rendering/effect_boxes.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class DecoratedShape : public SingleChildRenderObjectComponent {
 public:
  DecoratedShape(ShapeDecoration decoration, ComponentRef child = nullptr,
                 DecorationPosition position = DecorationPosition::kBackground, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        decoration_(std::move(decoration)),
        position_(position) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  ShapeDecoration decoration_;
  DecorationPosition position_;
};

class ClipPath : public SingleChildRenderObjectComponent {
 public:
  using Clipper = RenderClipPath::Clipper;
  ClipPath(Clipper clipper, ComponentRef child, Clip clipBehavior = Clip::kAntiAlias, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        clipper_(std::move(clipper)),
        clip_(clipBehavior) {}
  // Clips to the outer path of `shape`.
  static ComponentRef Shape(ShapeBorderRef shape, ComponentRef child, Clip clipBehavior = Clip::kAntiAlias);
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Clipper clipper_;
  Clip clip_;
};

class ShaderMask : public SingleChildRenderObjectComponent {
 public:
  using ShaderCallback = RenderShaderMask::ShaderCallback;
  ShaderMask(ShaderCallback shaderCallback, ComponentRef child, BlendMode blendMode = BlendMode::kDstIn,
             KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        callback_(std::move(shaderCallback)),
        blendMode_(blendMode) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  ShaderCallback callback_;
  BlendMode blendMode_;
};

// A Gaussian blur of `sigma` logical pixels over the subtree, edges clamped.
class ImageFiltered : public SingleChildRenderObjectComponent {
 public:
  ImageFiltered(double sigma, ComponentRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), sigma_(sigma) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  double sigma_;
};

class ColorFiltered : public SingleChildRenderObjectComponent {
 public:
  ColorFiltered(ColorFilter filter, ComponentRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), filter_(filter) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  ColorFilter filter_;
};

class CustomPaint : public SingleChildRenderObjectComponent {
 public:
  struct Args {
    CustomPainterRef painter{};
    CustomPainterRef foregroundPainter{};
    // The size without a child.
    Size size{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit CustomPaint(Args args) : SingleChildRenderObjectComponent(args.child, args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const CustomPaint>(std::move(args)); }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Args args_;
};

}  // namespace toolkit
