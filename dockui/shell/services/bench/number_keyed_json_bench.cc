// The number-keyed form against the protobuf runtime's JSON printer and
// parser, on the same family settings configuration.
#include <benchmark/benchmark.h>

#include <string>

#include <google/protobuf/util/json_util.h>

#include "dockui/shell/services/number_keyed_json.h"
#include "dockui/shell/services/simple_storage_service.h"

namespace {

using dockui::shell::services::FamilySettingsConfig;

// Sets a single boolean inside a nested message, so the timings show mostly the fixed cost of a
// call and not throughput on large input.
FamilySettingsConfig Configuration() {
  FamilySettingsConfig config;
  config.mutable_webblockstatusresponse()->set_blocked(true);
  return config;
}

void BM_WriteNumberKeyed(benchmark::State& state) {
  FamilySettingsConfig config = Configuration();
  // DoNotOptimize keeps the compiler from dropping a result that nothing reads; the configuration
  // is built outside the timed loop.
  for (auto _ : state) benchmark::DoNotOptimize(dockui::shell::services::WriteNumberKeyedJson(config));
}
BENCHMARK(BM_WriteNumberKeyed);

void BM_WriteRuntimeJson_Baseline(benchmark::State& state) {
  FamilySettingsConfig config = Configuration();
  for (auto _ : state) {
    // A new string on each pass, so its allocation is timed here as it is for the returned value
    // above.
    std::string text;
    (void)google::protobuf::util::MessageToJsonString(config, &text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteRuntimeJson_Baseline);

void BM_ReadNumberKeyed(benchmark::State& state) {
  std::string text = dockui::shell::services::WriteNumberKeyedJson(Configuration());
  for (auto _ : state) {
    // The call below merges into its target, so each pass starts from an empty message; making it
    // is part of the time.
    FamilySettingsConfig config;
    dockui::shell::services::MergeNumberKeyedJson(text, &config);
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(BM_ReadNumberKeyed);

void BM_ReadRuntimeJson_Baseline(benchmark::State& state) {
  // This is the runtime's own JSON, so the two readers parse different texts of one configuration.
  std::string text;
  (void)google::protobuf::util::MessageToJsonString(Configuration(), &text);
  for (auto _ : state) {
    FamilySettingsConfig config;
    (void)google::protobuf::util::JsonStringToMessage(text, &config);
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(BM_ReadRuntimeJson_Baseline);

}  // namespace
