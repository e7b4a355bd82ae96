/*
 * Marks changes on a tree of render objects and settles them later in flushes. A mark sets a flag
 * and climbs the parents to a node that can absorb the work: a relayout boundary, a repaint
 * boundary, or the root for compositing bits. That node goes on the owner's list. A flag already
 * set normally stops the climb, so code that needs a fresh climb clears it first. The flushes
 * check flags again, because an earlier node may have done the work.
 */
#include "platform/toolkit/rendering/object.h"

#include <algorithm>
#include <unordered_set>

#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/rendering/layout_guard.h"

namespace toolkit {

RenderObject::RenderObject() = default;
// The set of failed layouts is keyed by address: without this, a new object at the same address
// would count as failed and not paint.
RenderObject::~RenderObject() { internal::ForgetLayoutFailure(*this); }

void RenderObject::setupParentData(RenderObject& child) {
  if (!child.parentData_) child.parentData_ = std::make_unique<ParentData>();
}

void RenderObject::visitChildren(const std::function<void(RenderObject&)>&) const {}

void RenderObject::adoptChild(RenderObject& child) {
  setupParentData(child);
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  child.parent_ = this;
  if (attached()) child.attach(*owner_);
  redepthChild(child);
}

void RenderObject::dropChild(RenderObject& child) {
  child.cleanRelayoutBoundary();
  child.parent_ = nullptr;
  if (attached()) child.detach();
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
}

// Depths only grow. Under a parent at 2, a child at 0 moves to 3 and its own child at 1 to 4,
// while a child already at 5 stays. Gaps do no harm: the flushes only compare depths.
void RenderObject::redepthChild(RenderObject& child) {
  if (child.depth_ <= depth_) {
    child.depth_ = depth_ + 1;
    child.visitChildren([&child](RenderObject& grandchild) { child.redepthChild(grandchild); });
  }
}

void RenderObject::attach(PipelineOwner& owner) {
  owner_ = &owner;
  // Work marked while detached is handed to the owner now.
  if (needsLayout_ && relayoutBoundary_) {
    // Cleared first, or markNeedsLayout() could return at once and the owner would not hear of the
    // node.
    needsLayout_ = false;
    markNeedsLayout();
  }
  if (needsCompositingBitsUpdate_) {
    needsCompositingBitsUpdate_ = false;
    markNeedsCompositingBitsUpdate();
  }
  if (needsPaint_ && layer) {
    needsPaint_ = false;
    markNeedsPaint();
  }
  visitChildren([&owner](RenderObject& child) { child.attach(owner); });
}

void RenderObject::detach() {
  owner_ = nullptr;
  visitChildren([](RenderObject& child) { child.detach(); });
}

void RenderObject::cleanRelayoutBoundary() {
  if (relayoutBoundary_ != this) {
    relayoutBoundary_ = nullptr;
    needsLayout_ = true;
    visitChildren([](RenderObject& child) { child.cleanRelayoutBoundary(); });
  }
}

void RenderObject::markNeedsLayout() {
  // Tested ahead of needsLayout_: a parent can measure a node that is already dirty, and must
  // still learn that those sizes went stale.
  if (clearLayoutCaches() && parent_) {
    // The parent may have read our intrinsic sizes: it lays out again too.
    markParentNeedsLayout();
    return;
  }
  if (needsLayout_) return;
  if (relayoutBoundary_ == nullptr) {
    needsLayout_ = true;
    if (parent_) parent_->markNeedsLayout();
    return;
  }
  if (relayoutBoundary_ != this) {
    markParentNeedsLayout();
    return;
  }
  // A boundary absorbs the mark and leaves its parent alone. The list holds weak pointers, so a
  // node destroyed before the flush drops out.
  needsLayout_ = true;
  if (owner_) {
    owner_->needingLayout_.push_back(weak_from_this());
    owner_->requestVisualUpdate();
  }
}

void RenderObject::markParentNeedsLayout() {
  needsLayout_ = true;
  if (parent_) parent_->markNeedsLayout();
}

// Queues the root by hand: it has no parent to lay it out, and needsPaint_ starts out true, so
// markNeedsPaint() would return without listing it.
void RenderObject::scheduleInitialLayout() {
  relayoutBoundary_ = this;
  needsLayout_ = true;
  if (owner_) {
    owner_->needingLayout_.push_back(weak_from_this());
    owner_->needingPaint_.push_back(weak_from_this());
    owner_->requestVisualUpdate();
  }
}

bool RenderObject::beginLayout(bool parentUsesSize, bool tight, bool changed) {
  // One of these four conditions is enough to keep a size change inside this node. Otherwise a new
  // size can affect the parent, so the node shares the parent's boundary.
  RenderObject* boundary =
      (!parentUsesSize || sizedByParent() || tight || parent_ == nullptr) ? this : parent_->relayoutBoundary_;
  if (!needsLayout_ && !changed && boundary == relayoutBoundary_) return false;
  if (boundary != relayoutBoundary_ && relayoutBoundary_ != nullptr) {
    // Children that took our old boundary as theirs must find the new one.
    visitChildren([](RenderObject& child) { child.cleanRelayoutBoundary(); });
  }
  relayoutBoundary_ = boundary;
  return true;
}

void RenderObject::endLayout() {
  needsLayout_ = false;
  if (owner_) ++owner_->layoutCount;
  markNeedsPaint();
}

namespace internal {
namespace {

// Render objects whose last layout failed.
std::unordered_set<const RenderObject*>& FailedLayouts() {
  static std::unordered_set<const RenderObject*> failed;
  return failed;
}

}  // namespace

bool GuardLayout(const RenderObject& node, const std::function<void()>& layout) {
  try {
    layout();
    FailedLayouts().erase(&node);
    return true;
  } catch (...) {
    FailedLayouts().insert(&node);
    ReportCurrentToolkitError("rendering library", "during layout of " + ShortTypeName(typeid(node)));
    return false;
  }
}

bool LayoutFailed(const RenderObject& node) { return FailedLayouts().count(&node) != 0; }

void ForgetLayoutFailure(const RenderObject& node) { FailedLayouts().erase(&node); }

}  // namespace internal

void RenderObject::layoutWithoutResize() {
  // A throwing layout is recorded and reported, not passed on. endLayout() still runs, so the
  // flush continues and painting skips the node.
  internal::GuardLayout(*this, [this] { performLayout(); });
  endLayout();
}

void RenderObject::markNeedsPaint() {
  if (needsPaint_) return;
  needsPaint_ = true;
  if (isRepaintBoundary()) {
    if (owner_) {
      owner_->needingPaint_.push_back(weak_from_this());
      owner_->requestVisualUpdate();
    }
  } else if (parent_) {
    parent_->markNeedsPaint();
  } else if (owner_) {
    owner_->requestVisualUpdate();
  }
}

void RenderObject::markNeedsCompositingBitsUpdate() {
  if (needsCompositingBitsUpdate_) return;
  needsCompositingBitsUpdate_ = true;
  if (parent_) {
    parent_->markNeedsCompositingBitsUpdate();
    return;
  }
  if (owner_) owner_->needingCompositingBits_.push_back(weak_from_this());
}

void RenderObject::updateCompositingBits() {
  if (!needsCompositingBitsUpdate_) return;
  bool old = needsCompositing_;
  needsCompositing_ = false;
  // Children settle first, since this bit is the union of theirs plus the node's own needs. A
  // clean child returns at once and its old bit counts.
  visitChildren([this](RenderObject& child) {
    child.updateCompositingBits();
    if (child.needsCompositing_) needsCompositing_ = true;
  });
  if (isRepaintBoundary() || alwaysNeedsCompositing()) needsCompositing_ = true;
  if (old != needsCompositing_) {
    // Painting chooses canvas clips or clip layers by this bit.
    needsPaint_ = false;
    markNeedsPaint();
  }
  needsCompositingBitsUpdate_ = false;
}

void RenderObject::paint(PaintingContext&, Offset) {}

void RenderObject::paintWithContext(PaintingContext& context, Offset offset) {
  // A node still waiting for layout (for example under a parent that skips
  // laying it out) has nothing valid to paint.
  if (needsLayout_) return;
  needsPaint_ = false;
  if (internal::LayoutFailed(*this)) return;
  if (owner_) ++owner_->paintCount;
  try {
    paint(context, offset);
  } catch (...) {
    ReportCurrentToolkitError("rendering library", "during paint of " + ShortTypeName(typeid(*this)));
  }
}

void RenderObject::applyPaintTransform(const RenderObject&, Matrix&) const {}

Matrix RenderObject::getTransformTo(const RenderObject* ancestor) const {
  // Child → ancestor: the product of each parent's paint transform.
  std::vector<const RenderObject*> chain;
  // Collected child first. For A holding B holding C, the loop below forms (B in A) × (C in B), so
  // the innermost step applies first. A null ancestor, or one not on the path, leads to the root.
  for (const RenderObject* node = this; node && node != ancestor; node = node->parent_) chain.push_back(node);
  Matrix m;
  for (const RenderObject* node : chain) {
    if (!node->parent_) break;
    Matrix step;
    node->parent_->applyPaintTransform(*node, step);
    m = step.multiply(m);
  }
  return m;
}

void RenderObject::handleEvent(const PointerEvent&, const HitTestEntry&) {}

std::string RenderObject::typeName() const { return ShortTypeName(typeid(*this)); }

void RenderObject::debugDescribe(std::vector<std::string>& properties) const {
  if (parentData_) parentData_->describe(properties);
  if (needsLayout_) properties.push_back("NEEDS-LAYOUT");
  if (isRepaintBoundary()) properties.push_back("repaint-boundary");
}

void RenderObject::dumpInto(std::string& out, int depth) const {
  std::vector<std::string> properties;
  debugDescribe(properties);
  TreeDumper line;
  line.line(depth, typeName(), properties);
  out += line.text();
  visitChildren([&out, depth](RenderObject& child) { child.dumpInto(out, depth + 1); });
}

std::string RenderObject::toStringDeep() const {
  std::string out;
  dumpInto(out, 0);
  return out;
}

namespace {
// Repeats until the list stays empty, since a callback may queue more nodes. Each round clears the
// list before calling out, and holds its nodes by shared_ptr so that they survive being dropped
// from the tree meanwhile.
template <class F>
void Drain(std::vector<std::weak_ptr<RenderObject>>& list, bool deepestFirst, F each) {
  while (!list.empty()) {
    std::vector<std::shared_ptr<RenderObject>> nodes;
    for (auto& weak : list) {
      if (auto node = weak.lock()) nodes.push_back(std::move(node));
    }
    list.clear();
    std::stable_sort(nodes.begin(), nodes.end(), [deepestFirst](const auto& a, const auto& b) {
      return deepestFirst ? a->depth() > b->depth() : a->depth() < b->depth();
    });
    for (auto& node : nodes) each(*node);
  }
}
}  // namespace

void PipelineOwner::flushLayout() {
  Drain(needingLayout_, false, [this](RenderObject& node) {
    // Shallow nodes go first, so an ancestor may already have laid this one out. It may also have
    // been detached or moved to another owner since it was queued.
    if (node.needsLayout_ && node.owner_ == this && node.hasConstraints()) node.layoutWithoutResize();
  });
}

void PipelineOwner::flushCompositingBits() {
  Drain(needingCompositingBits_, false, [this](RenderObject& node) {
    if (node.owner_ == this) node.updateCompositingBits();
  });
}

void PipelineOwner::flushPaint() {
  // Marks stop at the nearest boundary, so an inner and an outer one can both be listed; the inner
  // goes first. Each is checked again, as its state may have changed.
  Drain(needingPaint_, true, [this](RenderObject& node) {
    if (node.needsPaint_ && node.owner_ == this && node.isRepaintBoundary()) {
      PaintingContext::RepaintCompositedChild(node);
    }
  });
}

}  // namespace toolkit
