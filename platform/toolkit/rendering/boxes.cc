/*
 * Lays out, paints and hit-tests boxes that wrap a child, and a paragraph of text. Setters return
 * early on an unchanged value and otherwise mark the stage the value affects: layout for size or
 * placement, paint for looks. Layout stores a child's offset in its parent data; paint and hit
 * tests of the shifted boxes read it back, so layout has to come first. Clips, partial opacity and
 * transforms hand the child's painting to the context as a callback. The paragraph shares one
 * lazily made text layout between measuring, painting and pointer handling, and drops it when its
 * text or options change.
 */
#include "platform/toolkit/rendering/boxes.h"

#include <cmath>

#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/painting/prepared_text.h"

namespace toolkit {

// ---------------------------------------------------------------- constrained

void RenderConstrainedBox::setAdditionalConstraints(const BoxConstraints& c) {
  if (c == additional_) return;
  additional_ = c;
  markNeedsLayout();
}

void RenderConstrainedBox::performLayout() {
  // The box's own limits are fitted into the parent's, so the parent wins: under a parent maximum
  // of 100, an additional fixed width of 150 gives 100. That is why the child's size can be taken
  // over unchanged below.
  BoxConstraints c = additional_.enforce(constraints());
  if (child()) {
    child()->layout(c, true);
    setSize(child()->size());
  } else {
    // With no child the box shrinks to the least size the combined limits allow, so a fixed 40 by
    // 20 still takes up its space.
    setSize(c.constrain(Size::Zero()));
  }
}

double RenderConstrainedBox::computeMinIntrinsicWidth(double h) {
  // A fixed finite width is the answer whatever the child holds, so the child is not measured.
  // Otherwise the child's own width, or 0 without one, is clamped into the additional limits. The
  // other three intrinsic sizes work the same way.
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  return additional_.constrainWidth(child() ? child()->getMinIntrinsicWidth(h) : 0);
}
double RenderConstrainedBox::computeMaxIntrinsicWidth(double h) {
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  return additional_.constrainWidth(child() ? child()->getMaxIntrinsicWidth(h) : 0);
}
double RenderConstrainedBox::computeMinIntrinsicHeight(double w) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  return additional_.constrainHeight(child() ? child()->getMinIntrinsicHeight(w) : 0);
}
double RenderConstrainedBox::computeMaxIntrinsicHeight(double w) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  return additional_.constrainHeight(child() ? child()->getMaxIntrinsicHeight(w) : 0);
}

void RenderConstrainedBox::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  properties.push_back("additionalConstraints: " + additional_.toString());
}

// ---------------------------------------------------------------- shifted

void RenderShiftedBox::paint(PaintingContext& context, Offset offset) {
  // The stored offset is relative to this box and `offset` is this box's place on the canvas, so
  // their sum is the child's place on the canvas.
  if (child()) context.paintChild(*child(), child()->offsetInParent() + offset);
}

bool RenderShiftedBox::hitTestChildren(BoxHitTestResult& result, Offset position) {
  if (!child()) return false;
  RenderBox* c = child();
  // The child tests in its own coordinates: with the child at (10, 5), a position of (12, 9)
  // reaches it as (2, 4).
  return result.addWithPaintOffset(c->offsetInParent(), position,
                                   [c](BoxHitTestResult& r, Offset p) { return c->hitTest(r, p); });
}

namespace {
// The cast is unchecked, so the child must already be attached to a parent that gives it
// BoxParentData. Nothing is marked dirty here; the callers are in performLayout, ahead of
// painting.
void PlaceChild(RenderBox& child, Offset offset) { static_cast<BoxParentData*>(child.parentData())->offset = offset; }
}  // namespace

void RenderPadding::setPadding(EdgeInsets padding) {
  if (padding == padding_) return;
  padding_ = padding;
  markNeedsLayout();
}

