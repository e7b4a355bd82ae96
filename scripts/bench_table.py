#!/usr/bin/env python3
"""Helpers of scripts/bench.

  bench_table.py filter <executable> [regex]
      prints a benchmark filter naming exactly the benchmarks of <executable> whose
      name matches regex (all when empty) and their baselines; prints nothing when
      none matches.
      The executable's goals (--sys_list_goals) must each name one of its
      benchmarks and read as a goal; otherwise it fails.
  bench_table.py table [--build <dir>] <result.json>...
      prints the machine the results come from (processor model with its x86
      family, model and stepping where /proc/cpuinfo gives them, core count and,
      with --build, the compiler of that build tree with its version), then one
      table of every result file: benchmark, median time, peak resident memory,
      ratio against its baseline, and the goal with "met" or "MISSED"; then a line
      counting the goals met and missed. Ratios compare runs on one machine: tables
      from different machines differ in their baselines too.

A benchmark's baseline is <prefix>_Baseline in the same executable, where <prefix> is
the benchmark's name or that name cut at an underscore, the longest that exists, with
the same arguments (the part after the first '/') or without any.

Goals come from the report's context (the shared main of sysbench/run.h writes one
"sys_goal <name>" entry per goal, see sysbench/goals.h): "ratio <= R" against the
baseline, "ratio <= R against BM_Other" against another benchmark, or
"time <= T ns", each optionally followed by " (label)". <name> is a benchmark family
or a run's full name; the longest that names a run is its goal. Peak memory is each
run's "peak_rss" counter (bytes).
"""
import glob
import json
import os
import platform
import re
import subprocess
import sys

BASELINE = "_Baseline"
INTERLEAVED_PEAKS = "each benchmark with those interleaved"
RUN_LENGTH = re.compile(r"(min_time:[0-9.]+s?|repeats:[0-9]+)$")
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


def run_in_dir(executable, flag):
    """Runs `executable flag` in the executable's folder, as scripts/bench runs it."""
    executable = os.path.abspath(executable)
    out = subprocess.run([executable, flag], check=True, capture_output=True, text=True,
                         cwd=os.path.dirname(executable))
    return out.stdout


def list_benchmarks(executable):
    out = run_in_dir(executable, "--benchmark_list_tests=true")
    return [line.strip() for line in out.splitlines() if line.strip()]


def list_goals(executable):
    """name -> goal text, as the executable's shared main lists them."""
    goals = {}
    for line in run_in_dir(executable, "--sys_list_goals").splitlines():
        if line.strip():
            name, _, text = line.partition("\t")
            goals[name] = text
    return goals


GOAL_RE = re.compile(r"(ratio|time) <= ([0-9][0-9.eE+-]*)( ns)?(?: against (\S+))?(?: \((.*)\))?")


def parse_goal(text):
    """A goal's text as a dict (kind, limit, against, label), or None when it reads as no goal."""
    m = GOAL_RE.fullmatch(text)
    if not m:
        return None
    kind, limit, ns, against, label = m.groups()
    if (kind == "time") != bool(ns) or (kind == "time" and against):
        return None
    try:
        value = float(limit)
    except ValueError:
        return None
    return {"kind": kind, "limit": value, "against": against, "label": label, "text": text}


def names_run(goal_name, name):
    """Whether a goal for `goal_name` (a family or a run's full name) covers run `name`."""
    return name == goal_name or name.startswith(goal_name + "/")


def goal_of(name, goals):
    """The goal text for run `name` among goals (name -> text): the longest name that covers it."""
    covering = [g for g in goals if names_run(g, name)]
    return goals[max(covering, key=len)] if covering else None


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


def goal_problems(names, goals):
    """What is wrong with an executable's goals: one text each."""
    problems = []
    for goal_name, text in goals.items():
        goal = parse_goal(text)
        if goal is None:
            problems.append(f"the goal of {goal_name} does not read as a goal: {text!r}")
        if not any(names_run(goal_name, n) for n in names):
            problems.append(f"a goal names {goal_name}, which is no benchmark")
        elif goal and goal["against"] and not any(names_run(goal["against"], n) for n in names):
            problems.append(f"the goal of {goal_name} is against {goal['against']}, which is no benchmark")
    return problems


def filter_command(executable, pattern):
    try:
        names = list_benchmarks(executable)
        chosen = select(names, pattern)
        goals = list_goals(executable)
    except re.error as e:
        print(f"scripts/bench: bad pattern {pattern!r}: {e}", file=sys.stderr)
        return 2
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"scripts/bench: cannot list {executable}: {e}", file=sys.stderr)
        return 1
    problems = goal_problems(names, goals)
    for problem in problems:
        print(f"scripts/bench: {os.path.basename(executable)}: {problem}", file=sys.stderr)
    if problems:
        return 1
    if chosen:
        # The benchmarks a goal is measured against run too, with their own
        # baselines, so that their rows read as fully as any other.
        wanted = set(chosen)
        for name in chosen:
            goal = parse_goal(goal_of(name, goals) or "")
            if goal and goal["against"]:
                for other in names:
                    if names_run(goal["against"], other):
                        wanted.add(other)
                        base = baseline_of(other, names)
                        if base:
                            wanted.add(base)
        chosen = [n for n in names if n in wanted]
        print("^(" + "|".join(re.escape(name) for name in chosen) + ")$")
    return 0


