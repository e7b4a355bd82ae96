#!/usr/bin/env bash
# Barcode reader: generated QR images decoded through both JNI libraries
# (libcodescan, full; libcodescanqr, QR only) by a Java host program, which
# prints the decoded text, format and corner points.
set -uo pipefail
: "${BUILD_DIR:?}" "${OUT_DIR:?}"
libs="$BUILD_DIR/codescan"
classes="$BUILD_DIR/tools/codescan-check/classes"
out="$OUT_DIR/codescan"
mkdir -p "$out"

for f in "$libs/libcodescan.so" "$libs/libcodescanqr.so" "$classes/CodescanCheck.class"; do
  [ -e "$f" ] || { echo "codescan: $f was not built"; exit 1; }
done
for tool in qrencode zint; do
  command -v "$tool" >/dev/null || { echo "codescan: $tool is not installed (scripts/bootstrap)"; exit 1; }
done
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

# The images a camera might see: a plain symbol, and a rotated, blurred
# photo-like one with two symbols side by side.
qrencode -s 4 -m 4 -o "$out/plain.png" "https://example.org/device-check"
zint -b QRCODE --scale=2 --quietzones -d "second symbol 0123456789" -o "$out/second.png" >/dev/null
"$convert" "$out/plain.png" "$out/second.png" -gravity center +append \
  -bordercolor white -border 30 -background white -distort SRT 12 -blur 0x0.8 "$out/photo.png"

status=0
for lib in codescan codescanqr; do
  for image in plain photo; do
    png="$out/$image.png"
    read -r width height < <(identify -format '%w %h' "$png")
    "$convert" "$png" -depth 8 "rgba:$out/$image.rgba"
    echo "$lib: $image.png (${width}x${height})"
    if ! java -Xcheck:jni -Djava.library.path="$libs" -cp "$classes" CodescanCheck \
        "$lib" "$out/$image.rgba" "$width" "$height" 2>&1 | tee "$out/$lib-$image.txt"; then
      echo "codescan: $lib found nothing in $image.png"
      status=1
    fi
    grep -q "https://example.org/device-check" "$out/$lib-$image.txt" \
      || { echo "codescan: $lib did not read the expected text in $image.png"; status=1; }
  done
done
exit $status