void RenderPadding::performLayout() {
  const BoxConstraints& c = constraints();
  if (!child()) {
    // An empty padding box is as large as its insets, within the parent's limits.
    setSize(c.constrain({padding_.horizontal(), padding_.vertical()}));
    return;
  }
  // The child gets what the insets leave, and the insets are added back for the box's own size.
  // With 8 on each side and a maximum width of 100, the child may take 84; if it takes 50, the box
  // is 66 wide.
  child()->layout(c.deflate(padding_), true);
  PlaceChild(*child(), padding_.topLeft());
  setSize(c.constrain({child()->size().width + padding_.horizontal(), child()->size().height + padding_.vertical()}));
}

double RenderPadding::computeMinIntrinsicWidth(double h) {
  // The insets use up part of the given height before the child sees it. The floor at 0 keeps the
  // child from being asked about a negative extent: a height of 15 with 20 of vertical padding
  // asks about 0. The other three do likewise on their own axes.
  return padding_.horizontal() + (child() ? child()->getMinIntrinsicWidth(std::max(0.0, h - padding_.vertical())) : 0);
}
double RenderPadding::computeMaxIntrinsicWidth(double h) {
  return padding_.horizontal() + (child() ? child()->getMaxIntrinsicWidth(std::max(0.0, h - padding_.vertical())) : 0);
}
double RenderPadding::computeMinIntrinsicHeight(double w) {
  return padding_.vertical() + (child() ? child()->getMinIntrinsicHeight(std::max(0.0, w - padding_.horizontal())) : 0);
}
double RenderPadding::computeMaxIntrinsicHeight(double w) {
  return padding_.vertical() + (child() ? child()->getMaxIntrinsicHeight(std::max(0.0, w - padding_.horizontal())) : 0);
}

void RenderPadding::debugDescribe(std::vector<std::string>& properties) const {
  RenderShiftedBox::debugDescribe(properties);
  properties.push_back("padding: " + padding_.toString());
}

void RenderPositionedBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsLayout();
}
void RenderPositionedBox::setWidthFactor(std::optional<double> f) {
  if (f == widthFactor_) return;
  widthFactor_ = f;
  markNeedsLayout();
}
void RenderPositionedBox::setHeightFactor(std::optional<double> f) {
  if (f == heightFactor_) return;
  heightFactor_ = f;
  markNeedsLayout();
}

void RenderPositionedBox::performLayout() {
  const BoxConstraints& c = constraints();
  // An axis shrinks to the child when a factor is set, even a factor of 0, or when the parent sets
  // no limit, since filling an unlimited axis would give an infinite size.
  bool shrinkWidth = widthFactor_ || !c.hasBoundedWidth();
  bool shrinkHeight = heightFactor_ || !c.hasBoundedHeight();
  if (!child()) {
    // Infinity stands for "as large as allowed": constrain() cuts it down to the parent's maximum,
    // which is finite on an axis that does not shrink.
    setSize(c.constrain({shrinkWidth ? 0 : kInfinity, shrinkHeight ? 0 : kInfinity}));
    return;
  }
  // Loosened limits let the child be smaller than this box, which leaves room to align it.
  child()->layout(c.loosen(), true);
  Size cs = child()->size();
  // In a 300 by 200 space, a 100 by 50 child without factors gives a 300 by 200 box, and centring
  // puts the child at (100, 75). A width factor of 2 makes the box 200 wide and the child's left
  // 50.
  setSize(c.constrain({shrinkWidth ? cs.width * widthFactor_.value_or(1) : kInfinity,
                       shrinkHeight ? cs.height * heightFactor_.value_or(1) : kInfinity}));
  // This has to follow setSize(), because the alignment is worked out against the box's final
  // size.
  PlaceChild(*child(), alignment_.inscribe(cs, size()));
}

