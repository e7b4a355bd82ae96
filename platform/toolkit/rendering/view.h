// platform/toolkit/rendering/view.h
//
// RenderView: the root of a render tree. It gives its child tight constraints
// of the window's logical size, is a repaint boundary, and composites the layer
// tree into an ARGB image of the physical size (logical size × device pixel
// ratio).
//
// Example:
//   toolkit::PipelineOwner owner;
//   auto view = std::make_shared<toolkit::RenderView>(toolkit::Size(400, 300), 2.0);
//   view->attach(owner);
//   view->setChild(box);
//   view->scheduleInitialLayout();
//   owner.flushLayout(); owner.flushCompositingBits(); owner.flushPaint();
//   toolkit::Image frame = view->compositeFrame();  // 800 × 600 pixels
#pragma once

#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/rendering/box.h"

namespace toolkit {

class RenderView : public RenderObject {
 public:
  RenderView(Size logicalSize, double devicePixelRatio);
  ~RenderView() override;

  void setConfiguration(Size logicalSize, double devicePixelRatio);
  Size size() const { return size_; }
  double devicePixelRatio() const { return devicePixelRatio_; }
  RenderBox* child() const { return child_.get(); }
  void setChild(std::shared_ptr<RenderBox> child);
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;

  bool isRepaintBoundary() const override { return true; }
  void paint(PaintingContext& context, Offset offset) override;
  // Hit-tests at `position` (logical pixels); the view itself is hit last.
  void hitTest(HitTestResult& result, Offset position);
  // Draws the current layer tree into a new image over `background`.
  Image compositeFrame(Color background = Color::Transparent()) const;
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void performLayout() override;
  bool hasConstraints() const override { return true; }

 private:
  Size size_;
  double devicePixelRatio_;
  std::shared_ptr<RenderBox> child_;
};

}  // namespace toolkit
