// Message lookups with a cached locale against a plain hash-map lookup, and
// the first-use parse of one table against parsing its text alone.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::shell::deployment::messages {
namespace {

// Collects the keys whose English value is plain text, once per process; the vector is never
// freed, so no destructor runs at exit.
const std::vector<std::string>& Keys() {
  static const auto* keys = [] {
    auto* out = new std::vector<std::string>();
    const MessageLookup english("en_US", internal::EnglishDefaultsText());
    for (const auto& [key, value] : english.messages()) {
      if (value.is_string()) out->push_back(key);
    }
    return out;
  }();
  return *keys;
}

void BM_Lookup_Baseline(benchmark::State& state) {
  std::unordered_map<std::string, std::string> map;
  for (const std::string& key : Keys()) map.emplace(key, key);
  size_t i = 0;
  for (auto _ : state) {
    // find() cannot miss, because the map was filled from the same keys. Taking the index modulo
    // the size needs at least one key.
    std::string text = map.find(Keys()[i++ % Keys().size()])->second;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Lookup_Baseline);

void BM_Lookup(benchmark::State& state) {
  toolkit::Isolate isolate;
  // The locale is loaded before the timing starts: runUntilIdle() runs the pending work, so the
  // loop measures lookups alone.
  auto done = initializeMessages("en-GB");
  isolate.runUntilIdle();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = message(Keys()[i++ % Keys().size()], {}, "en-GB");
    benchmark::DoNotOptimize(text);
  }
  // Drops the loaded messages so that they do not carry over to later benchmarks.
  resetMessagesForTesting();
}
BENCHMARK(BM_Lookup);

void BM_Parse_Baseline(benchmark::State& state) {
  const std::string_view text = internal::GeneratedTables().front().jsonText;
  for (auto _ : state) benchmark::DoNotOptimize(Template::parse(text));
}
BENCHMARK(BM_Parse_Baseline);

void BM_Parse_FirstUse(benchmark::State& state) {
  const std::string_view text = internal::GeneratedTables().front().jsonText;
  for (auto _ : state) {
    // A new table in each pass, with messages() called on it inside the loop, so the parse is
    // counted each time.
    MessageLookup table("da", text);
    benchmark::DoNotOptimize(table.messages().size());
  }
}
BENCHMARK(BM_Parse_FirstUse);

}  // namespace
}  // namespace dockui::shell::deployment::messages
