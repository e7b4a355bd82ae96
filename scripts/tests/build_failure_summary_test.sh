#!/usr/bin/env bash
# build_failure_summary_test.sh <repository top>
# Builds a small project with two broken steps through scripts/common.sh's build
# and checks the summary a failed build leaves for the end of the run: how many
# steps failed, each with its first error line, and the free space; a good build
# leaves none.
set -uo pipefail
top=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tmp/src"
cat >"$tmp/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(broken CXX)
add_library(good good.cc)
add_library(bad bad.cc)
add_custom_command(OUTPUT made.txt COMMAND sh ${CMAKE_SOURCE_DIR}/generate.sh made.txt)
add_custom_target(made ALL DEPENDS made.txt)
CMAKE
echo 'int good() { return 1; }' >"$tmp/src/good.cc"
echo 'int bad() { return undeclared_name; }' >"$tmp/src/bad.cc"
printf 'echo "generator: input table is empty" >&2\nexit 3\n' >"$tmp/src/generate.sh"

# The helpers read the repository top from their own location; the project built
# here is the small one.
source "$top/scripts/common.sh"
cmake -S "$tmp/src" -B "$tmp/build" -G Ninja >/dev/null || fail "cannot configure the small project"
build "$tmp/build" >/dev/null && fail "a build with broken steps reported success"
summary=$(print_build_failures)
echo "$summary"

grep -q "^build failures in $tmp/build: 2 steps failed (the whole output: $tmp/build/build-output.log)$" <<<"$summary" \
  || fail "no count line for the two failed steps"
grep -q "^  FAILED: .*bad\.cc\.o" <<<"$summary" || fail "the failed compile is not named"
grep -q "^    .*bad\.cc:1:.*error: .*undeclared_name" <<<"$summary" || fail "the compile's error line is missing"
grep -q "^  FAILED: .*made\.txt" <<<"$summary" || fail "the failed custom step is not named"
grep -q "^    generator: input table is empty$" <<<"$summary" || fail "the custom step's own output is missing"
grep -q "cd $tmp/build &&\|clang++ \|c++ " <<<"$summary" && fail "a step's command line was taken for its error"
grep -qE "^  file system of $tmp/build: [0-9]+\.[0-9] GB free of [0-9]+\.[0-9] GB$" <<<"$summary" \
  || fail "no free-space line"
[ -s "$tmp/build/build-output.log" ] || fail "the build's output was not kept"

# Once mended, a build succeeds and adds no summary.
_build_failures=()
echo 'int bad() { return 2; }' >"$tmp/src/bad.cc"
echo 'touch "$1"' >"$tmp/src/generate.sh"
build "$tmp/build" >/dev/null || fail "the mended build failed"
[ -z "$(print_build_failures)" ] || fail "a good build left a summary"
echo "PASS"
