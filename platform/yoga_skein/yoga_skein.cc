// libyoga_skein.so: the flexbox layout library, plain C functions over the
// engine's nodes.
//
// - Node handles are the nodes' addresses as pointer-sized integers; 0 is no
//   node, and every function given 0 for a node does nothing (or returns NaN).
// - Lengths are doubles, NaN meaning undefined; they become the engine's
//   floats on the way in and doubles on the way out.
// - Enumerations and edges are positions in the tables of engine.h; a position
//   outside its table sets nothing.
// - Calls that the engine would end the process for are refused (they do
//   nothing): inserting a child that already has a parent, inserting into a
//   node that has a measure function, attaching a measure function to a node
//   with children, and marking a node dirty that has no measure function (there
//   is nothing to measure again).
#include <yoga/YGNode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/yoga_skein/engine.h"

namespace {

using Handle = intptr_t;
// The caller's measure function: node, width, width mode, height, height mode,
// and where to write the measured width and height.
using MeasureFunction = void (*)(Handle node, double width, int32_t widthMode, double height, int32_t heightMode,
                                 double* outWidth, double* outHeight);

YGNodeRef Node(Handle handle) { return reinterpret_cast<YGNodeRef>(handle); }

float ToEngine(double length) { return static_cast<float>(length); }

double FromEngine(float length) { return static_cast<double>(length); }

// The engine's measure callback for every node: calls the caller's function
// kept in the node's context with the node's handle.
YGSize MeasureThroughCaller(YGNodeRef node, float width, YGMeasureMode widthMode, float height,
                            YGMeasureMode heightMode) {
  auto function = reinterpret_cast<MeasureFunction>(YGNodeGetContext(node));
  double measuredWidth = NAN;
  double measuredHeight = NAN;
  if (function != nullptr) {
    function(reinterpret_cast<Handle>(node), FromEngine(width), yoga_skein::ToPosition(yoga_skein::kMeasureModes, widthMode),
             FromEngine(height), yoga_skein::ToPosition(yoga_skein::kMeasureModes, heightMode), &measuredWidth,
             &measuredHeight);
  }
  return {ToEngine(measuredWidth), ToEngine(measuredHeight)};
}

template <class T, size_t N>
void SetEnum(Handle node, int32_t position, const std::array<T, N>& table, void (*setter)(YGNodeRef, T)) {
  if (node == 0) return;
  if (auto value = yoga_skein::FromPosition(table, position)) setter(Node(node), *value);
}

void SetLength(Handle node, double length, void (*setter)(YGNodeRef, float)) {
  if (node != 0) setter(Node(node), ToEngine(length));
}

void SetEdge(Handle node, int32_t edge, double length, void (*setter)(YGNodeRef, YGEdge, float)) {
  if (node == 0) return;
  if (auto e = yoga_skein::FromPosition(yoga_skein::kEdges, edge)) setter(Node(node), *e, ToEngine(length));
}

double Get(Handle node, float (*getter)(YGNodeRef)) { return node == 0 ? NAN : FromEngine(getter(Node(node))); }

// Where this thread last inserted or removed a child: a host builds a
// container by inserting each child after the one it inserted before, and
// empties one child after child, so the next child it names is nearly always
// at that place or next to it.
struct ChildPlace {
  YGNodeRef parent = nullptr;
  uint32_t index = 0;
};
thread_local ChildPlace gLastPlace;

// The position of `child` among `parent`'s children, or their count when it is
// not one of them. They are searched outward from the last place in `parent`
// (from the end for another parent), so that building or emptying a container
// of n children costs n steps, not n searches through up to n children. The
// engine's node is read directly: its C getters copy the child list.
uint32_t PositionOf(YGNodeRef parent, YGNodeRef child) {
  const uint32_t count = parent->getChildrenCount();
  if (count == 0 || child->getParent() != parent) return count;
  const uint32_t from = gLastPlace.parent == parent ? std::min(gLastPlace.index, count - 1) : count - 1;
  for (uint32_t d = 0; d <= from || from + d < count; ++d) {
    if (from + d < count && parent->getChild(from + d) == child) return from + d;
    if (d != 0 && d <= from && parent->getChild(from - d) == child) return from - d;
  }
  return count;
}

// The children one parent has lost from the front of its list but still holds
// there. A host empties a container by removing its first child again and
// again, and each removal at the front of the engine's list moves every child
// behind it; so the first `count` entries of `parent`'s list are children
// already removed (their parent and layout reset as the engine resets them),
// erased in one step by this thread's next call that may read a list: an
// insertion, a removal of another child, a layout, a measure function's
// attachment, or freeing the parent or a child still held. Kept per thread,
// like the engine's trees, which one thread at a time works on: a layout's
// measure functions may call the library again on the same thread, and other
// threads' trees are never touched.
struct FrontRemovals {
  YGNodeRef parent = nullptr;
  uint32_t count = 0;
};
thread_local FrontRemovals gFront;

void EraseFrontRemovals() {
  if (gFront.parent == nullptr) return;
  const YGVector children = gFront.parent->getChildren();
  gFront.parent->setChildren(YGVector(children.begin() + gFront.count, children.end()));
  gFront = {};
}

// What the engine does to a child it removes, and to its parent.
void Detach(YGNodeRef parent, YGNodeRef child) {
  child->setLayout(YGNode().getLayout());
  child->setParent(nullptr);
  parent->markDirtyAndPropogate();
}

}  // namespace

