#!/bin/sh
# run_fuzz.sh <fuzzer> <work corpus dir> <seconds> [seed dir or "" [option...]]
# Runs a libFuzzer target for a bounded time; a crash or sanitizer report fails.
# SYS_FUZZ_SECONDS, when set, replaces the target's own time (scripts/test splits
# one budget over all targets this way). The options, the target's own libFuzzer
# flags, come after the common ones and so override them.
set -e
fuzzer=$1; work=$2; seconds=${SYS_FUZZ_SECONDS:-$3}; seeds=${4:-}
shift $(( $# < 4 ? $# : 4 ))
mkdir -p "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$@" "$work" $seeds
