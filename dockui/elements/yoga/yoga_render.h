// dockui/elements/yoga/yoga_render.h
//
// The render boxes of flexbox layout:
// - RenderYogaRoot: the top of one flexbox tree; its layout resolves pending
//   stub insertions, then computes the layout of the whole tree once;
// - RenderYoga: a container; it keeps its children's native nodes in the same
//   order as its render children and places each child at the rectangle the
//   computation gave its node (animated by its animation description), clipping
//   the children when they overflow it;
// - RenderYogaLeaf: a leaf whose child is an ordinary box, measured by the
//   library through the leaf's layout callback;
// - RenderYogaStubLeaf / RenderYogaStubRoot: a pair joined by a stub key, so
//   that the node of the flexbox box under the stub root takes the stub leaf's
//   place in the container above, with ordinary boxes in between.
//
// Nodes are made by the constructors and released by freeResources() (the
// release hook of the mounted views calls it at unmount). Everything runs on
// the UI thread; the stub maps and the pending set are unsynchronized module
// state.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>

#include "dockui/elements/yoga/yoga_node.h"
#include "dockui/elements/yoga/yoga_node_animation.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/release_hook.h"

namespace dockui::elements {

// A stub key joins one YogaStubLeaf with the YogaStubRoot inside it.
using YogaStubKey = uint64_t;
// A key no earlier call returned.
YogaStubKey NewYogaStubKey();

// YogaParentData: a child's offset and sibling links; a child never placed
// has the offset (+∞, +∞).
struct YogaParentData : toolkit::ContainerBoxParentData {
  YogaParentData() { offset = {toolkit::kInfinity, toolkit::kInfinity}; }
};

namespace internal {

// What a RenderYoga accepts as a flexbox child: a box that answers a node.
class RenderYogaInternal {
 public:
  virtual ~RenderYogaInternal() = default;
  // The child's node: its own, or for a stub leaf that of the box under its
  // stub root (null while there is none).
  virtual const YogaNode* yogaNode() const = 0;
};

// _isOverflow: `rect` (relative to a container of `size`) starts before the
// container or ends more than 1e-10 past its right or bottom edge.
bool IsOverflow(toolkit::Size size, const YogaRect& rect);

// A flexbox box that owns a node (RenderYoga, RenderYogaLeaf): it holds its
// animation description and the size it occupies now in its parent.
class YogaNodeManager : public RenderYogaInternal, public toolkit::ReleasesResources {
 public:
  // Makes the node. When the layout library fails, the box is made without a
  // node and the failure is raised by its first layout (checkNode()), so that
  // it reaches the toolkit's error hook through the frame that needed it.
  YogaNodeManager(const YogaStyle& style, std::optional<YogaNodeAnimationInfo> info);
  const YogaNode* yogaNode() const override { return node_ && !node_->freed() ? &*node_ : nullptr; }
  const YogaStyle& style() const { return style_; }
  const std::optional<YogaNodeAnimationInfo>& animationInfo() const { return animationInfo_; }
  // Raises the failure that kept the node from being made, if any.
  void checkNode() const;
  std::optional<toolkit::Size> currentSize;

 protected:
  // The setters' rule: true when the stored value changed and layout is due.
  bool storeStyle(const YogaStyle& style);
  bool storeAnimationInfo(std::optional<YogaNodeAnimationInfo> info);
  void freeNode() {
    if (node_) node_->free();
  }
  std::optional<YogaNode> node_;
  std::exception_ptr nodeError_;
  YogaStyle style_;
  std::optional<YogaNodeAnimationInfo> animationInfo_;
};

}  // namespace internal

class RenderYoga final : public toolkit::RenderBoxContainer, public internal::YogaNodeManager {
 public:
  explicit RenderYoga(const YogaStyle& style = {}, std::optional<YogaNodeAnimationInfo> animationInfo = std::nullopt,
                      toolkit::Clip clipBehavior = toolkit::Clip::kHardEdge);
  ~RenderYoga() override;

  void setStyle(const YogaStyle& style);
  void setAnimationInfo(std::optional<YogaNodeAnimationInfo> info);
  toolkit::Clip clipBehavior() const { return clipBehavior_; }
  void setClipBehavior(toolkit::Clip clip);
  bool hasOverflow() const { return hasOverflow_; }
  // The animations of the children that have one (for tests).
  const internal::YogaNodeAnimation* animationOf(const YogaNode& child) const;

