// platform/toolkit/rendering/box.h
//
// The box protocol: a parent gives its child BoxConstraints (minimum and
// maximum width and height; a maximum may be infinite), the child picks a Size
// within them, and the parent places it at an offset kept in the child's
// BoxParentData.
// - BoxConstraints: tight (one size), loose (zero to a maximum), unbounded;
// - RenderBox: layout(constraints, parentUsesSize), size, intrinsic size queries
//   (cached until the next layout request), hit testing in box coordinates;
// - RenderProxyBox: one child that takes the box's constraints and gives it its
//   size, painted and hit-tested as if the proxy were not there;
// - RenderBoxContainer: a list of children in sibling order (insert after a
//   sibling, move, remove), hit-tested last painted first.
//
// Example:
//   auto box = std::make_shared<toolkit::RenderConstrainedBox>(
//       toolkit::BoxConstraints::TightFor(100, 50));
//   box->layout(toolkit::BoxConstraints::Loose({300, 300}), true);
//   box->size();  // Size(100, 50)
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/rendering/object.h"

namespace toolkit {

struct BoxConstraints {
  double minWidth = 0;
  double maxWidth = kInfinity;
  double minHeight = 0;
  double maxHeight = kInfinity;

  static constexpr BoxConstraints Tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  // Tight in the given dimensions, unconstrained (0..∞) in the others.
  static BoxConstraints TightFor(std::optional<double> width, std::optional<double> height);
  static constexpr BoxConstraints Loose(Size s) { return {0, s.width, 0, s.height}; }
  // Tight at the given size where given, else as large as the incoming maximum (∞).
  static BoxConstraints Expand(std::optional<double> width = std::nullopt,
                               std::optional<double> height = std::nullopt);
  constexpr bool operator==(const BoxConstraints&) const = default;

  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  bool isTight() const { return hasTightWidth() && hasTightHeight(); }
  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool isNormalized() const;

  double constrainWidth(double width = kInfinity) const;
  double constrainHeight(double height = kInfinity) const;
  Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
  Size biggest() const { return {constrainWidth(), constrainHeight()}; }
  Size smallest() const { return {constrainWidth(0), constrainHeight(0)}; }
  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  BoxConstraints deflate(const EdgeInsets& insets) const;
  // These constraints made to fit inside `other` (each bound clamped to other's range).
  BoxConstraints enforce(const BoxConstraints& other) const;
  BoxConstraints tighten(std::optional<double> width, std::optional<double> height) const;
  BoxConstraints widthConstraints() const { return {minWidth, maxWidth, 0, kInfinity}; }
  BoxConstraints heightConstraints() const { return {0, kInfinity, minHeight, maxHeight}; }
  std::string toString() const;
};

struct BoxParentData : ParentData {
  Offset offset;
  void describe(std::vector<std::string>& properties) const override;
};

class RenderBox;

// Boxes hit-test into the general result, stepping into children with its
// addWithPaintOffset() and addWithPaintTransform().
using BoxHitTestResult = HitTestResult;

class RenderBox : public RenderObject {
 public:
  void setupParentData(RenderObject& child) override;

  // Lays the box out. With `parentUsesSize` false the parent promises not to
  // read size(), so the box becomes a relayout boundary.
  void layout(const BoxConstraints& constraints, bool parentUsesSize = false);
  const BoxConstraints& constraints() const { return constraints_; }
  Size size() const { return size_; }
  bool hasSize() const { return hasSize_; }
  Rect paintBounds() const { return Rect::FromOffsetSize({}, size_); }

  // Intrinsic sizes: the smallest width at which the box paints all its
  // content for `height`, the width beyond which more width does not help, and
  // likewise for heights. Cached per argument until the next layout request.
  double getMinIntrinsicWidth(double height);
  double getMaxIntrinsicWidth(double height);
  double getMinIntrinsicHeight(double width);
  double getMaxIntrinsicHeight(double width);

  // Adds this box (and what it holds) to `result` when `position` (in box
  // coordinates) lies inside it and a child or the box itself is hit.
  virtual bool hitTest(BoxHitTestResult& result, Offset position);

