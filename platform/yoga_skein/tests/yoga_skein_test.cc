#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/yoga_skein/engine.h"
#include "testing/systest/child.h"

// The library's functions, as a program that links it sees them.
extern "C" {
using Measure = void (*)(intptr_t, double, int32_t, double, int32_t, double*, double*);
intptr_t YogaNodeNew();
void YogaNodeFree(intptr_t);
void YogaNodeInsertChild(intptr_t, intptr_t, intptr_t);
void YogaNodeRemoveChild(intptr_t, intptr_t);
void YogaNodeMarkDirty(intptr_t);
void YogaNodeCalculateLayout(intptr_t, double, double, int32_t);
void YogaNodeAttachMeasureFunc(intptr_t, Measure);
double YogaNodeLayoutGetLeft(intptr_t);
double YogaNodeLayoutGetTop(intptr_t);
double YogaNodeLayoutGetWidth(intptr_t);
double YogaNodeLayoutGetHeight(intptr_t);
void YogaNodeStyleSetFlexDirection(intptr_t, int32_t);
void YogaNodeStyleSetAlignItems(intptr_t, int32_t);
void YogaNodeStyleSetWidth(intptr_t, double);
void YogaNodeStyleSetHeight(intptr_t, double);
void YogaNodeStyleSetMargin(intptr_t, int32_t, double);
}

