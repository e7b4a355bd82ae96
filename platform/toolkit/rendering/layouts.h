// platform/toolkit/rendering/layouts.h
//
// Multi-child layouts:
// - RenderFlex: children in a row or a column. Children without a flex factor
//   are laid out first, unbounded along the main axis; the space left is shared
//   among flexible children by their factors (a tight fit fills its share, a
//   loose one may be smaller). The free space is then distributed by the main
//   axis alignment, and children are placed across by the cross alignment.
// - RenderStack: children on top of each other. Children without a position are
//   laid out by the stack's fit and aligned; positioned children are placed by
//   their top, right, bottom, left, width and height. The stack is as large as
//   its largest non-positioned child (or as the constraints, without one).
#pragma once

#include <optional>

#include "platform/toolkit/rendering/box.h"

namespace toolkit {

enum class Axis { kHorizontal, kVertical };
enum class MainAxisAlignment { kStart, kEnd, kCenter, kSpaceBetween, kSpaceAround, kSpaceEvenly };
enum class CrossAxisAlignment { kStart, kEnd, kCenter, kStretch };
enum class MainAxisSize { kMin, kMax };
enum class FlexFit { kTight, kLoose };

struct FlexParentData : ContainerBoxParentData {
  int flex = 0;  // 0: not flexible
  FlexFit fit = FlexFit::kTight;
  void describe(std::vector<std::string>& properties) const override;
};

class RenderFlex : public RenderBoxContainer {
 public:
  explicit RenderFlex(Axis direction = Axis::kHorizontal,
                      MainAxisAlignment mainAxisAlignment = MainAxisAlignment::kStart,
                      MainAxisSize mainAxisSize = MainAxisSize::kMax,
                      CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::kCenter)
      : direction_(direction),
        mainAxisAlignment_(mainAxisAlignment),
        mainAxisSize_(mainAxisSize),
        crossAxisAlignment_(crossAxisAlignment) {}
  void setDirection(Axis v);
  void setMainAxisAlignment(MainAxisAlignment v);
  void setMainAxisSize(MainAxisSize v);
  void setCrossAxisAlignment(CrossAxisAlignment v);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override { defaultPaint(context, offset); }
  // How far the children reach beyond the box along the main axis (0 when they fit).
  double overflow() const { return overflow_; }
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  double intrinsic(Axis sizingAxis, double extent, bool max);
  Axis direction_;
  MainAxisAlignment mainAxisAlignment_;
  MainAxisSize mainAxisSize_;
  CrossAxisAlignment crossAxisAlignment_;
  double overflow_ = 0;
};

struct StackParentData : ContainerBoxParentData {
  std::optional<double> top, right, bottom, left, width, height;
  bool isPositioned() const { return top || right || bottom || left || width || height; }
  void describe(std::vector<std::string>& properties) const override;
};

enum class StackFit { kLoose, kExpand, kPassthrough };

class RenderStack : public RenderBoxContainer {
 public:
  explicit RenderStack(Alignment alignment = Alignment::TopLeft(), StackFit fit = StackFit::kLoose,
                       Clip clipBehavior = Clip::kHardEdge)
      : alignment_(alignment), fit_(fit), clipBehavior_(clipBehavior) {}
  void setAlignment(Alignment v);
  void setFit(StackFit v);
  void setClipBehavior(Clip v);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;
  void debugDescribe(std::vector<std::string>& properties) const override;
  std::optional<Rect> describeApproximatePaintClip(const RenderObject&) const override {
    if (!hasOverflow_ || clipBehavior_ == Clip::kNone) return std::nullopt;
    return paintBounds();
  }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  double largestChild(double (RenderBox::*intrinsic)(double), double extent);
  Alignment alignment_;
  StackFit fit_;
  Clip clipBehavior_;
  bool hasOverflow_ = false;
};

}  // namespace toolkit
