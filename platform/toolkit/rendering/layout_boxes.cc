/*
 * Lays out, paints and hit-tests boxes that hold one child and either scale it, let it exceed
 * them, hold it to a ratio or have it built during layout. Layout fixes the sizes. The fitted box
 * then derives scale and placement afresh from those sizes whenever it paints, hit-tests or maps
 * coordinates, while the overflow box stores the child's offset during layout. The fitted and
 * aspect-ratio boxes share one clamping helper, which gives up the ratio only in its last step.
 * The setters here return early on an equal value and otherwise request only the pass that reads
 * the field.
 */
#include "platform/toolkit/rendering/layout_boxes.h"

#include <cmath>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

namespace {
// The cast is unchecked, so the child must already carry BoxParentData from its parent.
void PlaceChild(RenderBox& child, Offset offset) { static_cast<BoxParentData*>(child.parentData())->offset = offset; }
}  // namespace

namespace {
// Brings w × h into `c` one bound at a time, keeping w / h = aspect where it can.
Size ClampKeepingRatio(const BoxConstraints& c, double w, double h, double aspect) {
  // Maxima come before minima. With aspect 1 and limits of 80..100 by 0..50, 200 × 200 becomes 100
  // × 100, then 50 × 50; the minimum width raises it to 80 × 80, and the final constrain cuts it
  // to 80 × 50, losing the ratio because no size satisfies both.
  if (w > c.maxWidth) {
    w = c.maxWidth;
    h = w / aspect;
  }
  if (h > c.maxHeight) {
    h = c.maxHeight;
    w = h * aspect;
  }
  if (w < c.minWidth) {
    w = c.minWidth;
    h = w / aspect;
  }
  if (h < c.minHeight) {
    h = c.minHeight;
    w = h * aspect;
  }
  return c.constrain({w, h});
}
}  // namespace

Size ConstrainPreservingAspectRatio(const BoxConstraints& c, Size size) {
  if (c.isTight()) return c.smallest();
  // An empty size has no usable ratio, and a zero height would be a divisor below.
  if (size.isEmpty()) return c.constrain(size);
  return ClampKeepingRatio(c, size.width, size.height, size.width / size.height);
}

// ---------------------------------------------------------------- fitted box

void RenderFittedBox::setFit(BoxFit fit) {
  if (fit == fit_) return;
  fit_ = fit;
  // A repaint is enough: the box's size depends on the constraints and the child's size, and the
  // fit is read only when the transform is computed.
  markNeedsPaint();
}

void RenderFittedBox::setAlignment(Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  markNeedsPaint();
}

void RenderFittedBox::setClipBehavior(Clip clip) {
  if (clip == clip_) return;
  clip_ = clip;
  markNeedsPaint();
}

void RenderFittedBox::performLayout() {
  if (!child()) {
    setSize(constraints().smallest());
    return;
  }
  child()->layout(BoxConstraints{}, true);
  Size childSize = child()->size();
  if (!std::isfinite(childSize.width) || !std::isfinite(childSize.height)) {
    // Nothing can be fitted into a finite box: show nothing rather than
    // scale by a factor that is not a number.
    setSize(constraints().smallest());
    return;
  }
  setSize(ConstrainPreservingAspectRatio(constraints(), childSize));
}

// The common gate for painting, hit testing and transforms. The finite check matters because a
// child of infinite size still leaves this box with its smallest size, which need not be empty.
bool RenderFittedBox::showsChild() const {
  if (!child() || size().isEmpty()) return false;
  Size c = child()->size();
  return !c.isEmpty() && std::isfinite(c.width) && std::isfinite(c.height);
}

Matrix RenderFittedBox::childTransform() const {
  if (!showsChild()) return Matrix::Identity();
  Size childSize = child()->size();
  // Example: a 200 × 100 child contained and centred in a 100 × 100 box has the whole child as
  // source and 100 × 50 as destination. Both scales are 0.5 and the destination starts at (0, 25),
  // so the child's corner (200, 100) lands on (100, 75).
  FittedSizes sizes = ApplyBoxFit(fit_, childSize, size());
  if (sizes.source.isEmpty()) return Matrix::Identity();
  double sx = sizes.destination.width / sizes.source.width;
  double sy = sizes.destination.height / sizes.source.height;
  Offset source = alignment_.inscribe(sizes.source, childSize);
  Offset destination = alignment_.inscribe(sizes.destination, size());
  // Read from right to left: the source's corner moves to the origin, is scaled there, then moves
  // to the destination. Scaling before the first shift would scale about the wrong point.
  return Matrix::Translation(destination.dx, destination.dy)
      .multiply(Matrix::Scale(sx, sy))
      .multiply(Matrix::Translation(-source.dx, -source.dy));
}

