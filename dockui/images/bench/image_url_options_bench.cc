// Parsing and formatting a twelve-option string, against splitting the same
// text on "-".
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "dockui/images/image_url_options.h"

namespace {

// Twelve options, yet thirteen pieces when cut at each dash, because the minus in "pi-12.5" is a
// dash too. The parser joins that pair again; the baseline loop leaves it split.
constexpr std::string_view kOptions = "S448-w448-h250-n-c0xff000000-bc0x000000ff-rj-pi-12.5-nu-l90-ft-vb7";

void BM_ParseFormat_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string_view> tokens;
    size_t start = 0;
    for (size_t dash; (dash = kOptions.find('-', start)) != std::string_view::npos; start = dash + 1) {
      tokens.push_back(kOptions.substr(start, dash - start));
    }
    tokens.push_back(kOptions.substr(start));
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_ParseFormat_Baseline);

// Measures the whole round trip, table lookups and number formatting included. DoNotOptimize keeps
// the otherwise unused text from being dropped.
void BM_ParseFormat(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = dockui::images::parseImageUrlOptions(kOptions).format();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ParseFormat);

}  // namespace
