/*
 * Implements the out-of-line parts of the plane geometry: text forms, rounded-rectangle scaling
 * and hit tests, and affine matrix arithmetic. Rounded-rectangle hit tests first fit the radii to
 * the sides, then use the fitted corners. Matrix code works in column form, so the right-hand
 * operand of a product acts on a point first. Nothing here changes its object; results are
 * returned as new values.
 */
#include "platform/toolkit/painting/geometry.h"

#include <cstdio>

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

std::string Offset::toString() const { return "Offset(" + FormatDouble(dx) + ", " + FormatDouble(dy) + ")"; }

std::string Size::toString() const { return "Size(" + FormatDouble(width) + ", " + FormatDouble(height) + ")"; }

std::string Rect::toString() const {
  return "Rect.fromLTRB(" + FormatDouble(left) + ", " + FormatDouble(top) + ", " + FormatDouble(right) + ", " +
         FormatDouble(bottom) + ")";
}

std::string EdgeInsets::toString() const {
  return "EdgeInsets(" + FormatDouble(left) + ", " + FormatDouble(top) + ", " + FormatDouble(right) + ", " +
         FormatDouble(bottom) + ")";
}

std::string Alignment::toString() const { return "Alignment(" + FormatDouble(x) + ", " + FormatDouble(y) + ")"; }

RRect RRect::scaleRadii() const {
  // One factor for all corners keeps the shape's proportions.
  double scale = 1.0;
  auto limit = [&scale](double radii, double side) {
    // The tightest side wins: radii of 1000 on a 40 × 20 box give 40/2000, then 20/2000, so the
    // factor is 0.01 and each radius becomes 10.
    if (radii > side && radii > 0) scale = std::min(scale, side / radii);
  };
  double w = std::fabs(rect.width());
  double h = std::fabs(rect.height());
  limit(tl.x + tr.x, w);
  limit(bl.x + br.x, w);
  limit(tl.y + bl.y, h);
  limit(tr.y + br.y, h);
  if (scale >= 1.0) return *this;
  auto s = [scale](Radius r) { return Radius(r.x * scale, r.y * scale); };
  return {rect, s(tl), s(tr), s(br), s(bl)};
}

RRect RRect::inflate(double delta) const {
  // Clamping at 0 keeps a large deflate from making negative radii. Square corners also become
  // rounded when delta is positive.
  auto grow = [delta](Radius r) { return Radius(std::max(0.0, r.x + delta), std::max(0.0, r.y + delta)); };
  return {rect.inflate(delta), grow(tl), grow(tr), grow(br), grow(bl)};
}

bool RRect::contains(Offset p) const {
  if (!rect.contains(p)) return false;
  RRect s = scaleRadii();
  const Rect& r = s.rect;
  // Inside a corner box, test against that corner's ellipse.
  auto outside = [&p](double cx, double cy, Radius radius) {
    // Returning early for a zero radius avoids dividing by zero below.
    if (radius.isZero()) return false;
    double nx = (p.dx - cx) / radius.x;
    double ny = (p.dy - cy) / radius.y;
    return nx * nx + ny * ny > 1.0;
  };
  if (p.dx < r.left + s.tl.x && p.dy < r.top + s.tl.y) return !outside(r.left + s.tl.x, r.top + s.tl.y, s.tl);
  if (p.dx > r.right - s.tr.x && p.dy < r.top + s.tr.y) return !outside(r.right - s.tr.x, r.top + s.tr.y, s.tr);
  if (p.dx > r.right - s.br.x && p.dy > r.bottom - s.br.y)
    return !outside(r.right - s.br.x, r.bottom - s.br.y, s.br);
  if (p.dx < r.left + s.bl.x && p.dy > r.bottom - s.bl.y)
    return !outside(r.left + s.bl.x, r.bottom - s.bl.y, s.bl);
  return true;
}

Matrix Matrix::Rotation(double radians) {
  double cs = std::cos(radians);
  double sn = std::sin(radians);
  return {cs, sn, -sn, cs, 0, 0};
}

Matrix Matrix::multiply(const Matrix& o) const {
  // The other matrix's translation passes through this linear part: Scale(2, 2) times
  // Translation(5, 0) has tx = 10, while the reverse order gives 5.
  return {a * o.a + c * o.b,          b * o.a + d * o.b,          a * o.c + c * o.d,
          b * o.c + d * o.d,          a * o.tx + c * o.ty + tx,   b * o.tx + d * o.ty + ty};
}

Rect Matrix::transformBounds(const Rect& r) const {
  Offset p[4] = {transformPoint(r.topLeft()), transformPoint(r.topRight()), transformPoint(r.bottomLeft()),
                 transformPoint(r.bottomRight())};
  // Seeding from a real corner, not zeros, keeps the origin out of the bounds. All four corners
  // count, since rotation can make any of them the extreme.
  Rect out{p[0].dx, p[0].dy, p[0].dx, p[0].dy};
  for (const Offset& q : p) {
    out.left = std::min(out.left, q.dx);
    out.top = std::min(out.top, q.dy);
    out.right = std::max(out.right, q.dx);
    out.bottom = std::max(out.bottom, q.dy);
  }
  return out;
}

std::optional<Matrix> Matrix::inverted() const {
  double det = determinant();
  // A zero determinant flattens the plane, so no inverse exists.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Matrix m{d / det, -b / det, -c / det, a / det, 0, 0};
  // Uses the already inverted linear part: scale 2 with tx = 10 inverts to scale 0.5 with tx = −5.
  m.tx = -(m.a * tx + m.c * ty);
  m.ty = -(m.b * tx + m.d * ty);
  return m;
}

std::string Matrix::toString() const {
  return "Matrix(" + FormatDouble(a) + ", " + FormatDouble(b) + ", " + FormatDouble(c) + ", " + FormatDouble(d) +
         ", " + FormatDouble(tx) + ", " + FormatDouble(ty) + ")";
}

}  // namespace toolkit
