/*
 * Connects the painting components to their render objects: createRenderObject() makes one from
 * the component's fields, and updateRenderObject() later copies the same fields into the one that
 * exists. The two must cover the same fields, since one left out of the update would keep its old
 * value after a rebuild. Blur and colour filter share RenderLayerEffects and differ only in the
 * effect they fill in.
 */
#include "platform/toolkit/widgets/painting.h"

namespace toolkit {

namespace {
// The cast is unchecked: R must be the class the same component's createRenderObject() makes, so
// the two change together.
template <class R>
R& As(RenderObject& r) {
  return static_cast<R&>(r);
}
}  // namespace

std::shared_ptr<RenderObject> DecoratedShape::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderDecoratedShape>(decoration_, position_);
}
void DecoratedShape::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& box = As<RenderDecoratedShape>(r);
  box.setDecoration(decoration_);
  box.setPosition(position_);
}

ComponentRef ClipPath::Shape(ShapeBorderRef shape, ComponentRef child, Clip clipBehavior) {
  // The shape is turned into an ordinary clipper, so later updates go through setClipper() as for
  // a hand-written one.
  return toolkit::Make<ClipPath>(RenderClipPath::ShapeClipper(std::move(shape)), std::move(child), clipBehavior);
}
std::shared_ptr<RenderObject> ClipPath::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderClipPath>(clipper_, clip_);
}
void ClipPath::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& clip = As<RenderClipPath>(r);
  clip.setClipper(clipper_);
  clip.setClipBehavior(clip_);
}

std::shared_ptr<RenderObject> ShaderMask::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderShaderMask>(callback_, blendMode_);
}
void ShaderMask::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& mask = As<RenderShaderMask>(r);
  mask.setShaderCallback(callback_);
  mask.setBlendMode(blendMode_);
}

std::shared_ptr<RenderObject> ImageFiltered::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderLayerEffects>(LayerEffects{.blurSigma = sigma_});
}
void ImageFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  // Passes a whole LayerEffects with only the blur named; its other fields have their defaults.
  As<RenderLayerEffects>(r).setEffects(LayerEffects{.blurSigma = sigma_});
}

std::shared_ptr<RenderObject> ColorFiltered::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderLayerEffects>(LayerEffects{.colorFilter = filter_});
}
void ColorFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  As<RenderLayerEffects>(r).setEffects(LayerEffects{.colorFilter = filter_});
}

std::shared_ptr<RenderObject> CustomPaint::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderCustomPaint>(args_.painter, args_.foregroundPainter, args_.size);
}
void CustomPaint::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& paint = As<RenderCustomPaint>(r);
  paint.setPainter(args_.painter);
  paint.setForegroundPainter(args_.foregroundPainter);
  paint.setPreferredSize(args_.size);
}

}  // namespace toolkit
