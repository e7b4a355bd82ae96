// A flexbox container built child after child, each inserted after the one
// before it, then emptied from its last child, or from its first, or its
// children freed from the first while it holds them, through the layout
// library: the work grows with the children. 320,000 children against 40,000, at most 1.5
// times the 8 times larger container's share (both far larger than the
// caches: an engine node takes a kilobyte); the baseline builds and clears
// 40,000 with the engine told each child's place.
#include <benchmark/benchmark.h>
#include <yoga/YGNode.h>
#include <yoga/Yoga.h>

#include <malloc.h>

#include <cstdint>
#include <vector>

#include "testing/sysbench/goals.h"

extern "C" {
intptr_t YogaNodeNew();
void YogaNodeFree(intptr_t);
void YogaNodeInsertChild(intptr_t, intptr_t, intptr_t);
void YogaNodeRemoveChild(intptr_t, intptr_t);
}

namespace {

// Freed memory stays with the allocator while a benchmark runs. By default
// glibc gives the freed top of the heap back to the kernel, or keeps it, by
// thresholds that move with the sizes freed before; the next iteration's nodes
// then fault their pages in again, or not, which swung the freeing
// benchmarks' smaller case up to fivefold between runs. Kept, both sizes
// measure the library's work and the caches alone. Each benchmark gives the
// heap back when it ends, so that the next one's peak memory is its own.
[[maybe_unused]] const bool kHeapKept = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes; also stops the thresholds moving
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

void BuildAndEmpty(benchmark::State& state, int children, bool fromFront) {
  const intptr_t root = YogaNodeNew();
  std::vector<intptr_t> nodes(children);
  for (intptr_t& n : nodes) n = YogaNodeNew();
  for (auto _ : state) {
    for (int i = 0; i < children; ++i) YogaNodeInsertChild(root, nodes[i], i == 0 ? 0 : nodes[i - 1]);
    if (fromFront) {
      for (int i = 0; i < children; ++i) YogaNodeRemoveChild(root, nodes[i]);
    } else {
      for (int i = children - 1; i >= 0; --i) YogaNodeRemoveChild(root, nodes[i]);
    }
  }
  for (intptr_t n : nodes) YogaNodeFree(n);
  YogaNodeFree(root);
  malloc_trim(0);
  state.SetItemsProcessed(state.iterations() * children);
}

void BM_ContainerChildren_40k(benchmark::State& state) { BuildAndEmpty(state, 40'000, false); }
void BM_ContainerChildren_320k(benchmark::State& state) { BuildAndEmpty(state, 320'000, false); }
void BM_ContainerChildren_FromFront_40k(benchmark::State& state) { BuildAndEmpty(state, 40'000, true); }
void BM_ContainerChildren_FromFront_320k(benchmark::State& state) { BuildAndEmpty(state, 320'000, true); }

// A container of `children` made and filled, then its children freed from
// the first while they are in its list, and the container last, as a host
// frees a screen that goes.
void BuildAndFree(benchmark::State& state, int children) {
  std::vector<intptr_t> nodes(children);
  auto buildAndFree = [&] {
    const intptr_t root = YogaNodeNew();
    for (int i = 0; i < children; ++i) {
      nodes[i] = YogaNodeNew();
      YogaNodeInsertChild(root, nodes[i], i == 0 ? 0 : nodes[i - 1]);
    }
    for (intptr_t n : nodes) YogaNodeFree(n);
    YogaNodeFree(root);
  };
  buildAndFree();  // the heap grown to the container's size before the timing
  for (auto _ : state) buildAndFree();
  malloc_trim(0);
  state.SetItemsProcessed(state.iterations() * children);
}

void BM_ContainerChildren_Freed_40k(benchmark::State& state) { BuildAndFree(state, 40'000); }
void BM_ContainerChildren_Freed_320k(benchmark::State& state) { BuildAndFree(state, 320'000); }

// The engine given each child's place: inserted by position, and the list
// cleared at once through the node (its own YGNodeRemoveAllChildren reads
// each child through a getter that copies the list).
void BM_ContainerChildren_Baseline(benchmark::State& state) {
  constexpr uint32_t kChildren = 40'000;
  const YGNodeRef root = YGNodeNew();
  std::vector<YGNodeRef> nodes(kChildren);
  for (YGNodeRef& n : nodes) n = YGNodeNew();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kChildren; ++i) YGNodeInsertChild(root, nodes[i], i);
    for (YGNodeRef n : nodes) n->setParent(nullptr);
    root->clearChildren();
    root->markDirtyAndPropogate();
  }
  for (YGNodeRef n : nodes) YGNodeFree(n);
  YGNodeFree(root);
  state.SetItemsProcessed(state.iterations() * kChildren);
}

}  // namespace

BENCHMARK(BM_ContainerChildren_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerChildren_40k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerChildren_320k)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_ContainerChildren_320k, sysbench::RatioAtMost(1.5 * 8, "BM_ContainerChildren_40k"));
BENCHMARK(BM_ContainerChildren_FromFront_40k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerChildren_FromFront_320k)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_ContainerChildren_FromFront_320k,
                   sysbench::RatioAtMost(1.5 * 8, "BM_ContainerChildren_FromFront_40k"));
BENCHMARK(BM_ContainerChildren_Freed_40k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerChildren_Freed_320k)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_ContainerChildren_Freed_320k, sysbench::RatioAtMost(1.5 * 8, "BM_ContainerChildren_Freed_40k"));
