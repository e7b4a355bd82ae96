// The renderer's costs against their baselines in the same run:
// - build and first frame of 500 elements (rows of sized, coloured containers)
//   against 500 plain toolkit boxes in the same rows and columns;
// - one re-expansion of a component after an entity update against a direct
//   pirrelProcess call on the same transform and model bytes.
#include <benchmark/benchmark.h>

#include <google/protobuf/unknown_field_set.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/elements/data/component_expansion.h"
#include "dockui/elements/renderer/element_renderer.h"
#include "dockui/elements/pirrel/pirrel_ffi.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "dockui/elements/testing/elements_test_host.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"

namespace dockui::elements {
namespace {

namespace ve = vistreo::elements;
constexpr int kRows = 20;
constexpr int kPerRow = 25;  // 500 elements

ve::Element Sized(float width, float height) {
  ve::Element element;
  element.mutable_type()->MutableExtension(ve::containerType);
  auto* layout = element.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->mutable_width()->set_value(width);
  layout->mutable_width()->set_unit(ve::DIMENSION_UNIT_POINT);
  layout->mutable_height()->set_value(height);
  layout->mutable_height()->set_unit(ve::DIMENSION_UNIT_POINT);
  return element;
}

std::string FiveHundredElements() {
  ve::Element root = Sized(400, 300);
  for (int r = 0; r < kRows; ++r) {
    ve::Element row = Sized(400, 15);
    row.mutable_properties()->MutableExtension(ve::layoutProperties)->set_flexdirection(ve::FLEX_DIRECTION_ROW);
    for (int i = 0; i < kPerRow; ++i) {
      ve::Element box = Sized(16, 15);
      box.mutable_properties()->MutableExtension(ve::styleProperties)->set_backgroundcolor(0xFF000000u | (r * 9973 + i * 131));
      *row.add_childelements() = box;
    }
    *root.add_childelements() = row;
  }
  return root.SerializeAsString();
}

toolkit::ComponentRef FiveHundredBoxes() {
  std::vector<toolkit::ComponentRef> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<toolkit::ComponentRef> boxes;
    for (int i = 0; i < kPerRow; ++i) {
      boxes.push_back(toolkit::Container::Make(
          {.color = toolkit::Color(0xFF000000u | (r * 9973 + i * 131)), .width = 16.0, .height = 15.0}));
    }
    rows.push_back(toolkit::Make<toolkit::SizedBox>(400.0, 15.0, toolkit::Row::Make({.children = std::move(boxes)})));
  }
  return toolkit::Column::Make({.children = std::move(rows)});
}

struct Screen {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Binding binding{toolkit::Window({400, 300}, 1.0)};
  toolkit::Binding::InstanceScope instance{binding};
};

void BM_FiveHundredElementsFirstFrame(benchmark::State& state) {
  const std::string bytes = FiveHundredElements();
  for (auto _ : state) {
    Screen screen;
    testing::ElementsTestHost host;
    search::rendering::zembla::elements::ElementsOutput output;
    output.mutable_elementtree()->set_value(bytes);
    screen.binding.attachRoot(host.build(output));
    screen.binding.pump();
  }
}
BENCHMARK(BM_FiveHundredElementsFirstFrame)->Unit(benchmark::kMillisecond);

void BM_FiveHundredToolkitBoxesFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    Screen screen;
    screen.binding.attachRoot(FiveHundredBoxes());
    screen.binding.pump();
  }
}
BENCHMARK(BM_FiveHundredToolkitBoxesFirstFrame)->Unit(benchmark::kMillisecond);

// The component binds entity "e" into its properties through the identity template.
void BM_ReexpansionAfterAnEntityUpdate(benchmark::State& state) {
  auto scope = std::make_shared<BrackleScope>();
  scope->dataStore = std::make_shared<DefaultDataStore>();
  ComponentExpansion expansion(
      testing::MakeComponent(
          testing::ComponentSpec().transform(testing::IdentityTransform()).bind("e", 2).resultField(7)),
      0);
  expansion.dependenciesChanged(ScopeRef(scope));
  int n = 0;
  for (auto _ : state) {
    scope->dataStore->setData("e", testing::Field(5, std::to_string(++n)));
  }
  benchmark::DoNotOptimize(expansion.assembled());
}
BENCHMARK(BM_ReexpansionAfterAnEntityUpdate);

void BM_DirectPirrelProcessOnTheSameBytes(benchmark::State& state) {
  const std::string& transform = testing::IdentityTransform();
  int n = 0;
  for (auto _ : state) {
    const std::string input = testing::Field(2, testing::Field(5, std::to_string(++n)));
    benchmark::DoNotOptimize(pirrelProcess(transform, input));
  }
}
BENCHMARK(BM_DirectPirrelProcessOnTheSameBytes);

}  // namespace
}  // namespace dockui::elements