double RenderPositionedBox::computeMinIntrinsicWidth(double h) {
  // The factor scales the answer as it scales the size in performLayout(); without a factor the
  // child's own value passes through.
  return child() ? child()->getMinIntrinsicWidth(h) * widthFactor_.value_or(1) : 0;
}
double RenderPositionedBox::computeMaxIntrinsicWidth(double h) {
  return child() ? child()->getMaxIntrinsicWidth(h) * widthFactor_.value_or(1) : 0;
}
double RenderPositionedBox::computeMinIntrinsicHeight(double w) {
  return child() ? child()->getMinIntrinsicHeight(w) * heightFactor_.value_or(1) : 0;
}
double RenderPositionedBox::computeMaxIntrinsicHeight(double w) {
  return child() ? child()->getMaxIntrinsicHeight(w) * heightFactor_.value_or(1) : 0;
}

void RenderPositionedBox::debugDescribe(std::vector<std::string>& properties) const {
  RenderShiftedBox::debugDescribe(properties);
  properties.push_back("alignment: " + alignment_.toString());
}

// ---------------------------------------------------------------- decoration

void RenderDecoratedBox::setDecoration(BoxDecoration decoration) {
  if (decoration == decoration_) return;
  decoration_ = std::move(decoration);
  // A decoration does not enter into this box's layout, so a repaint is enough.
  markNeedsPaint();
}

void RenderDecoratedBox::setPosition(DecorationPosition position) {
  if (position == position_) return;
  position_ = position;
  markNeedsPaint();
}

void RenderDecoratedBox::paint(PaintingContext& context, Offset offset) {
  Rect rect = Rect::FromOffsetSize(offset, size());
  // The order of drawing decides what covers what: a background goes down before the child, a
  // foreground after it. Exactly one of the two tests holds.
  if (position_ == DecorationPosition::kBackground) decoration_.paint(context.canvas(), rect);
  RenderProxyBox::paint(context, offset);
  if (position_ == DecorationPosition::kForeground) decoration_.paint(context.canvas(), rect);
}

void RenderDecoratedBox::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  if (decoration_.color) properties.push_back("color: " + decoration_.color->toString());
  if (decoration_.borderRadius) properties.push_back("borderRadius: " + decoration_.borderRadius->toString());
  if (decoration_.border) properties.push_back("border");
  if (!decoration_.boxShadow.empty()) properties.push_back("shadows: " + std::to_string(decoration_.boxShadow.size()));
}

// ---------------------------------------------------------------- clips

void RenderClipRect::setClipBehavior(Clip behavior) {
  if (behavior == behavior_) return;
  behavior_ = behavior;
  markNeedsPaint();
}

void RenderClipRect::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  RenderBox* c = child();
  // The bounds are in the box's own coordinates and the offset goes separately. The callback must
  // paint with the context and offset it is handed, not the outer ones, as the clip may be set up
  // on another context. It holds a plain pointer to the child, so the child has to outlive the
  // call.
  context.pushClipRect(needsCompositing(), offset, paintBounds(),
                       [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); }, behavior_);
}

bool RenderClipRect::hitTest(BoxHitTestResult& result, Offset position) {
  // What is clipped away cannot be hit. With Clip::kNone the child shows outside the box too, so
  // this test is skipped and the base class decides.
  if (behavior_ != Clip::kNone && !size().contains(position)) return false;
  return RenderProxyBox::hitTest(result, position);
}

void RenderClipRect::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  properties.push_back(std::string("clipBehavior: ") + ClipName(behavior_));
}

void RenderClipRRect::setBorderRadius(BorderRadius radius) {
  if (radius == radius_) return;
  radius_ = radius;
  markNeedsPaint();
}

void RenderClipRRect::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  RenderBox* c = child();
  context.pushClipRRect(needsCompositing(), offset, radius_.toRRect(paintBounds()),
                        [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); }, behavior_);
}

bool RenderClipRRect::hitTest(BoxHitTestResult& result, Offset position) {
  // The cut corners do not count as part of the box. With a radius of 10, the point (1, 1) lies 9
  // and 9 from the corner's centre; 81 + 81 is more than 100, so it misses.
  if (behavior_ != Clip::kNone && !radius_.toRRect(paintBounds()).contains(position)) return false;
  return RenderProxyBox::hitTest(result, position);
}

