#!/usr/bin/env python3
"""Runs benchmark executables built on the shared main (bench_probe.cc,
bench_interleaved_probe.cc) and checks what scripts/bench reads from them: the goals
in a report and the goal listing, each benchmark's peak resident memory, and the
repetitions of benchmarks that ask to be interleaved."""
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import bench_table  # noqa: E402

PROBE = None
INTERLEAVED_PROBE = None
MIB = 1 << 20
GOALS = {
    "BM_Small": "ratio <= 1000",
    "BM_Hold64MiB": "ratio <= 1e+15 against BM_Small",
    "BM_Frame": "time <= 16700000 ns (one 60 Hz frame)",
    "BM_Small_Baseline": "time <= 200000 ns (0.02 of real time)",
    "BM_Scaled": "time <= 1e+09 ns (a second)",
}


def run_probe(*args):
    return subprocess.run([PROBE, "--benchmark_min_time=0.01", *args], check=True, capture_output=True,
                          text=True).stdout


class SharedMain(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.report = json.loads(run_probe("--benchmark_format=json", "--benchmark_repetitions=2",
                                          "--benchmark_report_aggregates_only=true"))
        cls.runs = {r["name"]: r for r in cls.report["benchmarks"]}

    def test_goals_are_in_the_report_context(self):
        context = self.report["context"]
        found = {k[len("sys_goal "):]: v for k, v in context.items() if k.startswith("sys_goal ")}
        self.assertEqual(found, GOALS)
        self.assertIn(context["sys_peak_rss"], ("each benchmark", "the process so far"))

    def test_goals_are_listed_in_registration_order(self):
        listed = subprocess.run([PROBE, "--sys_list_goals"], check=True, capture_output=True, text=True).stdout
        self.assertEqual(listed.splitlines(), [f"{k}\t{v}" for k, v in GOALS.items()])
        self.assertEqual(bench_table.list_goals(PROBE), GOALS)

    def test_every_run_carries_its_benchmarks_peak_memory(self):
        for name, run in self.runs.items():
            with self.subTest(name=name):
                self.assertGreater(run.get("peak_rss", 0), 0)
        held = self.runs["BM_Hold64MiB_median"]["peak_rss"]
        self.assertGreaterEqual(held, 64 * MIB)
        if self.report["context"]["sys_peak_rss"] == "each benchmark":
            # The next benchmark starts from what is resident after the block is freed.
            self.assertLess(self.runs["BM_Small_median"]["peak_rss"], held - 32 * MIB)
        else:
            self.assertGreaterEqual(self.runs["BM_Small_median"]["peak_rss"], held)

    def test_console_output_shows_the_memory_too(self):
        self.assertIn("peak_rss=", run_probe("--benchmark_filter=BM_Small$"))

    def test_table_judges_every_goal_of_the_report(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "build.sys_bench_probe.json")
            with open(path, "w") as f:
                json.dump(self.report, f)
            out = io.StringIO()
            with redirect_stdout(out):
                self.assertEqual(bench_table.table_command([path]), 0)
        lines = out.getvalue().splitlines()
        verdicts = [line for line in lines[:-1] if line.endswith(("met", "MISSED"))]
        # BM_Frame/1 and BM_Frame/2 each meet or miss the family's goal.
        self.assertEqual(len(verdicts), 6)
        met, missed = (int(w) for w in lines[-1].replace(",", "").split()[1::2])
        self.assertEqual(lines[-1], f"goals: {met} met, {missed} MISSED")
        self.assertEqual(met + missed, 6)
        self.assertRegex(out.getvalue(), r"BM_Hold64MiB .* [0-9.]+ MiB ")

    def test_filter_runs_the_benchmark_a_goal_is_against(self):
        out = io.StringIO()
        with redirect_stdout(out), redirect_stderr(io.StringIO()):
            self.assertEqual(bench_table.filter_command(PROBE, "Hold"), 0)
        self.assertEqual(out.getvalue().strip(), "^(BM_Hold64MiB|BM_Small|BM_Small_Baseline)$")


class InterleavedRepetitions(unittest.TestCase):
    def orders(self, *args):
        report = json.loads(subprocess.run([INTERLEAVED_PROBE, "--benchmark_format=json", *args], check=True,
                                           capture_output=True, text=True).stdout)
        found = {}
        for run in report["benchmarks"]:
            if run.get("run_type") == "iteration":
                # The repetitions and their length are part of the run's name.
                family, length = bench_table.split_name(run["name"])
                self.assertEqual(length, "/min_time:0.050/repeats:40")
                found.setdefault(family, []).append(int(run["order"]))
        return report["context"], found

    def test_their_repetitions_run_in_a_mixed_order(self):
        context, found = self.orders()
        self.assertEqual(sorted(found), ["BM_Close", "BM_Close_Baseline"])
        for name, orders in found.items():
            with self.subTest(name=name):
                self.assertEqual(len(orders), 40)
        # One after the other, every repetition of one would begin before any of
        # the other's (the chance that 40 and 40 shuffled do so is 2 in 10^23).
        close, baseline = found["BM_Close"], found["BM_Close_Baseline"]
        self.assertLess(min(close), max(baseline))
        self.assertLess(min(baseline), max(close))
        self.assertIn(context["sys_peak_rss"], (bench_table.INTERLEAVED_PEAKS, "the process so far"))

    def test_the_command_line_can_turn_it_off_but_not_change_their_repetitions(self):
        context, found = self.orders("--benchmark_enable_random_interleaving=false", "--benchmark_repetitions=3")
        self.assertEqual(len(found["BM_Close"]), 40)
        self.assertLess(max(found["BM_Close_Baseline"]), min(found["BM_Close"]))
        self.assertIn(context["sys_peak_rss"], ("each benchmark", "the process so far"))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: bench_main_test.py <sys_bench_probe> <sys_bench_interleaved_probe>")
    PROBE = sys.argv.pop(1)
    INTERLEAVED_PROBE = sys.argv.pop(1)
    unittest.main()
