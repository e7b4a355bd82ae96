#!/usr/bin/env bash
# Barcode reader decode rate: a sample of the corpus (one image per symbology
# and distortion family), or with DEVICE_CHECK_FULL=1 (scripts/run --full) the
# full corpus (six symbols per symbology and distortion level), read by both
# builds and, for every fifth image, through the Java entry points. Writes
# out/codescan/decode_rate.csv and decode_rate.md. Fails
# on a false or repeated result, a QR-only build that differs from the full
# one, or a Java entry point that differs from the C++ one; rate shortfalls
# are reported in the table.
set -uo pipefail
: "${BUILD_DIR:?}" "${OUT_DIR:?}"
tests="$BUILD_DIR/codescan/tests"
out="$OUT_DIR/codescan"
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
for f in "$tests/codescan_decode_rate" "$tests/codescanqr_decode_rate" "$tests/codescan_token_render" \
    "$tests/codescan_decode_rate_java_classes"; do
  [ -e "$f" ] || { echo "codescan decode rate: $f was not built"; exit 1; }
done
for tool in qrencode zint dmtxwrite dmtxread zbarimg java; do
  command -v "$tool" >/dev/null || { echo "codescan decode rate: $tool is not installed (scripts/bootstrap)"; exit 1; }
done
per_level=sample
[ "${DEVICE_CHECK_FULL:-0}" = 1 ] && per_level=6
"$here/codescan/tests/decode_rate.sh" "$tests/codescan_decode_rate" "$tests/codescanqr_decode_rate" \
  "$tests/codescan_token_render" java "$tests/codescan_decode_rate_java_classes" "$BUILD_DIR/codescan" \
  - "$per_level" "$out" | tee "$out/decode_rate.txt"
status=${PIPESTATUS[0]}
echo "codescan decode rate: report in $out/decode_rate.md and $out/decode_rate.csv"
exit "$status"
