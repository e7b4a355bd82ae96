// platform/toolkit/painting/geometry.h
//
// Plane geometry in logical pixels, origin at the top left, y downwards:
// - Offset (a point or a displacement), Size, Rect (left, top, right, bottom);
// - Radius (elliptical corner), RRect (a rectangle with four corner radii);
// - Matrix (a 2D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty);
// - EdgeInsets (left, top, right, bottom) and Alignment (x, y in −1..1, 0 the centre);
// - TextDirection, and the directional forms EdgeInsetsDirectional (start, top,
//   end, bottom) and AlignmentDirectional (start, y), resolved against a direction:
//   in right-to-left, start is the right side.
//
// Example:
//   toolkit::Rect r = toolkit::Rect::FromLTWH(10, 10, 100, 50);
//   toolkit::Alignment::BottomRight().alongSize({100, 50});   // Offset(100, 50)
//   toolkit::EdgeInsets::All(8).deflateRect(r);                 // 18,18 → 102,52
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace toolkit {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class TextDirection { kLtr, kRtl };

struct Offset {
  double dx = 0;
  double dy = 0;
  constexpr Offset() = default;
  constexpr Offset(double x, double y) : dx(x), dy(y) {}
  static constexpr Offset Zero() { return {}; }
  constexpr Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  constexpr Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  constexpr Offset operator-() const { return {-dx, -dy}; }
  constexpr Offset operator*(double f) const { return {dx * f, dy * f}; }
  constexpr Offset operator/(double f) const { return {dx / f, dy / f}; }
  Offset& operator+=(Offset o) {
    dx += o.dx;
    dy += o.dy;
    return *this;
  }
  constexpr bool operator==(const Offset&) const = default;
  double distance() const { return std::hypot(dx, dy); }
  std::string toString() const;
};

struct Size {
  double width = 0;
  double height = 0;
  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}
  static constexpr Size Zero() { return {}; }
  static constexpr Size Square(double side) { return {side, side}; }
  static constexpr Size Infinite() { return {kInfinity, kInfinity}; }
  constexpr bool operator==(const Size&) const = default;
  constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
  double shortestSide() const { return std::min(std::fabs(width), std::fabs(height)); }
  double longestSide() const { return std::max(std::fabs(width), std::fabs(height)); }
  bool contains(Offset p) const { return p.dx >= 0 && p.dx < width && p.dy >= 0 && p.dy < height; }
  constexpr Offset center(Offset origin = {}) const { return {origin.dx + width / 2, origin.dy + height / 2}; }
  constexpr Offset bottomRight(Offset origin = {}) const { return {origin.dx + width, origin.dy + height}; }
  constexpr Size operator*(double f) const { return {width * f, height * f}; }
  std::string toString() const;
};

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  constexpr Rect() = default;
  constexpr Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
  static constexpr Rect FromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  static constexpr Rect FromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr Rect FromOffsetSize(Offset o, Size s) { return FromLTWH(o.dx, o.dy, s.width, s.height); }
  static constexpr Rect FromCenter(Offset c, double w, double h) {
    return {c.dx - w / 2, c.dy - h / 2, c.dx + w / 2, c.dy + h / 2};
  }
  static constexpr Rect Largest() { return {-1e9, -1e9, 1e9, 1e9}; }
  constexpr double width() const { return right - left; }
  constexpr double height() const { return bottom - top; }
  constexpr Size size() const { return {width(), height()}; }
  constexpr Offset topLeft() const { return {left, top}; }
  constexpr Offset topRight() const { return {right, top}; }
  constexpr Offset bottomLeft() const { return {left, bottom}; }
  constexpr Offset bottomRight() const { return {right, bottom}; }
  constexpr Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  constexpr bool isEmpty() const { return left >= right || top >= bottom; }
  constexpr bool operator==(const Rect&) const = default;
  // Half-open: the left and top edges are inside, the right and bottom are not.
  constexpr bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
  constexpr Rect shift(Offset o) const { return {left + o.dx, top + o.dy, right + o.dx, bottom + o.dy}; }
  constexpr Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
  constexpr Rect deflate(double d) const { return inflate(-d); }
  Rect intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  Rect expandToInclude(const Rect& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  std::string toString() const;
};

struct Radius {
  double x = 0;
  double y = 0;
  constexpr Radius() = default;
  constexpr Radius(double rx, double ry) : x(rx), y(ry) {}
  static constexpr Radius Circular(double r) { return {r, r}; }
  static constexpr Radius Elliptical(double rx, double ry) { return {rx, ry}; }
  static constexpr Radius Zero() { return {}; }
  constexpr bool operator==(const Radius&) const = default;
  constexpr bool isZero() const { return x <= 0 || y <= 0; }
};

