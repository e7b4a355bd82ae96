// File: testing/sysbench/goals.h
//
// A benchmark's goal, declared beside its registration. scripts/bench prints each
// goal next to the benchmark's median with "met" or "MISSED" and counts both.
//
// - SYS_BENCHMARK_GOAL(function, goal): the goal of every run of a benchmark
//   family, whatever its arguments;
// - RatioAtMost(): the median at most a multiple of the baseline's (the
//   benchmark's `<prefix>_Baseline`, see sys_add_benchmark) or of a named one;
// - TimeAtMost(), RealTimeAtMost(): the median time at most a limit;
// - kFrameBudget60Hz: the time of one frame at 60 Hz;
// - Interleaved(): short repetitions run interleaved with the baseline's, for
//   a benchmark compared with its baseline within a few percent.
//
// Example:
//   BENCHMARK(BM_ShelvesFrame_FullBlur)->Unit(benchmark::kMillisecond);
//   SYS_BENCHMARK_GOAL(BM_ShelvesFrame_FullBlur, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));
//   // scripts/bench: BM_ShelvesFrame_FullBlur  12.1 ms ... <= 16.7 ms (one 60 Hz frame)  met
//
// The goals travel in the benchmark's JSON context ("sys_goal <name>") and are
// listed by `<benchmark> --sys_list_goals`; both come from the shared main
// (sysbench/run.h), which every sys_add_benchmark executable links.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace sysbench {

using Duration = std::chrono::duration<double, std::nano>;

// A named time limit: the name reads in the goal column.
struct TimeBudget {
  Duration time;
  const char* name;
};

// kFrameBudget60Hz
//
// One frame of a 60 Hz screen: a frame that takes longer is a dropped frame.
inline constexpr TimeBudget kFrameBudget60Hz{std::chrono::duration<double, std::milli>(16.7), "one 60 Hz frame"};

// Goal
//
// Either the median's ratio to a baseline's median (`limit` is the ratio) or the
// median time (`limit` in nanoseconds). `against` names the benchmark of a ratio
// when it is not the benchmark's own baseline; `label` says what a time limit is.
struct Goal {
  enum class Kind { kRatio, kTime };
  Kind kind;
  double limit;
  std::string against;
  std::string label;

  // The form scripts/bench reads:
  //   "ratio <= 25", "ratio <= 3 against BM_Plain", "time <= 16700000 ns (one 60 Hz frame)".
  std::string Text() const;
};

// RatioAtMost()
//
// The median at most `ratio` times its baseline's median in the same run. With
// `against`, the baseline is that benchmark (with the same arguments, or none).
// A throughput goal of "at least half the baseline's" over the same bytes per
// iteration is RatioAtMost(2).
Goal RatioAtMost(double ratio, std::string_view against = {});

// TimeAtMost()
//
// The median time at most `limit` (CPU time, or real time for a benchmark that
// uses real time, as the table shows it).
Goal TimeAtMost(Duration limit, std::string_view label = {});
Goal TimeAtMost(TimeBudget budget);

// RealTimeAtMost()
//
// A signal path that processes `signal` of audio per iteration takes at most
// `fraction` of it: RealTimeAtMost(0.02, 10ms) is at most 200 us per iteration.
Goal RealTimeAtMost(double fraction, Duration signal);

// Interleaved()
//
// For a benchmark and its baseline whose goal is a ratio within a few percent
// (a check before a library's own load, a bounded decode against the plain
// one): kInterleavedRepetitions repetitions of kInterleavedSlice each, and the
// executable that holds them runs the repetitions of all its benchmarks
// interleaved in a random order. On a shared host the machine's speed moves by
// as much as half over a second or two; run one after the other, a slow
// stretch under one of the two reads as its cost, while interleaved slices of
// 50 ms see the same stretches. Apply it to both:
//   BENCHMARK(BM_SvgLoad_Baseline)->Apply(sysbench::Interleaved);
//   BENCHMARK(BM_SvgLoad_Checked)->Apply(sysbench::Interleaved);
// Not for growth ratios (a larger input against a smaller one): a slice of
// one or two long iterations then starts each time from the heap and caches
// the other benchmark left, which moved those ratios further than running one
// after the other does. BENCH_REPETITIONS does not change their repetitions.
// In such an executable a benchmark's peak resident memory is read when its
// last repetition ends, so it covers the repetitions of others run between
// its own (the table says so).
inline constexpr int kInterleavedRepetitions = 40;
inline constexpr double kInterleavedSlice = 0.05;  // seconds
void Interleaved(benchmark::internal::Benchmark* benchmark);

// Whether a benchmark of this executable asked for Interleaved().
bool InterleavedRun();

// RegisterGoal()
//
// Registers `goal` for `name`, a benchmark family or one run's full name
// ("BM_Foo/1280/720"). Returns a value so that it can run at namespace scope; use
// SYS_BENCHMARK_GOAL.
int RegisterGoal(std::string_view name, Goal goal);

struct RegisteredGoal {
  std::string name;
  Goal goal;
};

// Every goal registered so far, in registration order.
const std::vector<RegisteredGoal>& RegisteredGoals();

}  // namespace sysbench

#define SYSBENCH_CONCAT_INNER(a, b) a##b
#define SYSBENCH_CONCAT(a, b) SYSBENCH_CONCAT_INNER(a, b)

// SYS_BENCHMARK_GOAL(function, goal)
//
// Gives the benchmark family `function` its goal: a function registered with
// BENCHMARK, or with benchmark::RegisterBenchmark under the name "function/..."
// (a function with arguments of its own, such as BM_Blur(state, sigma)). Naming
// the function, not a string, makes a misspelt name a compile error.
#define SYS_BENCHMARK_GOAL(function, goal)                                        \
  [[maybe_unused]] static const int SYSBENCH_CONCAT(sysbench_goal_, __COUNTER__) = \
      (static_cast<void>(&function), ::sysbench::RegisterGoal(#function, goal))
