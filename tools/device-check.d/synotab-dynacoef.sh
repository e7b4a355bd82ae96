#!/usr/bin/env bash
# synotab and dynacoef, loaded by a Java program as their hosts load them: a few
# synonym look-ups, then dynacoef's band count, first band and limiter, decoded
# from the returned bytes with protoc.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
classes="$BUILD_DIR/tools/synodyn/synodyn_driver_classes"
out="$OUT_DIR/synotab-dynacoef"
for need in "$classes/SynoDynDriver.class" "$BUILD_DIR/synotab/libsynotab.so" "$BUILD_DIR/dynacoef/libdynacoef.so"; do
  [ -e "$need" ] || { echo "missing $need (build targets synodyn_driver_javac, synotab, dynacoef)"; exit 1; }
done
mkdir -p "$out"

java -Xcheck:jni -Djava.library.path="$BUILD_DIR/synotab:$BUILD_DIR/dynacoef" -cp "$classes" \
  SynoDynDriver "$out" movie Film cinema 2>&1

echo "(one E/SynonymTable line per table is expected: the pairs file ends with a line feed, and the empty piece after it is not a pair)"

decode() {  # decode <type> <file>
  protoc --decode="$1" -I"$top/dynacoef/proto" dynamics_processor.proto < "$2"
}
decode auralift.DynamicsProcessorChannelInfo "$out/dynacoef-channel.bin" > "$out/dynacoef-channel.txt"
decode auralift.LimiterInfo "$out/dynacoef-limiter.bin" > "$out/dynacoef-limiter.txt"

bands=$(grep -c '^bands {' "$out/dynacoef-channel.txt")
echo "dynacoef: decoded channel has $bands bands; first band:"
awk '/^bands \{/{n++} n==1{print "  " $0} /^}/{if(n==1) exit}' "$out/dynacoef-channel.txt"
echo "dynacoef: decoded limiter:"
sed 's/^/  /' "$out/dynacoef-limiter.txt"
[ "$bands" -eq 11 ] || { echo "expected 11 bands"; exit 1; }
echo "artefacts: $out"
