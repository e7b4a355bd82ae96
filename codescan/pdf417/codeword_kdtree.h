// codescan/pdf417/codeword_kdtree.h
//
// linnwader::CodewordKdTree: a k-d tree over 8-element vectors of signed
// 8-bit integers (the element widths of bar-space patterns, 255 per pattern
// width), each with a 32-bit value. The PDF417 reader matches a distorted
// pattern to the nearest symbol character through the shared tree over the
// symbol table.
//
// Layout: three arrays (nodes, point vectors, point values). A node is 8
// bytes: an internal node holds split dimension * 2 (low bit 0) in its low 24
// bits, the signed split value in its high 8 bits and the index of its first
// child (the second is the next node); a leaf holds point count * 2 + 1 and
// the index of its first point. Node 0 is the root.
//
// Example:
//   const CodewordKdTree& tree = CodewordKdTree::Shared();
//   CodewordKdTree::Vector q = {45, 15, 15, 15, 15, 15, 45, 90};
//   tree.FindNearest(q, INT32_MAX, INT32_MAX).value;   // a 17-bit pattern
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codescan/pdf417/pdf417_tables.h"

namespace linnwader {

class CodewordKdTree {
 public:
  static constexpr int kDimensions = 8;
  using Vector = std::array<int8_t, kDimensions>;

  struct Node {
    uint32_t field;
    uint32_t index;

    bool IsLeaf() const { return (field & 1) != 0; }
    uint32_t PointCount() const { return field >> 1; }
    int Dimension() const { return static_cast<int>((field & 0xFFFFFF) >> 1); }
    int8_t SplitValue() const { return static_cast<int8_t>(field >> 24); }
  };

  struct Nearest {
    int32_t distance = 0;  // squared
    int32_t point = -1;    // index into points(); -1 when none lies within reach
    uint32_t value = 0;
  };

  // Builds the tree over the points (reordered in place with their values).
  void Build(int32_t leafSize, std::vector<Vector> points, std::vector<uint32_t> values);
  // The point nearest to `query` by squared distance below `maxDistance`,
  // visiting leaves best first and stopping once more than `maxPoints`
  // points were compared.
  Nearest FindNearest(const Vector& query, int32_t maxDistance, int32_t maxPoints) const;

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<Vector>& points() const { return points_; }
  const std::vector<uint32_t>& values() const { return values_; }

  // The tree over the PDF417 symbol table (leaf size 16), built once per
  // process; thread-safe.
  static const CodewordKdTree& Shared();
  // A fresh tree over a sorted symbol table, as Shared() builds it once.
  static CodewordKdTree ForSymbols(std::span<const pdf417::SymbolEntry> table);

 private:
  void BuildNode(uint32_t node, uint32_t a, uint32_t b, int32_t leafSize);

  std::vector<Node> nodes_;
  std::vector<Vector> points_;
  std::vector<uint32_t> values_;
};

}  // namespace linnwader
