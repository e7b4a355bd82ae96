// The status builder's cost against plain absl::Status passing, in one run:
// compare BM_Builder* with the BM_Plain* baseline of the same path.
#include "absl/status/status.h"
#include "base/status/status_builder.h"
#include "benchmark/benchmark.h"

namespace {

// Kept out of line, like the callers below, so the compiler cannot fold the constant argument
// through the call and remove the work being measured.
__attribute__((noinline)) absl::Status Callee(bool fail) {
  if (fail) return absl::InvalidArgumentError("bad frame header");
  return absl::OkStatus();
}

// The hand-written form of BuilderCaller: same callee and same message but no builder, so the
// difference between the two is the builder's cost.
__attribute__((noinline)) absl::Status PlainCaller(bool fail) {
  absl::Status status = Callee(fail);
  if (!status.ok()) return status;
  return absl::OkStatus();
}

__attribute__((noinline)) absl::Status BuilderCaller(bool fail) {
  RETURN_IF_ERROR(Callee(fail));
  return absl::OkStatus();
}

__attribute__((noinline)) absl::Status AnnotatingCaller(bool fail) {
  // Streams a string and a number, so comparing with BuilderCaller on the error path shows the
  // cost of the added text.
  RETURN_IF_ERROR(Callee(fail)) << "while reading frame " << 7;
  return absl::OkStatus();
}

void BM_BuilderOk_Baseline(benchmark::State& state) {
  // DoNotOptimize keeps the otherwise unused result alive, so the loop body stays in place.
  for (auto _ : state) benchmark::DoNotOptimize(PlainCaller(false));
}
void BM_BuilderOk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuilderCaller(false));
}
void BM_BuilderError_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PlainCaller(true));
}
void BM_BuilderError(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuilderCaller(true));
}
void BM_BuilderError_WithText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AnnotatingCaller(true));
}

BENCHMARK(BM_BuilderOk_Baseline);
BENCHMARK(BM_BuilderOk);
BENCHMARK(BM_BuilderError_Baseline);
BENCHMARK(BM_BuilderError);
BENCHMARK(BM_BuilderError_WithText);

}  // namespace
