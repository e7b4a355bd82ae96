// The heard sentence cut around its title, for a long title (900 KB) that is
// all copies of the character the cut marks its place with: the case that
// once grew with the square of the title's length (3.8 s), now as linear as
// the search through any title of that length.
#include <benchmark/benchmark.h>

#include <string>

#include "dockui/features/cards/fallback/fallback_view.h"
#include "testing/sysbench/goals.h"

namespace dockui::features::cards::fallback {
namespace {

constexpr size_t kTitleBytes = 900 * 1024;

void Run(benchmark::State& state, const std::string& title) {
  const FallbackLocalizations texts("");
  for (auto _ : state) {
    HeardSentence sentence = texts.heardSentence(title);
    benchmark::DoNotOptimize(sentence);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(title.size()));
}

std::string Copies(const char* character) {
  std::string title;
  while (title.size() + 3 <= kTitleBytes) title += character;
  return title;
}

// A title as long of the next private-use character: each of its characters
// starts like the marker and is looked at, but the marker stays one copy.
void BM_HeardSentence_Baseline(benchmark::State& state) { Run(state, Copies("\xEE\x80\x81")); }  // U+E001
BENCHMARK(BM_HeardSentence_Baseline)->Unit(benchmark::kMicrosecond);

void BM_HeardSentence_OrdinaryTitle(benchmark::State& state) { Run(state, std::string(kTitleBytes, 'w')); }
BENCHMARK(BM_HeardSentence_OrdinaryTitle)->Unit(benchmark::kMicrosecond);

// Every copy of the marker in the title makes the marker one copy longer.
void BM_HeardSentence_MarkerTitle(benchmark::State& state) { Run(state, Copies("\xEE\x80\x80")); }  // U+E000
BENCHMARK(BM_HeardSentence_MarkerTitle)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_HeardSentence_MarkerTitle, sysbench::RatioAtMost(4));

}  // namespace
}  // namespace dockui::features::cards::fallback