void RenderClipOval::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  RenderBox* c = child();
  context.pushClipOval(needsCompositing(), offset, paintBounds(),
                       [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); }, behavior_);
}

bool RenderClipOval::hitTest(BoxHitTestResult& result, Offset position) {
  if (behavior_ != Clip::kNone) {
    Offset c = size().center();
    // Distances are scaled by the half-axes, turning the ellipse into a unit circle. In a 200 by
    // 100 box, (190, 50) gives 0.9 and 0, a hit; (190, 90) gives 0.81 + 0.64 = 1.45, a miss.
    double nx = (position.dx - c.dx) / (size().width / 2);
    double ny = (position.dy - c.dy) / (size().height / 2);
    // Written as a negated "inside" test so that NaN is a miss as well: in a box of zero width,
    // the centre gives 0 / 0, and every comparison with NaN is false.
    if (!(nx * nx + ny * ny <= 1.0)) return false;
  }
  return RenderProxyBox::hitTest(result, position);
}

// ---------------------------------------------------------------- opacity

int RenderOpacity::alpha() const { return int(std::lround(std::clamp(opacity_, 0.0, 1.0) * 255)); }

void RenderOpacity::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  // Has to be read before opacity_ is overwritten, as alpha() works from the field.
  int before = alpha();
  opacity_ = opacity;
  int after = alpha();
  // Partial opacity composites through a layer; a change in or out of that
  // range changes the compositing bit of everything above.
  bool layeredBefore = before != 0 && before != 255;
  bool layeredAfter = after != 0 && after != 255;
  // Going from 1.0 to 0.5 crosses into the layered range and updates the bits; going from 0.5 to
  // 0.6 stays inside it and just repaints.
  if (layeredBefore != layeredAfter) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderOpacity::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  int a = alpha();
  // The child is skipped in painting alone: it keeps its layout, and this class does not override
  // hit testing.
  if (a == 0) return;
  // Full opacity needs no blending, so the child is painted without a layer. This must agree with
  // alwaysNeedsCompositing(), which excludes the same two values.
  if (a == 255) {
    context.paintChild(*child(), offset);
    return;
  }
  RenderBox* c = child();
  context.pushOpacity(offset, a, [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); });
}

void RenderOpacity::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  properties.push_back("opacity: " + FormatDouble(opacity_));
}

// ---------------------------------------------------------------- offstage

void RenderOffstage::setOffstage(bool offstage) {
  if (offstage == offstage_) return;
  offstage_ = offstage;
  // The box's size depends on the flag, and a child that was offstage may have no current layout,
  // so coming back needs a layout and not just a repaint.
  markNeedsLayout();
}

void RenderOffstage::performLayout() {
  if (offstage_) {
    // The child is left as it was, possibly not laid out at all. Painting and hit testing
    // therefore check the flag before they reach it.
    setSize(constraints().smallest());
    return;
  }
  RenderProxyBox::performLayout();
}

void RenderOffstage::paint(PaintingContext& context, Offset offset) {
  if (!offstage_) RenderProxyBox::paint(context, offset);
}

bool RenderOffstage::hitTest(BoxHitTestResult& result, Offset position) {
  return !offstage_ && RenderProxyBox::hitTest(result, position);
}

// The intrinsic sizes are 0 while offstage, so a parent that measures first reserves no room for
// the hidden child.
double RenderOffstage::computeMinIntrinsicWidth(double h) { return offstage_ ? 0 : RenderProxyBox::computeMinIntrinsicWidth(h); }
double RenderOffstage::computeMaxIntrinsicWidth(double h) { return offstage_ ? 0 : RenderProxyBox::computeMaxIntrinsicWidth(h); }
double RenderOffstage::computeMinIntrinsicHeight(double w) { return offstage_ ? 0 : RenderProxyBox::computeMinIntrinsicHeight(w); }
double RenderOffstage::computeMaxIntrinsicHeight(double w) { return offstage_ ? 0 : RenderProxyBox::computeMaxIntrinsicHeight(w); }