  void insert(std::shared_ptr<toolkit::RenderBox> child, toolkit::RenderBox* after = nullptr) override;
  void remove(toolkit::RenderBox& child) override;
  void move(toolkit::RenderBox& child, toolkit::RenderBox* after) override;
  void setupParentData(toolkit::RenderObject& child) override;
  void paint(toolkit::PaintingContext& context, toolkit::Offset offset) override;
  // Disposes every child animation, then releases the node.
  void freeResources() override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void performLayout() override;

 private:
  void insertInternal(toolkit::RenderBox& child, toolkit::RenderBox* after);
  void removeInternal(toolkit::RenderBox& child);
  // Places `child` at (or on its way to) `target`; returns the size it gets.
  toolkit::Size placeChild(toolkit::RenderBox& child, const YogaNode& node, const YogaRect& target,
                           internal::YogaNodeManager* owner);
  void disposeAnimations();

  toolkit::Clip clipBehavior_;
  bool hasOverflow_ = false;
  std::shared_ptr<toolkit::ClipLayer> clipLayer_;
  std::unordered_map<intptr_t, std::unique_ptr<internal::YogaNodeAnimation>> animations_;
};

class RenderYogaLeaf final : public toolkit::RenderProxyBox, public internal::YogaNodeManager {
 public:
  explicit RenderYogaLeaf(const YogaStyle& style = {},
                          std::optional<YogaNodeAnimationInfo> animationInfo = std::nullopt,
                          std::shared_ptr<toolkit::RenderBox> child = nullptr);
  ~RenderYogaLeaf() override;

  void setStyle(const YogaStyle& style);
  void setAnimationInfo(std::optional<YogaNodeAnimationInfo> info);
  // Taking a child installs the leaf's layout callback on its node; dropping
  // it removes the callback.
  void setChild(std::shared_ptr<toolkit::RenderBox> child) override;
  // Marks the node dirty (measured again), then requests layout.
  void markNeedsLayout() override;
  void freeResources() override;

 protected:
  void performLayout() override;

 private:
  toolkit::Size measure(double width, bool widthLoose, double height, bool heightLoose);
  bool measuring_ = false;
};

class RenderYogaRoot final : public toolkit::RenderProxyBox {
 public:
  explicit RenderYogaRoot(YogaDirection direction = YogaDirection::kInherit,
                          std::shared_ptr<toolkit::RenderBox> child = nullptr)
      : toolkit::RenderProxyBox(std::move(child)), direction_(direction) {}
  YogaDirection direction() const { return direction_; }
  void setDirection(YogaDirection direction);

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  YogaRect layoutTree(double minWidth, double minHeight, double maxWidth, double maxHeight);
  YogaDirection direction_;
};

class RenderYogaStubLeaf final : public toolkit::RenderProxyBox, public internal::RenderYogaInternal {
 public:
  explicit RenderYogaStubLeaf(YogaStubKey stubKey, std::shared_ptr<toolkit::RenderBox> child = nullptr);
  ~RenderYogaStubLeaf() override;
  YogaStubKey stubKey() const { return stubKey_; }
  void setStubKey(YogaStubKey key);
  const YogaNode* yogaNode() const override;
  // The flexbox box under the stub root of the same key (null without one).
  internal::YogaNodeManager* innerBox() const;

  void attach(toolkit::PipelineOwner& owner) override;
  void detach() override;
  void setChild(std::shared_ptr<toolkit::RenderBox> child) override;

 private:
  YogaStubKey stubKey_;
};

class RenderYogaStubRoot final : public toolkit::RenderProxyBox {
 public:
  explicit RenderYogaStubRoot(YogaStubKey stubKey, std::shared_ptr<toolkit::RenderBox> child = nullptr);
  ~RenderYogaStubRoot() override;
  YogaStubKey stubKey() const { return stubKey_; }
  void setStubKey(YogaStubKey key);
  // The node of the flexbox box that is this box's child (null without one).
  const YogaNode* childNode() const;
  internal::YogaNodeManager* childBox() const;

  void attach(toolkit::PipelineOwner& owner) override;
  void detach() override;
  void setChild(std::shared_ptr<toolkit::RenderBox> child) override;

 private:
  void registerRoot();
  void unregisterRoot();
  YogaStubKey stubKey_;
};

// _resolveDirtyStubKeys: puts the nodes of pending stub leaves into their
// containers' nodes, in render order. Runs at the start of every root layout.
void ResolveDirtyStubKeys();
// How many stub keys are pending (for tests).
size_t DirtyStubKeyCount();

}  // namespace dockui::elements
