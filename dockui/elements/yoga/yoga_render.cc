/*
 * Lays out flexbox children through a tree of native nodes that runs parallel to the render tree.
 * A root's layout first joins pending stubs, then calculates the native tree, which may call back
 * into leaves to measure them; containers then read each child's rectangle and place it, directly
 * or through an animation. A stub leaf and a stub root share a key, and the leaf stands in its
 * container for the node below the root. The registries and the pending keys are shared by the
 * whole module, so keys must join before the calculation that needs them.
 */
#include "dockui/elements/yoga/yoga_render.h"

#include <algorithm>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/rendering/retained_clip.h"

namespace dockui::elements {

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("yoga"); }

// _dirtyStubKeys: an ordered set, iterated in insertion order.
class DirtyStubKeys {
 public:
  bool contains(YogaStubKey key) const { return index_.count(key) != 0; }
  bool empty() const { return order_.empty(); }
  size_t size() const { return order_.size(); }
  YogaStubKey first() const { return order_.front(); }
  void add(YogaStubKey key) {
    if (!contains(key)) index_[key] = order_.insert(order_.end(), key);
  }
  void remove(YogaStubKey key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    order_.erase(it->second);
    index_.erase(it);
  }
  // A pending `from` becomes `to` in the same place.
  void replace(YogaStubKey from, YogaStubKey to) {
    auto it = index_.find(from);
    if (it == index_.end() || contains(to)) return;
    *it->second = to;
    // The entry is erased by key afterwards, as inserting here may rehash the map and invalidate
    // `it`; the list iterator copied from it stays valid.
    index_[to] = it->second;
    index_.erase(from);
  }

 private:
  // Holds the same keys as index_. List iterators survive insertions and the removal of other
  // elements, so a stored one can erase or overwrite its key without a search.
  std::list<YogaStubKey> order_;
  std::unordered_map<YogaStubKey, std::list<YogaStubKey>::iterator> index_;
};

DirtyStubKeys& Dirty() {
  static DirtyStubKeys keys;
  return keys;
}
std::unordered_map<YogaStubKey, RenderYogaStubRoot*>& StubRoots() {
  static std::unordered_map<YogaStubKey, RenderYogaStubRoot*> roots;
  return roots;
}
std::unordered_map<YogaStubKey, RenderYogaStubLeaf*>& StubLeaves() {
  static std::unordered_map<YogaStubKey, RenderYogaStubLeaf*> leaves;
  return leaves;
}

template <class T>
T* Registered(std::unordered_map<YogaStubKey, T*>& map, YogaStubKey key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

// Erases the entry only while it still names `box`; a newer box registered under the same key
// stays when the older one goes.
template <class T>
void Unregister(std::unordered_map<YogaStubKey, T*>& map, YogaStubKey key, const T* box) {
  auto it = map.find(key);
  if (it != map.end() && it->second == box) map.erase(it);
}

// _moveStubKey: a pending key and both registrations move to the new key.
void MoveStubKey(YogaStubKey from, YogaStubKey to) {
  // Both halves move together, whichever changes its key first. Example: the leaf goes from 3 to 7
  // and takes the root's entry along; when the root's own setStubKey(7) follows, nothing is left
  // under 3 to move.
  if (from == to) return;
  Dirty().replace(from, to);
  if (auto* root = Registered(StubRoots(), from)) {
    StubRoots().erase(from);
    StubRoots()[to] = root;
  }
  if (auto* leaf = Registered(StubLeaves(), from)) {
    StubLeaves().erase(from);
    StubLeaves()[to] = leaf;
  }
}

RenderYoga* YogaParentOf(const toolkit::RenderObject* box) {
  return box ? dynamic_cast<RenderYoga*>(box->parent()) : nullptr;
}

const YogaNode* NodeOf(const toolkit::RenderBox* box) {
  auto* inner = dynamic_cast<const internal::RenderYogaInternal*>(box);
  return inner ? inner->yogaNode() : nullptr;
}

bool IsPendingStub(const toolkit::RenderBox* box) {
  auto* stub = dynamic_cast<const RenderYogaStubLeaf*>(box);
  return stub && Dirty().contains(stub->stubKey());
}

// The node of `box` or of the nearest sibling before it whose node is in the
// container's node (none: the child goes first).
const YogaNode* PresentNodeAtOrBefore(toolkit::RenderBox* box) {
  for (; box; box = toolkit::RenderBoxContainer::ChildBefore(*box)) {
    // A pending stub may already have a node, but that node is not in the container's native node
    // yet and cannot serve as an anchor.
    if (IsPendingStub(box)) continue;
    if (const YogaNode* node = NodeOf(box)) return node;
  }
  return nullptr;
}

YogaParentData& ParentData(toolkit::RenderBox& child) { return *static_cast<YogaParentData*>(child.parentData()); }

}  // namespace

