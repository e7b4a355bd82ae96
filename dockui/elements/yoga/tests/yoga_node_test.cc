/*
 * Lays out the same trees twice, once through YogaNode and once through the engine's C API, and
 * expects identical rectangles. A TreeSpec describes a tree; BuildDirect() and CollectDirect()
 * take it down the direct path, BoundTree down the bound one, and both list their nodes in
 * pre-order so that they can be compared by index. Further tests pin down how infinite bounds,
 * minimum sizes, measure callbacks and repeated style updates cross the binding. The last ones
 * cover equality, hashes and text forms of the value types. Nodes are released by explicit free()
 * calls, children before parents.
 */
#include "dockui/elements/yoga/yoga_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/yoga_skein/engine.h"

namespace dockui::elements {
namespace {

using toolkit::kInfinity;

// ---------------------------------------------------------------- the same trees both ways

// A tree node: a style and children, or a measured leaf of a fixed content size.
struct TreeSpec {
  YogaStyle style{};
  std::vector<TreeSpec> children{};
  // For leaves only: the engine does not take children on a node with a measure function.
  // BuildDirect() hands the engine this field's address, so the spec must stay in place until the
  // layout is done.
  std::optional<toolkit::Size> measured{};
};

YogaValue Pt(double v) { return {v, YogaUnit::kPoint}; }
YogaValue Pc(double v) { return {v, YogaUnit::kPercent}; }
// Auto carries no number, so the value is NaN; YogaValue counts NaN as equal to NaN.
YogaValue Auto() { return {NAN, YogaUnit::kAuto}; }

// The reference: the engine's C API driven directly with the same style.
void ApplyDirect(YGNodeRef n, const YogaStyle& s) {
  using namespace yoga_skein;
  // A member that is not set calls no setter and leaves the engine's default. The enumeration
  // value is the index into the table, so the order of both must agree.
  if (s.flexDirection) YGNodeStyleSetFlexDirection(n, kFlexDirections[size_t(*s.flexDirection)]);
  if (s.justifyContent) YGNodeStyleSetJustifyContent(n, kJustifies[size_t(*s.justifyContent)]);
  if (s.alignItems) YGNodeStyleSetAlignItems(n, kAligns[size_t(*s.alignItems)]);
  if (s.alignSelf) YGNodeStyleSetAlignSelf(n, kAligns[size_t(*s.alignSelf)]);
  if (s.positionType) YGNodeStyleSetPositionType(n, kPositionTypes[size_t(*s.positionType)]);
  if (s.flexWrap) YGNodeStyleSetFlexWrap(n, kWraps[size_t(*s.flexWrap)]);
  if (s.flexGrow) YGNodeStyleSetFlexGrow(n, float(*s.flexGrow));
  if (s.flexShrink) YGNodeStyleSetFlexShrink(n, float(*s.flexShrink));
  // Chooses the setter by unit. An undefined unit calls none, and au is null where no auto setter
  // is used, as for minimum and maximum sizes.
  auto value = [n](const std::optional<YogaValue>& v, void (*pt)(YGNodeRef, float), void (*pc)(YGNodeRef, float),
                   void (*au)(YGNodeRef)) {
    if (!v) return;
    if (v->unit == YogaUnit::kPoint) pt(n, float(v->value));
    if (v->unit == YogaUnit::kPercent) pc(n, float(v->value));
    if (v->unit == YogaUnit::kAuto && au) au(n);
  };
  value(s.flexBasis, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto);
  value(s.width, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto);
  value(s.height, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto);
  value(s.minWidth, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr);
  value(s.minHeight, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr);
  value(s.maxWidth, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr);
  value(s.maxHeight, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr);
  auto edges = [n](const std::optional<YogaEdgeInsets>& e, void (*pt)(YGNodeRef, YGEdge, float),
                   void (*pc)(YGNodeRef, YGEdge, float), void (*au)(YGNodeRef, YGEdge)) {
    if (!e) return;
    // The order must be that of kEdges, since the index pairs a member with its edge; a swap would
    // set the wrong side.
    const std::optional<YogaValue>* all[] = {&e->left, &e->top,        &e->right,    &e->bottom, &e->start,
                                             &e->end,  &e->horizontal, &e->vertical, &e->all};
    for (size_t i = 0; i < 9; ++i) {
      const auto& v = *all[i];
      if (!v) continue;
      YGEdge edge = yoga_skein::kEdges[i];
      if (v->unit == YogaUnit::kPoint) pt(n, edge, float(v->value));
      if (v->unit == YogaUnit::kPercent) pc(n, edge, float(v->value));
      if (v->unit == YogaUnit::kAuto && au) au(n, edge);
    }
  };
  edges(s.margin, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent, YGNodeStyleSetMarginAuto);
  edges(s.position, YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, nullptr);
  edges(s.padding, YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr);
  if (s.aspectRatio) YGNodeStyleSetAspectRatio(n, float(*s.aspectRatio));
}

// Measured leaves answer with their content size, capped by an at-most bound.
YGSize MeasureDirect(YGNodeRef node, float w, YGMeasureMode wm, float h, YGMeasureMode hm) {
  auto* size = static_cast<toolkit::Size*>(YGNodeGetContext(node));
  // An exact bound wins over the content. At most 212 with content 500 gives 212, with content 50
  // it gives 50. Without a bound the number is undefined and only the content counts.
  auto pick = [](float bound, YGMeasureMode mode, double content) {
    if (mode == YGMeasureModeExactly) return bound;
    if (mode == YGMeasureModeAtMost) return std::min(bound, float(content));
    return float(content);
  };
  return {pick(w, wm, size->width), pick(h, hm, size->height)};
}

// Takes the spec as non-const, because the engine's context is a mutable pointer into it. Children
// go in at their own index and belong to the tree from then on, so freeing the root recursively
// frees them.
YGNodeRef BuildDirect(TreeSpec& spec) {
  YGNodeRef n = YGNodeNewWithConfig(yoga_skein::EngineConfig());
  ApplyDirect(n, spec.style);
  if (spec.measured) {
    YGNodeSetContext(n, &*spec.measured);
    YGNodeSetMeasureFunc(n, MeasureDirect);
  }
  for (size_t i = 0; i < spec.children.size(); ++i) YGNodeInsertChild(n, BuildDirect(spec.children[i]), uint32_t(i));
  return n;
}

// Visits a parent before its children, the order in which BoundTree::build() appends its nodes, so
// equal indices mean the same node. Left and top are relative to the parent.
void CollectDirect(YGNodeRef n, std::vector<YogaRect>& out) {
  out.push_back({YGNodeLayoutGetLeft(n), YGNodeLayoutGetTop(n), YGNodeLayoutGetWidth(n), YGNodeLayoutGetHeight(n)});
  for (uint32_t i = 0; i < YGNodeGetChildCount(n); ++i) CollectDirect(YGNodeGetChild(n, i), out);
}

struct BoundTree {
  std::vector<YogaNode> nodes;  // pre-order
  // Children come after their parent in pre-order, so going backwards frees them first.
  ~BoundTree() {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) it->free();
  }
  // Returns the node's index, not a reference: the recursion appends to the vector, which may move
  // its elements.
  size_t build(const TreeSpec& spec) {
    size_t index = nodes.size();
    nodes.emplace_back(spec.style);
    if (spec.measured) {
      toolkit::Size content = *spec.measured;
      // Gives the same answers as MeasureDirect(). A missing bound needs no case of its own, since
      // it arrives as a loose infinity and min() then returns the content. The size is captured by
      // value, so the closure does not depend on the spec.
      nodes[index].attachLayoutClosure([content](double w, bool wLoose, double h, bool hLoose) {
        return toolkit::Size{!wLoose ? w : std::min(w, content.width), !hLoose ? h : std::min(h, content.height)};
      });
    }
    std::optional<size_t> previous;
    for (const TreeSpec& child : spec.children) {
      size_t c = build(child);
      // The place among the children is given by the sibling before, null for the first child.
      // Both nodes are looked up after build(child) has finished growing the vector.
      nodes[index].insertChild(nodes[c], previous ? &nodes[*previous] : nullptr);
      previous = c;
    }
    return index;
  }
};

struct TreeCase {
  std::string name;
  TreeSpec tree;
  double width, height;
};

YogaStyle Box(double w, double h) {
  YogaStyle s;
  s.width = Pt(w);
  s.height = Pt(h);
  return s;
}

std::vector<TreeCase> TreeCases() {
  std::vector<TreeCase> cases;
  YogaStyle row;
  row.flexDirection = YogaFlexDirection::kRow;
  row.justifyContent = YogaJustify::kSpaceBetween;
  // The free width of 200 - 80 = 120 splits into two gaps of 60, so the boxes start at 0, 90 and
  // 190.
  cases.push_back({"row", {row, {{Box(30, 20)}, {Box(40, 10)}, {Box(10, 50)}}}, 200, 100});
  YogaStyle column;
  column.alignItems = YogaAlign::kCenter;
  column.justifyContent = YogaJustify::kCenter;
  cases.push_back({"column", {column, {{Box(30, 20)}, {Box(40, 10)}}}, 120, 90});
  YogaStyle wrap = row;
  wrap.flexWrap = YogaWrap::kWrap;
  wrap.justifyContent = YogaJustify::kFlexStart;
  cases.push_back({"wrap", {wrap, {{Box(60, 20)}, {Box(60, 30)}, {Box(60, 10)}}}, 130, 200});
  YogaStyle absolute = Box(20, 20);
  absolute.positionType = YogaPositionType::kAbsolute;
  absolute.position = YogaEdgeInsets{.right = Pt(5), .bottom = Pt(7)};
  // Placed from the far sides: left 100 - 5 - 20 = 75, top 80 - 7 - 20 = 53. Being out of the
  // flow, the box leaves the other child at the start.
  cases.push_back({"absolute", {{}, {{absolute}, {Box(10, 10)}}}, 100, 80});
  YogaStyle percent;
  percent.width = Pc(50);
  percent.height = Pc(25);
  cases.push_back({"percent", {{}, {{percent}}}, 300, 200});
  // Margins and paddings on each of the nine edges.
  for (size_t edge = 0; edge < 9; ++edge) {
    YogaEdgeInsets insets;
    // One edge is set per case, sized 6 to 14 in this order. Parent padding and child margin use
    // the same insets, so both kinds of setter are covered.
    std::optional<YogaValue>* slots[] = {&insets.left, &insets.top,        &insets.right,    &insets.bottom,
                                         &insets.start, &insets.end,       &insets.horizontal, &insets.vertical,
                                         &insets.all};
    *slots[edge] = Pt(6.0 + double(edge));
    YogaStyle child = Box(20, 20);
    child.margin = insets;
    YogaStyle parent;
    parent.padding = insets;
    parent.flexDirection = YogaFlexDirection::kRow;
    cases.push_back({"edge " + std::to_string(edge), {parent, {{child}, {Box(10, 10)}}}, 150, 100});
  }
  YogaStyle aspect;
  aspect.width = Pt(60);
  aspect.aspectRatio = 1.5;
  YogaStyle start;
  start.alignItems = YogaAlign::kFlexStart;
  // The height follows from the ratio: 60 / 1.5 = 40.
  cases.push_back({"aspect ratio", {start, {{aspect}}}, 200, 200});
  YogaStyle clamped;
  clamped.flexGrow = 1;
  clamped.minHeight = Pt(30);
  clamped.maxWidth = Pt(70);
  clamped.maxHeight = Pt(50);
  YogaStyle tiny = Box(5, 5);
  tiny.minWidth = Pt(25);
  // The first child would grow over the free height but stops at 50, and its stretched width of
  // 100 stops at 70; the second is widened from 5 to 25.
  cases.push_back({"min and max", {{}, {{clamped}, {tiny}}}, 100, 300});
  YogaStyle measuredRow = row;
  measuredRow.alignItems = YogaAlign::kFlexStart;
  measuredRow.padding = YogaEdgeInsets{.all = Pt(4)};
  // The padding leaves 220 - 8 = 212 in width, less than the 500 of the second leaf, so its
  // content has to be capped.
  cases.push_back(
      {"measured leaves", {measuredRow, {{{}, {}, toolkit::Size{50, 12}}, {{}, {}, toolkit::Size{500, 30}}}}, 220, 100});
  return cases;
}

TEST(YogaBinding, TreesLayOutAsWithTheEngineDirectly) {
  for (TreeCase& c : TreeCases()) {
    SCOPED_TRACE(c.name);
    YGNodeRef direct = BuildDirect(c.tree);
    YGNodeCalculateLayout(direct, float(c.width), float(c.height), YGDirectionLTR);
    std::vector<YogaRect> expected;
    CollectDirect(direct, expected);
    YGNodeFreeRecursive(direct);

    BoundTree bound;
    bound.build(c.tree);
    // The root is nodes[0] because of the pre-order; no minimum sizes are given, so the styles
    // stay as they were set.
    bound.nodes[0].calculateLayout(std::nullopt, std::nullopt, c.width, c.height, YogaDirection::kLtr);
    std::vector<YogaRect> actual;
    for (const YogaNode& n : bound.nodes) actual.push_back(n.rect());
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i], expected[i]) << "node " << i << ": " << actual[i].left << "," << actual[i].top << " "
                                        << actual[i].width << "x" << actual[i].height;
    }
  }
}

