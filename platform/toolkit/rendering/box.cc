/*
 * Implements box layout, hit testing, coordinate conversion and child lists. Constraints travel
 * down through layout(), which stores them before the subclass hooks run, and sizes come back
 * through setSize(); hit testing finds nothing in a box that has no size yet. A child's offset
 * lives in its parent data, where container painting, hit testing and transforms all read it. The
 * container also keeps its sibling links there, so a child has to be adopted before it is linked.
 */
#include "platform/toolkit/rendering/box.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/rendering/layout_guard.h"
#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

// ---------------------------------------------------------------- constraints

BoxConstraints BoxConstraints::TightFor(std::optional<double> width, std::optional<double> height) {
  // TightFor(100, nullopt) gives a width of 100..100 and a height of 0..∞.
  return {width.value_or(0), width.value_or(kInfinity), height.value_or(0), height.value_or(kInfinity)};
}

BoxConstraints BoxConstraints::Expand(std::optional<double> width, std::optional<double> height) {
  // A missing dimension gets ∞ as its minimum too, so it only becomes usable once enforced:
  // against a parent's 0..300 both bounds clamp to 300.
  return {width.value_or(kInfinity), width.value_or(kInfinity), height.value_or(kInfinity),
          height.value_or(kInfinity)};
}

bool BoxConstraints::isNormalized() const {
  // A NaN bound fails its comparison, so such constraints count as not normalized.
  return minWidth >= 0 && minWidth <= maxWidth && minHeight >= 0 && minHeight <= maxHeight;
}

// std::clamp needs low <= high, so an inverted range collapses to its minimum: with 50..20, a
// width of 30 becomes 50.
double BoxConstraints::constrainWidth(double width) const { return std::clamp(width, minWidth, std::max(minWidth, maxWidth)); }

double BoxConstraints::constrainHeight(double height) const {
  return std::clamp(height, minHeight, std::max(minHeight, maxHeight));
}

BoxConstraints BoxConstraints::deflate(const EdgeInsets& in) const {
  double h = in.horizontal();
  double v = in.vertical();
  double dMinW = std::max(0.0, minWidth - h);
  double dMinH = std::max(0.0, minHeight - v);
  // Minimums stop at zero and maximums never fall below them. A width of 100..120 less 110 gives
  // 0..10; less 150 it gives 0..0. An infinite maximum stays infinite under finite insets.
  return {dMinW, std::max(dMinW, maxWidth - h), dMinH, std::max(dMinH, maxHeight - v)};
}

BoxConstraints BoxConstraints::enforce(const BoxConstraints& o) const {
  // The upper bound is raised to the lower one if needed, as std::clamp requires. Fitting 0..500
  // into 100..300 yields 100..300.
  auto c = [](double v, double lo, double hi) { return std::clamp(v, lo, std::max(lo, hi)); };
  return {c(minWidth, o.minWidth, o.maxWidth), c(maxWidth, o.minWidth, o.maxWidth),
          c(minHeight, o.minHeight, o.maxHeight), c(maxHeight, o.minHeight, o.maxHeight)};
}

BoxConstraints BoxConstraints::tighten(std::optional<double> width, std::optional<double> height) const {
  BoxConstraints r = *this;
  // The request yields to the existing range: 250 within 0..200 becomes 200..200. There is no
  // guard for inverted bounds here, so the range must have min <= max.
  if (width) r.minWidth = r.maxWidth = std::clamp(*width, minWidth, maxWidth);
  if (height) r.minHeight = r.maxHeight = std::clamp(*height, minHeight, maxHeight);
  return r;
}

std::string BoxConstraints::toString() const {
  auto range = [](double lo, double hi, const char* name) {
    if (lo == hi) return std::string(name) + "=" + FormatDouble(lo);
    return FormatDouble(lo) + "<=" + name + "<=" + FormatDouble(hi);
  };
  return "BoxConstraints(" + range(minWidth, maxWidth, "w") + ", " + range(minHeight, maxHeight, "h") + ")";
}

void BoxParentData::describe(std::vector<std::string>& properties) const {
  properties.push_back("offset: " + offset.toString());
}

