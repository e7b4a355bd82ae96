// Packing attributes into lines of 600 pixels against one text layout of the
// same attributes joined on one line (what a plain text with a line limit
// would cost):
// - BM_AttributeLines: ten long attributes into two lines, within a frame;
// - BM_AttributeLines_OneWord*: a category of one long word, cut by
//   characters: 1,500 letters within a frame, and 12,000 letters at most 1.5
//   times eight times as long (linear growth);
// - BM_AttributeLines_ShortWords*: 6,000 characters of three-letter words,
//   cut at a word, within a frame, and 48,000 characters in linear growth.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dockui/presenter/widgets.attributes_text/attributes_text.h"
#include "platform/toolkit/painting/text_span.h"
#include "testing/sysbench/goals.h"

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

// Packs `attributes` into two lines as the component does.
void Pack(benchmark::State& state, const std::vector<std::string>& attributes) {
  for (auto _ : state) {
    dockui::presenter::internal::AttributeLinesBuilder builder(kWidth, toolkit::TextDirection::kLtr, 2, kStyle);
    builder.appendAll(attributes);
    benchmark::DoNotOptimize(builder.build());
  }
}

void BM_AttributeLines(benchmark::State& state) {
  const std::vector<std::string> attributes = Attributes();
  for (auto _ : state) {
    dockui::presenter::internal::AttributeLinesBuilder builder(kWidth, toolkit::TextDirection::kLtr, 2, kStyle);
    for (const std::string& attribute : attributes) builder.append(attribute);
    benchmark::DoNotOptimize(builder.build());
  }
}
BENCHMARK(BM_AttributeLines);
SYS_BENCHMARK_GOAL(BM_AttributeLines, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

// A place's category of one word of `letters` letters, then its address.
std::vector<std::string> OneWord(int letters) {
  std::string word;
  for (int i = 0; i < letters; ++i) word += char('a' + i % 26);
  return {word, "600 Guerrero St"};
}

// `characters` characters of three-letter words, then an address.
std::vector<std::string> ShortWords(size_t characters) {
  std::string words;
  while (words.size() < characters) words += "abc ";
  return {words, "600 Guerrero St"};
}

void BM_AttributeLines_OneWord1500(benchmark::State& state) { Pack(state, OneWord(1500)); }
BENCHMARK(BM_AttributeLines_OneWord1500)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_AttributeLines_OneWord1500, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

void BM_AttributeLines_OneWord12000(benchmark::State& state) { Pack(state, OneWord(12000)); }
BENCHMARK(BM_AttributeLines_OneWord12000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_AttributeLines_OneWord12000, sysbench::RatioAtMost(1.5 * 8, "BM_AttributeLines_OneWord1500"));

void BM_AttributeLines_ShortWords6000(benchmark::State& state) { Pack(state, ShortWords(6000)); }
BENCHMARK(BM_AttributeLines_ShortWords6000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_AttributeLines_ShortWords6000, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

void BM_AttributeLines_ShortWords48000(benchmark::State& state) { Pack(state, ShortWords(48000)); }
BENCHMARK(BM_AttributeLines_ShortWords48000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_AttributeLines_ShortWords48000,
                   sysbench::RatioAtMost(1.5 * 8, "BM_AttributeLines_ShortWords6000"));

}  // namespace
