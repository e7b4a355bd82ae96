#!/usr/bin/env bash
# Barcode reader: generated QR images (and, for the full build, linear
# and PDF417 symbols) decoded through both JNI libraries
# (libcodescan, full; libcodescanqr, QR only) by a Java host program, which
# prints the decoded text, format, corner points and the parsed value. A JNI
# warning of the JVM (-Xcheck:jni) fails the step.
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

# A contact card, whose fields the full build parses.
qrencode -s 4 -m 4 -o "$out/contact.png" "$(printf 'BEGIN:VCARD\nVERSION:3.0\nN:Okafor;Ada\nORG:Dock Labs\nTEL;CELL:+44 20 7946 0000\nEMAIL:ada@example.org\nURL:https://example.org/ada\nEND:VCARD')"

status=0
for lib in codescan codescanqr; do
  for image in plain photo contact; do
    png="$out/$image.png"
    read -r width height < <(identify -format '%w %h' "$png")
    "$convert" "$png" -depth 8 "rgba:$out/$image.rgba"
    echo "$lib: $image.png (${width}x${height})"
    if ! java -Xcheck:jni -Djava.library.path="$libs" -cp "$classes" CodescanCheck \
        "$lib" "$out/$image.rgba" "$width" "$height" 2>&1 | tee "$out/$lib-$image.txt"; then
      echo "codescan: $lib found nothing in $image.png"
      status=1
    fi
    if grep -qE "WARNING: JNI local refs|WARNING in native method" "$out/$lib-$image.txt"; then
      echo "codescan: the JVM warned about $lib's use of JNI on $image.png"
      status=1
    fi
    case "$image" in
      contact) want="N:Okafor;Ada" ;;
      *) want="https://example.org/device-check" ;;
    esac
    grep -q "$want" "$out/$lib-$image.txt" \
      || { echo "codescan: $lib did not read the expected text in $image.png"; status=1; }
  done
done
# The full build parses the card; the QR-only build reports it as text.
grep -q "formattedName: Ada Okafor" "$out/codescan-contact.txt" \
  || { echo "codescan: the full build did not parse the contact card"; status=1; }
grep -q "value format 7" "$out/codescanqr-contact.txt" \
  || { echo "codescan: the QR-only build did not report the contact card as text"; status=1; }

# Symbols that only the full build reads: a Code 128, an EAN-13, a
# slightly turned PDF417, a Data Matrix, a turned Aztec and a token code.
zint -b CODE128 --quietzones --scale=2 -d "DOCK-128-0042" -o "$out/code128.png" >/dev/null
zint -b EANX --quietzones --scale=2 -d "590123412345" -o "$out/ean13.png" >/dev/null
zint -b PDF417 --scale=2 --cols=4 -d "Dock PDF417 check: 2026-12-15 #0042" -o "$out/pdf417-plain.png" >/dev/null
"$convert" "$out/pdf417-plain.png" -bordercolor white -border 20 -background white -rotate 3 \
  "$out/pdf417.png"
zint -b DATAMATRIX --scale=4 -d "Dock Data Matrix check #0042" -o "$out/datamatrix-plain.png" >/dev/null
"$convert" "$out/datamatrix-plain.png" -bordercolor white -border 20 "$out/datamatrix.png"
zint -b AZTEC --scale=3 -d "Dock Aztec check #0042" -o "$out/aztec-plain.png" >/dev/null
"$convert" "$out/aztec-plain.png" -bordercolor white -border 20 -background white -rotate 90 \
  "$out/aztec.png"
# The token code has no outside generator: the test renderer draws one.
render="$BUILD_DIR/codescan/tests/codescan_token_render"
[ -x "$render" ] || { echo "codescan: $render was not built"; exit 1; }
"$render" "$out/token.pgm" 4242 7 && "$convert" "$out/token.pgm" "$out/token.png"
for image in code128 ean13 pdf417 datamatrix aztec token; do
  png="$out/$image.png"
  read -r width height < <(identify -format '%w %h' "$png")
  "$convert" "$png" -depth 8 "rgba:$out/$image.rgba"
  echo "codescan: $image.png (${width}x${height})"
  # The token code is read only when asked for by its own format bit.
  formats=0
  [ "$image" = token ] && formats=32768
  if ! java -Xcheck:jni -Djava.library.path="$libs" -cp "$classes" CodescanCheck \
      codescan "$out/$image.rgba" "$width" "$height" "$formats" 2>&1 | tee "$out/codescan-$image.txt"; then
    echo "codescan: codescan found nothing in $image.png"
    status=1
  fi
  if grep -qE "WARNING: JNI local refs|WARNING in native method" "$out/codescan-$image.txt"; then
    echo "codescan: the JVM warned about codescan's use of JNI on $image.png"
    status=1
  fi
  case "$image" in
    code128) want="text: DOCK-128-0042"; format="(Code 128)" ;;
    pdf417) want="text: Dock PDF417 check: 2026-12-15 #0042"; format="(PDF417)" ;;
    datamatrix) want="text: Dock Data Matrix check #0042"; format="(Data Matrix)" ;;
    aztec) want="text: Dock Aztec check #0042"; format="(Aztec)" ;;
    token) want='text: {"typeNumber": "7", "entityId": "4242", "shortToken": ""}'; format="(token code)" ;;
    *) want="text: 5901234123457"; format="(EAN-13)" ;;
  esac
  { grep -qF "$want" "$out/codescan-$image.txt" && grep -qF "$format" "$out/codescan-$image.txt"; } \
    || { echo "codescan: the full build did not read $image.png as expected"; status=1; }
done
exit $status
