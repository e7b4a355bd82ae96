/*
 * Records what render objects draw into a tree of layers and replays that tree onto a cairo
 * context. While painting, PaintingContext opens a picture at the first use of its canvas and
 * closes it when another layer is added, so pictures and nested layers stand in the container in
 * paint order. composite() later walks the tree depth first, with containers setting up a
 * transform, clip, group or effect around their children. A repaint boundary keeps its own layer
 * between paints, so a clean subtree can be placed again without repainting.
 */
#include "platform/toolkit/rendering/layer.h"

#include <cairo.h>

#include "platform/toolkit/rendering/object.h"

namespace toolkit {

const char* ClipName(Clip clip) {
  switch (clip) {
    case Clip::kNone:
      return "none";
    case Clip::kHardEdge:
      return "hardEdge";
    case Clip::kAntiAlias:
      return "antiAlias";
    case Clip::kAntiAliasWithSaveLayer:
      return "antiAliasWithSaveLayer";
  }
  return "?";
}

// Releases the surface reference handed over by PaintingContext::canvas().
PictureLayer::~PictureLayer() { cairo_surface_destroy(recording_); }

void PictureLayer::composite(cairo_t* cr) const {
  // Replaying the recording draws its commands again under `cr`'s transform,
  // so shapes and text stay sharp at any device pixel ratio.
  cairo_save(cr);
  cairo_set_source_surface(cr, recording_, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void ContainerLayer::compositeChildren(cairo_t* cr) const {
  // Append order is paint order: later children cover earlier ones.
  for (const auto& child : children_) child->composite(cr);
}

void OffsetLayer::composite(cairo_t* cr) const {
  cairo_save(cr);
  cairo_translate(cr, offset.dx, offset.dy);
  compositeChildren(cr);
  cairo_restore(cr);
}

void TransformLayer::composite(cairo_t* cr) const {
  cairo_save(cr);
  cairo_matrix_t m;
  // Cairo maps x to a*x + c*y + tx and y to b*x + d*y + ty. With a = d = 2, b = c = 0 and a
  // translation of (10, 20), the point (5, 5) lands on (20, 30).
  cairo_matrix_init(&m, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
  cairo_transform(cr, &m);
  compositeChildren(cr);
  cairo_restore(cr);
}

namespace {

void ApplyClip(cairo_t* cr, ClipLayer::Shape shape, const RRect& clip, const Path& path, Clip behavior) {
  // A path left over on the context would otherwise become part of the clip.
  cairo_new_path(cr);
  switch (shape) {
    case ClipLayer::Shape::kRect:
      cairo_rectangle(cr, clip.rect.left, clip.rect.top, clip.rect.width(), clip.rect.height());
      break;
    case ClipLayer::Shape::kRRect:
      Canvas::AddRRectPath(cr, clip);
      break;
    case ClipLayer::Shape::kOval:
      Canvas::AddOvalPath(cr, clip.rect);
      break;
    case ClipLayer::Shape::kPath:
      path.addToCairo(cr);
      break;
  }
  Canvas::ClipToPath(cr, behavior != Clip::kHardEdge);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

}  // namespace

void ClipLayer::composite(cairo_t* cr) const {
  if (behavior == Clip::kNone) {
    compositeChildren(cr);
    return;
  }
  bool saveLayer = behavior == Clip::kAntiAliasWithSaveLayer;
  // With a save layer the clipped content is gathered in a group first and
  // composited in one step.
  if (saveLayer) cairo_push_group(cr);
  cairo_save(cr);
  ApplyClip(cr, shape, clip, path, behavior);
  compositeChildren(cr);
  // Must come before the pop: pushing a group saves cairo's state, so a save made inside the group
  // has to be closed first.
  cairo_restore(cr);
  if (saveLayer) {
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }
}

void OpacityLayer::composite(cairo_t* cr) const {
  if (alpha <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, offset.dx, offset.dy);
  if (alpha >= 255) {
    compositeChildren(cr);
  } else {
    // Children are gathered at full strength and faded once as a whole. Fading them one by one
    // would let overlapping children show through each other. An alpha of 128 paints the group at
    // about 0.5.
    cairo_push_group(cr);
    compositeChildren(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
  cairo_restore(cr);
}

void EffectLayer::composite(cairo_t* cr) const {
  cairo_save(cr);
  if (bounds) {
    cairo_new_path(cr);
    cairo_rectangle(cr, bounds->left, bounds->top, bounds->width(), bounds->height());
    cairo_clip(cr);
  }
  Canvas canvas(cr);
  canvas.saveLayer(effects);
  compositeChildren(cr);
  // Ends the effect layer while the clip is still in force, so its result stays within `bounds`.
  canvas.restore();
  cairo_restore(cr);
}

void ShaderMaskLayer::composite(cairo_t* cr) const {
  cairo_save(cr);
  // The group keeps the blend mode away from what is already on the target: the shader blends with
  // the children alone, and the result is then painted over the rest. Popping the group also drops
  // the clip set inside it, so children outside the mask rectangle are still shown, unmasked.
  cairo_push_group(cr);
  compositeChildren(cr);
  // The shader only touches the mask rectangle, whatever the blend mode.
  cairo_new_path(cr);
  cairo_rectangle(cr, maskRect.left, maskRect.top, maskRect.width(), maskRect.height());
  cairo_clip(cr);
  cairo_pattern_t* pattern = CreateGradientPattern(shader.gradient, shader.bounds);
  cairo_set_source(cr, pattern);
  cairo_set_operator(cr, ToCairoOperator(blendMode));
  cairo_paint(cr);
  // The context took its own reference in cairo_set_source(), so this drops only ours.
  cairo_pattern_destroy(pattern);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  cairo_restore(cr);
}

PaintingContext::PaintingContext(ContainerLayer& container) : container_(&container) {}

PaintingContext::~PaintingContext() { stopRecordingIfNeeded(); }

Canvas& PaintingContext::canvas() {
  // The picture is appended as soon as it opens, which fixes its place among its siblings. It
  // takes over the reference from creating the surface, while cr_ holds another. A null extent
  // makes the recording unbounded.
  if (!cr_) {
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cr_ = cairo_create(recording);
    canvas_.emplace(cr_);
    container_->append(std::make_shared<PictureLayer>(recording));
  }
  return *canvas_;
}

void PaintingContext::stopRecordingIfNeeded() {
  if (!cr_) return;
  // The canvas wraps cr_, so it goes first. The recording lives on in its PictureLayer, and the
  // next canvas() call starts a new picture.
  canvas_.reset();
  cairo_destroy(cr_);
  cr_ = nullptr;
}

void PaintingContext::addLayer(std::shared_ptr<Layer> layer) {
  // Drawing after this must land above the new layer: drawing A, adding layer L and drawing B
  // gives picture A, L, picture B.
  stopRecordingIfNeeded();
  container_->append(std::move(layer));
}

void PaintingContext::paintChild(RenderObject& child, Offset offset) {
  if (child.isRepaintBoundary()) {
    stopRecordingIfNeeded();
    // A clean boundary reuses its layer as it is. Only the offset is refreshed, so moving such a
    // child does not repaint it.
    if (child.needsPaint() || !child.layer) RepaintCompositedChild(child);
    child.layer->offset = offset;
    container_->append(child.layer);
  } else {
    child.paintWithContext(*this, offset);
  }
}

void PaintingContext::RepaintCompositedChild(RenderObject& child) {
  if (!child.layer) child.layer = std::make_shared<OffsetLayer>();
  // The layer is emptied, not replaced, so a container that already holds it gets the new content.
  // The child paints at a zero offset because paintChild() puts its position on the layer.
  child.layer->removeAllChildren();
  PaintingContext context(*child.layer);
  child.paintWithContext(context, Offset());
  context.stopRecordingIfNeeded();
}

void PaintingContext::pushLayer(const std::shared_ptr<ContainerLayer>& layer, const Painter& painter,
                                Offset childOffset) {
  // Ends the current picture, so the painter's output goes into `layer` through a context of its
  // own and later drawing here starts a new picture.
  addLayer(layer);
  PaintingContext child(*layer);
  painter(child, childOffset);
  child.stopRecordingIfNeeded();
}

void PaintingContext::pushClip(bool needsCompositing, Offset offset, ClipLayer::Shape shape, const RRect& clip,
                               const Path* path, const Painter& painter, Clip behavior) {
  if (behavior == Clip::kNone) {
    painter(*this, offset);
    return;
  }
  RRect shifted = clip.shift(offset);
  Path shiftedPath = path ? path->shift(offset) : Path();
  // needsCompositing must be true if something below adds a layer. That would end this recording,
  // leaving `c` below dangling and the clip without effect on the new layer.
  if (needsCompositing) {
    pushLayer(std::make_shared<ClipLayer>(shape, shifted, behavior, shiftedPath), painter, offset);
    return;
  }
  Canvas& c = canvas();
  if (behavior == Clip::kAntiAliasWithSaveLayer) c.saveLayer(1.0);
  c.save();
  bool aa = behavior != Clip::kHardEdge;
  switch (shape) {
    case ClipLayer::Shape::kRect:
      c.clipRect(shifted.rect, aa);
      break;
    case ClipLayer::Shape::kRRect:
      c.clipRRect(shifted, aa);
      break;
    case ClipLayer::Shape::kOval:
      c.clipOval(shifted.rect, aa);
      break;
    case ClipLayer::Shape::kPath:
      c.clipPath(shiftedPath, aa);
      break;
  }
  // Without compositing nothing below adds a layer, so the picture (and
  // this canvas) stays the same while the painter runs.
  painter(*this, offset);
  // Undoes the clip first, then the save layer around it.
  c.restore();
  if (behavior == Clip::kAntiAliasWithSaveLayer) c.restore();
}

void PaintingContext::pushClipRect(bool needsCompositing, Offset offset, const Rect& clip, const Painter& painter,
                                   Clip behavior) {
  pushClip(needsCompositing, offset, ClipLayer::Shape::kRect, RRect::FromRectAndRadius(clip, Radius()), nullptr,
           painter, behavior);
}

void PaintingContext::pushClipRRect(bool needsCompositing, Offset offset, const RRect& clip,
                                    const Painter& painter, Clip behavior) {
  pushClip(needsCompositing, offset, ClipLayer::Shape::kRRect, clip, nullptr, painter, behavior);
}

void PaintingContext::pushClipOval(bool needsCompositing, Offset offset, const Rect& oval, const Painter& painter,
                                   Clip behavior) {
  pushClip(needsCompositing, offset, ClipLayer::Shape::kOval, RRect::FromRectAndRadius(oval, Radius()), nullptr,
           painter, behavior);
}

void PaintingContext::pushClipPath(bool needsCompositing, Offset offset, const Path& path, const Painter& painter,
                                   Clip behavior) {
  // The bounds only fill the RRect parameter; for kPath the clip is taken from the path.
  pushClip(needsCompositing, offset, ClipLayer::Shape::kPath, RRect::FromRectAndRadius(path.getBounds(), Radius()),
           &path, painter, behavior);
}

void PaintingContext::pushOpacity(Offset offset, int alpha, const Painter& painter) {
  // The layer carries the offset, so the painter starts from zero; passing it to both would move
  // the children twice.
  pushLayer(std::make_shared<OpacityLayer>(alpha, offset), painter, Offset());
}

void PaintingContext::pushTransform(bool needsCompositing, Offset offset, const Matrix& transform,
                                    const Painter& painter) {
  // Children paint in their own coordinates; the layer maps them to ours.
  Matrix effective = Matrix::Translation(offset.dx, offset.dy).multiply(transform);
  if (needsCompositing) {
    pushLayer(std::make_shared<TransformLayer>(effective), painter, Offset());
    return;
  }
  Canvas& c = canvas();
  c.save();
  c.transform(effective);
  painter(*this, Offset());
  c.restore();
}

}  // namespace toolkit