#define SKEIN_EXPORT extern "C" __attribute__((visibility("default")))

SKEIN_EXPORT Handle YogaNodeNew() { return reinterpret_cast<Handle>(YGNodeNewWithConfig(yoga_skein::EngineConfig())); }

// Inserts `child` directly after `after` among `parent`'s children: first when
// `after` is 0, last when `after` is not a child of `parent`.
SKEIN_EXPORT void YogaNodeInsertChild(Handle parent, Handle child, Handle after) {
  if (parent == 0 || child == 0 || parent == child) return;
  YGNodeRef p = Node(parent);
  YGNodeRef c = Node(child);
  if (YGNodeGetParent(c) != nullptr || YGNodeGetMeasureFunc(p) != nullptr) return;
  EraseFrontRemovals();
  uint32_t index = 0;
  if (after != 0) {
    const uint32_t count = p->getChildrenCount();
    const uint32_t at = PositionOf(p, Node(after));
    index = at == count ? count : at + 1;
  }
  YGNodeInsertChild(p, c, index);
  gLastPlace = {p, index};
}

SKEIN_EXPORT void YogaNodeRemoveChild(Handle parent, Handle child) {
  if (parent == 0 || child == 0 || YGNodeGetParent(Node(child)) != Node(parent)) return;
  YGNodeRef p = Node(parent);
  YGNodeRef c = Node(child);
  if (gFront.parent == p && gFront.count < p->getChildrenCount() && p->getChild(gFront.count) == c) {
    Detach(p, c);  // the next child from the front: its entry waits with the others
    ++gFront.count;
    return;
  }
  EraseFrontRemovals();
  const uint32_t at = PositionOf(p, c);
  if (at == p->getChildrenCount() || p->getChild(0)->getParent() != p) {
    YGNodeRemoveChild(p, c);  // not found, or a child list the engine shares: its own way
    return;
  }
  // The engine's removal (which searches the list itself) at the place found.
  Detach(p, c);
  if (at == 0) {
    gFront = {p, 1};
  } else {
    p->removeChild(at);
  }
  gLastPlace = {p, at};
}

// Frees `node`. A child still in its parent's list leaves it as a removal
// takes it out, so that a host freeing a container's children one after
// another (before the container itself) costs a step a child: the engine's
// own freeing searches the list for the child from its front and erases it
// there, moving every child behind it. A node freed with its children still
// held lets them all go in one pass: the engine's loop reads each through a
// getter that copies the list (where the compiler keeps the copy). A child
// removed from the front is freed without reading any list.
SKEIN_EXPORT void YogaNodeFree(Handle node) {
  if (node == 0) return;
  YGNodeRef n = Node(node);
  if (YGNodeRef parent = n->getParent()) YogaNodeRemoveChild(reinterpret_cast<Handle>(parent), node);
  if (n == gFront.parent) EraseFrontRemovals();
  for (YGNodeRef child : n->getChildren()) child->setParent(nullptr);
  n->clearChildren();
  YGNodeFree(n);
}

SKEIN_EXPORT void YogaNodeMarkDirty(Handle node) {
  if (node != 0 && YGNodeGetMeasureFunc(Node(node)) != nullptr) YGNodeMarkDirty(Node(node));
}

SKEIN_EXPORT void YogaNodeCalculateLayout(Handle node, double width, double height, int32_t direction) {
  if (node == 0) return;
  EraseFrontRemovals();
  auto d = yoga_skein::FromPosition(yoga_skein::kDirections, direction);
  YGNodeCalculateLayout(Node(node), ToEngine(width), ToEngine(height), d.value_or(YGDirectionInherit));
}

