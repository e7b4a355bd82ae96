// platform/toolkit/painting/borders.h
//
// Shapes with borders, for surfaces whose outline is more than a box:
// - ShapeBorder: an outline for a rectangle (its outer path, the inner path
//   inside the border line) and the border line itself, painted in front of
//   whatever fills the shape;
// - RoundedRectangleBorder (per-corner radii), StadiumBorder (ends rounded by
//   half the shorter side), CircleBorder (the circle inscribed in the
//   rectangle's centre);
// - ShapeBorder::Lerp: between two shapes of one kind (radii and border
//   lines interpolated); shapes of different kinds switch halfway;
// - ShapeDecoration: shadows, then a colour or gradient fill of the outer
//   path, then the border in front.
//
// Example:
//   auto pill = std::make_shared<toolkit::StadiumBorder>(toolkit::BorderSide{toolkit::Color(0xFFDADCE0), 1});
//   toolkit::ShapeDecoration{.color = toolkit::Color(0xFFFFFFFF), .shape = pill}
//       .paint(canvas, toolkit::Rect::FromLTWH(0, 0, 120, 40));
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/path.h"

namespace toolkit {

class ShapeBorder;
using ShapeBorderRef = std::shared_ptr<const ShapeBorder>;

class ShapeBorder {
 public:
  virtual ~ShapeBorder() = default;
  // The space the border line takes on each side.
  virtual EdgeInsets dimensions() const = 0;
  virtual Path getOuterPath(const Rect& rect) const = 0;
  // The outline inside the border line.
  virtual Path getInnerPath(const Rect& rect) const = 0;
  // Paints the border line within `rect`.
  virtual void paint(Canvas& canvas, const Rect& rect) const = 0;
  virtual bool equals(const ShapeBorder& other) const = 0;
  // The shape between `a` and `b` at `t` (0: a, 1: b); either may be null
  // (no shape: the other is taken as it is).
  static ShapeBorderRef Lerp(const ShapeBorderRef& a, const ShapeBorderRef& b, double t);

 protected:
  // Between this shape and `other` of the same kind, or null when the kinds differ.
  virtual ShapeBorderRef lerpTo(const ShapeBorder& other, double t) const = 0;
};

BorderSide LerpBorderSide(const BorderSide& a, const BorderSide& b, double t);

class RoundedRectangleBorder final : public ShapeBorder {
 public:
  explicit RoundedRectangleBorder(BorderSide side = BorderSide::None(), BorderRadius radius = BorderRadius::Zero())
      : side_(side), radius_(radius) {}
  const BorderSide& side() const { return side_; }
  const BorderRadius& borderRadius() const { return radius_; }
  EdgeInsets dimensions() const override;
  Path getOuterPath(const Rect& rect) const override;
  Path getInnerPath(const Rect& rect) const override;
  void paint(Canvas& canvas, const Rect& rect) const override;
  bool equals(const ShapeBorder& other) const override;

 protected:
  ShapeBorderRef lerpTo(const ShapeBorder& other, double t) const override;

 private:
  BorderSide side_;
  BorderRadius radius_;
};

class StadiumBorder final : public ShapeBorder {
 public:
  explicit StadiumBorder(BorderSide side = BorderSide::None()) : side_(side) {}
  const BorderSide& side() const { return side_; }
  EdgeInsets dimensions() const override;
  Path getOuterPath(const Rect& rect) const override;
  Path getInnerPath(const Rect& rect) const override;
  void paint(Canvas& canvas, const Rect& rect) const override;
  bool equals(const ShapeBorder& other) const override;

 protected:
  ShapeBorderRef lerpTo(const ShapeBorder& other, double t) const override;

 private:
  BorderSide side_;
};

class CircleBorder final : public ShapeBorder {
 public:
  explicit CircleBorder(BorderSide side = BorderSide::None()) : side_(side) {}
  const BorderSide& side() const { return side_; }
  EdgeInsets dimensions() const override;
  Path getOuterPath(const Rect& rect) const override;
  Path getInnerPath(const Rect& rect) const override;
  void paint(Canvas& canvas, const Rect& rect) const override;
  bool equals(const ShapeBorder& other) const override;

 protected:
  ShapeBorderRef lerpTo(const ShapeBorder& other, double t) const override;

 private:
  BorderSide side_;
};

// Whether two shapes are the same (both null counts as the same).
bool SameShape(const ShapeBorderRef& a, const ShapeBorderRef& b);

struct ShapeDecoration {
  std::optional<Color> color{};
  // Painted instead of the colour when given.
  std::optional<Gradient> gradient{};
  std::vector<BoxShadow> shadows{};
  ShapeBorderRef shape = std::make_shared<RoundedRectangleBorder>();

  bool operator==(const ShapeDecoration& o) const {
    return color == o.color && gradient == o.gradient && shadows == o.shadows && SameShape(shape, o.shape);
  }
  EdgeInsets padding() const { return shape ? shape->dimensions() : EdgeInsets{}; }
  // Whether `position` (relative to the box) lies inside the shape.
  bool hitTest(Size size, Offset position) const;
  void paint(Canvas& canvas, const Rect& rect) const;
};

}  // namespace toolkit