// ---------------------------------------------------------------- RenderBox

void RenderBox::setupParentData(RenderObject& child) {
  // Data of a derived type passes the cast and is kept, along with its offset; anything else is
  // replaced and the offset starts from zero.
  if (!dynamic_cast<BoxParentData*>(child.parentData())) child.setParentData(std::make_unique<BoxParentData>());
}

void RenderBox::layout(const BoxConstraints& c, bool parentUsesSize) {
  // Compared before constraints_ is overwritten; a first layout always counts as changed.
  bool changed = !hasConstraints_ || !(c == constraints_);
  if (!beginLayout(parentUsesSize, c.isTight(), changed)) return;
  // Stored ahead of the hooks, because performResize() and performLayout() read them through
  // constraints().
  constraints_ = c;
  hasConstraints_ = true;
  bool laidOut = internal::GuardLayout(*this, [this] {
    if (sizedByParent()) performResize();
    performLayout();
  });
  // A failed box takes the least room it may; its parent goes on.
  if (!laidOut) setSize(constraints_.smallest());
  // Reached after a failed layout as well, so each beginLayout() that returned true gets its
  // matching end.
  endLayout();
}

bool RenderBox::clearLayoutCaches() {
  if (intrinsics_.empty()) return false;
  intrinsics_.clear();
  return true;
}

// The kind is part of the key, so the four queries share one map without mixing answers for equal
// arguments. The numbers must agree with the getters below; kind 3 is handled by the default
// branch.
double RenderBox::cachedIntrinsic(int kind, double argument) {
  auto key = std::make_pair(kind, argument);
  auto it = intrinsics_.find(key);
  if (it != intrinsics_.end()) return it->second;
  double v = 0;
  switch (kind) {
    case 0:
      v = computeMinIntrinsicWidth(argument);
      break;
    case 1:
      v = computeMaxIntrinsicWidth(argument);
      break;
    case 2:
      v = computeMinIntrinsicHeight(argument);
      break;
    default:
      v = computeMaxIntrinsicHeight(argument);
      break;
  }
  intrinsics_[key] = v;
  return v;
}

double RenderBox::getMinIntrinsicWidth(double height) { return cachedIntrinsic(0, height); }
double RenderBox::getMaxIntrinsicWidth(double height) { return cachedIntrinsic(1, height); }
double RenderBox::getMinIntrinsicHeight(double width) { return cachedIntrinsic(2, width); }
double RenderBox::getMaxIntrinsicHeight(double width) { return cachedIntrinsic(3, width); }

bool RenderBox::hitTest(BoxHitTestResult& result, Offset position) {
  // A child that sticks out of this box cannot be hit there, since the bounds are checked before
  // any child is asked.
  if (!hasSize_ || !size_.contains(position)) return false;
  // The box itself is asked only when no child was hit. Children add themselves during the call,
  // so the result lists the deepest box first. shared_from_this() requires the box to be owned by
  // a shared_ptr.
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(shared_from_this());
    return true;
  }
  return false;
}

Offset RenderBox::offsetInParent() const {
  auto* data = dynamic_cast<BoxParentData*>(parentData());
  return data ? data->offset : Offset();
}

Offset RenderBox::localToGlobal(Offset point, const RenderObject* ancestor) const {
  return getTransformTo(ancestor).transformPoint(point);
}

Offset RenderBox::globalToLocal(Offset point, const RenderObject* ancestor) const {
  auto inverse = getTransformTo(ancestor).inverted();
  // A transform without an inverse, such as a scale to zero, maps to an infinite point, which lies
  // in no finite box.
  return inverse ? inverse->transformPoint(point) : Offset(kInfinity, kInfinity);
}

void RenderBox::applyPaintTransform(const RenderObject& child, Matrix& transform) const {
  auto* data = dynamic_cast<BoxParentData*>(child.parentData());
  if (data) transform = transform.multiply(Matrix::Translation(data->offset.dx, data->offset.dy));
}

void RenderBox::debugDescribe(std::vector<std::string>& properties) const {
  RenderObject::debugDescribe(properties);
  if (hasSize_) properties.push_back("size: " + size_.toString());
  if (hasConstraints_) properties.push_back("constraints: " + constraints_.toString());
}

