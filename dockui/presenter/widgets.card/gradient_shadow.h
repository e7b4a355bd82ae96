// dockui/presenter/widgets.card/gradient_shadow.h
//
// GradientShadow: the kit's soft shadow under a rounded card, painted with
// gradients alone (four radial corners, four linear bands and a solid centre;
// no blur filter, no layer) before its child. Its render object is a
// pass-through box: size and hit testing are the child's.
//
// The shadow's rectangle R is the box moved by `offset` and grown by
// `blurRadius`; o, the corner size, is min(R.width / 2, R.height / 2,
// 2 × blur + cornerRadius). The four colour stops are kept within 0..1 and
// never decrease, so small boxes get a valid gradient; with o of 0 or less (or
// no offset and no blur) only the child is painted.
#pragma once

#include <optional>
#include <vector>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class GradientShadow final : public toolkit::SingleChildRenderObjectComponent {
 public:
  struct Args {
    double cornerRadius = 0;
    toolkit::Color color = toolkit::Color(0x00000000);
    toolkit::Offset offset{};
    double blurRadius = 0;
    toolkit::ComponentRef child{};
    toolkit::KeyRef key{};
  };
  explicit GradientShadow(Args args)
      : SingleChildRenderObjectComponent(args.child, args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }

  // Where and how a box of `size` casts its shadow; none when nothing is painted.
  struct Geometry {
    toolkit::Rect outer;  // R
    double corner;        // o
    toolkit::Rect inner;  // I
    std::vector<double> stops;
  };
  std::optional<Geometry> geometryFor(toolkit::Size size) const;

  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext& context) const override;
  void updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const override;

 private:
  Args args_;
};

namespace internal {

// Paints the configuration's shadow, then the child; otherwise the child's box.
class RenderGradientShadow final : public toolkit::RenderProxyBox {
 public:
  explicit RenderGradientShadow(std::shared_ptr<const GradientShadow> config) : config_(std::move(config)) {}
  void setConfig(std::shared_ptr<const GradientShadow> config);
  const GradientShadow& config() const { return *config_; }
  void paint(toolkit::PaintingContext& context, toolkit::Offset offset) override;

 private:
  std::shared_ptr<const GradientShadow> config_;
};

}  // namespace internal

}  // namespace dockui::presenter