// ---------------------------------------------------------------- edge cases

TEST(YogaBinding, InfiniteBoundsAreUnconstrainedAndUndefinedResultsReadAsInfinity) {
  YogaStyle s;
  s.width = Pt(40);
  YogaNode root(s);
  // Never laid out: the engine's undefined size reads as +∞.
  EXPECT_EQ(root.rect().width, kInfinity);
  YogaRect r = root.calculateLayout(std::nullopt, std::nullopt, kInfinity, kInfinity, YogaDirection::kLtr);
  // With both bounds infinite only the set width remains; an empty node has no height of its own.
  EXPECT_EQ(r, (YogaRect{0, 0, 40, 0}));
  root.free();
}

TEST(YogaBinding, MinimumSizesReplaceTheTopNodesOwnMinimum) {
  YogaStyle s;
  s.minWidth = Pt(50);
  YogaNode root(s);
  // Infinite bounds leave an empty node at its minimum size, so the result shows which minimum
  // applies.
  YogaRect r = root.calculateLayout(200.0, 120.0, kInfinity, kInfinity, YogaDirection::kLtr);
  EXPECT_EQ(r.width, 200);
  EXPECT_EQ(r.height, 120);
  // A smaller given minimum replaces the larger one too.
  r = root.calculateLayout(10.0, 0.0, kInfinity, kInfinity, YogaDirection::kLtr);
  EXPECT_EQ(r.width, 10);
  root.free();
}