void RenderOffstage::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  properties.push_back(offstage_ ? "offstage" : "onstage");
}

bool RenderIgnorePointer::hitTest(BoxHitTestResult& result, Offset position) {
  // Returning false adds neither this box nor the child to the result, so the search can go on to
  // whatever lies behind. The flag is read at each hit test, which is why changing it needs no
  // layout or paint.
  return !ignoring_ && RenderProxyBox::hitTest(result, position);
}

void RenderIgnorePointer::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  if (ignoring_) properties.push_back("ignoring");
}

// ---------------------------------------------------------------- transform

void RenderTransform::setTransform(const Matrix& transform) {
  if (transform == transform_) return;
  transform_ = transform;
  // The transform acts on painting and hit testing; the layout size does not depend on it. The
  // same holds for the origin and the alignment.
  markNeedsPaint();
}
void RenderTransform::setOrigin(Offset origin) {
  if (origin == origin_) return;
  origin_ = origin;
  markNeedsPaint();
}
void RenderTransform::setAlignment(std::optional<Alignment> alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  markNeedsPaint();
}

Matrix RenderTransform::effectiveTransform() const {
  Offset pivot = origin_;
  // The origin and the alignment point add up. The alignment point depends on the box's size, so
  // with an alignment this is meaningful after layout.
  if (alignment_) pivot += alignment_->alongSize(size());
  if (pivot == Offset()) return transform_;
  // Read from right to left: move the pivot to zero, transform, move it back. For a 100 by 40 box
  // scaled by 2 about its centre (50, 20), the corner (0, 0) goes to (-50, -20), then (-100, -40),
  // then (-50, -20).
  return Matrix::Translation(pivot.dx, pivot.dy).multiply(transform_).multiply(Matrix::Translation(-pivot.dx, -pivot.dy));
}

void RenderTransform::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  Matrix m = effectiveTransform();
  if (m.determinant() == 0) return;  // collapsed to a line or a point: nothing visible
  RenderBox* c = child();
  context.pushTransform(needsCompositing(), offset, m, [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o); });
}

bool RenderTransform::hitTest(BoxHitTestResult& result, Offset position) {
  // With transformed hit tests off, the child is hit where it would be without the transform,
  // although it is painted under it.
  if (!transformHitTests_) return RenderProxyBox::hitTest(result, position);
  if (!child()) return false;
  RenderBox* c = child();
  // The child may be moved outside this box, so the box's own bounds do not limit hits.
  bool hit = result.addWithPaintTransform(effectiveTransform(), position,
                                          [c](BoxHitTestResult& r, Offset p) { return c->hitTest(r, p); });
  // The box joins after the child, so entries run from the deepest outwards, and only when the
  // child was hit. shared_from_this() requires that a shared_ptr owns the box.
  if (hit) result.add(shared_from_this());
  return hit;
}

void RenderTransform::applyPaintTransform(const RenderObject&, Matrix& transform) const {
  // Multiplying on the right applies this box's transform to a child's point first and the
  // accumulated one after it. The child argument is unused, as there is just one child.
  transform = transform.multiply(effectiveTransform());
}

void RenderTransform::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  properties.push_back("transform: " + effectiveTransform().toString());
}

// ---------------------------------------------------------------- listener

void RenderPointerListener::performLayout() {
  if (child()) {
    RenderProxyBox::performLayout();
  } else {
    setSize(constraints().biggest());
  }
}

void RenderPointerListener::handleEvent(const PointerEvent& event, const HitTestEntry&) {
  // Stays null for an event kind not listed below, which is then ignored. A pointer is used so
  // that the std::function is not copied.
  const Handler* handler = nullptr;
  switch (event.kind) {
    case PointerEventKind::kDown:
      handler = &onPointerDown;
      break;
    case PointerEventKind::kMove:
      handler = &onPointerMove;
      break;
    case PointerEventKind::kUp:
      handler = &onPointerUp;
      break;
    case PointerEventKind::kCancel:
      handler = &onPointerCancel;
      break;
  }
  // The second test is for a callback nobody set: calling an empty std::function throws.
  if (handler && *handler) (*handler)(event);
}

