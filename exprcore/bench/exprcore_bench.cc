// Benchmarks of whole runs through the dlopen'ed PirrelProcess, each beside a
// baseline in the same run, so that the figures read as ratios.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "vistreo/pirrel/impl/empty_message.pb.h"
#include "vistreo/pirrel/transform.pb.h"

namespace {

using namespace vistreo::pirrel;

using PirrelProcessFn = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                 void (*)(int32_t, const uint8_t*, int32_t));

PirrelProcessFn Pirrel() {
  static PirrelProcessFn fn = [] {
    void* handle = dlopen(EXPRCORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) std::abort();
    return reinterpret_cast<PirrelProcessFn>(dlsym(handle, "PirrelProcess"));
  }();
  return fn;
}

int32_t last_code = 0;
void Consume(int32_t code, const uint8_t* bytes, int32_t length) {
  last_code = code;
  benchmark::DoNotOptimize(bytes);
  benchmark::DoNotOptimize(length);
}

void RunPirrel(benchmark::State& state, const std::string& transform, const std::string& input) {
  for (auto _ : state) {
    Pirrel()(reinterpret_cast<const uint8_t*>(transform.data()),
             static_cast<int32_t>(transform.size()),
             reinterpret_cast<const uint8_t*>(input.data()), static_cast<int32_t>(input.size()),
             &Consume);
  }
  if (last_code != 0) state.SkipWithError("the transform failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(input.size()));
}

std::string Varint(uint64_t v) {
  std::string out;
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<char>((v & 0x7F) | 0x80));
  out.push_back(static_cast<char>(v));
  return out;
}
std::string LengthDelimited(int number, const std::string& payload) {
  return Varint((static_cast<uint64_t>(number) << 3) | 2) + Varint(payload.size()) + payload;
}

// A list message of about `size` bytes: field 2 repeated, each an entity with an
// id, a title, a count and a tag list.
std::string ListOfSize(size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    std::string entity = LengthDelimited(1, "entity-" + std::to_string(i)) +
                         LengthDelimited(2, "A title for entity number " + std::to_string(i)) +
                         Varint(6 << 3) + Varint(static_cast<uint64_t>(i) * 37) +
                         LengthDelimited(7, "tag") + LengthDelimited(7, "other");
    out += LengthDelimited(2, entity);
  }
  return out;
}

Variable* AddVariable(Transform* t, int id, VariableType type) {
  Variable* v = t->add_variables();
  v->set_id(id);
  v->set_variable_type(type);
  return v;
}

std::string IdentityTransform() {
  Transform t;
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()->mutable_variable_value()
      ->set_variable_id(1);
  return t.SerializeAsString();
}

void BM_IdentityTransform(benchmark::State& state) {
  RunPirrel(state, IdentityTransform(), ListOfSize(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_IdentityTransform)->Arg(1 << 10)->Arg(100 << 10);

// Baseline: what the run must at least do, parse the bytes as a message and
// serialize them again.
void BM_ProtobufParseAndSerialize(benchmark::State& state) {
  const std::string input = ListOfSize(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    impl::EmptyMessage message;
    message.ParseFromString(input);
    std::string out = message.SerializeAsString();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_ProtobufParseAndSerialize)->Arg(1 << 10)->Arg(100 << 10);

}  // namespace