// ---------------------------------------------------------------- one child

void RenderBoxWithChild::setChild(std::shared_ptr<RenderBox> child) {
  if (child_ == child) return;
  // The old child is dropped while child_ still owns it, so the reference stays valid during the
  // call.
  if (child_) dropChild(*child_);
  child_ = std::move(child);
  if (child_) adoptChild(*child_);
}

void RenderBoxWithChild::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  if (child_) visitor(*child_);
}

void RenderProxyBox::performLayout() {
  if (child()) {
    // The size is copied on the next line, so the child must be laid out with parentUsesSize true;
    // otherwise it could change size without this box following.
    child()->layout(constraints(), true);
    setSize(child()->size());
  } else {
    setSize(constraints().smallest());
  }
}

void RenderProxyBox::paint(PaintingContext& context, Offset offset) {
  // The child's own offset is not added: a proxy and its child share one origin, as the unchanged
  // position in hitTestChildren() also assumes.
  if (child()) context.paintChild(*child(), offset);
}

double RenderProxyBox::computeMinIntrinsicWidth(double h) { return child() ? child()->getMinIntrinsicWidth(h) : 0; }
double RenderProxyBox::computeMaxIntrinsicWidth(double h) { return child() ? child()->getMaxIntrinsicWidth(h) : 0; }
double RenderProxyBox::computeMinIntrinsicHeight(double w) { return child() ? child()->getMinIntrinsicHeight(w) : 0; }
double RenderProxyBox::computeMaxIntrinsicHeight(double w) { return child() ? child()->getMaxIntrinsicHeight(w) : 0; }

bool RenderProxyBox::hitTestChildren(BoxHitTestResult& result, Offset position) {
  return child() && child()->hitTest(result, position);
}

bool RenderProxyBoxWithHitTestBehavior::hitTest(BoxHitTestResult& result, Offset position) {
  bool hit = false;
  if (hasSize() && size().contains(position)) {
    hit = hitTestChildren(result, position) || hitTestSelf(position);
    // A translucent box is recorded but still returns false when nothing inside was hit, so the
    // caller goes on to test what lies behind it.
    if (hit || behavior_ == HitTestBehavior::kTranslucent) result.add(shared_from_this());
  }
  return hit;
}

void RenderProxyBoxWithHitTestBehavior::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  // Indexed by the enum's value, so the order must follow HitTestBehavior.
  const char* names[] = {"deferToChild", "opaque", "translucent"};
  properties.push_back(std::string("behavior: ") + names[int(behavior_)]);
}

// ---------------------------------------------------------------- container

RenderBoxContainer::~RenderBoxContainer() {
  // Unlink one by one: a chain of owning links would otherwise be freed
  // recursively, and children kept alive elsewhere must not see a dead parent.
  while (firstChild_) {
    std::shared_ptr<RenderBox> child = std::move(firstChild_);
    // Taking the next link out first leaves the released child owning no sibling, so freeing it
    // cannot cascade down the list.
    firstChild_ = std::move(Data(*child).nextSibling);
    Data(*child).previousSibling = nullptr;
    OrphanChild(*child);
  }
}

ContainerBoxParentData& RenderBoxContainer::Data(const RenderBox& child) {
  // The cast is unchecked: it holds only for children that went through setupParentData() of this
  // class.
  return *static_cast<ContainerBoxParentData*>(child.parentData());
}

void RenderBoxContainer::setupParentData(RenderObject& child) {
  if (!dynamic_cast<ContainerBoxParentData*>(child.parentData())) {
    child.setParentData(std::make_unique<ContainerBoxParentData>());
  }
}

void RenderBoxContainer::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  // The next link is read after the visitor returns, so a visitor must not unlink the child it is
  // given; the walk would end early.
  for (RenderBox* c = firstChild_.get(); c; c = Data(*c).nextSibling.get()) visitor(*c);
}