// ---------------------------------------------------------------- paragraph

RenderParagraph::RenderParagraph(std::string text, TextStyle style, TextAlign align, std::optional<int> maxLines,
                                 TextOverflow overflow, bool softWrap)
    : text_(std::move(text)), style_(std::move(style)), softWrap_(softWrap) {
  // Built from the members, because the parameters have already been moved from.
  span_ = TextSpan::Make({.text = text_, .style = style_});
  options_.align = align;
  options_.maxLines = maxLines;
  options_.overflow = overflow;
}

RenderParagraph::RenderParagraph(InlineSpanRef span, TextLayoutOptions options, bool softWrap)
    : options_(std::move(options)), softWrap_(softWrap) {
  // Here span_ is still null, so setSpan() stores the span and fills text_ and style_ from it.
  setSpan(std::move(span));
}

TextLayout& RenderParagraph::textLayout() {
  // Measuring, layout and painting come through here, so whichever runs first makes the object. It
  // still has to be laid out before its size or placeholder boxes mean anything; performLayout()
  // does that.
  if (!layout_) {
    // A layout of this span made ahead (to choose the span) serves as it is.
    layout_ = PreparedLayout::take(span_, options_);
    if (!layout_) layout_ = std::make_unique<TextLayout>(span_, options_);
  }
  return *layout_;
}

void RenderParagraph::changed() {
  // A new text layout is made and laid out at the next layout.
  layout_.reset();
  markNeedsLayout();
}

void RenderParagraph::setText(std::string text) {
  // Equal text is not enough to stop here: a tree of differently styled spans can have the same
  // plain text, and it still has to be replaced by one plain span.
  if (text == text_ && span_->asTextSpan() && span_->asTextSpan()->children().empty()) return;
  text_ = std::move(text);
  span_ = TextSpan::Make({.text = text_, .style = style_});
  changed();
}
void RenderParagraph::setStyle(TextStyle style) {
  if (style == style_) return;
  style_ = std::move(style);
  span_ = TextSpan::Make({.text = text_, .style = style_});
  changed();
}
void RenderParagraph::setSpan(InlineSpanRef span) {
  // Null becomes an empty text, so that span_ can be dereferenced without a check elsewhere.
  if (!span) span = TextSpan::Make({});
  if (span == span_) return;
  // span_ is null during construction, hence the first test.
  if (span_ && span_->equals(*span)) {
    span_ = std::move(span);  // the same text: the layout stays
    return;
  }
  span_ = std::move(span);
  // The plain text and root style are kept in step with the span, since setText() and setStyle()
  // rebuild the span from these two fields.
  text_ = span_->toPlainText();
  style_ = span_->style();
  changed();
}
void RenderParagraph::setOptions(TextLayoutOptions options) {
  if (options == options_) return;
  options_ = std::move(options);
  changed();
}
void RenderParagraph::setTextAlign(TextAlign align) {
  // Changes one field in a copy and leaves the comparison and the reset to setOptions(). The next
  // two setters do the same.
  TextLayoutOptions o = options_;
  o.align = align;
  setOptions(std::move(o));
}
void RenderParagraph::setMaxLines(std::optional<int> maxLines) {
  TextLayoutOptions o = options_;
  o.maxLines = maxLines;
  setOptions(std::move(o));
}
void RenderParagraph::setOverflow(TextOverflow overflow) {
  TextLayoutOptions o = options_;
  o.overflow = overflow;
  setOptions(std::move(o));
}
void RenderParagraph::setSoftWrap(bool softWrap) {
  if (softWrap == softWrap_) return;
  softWrap_ = softWrap;
  changed();
}

