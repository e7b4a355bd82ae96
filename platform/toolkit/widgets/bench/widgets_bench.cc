// Frame costs of the toolkit against raw cairo drawing of the same boxes:
// - BM_LayoutAndPaintBoxes_Baseline: the baseline, 1,000 filled rectangles drawn straight
//   into an 800 × 600 image;
// - BM_LayoutAndPaintBoxes: a column of rows holding 1,000 boxes, every box
//   resized each frame, so the frame lays out, paints and composites them all;
// - BM_RebuildOneState: the same tree made of 1,000 stateful components, one of
//   which changes its colour each frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "testing/sysbench/goals.h"

namespace toolkit {
namespace {

// Ten rows of 100 make the 1,000 boxes; the item counts and the index of the cell rebuilt in
// BM_RebuildOneState are derived from these two.
constexpr int kRows = 10;
constexpr int kPerRow = 100;

void BM_LayoutAndPaintBoxes_Baseline(benchmark::State& state) {
  Image image(800, 600);
  for (auto _ : state) {
    // The context is created and destroyed in each iteration, so its cost counts as part of a
    // frame.
    cairo_t* cr = cairo_create(image.surface());
    for (int r = 0; r < kRows; ++r) {
      for (int i = 0; i < kPerRow; ++i) {
        // A pitch of 8 with 7-pixel squares fits the image: the last box of a row starts at 99 * 8
        // = 792 and ends at 799, and the last row starts at 9 * 60 = 540.
        cairo_rectangle(cr, i * 8, r * 60, 7, 7);
        cairo_set_source_rgba(cr, (i % 7) / 7.0, (r % 5) / 5.0, 0.5, 1.0);
        cairo_fill(cr);
      }
    }
    cairo_destroy(cr);
    cairo_surface_flush(image.surface());
    benchmark::DoNotOptimize(image.pixel(1, 1));
  }
  state.SetItemsProcessed(state.iterations() * kRows * kPerRow);
}
BENCHMARK(BM_LayoutAndPaintBoxes_Baseline);

// The factors keep the channels within a byte: red reaches at most 6 * 36 = 216 and green 4 * 51 =
// 204.
Color BoxColor(int r, int i) { return Color::FromARGB(255, (i % 7) * 36, (r % 5) * 51, 128); }

void BM_LayoutAndPaintBoxes(benchmark::State& state) {
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({800, 600}, 1.0));
  std::vector<ComponentRef> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<ComponentRef> boxes;
    for (int i = 0; i < kPerRow; ++i) {
      boxes.push_back(Make<DecoratedBox>(BoxDecoration{.color = BoxColor(r, i)}, Make<SizedBox>(7.0, 7.0)));
    }
    rows.push_back(Make<Row>(Row::Args{.children = std::move(boxes)}));
  }
  binding.attachRoot(Make<Column>(Column::Args{.children = std::move(rows)}));
  // Run outside the timed loop, so that the first layout and paint of the whole tree are not
  // measured.
  binding.frameClock().runFrame();
  // Every box's render object, to resize them all each frame.
  std::vector<RenderConstrainedBox*> boxes;
  // A std::function rather than auto, because the lambda has to name itself to recurse. The
  // pointers it gathers are borrowed from the render tree, which the loop below resizes but does
  // not rebuild.
  std::function<void(RenderObject&)> collect = [&](RenderObject& o) {
    if (auto* b = dynamic_cast<RenderConstrainedBox*>(&o)) boxes.push_back(b);
    o.visitChildren(collect);
  };
  collect(binding.renderView());
  double side = 7;
  for (auto _ : state) {
    // Alternates 6, 7, 6 and so on, so every frame hands each box constraints that differ from
    // those of the frame before.
    side = side == 7 ? 6 : 7;
    for (auto* b : boxes) b->setAdditionalConstraints(BoxConstraints::TightFor(side, side));
    binding.frameClock().runFrame();
    Image frame = binding.renderImage();
    benchmark::DoNotOptimize(frame.pixel(1, 1));
  }
  // Binding::drawFrame zeroes both pipeline counts when it starts, so these are the figures of the
  // last frame, not sums to be divided by the iterations.
  state.counters["layouts/frame"] = binding.pipelineOwner().layoutCount;
  state.counters["paints/frame"] = binding.pipelineOwner().paintCount;
  state.SetItemsProcessed(state.iterations() * kRows * kPerRow);
}
BENCHMARK(BM_LayoutAndPaintBoxes);
SYS_BENCHMARK_GOAL(BM_LayoutAndPaintBoxes, sysbench::TimeAtMost(std::chrono::milliseconds(2)));

class Cell : public StatefulComponent {
 public:
  // The registry is borrowed, and each state adds itself to it in initState, so it must be alive
  // while the cells are being mounted.
  Cell(int r, int i, std::vector<State*>* registry) : r(r), i(i), registry(registry) {}
  int r, i;
  std::vector<State*>* registry;
  std::unique_ptr<State> createState() const override;
};

class CellState : public StateOf<Cell> {
 public:
  bool flipped = false;
  void initState() override { component().registry->push_back(this); }
  ComponentRef build(BuildContext&) override {
    Color c = flipped ? Color(0xFFFF0000) : BoxColor(component().r, component().i);
    return Make<DecoratedBox>(BoxDecoration{.color = c}, Make<SizedBox>(7.0, 7.0));
  }
};

std::unique_ptr<State> Cell::createState() const { return std::make_unique<CellState>(); }

void BM_RebuildOneState(benchmark::State& state) {
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({800, 600}, 1.0));
  std::vector<State*> cells;
  std::vector<ComponentRef> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<ComponentRef> row;
    for (int i = 0; i < kPerRow; ++i) row.push_back(Make<Cell>(r, i, &cells));
    rows.push_back(Make<Row>(Row::Args{.children = std::move(row)}));
  }
  binding.attachRoot(Make<Column>(Column::Args{.children = std::move(rows)}));
  binding.frameClock().runFrame();
  // Entry 500 of the 1,000 registered states. The downcast holds because Cell::createState makes
  // nothing but CellState objects.
  auto* target = static_cast<CellState*>(cells[kRows * kPerRow / 2]);
  // Drops the rebuilds counted up to here. Unlike the layout and paint counts, this one is not
  // reset by drawFrame, so it adds up over the loop and is divided by the iterations below.
  binding.buildOwner().rebuildCount = 0;
  for (auto _ : state) {
    target->setState([&] { target->flipped = !target->flipped; });
    binding.frameClock().runFrame();
    Image frame = binding.renderImage();
    benchmark::DoNotOptimize(frame.pixel(1, 1));
  }
  state.counters["rebuilds/frame"] =
      benchmark::Counter(double(binding.buildOwner().rebuildCount) / double(state.iterations()));
  state.counters["layouts/frame"] = binding.pipelineOwner().layoutCount;
  state.counters["paints/frame"] = binding.pipelineOwner().paintCount;
}
BENCHMARK(BM_RebuildOneState);

}  // namespace
}  // namespace toolkit
