// Packing a message into a Protobuf container and out again, against a plain
// serialization and parse of the same message (the baseline in the same run).
#include <benchmark/benchmark.h>

#include <string>

#include "dockui/protocol/packing.h"
#include "knowledge_answers/intent_query.pb.h"

namespace dockui::protocol {
namespace {

knowledge_answers::intent_query::FunctionCall SampleCall() {
  knowledge_answers::intent_query::FunctionCall call;
  call.set_name("OpenNote");
  for (int i = 0; i < 8; ++i) {
    auto* argument = call.add_argument();
    argument->set_name("argument_" + std::to_string(i));
    argument->mutable_value()->mutable_simplevalue()->set_stringvalue("value of argument " + std::to_string(i));
  }
  return call;
}

void BM_PackAndUnpack_Baseline(benchmark::State& state) {
  const auto call = SampleCall();
  knowledge_answers::intent_query::FunctionCall target;
  for (auto _ : state) {
    std::string bytes;
    call.SerializeToString(&bytes);
    target.Clear();
    target.ParseFromString(bytes);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_PackAndUnpack_Baseline);

void BM_PackAndUnpack(benchmark::State& state) {
  const auto call = SampleCall();
  knowledge_answers::intent_query::FunctionCall target;
  for (auto _ : state) {
    unpackProtobuf(packProtobuf(call), target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_PackAndUnpack);

}  // namespace
}  // namespace dockui::protocol