  // The offset of this box in its parent (BoxParentData), zero without one.
  Offset offsetInParent() const;
  // This box's top left in the coordinates of the root (or `ancestor`).
  Offset localToGlobal(Offset point, const RenderObject* ancestor = nullptr) const;
  Offset globalToLocal(Offset point, const RenderObject* ancestor = nullptr) const;

  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void setSize(Size s) { size_ = s; hasSize_ = true; }
  virtual double computeMinIntrinsicWidth(double /*height*/) { return 0; }
  virtual double computeMaxIntrinsicWidth(double /*height*/) { return 0; }
  virtual double computeMinIntrinsicHeight(double /*width*/) { return 0; }
  virtual double computeMaxIntrinsicHeight(double /*width*/) { return 0; }
  virtual bool hitTestSelf(Offset /*position*/) { return false; }
  virtual bool hitTestChildren(BoxHitTestResult& /*result*/, Offset /*position*/) { return false; }
  bool hasConstraints() const override { return hasConstraints_; }
  bool clearLayoutCaches() override;
  // A box sized by its parent computes its size here from constraints() alone.
  void performResize() override { setSize(constraints_.smallest()); }

 private:
  double cachedIntrinsic(int kind, double argument);
  BoxConstraints constraints_;
  bool hasConstraints_ = false;
  Size size_;
  bool hasSize_ = false;
  std::map<std::pair<int, double>, double> intrinsics_;
};

// RenderBoxWithChild: the one-child bookkeeping shared by proxies and shifted boxes.
class RenderBoxWithChild : public RenderBox {
 public:
  ~RenderBoxWithChild() override {
    if (child_) OrphanChild(*child_);
  }
  RenderBox* child() const { return child_.get(); }
  const std::shared_ptr<RenderBox>& childRef() const { return child_; }
  // Drops the old child and adopts the new one; overrides call the base.
  virtual void setChild(std::shared_ptr<RenderBox> child);
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;

 private:
  std::shared_ptr<RenderBox> child_;
};

// RenderProxyBox
class RenderProxyBox : public RenderBoxWithChild {
 public:
  explicit RenderProxyBox(std::shared_ptr<RenderBox> child = nullptr) { setChild(std::move(child)); }
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;
};

// How a proxy with a hit-test behaviour treats hits:
// - deferToChild: hit only where a child is hit;
// - opaque: hit everywhere in its box, and nothing visually behind it is hit;
// - translucent: hit everywhere in its box, and what lies behind is hit too.
enum class HitTestBehavior { kDeferToChild, kOpaque, kTranslucent };

class RenderProxyBoxWithHitTestBehavior : public RenderProxyBox {
 public:
  explicit RenderProxyBoxWithHitTestBehavior(HitTestBehavior behavior = HitTestBehavior::kDeferToChild,
                                             std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), behavior_(behavior) {}
  HitTestBehavior behavior() const { return behavior_; }
  void setBehavior(HitTestBehavior behavior) { behavior_ = behavior; }
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  bool hitTestSelf(Offset) override { return behavior_ == HitTestBehavior::kOpaque; }

 private:
  HitTestBehavior behavior_;
};

// A child's place in a container's list.
struct ContainerBoxParentData : BoxParentData {
  RenderBox* previousSibling = nullptr;
  std::shared_ptr<RenderBox> nextSibling;
};

// RenderBoxContainer: children in sibling order. The container owns them.
class RenderBoxContainer : public RenderBox {
 public:
  ~RenderBoxContainer() override;
  void setupParentData(RenderObject& child) override;
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;

  // Inserts `child` after `after` (null: first).
  virtual void insert(std::shared_ptr<RenderBox> child, RenderBox* after = nullptr);
  void add(std::shared_ptr<RenderBox> child) { insert(std::move(child), lastChild_); }
  virtual void remove(RenderBox& child);
  // Moves `child` to follow `after` (null: first).
  virtual void move(RenderBox& child, RenderBox* after);
  void removeAll();

  RenderBox* firstChild() const { return firstChild_.get(); }
  RenderBox* lastChild() const { return lastChild_; }
  int childCount() const { return childCount_; }
  static RenderBox* ChildAfter(const RenderBox& child);
  static RenderBox* ChildBefore(const RenderBox& child);
  std::vector<RenderBox*> children() const;

 protected:
  // Tests children from the last (painted on top) to the first.
  bool defaultHitTestChildren(BoxHitTestResult& result, Offset position);
  void defaultPaint(PaintingContext& context, Offset offset);
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    return defaultHitTestChildren(result, position);
  }

 private:
  static ContainerBoxParentData& Data(const RenderBox& child);
  void link(std::shared_ptr<RenderBox> child, RenderBox* after);
  std::shared_ptr<RenderBox> unlink(RenderBox& child);
  std::shared_ptr<RenderBox> firstChild_;
  RenderBox* lastChild_ = nullptr;
  int childCount_ = 0;
};

}  // namespace toolkit