// RRect: a rectangle with elliptical corners. Corner radii larger than the
// sides allow are scaled down together when the shape is drawn or hit-tested
// (scaleRadii()), so a radius of 1000 on a 40 × 20 box makes a stadium.
struct RRect {
  Rect rect;
  Radius tl, tr, br, bl;
  static RRect FromRectAndRadius(const Rect& r, Radius radius) { return {r, radius, radius, radius, radius}; }
  static RRect FromRectAndCorners(const Rect& r, Radius topLeft, Radius topRight, Radius bottomRight,
                                  Radius bottomLeft) {
    return {r, topLeft, topRight, bottomRight, bottomLeft};
  }
  bool operator==(const RRect&) const = default;
  bool isRect() const { return tl.isZero() && tr.isZero() && br.isZero() && bl.isZero(); }
  RRect scaleRadii() const;
  RRect shift(Offset o) const { return {rect.shift(o), tl, tr, br, bl}; }
  RRect inflate(double d) const;
  RRect deflate(double d) const { return inflate(-d); }
  bool contains(Offset p) const;
};

// Matrix: a 2D affine transform.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static Matrix Identity() { return {}; }
  static Matrix Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // A clockwise rotation (y points down) by `radians`.
  static Matrix Rotation(double radians);
  bool operator==(const Matrix&) const = default;
  bool isIdentity() const { return *this == Matrix{}; }
  // this · other: `other` is applied first, then this.
  Matrix multiply(const Matrix& other) const;
  Offset transformPoint(Offset p) const { return {a * p.dx + c * p.dy + tx, b * p.dx + d * p.dy + ty}; }
  Rect transformBounds(const Rect& r) const;
  std::optional<Matrix> inverted() const;
  double determinant() const { return a * d - b * c; }
  std::string toString() const;
};

// EdgeInsets: space on each side of a box.
struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static constexpr EdgeInsets All(double v) { return {v, v, v, v}; }
  static constexpr EdgeInsets Symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static constexpr EdgeInsets LTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr EdgeInsets Zero() { return {}; }
  constexpr bool operator==(const EdgeInsets&) const = default;
  constexpr double horizontal() const { return left + right; }
  constexpr double vertical() const { return top + bottom; }
  constexpr Offset topLeft() const { return {left, top}; }
  constexpr EdgeInsets operator+(const EdgeInsets& o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom};
  }
  constexpr EdgeInsets operator/(double f) const { return {left / f, top / f, right / f, bottom / f}; }
  constexpr Rect deflateRect(const Rect& r) const { return {r.left + left, r.top + top, r.right - right, r.bottom - bottom}; }
  constexpr Rect inflateRect(const Rect& r) const { return {r.left - left, r.top - top, r.right + right, r.bottom + bottom}; }
  Size deflateSize(Size s) const { return {std::max(0.0, s.width - horizontal()), std::max(0.0, s.height - vertical())}; }
  std::string toString() const;
};

// Alignment: a point in a rectangle; (−1, −1) the top left, (1, 1) the bottom right.
struct Alignment {
  double x = 0;
  double y = 0;
  static constexpr Alignment TopLeft() { return {-1, -1}; }
  static constexpr Alignment TopCenter() { return {0, -1}; }
  static constexpr Alignment TopRight() { return {1, -1}; }
  static constexpr Alignment CenterLeft() { return {-1, 0}; }
  static constexpr Alignment Center() { return {0, 0}; }
  static constexpr Alignment CenterRight() { return {1, 0}; }
  static constexpr Alignment BottomLeft() { return {-1, 1}; }
  static constexpr Alignment BottomCenter() { return {0, 1}; }
  static constexpr Alignment BottomRight() { return {1, 1}; }
  constexpr bool operator==(const Alignment&) const = default;
  // The point within a box of `size` (relative to its top left).
  constexpr Offset alongSize(Size size) const { return {(x + 1) * size.width / 2, (y + 1) * size.height / 2}; }
  // Where to put a box of `inner` size inside `outer` size.
  constexpr Offset alongOffset(Offset free) const { return {(x + 1) * free.dx / 2, (y + 1) * free.dy / 2}; }
  Offset inscribe(Size inner, Size outer) const {
    return alongOffset({outer.width - inner.width, outer.height - inner.height});
  }
  std::string toString() const;
};

// Padding that follows the text direction: start and end swap in right-to-left.
struct EdgeInsetsDirectional {
  double start = 0, top = 0, end = 0, bottom = 0;
  static constexpr EdgeInsetsDirectional All(double v) { return {v, v, v, v}; }
  constexpr bool operator==(const EdgeInsetsDirectional&) const = default;
  constexpr EdgeInsets resolve(TextDirection direction) const {
    return direction == TextDirection::kLtr ? EdgeInsets{start, top, end, bottom} : EdgeInsets{end, top, start, bottom};
  }
};

// An alignment whose horizontal part counts from the start: −1 the start edge,
// 1 the end edge.
struct AlignmentDirectional {
  double start = 0;
  double y = 0;
  static constexpr AlignmentDirectional TopStart() { return {-1, -1}; }
  static constexpr AlignmentDirectional TopEnd() { return {1, -1}; }
  static constexpr AlignmentDirectional CenterStart() { return {-1, 0}; }
  static constexpr AlignmentDirectional CenterEnd() { return {1, 0}; }
  static constexpr AlignmentDirectional BottomStart() { return {-1, 1}; }
  static constexpr AlignmentDirectional BottomEnd() { return {1, 1}; }
  constexpr bool operator==(const AlignmentDirectional&) const = default;
  constexpr Alignment resolve(TextDirection direction) const {
    return {direction == TextDirection::kLtr ? start : -start, y};
  }
};

}  // namespace toolkit
