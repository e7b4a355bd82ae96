// Fitting a paragraph with FormattedText (maxLines 100, the default sizes) at
// 1000 pixels against one layout of the same text at its smallest size.
#include <benchmark/benchmark.h>

#include <string>

#include "dockui/features/answers/knowledge_answers/formatted_text.h"
#include "platform/toolkit/painting/text_span.h"

namespace {

constexpr double kWidth = 1000;
const toolkit::TextStyle kStyle{.fontSize = 40, .fontWeight = 400, .height = 1.6};

// Gives both benchmarks the same text: 40 sentences that differ in their number, long enough to
// wrap over many lines at this width.
std::string Paragraph() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "A sentence of the answer, number " + std::to_string(i) + ". ";
  return text;
}

void BM_FormattedText_Baseline(benchmark::State& state) {
  const std::string text = Paragraph();
  for (auto _ : state) {
    // Built inside the loop, so that each round lays the text out from nothing and reuses no
    // result of the round before.
    toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = text, .style = kStyle}), {.maxLines = 100});
    layout.layout(0, kWidth);
    benchmark::DoNotOptimize(layout.lineCount());
  }
}
BENCHMARK(BM_FormattedText_Baseline);

void BM_FormattedText_Fit(benchmark::State& state) {
  // Built once, outside the loop, so its construction is not timed and the loop measures fitFor
  // alone.
  const dockui::features::answers::knowledge_answers::FormattedText formatted(kStyle, Paragraph(), {.maxLines = 100});
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatted.fitFor(toolkit::TextDirection::kLtr, kWidth));
  }
}
BENCHMARK(BM_FormattedText_Fit);

}  // namespace
