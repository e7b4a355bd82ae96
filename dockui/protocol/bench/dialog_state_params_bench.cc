// Applying a remote dialog's argument updates to the server's dialog state,
// against unpacking and packing the same state unchanged (what every edit
// costs at least). Each size has as many updates as the state has intent
// states before the edited one, arguments and field candidates; each update
// sets the last argument and selects one candidate:
// - BM_DialogStateUpdates_16000: 16,000 of each;
// - BM_DialogStateUpdates_128000: 128,000 of each, at most 1.5 times
//   eight times as long (linear growth).
// Both states are larger than the processor's caches, so that the ratio tells
// the growth of the work rather than where the state fits.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/protocol/dialog_state_params_accessor.h"
#include "dockui/protocol/packing.h"
#include "orrindale/api/params.pb.h"
#include "testing/sysbench/goals.h"

namespace dockui::protocol {
namespace {

using orrindale::api::params::DialogStateParams;

std::shared_ptr<const orrindale::api::Protobuf> State(int n) {
  DialogStateParams params;
  auto* snapshot = params.add_dialogsnapshots();
  snapshot->set_conversationid("c1");
  for (int i = 0; i < n; ++i) snapshot->add_dialogintentstates()->mutable_intent()->set_name("Other");
  auto* state = snapshot->add_dialogintentstates();
  state->mutable_intent()->set_name("SetAlarm");
  for (int i = 0; i < n; ++i) state->mutable_intent()->add_argument()->set_name("a" + std::to_string(i));
  auto& signals = (*state->mutable_signals()->mutable_fieldsignals())["a" + std::to_string(n - 1)];
  for (int i = 0; i < n; ++i) signals.add_fieldcandidate()->set_presentedindex(i);
  return std::make_shared<const orrindale::api::Protobuf>(packProtobuf(params));
}

std::vector<nlp_semantic_parsing::ArgumentUpdate> Updates(int n) {
  std::vector<nlp_semantic_parsing::ArgumentUpdate> updates(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    updates[i].set_argumentname("a" + std::to_string(n - 1));
    updates[i].mutable_setfieldoperation()->mutable_value()->mutable_simplevalue()->set_intvalue(i);
    updates[i].mutable_listselectionoperation()->add_candidateindex(i);
  }
  return updates;
}

void BM_DialogStateUpdates_Baseline(benchmark::State& state) {
  const auto packed = State(16000);
  for (auto _ : state) {
    DialogStateParams params = unpackProtobufAs<DialogStateParams>(*packed);
    benchmark::DoNotOptimize(packProtobuf(params));
  }
}
BENCHMARK(BM_DialogStateUpdates_Baseline)->Unit(benchmark::kMicrosecond);

void Apply(benchmark::State& state, int n) {
  const auto packed = State(n);
  const auto updates = Updates(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DialogStateParamsAccessor::updateDialogStateParams(packed, "c1", "SetAlarm", updates));
  }
}

void BM_DialogStateUpdates_16000(benchmark::State& state) { Apply(state, 16000); }
BENCHMARK(BM_DialogStateUpdates_16000)->Unit(benchmark::kMicrosecond);

void BM_DialogStateUpdates_128000(benchmark::State& state) { Apply(state, 128000); }
BENCHMARK(BM_DialogStateUpdates_128000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_DialogStateUpdates_128000, sysbench::RatioAtMost(1.5 * 8, "BM_DialogStateUpdates_16000"));

}  // namespace
}  // namespace dockui::protocol