// Installs `function` as the node's measure function, or removes it (null).
SKEIN_EXPORT void YogaNodeAttachMeasureFunc(Handle node, MeasureFunction function) {
  if (node == 0) return;
  EraseFrontRemovals();
  YGNodeRef n = Node(node);
  if (function == nullptr) {
    YGNodeSetMeasureFunc(n, nullptr);
    YGNodeSetContext(n, nullptr);
    return;
  }
  if (YGNodeGetChildCount(n) != 0) return;
  YGNodeSetContext(n, reinterpret_cast<void*>(function));
  YGNodeSetMeasureFunc(n, &MeasureThroughCaller);
}

SKEIN_EXPORT double YogaNodeLayoutGetLeft(Handle node) { return Get(node, YGNodeLayoutGetLeft); }
SKEIN_EXPORT double YogaNodeLayoutGetTop(Handle node) { return Get(node, YGNodeLayoutGetTop); }
SKEIN_EXPORT double YogaNodeLayoutGetWidth(Handle node) { return Get(node, YGNodeLayoutGetWidth); }
SKEIN_EXPORT double YogaNodeLayoutGetHeight(Handle node) { return Get(node, YGNodeLayoutGetHeight); }

#define SKEIN_ENUM_SETTER(name, table)                                  \
  SKEIN_EXPORT void YogaNodeStyleSet##name(Handle node, int32_t value) { \
    SetEnum(node, value, yoga_skein::table, YGNodeStyleSet##name);       \
  }
SKEIN_ENUM_SETTER(Direction, kDirections)
SKEIN_ENUM_SETTER(FlexDirection, kFlexDirections)
SKEIN_ENUM_SETTER(JustifyContent, kJustifies)
SKEIN_ENUM_SETTER(AlignContent, kAligns)
SKEIN_ENUM_SETTER(AlignItems, kAligns)
SKEIN_ENUM_SETTER(AlignSelf, kAligns)
SKEIN_ENUM_SETTER(PositionType, kPositionTypes)
SKEIN_ENUM_SETTER(FlexWrap, kWraps)
SKEIN_ENUM_SETTER(Overflow, kOverflows)
SKEIN_ENUM_SETTER(Display, kDisplays)

#define SKEIN_LENGTH_SETTER(name) \
  SKEIN_EXPORT void YogaNodeStyleSet##name(Handle node, double value) { SetLength(node, value, YGNodeStyleSet##name); }
SKEIN_LENGTH_SETTER(Flex)
SKEIN_LENGTH_SETTER(FlexGrow)
SKEIN_LENGTH_SETTER(FlexShrink)
SKEIN_LENGTH_SETTER(FlexBasis)
SKEIN_LENGTH_SETTER(FlexBasisPercent)
SKEIN_LENGTH_SETTER(Width)
SKEIN_LENGTH_SETTER(WidthPercent)
SKEIN_LENGTH_SETTER(Height)
SKEIN_LENGTH_SETTER(HeightPercent)
SKEIN_LENGTH_SETTER(MinWidth)
SKEIN_LENGTH_SETTER(MinWidthPercent)
SKEIN_LENGTH_SETTER(MinHeight)
SKEIN_LENGTH_SETTER(MinHeightPercent)
SKEIN_LENGTH_SETTER(MaxWidth)
SKEIN_LENGTH_SETTER(MaxWidthPercent)
SKEIN_LENGTH_SETTER(MaxHeight)
SKEIN_LENGTH_SETTER(MaxHeightPercent)
SKEIN_LENGTH_SETTER(AspectRatio)

#define SKEIN_AUTO_SETTER(name) \
  SKEIN_EXPORT void YogaNodeStyleSet##name##Auto(Handle node) {     \
    if (node != 0) YGNodeStyleSet##name##Auto(Node(node));          \
  }
SKEIN_AUTO_SETTER(FlexBasis)
SKEIN_AUTO_SETTER(Width)
SKEIN_AUTO_SETTER(Height)

#define SKEIN_EDGE_SETTER(name)                                                            \
  SKEIN_EXPORT void YogaNodeStyleSet##name(Handle node, int32_t edge, double value) {      \
    SetEdge(node, edge, value, YGNodeStyleSet##name);                                      \
  }
SKEIN_EDGE_SETTER(Margin)
SKEIN_EDGE_SETTER(MarginPercent)
SKEIN_EDGE_SETTER(Position)
SKEIN_EDGE_SETTER(PositionPercent)
SKEIN_EDGE_SETTER(Padding)
SKEIN_EDGE_SETTER(PaddingPercent)

SKEIN_EXPORT void YogaNodeStyleSetMarginAuto(Handle node, int32_t edge) {
  if (node == 0) return;
  if (auto e = yoga_skein::FromPosition(yoga_skein::kEdges, edge)) YGNodeStyleSetMarginAuto(Node(node), *e);
}
