// The renderer's costs against their baselines in the same run:
// - build and first frame of 500 elements (rows of sized, coloured containers)
//   against 500 plain toolkit boxes in the same rows and columns;
// - one re-expansion of a component after an entity update against a direct
//   pirrelProcess call on the same transform and model bytes;
// - build and first frame of an element whose properties and style
//   extensions carry 10,000 and 80,000 undeclared fields each, and of a text
//   with 128 and 1,024 attachments: the larger within 1.5 times eight times
//   the smaller (linear growth), the smaller within a frame;
// - build and first frame of a text with line spacing and 512 and 4,096
//   one-letter style runs, each of a size, letter spacing and colour of its
//   own: the larger within 1.5 times eight times the smaller (linear growth);
// - build and first frame of containers nested with alternating directions,
//   each beside a sized box (the shape whose layout costs most for its
//   depth): the deepest tree accepted within a few milliseconds, and one
//   nested as deep as the schema parses (refused) within the time of that.
#include <benchmark/benchmark.h>

#include <google/protobuf/unknown_field_set.h>

#include <chrono>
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
#include "testing/sysbench/goals.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/text_type.pb.h"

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

// Builds the element tree `bytes` and draws its first frame, once an iteration.
void FirstFrame(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    Screen screen;
    testing::ElementsTestHost host;
    search::rendering::zembla::elements::ElementsOutput output;
    output.mutable_elementtree()->set_value(bytes);
    screen.binding.attachRoot(host.build(output));
    screen.binding.pump();
  }
}

// A container whose properties and style extensions carry `count` undeclared
// fields each, of numbers of their own.
std::string UndeclaredStyleFields(int count) {
  ve::Element element = Sized(400, 300);
  auto* extensions =
      element.mutable_properties()->MutableExtension(ve::styleProperties)->mutable_stylepropertiesextensions();
  for (int i = 0; i < count; ++i) {
    testing::AddUnknown(*element.mutable_properties(), 300000000 + 2 * i, "");
    testing::AddUnknown(*extensions, 300000001 + 2 * i, "");
  }
  return element.SerializeAsString();
}

void BM_StyleExtensionFields10000(benchmark::State& state) { FirstFrame(state, UndeclaredStyleFields(10000)); }
BENCHMARK(BM_StyleExtensionFields10000)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_StyleExtensionFields10000, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

void BM_StyleExtensionFields80000(benchmark::State& state) { FirstFrame(state, UndeclaredStyleFields(80000)); }
BENCHMARK(BM_StyleExtensionFields80000)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_StyleExtensionFields80000, sysbench::RatioAtMost(1.5 * 8, "BM_StyleExtensionFields10000"));

// A text of `count` words with a 6 by 10 box attached after each.
std::string TextWithAttachments(int count) {
  ve::Element root = Sized(400, 300);
  ve::Element text;
  auto* type = text.mutable_type()->MutableExtension(ve::textType);
  std::string content;
  for (int i = 0; i < count; ++i) content += "ab ";
  type->mutable_text()->set_content(content);
  for (int i = 0; i < count; ++i) {
    ve::AttachmentRun* run = type->mutable_text()->add_attachmentruns();
    run->set_startindex(uint32_t(3 * i + 2));
    *run->mutable_element() = Sized(6, 10);
  }
  *root.add_childelements() = text;
  return root.SerializeAsString();
}

void BM_TextAttachments128(benchmark::State& state) { FirstFrame(state, TextWithAttachments(128)); }
BENCHMARK(BM_TextAttachments128)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_TextAttachments128, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

void BM_TextAttachments1024(benchmark::State& state) { FirstFrame(state, TextWithAttachments(1024)); }
BENCHMARK(BM_TextAttachments1024)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_TextAttachments1024, sysbench::RatioAtMost(1.5 * 8, "BM_TextAttachments128"));

// A text of `count` letters with line spacing and a style run for each, of a
// size, letter spacing and colour of its own.
std::string TextWithStyleRuns(int count) {
  ve::Element root = Sized(400, 300);
  ve::Element text;
  auto* type = text.mutable_type()->MutableExtension(ve::textType);
  std::string content;
  for (int i = 0; i < count; ++i) content += char(i % 6 == 5 ? ' ' : 'a' + i % 5);
  type->mutable_text()->set_content(content);
  type->mutable_text()->set_linespacing(4);
  for (int i = 0; i < count; ++i) {
    ve::StyleRun* run = type->mutable_text()->add_styleruns();
    run->set_startindex(uint32_t(i));
    run->set_length(1);
    run->set_fontsize(float(12 + i % 9));
    run->set_letterspacing(float(i % 4));
    run->set_fontcolor(0xFF000000u | (uint32_t(i) * 2654435761u & 0xFFFFFFu));
  }
  *root.add_childelements() = text;
  return root.SerializeAsString();
}

void BM_TextStyleRuns512(benchmark::State& state) { FirstFrame(state, TextWithStyleRuns(512)); }
BENCHMARK(BM_TextStyleRuns512)->Unit(benchmark::kMillisecond);

void BM_TextStyleRuns4096(benchmark::State& state) { FirstFrame(state, TextWithStyleRuns(4096)); }
BENCHMARK(BM_TextStyleRuns4096)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_TextStyleRuns4096, sysbench::RatioAtMost(1.5 * 8, "BM_TextStyleRuns512"));

// Containers nested with alternating directions, each beside a sized box:
// the shape whose layout costs most for its depth.
void BM_NestingAtTheBound(benchmark::State& state) {
  FirstFrame(state, testing::AlternatingNesting(kMaxElementNesting - 1).SerializeAsString());
}
BENCHMARK(BM_NestingAtTheBound)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_NestingAtTheBound, sysbench::TimeAtMost(std::chrono::milliseconds(5), "a few milliseconds"));

void BM_NestingAsDeepAsTheSchemaParses(benchmark::State& state) {
  FirstFrame(state, testing::AlternatingNesting(90).SerializeAsString());
}
BENCHMARK(BM_NestingAsDeepAsTheSchemaParses)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_NestingAsDeepAsTheSchemaParses, sysbench::RatioAtMost(1, "BM_NestingAtTheBound"));

}  // namespace
}  // namespace dockui::elements
