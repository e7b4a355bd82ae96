// platform/toolkit/painting/decoration.h
//
// How a box is decorated: a fill colour, corner radii, a border and box shadows,
// in a rectangle or a circle.
// - BorderRadius: one radius per corner (BorderRadiusDirectional: by start and end);
// - BorderSide, Border: a line on each side (drawn inside the box);
// - BoxShadow: colour, offset, blur radius and spread of one shadow;
// - BoxDecoration: the whole description, painted shadows first, then the
//   fill (a colour or a gradient), then the border.
//
// Example:
//   toolkit::BoxDecoration card{.color = toolkit::Color(0xFFFFFFFF),
//                               .border = toolkit::Border::All(toolkit::Color(0xFFDADCE0), 1),
//                               .borderRadius = toolkit::BorderRadius::Circular(16),
//                               .boxShadow = {{toolkit::Color(0x263C4043), {4, 4}, 4}}};
//   card.paint(canvas, toolkit::Rect::FromLTWH(0, 0, 200, 100));
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

struct BorderRadius {
  Radius topLeft, topRight, bottomRight, bottomLeft;
  static constexpr BorderRadius All(Radius r) { return {r, r, r, r}; }
  static constexpr BorderRadius Circular(double r) { return All(Radius::Circular(r)); }
  static constexpr BorderRadius Only(Radius topLeft, Radius topRight, Radius bottomRight, Radius bottomLeft) {
    return {topLeft, topRight, bottomRight, bottomLeft};
  }
  static constexpr BorderRadius Zero() { return {}; }
  constexpr bool operator==(const BorderRadius&) const = default;
  RRect toRRect(const Rect& rect) const {
    return RRect::FromRectAndCorners(rect, topLeft, topRight, bottomRight, bottomLeft);
  }
  std::string toString() const;
};

// Corner radii named by the text direction: the start corners are on the
// right in right-to-left.
struct BorderRadiusDirectional {
  Radius topStart{}, topEnd{}, bottomEnd{}, bottomStart{};
  static constexpr BorderRadiusDirectional All(Radius r) { return {r, r, r, r}; }
  constexpr bool operator==(const BorderRadiusDirectional&) const = default;
  constexpr BorderRadius resolve(TextDirection direction) const {
    return direction == TextDirection::kLtr ? BorderRadius{topStart, topEnd, bottomEnd, bottomStart}
                                            : BorderRadius{topEnd, topStart, bottomStart, bottomEnd};
  }
};

enum class BorderStyle { kNone, kSolid };

struct BorderSide {
  Color color = Color::Black();
  double width = 1.0;
  BorderStyle style = BorderStyle::kSolid;
  static constexpr BorderSide None() { return {Color::Black(), 0.0, BorderStyle::kNone}; }
  constexpr bool operator==(const BorderSide&) const = default;
  constexpr bool isVisible() const { return style != BorderStyle::kNone && width > 0; }
};

struct Border {
  BorderSide top = BorderSide::None();
  BorderSide right = BorderSide::None();
  BorderSide bottom = BorderSide::None();
  BorderSide left = BorderSide::None();
  static constexpr Border All(Color color, double width = 1.0) {
    BorderSide s{color, width, BorderStyle::kSolid};
    return {s, s, s, s};
  }
  static constexpr Border FromSide(BorderSide s) { return {s, s, s, s}; }
  constexpr bool operator==(const Border&) const = default;
  bool isUniform() const { return top == right && right == bottom && bottom == left; }
  // The widths of the visible sides, as the space the border takes.
  EdgeInsets dimensions() const;
  // Paints the border inside `rect`, following `radius` when given.
  void paint(Canvas& canvas, const Rect& rect, const std::optional<BorderRadius>& radius, bool circle) const;
};

struct BoxShadow {
  Color color = Color::Black();
  Offset offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
  double blurSigma() const { return BlurRadiusToSigma(blurRadius); }
};

enum class BoxShape { kRectangle, kCircle };

struct BoxDecoration {
  std::optional<Color> color{};
  std::optional<Border> border{};
  std::optional<BorderRadius> borderRadius{};
  std::vector<BoxShadow> boxShadow{};
  BoxShape shape = BoxShape::kRectangle;
  // Fills the shape instead of the colour when given.
  std::optional<Gradient> gradient{};

  bool operator==(const BoxDecoration&) const = default;
  // The space the border takes, for content that should sit inside it.
  EdgeInsets padding() const { return border ? border->dimensions() : EdgeInsets{}; }
  // Whether `position` (relative to the box) lies on the decorated shape.
  bool hitTest(Size size, Offset position) const;
  void paint(Canvas& canvas, const Rect& rect) const;
  // The shape of the decoration as a rounded rectangle (circles excepted).
  RRect shapeRRect(const Rect& rect) const;
};

}  // namespace toolkit
