/*
 * Paints a single child together with something of the box's own: a shape, a clip, a mask, a layer
 * effect or an app's painter. Setters store the new value and mark the box for paint, or for
 * layout when the preferred size changes; the drawing happens later, in paint(). The clip, mask
 * and effect boxes hand the context a callback that paints the child, and the context runs it
 * before the push call returns, so a raw child pointer is enough. The custom paint box also
 * follows its painters' repaint listenables while it is attached.
 */
#include "platform/toolkit/rendering/effect_boxes.h"

#include <typeinfo>

namespace toolkit {

// ---------------------------------------------------------------- decorated shape

void RenderDecoratedShape::setDecoration(ShapeDecoration decoration) {
  if (decoration == decoration_) return;
  decoration_ = std::move(decoration);
  markNeedsPaint();
}

void RenderDecoratedShape::setPosition(DecorationPosition position) {
  if (position == position_) return;
  position_ = position;
  markNeedsPaint();
}

// The canvas is fetched afresh for the foreground, because painting the child may add a layer,
// which ends the recording that the earlier canvas belonged to.
void RenderDecoratedShape::paint(PaintingContext& context, Offset offset) {
  Rect rect = Rect::FromOffsetSize(offset, size());
  if (position_ == DecorationPosition::kBackground) decoration_.paint(context.canvas(), rect);
  RenderProxyBox::paint(context, offset);
  if (position_ == DecorationPosition::kForeground) decoration_.paint(context.canvas(), rect);
}

// ---------------------------------------------------------------- clip path

RenderClipPath::Clipper RenderClipPath::ShapeClipper(ShapeBorderRef shape) {
  // The closure holds its own reference to the shape, so it stays usable after the caller lets go.
  // A null shape gives the full rectangle.
  return [shape = std::move(shape)](Size size) {
    Rect rect = Rect::FromOffsetSize({}, size);
    if (shape) return shape->getOuterPath(rect);
    Path p;
    p.addRect(rect);
    return p;
  };
}

void RenderClipPath::setClipper(Clipper clipper) {
  clipper_ = std::move(clipper);
  markNeedsPaint();
}

void RenderClipPath::setClipBehavior(Clip behavior) {
  if (behavior == behavior_) return;
  behavior_ = behavior;
  markNeedsPaint();
}

Path RenderClipPath::clipPath() const {
  if (clipper_) return clipper_(size());
  Path p;
  p.addRect(paintBounds());
  return p;
}

// The path goes in unshifted, with its origin at the box's top left; pushClipPath() moves it by
// the offset.
void RenderClipPath::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  RenderBox* c = child();
  context.pushClipPath(needsCompositing(), offset, clipPath(),
                       [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); }, behavior_);
}

std::optional<Rect> RenderClipPath::describeApproximatePaintClip(const RenderObject&) const {
  if (behavior_ == Clip::kNone) return std::nullopt;
  return clipPath().getBounds();
}

bool RenderClipPath::hitTest(BoxHitTestResult& result, Offset position) {
  // With Clip::kNone nothing is cut away, so a position outside the path still goes on to the
  // normal test.
  if (behavior_ != Clip::kNone && !clipPath().contains(position)) return false;
  return RenderProxyBox::hitTest(result, position);
}

// ---------------------------------------------------------------- shader mask

void RenderShaderMask::setShaderCallback(ShaderCallback callback) {
  shaderCallback_ = std::move(callback);
  markNeedsPaint();
}

void RenderShaderMask::setBlendMode(BlendMode mode) {
  if (mode == blendMode_) return;
  blendMode_ = mode;
  markNeedsPaint();
}

void RenderShaderMask::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  if (!shaderCallback_) {
    RenderProxyBox::paint(context, offset);
    return;
  }
  // The callback sees bounds that start at the origin, while the layer works in its container's
  // coordinates, hence the shift. At offset (10, 20) and size 100 by 50, shader bounds of (0, 0,
  // 100, 50) become (10, 20, 110, 70), the same as the mask rectangle.
  Shader shader = shaderCallback_(Rect::FromOffsetSize({}, size()));
  shader.bounds = shader.bounds.shift(offset);
  RenderBox* c = child();
  context.pushLayer(std::make_shared<ShaderMaskLayer>(shader, Rect::FromOffsetSize(offset, size()), blendMode_),
                    [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); }, offset);
}

