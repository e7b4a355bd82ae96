/*
 * Paints box decorations from back to front and hit-tests the same outline. BoxDecoration::paint
 * draws the shadows, then one fill, then hands the undivided box to Border::paint, so the border
 * covers the fill's edge. shapeRRect supplies the geometry for shadows and fills. Some borders are
 * drawn straight on the canvas's cairo context, which shares its path, source and fill rule with
 * other drawing.
 */
#include "platform/toolkit/painting/decoration.h"

#include <cairo.h>

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

std::string BorderRadius::toString() const {
  auto r = [](Radius x) {
    return x.x == x.y ? FormatDouble(x.x) : FormatDouble(x.x) + "x" + FormatDouble(x.y);
  };
  if (topLeft == topRight && topRight == bottomRight && bottomRight == bottomLeft) {
    return "BorderRadius.circular(" + r(topLeft) + ")";
  }
  return "BorderRadius(" + r(topLeft) + ", " + r(topRight) + ", " + r(bottomRight) + ", " + r(bottomLeft) + ")";
}

// A side with style kNone counts as 0 whatever its width, so content is not inset for a line that
// is not drawn.
EdgeInsets Border::dimensions() const {
  auto w = [](const BorderSide& s) { return s.isVisible() ? s.width : 0.0; };
  return {w(left), w(top), w(right), w(bottom)};
}

void Border::paint(Canvas& canvas, const Rect& rect, const std::optional<BorderRadius>& radius,
                   bool circle) const {
  if (isUniform()) {
    // All four sides are equal here, so the top one stands for them all.
    if (!top.isVisible()) return;
    double w = top.width;
    Paint paint{top.color};
    if (circle) {
      // A ring: the circle inscribed in the box, minus one `w` smaller.
      double d = std::min(rect.width(), rect.height());
      Rect outer = Rect::FromCenter(rect.center(), d, d);
      Rect inner = outer.deflate(w);
      cairo_t* cr = canvas.cairo();
      cairo_new_path(cr);
      // Even-odd leaves the inner oval as a hole even if both ovals run in the same direction;
      // winding would then fill the whole disc.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      Canvas::AddOvalPath(cr, outer);
      Canvas::AddOvalPath(cr, inner);
      cairo_set_source_rgba(cr, top.color.red() / 255.0, top.color.green() / 255.0, top.color.blue() / 255.0,
                            top.color.alpha() / 255.0);
      cairo_fill(cr);
      // No save surrounds this branch, so the fill rule is put back by hand to cairo's default.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      return;
    }
    RRect outer = (radius ? *radius : BorderRadius::Zero()).toRRect(rect).scaleRadii();
    canvas.drawDRRect(outer, outer.deflate(w), paint);
    return;
  }
  // Sides of different widths or colours: each side is a trapezoid whose ends
  // meet its neighbours on the corner diagonals, clipped to the rounded shape.
  canvas.save();
  // Only the outer edge is rounded by this clip; the inner edges of the sides stay straight.
  if (radius) canvas.clipRRect(radius->toRRect(rect));
  EdgeInsets in = dimensions();
  // With left 4 and top 2 on a box at the origin, the inner top-left corner is (4, 2), so that
  // joint runs from (0, 0) to (4, 2).
  Rect inner = in.deflateRect(rect);
  cairo_t* cr = canvas.cairo();
  auto side = [&](const BorderSide& s, Offset a, Offset b, Offset c, Offset d) {
    if (!s.isVisible()) return;
    cairo_new_path(cr);
    cairo_move_to(cr, a.dx, a.dy);
    cairo_line_to(cr, b.dx, b.dy);
    cairo_line_to(cr, c.dx, c.dy);
    cairo_line_to(cr, d.dx, d.dy);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, s.color.red() / 255.0, s.color.green() / 255.0, s.color.blue() / 255.0,
                          s.color.alpha() / 255.0);
    cairo_fill(cr);
  };
  side(top, rect.topLeft(), rect.topRight(), inner.topRight(), inner.topLeft());
  side(right, rect.topRight(), rect.bottomRight(), inner.bottomRight(), inner.topRight());
  side(bottom, rect.bottomRight(), rect.bottomLeft(), inner.bottomLeft(), inner.bottomRight());
  side(left, rect.bottomLeft(), rect.topLeft(), inner.topLeft(), inner.bottomLeft());
  canvas.restore();
}

RRect BoxDecoration::shapeRRect(const Rect& rect) const {
  if (shape == BoxShape::kCircle) {
    // A 200 x 100 box gives a centred 100 x 100 square with radius 50.
    double d = std::min(rect.width(), rect.height());
    return RRect::FromRectAndRadius(Rect::FromCenter(rect.center(), d, d), Radius::Circular(d / 2));
  }
  return (borderRadius ? *borderRadius : BorderRadius::Zero()).toRRect(rect);
}

bool BoxDecoration::hitTest(Size size, Offset position) const {
  Rect rect = Rect::FromOffsetSize({}, size);
  if (shape == BoxShape::kCircle) {
    Offset c = rect.center();
    double r = std::min(size.width, size.height) / 2;
    // The rim itself counts as a hit.
    return (position - c).distance() <= r;
  }
  if (borderRadius) return borderRadius->toRRect(rect).contains(position);
  return rect.contains(position);
}

void BoxDecoration::paint(Canvas& canvas, const Rect& rect) const {
  bool circle = shape == BoxShape::kCircle;
  // Later shadows in the list are painted over earlier ones.
  for (const BoxShadow& s : boxShadow) {
    if (s.color.alpha() == 0) continue;
    RRect shadowShape = shapeRRect(rect).shift(s.offset).inflate(s.spreadRadius);
    if (circle) {
      canvas.drawShadowOval(shadowShape.rect, s.color, s.blurSigma());
    } else {
      canvas.drawShadow(shadowShape, s.color, s.blurSigma());
    }
  }
  if (gradient) {
    // The gradient spans the whole box even for a circle: in a 200 x 100 box, the circle shows
    // only the middle half of a left-to-right gradient.
    Paint fill{.shader = Shader{*gradient, rect}};
    if (circle) {
      canvas.drawOval(shapeRRect(rect).rect, fill);
    } else {
      canvas.drawRRect(shapeRRect(rect), fill);
    }
  } else if (color && color->alpha() != 0) {
    if (circle) {
      canvas.drawOval(shapeRRect(rect).rect, Paint{*color});
    } else {
      canvas.drawRRect(shapeRRect(rect), Paint{*color});
    }
  }
  if (border) border->paint(canvas, rect, borderRadius, circle);
}

}  // namespace toolkit
