// Benchmarks of whole runs through the dlopen'ed PirrelProcess, each beside a
// baseline in the same run, so that the figures read as ratios.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "exprcore/math/math_expression.h"
#include "exprcore/testing/transform_builder.h"
#include "testing/sysbench/goals.h"
#include "vistreo/pirrel/impl/empty_message.pb.h"
#include "vistreo/pirrel/transform.pb.h"

namespace {

using namespace vistreo::pirrel;
using namespace vistreo::pirrel::testing;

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


// A list message of about `size` bytes: field 2 repeated, each an entity with an
// id, a title, a count and a tag list.
std::string ListOfSize(size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    std::string entity = BytesField(1, "entity-" + std::to_string(i)) +
                         BytesField(2, "A title for entity number " + std::to_string(i)) +
                         VarintField(6, static_cast<uint64_t>(i) * 37) +
                         BytesField(7, "tag") + BytesField(7, "other");
    out += BytesField(2, entity);
  }
  return out;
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
void BM_IdentityTransform_Baseline(benchmark::State& state) {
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
BENCHMARK(BM_IdentityTransform_Baseline)->Arg(1 << 10)->Arg(100 << 10);


void Baseline(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    impl::EmptyMessage message;
    message.ParseFromString(bytes);
    std::string out = message.SerializeAsString();
    benchmark::DoNotOptimize(out);
  }
}

// A map over 10,000 entities that keeps the title of each as a row.
std::string MapTransform() {
  Transform t;
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  MessageValue* out =
      AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()->mutable_message_value();
  MapValue* map = AddField(out, 4)->mutable_map_value();
  map->set_item_variable_id(10);
  map->set_index_variable_id(11);
  map->set_count_variable_id(12);
  SetPath(map->mutable_source(), 1, {2});
  SetPath(AddField(map->mutable_body()->mutable_message_value(), 2), 10, {2});
  return t.SerializeAsString();
}

std::string TenThousandEntities() {
  std::string out;
  for (int i = 0; i < 10000; ++i) {
    out += BytesField(2, BytesField(1, "e" + std::to_string(i)) +
                                  BytesField(2, "Entity " + std::to_string(i)));
  }
  return out;
}

void BM_MapOverTenThousandItems(benchmark::State& state) {
  RunPirrel(state, MapTransform(), TenThousandEntities());
}
BENCHMARK(BM_MapOverTenThousandItems);

// Baseline: parsing and writing back the input list.
void BM_MapOverTenThousandItems_Baseline(benchmark::State& state) {
  Baseline(state, TenThousandEntities());
}
BENCHMARK(BM_MapOverTenThousandItems_Baseline);

// An output nested 50 messages deep: scoped variable i is a message holding
// variable i + 1, the innermost holds the input's title.
std::string NestingTransform(int depth) {
  Transform t;
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  MessageValue* out =
      AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()->mutable_message_value();
  out->add_scoped_variable_ids(100);
  SetPath(AddField(out, 1), 100, {});
  for (int i = 100; i < 100 + depth; ++i) {
    MessageValue* m =
        AddVariable(&t, i, PIRREL_VARIABLE_TYPE_SCOPED)->mutable_value()->mutable_message_value();
    if (i + 1 < 100 + depth) {
      m->add_scoped_variable_ids(i + 1);
      SetPath(AddField(m, 1), i + 1, {});
    } else {
      SetPath(AddField(m, 2), 1, {2});
    }
  }
  return t.SerializeAsString();
}

std::string Nested(int depth, const std::string& inner) {
  std::string out = inner;
  for (int i = 0; i < depth; ++i) out = BytesField(1, out);
  return out;
}

void BM_MessageNestingDepth50(benchmark::State& state) {
  RunPirrel(state, NestingTransform(50), BytesField(2, "a title"));
}
BENCHMARK(BM_MessageNestingDepth50);

// Baseline: parsing and writing back the same 50-deep output.
void BM_MessageNestingDepth50_Baseline(benchmark::State& state) {
  Baseline(state, Nested(50, BytesField(2, "a title")));
}
BENCHMARK(BM_MessageNestingDepth50_Baseline);

// "a 1 + 1 + ... 1 + floor": 1000 tokens in double.
std::string LongExpression() {
  std::string expression = "a";
  for (int i = 0; i < 499; ++i) expression += " 1 +";
  return expression + " floor";
}

std::string MathTransform() {
  Transform t;
  AddType(&t, 1, PIRREL_TYPE_DOUBLE);
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  Value* result = AddField(AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)
                               ->mutable_value()->mutable_message_value(), 1);
  result->set_type_id(1);
  NAryOpValue* math = result->mutable_n_ary_op_value();
  math->set_op(PIRREL_NARY_OP_TYPE_MATH);
  const std::string expression = LongExpression();
  math->add_operands()->mutable_constant_value()->set_value(BytesField(1, expression));
  SetPath(math->add_operands(), 1, {1});
  return t.SerializeAsString();
}