std::vector<PlaceholderDimensions> RenderParagraph::placeholderIntrinsics() {
  // Intrinsic sizes never lay children out: each takes its natural size.
  std::vector<PlaceholderDimensions> dimensions;
  for (RenderBox* child : children()) {
    double w = child->getMaxIntrinsicWidth(kInfinity);
    double h = child->getMaxIntrinsicHeight(w);
    // The second value is the baseline, measured from the top: the child's full height, so it
    // stands on the text's baseline.
    dimensions.push_back({{w, h}, h});
  }
  return dimensions;
}

std::vector<PlaceholderDimensions> RenderParagraph::layoutPlaceholders(double maxWidth) {
  std::vector<PlaceholderDimensions> dimensions;
  for (RenderBox* child : children()) {
    // No minimum and no height limit: the child picks its size, up to the paragraph's width.
    child->layout(BoxConstraints{0, maxWidth, 0, kInfinity}, true);
    double baseline = child->size().height;
    // A nested paragraph lines up by its first line of text; other children stand on their bottom
    // edge. Only a direct child is recognised, so a paragraph inside a padding counts by its full
    // height.
    if (auto* text = dynamic_cast<RenderParagraph*>(child)) baseline = text->firstBaseline();
    dimensions.push_back({child->size(), baseline});
  }
  return dimensions;
}

void RenderParagraph::performLayout() {
  const BoxConstraints& c = constraints();
  // An ellipsis needs a width at which to cut, so the limit applies even with soft wrap off.
  // Otherwise unwrapped text is laid out at unlimited width: a 240 wide line under a maximum of
  // 100 stays one line, the box becomes 100 wide, and paint() deals with the rest.
  bool wrap = softWrap_ || options_.overflow == TextOverflow::kEllipsis;
  TextLayout& tl = textLayout();
  // The children's sizes must be known before the text is laid out, because the text leaves room
  // for them. Their positions can be read only afterwards.
  tl.setPlaceholderDimensions(layoutPlaceholders(c.maxWidth));
  tl.layout(c.minWidth, wrap ? c.maxWidth : kInfinity);
  setSize(c.constrain(tl.size()));
  std::vector<Rect> boxes = tl.placeholderBoxes();
  size_t i = 0;
  for (RenderBox* child : children()) {
    auto& data = static_cast<BoxParentData&>(*child->parentData());
    // Boxes and children are matched by index, so both must follow text order. A child past the
    // last box gets a zero offset, which also keeps the index within the vector.
    data.offset = i < boxes.size() ? boxes[i].topLeft() : Offset{};
    ++i;
  }
}

void RenderParagraph::paintFade(Canvas& canvas, Offset offset) {
  TextLayout& tl = textLayout();
  // Laid out in the paragraph's style just to measure: its width sets the length of a sideways
  // fade, its height that of a downward one.
  TextLayout ellipsis(kEllipsis, style_);
  ellipsis.layout(0, kInfinity);
  Rect box = Rect::FromOffsetSize(offset, size());
  bool oneLine = options_.maxLines == 1 || !softWrap_;
  // Only the alpha of these colours matters to destination-in: white keeps the text, transparent
  // removes it. The default direction serves left-to-right text; the other cases set their own.
  LinearGradient gradient{.colors = {Color::White(), Color::Transparent()}};
  Rect fade;
  if (oneLine) {
    // The end of the line fades over the width of an ellipsis.
    double w = std::min(ellipsis.size().width, box.width());
    if (options_.direction == TextDirection::kLtr) {
      // In a box 200 wide with an ellipsis of 12, the strip runs from 188 to 200.
      fade = Rect::FromLTRB(box.right - w, box.top, box.right, box.bottom);
    } else {
      fade = Rect::FromLTRB(box.left, box.top, box.left + w, box.bottom);
      gradient.begin = Alignment::CenterRight();
      gradient.end = Alignment::CenterLeft();
    }
  } else {
    // The bottom fades over the height of a line.
    double h = std::min(ellipsis.size().height, box.height());
    fade = Rect::FromLTRB(box.left, box.bottom - h, box.right, box.bottom);
    gradient.begin = Alignment::TopCenter();
    gradient.end = Alignment::BottomCenter();
  }
  // The text gets a layer of its own so that the fade removes text alone and not what was painted
  // behind it. The last restore() puts the faded layer onto the canvas.
  canvas.saveLayer(1.0);
  canvas.clipRect(box);
  tl.paint(canvas, offset);
  // Destination-in is unbounded in cairo: clipped to the fade, it leaves the
  // rest of the text alone.
  canvas.save();
  canvas.clipRect(fade);
  canvas.drawRect(fade, Paint{.color = Color::White(), .shader = Shader{gradient, fade}, .blendMode = BlendMode::kDstIn});
  canvas.restore();
  canvas.restore();
}