def median(values):
    values = sorted(values)
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2


def results(report):
    """run name -> {"ns": median time, "peak_rss": bytes or None, "error": text or None},
    from one executable's JSON report, in report order. A run's median aggregate is
    used where there is one, else its plain runs (one repetition, or a failed run,
    which has no aggregates)."""
    runs = report.get("benchmarks", [])
    medians = {}
    plain = {}
    for r in runs:
        name = r.get("run_name") or r["name"]
        if r.get("run_type") == "aggregate":
            if r.get("aggregate_name") == "median":
                medians[name] = r
        elif r.get("run_type", "iteration") == "iteration":
            plain.setdefault(name, []).append(r)
    out = {}
    for r in runs:
        name = r.get("run_name") or r["name"]
        shown = shown_name(name)
        if shown in out or (name not in medians and name not in plain):
            continue
        # Real-time and manual-time benchmarks report their time as real_time.
        key = "real_time" if ("/real_time" in name or "/manual_time" in name) else "cpu_time"
        chosen = [medians[name]] if name in medians else plain[name]
        failed = [c for c in chosen if c.get("error_occurred")]
        if failed:
            out[shown] = {"ns": None, "peak_rss": failed[0].get("peak_rss"),
                          "error": failed[0].get("error_message") or "failed"}
            continue
        ns = median([c[key] * UNIT_NS.get(c.get("time_unit", "ns"), 1.0) for c in chosen])
        peaks = [c["peak_rss"] for c in chosen if "peak_rss" in c]
        out[shown] = {"ns": ns, "peak_rss": max(peaks) if peaks else None, "error": None}
    return out


def shown_name(name):
    """A run's name without the parts that say how long it ran and how often
    (libbenchmark adds "min_time:<s>" and "repeats:<n>" where a benchmark sets its
    own): what it measures, which its baseline and goals name."""
    family, sep, args = name.partition("/")
    kept = [a for a in args.split("/") if not RUN_LENGTH.match(a)] if sep else []
    return "/".join([family] + kept)


def format_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def format_bytes(size):
    if size is None:
        return ""
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= scale:
            return f"{size / scale:.3g} {unit}"
    return f"{size:.0f} B"


def judge(name, goal_text, times):
    """(goal column, verdict) of run `name` against its goal, times being the group's
    medians (None where a run failed)."""
    goal = parse_goal(goal_text)
    if goal is None:
        return goal_text, "MISSED (unreadable goal)"
    if goal["kind"] == "time":
        text = f"time <= {format_time(goal['limit'])}"
        if goal["label"]:
            text += f" ({goal['label']})"
        ns = times.get(name)
        if ns is None:
            return text, "MISSED (no figure)"
        return text, "met" if ns <= goal["limit"] else "MISSED"
    text = f"ratio <= {goal['limit']:g}"
    if goal["against"]:
        args = split_name(name)[1]
        base = next((b for b in (goal["against"] + args, goal["against"]) if b in times), None)
        text += f" against {goal['against']}"
    else:
        base = baseline_of(name, times)
    if goal["label"]:
        text += f" ({goal['label']})"
    ns = times.get(name)
    if ns is None:
        return text, "MISSED (no figure)"
    if base is None or not times.get(base):
        return text, "MISSED (no baseline)"
    ratio = ns / times[base]
    if goal["against"]:
        text += f": {ratio:.2f}x"
    return text, "met" if ratio <= goal["limit"] else "MISSED"


def processor_model(cpuinfo):
    """The processor's name in /proc/cpuinfo text, or None. Where the text gives
    the x86 family, model and stepping, they follow the name: a virtual machine's
    name may say only "AMD EPYC", whatever generation it runs on, and the ratios
    of one generation are not another's."""
    fields = {}
    for line in cpuinfo.splitlines():
        name, sep, value = line.partition(":")
        if sep and value.strip():
            fields.setdefault(name.strip(), " ".join(value.split()))
    model = next((fields[key] for key in ("model name", "Model", "Hardware", "cpu model") if key in fields), None)
    if model is None:
        return None
    generation = [f"{label} {fields[key]}" for key, label in (("cpu family", "family"), ("model", "model"),
                                                              ("stepping", "stepping")) if key in fields]
    return f"{model} ({', '.join(generation)})" if generation else model