YogaStubKey NewYogaStubKey() {
  static YogaStubKey next = 0;
  return ++next;
}

size_t DirtyStubKeyCount() { return Dirty().size(); }

namespace internal {

// NaN compares false: an undefined rectangle is no overflow.
bool IsOverflow(toolkit::Size size, const YogaRect& rect) {
  // Absorbs rounding in the sums. In a box 100 wide, a child at 60 with width 40 ends at 100 and
  // fits; with width 41 it ends at 101 and overflows.
  constexpr double kTolerance = 1e-10;
  return rect.top < 0 || rect.left < 0 || rect.top + rect.height > size.height + kTolerance ||
         rect.left + rect.width > size.width + kTolerance;
}

// A failure to create the node is kept instead of thrown, so the box can still be built.
// checkNode() raises it at layout; until then there is no node, which is why the setters test
// yogaNode() for null.
YogaNodeManager::YogaNodeManager(const YogaStyle& style, std::optional<YogaNodeAnimationInfo> info)
    : style_(style), animationInfo_(std::move(info)) {
  try {
    node_.emplace(style);
  } catch (...) {
    nodeError_ = std::current_exception();
  }
}

void YogaNodeManager::checkNode() const {
  if (nodeError_) std::rethrow_exception(nodeError_);
}

bool YogaNodeManager::storeStyle(const YogaStyle& style) {
  if (style == style_) return false;
  style_ = style;
  return true;
}

// Returns whether layout is needed. The first info is stored with false, so it takes effect at the
// next layout, whatever causes that; a changed or removed one returns true.
bool YogaNodeManager::storeAnimationInfo(std::optional<YogaNodeAnimationInfo> info) {
  if (!animationInfo_) {
    animationInfo_ = std::move(info);
    return false;
  }
  if (info && isEqualAnimation(*animationInfo_, *info)) return false;
  animationInfo_ = std::move(info);
  return true;
}

}  // namespace internal

// ---------------------------------------------------------------- RenderYoga

RenderYoga::RenderYoga(const YogaStyle& style, std::optional<YogaNodeAnimationInfo> animationInfo,
                       toolkit::Clip clipBehavior)
    : internal::YogaNodeManager(style, std::move(animationInfo)), clipBehavior_(clipBehavior) {}

// A box dropped without the release hook still gives its node back.
RenderYoga::~RenderYoga() { freeResources(); }

void RenderYoga::setStyle(const YogaStyle& style) {
  if (!storeStyle(style)) return;
  if (const YogaNode* node = yogaNode()) node->updateStyle(style);
  markNeedsLayout();
}

void RenderYoga::setAnimationInfo(std::optional<YogaNodeAnimationInfo> info) {
  if (storeAnimationInfo(std::move(info))) markNeedsLayout();
}

void RenderYoga::setClipBehavior(toolkit::Clip clip) {
  if (clip == clipBehavior_) return;
  clipBehavior_ = clip;
  markNeedsPaint();
}

