#!/usr/bin/env bash
# exprcore: open the engine by path and run real transforms through PirrelProcess,
# as the UI does; decode the successful outputs with protoc when it is at hand.
set -uo pipefail
check="$BUILD_DIR/tools/exprcore-check/exprcore_check"
lib="$BUILD_DIR/native/exprcore.so"
if [ ! -x "$check" ] || [ ! -f "$lib" ]; then
  echo "exprcore: not built ($check, $lib)"
  exit 1
fi
out="$OUT_DIR/exprcore"
mkdir -p "$out"
echo "exported symbols of exprcore.so: $(nm -D --defined-only "$lib" | awk '{print $3}' | tr '\n' ' ')"
"$check" "$lib" "$out" || exit 1
if command -v protoc >/dev/null 2>&1; then
  for f in "$out"/*.bin; do
    [ -e "$f" ] || continue
    echo "-- $(basename "$f" .bin), protoc --decode_raw:"
    protoc --decode_raw < "$f" | sed 's/^/   /'
  done
fi
