/*
 * Computes a card shadow as nine pieces around an inner rectangle and paints them beneath the
 * child. geometryFor() is pure arithmetic on the arguments and a size, so it can be used without a
 * render tree. The component hands itself to the render object as its configuration, and paint()
 * asks it for the geometry of the current size each time.
 */
#include "dockui/presenter/widgets.card/gradient_shadow.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/rendering/layer.h"

namespace dockui::presenter {

namespace {

using toolkit::Alignment;
using toolkit::Color;
using toolkit::Rect;

// The gradient's alignments are resolved against the bounds, so callers pass the very rectangle
// they fill.
toolkit::Paint GradientPaint(toolkit::Gradient gradient, const Rect& bounds) {
  // The colour's opacity multiplies the shader's: fully opaque here.
  return toolkit::Paint{.color = Color(0xFF000000), .shader = toolkit::Shader{std::move(gradient), bounds}};
}

}  // namespace

std::optional<GradientShadow::Geometry> GradientShadow::geometryFor(toolkit::Size size) const {
  const double rc = args_.cornerRadius, b = args_.blurRadius;
  // With neither offset nor growth the shadow would lie wholly under the box.
  if (args_.offset == toolkit::Offset{} && b <= 0) return std::nullopt;
  Rect outer = Rect::FromOffsetSize(args_.offset, size).inflate(b);
  double o = std::min({outer.width() / 2, outer.height() / 2, 2 * b + rc});
  // No corner to fade over: nothing to paint (and nothing to divide by).
  if (!(o > 0)) return std::nullopt;
  // How far the wanted corner, 2 × blur + radius, was cut down to fit. The stops are distances
  // from the full corner's centre, so they move by this much to start at the inner rectangle
  // instead. A 20 × 20 box with radius 16, blur 4 has R 28 wide, o = 14 and shift = 24 - 14 = 10,
  // which makes the first stop (16 - 10) / 14 ≈ 0.43.
  double shift = 2 * b + rc - o;
  std::vector<double> stops = {(rc - shift) / o, (rc + b - shift) / o, (rc + b + o) / 2 / o, 1.0};
  // Small boxes give stops outside 0..1 or out of order; a gradient needs them within and rising.
  double previous = 0;
  for (double& stop : stops) {
    stop = std::max(std::clamp(stop, 0.0, 1.0), previous);
    previous = stop;
  }
  return Geometry{outer, o, outer.deflate(o), std::move(stops)};
}

// Sharing ownership through shared_from_this() requires that a mounted component is held by a
// shared_ptr.
std::shared_ptr<toolkit::RenderObject> GradientShadow::createRenderObject(toolkit::BuildContext&) const {
  return std::make_shared<internal::RenderGradientShadow>(
      std::static_pointer_cast<const GradientShadow>(shared_from_this()));
}

void GradientShadow::updateRenderObject(toolkit::BuildContext&, toolkit::RenderObject& renderObject) const {
  static_cast<internal::RenderGradientShadow&>(renderObject)
      .setConfig(std::static_pointer_cast<const GradientShadow>(shared_from_this()));
}

namespace internal {

// Repainting is enough, without layout, because the shadow never affects the box's size.
void RenderGradientShadow::setConfig(std::shared_ptr<const GradientShadow> config) {
  config_ = std::move(config);
  markNeedsPaint();
}

void RenderGradientShadow::paint(toolkit::PaintingContext& context, toolkit::Offset offset) {
  if (auto geometry = config_->geometryFor(size())) {
    // The colour falls to a half, a tenth and then zero. The last step keeps the red, green and
    // blue of c, so the edge does not drift toward black.
    const Color c = config_->args().color;
    const std::vector<Color> colors = {c, c.withOpacity(c.opacity() / 2), c.withOpacity(c.opacity() / 10),
                                       c.withAlpha(0)};
    const Rect r = geometry->outer.shift(offset), i = geometry->inner.shift(offset);
    // Each corner piece is an o × o square whose gradient is centred on the vertex touching the
    // inner rectangle. Radius 1.0 thus spans o, the same length as the bands, and the fades meet
    // at the seams.
    auto radial = [&](Alignment centre) {
      return toolkit::RadialGradient{.center = centre, .radius = 1.0, .colors = colors, .stops = geometry->stops};
    };
    auto linear = [&](Alignment begin, Alignment end) {
      return toolkit::LinearGradient{.begin = begin, .end = end, .colors = colors, .stops = geometry->stops};
    };
    toolkit::Canvas& canvas = context.canvas();
    const Rect topLeft{r.left, r.top, i.left, i.top}, topRight{i.right, r.top, r.right, i.top};
    const Rect bottomLeft{r.left, i.bottom, i.left, r.bottom}, bottomRight{i.right, i.bottom, r.right, r.bottom};
    canvas.drawRect(topLeft, GradientPaint(radial(Alignment::BottomRight()), topLeft));
    canvas.drawRect(topRight, GradientPaint(radial(Alignment::BottomLeft()), topRight));
    canvas.drawRect(bottomLeft, GradientPaint(radial(Alignment::TopRight()), bottomLeft));
    canvas.drawRect(bottomRight, GradientPaint(radial(Alignment::TopLeft()), bottomRight));
    // The bands stop where the corner squares begin. No piece overlaps another, since a
    // translucent colour laid down twice would show as a darker strip.
    const Rect right{i.right, i.top, r.right, i.bottom}, bottom{i.left, i.bottom, i.right, r.bottom};
    const Rect top{i.left, r.top, i.right, i.top}, left{r.left, i.top, i.left, i.bottom};
    canvas.drawRect(right, GradientPaint(linear(Alignment::CenterLeft(), Alignment::CenterRight()), right));
    canvas.drawRect(bottom, GradientPaint(linear(Alignment::TopCenter(), Alignment::BottomCenter()), bottom));
    // The inner rectangle has no width or height when o was limited to half of R.
    if (i.width() > 0 && i.height() > 0) canvas.drawRect(i, toolkit::Paint{.color = c});
    canvas.drawRect(top, GradientPaint(linear(Alignment::BottomCenter(), Alignment::TopCenter()), top));
    canvas.drawRect(left, GradientPaint(linear(Alignment::CenterRight(), Alignment::CenterLeft()), left));
  }
  RenderProxyBox::paint(context, offset);
}

}  // namespace internal

}  // namespace dockui::presenter