const internal::YogaNodeAnimation* RenderYoga::animationOf(const YogaNode& child) const {
  auto it = animations_.find(child.handle());
  return it == animations_.end() ? nullptr : it->second.get();
}

void RenderYoga::setupParentData(toolkit::RenderObject& child) {
  if (!dynamic_cast<YogaParentData*>(child.parentData())) child.setParentData(std::make_unique<YogaParentData>());
}

void RenderYoga::insert(std::shared_ptr<toolkit::RenderBox> child, toolkit::RenderBox* after) {
  toolkit::RenderBox& box = *child;
  toolkit::RenderBoxContainer::insert(std::move(child), after);
  insertInternal(box, after);
}

// The native node leaves first, while the child is still linked and its node can be found. The
// base call may drop the last reference to the child, so it comes last.
void RenderYoga::remove(toolkit::RenderBox& child) {
  removeInternal(child);
  // The animation of a child that leaves goes with it: its node may be freed
  // and its handle given to another node.
  if (const YogaNode* node = NodeOf(&child)) {
    auto it = animations_.find(node->handle());
    if (it != animations_.end()) {
      it->second->dispose();
      animations_.erase(it);
    }
  }
  toolkit::RenderBoxContainer::remove(child);
}

// Takes the node out of its old place and puts it in again behind `after`. Unlike remove(), this
// keeps the child's animation, so a run survives reordering.
void RenderYoga::move(toolkit::RenderBox& child, toolkit::RenderBox* after) {
  if (ChildBefore(child) == after) return;
  removeInternal(child);
  toolkit::RenderBoxContainer::move(child, after);
  insertInternal(child, after);
}

// A stub may have no root yet, so its key goes pending and ResolveDirtyStubKeys() inserts the node
// later. Other children with a node join at once, behind the nearest earlier sibling already in
// place.
void RenderYoga::insertInternal(toolkit::RenderBox& child, toolkit::RenderBox* after) {
  if (auto* stub = dynamic_cast<RenderYogaStubLeaf*>(&child)) {
    Dirty().add(stub->stubKey());
    return;
  }
  const YogaNode* node = NodeOf(&child);
  if (!node || !yogaNode()) return;
  yogaNode()->insertChild(*node, PresentNodeAtOrBefore(after));
}

void RenderYoga::removeInternal(toolkit::RenderBox& child) {
  if (auto* stub = dynamic_cast<RenderYogaStubLeaf*>(&child); stub && Dirty().contains(stub->stubKey())) {
    Dirty().remove(stub->stubKey());
    return;
  }
  const YogaNode* node = NodeOf(&child);
  if (node && yogaNode()) yogaNode()->removeChild(*node);
}

void RenderYoga::performLayout() {
  checkNode();
  toolkit::Size size = constraints().biggest();
  setSize(size);
  hasOverflow_ = false;
  for (toolkit::RenderBox* child : children()) {
    internal::YogaNodeManager* owner = nullptr;
    if (auto* stub = dynamic_cast<RenderYogaStubLeaf*>(child)) {
      owner = stub->innerBox();
    } else {
      owner = dynamic_cast<internal::YogaNodeManager*>(child);
    }
    const YogaNode* node = NodeOf(child);
    if (!node) {
      // Not (yet) part of the flexbox tree: it takes no room.
      child->layout(toolkit::BoxConstraints::Tight({0, 0}), true);
      continue;
    }
    YogaRect rect = node->rect();
    toolkit::Size given = placeChild(*child, *node, rect, owner);
    // Overflow is judged by the final rectangle, not the animated one, so a child on its way to a
    // fitting place does not switch clipping on.
    hasOverflow_ = hasOverflow_ || internal::IsOverflow(size, rect);
    child->layout({0, given.width, 0, given.height}, true);
  }
}

