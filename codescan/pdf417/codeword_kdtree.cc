/*
 * Finds the stored point nearest to a query by squared distance, using a k-d tree kept in one flat
 * array of nodes. Build splits the points recursively and reorders `points_` and `values_`
 * together, so that a leaf is just a range of indices. FindNearest then visits leaves in order of
 * their distance from the query until none can be closer or its point budget is spent. ForSymbols
 * fills a tree with the scaled bar and space widths of the PDF417 symbols, and Shared keeps one
 * such tree for the whole process.
 */
#include "codescan/pdf417/codeword_kdtree.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace linnwader {

void CodewordKdTree::Build(int32_t leafSize, std::vector<Vector> points,
                           std::vector<uint32_t> values) {
  points_ = std::move(points);
  values_ = std::move(values);
  // Missing values become 0 and surplus ones are dropped, so both arrays can be permuted in step.
  values_.resize(points_.size(), 0);
  nodes_.assign(1, Node{1, 0});
  // A negative leaf size would turn into a huge unsigned number in BuildNode and leave the whole
  // tree as one leaf.
  BuildNode(0, 0, static_cast<uint32_t>(points_.size()), std::max(leafSize, 1));
}

void CodewordKdTree::BuildNode(uint32_t node, uint32_t a, uint32_t b, int32_t leafSize) {
  const Node leaf{((b - a) << 1) | 1, a};
  if (b - a <= static_cast<uint32_t>(leafSize)) {
    nodes_[node] = leaf;
    return;
  }
  // The dimension of largest variance; ties keep the lower dimension.
  int dimension = -1;
  double best = 0;
  for (int k = 0; k < kDimensions; ++k) {
    double sum = 0, squares = 0;
    for (uint32_t i = a; i < b; ++i) {
      const double v = points_[i][k];
      sum += v;
      squares += v * v;
    }
    const double n = b - a;
    const double variance = squares / n - (sum / n) * (sum / n);
    if (variance > best) {
      best = variance;
      dimension = k;
    }
  }
  // No spread in any dimension means the points are identical, so they stay together however many
  // they are.
  if (dimension < 0) {
    nodes_[node] = leaf;
    return;
  }
  std::vector<int8_t> column(b - a);
  for (uint32_t i = a; i < b; ++i) column[i - a] = points_[i][dimension];
  auto middle = column.begin() + (b - a) / 2;
  std::nth_element(column.begin(), middle, column.end());
  const int8_t split = *middle;

  uint32_t i = a, j = b;
  while (i < j) {
    if (points_[i][dimension] <= split) {
      ++i;
    } else {
      --j;
      std::swap(points_[i], points_[j]);
      std::swap(values_[i], values_[j]);
    }
  }
  // A median equal to the maximum separates nothing: 1, 5, 5 splits at 5 and all go left. Such a
  // leaf can exceed `leafSize`, but the recursion ends.
  if (i == a || i == b) {
    nodes_[node] = leaf;
    return;
  }
  // Siblings sit side by side, so a node stores only the left index. Nodes are reached by index
  // because the resize may move the array.
  const uint32_t child = static_cast<uint32_t>(nodes_.size());
  nodes_.resize(nodes_.size() + 2);
  BuildNode(child, a, i, leafSize);
  BuildNode(child + 1, i, b, leafSize);
  // The split is in the top byte, the dimension from bit 1, and bit 0 stays clear to mark an inner
  // node. Split -3 in dimension 2 gives 0xFD000004.
  nodes_[node] = Node{(static_cast<uint32_t>(static_cast<uint8_t>(split)) << 24) |
                          (static_cast<uint32_t>(dimension) << 1),
                      child};
}

CodewordKdTree::Nearest CodewordKdTree::FindNearest(const Vector& query, int32_t maxDistance,
                                                    int32_t maxPoints) const {
  Nearest result;
  if (nodes_.empty()) return result;
  int64_t best = maxDistance;
  // A pending subtree: the squared distance from the query to its box, made
  // of one offset per dimension. Going to the far side of a split replaces
  // that dimension's offset instead of adding to it, so a dimension split
  // twice on one path is not counted twice and no closer point is pruned.
  struct Entry {
    int64_t bound;
    uint32_t node;
    std::array<int32_t, kDimensions> offsets;
    bool operator>(const Entry& other) const { return bound > other.bound; }
  };
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  heap.push({0, 0, {}});
  int64_t visited = 0;
  while (!heap.empty()) {
    Entry entry = heap.top();
    heap.pop();
    if (entry.bound > best) break;
    uint32_t n = entry.node;
    while (!nodes_[n].IsLeaf()) {
      const Node& node = nodes_[n];
      const int dimension = node.Dimension();
      const int32_t diff = query[dimension] - node.SplitValue();
      const uint32_t nearChild = diff <= 0 ? node.index : node.index + 1;
      const uint32_t farChild = diff <= 0 ? node.index + 1 : node.index;
      const int32_t old = entry.offsets[dimension];
      // With a bound of 25 and an old offset of 3, a new offset of 5 gives 25 - 9 + 25 = 41.
      const int64_t farBound =
          entry.bound - static_cast<int64_t>(old) * old + static_cast<int64_t>(diff) * diff;
      if (farBound <= best) {
        Entry far{farBound, farChild, entry.offsets};
        far.offsets[dimension] = diff;
        heap.push(far);
      }
      n = nearChild;
    }
    const Node& leaf = nodes_[n];
    const uint32_t end = leaf.index + leaf.PointCount();
    for (uint32_t p = leaf.index; p < end; ++p) {
      int64_t d = 0;
      for (int k = 0; k < kDimensions; ++k) {
        const int32_t e = query[k] - points_[p][k];
        d += e * e;
      }
      // The limit is exclusive, so a `maxDistance` of 0 finds not even an exact match.
      if (d < best) {
        best = d;
        result.distance = static_cast<int32_t>(d);
        result.point = static_cast<int32_t>(p);
        result.value = values_[p];
      }
    }
    visited += leaf.PointCount();
    // Checked after whole leaves, so the count may overshoot `maxPoints`, and stopping here can
    // miss the true nearest point.
    if (visited > maxPoints) break;
  }
  return result;
}

CodewordKdTree CodewordKdTree::ForSymbols(std::span<const pdf417::SymbolEntry> table) {
  std::vector<Vector> points(table.size());
  std::vector<uint32_t> values(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const uint32_t widths = pdf417::kCodewordPatterns[table[i].value - 1].widths;
    for (int k = 0; k < kDimensions; ++k) {
      // Queries must use the same scale of 15 per module; a width of 6 becomes 90, and 8 is the
      // widest that fits in int8_t.
      points[i][k] = static_cast<int8_t>(15 * pdf417::ElementWidth(widths, k));
    }
    values[i] = table[i].pattern;
  }
  CodewordKdTree tree;
  tree.Build(16, std::move(points), std::move(values));
  return tree;
}

const CodewordKdTree& CodewordKdTree::Shared() {
  static const CodewordKdTree tree = ForSymbols(pdf417::SymbolTable());
  return tree;
}

}  // namespace linnwader