void RenderParagraph::paint(PaintingContext& context, Offset offset) {
  TextLayout& tl = textLayout();
  Canvas& canvas = context.canvas();
  // The small tolerance keeps rounding differences from counting as overflow, which would cost a
  // clip or a layer for text that fits.
  bool overflows = tl.size().width > size().width + 1e-9 || tl.size().height > size().height + 1e-9;
  // Lines dropped by the line limit do not make the text layout larger than the box, so they are
  // asked about separately.
  if (options_.overflow == TextOverflow::kFade && (overflows || tl.didExceedMaxLines())) {
    paintFade(canvas, offset);
  } else if (overflows && options_.overflow != TextOverflow::kVisible) {
    canvas.save();
    canvas.clipRect(Rect::FromOffsetSize(offset, size()));
    tl.paint(canvas, offset);
    canvas.restore();
  } else {
    tl.paint(canvas, offset);
  }
  defaultPaint(context, offset);
}

void RenderParagraph::handleEvent(const PointerEvent& event, const HitTestEntry&) {
  // Only a press is passed on; a recognizer added here gets the event that starts its gesture.
  // Without a text layout there is no span to look up.
  if (!event.isDown() || !layout_) return;
  const InlineSpan* span = layout_->spanAt(event.localPosition);
  // The position may hit no span, or one that is not text, such as a placeholder; both end up null
  // here.
  const TextSpan* text = span ? span->asTextSpan() : nullptr;
  if (text && text->recognizer()) text->recognizer()->addPointer(event);
}

double RenderParagraph::computeMinIntrinsicWidth(double) {
  TextLayout& tl = textLayout();
  // The width depends on the room placeholders take, so their natural sizes go in before
  // measuring. The height argument plays no part.
  tl.setPlaceholderDimensions(placeholderIntrinsics());
  return tl.minIntrinsicWidth();
}
double RenderParagraph::computeMaxIntrinsicWidth(double) {
  TextLayout& tl = textLayout();
  tl.setPlaceholderDimensions(placeholderIntrinsics());
  return tl.maxIntrinsicWidth();
}

double RenderParagraph::heightForWidth(double width) {
  // A separate layout is used because the asked width need not be the real one; laying out layout_
  // at it would change the lines that paint() draws.
  TextLayout probe(span_, options_);
  probe.setPlaceholderDimensions(placeholderIntrinsics());
  probe.layout(0, width);
  return probe.size().height;
}

// At a given width the text has one height, so the minimum and maximum are the same.
double RenderParagraph::computeMinIntrinsicHeight(double w) { return heightForWidth(w); }
double RenderParagraph::computeMaxIntrinsicHeight(double w) { return heightForWidth(w); }

void RenderParagraph::debugDescribe(std::vector<std::string>& properties) const {
  RenderBoxContainer::debugDescribe(properties);
  properties.push_back("text: \"" + text_ + "\"");
  if (options_.maxLines) properties.push_back("maxLines: " + std::to_string(*options_.maxLines));
  if (options_.direction == TextDirection::kRtl) properties.push_back("textDirection: rtl");
}

}  // namespace toolkit
