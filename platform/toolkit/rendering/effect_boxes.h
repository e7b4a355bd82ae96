// platform/toolkit/rendering/effect_boxes.h
//
// One-child render boxes that paint with shapes and effects:
// - RenderDecoratedShape: paints a ShapeDecoration (shadows, fill, border in
//   front) behind or in front of its child; hit where the shape is;
// - RenderClipPath: clips its child to a path made for the box's size (a
//   ShapeBorder's outer path through ShapeClipper()); hits only inside it;
// - RenderShaderMask: paints its child, then a shader made from the box's
//   bounds over it with a blend mode (alpha fades: destination-in);
// - RenderLayerEffects: paints its child through a colour filter and/or a
//   Gaussian blur whose edges are clamped at the box, at an opacity and
//   blend mode;
// - CustomPainter / RenderCustomPaint: painting code of the app's own, behind
//   (painter) and in front of (foreground painter) the child.
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/path.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/boxes.h"

namespace toolkit {

class RenderDecoratedShape : public RenderProxyBox {
 public:
  explicit RenderDecoratedShape(ShapeDecoration decoration,
                                DecorationPosition position = DecorationPosition::kBackground,
                                std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), decoration_(std::move(decoration)), position_(position) {}
  const ShapeDecoration& decoration() const { return decoration_; }
  void setDecoration(ShapeDecoration decoration);
  void setPosition(DecorationPosition position);
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool hitTestSelf(Offset position) override { return decoration_.hitTest(size(), position); }

 private:
  ShapeDecoration decoration_;
  DecorationPosition position_;
};

class RenderClipPath : public RenderProxyBox {
 public:
  using Clipper = std::function<Path(Size size)>;
  // Without a clipper the box clips to its rectangle.
  explicit RenderClipPath(Clipper clipper = nullptr, Clip behavior = Clip::kAntiAlias,
                          std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), clipper_(std::move(clipper)), behavior_(behavior) {}
  // A clipper to the outer path of `shape`.
  static Clipper ShapeClipper(ShapeBorderRef shape);
  // Clippers cannot be compared: setting one always repaints.
  void setClipper(Clipper clipper);
  void setClipBehavior(Clip behavior);
  Path clipPath() const;
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  // The path's bounds stand for the clip.
  std::optional<Rect> describeApproximatePaintClip(const RenderObject&) const override;

 private:
  Clipper clipper_;
  Clip behavior_;
};

class RenderShaderMask : public RenderProxyBox {
 public:
  // Makes the shader for the child's bounds (origin at the box's top left).
  using ShaderCallback = std::function<Shader(const Rect& bounds)>;
  explicit RenderShaderMask(ShaderCallback shaderCallback, BlendMode blendMode = BlendMode::kDstIn,
                            std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), shaderCallback_(std::move(shaderCallback)), blendMode_(blendMode) {}
  void setShaderCallback(ShaderCallback callback);
  void setBlendMode(BlendMode mode);
  bool alwaysNeedsCompositing() const override { return child() != nullptr; }
  void paint(PaintingContext& context, Offset offset) override;

 private:
  ShaderCallback shaderCallback_;
  BlendMode blendMode_;
};

class RenderLayerEffects : public RenderProxyBox {
 public:
  explicit RenderLayerEffects(LayerEffects effects, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), effects_(std::move(effects)) {}
  const LayerEffects& effects() const { return effects_; }
  void setEffects(LayerEffects effects);
  bool alwaysNeedsCompositing() const override { return child() != nullptr; }
  void paint(PaintingContext& context, Offset offset) override;

 private:
  LayerEffects effects_;
};

// CustomPainter: paints into a canvas whose origin is the box's top left.
// With a `repaint` listenable (an animation, a controller) the box repaints
// whenever it notifies, without a rebuild.
class CustomPainter {
 public:
  explicit CustomPainter(std::shared_ptr<Listenable> repaint = nullptr) : repaint_(std::move(repaint)) {}
  virtual ~CustomPainter() = default;
  const std::shared_ptr<Listenable>& repaint() const { return repaint_; }
  virtual void paint(Canvas& canvas, Size size) const = 0;
  // Whether this painter, replacing `oldPainter` (of the same type), paints
  // differently.
  virtual bool shouldRepaint(const CustomPainter& oldPainter) const = 0;
  // Whether a pointer at `position` hits what this painter paints.
  virtual bool hitTest(Offset /*position*/) const { return true; }

 private:
  std::shared_ptr<Listenable> repaint_;
};
using CustomPainterRef = std::shared_ptr<const CustomPainter>;

class RenderCustomPaint : public RenderProxyBox {
 public:
  // Without a child the box takes `preferredSize` (within its constraints).
  explicit RenderCustomPaint(CustomPainterRef painter = nullptr, CustomPainterRef foregroundPainter = nullptr,
                             Size preferredSize = Size::Zero(), std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)),
        painter_(std::move(painter)),
        foregroundPainter_(std::move(foregroundPainter)),
        preferredSize_(preferredSize) {}
  ~RenderCustomPaint() override;
  void setPainter(CustomPainterRef painter);
  void setForegroundPainter(CustomPainterRef painter);
  void setPreferredSize(Size size);
  void paint(PaintingContext& context, Offset offset) override;
  void attach(PipelineOwner& owner) override;
  void detach() override;

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;
  bool hitTestSelf(Offset position) override;

 private:
  void listen(const CustomPainterRef& painter, bool add);
  void replacePainter(CustomPainterRef& slot, CustomPainterRef painter);
  void paintWith(const CustomPainter& painter, PaintingContext& context, Offset offset);
  CustomPainterRef painter_;
  CustomPainterRef foregroundPainter_;
  Size preferredSize_;
  ListenerRef repaintListener_ = MakeListener([this] { markNeedsPaint(); });
};

}  // namespace toolkit