namespace {

using namespace yoga_skein;

TEST(EngineTables, PositionsAreTheEnginesOwnValuesInTheLibrarysOrder) {
  // Each table lists the engine's members in the order callers number them.
  EXPECT_EQ(kDirections, (std::array{YGDirectionInherit, YGDirectionLTR, YGDirectionRTL}));
  EXPECT_EQ(kFlexDirections, (std::array{YGFlexDirectionColumn, YGFlexDirectionColumnReverse, YGFlexDirectionRow,
                                         YGFlexDirectionRowReverse}));
  EXPECT_EQ(kJustifies, (std::array{YGJustifyFlexStart, YGJustifyCenter, YGJustifyFlexEnd, YGJustifySpaceBetween,
                                    YGJustifySpaceAround}));
  EXPECT_EQ(kAligns, (std::array{YGAlignAuto, YGAlignFlexStart, YGAlignCenter, YGAlignFlexEnd, YGAlignStretch,
                                 YGAlignBaseline}));
  EXPECT_EQ(kPositionTypes, (std::array{YGPositionTypeRelative, YGPositionTypeAbsolute}));
  EXPECT_EQ(kWraps, (std::array{YGWrapNoWrap, YGWrapWrap, YGWrapWrapReverse}));
  EXPECT_EQ(kEdges, (std::array{YGEdgeLeft, YGEdgeTop, YGEdgeRight, YGEdgeBottom, YGEdgeStart, YGEdgeEnd,
                                YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll}));
  EXPECT_EQ(kMeasureModes, (std::array{YGMeasureModeUndefined, YGMeasureModeExactly, YGMeasureModeAtMost}));
  // Callers rely on the engine's own numbering: position i is engine value i.
  auto identity = [](const auto& table) {
    for (size_t i = 0; i < table.size(); ++i) {
      if (static_cast<size_t>(table[i]) != i) return false;
    }
    return true;
  };
  EXPECT_TRUE(identity(kDirections) && identity(kFlexDirections) && identity(kJustifies) && identity(kAligns) &&
              identity(kPositionTypes) && identity(kWraps) && identity(kEdges) && identity(kMeasureModes));
}

TEST(EngineTables, PositionsOutsideATableAreNone) {
  EXPECT_FALSE(FromPosition(kAligns, -1));
  EXPECT_FALSE(FromPosition(kAligns, 6));
  EXPECT_EQ(FromPosition(kAligns, 5), YGAlignBaseline);
}

// A column 100 wide whose children are 10 high each: a child's top tells its place.
struct Column {
  intptr_t root = YogaNodeNew();
  std::vector<intptr_t> children;
  Column() {
    YogaNodeStyleSetWidth(root, 100);
    for (int i = 0; i < 3; ++i) {
      children.push_back(YogaNodeNew());
      YogaNodeStyleSetHeight(children.back(), 10);
    }
  }
  ~Column() {
    for (intptr_t c : children) YogaNodeFree(c);
    YogaNodeFree(root);
  }
  std::vector<double> tops() {
    YogaNodeCalculateLayout(root, NAN, NAN, 1);
    std::vector<double> out;
    for (intptr_t c : children) out.push_back(YogaNodeLayoutGetTop(c));
    return out;
  }
};

TEST(LayoutLibrary, InsertsEachChildDirectlyAfterTheGivenSibling) {
  Column column;
  auto [a, b, c] = std::tuple(column.children[0], column.children[1], column.children[2]);
  YogaNodeInsertChild(column.root, a, 0);  // a
  YogaNodeInsertChild(column.root, c, a);  // a c
  YogaNodeInsertChild(column.root, b, a);  // a b c
  EXPECT_EQ(column.tops(), (std::vector<double>{0, 10, 20}));
  YogaNodeRemoveChild(column.root, a);
  YogaNodeInsertChild(column.root, a, 0);  // a b c again, a inserted first
  EXPECT_EQ(column.tops(), (std::vector<double>{0, 10, 20}));
  YogaNodeRemoveChild(column.root, c);
  YogaNodeInsertChild(column.root, c, 0);  // c a b
  EXPECT_EQ(column.tops(), (std::vector<double>{10, 20, 0}));
}

// Children of height 1 in a column: each child's top is its place.
std::vector<intptr_t> LaidOutOrder(intptr_t root, const std::vector<intptr_t>& nodes) {
  YogaNodeCalculateLayout(root, NAN, NAN, 1);
  std::vector<std::pair<double, intptr_t>> placed;
  for (intptr_t n : nodes) {
    const double top = YogaNodeLayoutGetTop(n);
    if (!std::isnan(top) && YogaNodeLayoutGetHeight(n) == 1) placed.push_back({top, n});
  }
  std::sort(placed.begin(), placed.end());
  std::vector<intptr_t> order;
  for (const auto& [top, n] : placed) order.push_back(n);
  return order;
}

TEST(LayoutLibrary, PlacesChildrenAsTheSiblingsNamedSayWhateverTheOrderOfCalls) {
  // Inserts after the sibling just inserted, after others near it and far from
  // it, first, after a node of another parent and after one of none; removals
  // anywhere and runs of them from the front; children freed, removed or not,
  // and made anew; layouts between any two: checked against a plain list of
  // the calls.
  constexpr int kNodes = 60;
  intptr_t root = YogaNodeNew();
  intptr_t other = YogaNodeNew();
  const intptr_t stranger = YogaNodeNew();  // stays a child of `other`
  YogaNodeStyleSetHeight(stranger, 1);
  YogaNodeInsertChild(other, stranger, 0);
  std::vector<intptr_t> nodes(kNodes);
  for (intptr_t& n : nodes) {
    n = YogaNodeNew();
    YogaNodeStyleSetHeight(n, 1);
  }
  std::vector<intptr_t> model;
  std::mt19937 random(7);
  for (int step = 0; step < 6000; ++step) {
    const int action = static_cast<int>(random() % 10);
    if (action == 0 && !model.empty()) {  // a run from the front
      for (int k = static_cast<int>(random() % 8); k >= 0 && !model.empty(); --k) {
        YogaNodeRemoveChild(root, model.front());
        model.erase(model.begin());
      }
      continue;
    }
    if (action == 1) {  // a node freed, out of the list or in it, and made anew
      intptr_t& node = nodes[random() % kNodes];
      if (const auto at = std::find(model.begin(), model.end(), node); at != model.end()) model.erase(at);
      YogaNodeFree(node);
      node = YogaNodeNew();
      YogaNodeStyleSetHeight(node, 1);
      continue;
    }
    if (action == 2) {
      ASSERT_EQ(LaidOutOrder(root, nodes), model) << "at step " << step;
      continue;
    }
    const intptr_t node = nodes[random() % kNodes];
    const auto at = std::find(model.begin(), model.end(), node);
    if (at != model.end()) {
      YogaNodeRemoveChild(root, node);
      model.erase(at);
      continue;
    }
    intptr_t after = 0;
    switch (random() % 6) {
      case 0: break;                                    // first
      case 1: after = stranger; break;                  // not a child: last
      case 2: after = nodes[random() % kNodes]; break;  // maybe not a child
      default:                                          // the one inserted before, or a neighbour
        if (!model.empty()) after = model[random() % model.size()];
    }
    YogaNodeInsertChild(root, node, after);
    const auto place = after == 0 ? model.begin() : std::find(model.begin(), model.end(), after);
    model.insert(place == model.end() ? model.end() : after == 0 ? place : place + 1, node);
  }
  EXPECT_EQ(LaidOutOrder(root, nodes), model);
  while (!model.empty()) {  // emptied from the front, its last layout empty
    YogaNodeRemoveChild(root, model.front());
    model.erase(model.begin());
  }
  YogaNodeCalculateLayout(root, NAN, NAN, 1);
  EXPECT_EQ(YogaNodeLayoutGetHeight(root), 0);
  YogaNodeRemoveChild(other, stranger);
  for (intptr_t n : nodes) YogaNodeFree(n);
  YogaNodeFree(stranger);
  YogaNodeFree(other);
  YogaNodeFree(root);
}

TEST(LayoutLibrary, BuildsAndEmptiesAContainerInStepsLinearInItsChildren) {
  // Each insertion searched the children for the sibling named, through the
  // engine's getters, which copy the child list: 5,000 children took 0.5 s,
  // 40,000 took 17 s, 150,000 would take minutes; and each removal of the
  // first child moved all the others (320,000 children: 11 s). The deadline
  // only tells that from a pass per child.
  const systest::ChildResult r = systest::RunInChild(
      [] {
        constexpr int kChildren = 150'000;
        intptr_t root = YogaNodeNew();
        std::vector<intptr_t> children(kChildren);
        for (int i = 0; i < kChildren; ++i) {
          children[i] = YogaNodeNew();
          YogaNodeStyleSetHeight(children[i], 1);
          YogaNodeInsertChild(root, children[i], i == 0 ? 0 : children[i - 1]);
        }
        YogaNodeCalculateLayout(root, NAN, NAN, 1);
        const bool placed = YogaNodeLayoutGetTop(children.back()) == kChildren - 1;
        // Emptied from the last child, filled again, emptied from the first
        // (each removed child freed at once, as a host drops it).
        for (int i = kChildren - 1; i >= 0; --i) YogaNodeRemoveChild(root, children[i]);
        for (int i = 0; i < kChildren; ++i) YogaNodeInsertChild(root, children[i], i == 0 ? 0 : children[i - 1]);
        YogaNodeCalculateLayout(root, NAN, NAN, 1);
        const bool placedAgain = YogaNodeLayoutGetTop(children.back()) == kChildren - 1;
        for (intptr_t child : children) {
          YogaNodeRemoveChild(root, child);
          YogaNodeFree(child);
        }
        YogaNodeCalculateLayout(root, NAN, NAN, 1);
        const bool emptied = YogaNodeLayoutGetHeight(root) == 0;
        return placed && placedAgain && emptied ? 0 : 1;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(r.ok()) << r.Describe();
}

TEST(LayoutLibrary, FreesAContainerAndItsChildrenInStepsLinearInThem) {
  // A host frees the children of a container before the container, from the
  // first or from the last, or frees the container first: the engine's
  // freeing of a child searched its parent's list for it from the front and
  // erased it there, moving all behind it, and its freeing of a container
  // read each child through a getter that copies the list (400,000 children:
  // about 35 s, against 3 s now). Each order leaves a container whose next
  // layout no longer holds its freed children (the engine's freeing left the
  // layout as it was), and the children of a container freed first can go in
  // another. The deadline is generous for the sanitizer trees on a busy
  // machine; the speed itself is measured by the children benchmark.
  enum class Order { kFirstToLast, kLastToFirst, kContainerFirst };
  const systest::ChildResult r = systest::RunInChild(
      [] {
        constexpr int kChildren = 400'000;
        int wrong = 0;
        for (Order order : {Order::kFirstToLast, Order::kLastToFirst, Order::kContainerFirst}) {
          intptr_t root = YogaNodeNew();
          std::vector<intptr_t> children(kChildren);
          for (int i = 0; i < kChildren; ++i) {
            children[i] = YogaNodeNew();
            YogaNodeStyleSetHeight(children[i], 1);
            YogaNodeInsertChild(root, children[i], i == 0 ? 0 : children[i - 1]);
          }
          YogaNodeCalculateLayout(root, NAN, NAN, 1);
          if (YogaNodeLayoutGetHeight(root) != kChildren) ++wrong;
          if (order == Order::kContainerFirst) {
            YogaNodeFree(root);
            root = YogaNodeNew();
            for (int i = 0; i < kChildren; ++i) YogaNodeInsertChild(root, children[i], i == 0 ? 0 : children[i - 1]);
            YogaNodeCalculateLayout(root, NAN, NAN, 1);
            if (YogaNodeLayoutGetTop(children.back()) != kChildren - 1) ++wrong;
          }
          if (order == Order::kLastToFirst) std::reverse(children.begin(), children.end());
          for (intptr_t child : children) YogaNodeFree(child);
          YogaNodeCalculateLayout(root, NAN, NAN, 1);
          if (YogaNodeLayoutGetHeight(root) != 0) ++wrong;
          YogaNodeFree(root);
        }
        return wrong;
      },
      {.deadline = std::chrono::seconds(300)});
  EXPECT_TRUE(r.ok()) << r.Describe();
}

// A nested column of three children of height 10, its first child removed
// before each layout: what a measure function below lays out.
intptr_t gNested = 0;
std::vector<intptr_t> gNestedChildren;

TEST(LayoutLibrary, AMeasureFunctionMayCallTheLibraryAgain) {
  // A host measures a leaf by laying out a tree of its own (and changing it)
  // from inside the outer layout, on the same thread.
  const systest::ChildResult r = systest::RunInChild(
      [] {
        gNested = YogaNodeNew();
        for (int i = 0; i < 3; ++i) {
          gNestedChildren.push_back(YogaNodeNew());
          YogaNodeStyleSetHeight(gNestedChildren.back(), 10);
          YogaNodeInsertChild(gNested, gNestedChildren.back(), i == 0 ? 0 : gNestedChildren[i - 1]);
        }
        intptr_t root = YogaNodeNew();
        intptr_t leaf = YogaNodeNew();
        YogaNodeInsertChild(root, leaf, 0);
        YogaNodeAttachMeasureFunc(leaf, [](intptr_t, double, int32_t, double, int32_t, double* w, double* h) {
          if (!gNestedChildren.empty()) {
            YogaNodeRemoveChild(gNested, gNestedChildren.front());
            YogaNodeFree(gNestedChildren.front());
            gNestedChildren.erase(gNestedChildren.begin());
          }
          YogaNodeCalculateLayout(gNested, NAN, NAN, 1);
          *w = 5;
          *h = YogaNodeLayoutGetHeight(gNested);
        });
        YogaNodeCalculateLayout(root, 100, NAN, 1);
        const double height = YogaNodeLayoutGetHeight(leaf);
        const bool shifted = gNestedChildren.empty() || YogaNodeLayoutGetTop(gNestedChildren.front()) == 0;
        return height == 10.0 * static_cast<double>(gNestedChildren.size()) && shifted ? 0 : 1;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(r.ok()) << r.Describe();
}

TEST(LayoutLibrary, CallsTheEngineWouldAbortOnAreRefused) {
  Column column;
  intptr_t a = column.children[0];
  YogaNodeInsertChild(column.root, a, 0);
  YogaNodeInsertChild(column.root, a, 0);          // already a child
  YogaNodeRemoveChild(column.children[1], a);      // not its parent
  YogaNodeMarkDirty(column.root);                  // no measure function
  YogaNodeAttachMeasureFunc(column.root, [](intptr_t, double, int32_t, double, int32_t, double*, double*) {});
  YogaNodeInsertChild(a, column.children[1], 0);   // fine: a has no measure function
  YogaNodeAttachMeasureFunc(a, [](intptr_t, double, int32_t, double, int32_t, double*, double*) {});
  YogaNodeCalculateLayout(column.root, NAN, NAN, 1);
  EXPECT_EQ(YogaNodeLayoutGetHeight(column.root), 10);
  EXPECT_TRUE(std::isnan(YogaNodeLayoutGetWidth(0)));
  YogaNodeRemoveChild(a, column.children[1]);
}

struct MeasureCall {
  intptr_t node;
  double width;
  int32_t widthMode;
  double height;
  int32_t heightMode;
};
std::vector<MeasureCall> gCalls;

TEST(LayoutLibrary, MeasuresThroughTheOneFunctionWithTheNodesHandle) {
  Column column;
  intptr_t leaf = column.children[0];
  YogaNodeStyleSetAlignItems(column.root, 1);  // flex start: the leaf is measured at most 100 wide
  YogaNodeStyleSetHeight(leaf, NAN);
  YogaNodeStyleSetMargin(leaf, 8, 5);          // all edges
  YogaNodeInsertChild(column.root, leaf, 0);
  gCalls.clear();
  YogaNodeAttachMeasureFunc(leaf, [](intptr_t node, double w, int32_t wm, double h, int32_t hm, double* outW,
                                     double* outH) {
    gCalls.push_back({node, w, wm, h, hm});
    *outW = 40;
    *outH = 25;
  });
  YogaNodeCalculateLayout(column.root, NAN, NAN, 1);
  ASSERT_FALSE(gCalls.empty());
  EXPECT_EQ(gCalls.back().node, leaf);
  EXPECT_EQ(gCalls.back().width, 90);
  EXPECT_EQ(gCalls.back().widthMode, 2);
  EXPECT_TRUE(std::isnan(gCalls.back().height));
  EXPECT_EQ(gCalls.back().heightMode, 0);
  EXPECT_EQ(YogaNodeLayoutGetWidth(leaf), 40);
  EXPECT_EQ(YogaNodeLayoutGetHeight(leaf), 25);
  EXPECT_EQ(YogaNodeLayoutGetLeft(leaf), 5);
  // Marked dirty, the leaf is measured again at the next layout; detached, never.
  size_t before = gCalls.size();
  YogaNodeMarkDirty(leaf);
  YogaNodeCalculateLayout(column.root, NAN, NAN, 1);
  EXPECT_GT(gCalls.size(), before);
  YogaNodeAttachMeasureFunc(leaf, nullptr);
  before = gCalls.size();
  YogaNodeStyleSetWidth(column.root, 120);
  YogaNodeCalculateLayout(column.root, NAN, NAN, 1);
  EXPECT_EQ(gCalls.size(), before);
}

}  // namespace