void BM_ExpressionOfThousandTokens(benchmark::State& state) {
  // Input {1: 2.5} as a double.
  RunPirrel(state, MathTransform(), DoubleField(1, 2.5));
}
BENCHMARK(BM_ExpressionOfThousandTokens);

// Baseline: the evaluator alone on the same expression.
void BM_ExpressionOfThousandTokens_Baseline(benchmark::State& state) {
  const std::string expression = LongExpression();
  const double arguments[] = {2.5};
  for (auto _ : state) {
    double result;
    absl::Status s = EvaluateMathExpression(expression, arguments, &result);
    benchmark::DoNotOptimize(result);
    if (!s.ok()) state.SkipWithError("evaluation failed");
  }
}
BENCHMARK(BM_ExpressionOfThousandTokens_Baseline);

// A look-up in a loop over a list: for each of the input's entities the body
// reads its title again, through its index in the list or its id in a map of
// the input. At two sizes eight times apart, so that the larger's time reads
// as a growth: linear when it costs at most 1.5 times its size ratio. Both
// sizes lie past the processor's second-level cache (at 8,000 entities the
// input is 350 KB, its key index beside it), where a look-up's cost per item
// no longer rises with the list.
void LookupsInALoop(benchmark::State& state, LookupKind kind, int count) {
  RunPirrel(state, LookupsInALoop(kind).SerializeAsString(), EntitiesAndTheirMap(count));
}
void BM_IndexLookupsInALoop_8000Items(benchmark::State& state) { LookupsInALoop(state, LookupKind::kIndex, 8000); }
void BM_IndexLookupsInALoop_64000Items(benchmark::State& state) { LookupsInALoop(state, LookupKind::kIndex, 64000); }
void BM_MapKeyLookupsInALoop_8000Items(benchmark::State& state) { LookupsInALoop(state, LookupKind::kMapKey, 8000); }
void BM_MapKeyLookupsInALoop_64000Items(benchmark::State& state) { LookupsInALoop(state, LookupKind::kMapKey, 64000); }
BENCHMARK(BM_IndexLookupsInALoop_8000Items);
BENCHMARK(BM_IndexLookupsInALoop_64000Items);
BENCHMARK(BM_MapKeyLookupsInALoop_8000Items);
BENCHMARK(BM_MapKeyLookupsInALoop_64000Items);
SYS_BENCHMARK_GOAL(BM_IndexLookupsInALoop_64000Items,
                   sysbench::RatioAtMost(1.5 * 8, "BM_IndexLookupsInALoop_8000Items"));
SYS_BENCHMARK_GOAL(BM_MapKeyLookupsInALoop_64000Items,
                   sysbench::RatioAtMost(1.5 * 8, "BM_MapKeyLookupsInALoop_8000Items"));

}  // namespace