struct Seen {
  double width;
  bool widthLoose;
  double height;
  bool heightLoose;
};

TEST(YogaBinding, MeasureModesBecomeTightLooseAndInfiniteConstraints) {
  struct Case {
    const char* name;
    YogaStyle parent, leaf;
    double width;
    Seen expected;
  };
  YogaStyle start;
  start.alignItems = YogaAlign::kFlexStart;
  YogaStyle fixedWidth;
  fixedWidth.width = Pt(80);
  // A leaf with its own width is measured at exactly 80. Under kFlexStart the parent's 300 is just
  // a limit, and an infinite parent sets none. The height is open in all three cases.
  std::vector<Case> cases = {
      {"exactly", {}, fixedWidth, 300, {80, false, kInfinity, true}},
      {"at most", start, {}, 300, {300, true, kInfinity, true}},
      {"undefined", start, {}, kInfinity, {kInfinity, true, kInfinity, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    YogaNode parent(c.parent);
    YogaNode leaf(c.leaf);
    parent.insertChild(leaf, nullptr);
    std::vector<Seen> seen;
    leaf.attachLayoutClosure([&seen](double w, bool wl, double h, bool hl) {
      seen.push_back({w, wl, h, hl});
      return toolkit::Size{10, 10};
    });
    parent.calculateLayout(std::nullopt, std::nullopt, c.width, kInfinity, YogaDirection::kLtr);
    ASSERT_FALSE(seen.empty());
    // The engine may measure a leaf more than once in a layout; the first call is the one
    // compared.
    EXPECT_EQ(seen.front().width, c.expected.width);
    EXPECT_EQ(seen.front().widthLoose, c.expected.widthLoose);
    EXPECT_EQ(seen.front().height, c.expected.height);
    EXPECT_EQ(seen.front().heightLoose, c.expected.heightLoose);
    // Detached while seen still exists, as the closure refers to that local list.
    leaf.attachLayoutClosure({});
    leaf.free();
    parent.free();
  }
}

TEST(YogaBinding, AnInfiniteMeasurementGoesBackAsUndefined) {
  // The engine's own answer to an undefined measured width.
  YGNodeRef directParent = YGNodeNewWithConfig(yoga_skein::EngineConfig());
  YGNodeStyleSetAlignItems(directParent, YGAlignFlexStart);
  YGNodeRef directLeaf = YGNodeNewWithConfig(yoga_skein::EngineConfig());
  YGNodeInsertChild(directParent, directLeaf, 0);
  YGNodeSetMeasureFunc(directLeaf, [](YGNodeRef, float, YGMeasureMode, float, YGMeasureMode) {
    return YGSize{YGUndefined, 7};
  });
  YGNodeCalculateLayout(directParent, YGUndefined, YGUndefined, YGDirectionLTR);
  YogaRect expected{YGNodeLayoutGetLeft(directLeaf), YGNodeLayoutGetTop(directLeaf), YGNodeLayoutGetWidth(directLeaf),
                    YGNodeLayoutGetHeight(directLeaf)};
  YGNodeFreeRecursive(directParent);

  YogaStyle start;
  start.alignItems = YogaAlign::kFlexStart;
  YogaNode parent(start);
  YogaNode leaf({});
  parent.insertChild(leaf, nullptr);
  leaf.attachLayoutClosure([](double, bool, double, bool) { return toolkit::Size{kInfinity, 7}; });
  parent.calculateLayout(std::nullopt, std::nullopt, kInfinity, kInfinity, YogaDirection::kLtr);
  EXPECT_EQ(leaf.rect(), expected);
  EXPECT_EQ(leaf.rect().height, 7);
  leaf.free();
  parent.free();
}

TEST(YogaBinding, StylesApplyOnlyWhatTheyHaveAndByUnit) {
  YogaNode parent(Box(200, 100));
  YogaNode child(Box(30, 40));
  parent.insertChild(child, nullptr);
  // Styles pile up on the same two nodes: an update calls setters for what it holds and leaves the
  // rest, so each step below builds on the ones before.
  auto layout = [&] {
    parent.calculateLayout(std::nullopt, std::nullopt, kInfinity, kInfinity, YogaDirection::kLtr);
    return child.rect();
  };
  YogaStyle start;
  start.alignItems = YogaAlign::kFlexStart;
  parent.updateStyle(start);
  EXPECT_EQ(layout(), (YogaRect{0, 0, 30, 40}));
  child.updateStyle({});  // drops nothing: the width and height stay
  EXPECT_EQ(layout(), (YogaRect{0, 0, 30, 40}));
  YogaStyle percent;
  percent.width = Pc(50);
  child.updateStyle(percent);
  EXPECT_EQ(layout().width, 100);
  YogaStyle undefined;
  undefined.width = YogaValue{NAN, YogaUnit::kUndefined};
  child.updateStyle(undefined);  // no setter: still half
  EXPECT_EQ(layout().width, 100);
  YogaStyle minimum;
  minimum.minWidth = Pt(150);
  child.updateStyle(minimum);
  EXPECT_EQ(layout().width, 150);
  YogaStyle autoMinimum;
  autoMinimum.minWidth = Auto();
  autoMinimum.maxHeight = Auto();
  child.updateStyle(autoMinimum);  // min and max have no auto setter
  EXPECT_EQ(layout().width, 150);
  child.free();
  parent.free();
}

TEST(YogaBinding, LayoutClosuresAreRegisteredExactlyWhileAttached) {
  // The registry is not tied to one node, so the counts are compared with the number found at the
  // start.
  size_t before = RegisteredLayoutClosureCount();
  YogaNode leaf({});
  leaf.attachLayoutClosure([](double, bool, double, bool) { return toolkit::Size{1, 1}; });
  EXPECT_EQ(RegisteredLayoutClosureCount(), before + 1);
  leaf.attachLayoutClosure({});
  EXPECT_EQ(RegisteredLayoutClosureCount(), before);
  leaf.attachLayoutClosure([](double, bool, double, bool) { return toolkit::Size{1, 1}; });
  leaf.free();  // a freed node's closure goes with it
  EXPECT_EQ(RegisteredLayoutClosureCount(), before);
  EXPECT_TRUE(leaf.freed());
  leaf.free();  // once only
}

// ---------------------------------------------------------------- value types

TEST(YogaValues, CompareByValueAndHashAlike) {
  EXPECT_EQ(Auto(), Auto());  // NaN numbers count as equal
  EXPECT_EQ(Auto().hash(), Auto().hash());
  EXPECT_NE(Pt(5), Pc(5));
  EXPECT_NE(Pt(5), Pt(6));
  YogaStyle a, b;
  a.margin = YogaEdgeInsets{.left = Pt(1), .all = Auto()};
  b.margin = YogaEdgeInsets{.left = Pt(1), .all = Auto()};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  b.border = YogaEdgeInsets{.top = Pt(1)};  // never applied, still compared and hashed
  EXPECT_NE(a, b);
  EXPECT_NE(a.hash(), b.hash());
  EXPECT_EQ((YogaRect{1, 2, 3, 4}), (YogaRect{1, 2, 3, 4}));
  EXPECT_NE((YogaRect{1, 2, 3, 4}), (YogaRect{1, 2, 3, 5}));
}

TEST(YogaValues, TextForms) {
  EXPECT_EQ(ToString(YogaUnit::kPercent), "YogaUnit.percent");
  EXPECT_EQ(ToString(YogaAlign::kFlexStart), "YogaAlign.flexStart");
  EXPECT_EQ(ToString(YogaDirection::kRtl), "YogaDirection.rtl");
  YogaNode node({});
  // Nine characters of prefix, up to 16 hex digits and the terminator make 26, so 32 suffice.
  char expected[32];
  std::snprintf(expected, sizeof expected, "YogaNode#%lx", static_cast<unsigned long>(node.handle()));
  EXPECT_EQ(node.toString(), expected);
  node.free();
}

TEST(YogaValues, CurvesAreEqualByTheirParts) {
  auto cubic = std::make_shared<toolkit::Cubic>(0.4, 0, 0.2, 1);
  auto sameCubic = std::make_shared<toolkit::Cubic>(0.4, 0, 0.2, 1);
  auto linear = std::make_shared<toolkit::Linear>();
  struct Case {
    toolkit::CurveRef a, b;
    bool equal;
  };
  // Cubics compare by their four numbers, intervals by begin, end and the curve inside, which is
  // itself compared by its parts: sameCubic within an interval still counts as equal.
  std::vector<Case> cases = {
      {nullptr, nullptr, true},
      {cubic, nullptr, false},
      {cubic, sameCubic, true},
      {cubic, std::make_shared<toolkit::Cubic>(0.4, 0, 0.2, 0.9), false},
      {std::make_shared<toolkit::Interval>(0.0, 0.5, cubic), std::make_shared<toolkit::Interval>(0.0, 0.5, sameCubic),
       true},
      {std::make_shared<toolkit::Interval>(0.0, 0.5, cubic), std::make_shared<toolkit::Interval>(0.0, 0.6, cubic),
       false},
      {linear, linear, true},
      {linear, std::make_shared<toolkit::Linear>(), false},  // other kinds: only the same object
      {linear, cubic, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(isEqualCurve(cases[i].a, cases[i].b), cases[i].equal) << i;
  YogaNodeAnimationInfo x{.duration = toolkit::Milliseconds(300), .positionCurve = cubic};
  YogaNodeAnimationInfo y{.duration = toolkit::Milliseconds(300), .positionCurve = sameCubic};
  EXPECT_TRUE(isEqualAnimation(x, y));
  // A start size of 0 x 0 is not the same as no start size.
  y.initialSize = toolkit::Size{0, 0};
  EXPECT_FALSE(isEqualAnimation(x, y));
}

}  // namespace
}  // namespace dockui::elements
