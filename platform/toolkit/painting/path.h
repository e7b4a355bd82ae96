// platform/toolkit/painting/path.h
//
// Path: an outline made of straight lines and cubic curves, in logical pixels,
// filled by the non-zero or the even-odd rule. Rectangles, rounded rectangles
// and ovals are added as curves, so a path can be moved, transformed,
// hit-tested and drawn or clipped to on any cairo context.
//
// Example:
//   toolkit::Path p;
//   p.addRRect(toolkit::RRect::FromRectAndRadius(r, toolkit::Radius::Circular(8)));
//   p.contains({1, 1});          // false: outside the rounded corner
//   p.shift({10, 0}).getBounds();
#pragma once

#include <vector>

#include "platform/toolkit/painting/geometry.h"

typedef struct _cairo cairo_t;

namespace toolkit {

enum class PathFillType { kNonZero, kEvenOdd };

class Path {
 public:
  PathFillType fillType = PathFillType::kNonZero;

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void quadraticBezierTo(double x1, double y1, double x2, double y2);
  void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void close();
  void addRect(const Rect& rect);
  void addRRect(const RRect& rrect);
  void addOval(const Rect& oval);
  // Appends the contours of `other`, moved by `offset`.
  void addPath(const Path& other, Offset offset = {});

  bool isEmpty() const { return ops_.empty(); }
  Path shift(Offset offset) const;
  Path transform(const Matrix& matrix) const;
  // The smallest rectangle holding every point of the path (empty: zero).
  Rect getBounds() const;
  // Whether `point` lies inside the filled path (by its fill type).
  bool contains(Offset point) const;

  // Adds the path to `cr`'s current path (in its user space) and sets its
  // fill rule; the caller fills, strokes or clips.
  void addToCairo(cairo_t* cr) const;
  bool operator==(const Path&) const = default;

 private:
  enum class Verb { kMove, kLine, kCubic, kClose };
  struct Op {
    Verb verb;
    Offset p[3];
    bool operator==(const Op&) const = default;
  };
  void appendCairoPath(cairo_t* cr);
  Offset lastPoint() const;
  std::vector<Op> ops_;
};

}  // namespace toolkit
