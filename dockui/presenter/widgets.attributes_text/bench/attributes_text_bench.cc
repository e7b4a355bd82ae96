// Packing ten long attributes into two lines of 600 pixels against one text
// layout of the same attributes joined on one line (what a plain text with a
// line limit would cost).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dockui/presenter/widgets.attributes_text/attributes_text.h"
#include "platform/toolkit/painting/text_span.h"

namespace {

constexpr double kWidth = 600;
const toolkit::TextStyle kStyle{.fontSize = 24};

std::vector<std::string> Attributes() {
  std::vector<std::string> attributes;
  for (int i = 0; i < 10; ++i) {
    attributes.push_back("Attribute number " + std::to_string(i) + " with several words in it");
  }
  return attributes;
}

void BM_AttributeLines_Baseline(benchmark::State& state) {
  std::string joined;
  for (const std::string& attribute : Attributes()) {
    joined += (joined.empty() ? "" : dockui::presenter::AttributesText::kSeparator) + attribute;
  }
  for (auto _ : state) {
    toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = joined, .style = kStyle}),
                               {.maxLines = 2, .overflow = toolkit::TextOverflow::kEllipsis});
    layout.layout(0, kWidth);
    benchmark::DoNotOptimize(layout.lineCount());
  }
}
BENCHMARK(BM_AttributeLines_Baseline);

void BM_AttributeLines(benchmark::State& state) {
  const std::vector<std::string> attributes = Attributes();
  for (auto _ : state) {
    dockui::presenter::internal::AttributeLinesBuilder builder(kWidth, toolkit::TextDirection::kLtr, 2, kStyle);
    for (const std::string& attribute : attributes) builder.append(attribute);
    benchmark::DoNotOptimize(builder.build());
  }
}
BENCHMARK(BM_AttributeLines);

}  // namespace