// Sets the child's offset and returns the size to lay it out with. Example with a linear position
// curve: a child at x = 0 gets the target 100; the first call starts a run and gives 0, and a
// layout at controller value 0.5 gives 50.
toolkit::Size RenderYoga::placeChild(toolkit::RenderBox& child, const YogaNode& node, const YogaRect& target,
                                     internal::YogaNodeManager* owner) {
  static const std::optional<YogaNodeAnimationInfo> kNone;
  const std::optional<YogaNodeAnimationInfo>& info = owner ? owner->animationInfo() : kNone;
  auto it = animations_.find(node.handle());
  if (info) {
    if (it == animations_.end() || it->second->needUpdateAnimation(*info)) {
      auto animation = std::make_unique<internal::YogaNodeAnimation>(info->duration, info->positionCurve,
                                                                     info->sizeCurve, [this] { markNeedsLayout(); });
      if (it != animations_.end()) it->second->dispose();
      animations_[node.handle()] = std::move(animation);
    }
  } else if (it != animations_.end()) {
    it->second->dispose();
    animations_.erase(it);
  }

  YogaParentData& data = ParentData(child);
  toolkit::Offset start = data.offset;
  // An offset that is infinite or NaN counts as not placed yet. The child then starts from
  // initialPosition if the info has one, otherwise at its target, which means no first move.
  if (!(start.dx < toolkit::kInfinity && start.dy < toolkit::kInfinity)) {
    start = info && info->initialPosition ? *info->initialPosition : target.offset();
  }
  std::optional<toolkit::Size> unowned;
  // A reference, so the assignments below store the size in the owner for the next layout; a child
  // without an owner has no remembered size.
  std::optional<toolkit::Size>& current = owner ? owner->currentSize : unowned;
  if (!current) current = info && info->initialSize ? *info->initialSize : target.size();
  toolkit::Size startSize = *current;

  // Looked up again, because the code above may have added or erased the entry and made the old
  // iterator invalid.
  it = animations_.find(node.handle());
  if (it == animations_.end() || (start == target.offset() && startSize == target.size())) {
    data.offset = target.offset();
    current = target.size();
    return target.size();
  }
  toolkit::Rect r = it->second->animate(toolkit::Rect::FromOffsetSize(start, startSize),
                                        toolkit::Rect::FromOffsetSize(target.offset(), target.size()));
  data.offset = r.topLeft();
  current = r.size();
  return r.size();
}

void RenderYoga::paint(toolkit::PaintingContext& context, toolkit::Offset offset) {
  if (hasOverflow_) {
    if (size().width <= 0 || size().height <= 0) return;
    if (clipBehavior_ != toolkit::Clip::kNone) {
      clipLayer_ = toolkit::PushRetainedClipRect(
          context, needsCompositing(), offset, toolkit::Rect::FromOffsetSize({}, size()),
          [this](toolkit::PaintingContext& c, toolkit::Offset o) { defaultPaint(c, o); }, clipBehavior_,
          std::move(clipLayer_));
      return;
    }
    clipLayer_.reset();
  }
  defaultPaint(context, offset);
}

void RenderYoga::disposeAnimations() {
  for (auto& [handle, animation] : animations_) animation->dispose();
  animations_.clear();
}

void RenderYoga::freeResources() {
  disposeAnimations();
  freeNode();
}

void RenderYoga::debugDescribe(std::vector<std::string>& properties) const {
  toolkit::RenderBoxContainer::debugDescribe(properties);
  if (hasOverflow_) properties.push_back("overflow");
}

// ---------------------------------------------------------------- RenderYogaLeaf

RenderYogaLeaf::RenderYogaLeaf(const YogaStyle& style, std::optional<YogaNodeAnimationInfo> animationInfo,
                               std::shared_ptr<toolkit::RenderBox> child)
    : internal::YogaNodeManager(style, std::move(animationInfo)) {
  if (child) setChild(std::move(child));
}

RenderYogaLeaf::~RenderYogaLeaf() { freeResources(); }

