// platform/toolkit/rendering/object.h
//
// Render objects: the retained tree that lays out, paints and hit-tests.
// - ParentData: what a parent stores on each child (offset, flex factor, ...);
// - RenderObject: layout marking (needs-layout, relayout boundaries), paint
//   marking (needs-paint, repaint boundaries with retained layers), the
//   compositing bit (whether a subtree holds layers of its own), attachment to
//   a PipelineOwner and a text dump of the tree;
// - PipelineOwner: the dirty lists of one tree and the flushes that clean them,
//   in frame order: layout, compositing bits, paint.
//
// Render objects are always held by std::shared_ptr (make them with
// std::make_shared): a parent owns its children, and hit-test paths keep the
// objects they hit alive until the pointer goes up.
//
// Layout: markNeedsLayout() climbs to the nearest relayout boundary (a node
// whose parent does not use its size, whose constraints are tight, or that is
// sized by its parent) and puts that node on the owner's list; flushLayout()
// lays the listed nodes out, shallowest first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/gestures/events.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/rendering/layer.h"

namespace toolkit {

class PipelineOwner;

struct ParentData {
  virtual ~ParentData() = default;
  // Properties for the tree dump.
  virtual void describe(std::vector<std::string>& /*properties*/) const {}
};

class RenderObject : public HitTestTarget, public std::enable_shared_from_this<RenderObject> {
 public:
  RenderObject();
  ~RenderObject() override;
  RenderObject(const RenderObject&) = delete;
  RenderObject& operator=(const RenderObject&) = delete;

  RenderObject* parent() const { return parent_; }
  int depth() const { return depth_; }
  PipelineOwner* owner() const { return owner_; }
  bool attached() const { return owner_ != nullptr; }
  ParentData* parentData() const { return parentData_.get(); }
  void setParentData(std::unique_ptr<ParentData> data) { parentData_ = std::move(data); }

  // Gives a new child the parent data this parent needs (called on adopt).
  virtual void setupParentData(RenderObject& child);
  virtual void visitChildren(const std::function<void(RenderObject&)>& visitor) const;
  virtual void attach(PipelineOwner& owner);
  virtual void detach();

  // ---- layout
  bool needsLayout() const { return needsLayout_; }
  // Overridable so a box can note the request on its own state first; an
  // override calls the base.
  virtual void markNeedsLayout();
  // For a node that is its own relayout boundary: lays it out again with the
  // constraints it had (the owner calls this).
  void layoutWithoutResize();
  bool isRelayoutBoundary() const { return relayoutBoundary_ == this; }
  // Schedules the first layout of a root.
  void scheduleInitialLayout();

  // ---- paint
  virtual bool isRepaintBoundary() const { return false; }
  virtual bool alwaysNeedsCompositing() const { return false; }
  bool needsPaint() const { return needsPaint_; }
  void markNeedsPaint();
  bool needsCompositing() const { return needsCompositing_; }
  void markNeedsCompositingBitsUpdate();
  void updateCompositingBits();
  // Paints this object; `offset` is where its origin lies in the context.
  virtual void paint(PaintingContext& context, Offset offset);
  void paintWithContext(PaintingContext& context, Offset offset);
  // Multiplies `transform` on the right by the transform that maps `child`'s
  // coordinates into this object's, as the child is painted.
  virtual void applyPaintTransform(const RenderObject& child, Matrix& transform) const;
  // The transform from this object's coordinates to `ancestor`'s (or the root's).
  Matrix getTransformTo(const RenderObject* ancestor) const;
  // The rectangle (in this object's coordinates) to which this object clips
  // `child` as it paints it: none when it does not clip, an empty one when it
  // does not paint the child at all. Used to find which part of a descendant
  // can be on screen.
  virtual std::optional<Rect> describeApproximatePaintClip(const RenderObject& /*child*/) const {
    return std::nullopt;
  }
  // The retained layer of a repaint boundary.
  std::shared_ptr<OffsetLayer> layer;

  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;

  // ---- diagnostics
  std::string typeName() const;
  // One line per node, children indented; each line: type name and properties.
  std::string toStringDeep() const;
  virtual void debugDescribe(std::vector<std::string>& properties) const;

 protected:
  void adoptChild(RenderObject& child);
  void dropChild(RenderObject& child);
  void redepthChild(RenderObject& child);
  // Clears the parent link of a child this object owns as it goes away.
  static void OrphanChild(RenderObject& child) { child.parent_ = nullptr; }
  // Lays this node out: `tight` and `parentUsesSize` decide the relayout
  // boundary, `changed` whether the constraints differ from the last ones.
  // Returns false when nothing had to be done.
  bool beginLayout(bool parentUsesSize, bool tight, bool changed);
  void endLayout();
  virtual void performLayout() = 0;
  virtual bool sizedByParent() const { return false; }
  virtual void performResize() {}
  // Called when cached intrinsic sizes must be dropped; true when some were.
  virtual bool clearLayoutCaches() { return false; }
  virtual bool hasConstraints() const = 0;

 private:
  friend class PipelineOwner;
  void markParentNeedsLayout();
  void cleanRelayoutBoundary();
  void dumpInto(std::string& out, int depth) const;

  RenderObject* parent_ = nullptr;
  PipelineOwner* owner_ = nullptr;
  int depth_ = 0;
  std::unique_ptr<ParentData> parentData_;
  RenderObject* relayoutBoundary_ = nullptr;
  bool needsLayout_ = true;
  bool needsPaint_ = true;
  bool needsCompositing_ = false;
  bool needsCompositingBitsUpdate_ = true;  // a new node computes its bit once
};

// PipelineOwner
class PipelineOwner {
 public:
  explicit PipelineOwner(std::function<void()> onNeedVisualUpdate = {})
      : onNeedVisualUpdate_(std::move(onNeedVisualUpdate)) {}
  void setOnNeedVisualUpdate(std::function<void()> callback) { onNeedVisualUpdate_ = std::move(callback); }
  void requestVisualUpdate() {
    if (onNeedVisualUpdate_) onNeedVisualUpdate_();
  }

  void flushLayout();
  void flushCompositingBits();
  void flushPaint();
  bool hasDirtyNodes() const {
    return !needingLayout_.empty() || !needingPaint_.empty() || !needingCompositingBits_.empty();
  }
  // Counters for tests and benchmarks: render objects laid out and painted
  // since they were last reset (a binding resets them as each frame starts).
  int layoutCount = 0;
  int paintCount = 0;

 private:
  friend class RenderObject;
  std::function<void()> onNeedVisualUpdate_;
  std::vector<std::weak_ptr<RenderObject>> needingLayout_;
  std::vector<std::weak_ptr<RenderObject>> needingPaint_;
  std::vector<std::weak_ptr<RenderObject>> needingCompositingBits_;
};

}  // namespace toolkit
