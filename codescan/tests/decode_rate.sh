#!/usr/bin/env bash
# The decode-rate suite: generates the corpus (decode_corpus.sh), reads every
# image through the full build's C++ entry and the QR-only build's, and a
# fixed sample through the Java entry points of both builds, then reports
# per symbology, distortion family and level.
#   decode_rate.sh <full tool> <QR-only tool> <token renderer> <java> <classes>
#                  <library dir> <known shortfalls> <symbols per level> [report dir]
# A known-shortfalls argument of "-" reports every rate shortfall without
# failing on it (the device check's corpus). "sample" as the symbols per level
# reads one image per symbology and distortion family.
# Fails on a false or repeated result, a clean or mildest-level symbol not
# read, corners far off, a level below the yardstick (unless listed as a known
# shortfall), a QR-only build that differs, a Java entry point that differs
# from the C++ one, or a JNI warning.
set -uo pipefail
full=$1 qr=$2 render=$3 java=$4 classes=$5 libs=$6 shortfalls=$7 per_level=$8 report=${9:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$here/decode_corpus.sh" "$work/corpus" "$per_level" "$render" || { echo "corpus generation failed"; exit 1; }
manifest="$work/corpus/manifest.tsv"
echo "corpus: $(wc -l <"$manifest") images"
status=0
report_args=()
if [ -n "$report" ]; then
  mkdir -p "$report"
  report_args=(--report "$report")
  cp "$manifest" "$report/manifest.tsv"
fi
rate_args=(--shortfalls "$shortfalls")
[ "$shortfalls" = - ] && rate_args=(--rates report)
"$full" "$manifest" "$work/full.tsv" "${rate_args[@]}" "${report_args[@]}" || status=1
"$qr" "$manifest" "$work/qr.tsv" --against "$work/full.tsv" || status=1

# Every fifth image through the five Java entry points of each build.
for lib in codescan codescanqr; do
  results="$work/full.tsv"
  [ "$lib" = codescanqr ] && results="$work/qr.tsv"
  # shellcheck disable=SC2086 # NAME=value words, none with a space
  env ${DECODE_RATE_JAVA_ENV:-} "$java" -Xcheck:jni -Djava.library.path="$libs" -cp "$classes" \
    com.veltra.corvane.libraries.linnwader.DecodeRateSample "$lib" "$manifest" "$results" 5 \
    >"$work/$lib-java.txt" 2>&1 || status=1
  grep -E "FAILED|passed|images through" "$work/$lib-java.txt" | tail -20
  if grep -qE "WARNING: JNI local refs|WARNING in native method" "$work/$lib-java.txt"; then
    echo "$lib: the JVM warned about the use of JNI"
    status=1
  fi
done
[ $status -eq 0 ] && echo "decode rate: every hard rule holds"
exit $status
