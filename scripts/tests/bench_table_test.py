#!/usr/bin/env python3
"""Checks how scripts/bench pairs benchmarks with baselines and builds its table."""
import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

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


if __name__ == "__main__":
    unittest.main()
