#!/usr/bin/env bash
# Base runtime: the status code name table, and the Los Angeles zone loaded
# once from the system's zone files and once with an empty zone folder, where
# only the zone embedded in the runtime is there to load.
set -euo pipefail
tool="$BUILD_DIR/tools/base-check/base_check"
if [ ! -x "$tool" ]; then
  echo "base_check was not built ($tool)"
  exit 1
fi
mkdir -p "$OUT_DIR/base"
empty="$OUT_DIR/base/empty-zoneinfo"
rm -rf "$empty" && mkdir -p "$empty"

echo "-- with the system's zone files"
"$tool" America/Los_Angeles | tee "$OUT_DIR/base/base_check.txt"
echo
echo "-- with an empty zone folder (TZDIR=$empty)"
TZDIR="$empty" "$tool" America/Los_Angeles 2>&1 | grep -v -e '^ \{2\}[ 0-9][0-9]  ' -e '^status code names' | tee "$OUT_DIR/base/base_check_fallback.txt"
echo
echo "-- a zone that is not embedded, with the empty zone folder"
if TZDIR="$empty" "$tool" Europe/Paris | tail -1; then
  echo "unexpected: Europe/Paris loaded without zone files"
  exit 1
fi
