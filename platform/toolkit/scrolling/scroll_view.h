// platform/toolkit/scrolling/scroll_view.h
//
// Scrolling lists whose children are built lazily:
// - RenderListViewport: lays out, one after another along its axis, only the
//   children that meet the viewport widened by the cache extent, asking its
//   element to build and drop them; unmeasured children count with the mean
//   extent of the measured ones; the offset that reveals a descendant at an
//   alignment; the visible items as fractions of the viewport;
// - ListView: the scrollable (drags and flings through the gesture arena,
//   the position, physics from the scroll configuration unless given,
//   notifications) over the viewport: Builder(), Separated() and Children()
//   lists on either axis, with physical or directional padding, shrink-wrap,
//   a fixed item extent, a cache extent;
// - Scrollable: finding the scroll position of a context and revealing a
//   descendant.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/widgets/basic.h"

namespace toolkit {

using IndexedComponentBuilder = std::function<ComponentRef(BuildContext&, int index)>;

// Where an item lies in the viewport: its edges as fractions of the
// viewport's extent (0 the leading edge, 1 the trailing one).
struct ItemPosition {
  int index;
  double itemLeadingEdge;
  double itemTrailingEdge;
  bool operator==(const ItemPosition&) const = default;
};

class RenderListViewport : public RenderBox {
 public:
  // The element that builds the children on demand.
  class ChildManager {
   public:
    virtual ~ChildManager() = default;
    virtual int childCount() = 0;
    virtual void createChild(int index) = 0;
    virtual void removeChild(int index) = 0;
  };

  RenderListViewport(Axis axis, ScrollPosition* position, ChildManager* manager);
  ~RenderListViewport() override;
  void setAxis(Axis axis);
  void setPosition(ScrollPosition* position);
  void setPadding(EdgeInsets padding);
  void setCacheExtent(double extent);
  void setShrinkWrap(bool value);
  // Every item this long along the axis; a fraction of the viewport instead when `fraction`.
  void setItemExtent(std::optional<double> extent, bool fractionOfViewport = false);
  void setOnItemPositions(std::function<void(const std::vector<ItemPosition>&)> callback) {
    onItemPositions_ = std::move(callback);
  }

  // Used by the element while it builds children.
  void insertChild(int index, std::shared_ptr<RenderBox> child);
  void removeChild(RenderBox& child);
  int builtChildCount() const { return int(children_.size()); }
  std::vector<int> builtIndices() const;

  // The scroll offset at which item `index` starts (estimated for unmeasured items).
  double offsetOfIndex(int index) const;
  // Makes the next layout put item `index`'s leading edge at `alignment` of the viewport.
  void revealIndex(int index, double alignment);
  // The scroll offset that puts `target`'s leading edge at `alignment` of the viewport.
  double getOffsetToReveal(const RenderObject& target, double alignment) const;
  const std::vector<ItemPosition>& itemPositions() const { return positions_; }
  double viewportExtent() const;

  void setupParentData(RenderObject& child) override;
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override;
  void performLayout() override;
  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;
  std::optional<Rect> describeApproximatePaintClip(const RenderObject&) const override { return paintBounds(); }

 protected:
  bool hitTestSelf(Offset) override { return true; }
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;

 private:
  double extentOf(int index) const;
  double mainOf(Size s) const { return axis_ == Axis::kVertical ? s.height : s.width; }
  bool layoutRange(double mainExtent, double crossExtent);
  Offset childOffset(const RenderBox& child) const;

  Axis axis_;
  ScrollPosition* position_;
  ChildManager* manager_;
  ListenerRef positionListener_;
  EdgeInsets padding_;
  double cacheExtent_ = 250;
  bool shrinkWrap_ = false;
  std::optional<double> itemExtent_;
  bool itemExtentIsFraction_ = false;
  std::map<int, std::shared_ptr<RenderBox>> children_;
  std::unordered_map<const RenderBox*, int> indices_;  // of the children, by child
  std::vector<double> measured_;  // NaN where unknown
  std::optional<std::pair<int, double>> reveal_;
  std::vector<ItemPosition> positions_;
  std::function<void(const std::vector<ItemPosition>&)> onItemPositions_;
};

// ListViewport: the render viewport with its lazily built children.
class ListViewport : public RenderObjectComponent {
 public:
  struct Args {
    Axis axis = Axis::kVertical;
    ScrollPosition* position = nullptr;
    int itemCount = 0;
    IndexedComponentBuilder builder{};
    EdgeInsets padding{};
    double cacheExtent = 250;
    bool shrinkWrap = false;
    std::optional<double> itemExtent{};
    bool itemExtentIsFraction = false;
    std::function<void(const std::vector<ItemPosition>&)> onItemPositions{};
    // Item index and alignment that the first layout puts in view.
    std::optional<std::pair<int, double>> initialReveal{};
    KeyRef key{};
  };
  explicit ListViewport(Args args) : RenderObjectComponent(args.key), args_(std::move(args)) {}
  std::shared_ptr<Element> createElement() const override;
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

// ListView: a scrollable list.
class ListView : public StatefulComponent {
 public:
  struct Args {
    Axis scrollDirection = Axis::kVertical;
    std::shared_ptr<ScrollController> controller{};
    ScrollPhysicsRef physics{};
    std::optional<EdgeInsets> padding{};
    std::optional<EdgeInsetsDirectional> directionalPadding{};
    bool shrinkWrap = false;
    double cacheExtent = 250;
    std::optional<double> itemExtent{};
    bool itemExtentIsFraction = false;
    int itemCount = 0;
    IndexedComponentBuilder itemBuilder{};
    IndexedComponentBuilder separatorBuilder{};
    std::function<void(const std::vector<ItemPosition>&)> onItemPositions{};
    std::optional<std::pair<int, double>> initialReveal{};
    // A position made by the caller (page views); else the controller's.
    std::function<std::unique_ptr<ScrollPosition>(ScrollPhysicsRef, AxisDirection)> positionFactory{};
    KeyRef viewportKey{};
    KeyRef key{};
  };
  explicit ListView(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Builder(Args args) { return std::make_shared<const ListView>(std::move(args)); }
  // Items with separators between them (itemCount counts the items).
  static ComponentRef Separated(Args args);
  static ComponentRef Children(std::vector<ComponentRef> children, Args args);
  static ComponentRef Children(std::vector<ComponentRef> children);
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

class Scrollable {
 public:
  // The position of the nearest scrollable above `context`, or null.
  static ScrollPosition* PositionOf(BuildContext& context);
  // The nearest viewport above `context`, or null.
  static RenderListViewport* ViewportOf(BuildContext& context);
  // Scrolls the nearest scrollable so that `context`'s box starts at
  // `alignment` of the viewport.
  static Future<void> EnsureVisible(BuildContext& context, double alignment = 0,
                                    Duration duration = Duration(0), CurveRef curve = nullptr);
};

}  // namespace toolkit