// Forward links own and backward links are raw pointers. The child must be unlinked and `after`
// must belong to this container. Inserting X after A in A, B sets X.next to B, B.previous to X and
// finally A.next to X; with no follower, X becomes lastChild_ instead.
void RenderBoxContainer::link(std::shared_ptr<RenderBox> child, RenderBox* after) {
  ContainerBoxParentData& data = Data(*child);
  RenderBox* raw = child.get();
  if (!after) {
    data.previousSibling = nullptr;
    data.nextSibling = std::move(firstChild_);
    if (data.nextSibling) Data(*data.nextSibling).previousSibling = raw;
    else lastChild_ = raw;
    firstChild_ = std::move(child);
  } else {
    ContainerBoxParentData& ad = Data(*after);
    data.previousSibling = after;
    data.nextSibling = std::move(ad.nextSibling);
    if (data.nextSibling) Data(*data.nextSibling).previousSibling = raw;
    else lastChild_ = raw;
    ad.nextSibling = std::move(child);
  }
  ++childCount_;
}

std::shared_ptr<RenderBox> RenderBoxContainer::unlink(RenderBox& child) {
  ContainerBoxParentData& data = Data(child);
  RenderBox* prev = data.previousSibling;
  // The holder is whichever pointer owns the child: the previous sibling's link or firstChild_.
  // Removing B from A, B, C moves B out of A.next, puts C there and points C back to A.
  std::shared_ptr<RenderBox>& holder = prev ? Data(*prev).nextSibling : firstChild_;
  std::shared_ptr<RenderBox> self = std::move(holder);
  std::shared_ptr<RenderBox> next = std::move(data.nextSibling);
  if (next) Data(*next).previousSibling = prev;
  else lastChild_ = prev;
  holder = std::move(next);
  data.previousSibling = nullptr;
  --childCount_;
  // Returning the reference leaves the caller to decide whether the child lives on; dropping it
  // may destroy the child.
  return self;
}

void RenderBoxContainer::insert(std::shared_ptr<RenderBox> child, RenderBox* after) {
  // Adoption comes first because link() needs the container's parent data on the child.
  adoptChild(*child);
  link(std::move(child), after);
}

void RenderBoxContainer::remove(RenderBox& child) {
  // Holds the child alive until dropChild() is done with it.
  std::shared_ptr<RenderBox> keep = unlink(child);
  dropChild(*keep);
}

void RenderBoxContainer::move(RenderBox& child, RenderBox* after) {
  // Already in place, including the first child with a null `after`, so no layout is requested.
  // `after` must not be the child itself.
  if (Data(child).previousSibling == after) return;
  std::shared_ptr<RenderBox> keep = unlink(child);
  // The child stays adopted throughout the move, so layout has to be requested explicitly.
  link(std::move(keep), after);
  markNeedsLayout();
}

void RenderBoxContainer::removeAll() {
  while (firstChild_) remove(*firstChild_);
}

RenderBox* RenderBoxContainer::ChildAfter(const RenderBox& child) { return Data(child).nextSibling.get(); }
RenderBox* RenderBoxContainer::ChildBefore(const RenderBox& child) { return Data(child).previousSibling; }

// A snapshot, so callers can relink children while walking it; the pointers do not keep the boxes
// alive.
std::vector<RenderBox*> RenderBoxContainer::children() const {
  std::vector<RenderBox*> out;
  for (RenderBox* c = firstChild_.get(); c; c = Data(*c).nextSibling.get()) out.push_back(c);
  return out;
}

bool RenderBoxContainer::defaultHitTestChildren(BoxHitTestResult& result, Offset position) {
  for (RenderBox* c = lastChild_; c; c = Data(*c).previousSibling) {
    RenderBox* child = c;
    // The first child hit ends the search, so siblings painted beneath it are not tested.
    if (result.addWithPaintOffset(Data(*c).offset, position,
                                  [child](BoxHitTestResult& r, Offset p) { return child->hitTest(r, p); })) {
      return true;
    }
  }
  return false;
}

void RenderBoxContainer::defaultPaint(PaintingContext& context, Offset offset) {
  for (RenderBox* c = firstChild_.get(); c; c = Data(*c).nextSibling.get()) {
    // Child offsets are relative to the container, whose own offset is added for painting.
    context.paintChild(*c, Data(*c).offset + offset);
  }
}

}  // namespace toolkit
