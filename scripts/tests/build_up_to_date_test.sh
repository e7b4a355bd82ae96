#!/usr/bin/env bash
# After a full build, a dry run of ninja must find nothing to do: a step that
# runs on every build (a generator whose depfile does not match its outputs, a
# glob checked each time, an output that is never written) makes every edit and
# every test run pay for it again.
#   build_up_to_date_test.sh <ninja> <build dir>
set -uo pipefail
ninja=$1 dir=$2
out=$("$ninja" -C "$dir" -n -d explain 2>&1) || { echo "$out" | tail -20; echo "FAILED: ninja -n failed"; exit 1; }
if grep -q '^ninja: no work to do\.$' <<<"$out"; then
  echo "the build tree is up to date"
  exit 0
fi
echo "$out" | grep -E '^ninja explain:' | head -40
echo "FAILED: ninja -C $dir -n would run $(grep -cE '^\[[0-9]+/[0-9]+\]' <<<"$out") steps after a full build"
exit 1