bool RenderFittedBox::overflows() const {
  if (!showsChild()) return false;
  FittedSizes sizes = ApplyBoxFit(fit_, child()->size(), size());
  // A source smaller than the child counts as overflow because paint draws the whole child, not
  // just its source part. Covering a 100 × 100 box with a 200 × 100 child uses a source 100 wide,
  // so 100 units of width stick out.
  return sizes.source.width < child()->size().width || sizes.source.height < child()->size().height ||
         sizes.destination.width > size().width || sizes.destination.height > size().height;
}

void RenderFittedBox::paint(PaintingContext& context, Offset offset) {
  if (!showsChild()) return;
  RenderBox* c = child();
  Matrix m = childTransform();
  // Shared by both branches below, so a clip is applied outside the transform and stays in this
  // box's coordinates.
  auto paintTransformed = [this, c, m](PaintingContext& ctx, Offset o) {
    ctx.pushTransform(needsCompositing(), o, m, [c](PaintingContext& inner, Offset io) { inner.paintChild(*c, io); });
  };
  if (clip_ != Clip::kNone && overflows()) {
    context.pushClipRect(needsCompositing(), offset, paintBounds(), paintTransformed, clip_);
  } else {
    paintTransformed(context, offset);
  }
}

bool RenderFittedBox::hitTest(BoxHitTestResult& result, Offset position) {
  if (!showsChild()) return false;
  // Parts cut off by the clip cannot be hit, whereas an overflowing child that is not clipped can
  // be hit outside the box.
  if (clip_ != Clip::kNone && overflows() && !size().contains(position)) return false;
  RenderBox* c = child();
  bool hit = result.addWithPaintTransform(childTransform(), position,
                                          [c](BoxHitTestResult& r, Offset p) { return c->hitTest(r, p); });
  // Added after the child's own test, and only if that succeeded: empty areas around the child do
  // not count as a hit on this box.
  if (hit) result.add(shared_from_this());
  return hit;
}

std::optional<Rect> RenderFittedBox::describeApproximatePaintClip(const RenderObject&) const {
  // An empty rectangle says that nothing of the child shows; nullopt says that no clip applies.
  if (!showsChild()) return Rect{};
  if (clip_ != Clip::kNone && overflows()) return paintBounds();
  return std::nullopt;
}

void RenderFittedBox::applyPaintTransform(const RenderObject&, Matrix& transform) const {
  transform = transform.multiply(childTransform());
}

// ---------------------------------------------------------------- overflow box

void RenderConstrainedOverflowBox::setLimits(OverflowConstraints limits) {
  if (limits == limits_) return;
  limits_ = limits;
  markNeedsLayout();
}

void RenderConstrainedOverflowBox::setAlignment(Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  // Unlike in the fitted box, the alignment is used up in performLayout, which stores the offset,
  // so a repaint alone would keep the old position.
  markNeedsLayout();
}

void RenderConstrainedOverflowBox::performLayout() {
  // The box's own size comes from performResize and must be set before this runs; the child never
  // influences it.
  if (!child()) return;
  const BoxConstraints& c = constraints();
  // Example: limits with a minimum width of 150 under a parent allowing 0..100 give 150..150 after
  // the adjustment below. A centred child then starts at -25 in a box 100 wide.
  BoxConstraints inner{limits_.minWidth.value_or(c.minWidth), limits_.maxWidth.value_or(c.maxWidth),
                       limits_.minHeight.value_or(c.minHeight), limits_.maxHeight.value_or(c.maxHeight)};
  // A minimum above the maximum counts as both.
  inner.maxWidth = std::max(inner.maxWidth, inner.minWidth);
  inner.maxHeight = std::max(inner.maxHeight, inner.minHeight);
  child()->layout(inner, true);
  PlaceChild(*child(), alignment_.inscribe(child()->size(), size()));
}

