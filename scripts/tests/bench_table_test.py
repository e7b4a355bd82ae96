#!/usr/bin/env python3
"""Checks how scripts/bench pairs benchmarks with baselines and builds its table."""
import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import bench_table  # noqa: E402


class BaselinePairing(unittest.TestCase):
    NAMES = ["BM_Foo", "BM_Foo_Baseline", "BM_Foo_Cached", "BM_Bar/64", "BM_Bar/128", "BM_Bar_Baseline/64",
             "BM_Qux_Deep_Inner", "BM_Qux_Baseline", "BM_Lone", "BM_Rt/real_time", "BM_Rt_Baseline/real_time"]

    def test_pairs(self):
        cases = [
            ("BM_Foo", "BM_Foo_Baseline"),                 # same name
            ("BM_Foo_Cached", "BM_Foo_Baseline"),          # cut at an underscore
            ("BM_Qux_Deep_Inner", "BM_Qux_Baseline"),      # cut twice
            ("BM_Bar/64", "BM_Bar_Baseline/64"),           # same arguments
            ("BM_Bar/128", None),                          # the baseline has other arguments
            ("BM_Rt/real_time", "BM_Rt_Baseline/real_time"),
            ("BM_Lone", None),
            ("BM_Foo_Baseline", None),                     # a baseline has none itself
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(bench_table.baseline_of(name, self.NAMES), expected)

    def test_binary_wide_baseline_and_longest_prefix(self):
        names = ["BM_Baseline/8", "BM_A/8", "BM_A_Baseline/8", "BM_B/8", "BM_C/9"]
        self.assertEqual(bench_table.baseline_of("BM_A/8", names), "BM_A_Baseline/8")
        self.assertEqual(bench_table.baseline_of("BM_B/8", names), "BM_Baseline/8")
        self.assertIsNone(bench_table.baseline_of("BM_C/9", names))
        self.assertTrue(bench_table.is_baseline("BM_Baseline/8"))

    def test_selection_brings_the_baselines(self):
        self.assertEqual(bench_table.select(self.NAMES, "Cached"), ["BM_Foo_Baseline", "BM_Foo_Cached"])
        self.assertEqual(bench_table.select(self.NAMES, "^BM_Bar/"), ["BM_Bar/64", "BM_Bar/128", "BM_Bar_Baseline/64"])
        self.assertEqual(bench_table.select(self.NAMES, "nothing"), [])
        self.assertEqual(bench_table.select(self.NAMES, ""), self.NAMES)


class Table(unittest.TestCase):
    def run_table(self, report):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "lbl.some_bench.json")
            with open(path, "w") as f:
                json.dump(report, f)
            out = io.StringIO()
            with redirect_stdout(out):
                rc = bench_table.table_command([path])
        return rc, out.getvalue()

    def test_medians_in_common_units_and_ratios(self):
        def agg(name, kind, cpu, real, unit):
            return {"name": f"{name}_{kind}", "run_name": name, "run_type": "aggregate", "aggregate_name": kind,
                    "cpu_time": cpu, "real_time": real, "time_unit": unit}
        report = {"benchmarks": [
            agg("BM_X_Baseline", "mean", 9.0, 9.0, "ns"), agg("BM_X_Baseline", "median", 2.0, 50.0, "us"),
            agg("BM_X", "median", 5000.0, 1.0, "ns"),             # cpu time: 5 us against 2 us
            agg("BM_Y/real_time", "median", 1.0, 3.0, "ms"),      # real time, no baseline
            agg("BM_M/manual_time", "median", 80.0, 3.0, "us"),   # manual time is real time
            agg("BM_M_Baseline/manual_time", "median", 20.0, 2.0, "us"),
        ]}
        rc, out = self.run_table(report)
        self.assertEqual(rc, 0)
        lines = {line.split()[0]: line for line in out.splitlines() if line.startswith("BM_")}
        self.assertIn("2 us", lines["BM_X_Baseline"])
        self.assertIn("(baseline)", lines["BM_X_Baseline"])
        self.assertIn("5 us", lines["BM_X"])
        self.assertIn("2.50x BM_X_Baseline", lines["BM_X"])
        self.assertIn("3 ms", lines["BM_Y/real_time"])
        self.assertNotIn("x BM", lines["BM_Y/real_time"])
        self.assertIn("3 us", lines["BM_M/manual_time"])
        self.assertIn("1.50x BM_M_Baseline", lines["BM_M/manual_time"])
        self.assertIn("[lbl.some_bench]", out)

    def test_single_repetition_uses_the_plain_runs(self):
        report = {"benchmarks": [
            {"name": "BM_Z", "run_type": "iteration", "cpu_time": 4.0, "real_time": 4.0, "time_unit": "ns"},
            {"name": "BM_Z_Baseline", "run_type": "iteration", "cpu_time": 2.0, "real_time": 2.0, "time_unit": "ns"}]}
        rc, out = self.run_table(report)
        self.assertEqual(rc, 0)
        self.assertIn("2.00x BM_Z_Baseline", out)

    def test_empty_report_fails(self):
        rc, _ = self.run_table({"benchmarks": []})
        self.assertNotEqual(rc, 0)


