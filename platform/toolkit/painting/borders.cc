/*
 * Turns rounded rectangles, stadiums and circles into RRects, so one path builder and one ring
 * painter serve all three shapes. The shapes store only their side and radii; the geometry is
 * worked out anew from the rectangle given to each call. Blending enters through
 * ShapeBorder::Lerp, which settles nulls and end points before it asks the first shape's lerpTo.
 * ShapeDecoration builds its shadows, fill and hit area from the same outer path, so they agree on
 * the outline.
 */
#include "platform/toolkit/painting/borders.h"

#include <algorithm>

namespace toolkit {

namespace {

// Does not clamp t; LerpBorderSide and ShapeBorder::Lerp return an end point for t outside 0 to 1
// before they get here.
double Lerp(double a, double b, double t) { return a + (b - a) * t; }

Radius LerpRadius(Radius a, Radius b, double t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }

RRect StadiumRRect(const Rect& rect) {
  // A 120 by 40 rectangle gets radius 20, which makes each short end a half circle.
  return RRect::FromRectAndRadius(rect, Radius::Circular(std::min(rect.width(), rect.height()) / 2));
}

RRect CircleRRect(const Rect& rect) {
  double d = std::min(rect.width(), rect.height());
  // In a 120 by 40 rectangle at the origin the circle has diameter 40 and spans x from 40 to 80.
  return RRect::FromRectAndRadius(Rect::FromCenter(rect.center(), d, d), Radius::Circular(d / 2));
}

Path PathOf(const RRect& rrect) {
  Path p;
  p.addRRect(rrect);
  return p;
}

// The line of `side` along the inside of `outer`.
void PaintRing(Canvas& canvas, const RRect& outer, const BorderSide& side) {
  if (!side.isVisible()) return;
  // Radii are fitted to the rectangle before deflating, so that the inner edge follows the corners
  // as they are drawn, not the larger ones asked for.
  RRect scaled = outer.scaleRadii();
  canvas.drawDRRect(scaled, scaled.deflate(side.width), Paint{side.color});
}

EdgeInsets SideInsets(const BorderSide& side) { return EdgeInsets::All(side.isVisible() ? side.width : 0); }

}  // namespace

BorderSide LerpBorderSide(const BorderSide& a, const BorderSide& b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  // A side that is not drawn fades from (or to) the other's colour, width 0.
  BorderSide from = a.isVisible() ? a : BorderSide{b.color.withAlpha(0), 0, BorderStyle::kSolid};
  // From a hidden side to one 4 wide, t of 0.25 gives a width of 1.
  BorderSide to = b.isVisible() ? b : BorderSide{a.color.withAlpha(0), 0, BorderStyle::kSolid};
  // Without this, two hidden sides would blend into a solid side of width 0 instead of none.
  if (!a.isVisible() && !b.isVisible()) return BorderSide::None();
  return {Color::Lerp(from.color, to.color, t), Lerp(from.width, to.width, t), BorderStyle::kSolid};
}

ShapeBorderRef ShapeBorder::Lerp(const ShapeBorderRef& a, const ShapeBorderRef& b, double t) {
  // A null shape yields the other one at every t, so Lerp(null, b, 0) is b and not null.
  if (!a) return b;
  if (!b) return a;
  if (t <= 0) return a;
  if (t >= 1) return b;
  if (ShapeBorderRef between = a->lerpTo(*b, t)) return between;
  // Reached when lerpTo returned null because the kinds differ; t of exactly 0.5 already gives b.
  return t < 0.5 ? a : b;
}

bool SameShape(const ShapeBorderRef& a, const ShapeBorderRef& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->equals(*b);
}

// ---------------------------------------------------------------- rounded rectangle

EdgeInsets RoundedRectangleBorder::dimensions() const { return SideInsets(side_); }
Path RoundedRectangleBorder::getOuterPath(const Rect& rect) const { return PathOf(radius_.toRRect(rect)); }
Path RoundedRectangleBorder::getInnerPath(const Rect& rect) const {
  double w = side_.isVisible() ? side_.width : 0;
  // Uses the same order as PaintRing, fit and then deflate, so this path coincides with the inner
  // edge of the painted line.
  return PathOf(radius_.toRRect(rect).scaleRadii().deflate(w));
}
void RoundedRectangleBorder::paint(Canvas& canvas, const Rect& rect) const {
  PaintRing(canvas, radius_.toRRect(rect), side_);
}
bool RoundedRectangleBorder::equals(const ShapeBorder& other) const {
  // The cast doubles as the test for the same kind: the class is final, so it succeeds for this
  // exact type only.
  auto* o = dynamic_cast<const RoundedRectangleBorder*>(&other);
  return o && o->side_ == side_ && o->radius_ == radius_;
}
ShapeBorderRef RoundedRectangleBorder::lerpTo(const ShapeBorder& other, double t) const {
  auto* o = dynamic_cast<const RoundedRectangleBorder*>(&other);
  if (!o) return nullptr;
  // Blends the radii as asked for, before any fitting, since the rectangle is known only when a
  // path is built or painted.
  BorderRadius r{LerpRadius(radius_.topLeft, o->radius_.topLeft, t), LerpRadius(radius_.topRight, o->radius_.topRight, t),
                 LerpRadius(radius_.bottomRight, o->radius_.bottomRight, t),
                 LerpRadius(radius_.bottomLeft, o->radius_.bottomLeft, t)};
  return std::make_shared<RoundedRectangleBorder>(LerpBorderSide(side_, o->side_, t), r);
}

// ---------------------------------------------------------------- stadium

EdgeInsets StadiumBorder::dimensions() const { return SideInsets(side_); }
Path StadiumBorder::getOuterPath(const Rect& rect) const { return PathOf(StadiumRRect(rect)); }
Path StadiumBorder::getInnerPath(const Rect& rect) const {
  double w = side_.isVisible() ? side_.width : 0;
  return PathOf(StadiumRRect(rect).deflate(w));
}
void StadiumBorder::paint(Canvas& canvas, const Rect& rect) const { PaintRing(canvas, StadiumRRect(rect), side_); }
bool StadiumBorder::equals(const ShapeBorder& other) const {
  auto* o = dynamic_cast<const StadiumBorder*>(&other);
  return o && o->side_ == side_;
}
ShapeBorderRef StadiumBorder::lerpTo(const ShapeBorder& other, double t) const {
  auto* o = dynamic_cast<const StadiumBorder*>(&other);
  if (!o) return nullptr;
  return std::make_shared<StadiumBorder>(LerpBorderSide(side_, o->side_, t));
}

// ---------------------------------------------------------------- circle

EdgeInsets CircleBorder::dimensions() const { return SideInsets(side_); }
Path CircleBorder::getOuterPath(const Rect& rect) const { return PathOf(CircleRRect(rect)); }
Path CircleBorder::getInnerPath(const Rect& rect) const {
  double w = side_.isVisible() ? side_.width : 0;
  return PathOf(CircleRRect(rect).deflate(w));
}
void CircleBorder::paint(Canvas& canvas, const Rect& rect) const { PaintRing(canvas, CircleRRect(rect), side_); }
bool CircleBorder::equals(const ShapeBorder& other) const {
  auto* o = dynamic_cast<const CircleBorder*>(&other);
  return o && o->side_ == side_;
}
ShapeBorderRef CircleBorder::lerpTo(const ShapeBorder& other, double t) const {
  auto* o = dynamic_cast<const CircleBorder*>(&other);
  if (!o) return nullptr;
  return std::make_shared<CircleBorder>(LerpBorderSide(side_, o->side_, t));
}

// ---------------------------------------------------------------- decoration

bool ShapeDecoration::hitTest(Size size, Offset position) const {
  Rect rect = Rect::FromOffsetSize({}, size);
  // Corners cut off by the shape do not count as hits; without a shape the whole box does.
  return shape ? shape->getOuterPath(rect).contains(position) : rect.contains(position);
}

void ShapeDecoration::paint(Canvas& canvas, const Rect& rect) const {
  auto outer = [&](const Rect& r) {
    if (shape) return shape->getOuterPath(r);
    Path p;
    p.addRect(r);
    return p;
  };
  for (const BoxShadow& s : shadows) {
    if (s.color.alpha() == 0) continue;
    // The rectangle is moved and grown before the outline is built, so the radii follow: a stadium
    // 40 high with a spread of 5 casts a shadow of radius 25.
    canvas.drawShadowPath(outer(rect.shift(s.offset).inflate(s.spreadRadius)), s.color, s.blurSigma());
  }
  if (gradient) {
    canvas.drawPath(outer(rect), Paint{.shader = Shader{*gradient, rect}});
  } else if (color && color->alpha() != 0) {
    canvas.drawPath(outer(rect), Paint{*color});
  }
  // Comes last because the line lies inside the outer path, where the fill would cover it.
  if (shape) shape->paint(canvas, rect);
}

}  // namespace toolkit
