// Cutting a styled text into its runs against copying the same text once into
// one run (what a text without spans costs):
// - BM_StyledText_Spans16000: 16,000 bold spans over 64,000 characters;
// - BM_StyledText_Spans128000: 128,000 spans over 512,000 characters, eight
//   times the text and the spans, at most 1.5 times eight times as long
//   (linear growth).
// Both texts' runs are larger than the processor's caches, so that the ratio
// tells the growth of the work rather than where the runs fit.
#include <benchmark/benchmark.h>

#include <string>

#include "dockui/presenter/widgets.text_span/text_span.h"
#include "testing/sysbench/goals.h"

namespace {

namespace ct = orrindale::api::core_types;

// `spans` groups of "-", a two-unit character and "b", the last two of each bold.
ct::StyledText StyledGroups(int spans) {
  ct::StyledText text;
  std::string raw;
  for (int i = 0; i < spans; ++i) {
    raw += "-\U0001F600b";
    ct::StyledTextSpan* span = text.add_styledspan();
    span->set_startindex(4 * i + 1);
    span->set_finishindex(4 * i + 4);
    span->mutable_style()->set_fontweight(ct::BOLD);
  }
  text.set_rawtext(std::move(raw));
  return text;
}

void Cut(benchmark::State& state, int spans) {
  const ct::StyledText text = StyledGroups(spans);
  for (auto _ : state) benchmark::DoNotOptimize(dockui::presenter::textSpanFromStyledText(text, {}));
}

void BM_StyledText_Baseline(benchmark::State& state) {
  const ct::StyledText text = StyledGroups(16000);
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::TextSpan::Make({.text = text.rawtext()}));
}
BENCHMARK(BM_StyledText_Baseline);

void BM_StyledText_Spans16000(benchmark::State& state) { Cut(state, 16000); }
BENCHMARK(BM_StyledText_Spans16000)->Unit(benchmark::kMicrosecond);

void BM_StyledText_Spans128000(benchmark::State& state) { Cut(state, 128000); }
BENCHMARK(BM_StyledText_Spans128000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_StyledText_Spans128000, sysbench::RatioAtMost(1.5 * 8, "BM_StyledText_Spans16000"));

}  // namespace
