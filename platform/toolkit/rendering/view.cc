/*
 * Connects a tree of boxes to a picture of fixed size. Layout passes the logical size down as
 * tight constraints, and painting fills the root layer. Compositing then draws that layer, scaled,
 * into a new image without changing the tree, so it shows the last painted state.
 */
#include "platform/toolkit/rendering/view.h"

#include <cairo.h>

#include <cmath>

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

RenderView::RenderView(Size logicalSize, double devicePixelRatio)
    : size_(logicalSize), devicePixelRatio_(devicePixelRatio) {
  layer = std::make_shared<OffsetLayer>();
}

RenderView::~RenderView() {
  // The child is shared and may outlive the view, so it must not keep this view as its parent.
  if (child_) OrphanChild(*child_);
}

void RenderView::setConfiguration(Size logicalSize, double devicePixelRatio) {
  if (logicalSize == size_ && devicePixelRatio == devicePixelRatio_) return;
  size_ = logicalSize;
  devicePixelRatio_ = devicePixelRatio;
  markNeedsLayout();
}

void RenderView::setChild(std::shared_ptr<RenderBox> child) {
  if (child_ == child) return;
  // The old child is released while child_ still points to it.
  if (child_) dropChild(*child_);
  child_ = std::move(child);
  if (child_) adoptChild(*child_);
}

void RenderView::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  if (child_) visitor(*child_);
}

void RenderView::performLayout() {
  if (child_) child_->layout(BoxConstraints::Tight(size_));
}

void RenderView::paint(PaintingContext& context, Offset offset) {
  if (child_) context.paintChild(*child_, offset);
}

void RenderView::hitTest(HitTestResult& result, Offset position) {
  if (child_) child_->hitTest(result, position);
  // Needs a view owned by a shared_ptr; shared_from_this() fails otherwise.
  result.add(shared_from_this());
}

Image RenderView::compositeFrame(Color background) const {
  int w = int(std::lround(size_.width * devicePixelRatio_));
  int h = int(std::lround(size_.height * devicePixelRatio_));
  Image image(w, h);
  if (background.alpha() != 0) image.fill(background);
  cairo_t* cr = cairo_create(image.surface());
  // Layers stay in logical units; only this scale turns them into pixels.
  cairo_scale(cr, devicePixelRatio_, devicePixelRatio_);
  if (layer) layer->composite(cr);
  cairo_destroy(cr);
  return image;
}

void RenderView::debugDescribe(std::vector<std::string>& properties) const {
  RenderObject::debugDescribe(properties);
  properties.push_back("size: " + size_.toString());
  properties.push_back("devicePixelRatio: " + FormatDouble(devicePixelRatio_));
}

}  // namespace toolkit
