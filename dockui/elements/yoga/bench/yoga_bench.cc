// Layout of a tree of about 1,000 nodes: through the binding against the
// engine's C API directly, and a relayout after one leaf's change against a
// first full layout.
#include <benchmark/benchmark.h>

#include <vector>

#include "dockui/elements/yoga/yoga_node.h"
#include "platform/yoga_skein/engine.h"
#include "testing/sysbench/goals.h"

namespace dockui::elements {
namespace {

constexpr int kRows = 30;
constexpr int kLeavesPerRow = 33;  // 1 + 30 + 990 nodes

// Widths run from 20 to 26, so the 33 leaves of a row need 754 plus 66 of margins, 820 in all.
// That is more than the 400 given to the root, so the rows have to wrap. DirectTree repeats these
// numbers and must be changed along with them.
YogaStyle LeafStyle(double width) {
  YogaStyle s;
  s.width = YogaValue{width, YogaUnit::kPoint};
  s.height = YogaValue{10, YogaUnit::kPoint};
  s.margin = YogaEdgeInsets{.all = YogaValue{1, YogaUnit::kPoint}};
  return s;
}

YogaStyle RowStyle() {
  YogaStyle s;
  s.flexDirection = YogaFlexDirection::kRow;
  s.flexWrap = YogaWrap::kWrap;
  s.padding = YogaEdgeInsets{.all = YogaValue{2, YogaUnit::kPoint}};
  return s;
}

struct BoundTree {
  std::vector<YogaNode> nodes;
  BoundTree() {
    // Room for all 1 + 30 * 34 = 1021 nodes is reserved at once, so no emplace_back below moves a
    // node that is already in the tree.
    nodes.reserve(1 + kRows * (1 + kLeavesPerRow));
    nodes.emplace_back(YogaStyle{});
    for (int r = 0; r < kRows; ++r) {
      size_t row = nodes.size();
      nodes.emplace_back(RowStyle());
      // The second argument is the previous sibling, null for the first. Row 1 sits at index 35,
      // and 35 - 1 - 33 = 1 is row 0.
      nodes[0].insertChild(nodes[row], r == 0 ? nullptr : &nodes[row - 1 - kLeavesPerRow]);
      for (int l = 0; l < kLeavesPerRow; ++l) {
        nodes.emplace_back(LeafStyle(20 + l % 7));
        // The new leaf is last, so the one before it is its sibling. For the first leaf that slot
        // holds the row itself, hence the null.
        nodes[row].insertChild(nodes.back(), l == 0 ? nullptr : &nodes[nodes.size() - 2]);
      }
    }
  }
  ~BoundTree() {
    // Going backwards frees the leaves before their row and the root last.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) it->free();
  }
  double layout(double width) {
    nodes[0].calculateLayout(std::nullopt, std::nullopt, width, toolkit::kInfinity, YogaDirection::kLtr);
    double sum = 0;
    // Reading a result from every node gives both trees the same read work and yields a value that
    // DoNotOptimize can hold on to.
    for (const YogaNode& n : nodes) sum += n.rect().left;
    return sum;
  }
};

// The same tree built with the C API. root is declared before nodes because nodes is initialized
// from it. The vector does not own the nodes: freeing the root recursively releases them all.
struct DirectTree {
  YGNodeRef root = YGNodeNewWithConfig(yoga_skein::EngineConfig());
  std::vector<YGNodeRef> nodes{root};
  DirectTree() {
    for (int r = 0; r < kRows; ++r) {
      YGNodeRef row = YGNodeNewWithConfig(yoga_skein::EngineConfig());
      YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
      YGNodeStyleSetFlexWrap(row, YGWrapWrap);
      YGNodeStyleSetPadding(row, YGEdgeAll, 2);
      YGNodeInsertChild(root, row, uint32_t(r));
      nodes.push_back(row);
      for (int l = 0; l < kLeavesPerRow; ++l) {
        YGNodeRef leaf = YGNodeNewWithConfig(yoga_skein::EngineConfig());
        YGNodeStyleSetWidth(leaf, float(20 + l % 7));
        YGNodeStyleSetHeight(leaf, 10);
        YGNodeStyleSetMargin(leaf, YGEdgeAll, 1);
        YGNodeInsertChild(row, leaf, uint32_t(l));
        nodes.push_back(leaf);
      }
    }
  }
  ~DirectTree() { YGNodeFreeRecursive(root); }
  double layout(double width) {
    YGNodeCalculateLayout(root, float(width), YGUndefined, YGDirectionLTR);
    double sum = 0;
    for (YGNodeRef n : nodes) sum += YGNodeLayoutGetLeft(n);
    return sum;
  }
};

// Alternating widths make every iteration a full layout.
void BM_RootLayout_Baseline(benchmark::State& state) {
  DirectTree tree;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(tree.layout(++i % 2 ? 400 : 401));
}
BENCHMARK(BM_RootLayout_Baseline)->Apply(sysbench::Interleaved);

void BM_RootLayout(benchmark::State& state) {
  BoundTree tree;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(tree.layout(++i % 2 ? 400 : 401));
}
BENCHMARK(BM_RootLayout)->Apply(sysbench::Interleaved);
SYS_BENCHMARK_GOAL(BM_RootLayout, sysbench::RatioAtMost(1.2));

// A first full layout: the tree is new each time.
void BM_Relayout_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    // Building and freeing the tree are kept out of the measured time. The tree is on the heap so
    // that reset can destroy it while the timer is paused.
    state.PauseTiming();
    auto tree = std::make_unique<BoundTree>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(tree->layout(400));
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Relayout_Baseline);

void BM_Relayout(benchmark::State& state) {
  BoundTree tree;
  tree.layout(400);
  int i = 0;
  // Index 1021 / 2 = 510 is the last leaf of the row at 477. The next index, 511, is a row, so
  // check this choice when changing the tree's size.
  YogaNode& leaf = tree.nodes[tree.nodes.size() / 2];
  for (auto _ : state) {
    // The leaf starts 24 wide and then alternates between 30 and 31, so every iteration really
    // changes its style while the root width stays at 400.
    leaf.updateStyle(LeafStyle(++i % 2 ? 30 : 31));
    benchmark::DoNotOptimize(tree.layout(400));
  }
}
BENCHMARK(BM_Relayout);

}  // namespace
}  // namespace dockui::elements
