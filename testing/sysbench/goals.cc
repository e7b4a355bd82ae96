/*
 * Builds goals, renders them as text and keeps the process-wide goal list and interleaving flag.
 * Both live in function-local statics, created on first use, so registration from another source
 * file's static initializer finds them ready. No lock guards either one.
 */
#include "testing/sysbench/goals.h"

#include <cstdio>
#include <utility>

namespace sysbench {
namespace {

bool& InterleavedFlag() {
  static bool interleaved = false;
  return interleaved;
}

std::vector<RegisteredGoal>& Goals() {
  static std::vector<RegisteredGoal> goals;
  return goals;
}

// Nine significant digits keep every limit exact enough and free of float noise
// (16.7 ms is 16700000, not 16700000.000000002).
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

std::string Goal::Text() const {
  std::string text;
  if (kind == Kind::kRatio) {
    text = "ratio <= " + Number(limit);
    if (!against.empty()) text += " against " + against;
  } else {
    text = "time <= " + Number(limit) + " ns";
  }
  if (!label.empty()) text += " (" + label + ")";
  return text;
}

Goal RatioAtMost(double ratio, std::string_view against) {
  return Goal{Goal::Kind::kRatio, ratio, std::string(against), {}};
}

Goal TimeAtMost(Duration limit, std::string_view label) {
  // Duration counts nanoseconds as a double, so a 16.7 ms budget is stored as 16700000.
  return Goal{Goal::Kind::kTime, limit.count(), {}, std::string(label)};
}

Goal TimeAtMost(TimeBudget budget) { return TimeAtMost(budget.time, budget.name); }

// For 0.02 of 10 ms, the limit is 200000 ns and the label "0.02 of real time".
Goal RealTimeAtMost(double fraction, Duration signal) {
  return TimeAtMost(fraction * signal, Number(fraction) + " of real time");
}

// Repeated names are appended, not merged.
int RegisterGoal(std::string_view name, Goal goal) {
  Goals().push_back(RegisteredGoal{std::string(name), std::move(goal)});
  return static_cast<int>(Goals().size());
}

// Refers to the live list: a later RegisterGoal may reallocate it and invalidate references to its
// elements.
const std::vector<RegisteredGoal>& RegisteredGoals() { return Goals(); }

// The flag covers the whole executable and is never cleared.
void Interleaved(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(kInterleavedRepetitions)->MinTime(kInterleavedSlice);
  InterleavedFlag() = true;
}

bool InterleavedRun() { return InterleavedFlag(); }

}  // namespace sysbench
