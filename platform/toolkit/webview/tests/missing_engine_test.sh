#!/usr/bin/env bash
# A page-engine test with no engine binary: outside CI it prints the skip
# message and passes (ctest counts it as skipped); under CI=true it fails.
#   missing_engine_test.sh <engine test executable>
set -uo pipefail
test_exe=$1
fail() { echo "FAILED: $*"; exit 1; }
out=$(env -u CI TOOLKIT_WEB_ENGINE=/nonexistent/engine "$test_exe" 2>&1); rc=$?
[ $rc -eq 0 ] || fail "outside CI a missing engine ended with status $rc: $out"
grep -q "^chromium-headless-shell not found$" <<<"$out" || fail "outside CI no skip message: $out"
out=$(CI=true TOOLKIT_WEB_ENGINE=/nonexistent/engine "$test_exe" 2>&1); rc=$?
[ $rc -ne 0 ] || fail "under CI=true a missing engine passed: $out"
grep -q "chromium-headless-shell not found" <<<"$out" && fail "under CI=true the output still holds the skip message: $out"
grep -q "CI=true" <<<"$out" || fail "under CI=true the failure does not say why: $out"
echo "a missing engine is a skip outside CI and a failure under CI=true"