def agg(name, ns, peak=None, unit="ns"):
    run = {"name": f"{name}_median", "run_name": name, "run_type": "aggregate", "aggregate_name": "median",
           "cpu_time": ns, "real_time": ns, "time_unit": unit}
    if peak is not None:
        run["peak_rss"] = peak
    return run


def failed(name, message):
    return {"name": name, "run_name": name, "run_type": "iteration", "error_occurred": True,
            "error_message": message, "cpu_time": 0.0, "real_time": 0.0, "time_unit": "ns"}


def write_reports(tmp, reports):
    paths = []
    for group, report in reports:
        paths.append(os.path.join(tmp, group + ".json"))
        with open(paths[-1], "w") as f:
            f.write(report if isinstance(report, str) else json.dumps(report))
    return paths


def table_of(reports):
    """(exit status, stdout, stderr) of the table over [(group, report)]."""
    with tempfile.TemporaryDirectory() as tmp:
        out, err = io.StringIO(), io.StringIO()
        with redirect_stdout(out), redirect_stderr(err):
            rc = bench_table.table_command(write_reports(tmp, reports))
    return rc, out.getvalue(), err.getvalue()


def row(out, name):
    return next(line for line in out.splitlines() if line.split() and line.split()[0] == name)


class Goals(unittest.TestCase):
    def test_goal_texts(self):
        cases = [
            ("ratio <= 25", {"kind": "ratio", "limit": 25.0, "against": None, "label": None}),
            ("ratio <= 0.5 (twice as fast)", {"kind": "ratio", "limit": 0.5, "against": None, "label": "twice as fast"}),
            ("ratio <= 3 against BM_Plain", {"kind": "ratio", "limit": 3.0, "against": "BM_Plain", "label": None}),
            ("time <= 16700000 ns (one 60 Hz frame)",
             {"kind": "time", "limit": 16.7e6, "against": None, "label": "one 60 Hz frame"}),
            ("time <= 2e+06 ns", {"kind": "time", "limit": 2e6, "against": None, "label": None}),
            ("time <= 5 ms", None),                        # times are in nanoseconds
            ("ratio <= 2 ns", None),                       # a ratio has no unit
            ("time <= 5 ns against BM_Plain", None),       # a time is against nothing
            ("ratio >= 2", None),
            ("ratio <= fast", None),
            ("", None),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                goal = bench_table.parse_goal(text)
                if expected is None:
                    self.assertIsNone(goal)
                else:
                    self.assertEqual({k: goal[k] for k in expected}, expected)

    def test_the_longest_name_covering_a_run_gives_its_goal(self):
        goals = {"BM_Foo": "family", "BM_Foo/1280/720": "large frame", "BM_Foo/1": "one"}
        cases = [
            ("BM_Foo", "family"),
            ("BM_Foo/640/480", "family"),
            ("BM_Foo/1280/720", "large frame"),
            ("BM_Foo/1280/720/real_time", "large frame"),
            ("BM_Foo/128", "family"),                      # "BM_Foo/1" is another run
            ("BM_Foo/1", "one"),
            ("BM_Foo_Baseline", None),
            ("BM_Fo", None),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(bench_table.goal_of(name, goals), expected)

    def test_verdicts(self):
        times = {"BM_X_Baseline": 100.0, "BM_X": 50.0, "BM_Y": 200.0, "BM_Plain/8": 10.0, "BM_Plain": 1000.0,
                 "BM_Z/8": 30.0, "BM_Z/9": 30.0, "BM_Lone": 5e6, "BM_Broken": None}
        cases = [
            ("BM_X", "ratio <= 0.5", "met"),                            # exactly at the limit
            ("BM_X", "ratio <= 0.49", "MISSED"),
            ("BM_Y", "ratio <= 0.5", "MISSED (no baseline)"),
            ("BM_Z/8", "ratio <= 3 against BM_Plain", "met"),           # BM_Plain/8: 3x
            ("BM_Z/8", "ratio <= 2.9 against BM_Plain", "MISSED"),
            ("BM_Z/9", "ratio <= 0.05 against BM_Plain", "met"),        # no BM_Plain/9: BM_Plain
            ("BM_Lone", "time <= 5000000 ns", "met"),
            ("BM_Lone", "time <= 4999999 ns (one frame)", "MISSED"),
            ("BM_Broken", "time <= 1e+12 ns", "MISSED (no figure)"),    # a failed run meets nothing
            ("BM_Broken", "ratio <= 1e+12 against BM_Plain", "MISSED (no figure)"),
            ("BM_Lone", "ratio >= 1", "MISSED (unreadable goal)"),
        ]
        for name, goal, expected in cases:
            with self.subTest(name=name, goal=goal):
                self.assertEqual(bench_table.judge(name, goal, times)[1], expected)
        self.assertEqual(bench_table.judge("BM_Z/8", "ratio <= 3 against BM_Plain", times)[0],
                         "ratio <= 3 against BM_Plain: 3.00x")
        self.assertEqual(bench_table.judge("BM_Lone", "time <= 16700000 ns (one 60 Hz frame)", times)[0],
                         "time <= 16.7 ms (one 60 Hz frame)")

    def test_problems_of_an_executables_goals(self):
        names = ["BM_A/8", "BM_A_Baseline/8", "BM_B"]
        self.assertEqual(bench_table.goal_problems(names, {"BM_A": "ratio <= 2", "BM_A/8": "time <= 9 ns",
                                                           "BM_B": "ratio <= 2 against BM_A"}), [])
        problems = bench_table.goal_problems(names, {"BM_C": "ratio <= 2", "BM_B": "ratio <= 2 against BM_D",
                                                     "BM_A/9": "time <= 9 ns", "BM_A": "time <= 9 ms"})
        self.assertEqual(len(problems), 4)
        for word in ("BM_C", "BM_D", "BM_A/9", "'time <= 9 ms'"):
            self.assertTrue(any(word in p for p in problems), word)


class GoalTable(unittest.TestCase):
    REPORT = {
        "context": {"sys_goal BM_Frame": "time <= 16700000 ns (one 60 Hz frame)",
                    "sys_goal BM_Fast": "ratio <= 0.5", "sys_goal BM_Slow": "ratio <= 0.5",
                    "sys_goal BM_Broken": "time <= 1e+12 ns", "sys_peak_rss": "each benchmark"},
        "benchmarks": [agg("BM_Fast_Baseline", 10.0, peak=3 << 20), agg("BM_Fast", 4.0, peak=5 << 20),
                       agg("BM_Slow", 9.0), agg("BM_Slow_Baseline", 10.0),
                       agg("BM_Frame", 17.0, peak=1536 << 20, unit="ms"), failed("BM_Broken", "set-up failed"),
                       agg("BM_NoGoal", 1.0, peak=2048)],
    }

    def test_goal_columns_memory_and_the_count_line(self):
        rc, out, _ = table_of([("lbl.goals", self.REPORT)])
        self.assertEqual(rc, 0)
        # Without a build tree, the processor line alone stands above the column names.
        self.assertTrue(out.splitlines()[0].startswith("processor: "))
        self.assertTrue(out.splitlines()[1].split()[:6] == ["benchmark", "median", "peak", "RSS", "ratio", "to"])
        self.assertRegex(row(out, "BM_Fast"), r"4 ns +5 MiB +0\.40x BM_Fast_Baseline +ratio <= 0\.5 +met$")
        self.assertRegex(row(out, "BM_Slow"), r"ratio <= 0\.5 +MISSED$")
        self.assertRegex(row(out, "BM_Frame"), r"17 ms +1\.5 GiB .*time <= 16\.7 ms \(one 60 Hz frame\) +MISSED$")
        self.assertRegex(row(out, "BM_Broken"), r"failed: set-up failed .*MISSED \(no figure\)$")
        self.assertRegex(row(out, "BM_NoGoal"), r"1 ns +2 KiB$")
        self.assertRegex(row(out, "BM_Fast_Baseline"), r"3 MiB +\(baseline\)$")
        self.assertEqual(out.splitlines()[-1], "goals: 1 met, 3 MISSED")

    def test_runs_named_with_their_length_are_shown_and_compared_without_it(self):
        # Repetitions and lengths a benchmark sets itself are part of libbenchmark's names.
        report = {"context": {"sys_goal BM_Grow": "ratio <= 12 against BM_Grow/16000",
                              "sys_goal BM_Close": "ratio <= 1.1"},
                  "benchmarks": [agg("BM_Grow/16000/min_time:0.050/repeats:40", 10.0),
                                 agg("BM_Grow/128000/min_time:0.050/repeats:40", 90.0),
                                 agg("BM_Close_Baseline/min_time:0.050/repeats:40/manual_time", 10.0),
                                 agg("BM_Close/min_time:0.050/repeats:40/manual_time", 10.5),
                                 agg("BM_Call/min_time:1.000/real_time", 3.0)]}
        rc, out, _ = table_of([("lbl.long", report)])
        self.assertEqual(rc, 0)
        self.assertNotIn("min_time", out)
        self.assertNotIn("repeats", out)
        self.assertRegex(row(out, "BM_Grow/128000"), r"against BM_Grow/16000: 9\.00x +met$")
        self.assertRegex(row(out, "BM_Close/manual_time"), r"1\.05x BM_Close_Baseline .* met$")
        self.assertRegex(row(out, "BM_Call/real_time"), r"^BM_Call/real_time +3 ns")
        # The family's goal holds BM_Grow/16000 against itself too.
        self.assertEqual(out.splitlines()[-1], "goals: 3 met, 0 MISSED")

    def test_count_line_without_goals(self):
        rc, out, _ = table_of([("lbl.plain", {"benchmarks": [agg("BM_A", 1.0)]})])
        self.assertEqual(rc, 0)
        self.assertEqual(out.splitlines()[-1], "goals: 0 met, 0 MISSED")

    def test_goals_count_across_executables_and_a_broken_report_leaves_the_rest(self):
        other = {"context": {"sys_goal BM_Q": "time <= 10 ns", "sys_peak_rss": "the process so far"},
                 "benchmarks": [agg("BM_Q", 5.0, peak=1 << 20)]}
        mixed = {"context": {"sys_peak_rss": bench_table.INTERLEAVED_PEAKS}, "benchmarks": [agg("BM_R", 5.0)]}
        rc, out, err = table_of([("a.goals", self.REPORT), ("b.cut", '{"benchmarks": [{"na'), ("c.other", other),
                                 ("d.mixed", mixed)])
        self.assertEqual(rc, 1)
        self.assertIn("b.cut.json", err)
        self.assertIn("[c.other]", out)
        self.assertRegex(row(out, "BM_Q"), r"time <= 10 ns +met$")
        self.assertIn("peak RSS in [c.other] is the process's peak so far", out)
        self.assertNotIn("[a.goals] is the process", out)
        self.assertIn("peak RSS in [d.mixed] is each benchmark's peak with those of the benchmarks interleaved", out)
        self.assertEqual(out.splitlines()[-1], "goals: 2 met, 3 MISSED")


class FilterWithGoals(unittest.TestCase):
    """Against a stand-in executable that answers the two listing flags."""

    def filter(self, goals, pattern=""):
        with tempfile.TemporaryDirectory() as tmp:
            exe = os.path.join(tmp, "fake_bench")
            with open(exe, "w") as f:
                f.write("#!/bin/sh\n"
                        "case \"$1\" in\n"
                        "  --benchmark_list_tests=true) printf 'BM_A/8\\nBM_A_Baseline/8\\nBM_Plain/8\\nBM_Plain_Baseline\\nBM_B\\n' ;;\n"
                        f"  --sys_list_goals) printf '{goals}' ;;\n"
                        "  *) exit 1 ;;\n"
                        "esac\n")
            os.chmod(exe, 0o755)
            out, err = io.StringIO(), io.StringIO()
            with redirect_stdout(out), redirect_stderr(err):
                rc = bench_table.filter_command(exe, pattern)
        return rc, out.getvalue().strip(), err.getvalue()

    def test_the_benchmark_a_goal_is_against_runs_too(self):
        rc, out, _ = self.filter("BM_A\\tratio <= 3 against BM_Plain\\n", "^BM_A/")
        self.assertEqual(rc, 0)
        # BM_Plain's own baseline too, so that its row shows its ratio.
        self.assertEqual(out, r"^(BM_A/8|BM_A_Baseline/8|BM_Plain/8|BM_Plain_Baseline)$")

    def test_a_goal_for_no_benchmark_stops_the_executable(self):
        rc, out, err = self.filter("BM_Missing\\tratio <= 2\\n")
        self.assertEqual(rc, 1)
        self.assertEqual(out, "")
        self.assertIn("BM_Missing", err)


class MachineLines(unittest.TestCase):
    """The lines above the table that tell which machine and build a table comes from."""

    def build_tree(self, tmp, settings):
        folder = os.path.join(tmp, "CMakeFiles", "3.25.1")
        os.makedirs(folder)
        with open(os.path.join(folder, "CMakeCXXCompiler.cmake"), "w") as f:
            f.write("".join(f'set({k} "{v}")\n' for k, v in settings.items()))
            f.write('set(CMAKE_CXX_COMPILER_AR "/usr/bin/llvm-ar-14")\n')
        return tmp

    def test_processor_models(self):
        cases = [
            ("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC  9R14\nprocessor\t: 1\n"
             "model name\t: AMD EPYC  9R14\n", "AMD EPYC 9R14"),
            ("processor\t: 0\nBogoMIPS\t: 50.00\nCPU part\t: 0xd0c\nModel\t: Some Board Rev 2\n", "Some Board Rev 2"),
            ("processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\nmodel\t\t: 2\nmodel name\t: AMD EPYC\n"
             "stepping\t: 1\nprocessor\t: 1\ncpu family\t: 26\nmodel\t\t: 2\n", "AMD EPYC (family 26, model 2, stepping 1)"),
            ("processor\t: 0\ncpu family\t: 25\nmodel\t\t: 17\n", None),
            ("processor\t: 0\nmodel name\t:\n", None),
            ("", None),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(bench_table.processor_model(text), expected)

    def test_compiler_of_a_build_tree(self):
        with tempfile.TemporaryDirectory() as tmp:
            self.build_tree(tmp, {"CMAKE_CXX_COMPILER": "/usr/bin/g++", "CMAKE_CXX_COMPILER_ID": "GNU",
                                  "CMAKE_CXX_COMPILER_VERSION": "12.2.0"})
            self.assertEqual(bench_table.compiler_of(tmp), "GNU 12.2.0 (/usr/bin/g++)")
        with tempfile.TemporaryDirectory() as tmp:
            self.assertIsNone(bench_table.compiler_of(tmp))          # not configured
            self.build_tree(tmp, {"CMAKE_CXX_COMPILER": "/usr/bin/c++"})
            self.assertIsNone(bench_table.compiler_of(tmp))          # no compiler identified

    def test_the_table_starts_with_processor_cores_and_compiler(self):
        report = {"context": {"num_cpus": 8}, "benchmarks": [agg("BM_A", 1.0)]}
        with tempfile.TemporaryDirectory() as tmp:
            build = self.build_tree(os.path.join(tmp, "build"), {
                "CMAKE_CXX_COMPILER": "/usr/bin/clang++", "CMAKE_CXX_COMPILER_ID": "Clang",
                "CMAKE_CXX_COMPILER_VERSION": "14.0.6"})
            cpuinfo = os.path.join(tmp, "cpuinfo")
            with open(cpuinfo, "w") as f:
                f.write("processor\t: 0\nmodel name\t: Test Processor 3000\n")
            out = io.StringIO()
            with redirect_stdout(out):
                rc = bench_table.table_command(write_reports(tmp, [("lbl.one", report)]), build_dir=build,
                                               cpuinfo_path=cpuinfo)
            lines = out.getvalue().splitlines()
            self.assertEqual(rc, 0)
            self.assertEqual(lines[0], "processor: Test Processor 3000, 8 cores")
            self.assertEqual(lines[1], "compiler: Clang 14.0.6 (/usr/bin/clang++)")
            self.assertTrue(lines[2].startswith("benchmark"))
            # An unconfigured tree and an unreadable processor still give both lines.
            out = io.StringIO()
            with redirect_stdout(out):
                bench_table.table_command(write_reports(tmp, [("lbl.one", report)]), build_dir=tmp,
                                          cpuinfo_path=os.path.join(tmp, "missing"))
            lines = out.getvalue().splitlines()
            self.assertRegex(lines[0], r"^processor: .+, 8 cores$")
            self.assertEqual(lines[1], f"compiler: unknown (no CMake compiler record in {tmp})")

    def test_the_command_line_passes_the_build_tree(self):
        report = {"benchmarks": [agg("BM_A", 1.0)]}
        with tempfile.TemporaryDirectory() as tmp:
            build = self.build_tree(os.path.join(tmp, "build"), {"CMAKE_CXX_COMPILER_ID": "GNU",
                                                                 "CMAKE_CXX_COMPILER_VERSION": "12.2.0"})
            out = io.StringIO()
            with redirect_stdout(out):
                rc = bench_table.main(["table", "--build", build] + write_reports(tmp, [("lbl.one", report)]))
        self.assertEqual(rc, 0)
        self.assertEqual(out.getvalue().splitlines()[1], "compiler: GNU 12.2.0")


if __name__ == "__main__":
    unittest.main()
