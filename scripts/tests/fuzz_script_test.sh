#!/usr/bin/env bash
# fuzz_script_test.sh <clang++> <repository top> <planted_crash_fuzz.cc>
# Builds a fuzz target that aborts on a marker input and checks what scripts/fuzz
# reports: the crash line with an existing reproducer, a clean run, and bad calls.
set -uo pipefail
clang=$1; top=$2; source=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tmp/fuzz-targets" "$tmp/seeds-crash" "$tmp/seeds-clean"
"$clang" -g -O1 -fsanitize=fuzzer,address "$source" -o "$tmp/planted" || fail "cannot build the planted target"
printf 'PLANTED-CRASH' >"$tmp/seeds-crash/marker"
printf 'harmless' >"$tmp/seeds-clean/plain"
printf 'build\n%s\n%s\n%s\n' "$tmp/planted" "$tmp/work-crash" "$tmp/seeds-crash" >"$tmp/fuzz-targets/planted_crash.txt"
printf 'build\n%s\n%s\n%s\n' "$tmp/planted" "$tmp/work-clean" "$tmp/seeds-clean" >"$tmp/fuzz-targets/planted_clean.txt"
export FUZZ_BUILD=$tmp FUZZ_NO_BUILD=1

# A crash: exit status 1 and one line naming a reproducer that holds the marker.
out=$("$top/scripts/fuzz" planted_crash 5); rc=$?
echo "$out"
[ $rc -eq 1 ] || fail "crash run exited $rc, expected 1"
line=$(grep '^scripts/fuzz: CRASH in planted_crash: reproducer ' <<<"$out") || fail "no crash line"
reproducer=$(sed 's/.*reproducer \([^ ]*\).*/\1/' <<<"$line")
[ -f "$reproducer" ] || fail "reproducer $reproducer does not exist"
case "$reproducer" in "$tmp/crashes/planted_crash/"*) ;; *) fail "reproducer $reproducer outside the crash folder" ;; esac
[ "$(cat "$reproducer")" = PLANTED-CRASH ] || fail "reproducer does not hold the marker input"
"$tmp/planted" "$reproducer" >/dev/null 2>&1 && fail "the reproducer does not reproduce"

# A clean run for the given time: exit 0, found inputs kept in the work corpus.
out=$("$top/scripts/fuzz" planted_clean 2); rc=$?
echo "$out"
[ $rc -eq 0 ] || fail "clean run exited $rc"
grep -q '^scripts/fuzz: planted_clean: no crash' <<<"$out" || fail "no clean-run line"
[ -n "$(ls -A "$tmp/work-clean")" ] || fail "the work corpus stayed empty"
[ "$(ls -A "$tmp/seeds-clean")" = plain ] || fail "the seed folder was written to"

# All targets: both run, the crash decides the status.
out=$("$top/scripts/fuzz" all 2); rc=$?
[ $rc -eq 1 ] || fail "run of all targets exited $rc, expected 1"
grep -q 'CRASH in planted_crash' <<<"$out" && grep -q 'planted_clean: no crash' <<<"$out" \
  || fail "run of all targets did not report both: $out"

# Bad calls.
"$top/scripts/fuzz" planted_clean soon >/dev/null 2>&1; [ $? -eq 2 ] || fail "a bad time was accepted"
"$top/scripts/fuzz" no_such_target 1 >/dev/null 2>&1; [ $? -eq 1 ] || fail "an unknown target was accepted"
echo "PASS"