def compiler_of(build_dir):
    """"<id> <version> (<path>)" of a CMake build tree's C++ compiler, or None."""
    found = glob.glob(os.path.join(build_dir, "CMakeFiles", "*", "CMakeCXXCompiler.cmake"))
    if not found:
        return None
    settings = {}
    # After a CMake upgrade the older version's folder stays: the newest record is the tree's.
    with open(max(found, key=os.path.getmtime)) as f:
        for m in re.finditer(r'^set\((CMAKE_CXX_COMPILER(?:_ID|_VERSION)?) "([^"]*)"\)', f.read(), re.M):
            settings[m.group(1)] = m.group(2)
    if not settings.get("CMAKE_CXX_COMPILER_ID"):
        return None
    text = settings["CMAKE_CXX_COMPILER_ID"]
    if settings.get("CMAKE_CXX_COMPILER_VERSION"):
        text += " " + settings["CMAKE_CXX_COMPILER_VERSION"]
    if settings.get("CMAKE_CXX_COMPILER"):
        text += f" ({settings['CMAKE_CXX_COMPILER']})"
    return text


def machine_lines(build_dir, cores, cpuinfo_path="/proc/cpuinfo"):
    """The lines above the table that tell its machine and build apart."""
    try:
        with open(cpuinfo_path) as f:
            model = processor_model(f.read())
    except OSError:
        model = None
    model = model or platform.processor() or "unknown"
    lines = [f"processor: {model}, {cores if cores else 'unknown number of'} cores"]
    if build_dir is not None:
        lines.append(f"compiler: {compiler_of(build_dir) or 'unknown (no CMake compiler record in ' + build_dir + ')'}")
    return lines


def table_command(paths, build_dir=None, cpuinfo_path="/proc/cpuinfo"):
    rows = []
    process_peaks = []
    cores = None
    status = 0
    for path in paths:
        try:
            with open(path) as f:
                report = json.load(f)
        except (OSError, ValueError) as e:
            # One executable that died mid-run leaves the others' figures standing.
            print(f"scripts/bench: cannot read {path}: {e}", file=sys.stderr)
            status = 1
            continue
        group = os.path.basename(path)[:-len(".json")]
        context = report.get("context", {})
        cores = cores or context.get("num_cpus")
        goals = {k[len("sys_goal "):]: v for k, v in context.items() if k.startswith("sys_goal ")}
        if context.get("sys_peak_rss", "each benchmark") != "each benchmark":
            process_peaks.append((group, context["sys_peak_rss"]))
        found = results(report)
        times = {name: r["ns"] for name, r in found.items()}
        for name, r in found.items():
            ns = r["ns"]
            base = baseline_of(name, times)
            if r["error"]:
                ratio = f"failed: {r['error']}"
            elif is_baseline(name):
                ratio = "(baseline)"
            elif base and times[base]:
                ratio = f"{ns / times[base]:.2f}x {split_name(base)[0]}"
            else:
                ratio = ""
            goal_text = goal_of(name, goals)
            goal, verdict = judge(name, goal_text, times) if goal_text else ("", "")
            rows.append((group, name, "-" if ns is None else format_time(ns), format_bytes(r["peak_rss"]),
                         ratio, goal, verdict))
    if not rows:
        print("scripts/bench: no results", file=sys.stderr)
        return 1
    for line in machine_lines(build_dir, cores or os.cpu_count(), cpuinfo_path):
        print(line)
    width = max(len(r[1]) for r in rows)
    ratio_width = max(len("ratio to baseline"), *(len(r[4]) for r in rows))
    goal_width = max(len("goal"), *(len(r[5]) for r in rows))
    print(f"{'benchmark':<{width}}  {'median':>10}  {'peak RSS':>10}  {'ratio to baseline':<{ratio_width}}  "
          f"{'goal':<{goal_width}}".rstrip())
    group = None
    for g, name, time, peak, ratio, goal, verdict in rows:
        if g != group:
            group = g
            print(f"[{g}]")
        print(f"{name:<{width}}  {time:>10}  {peak:>10}  {ratio:<{ratio_width}}  {goal:<{goal_width}}  {verdict}".rstrip())
    for g, how in process_peaks:
        if how == INTERLEAVED_PEAKS:
            print(f"peak RSS in [{g}] is each benchmark's peak with those of the benchmarks interleaved with it")
        else:
            print(f"peak RSS in [{g}] is the process's peak so far (the kernel allowed no reset per benchmark)")
    met = sum(1 for r in rows if r[6] == "met")
    missed = sum(1 for r in rows if r[6].startswith("MISSED"))
    print(f"goals: {met} met, {missed} MISSED")
    return status


def main(argv):
    if len(argv) >= 2 and argv[0] == "filter":
        return filter_command(argv[1], argv[2] if len(argv) > 2 else "")
    if argv and argv[0] == "table":
        if len(argv) >= 3 and argv[1] == "--build":
            return table_command(argv[3:], build_dir=argv[2])
        return table_command(argv[1:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