// ---------------------------------------------------------------- layer effects

void RenderLayerEffects::setEffects(LayerEffects effects) {
  effects_ = std::move(effects);
  markNeedsPaint();
}

void RenderLayerEffects::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  RenderBox* c = child();
  // A blur clamps at the box's edges: the layer holds the box only.
  std::optional<Rect> bounds;
  if (effects_.blurSigma > 0) bounds = Rect::FromOffsetSize(offset, size());
  context.pushLayer(std::make_shared<EffectLayer>(effects_, bounds),
                    [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); }, offset);
}

// ---------------------------------------------------------------- custom paint

RenderCustomPaint::~RenderCustomPaint() {
  // The listener captures this box by raw pointer, so it must be unregistered before the box goes.
  // A detached box has already done so in detach().
  if (!attached()) return;
  listen(painter_, false);
  listen(foregroundPainter_, false);
}

void RenderCustomPaint::listen(const CustomPainterRef& painter, bool add) {
  if (!painter || !painter->repaint()) return;
  if (add) painter->repaint()->addListener(repaintListener_);
  else painter->repaint()->removeListener(repaintListener_);
}

void RenderCustomPaint::attach(PipelineOwner& owner) {
  RenderProxyBox::attach(owner);
  listen(painter_, true);
  listen(foregroundPainter_, true);
}

void RenderCustomPaint::detach() {
  listen(painter_, false);
  listen(foregroundPainter_, false);
  RenderProxyBox::detach();
}

void RenderCustomPaint::replacePainter(CustomPainterRef& slot, CustomPainterRef painter) {
  if (slot == painter) return;
  // A detached box skips this; attach() registers the painters it holds by then.
  if (attached()) {
    listen(slot, false);
    listen(painter, true);
  }
  CustomPainterRef old = std::move(slot);
  slot = std::move(painter);
  if (!old || !slot) {
    markNeedsPaint();
    return;
  }
  const auto& oldPainter = *old;
  const auto& newPainter = *slot;
  // The dynamic types are compared first, since shouldRepaint() may rely on getting a painter of
  // its own type. `old` keeps the replaced painter alive for this call.
  if (typeid(oldPainter) != typeid(newPainter) || slot->shouldRepaint(*old)) markNeedsPaint();
}

void RenderCustomPaint::setPainter(CustomPainterRef painter) { replacePainter(painter_, std::move(painter)); }

void RenderCustomPaint::setForegroundPainter(CustomPainterRef painter) {
  replacePainter(foregroundPainter_, std::move(painter));
}

void RenderCustomPaint::setPreferredSize(Size size) {
  if (size == preferredSize_) return;
  preferredSize_ = size;
  markNeedsLayout();
}

void RenderCustomPaint::performLayout() {
  if (child()) {
    RenderProxyBox::performLayout();
  } else {
    setSize(constraints().constrain(preferredSize_));
  }
}

void RenderCustomPaint::paintWith(const CustomPainter& painter, PaintingContext& context, Offset offset) {
  Canvas& canvas = context.canvas();
  // A painter that leaves saves open or clips does not leak them to siblings.
  int saves = canvas.saveCount();
  // This save comes after the count is read, so the loop below undoes it too. With a count of 1
  // before and two saves left open by the painter, the count reaches 4 and three restores bring it
  // back to 1.
  canvas.save();
  canvas.translate(offset.dx, offset.dy);
  painter.paint(canvas, size());
  while (canvas.saveCount() > saves) canvas.restore();
}

void RenderCustomPaint::paint(PaintingContext& context, Offset offset) {
  if (painter_) paintWith(*painter_, context, offset);
  RenderProxyBox::paint(context, offset);
  if (foregroundPainter_) paintWith(*foregroundPainter_, context, offset);
}

bool RenderCustomPaint::hitTestChildren(BoxHitTestResult& result, Offset position) {
  if (foregroundPainter_ && !foregroundPainter_->hitTest(position)) return false;
  return RenderProxyBox::hitTestChildren(result, position);
}

bool RenderCustomPaint::hitTestSelf(Offset position) { return painter_ && painter_->hitTest(position); }

}  // namespace toolkit
