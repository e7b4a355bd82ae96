// File: testing/sysbench/run.h
//
// The shared main of the benchmarks. RunBenchmarks() runs them as
// libbenchmark's own main does, and adds:
// - the registered goals (sysbench/goals.h), as "sys_goal <name>" entries of the
//   report's context, or listed one a line by `--sys_list_goals`;
// - each benchmark's peak resident memory, a "peak_rss" counter in bytes on every
//   run reported. The kernel's high-water mark is reset after each benchmark, so
//   the figure is the peak while that benchmark ran (its set-up included); where
//   the kernel refuses the reset, it is the process's peak so far, and the
//   context entry "sys_peak_rss" says which. Memory of child processes a
//   benchmark starts is not in it.
#pragma once

namespace sysbench {

// Runs the benchmarks that the command line selects; the exit status of main.
int RunBenchmarks(int argc, char** argv);

}  // namespace sysbench