void RenderConstrainedOverflowBox::paint(PaintingContext& context, Offset offset) {
  if (child()) context.paintChild(*child(), child()->offsetInParent() + offset);
}

bool RenderConstrainedOverflowBox::hitTestChildren(BoxHitTestResult& result, Offset position) {
  if (!child()) return false;
  RenderBox* c = child();
  return result.addWithPaintOffset(c->offsetInParent(), position,
                                   [c](BoxHitTestResult& r, Offset p) { return c->hitTest(r, p); });
}

// ---------------------------------------------------------------- aspect ratio

double RenderAspectRatio::CheckedAspectRatio(double ratio) {
  // NaN compares false with 0, so the second test alone would let it through.
  if (!std::isfinite(ratio) || ratio <= 0) {
    throw ArgumentError("The aspect ratio must be finite and above 0", "aspectRatio", FormatDouble(ratio));
  }
  return ratio;
}

RenderAspectRatio::RenderAspectRatio(double aspectRatio, std::shared_ptr<RenderBox> child)
    : RenderProxyBox(std::move(child)), aspectRatio_(CheckedAspectRatio(aspectRatio)) {}

void RenderAspectRatio::setAspectRatio(double aspectRatio) {
  // Checked before anything is stored, so a rejected value leaves the old ratio in force.
  aspectRatio = CheckedAspectRatio(aspectRatio);
  if (aspectRatio == aspectRatio_) return;
  aspectRatio_ = aspectRatio;
  markNeedsLayout();
}

Size RenderAspectRatio::sizeFor(const BoxConstraints& c) const {
  if (c.isTight()) return c.smallest();
  // With no finite maximum there is nothing to grow to, and the steps below would work with
  // infinity.
  if (!c.hasBoundedWidth() && !c.hasBoundedHeight()) return c.smallest();
  double w = c.maxWidth, h;
  // A bounded width leads, and height leads otherwise. For ratio 2 within 100 × 30, the start is
  // 100 × 50, which the clamp reduces to 60 × 30.
  if (std::isfinite(w)) {
    h = w / aspectRatio_;
  } else {
    h = c.maxHeight;
    w = h * aspectRatio_;
  }
  return ClampKeepingRatio(c, w, h, aspectRatio_);
}

void RenderAspectRatio::performLayout() {
  setSize(sizeFor(constraints()));
  if (child()) child()->layout(BoxConstraints::Tight(size()), true);
}

double RenderAspectRatio::computeMinIntrinsicWidth(double height) {
  // A finite extent settles the answer through the ratio without asking the child; height 50 at
  // ratio 2 gives width 100. The other three intrinsics follow the same pattern.
  if (std::isfinite(height)) return height * aspectRatio_;
  return child() ? child()->getMinIntrinsicWidth(height) : 0;
}
double RenderAspectRatio::computeMaxIntrinsicWidth(double height) {
  if (std::isfinite(height)) return height * aspectRatio_;
  return child() ? child()->getMaxIntrinsicWidth(height) : 0;
}
double RenderAspectRatio::computeMinIntrinsicHeight(double width) {
  if (std::isfinite(width)) return width / aspectRatio_;
  return child() ? child()->getMinIntrinsicHeight(width) : 0;
}
double RenderAspectRatio::computeMaxIntrinsicHeight(double width) {
  if (std::isfinite(width)) return width / aspectRatio_;
  return child() ? child()->getMaxIntrinsicHeight(width) : 0;
}

// ---------------------------------------------------------------- layout builder

void RenderLayoutBuilder::markNeedsRebuild() {
  needsRebuild_ = true;
  markNeedsLayout();
}

void RenderLayoutBuilder::performLayout() {
  if (callback_ && (needsRebuild_ || !lastBuilt_ || !(*lastBuilt_ == constraints()))) {
    // Both are recorded before the call, so a rebuild requested from inside the callback is not
    // wiped out afterwards.
    needsRebuild_ = false;
    lastBuilt_ = constraints();
    callback_(constraints());
  }
  // The child is looked up only now because the callback may have just set or replaced it.
  if (child()) {
    child()->layout(constraints(), true);
    setSize(constraints().constrain(child()->size()));
  } else {
    setSize(constraints().smallest());
  }
}

}  // namespace toolkit