void RenderYogaLeaf::setStyle(const YogaStyle& style) {
  if (!storeStyle(style)) return;
  if (const YogaNode* node = yogaNode()) node->updateStyle(style);
  markNeedsLayout();  // marks the node dirty too
}

void RenderYogaLeaf::setAnimationInfo(std::optional<YogaNodeAnimationInfo> info) {
  if (storeAnimationInfo(std::move(info))) markNeedsLayout();
}

// The node has a measure callback just while there is a child. The callback holds a bare `this`,
// so the node must not be laid out once the box is gone; the destructor frees it.
void RenderYogaLeaf::setChild(std::shared_ptr<toolkit::RenderBox> child) {
  if (child && child == childRef()) return;
  if (this->child()) {
    toolkit::RenderProxyBox::setChild(nullptr);
    if (const YogaNode* node = yogaNode()) node->attachLayoutClosure({});
  }
  if (child) {
    if (const YogaNode* node = yogaNode()) {
      node->attachLayoutClosure([this](double width, bool widthLoose, double height, bool heightLoose) {
        return measure(width, widthLoose, height, heightLoose);
      });
    }
    toolkit::RenderProxyBox::setChild(std::move(child));
  }
}

// Both trees have to know: the native node must be measured again, or the next calculation could
// reuse its old size, and the render box must be laid out with the result.
void RenderYogaLeaf::markNeedsLayout() {
  if (const YogaNode* node = yogaNode()) node->markDirty();
  toolkit::RenderProxyBox::markNeedsLayout();
}

// Called from inside calculateLayout(). A loose axis gets the range 0 to its value, an exact one a
// fixed value: (100, loose, 40, exact) gives widths 0 to 100 and height 40.
toolkit::Size RenderYogaLeaf::measure(double width, bool widthLoose, double height, bool heightLoose) {
  toolkit::BoxConstraints c{widthLoose ? 0.0 : width, width, heightLoose ? 0.0 : height, height};
  // An exact but unbounded axis would demand an infinite size, so its minimum falls to 0.
  if (!std::isfinite(c.minWidth)) c.minWidth = 0;
  if (!std::isfinite(c.minHeight)) c.minHeight = 0;
  measuring_ = true;
  // Resets the flag on every way out, also when layout() throws; left set, the next placement
  // would be taken for a measurement.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{measuring_};
  // The parent does not use this size, so this layout does not dirty it.
  layout(c, /*parentUsesSize=*/false);
  return size();
}

void RenderYogaLeaf::performLayout() {
  checkNode();
  const toolkit::BoxConstraints& c = constraints();
  if (measuring_) {
    if (child()) {
      child()->layout(c, true);
      setSize(c.constrain(child()->size()));
    } else {
      setSize(c.smallest());
    }
    return;
  }
  // Placement: the box takes the biggest size allowed, and the child may be up to one unit
  // smaller. Given 100 by 0.5, the child gets widths 99 to 100 and heights 0 to 0.5.
  toolkit::Size s = c.biggest();
  setSize(s);
  if (child()) child()->layout({std::max(0.0, s.width - 1), s.width, std::max(0.0, s.height - 1), s.height}, true);
}

void RenderYogaLeaf::freeResources() { freeNode(); }

// ---------------------------------------------------------------- RenderYogaRoot

void RenderYogaRoot::setDirection(YogaDirection direction) {
  if (direction == direction_) return;
  direction_ = direction;
  markNeedsLayout();
}

// Pending stubs join first, as the calculation sees only nodes already in the native tree.
// checkNode() then raises a failed node creation, which would otherwise look like a missing node
// and give an empty rectangle.
YogaRect RenderYogaRoot::layoutTree(double minWidth, double minHeight, double maxWidth, double maxHeight) {
  ResolveDirtyStubKeys();
  auto* stub = dynamic_cast<RenderYogaStubLeaf*>(child());
  auto* top = stub ? stub->innerBox() : dynamic_cast<internal::YogaNodeManager*>(child());
  if (top) top->checkNode();
  const YogaNode* node = NodeOf(child());
  if (!node) return {};
  return node->calculateLayout(minWidth, minHeight, maxWidth, maxHeight, direction_);
}

