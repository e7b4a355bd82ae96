#!/usr/bin/env python3
"""Helpers of scripts/bench.

  bench_table.py filter <executable> [regex]
      prints a benchmark filter naming exactly the benchmarks of <executable> whose
      name matches regex (all when empty) and their baselines; prints nothing when
      none matches.
  bench_table.py table <result.json>...
      prints one table of every result file: benchmark, median time, ratio against
      its baseline.

A benchmark's baseline is <prefix>_Baseline in the same executable, where <prefix> is
the benchmark's name or that name cut at an underscore, the longest that exists, with
the same arguments (the part after the first '/') or without any.
"""
import json
import os
import re
import subprocess
import sys

BASELINE = "_Baseline"
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def split_name(name):
    family, sep, args = name.partition("/")
    return family, sep + args


def is_baseline(name):
    family, _ = split_name(name)
    return family == "BM" + BASELINE or family.endswith(BASELINE)


def baseline_of(name, names):
    """The name of `name`'s baseline among `names`, or None."""
    if is_baseline(name):
        return None
    family, args = split_name(name)
    prefix = family
    while prefix:
        for candidate in (prefix + BASELINE + args, prefix + BASELINE):
            if candidate in names:
                return candidate
        cut = prefix.rfind("_")
        if cut <= 0:
            break
        prefix = prefix[:cut]
    return None


def list_benchmarks(executable):
    out = subprocess.run([executable, "--benchmark_list_tests=true"], check=True,
                         capture_output=True, text=True, cwd=os.path.dirname(executable) or ".")
    return [line.strip() for line in out.stdout.splitlines() if line.strip()]


def select(names, pattern):
    """The benchmarks matching pattern and the baselines they need, in listed order."""
    wanted = set()
    regex = re.compile(pattern) if pattern else None
    for name in names:
        if regex is None or regex.search(name):
            wanted.add(name)
            base = baseline_of(name, names)
            if base:
                wanted.add(base)
    return [name for name in names if name in wanted]


def filter_command(executable, pattern):
    try:
        chosen = select(list_benchmarks(executable), pattern)
    except re.error as e:
        print(f"scripts/bench: bad pattern {pattern!r}: {e}", file=sys.stderr)
        return 2
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"scripts/bench: cannot list {executable}: {e}", file=sys.stderr)
        return 1
    if chosen:
        print("^(" + "|".join(re.escape(name) for name in chosen) + ")$")
    return 0


def medians(report):
    """run name -> median time in ns, from one executable's JSON report."""
    runs = report.get("benchmarks", [])
    aggregated = [r for r in runs if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median"]
    chosen = aggregated or [r for r in runs if r.get("run_type", "iteration") == "iteration"]
    out = {}
    for r in chosen:
        name = r.get("run_name") or r["name"]
        key = "real_time" if "/real_time" in name else "cpu_time"
        out[name] = r[key] * UNIT_NS.get(r.get("time_unit", "ns"), 1.0)
    return out


def format_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def table_command(paths):
    rows = []
    for path in paths:
        try:
            with open(path) as f:
                report = json.load(f)
        except (OSError, ValueError) as e:
            print(f"scripts/bench: cannot read {path}: {e}", file=sys.stderr)
            return 1
        group = os.path.basename(path)[:-len(".json")]
        times = medians(report)
        for name, ns in times.items():
            base = baseline_of(name, times)
            if is_baseline(name):
                ratio = "(baseline)"
            elif base and times[base] > 0:
                ratio = f"{ns / times[base]:.2f}x {split_name(base)[0]}"
            else:
                ratio = ""
            rows.append((group, name, format_time(ns), ratio))
    if not rows:
        print("scripts/bench: no results", file=sys.stderr)
        return 1
    width = max(len(r[1]) for r in rows)
    print(f"{'benchmark':<{width}}  {'median':>10}  ratio to baseline")
    group = None
    for g, name, time, ratio in rows:
        if g != group:
            group = g
            print(f"[{g}]")
        print(f"{name:<{width}}  {time:>10}  {ratio}")
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "filter":
        return filter_command(argv[1], argv[2] if len(argv) > 2 else "")
    if argv and argv[0] == "table":
        return table_command(argv[1:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
