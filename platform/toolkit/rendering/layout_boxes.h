// platform/toolkit/rendering/layout_boxes.h
//
// One-child render boxes that size or scale their child:
// - RenderFittedBox: lays the child out unconstrained and scales and places
//   it within its own box by a BoxFit and an alignment, clipping what
//   overflows when asked; a child that takes infinite room is not shown;
// - RenderConstrainedOverflowBox: as large as it may be; gives its child
//   other constraints (each bound replaced where given) and aligns it, so the
//   child may overflow;
// - RenderAspectRatio: the largest size of the given width / height ratio
//   that the constraints allow (the smallest size when neither side is
//   bounded); the child is tight at that size;
// - RenderLayoutBuilder: calls back with its constraints before it lays its
//   child out, whenever they change or a rebuild was asked for, so the child
//   can be made for the space it gets.
#pragma once

#include <functional>
#include <optional>

#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/layer.h"

namespace toolkit {

// The size within `c` closest to `size` that keeps its width / height ratio
// where the constraints allow.
Size ConstrainPreservingAspectRatio(const BoxConstraints& c, Size size);

class RenderFittedBox : public RenderProxyBox {
 public:
  explicit RenderFittedBox(BoxFit fit = BoxFit::kContain, Alignment alignment = Alignment::Center(),
                           Clip clipBehavior = Clip::kNone, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), fit_(fit), alignment_(alignment), clip_(clipBehavior) {}
  void setFit(BoxFit fit);
  void setAlignment(Alignment alignment);
  void setClipBehavior(Clip clip);
  // Child → this box's coordinates (identity without a child).
  Matrix childTransform() const;
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;
  // An overflowing child is cut at the box when it clips; a child that
  // cannot be fitted is not painted at all.
  std::optional<Rect> describeApproximatePaintClip(const RenderObject& child) const override;

 protected:
  void performLayout() override;

 private:
  bool overflows() const;
  bool showsChild() const;
  BoxFit fit_;
  Alignment alignment_;
  Clip clip_;
};

struct OverflowConstraints {
  std::optional<double> minWidth{}, maxWidth{}, minHeight{}, maxHeight{};
  bool operator==(const OverflowConstraints&) const = default;
};

class RenderConstrainedOverflowBox : public RenderBoxWithChild {
 public:
  explicit RenderConstrainedOverflowBox(OverflowConstraints limits = {}, Alignment alignment = Alignment::Center(),
                                        std::shared_ptr<RenderBox> child = nullptr)
      : limits_(limits), alignment_(alignment) {
    setChild(std::move(child));
  }
  void setLimits(OverflowConstraints limits);
  void setAlignment(Alignment alignment);
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool sizedByParent() const override { return true; }
  void performResize() override { setSize(constraints().biggest()); }
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;

 private:
  OverflowConstraints limits_;
  Alignment alignment_;
};

class RenderAspectRatio : public RenderProxyBox {
 public:
  // `aspectRatio` (width / height) must be finite and above 0 (else an ArgumentError).
  explicit RenderAspectRatio(double aspectRatio, std::shared_ptr<RenderBox> child = nullptr);
  double aspectRatio() const { return aspectRatio_; }
  void setAspectRatio(double aspectRatio);
  // `aspectRatio` when it is valid, else an ArgumentError.
  static double CheckedAspectRatio(double aspectRatio);

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  Size sizeFor(const BoxConstraints& c) const;
  double aspectRatio_;
};

class RenderLayoutBuilder : public RenderProxyBox {
 public:
  using LayoutCallback = std::function<void(const BoxConstraints& constraints)>;
  explicit RenderLayoutBuilder(LayoutCallback callback = nullptr) : callback_(std::move(callback)) {}
  void setCallback(LayoutCallback callback) { callback_ = std::move(callback); }
  // The next layout calls back even when the constraints stay the same.
  void markNeedsRebuild();

 protected:
  void performLayout() override;
  // What the child may be is not known before layout.
  double computeMinIntrinsicWidth(double) override { return 0; }
  double computeMaxIntrinsicWidth(double) override { return 0; }
  double computeMinIntrinsicHeight(double) override { return 0; }
  double computeMaxIntrinsicHeight(double) override { return 0; }

 private:
  LayoutCallback callback_;
  std::optional<BoxConstraints> lastBuilt_;
  bool needsRebuild_ = true;
};

}  // namespace toolkit