void RenderYogaRoot::performLayout() {
  const toolkit::BoxConstraints& c = constraints();
  YogaRect rect = layoutTree(c.minWidth, c.minHeight, c.maxWidth, c.maxHeight);
  // The root obeys its own constraints while the child keeps the calculated size: with a maximum
  // width of 300 and a result of 320, the root is 300 wide and the child may take 320.
  setSize(c.constrain({rect.width, rect.height}));
  if (child()) child()->layout({0, rect.width, 0, rect.height}, true);
}

// Runs a real calculation on the same native nodes, with no minimum and the height unbounded;
// rectangles read afterwards come from it until layoutTree() runs again.
double RenderYogaRoot::computeMaxIntrinsicHeight(double width) {
  return layoutTree(0, 0, width, toolkit::kInfinity).height;
}

double RenderYogaRoot::computeMaxIntrinsicWidth(double height) {
  return layoutTree(0, 0, toolkit::kInfinity, height).width;
}

double RenderYogaRoot::computeMinIntrinsicWidth(double height) { return computeMaxIntrinsicWidth(height); }

// ---------------------------------------------------------------- stubs

RenderYogaStubLeaf::RenderYogaStubLeaf(YogaStubKey stubKey, std::shared_ptr<toolkit::RenderBox> child)
    : stubKey_(stubKey) {
  if (child) setChild(std::move(child));
}

RenderYogaStubLeaf::~RenderYogaStubLeaf() { Unregister(StubLeaves(), stubKey_, this); }

void RenderYogaStubLeaf::setStubKey(YogaStubKey key) {
  if (key == stubKey_) return;
  MoveStubKey(stubKey_, key);
  stubKey_ = key;
}

internal::YogaNodeManager* RenderYogaStubLeaf::innerBox() const {
  auto* root = Registered(StubRoots(), stubKey_);
  return root ? root->childBox() : nullptr;
}

const YogaNode* RenderYogaStubLeaf::yogaNode() const {
  auto* root = Registered(StubRoots(), stubKey_);
  return root ? root->childNode() : nullptr;
}

void RenderYogaStubLeaf::attach(toolkit::PipelineOwner& owner) {
  StubLeaves()[stubKey_] = this;
  toolkit::RenderProxyBox::attach(owner);
}

void RenderYogaStubLeaf::detach() {
  Unregister(StubLeaves(), stubKey_, this);
  toolkit::RenderProxyBox::detach();
}

// When the old child goes, its node leaves the container and the key turns pending, so the next
// resolve can put a node in again. A key already pending has no node to take out.
void RenderYogaStubLeaf::setChild(std::shared_ptr<toolkit::RenderBox> child) {
  if (child && child == childRef()) return;
  if (this->child()) {
    RenderYoga* container = YogaParentOf(this);
    if (container && !Dirty().contains(stubKey_)) {
      if (const YogaNode* node = yogaNode(); node && container->yogaNode()) container->yogaNode()->removeChild(*node);
      Dirty().add(stubKey_);
    }
    toolkit::RenderProxyBox::setChild(nullptr);
  }
  if (child) {
    toolkit::RenderProxyBox::setChild(std::move(child));
    if (YogaParentOf(this)) Dirty().add(stubKey_);
  }
}

RenderYogaStubRoot::RenderYogaStubRoot(YogaStubKey stubKey, std::shared_ptr<toolkit::RenderBox> child)
    : stubKey_(stubKey) {
  if (child) setChild(std::move(child));
}

RenderYogaStubRoot::~RenderYogaStubRoot() { Unregister(StubRoots(), stubKey_, this); }

void RenderYogaStubRoot::setStubKey(YogaStubKey key) {
  if (key == stubKey_) return;
  MoveStubKey(stubKey_, key);
  stubKey_ = key;
}

internal::YogaNodeManager* RenderYogaStubRoot::childBox() const {
  return dynamic_cast<internal::YogaNodeManager*>(child());
}

const YogaNode* RenderYogaStubRoot::childNode() const { return NodeOf(child()); }

// _addYogaNodeAndDirtify.
void RenderYogaStubRoot::registerRoot() {
  StubRoots()[stubKey_] = this;
  // The two halves may appear in either order. With no leaf in a container yet, nothing is marked
  // here; insertInternal() marks the key when the leaf joins one.
  if (YogaParentOf(Registered(StubLeaves(), stubKey_))) Dirty().add(stubKey_);
}

void RenderYogaStubRoot::unregisterRoot() {
  // From here on the leaf can no longer find the node through the registry, so the node is read
  // from childNode() below.
  Unregister(StubRoots(), stubKey_, this);
  RenderYoga* container = YogaParentOf(Registered(StubLeaves(), stubKey_));
  if (container && !Dirty().contains(stubKey_)) {
    if (const YogaNode* node = childNode(); node && container->yogaNode()) container->yogaNode()->removeChild(*node);
    Dirty().add(stubKey_);
  }
}

void RenderYogaStubRoot::attach(toolkit::PipelineOwner& owner) {
  toolkit::RenderProxyBox::attach(owner);
  if (child()) registerRoot();
}

void RenderYogaStubRoot::detach() {
  if (child()) unregisterRoot();
  toolkit::RenderProxyBox::detach();
}

void RenderYogaStubRoot::setChild(std::shared_ptr<toolkit::RenderBox> child) {
  if (child && child == childRef()) return;
  if (this->child()) {
    // Must precede the base call, since unregisterRoot() finds the node through the child that is
    // still set.
    unregisterRoot();
    toolkit::RenderProxyBox::setChild(nullptr);
  }
  if (child) {
    toolkit::RenderProxyBox::setChild(std::move(child));
    registerRoot();
  }
}

// Each pass handles the first pending key and the pending neighbours before it. Example: children
// A, s1, s2, B with s2 first in the set: the walk back stops at A, then s1 goes behind A and s2
// behind s1; B is not touched.
void ResolveDirtyStubKeys() {
  while (!Dirty().empty()) {
    YogaStubKey key = Dirty().first();
    RenderYogaStubLeaf* leaf = Registered(StubLeaves(), key);
    RenderYoga* container = YogaParentOf(leaf);
    if (!container || !container->yogaNode()) {
      Log().warning("pending stub key " + std::to_string(key) +
                    (leaf ? " has a stub leaf outside a flexbox container; skipped" : " has no stub leaf; skipped"));
      Dirty().remove(key);
      continue;
    }
    // The pending neighbours before `leaf` join first, in render order.
    toolkit::RenderBox* first = leaf;
    while (toolkit::RenderBox* previous = toolkit::RenderBoxContainer::ChildBefore(*first)) {
      if (!IsPendingStub(previous)) break;
      first = previous;
    }
    const YogaNode* after = PresentNodeAtOrBefore(toolkit::RenderBoxContainer::ChildBefore(*first));
    for (toolkit::RenderBox* box = first;; box = toolkit::RenderBoxContainer::ChildAfter(*box)) {
      auto* stub = static_cast<RenderYogaStubLeaf*>(box);
      Dirty().remove(stub->stubKey());
      if (const YogaNode* node = stub->yogaNode()) {
        // Taken out first, so a node already in place is not inserted twice.
        container->yogaNode()->removeChild(*node);
        container->yogaNode()->insertChild(*node, after);
        after = node;
      } else {
        Log().warning("pending stub key " + std::to_string(stub->stubKey()) + " has no stub root with a node; skipped");
      }
      if (box == leaf) break;
    }
  }
}

}  // namespace dockui::elements
