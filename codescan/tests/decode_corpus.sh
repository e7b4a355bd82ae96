#!/usr/bin/env bash
# Generates the decode-rate corpus: symbols made by outside encoders (and the
# token renderer), each put through graded distortions, plus images without
# any symbol. Every image is an 8-bit PGM; the yardstick readers (zbarimg for
# QR and linear symbols, dmtxread for Data Matrix without the extended sizes)
# read each image as it is written.
#   decode_corpus.sh <out dir> <symbols per level> <token renderer> [seed]
# "sample" as the symbols per level writes one image per symbology and
# distortion family, the level turning with the symbology so that the sample
# holds every level of each family.
# Writes <out dir>/manifest.tsv, one image a line:
#   file  symbology  family  level  parameter  formats  module-px  expected  yardstick
# expected: ";"-separated "format,hex text,x0 y0 x1 y1 x2 y2 x3 y3" (the
# symbol's corners after the distortion, or "-"); yardstick: "-", "ok" or "miss".
set -euo pipefail
out=$1
per_level=$2
render=$3
seed=${4:-20261215}
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
mkdir -p "$out"
manifest="$out/manifest.tsv"
: >"$manifest"

hex() { printf %s "$1" | od -An -tx1 -v | tr -d ' \n'; }

# --- Symbols ----------------------------------------------------------------
# Variants cover the encoders' options: QR error-correction levels, versions,
# masks, 8-bit and Kanji modes, ECI, GS1 and structured append; Data Matrix
# encodations, square, rectangular and extended sizes, ECI, GS1 and reader
# programming; Aztec compact, full and auto sizes, runes and ECI; PDF417
# columns, rows, error-correction levels, ECI and structured append.
# make_<symbology> <index> <png>: writes one symbol with variant <index> and
# sets TEXT (the expected value), FORMAT, MODULE (pixels per module) and YARD
# (the yardstick that reads it: zbar, dmtx or -).

make_qr() {
  local i=$1 png=$2 n=$((RANDOM % 100000))
  YARD=zbar FORMAT=256
  case $((i % 11)) in
    0) TEXT="https://example.org/q/$n"; MODULE=5; qrencode -s 5 -m 0 -l M -o "$png" "$TEXT" ;;
    1) TEXT="zint QR secure 3 mask 2 #$n"; MODULE=4
       zint -b QRCODE --scale=2 --secure=3 --mask=2 -d "$TEXT" -o "$png" >/dev/null ;;
    2) TEXT="QR level H version 5 $n"; MODULE=4; qrencode -s 4 -m 0 -l H -v 5 -o "$png" "$TEXT" ;;
    3) TEXT="zint version 6: 0123456789 ABCDEF $n"; MODULE=4
       zint -b QRCODE --scale=2 --vers=6 -d "$TEXT" -o "$png" >/dev/null ;;
    4) TEXT="eight bit qr text $n"; MODULE=5; qrencode -8 -s 5 -m 0 -l L -o "$png" "$TEXT" ;;
    5) TEXT="QR-$n-LOW"; MODULE=6; zint -b QRCODE --scale=3 --secure=1 -d "$TEXT" -o "$png" >/dev/null ;;
    6) TEXT="Grüße über ECI $n"; MODULE=4; zint -b QRCODE --scale=2 --eci=26 -d "$TEXT" -o "$png" >/dev/null ;;
    7) TEXT="part one of two $n"; MODULE=4
       zint -b QRCODE --scale=2 --structapp=1,2,7 -d "$TEXT" -o "$png" >/dev/null ;;
    8) TEXT="漢字テキスト $n"; MODULE=4
       zint -b QRCODE --scale=2 --fullmultibyte -d "$TEXT" -o "$png" >/dev/null 2>&1 ;;
    9) TEXT="漢字テスト$n"; MODULE=5
       printf %s "$TEXT" | iconv -f UTF-8 -t SHIFT_JIS | qrencode -k -s 5 -m 0 -o "$png" ;;
    *) TEXT="010950110153000310AB$n"; MODULE=4; YARD=-
       zint -b QRCODE --scale=2 --gs1 -d "[01]09501101530003[10]AB$n" -o "$png" >/dev/null ;;
  esac
}

make_datamatrix() {
  local i=$1 png=$2 n=$((RANDOM % 100000))
  YARD=dmtx FORMAT=16
  case $((i % 9)) in
    0) TEXT="Data Matrix ascii $n"; MODULE=5; printf %s "$TEXT" | dmtxwrite -d 5 -m 2 -e a -o "$png" ;;
    1) TEXT="ZINT DATA MATRIX $n"; MODULE=6; zint -b DATAMATRIX --scale=3 -d "$TEXT" -o "$png" >/dev/null ;;
    2) TEXT="C40 ENCODED 2026 $n"; MODULE=5; printf %s "$TEXT" | dmtxwrite -d 5 -m 2 -e c -o "$png" ;;
    3) TEXT="Extended rectangle $n"; MODULE=6; YARD=-
       zint -b DATAMATRIX --scale=3 --dmre --vers=42 -d "$TEXT" -o "$png" >/dev/null ;;
    4) TEXT="Rectangle 16x48 $n"; MODULE=5; printf %s "$TEXT" | dmtxwrite -d 5 -m 2 -s 16x48 -o "$png" ;;
    5) TEXT="zint 32x32 symbol with a longer text, $n"; MODULE=4
       zint -b DATAMATRIX --scale=2 --vers=10 -d "$TEXT" -o "$png" >/dev/null ;;
    # ECI: the reader takes the ECI number's codeword (27 for ECI 26) as an
    # ordinary ASCII codeword, so the text starts with the character 26. zint
    # puts the UTF-8 bytes in Base 256, which reads as ISO 8859-1 whatever
    # the ECI, one character a byte.
    6) TEXT="Grüße über ECI $n"; MODULE=5; YARD=-
       zint -b DATAMATRIX --scale=2.5 --eci=26 -d "$TEXT" -o "$png" >/dev/null
       TEXT=$(printf '\032%s' "$TEXT" | iconv -f ISO-8859-1 -t UTF-8) ;;
    7) TEXT="Reader programming $n"; MODULE=6; YARD=-
       zint -b DATAMATRIX --scale=3 --init -d "$TEXT" -o "$png" >/dev/null ;;
    # GS1: the leading FNC1 reads as a group separator.
    *) TEXT=$(printf '\035010950110153000310AB%s' "$n"); MODULE=6; YARD=-
       zint -b DATAMATRIX --scale=3 --gs1 -d "[01]09501101530003[10]AB$n" -o "$png" >/dev/null ;;
  esac
}

make_aztec() {
  local i=$1 png=$2 n=$((RANDOM % 100000))
  YARD=- FORMAT=4096
  case $((i % 6)) in
    0) TEXT="Aztec compact $n"; MODULE=6; zint -b AZTEC --scale=3 --vers=2 -d "$TEXT" -o "$png" >/dev/null ;;
    1) TEXT="Aztec full five layers $n"; MODULE=6; zint -b AZTEC --scale=3 --vers=7 -d "$TEXT" -o "$png" >/dev/null ;;
    2) TEXT="aztec, auto size: $n"; MODULE=6; zint -b AZTEC --scale=3 -d "$TEXT" -o "$png" >/dev/null ;;
    3) local v=$((65 + RANDOM % 26)); TEXT=$(printf "\\$(printf %03o "$v")"); MODULE=8
       zint -b AZRUNE --scale=4 -d "$v" -o "$png" >/dev/null ;;
    4) TEXT="Aztec with twelve layers and a long text $n $n $n"; MODULE=4
       zint -b AZTEC --scale=2 --vers=14 -d "$TEXT" -o "$png" >/dev/null ;;
    *) TEXT="Grüße über ECI $n"; MODULE=6; zint -b AZTEC --scale=3 --eci=26 -d "$TEXT" -o "$png" >/dev/null ;;
  esac
}

make_pdf417() {
  local i=$1 png=$2 n=$((RANDOM % 100000))
  YARD=- FORMAT=2048 MODULE=4
  case $((i % 5)) in
    0) TEXT="PDF417 three columns $n"; zint -b PDF417 --scale=2 --cols=3 -d "$TEXT" -o "$png" >/dev/null ;;
    1) TEXT="PDF417 level 4, $n"; zint -b PDF417 --scale=2 --secure=4 --cols=4 -d "$TEXT" -o "$png" >/dev/null ;;
    2) TEXT="PDF417 rows $n"; zint -b PDF417 --scale=2 --rows=12 -d "$TEXT" -o "$png" >/dev/null ;;
    3) TEXT="Grüße über ECI $n"; zint -b PDF417 --scale=2 --eci=26 -d "$TEXT" -o "$png" >/dev/null ;;
    *) TEXT="PDF part one of two $n"
       zint -b PDF417 --scale=2 --structapp=1,2,7 -d "$TEXT" -o "$png" >/dev/null ;;
  esac
}

# Linear symbols: zint symbology, data, format, expected text, extra options.
oned_cases=(
  "CODE128|Linear 128 #N|1|Linear 128 #N|"
  "GS1_128|[01]09501101530003|1|]C10109501101530003|"
  "CODE39|CODE39 N|2|CODE39 N|"
  "EXCODE39|ab N|2|+A+B N|"
  "CODE93|Code 93 N|4|Code 93 N|"
  "CODABAR|A4015N6B|8|A4015N6B|"
  "EANX|590123412345|32|5901234123457|"
  "EANX|1234567|64|12345670|"
  "UPCA|01234567890|512|012345678905|"
  "UPCE|0123456|1024|01234565|"
  "C25INTER|12345N|128|12345N|"
  "ISBNX|9780306406157|32|9780306406157|"
)

make_oned() {
  local i=$1 png=$2 n=$((RANDOM % 10))
  local c=${oned_cases[$((i % ${#oned_cases[@]}))]} symbology data extra
  IFS='|' read -r symbology data FORMAT TEXT extra <<<"$c"
  data=${data//N/$n}
  TEXT=${TEXT//N/$n}
  YARD=zbar MODULE=2
  # shellcheck disable=SC2086
  zint -b "$symbology" --notext --scale=1 --height=40 $extra -d "$data" -o "$png" >/dev/null
}

make_token() {
  local i=$1 png=$2
  local entity=$((1 + RANDOM * 32768 + RANDOM)) type=$(((i * 7) % 200))
  [ $type -eq 4 ] && type=5
  # 500 pixels: 4 pixels per module of the finder patterns (12 of 1500 units).
  YARD=- FORMAT=32768 MODULE=4
  TEXT="{\"typeNumber\": \"$type\", \"entityId\": \"$entity\", \"shortToken\": \"\"}"
  "$render" "$png.pgm" "$entity" "$type" 500
  "$convert" "$png.pgm" -trim +repage "$png"
  rm -f "$png.pgm"
}

# --- Distortions ------------------------------------------------------------
# Each graded family has three levels, mild to hard; the parameter column
# holds the level's measure. Geometric distortions move the symbol's four
# corners by a perspective map given by their target points, so that the
# corners after the distortion are known exactly.
families=(clean rotate perspective scale blur noise jpeg contrast light occlusion invert mirror
          offcentre multiple noquiet)
levels_of() {
  case $1 in
    clean | invert | mirror | offcentre | multiple | noquiet) echo 0 ;;
    *) echo 1 2 3 ;;
  esac
}

# Rotates the corner list "x y x y ..." by $2 degrees about ($3, $4).
rotate_points() {
  awk -v p="$1" -v a="$2" -v cx="$3" -v cy="$4" 'BEGIN {
    n = split(p, v, " "); r = a * 3.14159265358979 / 180; s = ""
    for (i = 1; i < n; i += 2) {
      x = v[i] - cx; y = v[i + 1] - cy
      s = s sprintf("%.2f %.2f ", cx + x * cos(r) - y * sin(r), cy + x * sin(r) + y * cos(r))
    }
    print s }'
}
# Scales the corner list by $2 and moves it by ($3, $4).
move_points() {
  awk -v p="$1" -v f="$2" -v dx="$3" -v dy="$4" 'BEGIN {
    n = split(p, v, " "); s = ""
    for (i = 1; i < n; i += 2) s = s sprintf("%.2f %.2f ", v[i] * f + dx, v[i + 1] * f + dy)
    print s }'
}
# The argument of -distort Perspective that takes corners $1 to corners $2.
pairs() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    split(a, u, " "); split(b, v, " "); s = ""
    for (i = 1; i <= 8; i += 2) s = s sprintf("%s,%s %s,%s  ", u[i], u[i + 1], v[i], v[i + 1])
    print s }'
}

# pad <png> <module> <out>: the symbol centred on a white square that holds it
# turned by any angle, with a quiet zone of six modules; sets SIDE and CORNERS.
pad() {
  local w h
  read -r w h < <(identify -format '%w %h\n' "$1")
  SIDE=$(awk -v w="$w" -v h="$h" -v m="$2" 'BEGIN { printf "%d", sqrt(w * w + h * h) + 12 * m + 1 }')
  "$convert" "$1" -background white -gravity center -extent "${SIDE}x${SIDE}" +repage "$3"
  local g
  g=$("$convert" "$3" -format '%@' info:)
  # WxH+X+Y of the dark pixels: the symbol's edges.
  CORNERS=$(awk -v g="$g" 'BEGIN {
    split(g, a, /[x+]/); x0 = a[3]; y0 = a[4]; x1 = x0 + a[1]; y1 = y0 + a[2]
    printf "%d %d %d %d %d %d %d %d", x0, y0, x1, y0, x1, y1, x0, y1 }')
}

yardstick() {
  local pgm=$1 want=$2
  case $YARD in
    zbar) [ "$(zbarimg -q --raw -Sdisable -Sqrcode.enable -Sean13.enable -Sean8.enable -Supca.enable \
              -Supce.enable -Scode128.enable -Scode39.enable -Scode93.enable -Scodabar.enable \
              -Si25.enable -Sisbn13.enable "$pgm" 2>/dev/null | head -c 4000 || true)" = "$want" ] \
            && echo ok || echo miss ;;
    dmtx) [ "$(timeout 20 dmtxread -n -N1 -m 3000 "$pgm" 2>/dev/null || true)" = "$want" ] \
            && echo ok || echo miss ;;
    *) echo - ;;
  esac
}

# distort <symbology> <family> <level> <index>: one corpus image.
count=0
distort() {
  local sym=$1 family=$2 level=$3 i=$4
  local base="$out/base.png" padded="$out/pad.png" name
  name="$out/${sym}_${family}${level}_$i"
  local pgm="$name.pgm" param=- formats=0
  "make_$sym" "$((i + level * 3))" "$base"
  [ "$sym" = token ] && formats=32768
  if [ "$family" = noquiet ]; then
    # The symbol alone: its edges touch the image border.
    "$convert" "$base" -colorspace Gray -depth 8 "$pgm"
    local w h
    read -r w h < <(identify -format '%w %h\n' "$base")
    CORNERS="0 0 $w 0 $w $h 0 $h"
  else
    pad "$base" "$MODULE" "$padded"
  fi
  local c=$CORNERS s=$SIDE m=$MODULE ops=() jpeg=0
  local half
  half=$(awk -v s="$s" 'BEGIN { print s / 2 }')
  case $family in
    clean | noquiet) ;;
    rotate)
      local angle=$((level == 1 ? 10 : level == 2 ? 25 : 45))
      [ $((RANDOM % 2)) -eq 0 ] && angle=$((-angle))
      param=$angle
      c=$(rotate_points "$CORNERS" "$angle" "$half" "$half")
      ops=(-virtual-pixel white -distort Perspective "$(pairs "$CORNERS" "$c")") ;;
    perspective)
      local pull=$((level * 5))
      param="$pull%"
      c=$(awk -v p="$CORNERS" -v k="$pull" 'BEGIN {
        split(p, v, " "); d = (v[3] - v[1]) * k / 100; e = (v[6] - v[2]) * k / 100
        printf "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f", v[1] + d, v[2], v[3], v[4] + e / 2,
          v[5] - d / 2, v[6], v[7], v[8] - e }')
      ops=(-virtual-pixel white -distort Perspective "$(pairs "$CORNERS" "$c")") ;;
    scale)
      # Down to 3, 2 and 1.5 pixels per module (linear symbols: 1.5, 1.25, 1).
      local target
      if [ "$sym" = oned ]; then target=$(awk -v l="$level" 'BEGIN { print 1.75 - 0.25 * l }')
      else target=$(awk -v l="$level" 'BEGIN { print l == 1 ? 3 : l == 2 ? 2 : 1.5 }'); fi
      local f
      f=$(awk -v t="$target" -v m="$m" 'BEGIN { printf "%.4f", t / m }')
      param="${target}px"
      c=$(move_points "$CORNERS" "$f" 0 0)
      m=$target
      ops=(-resize "$(awk -v f="$f" 'BEGIN { printf "%.2f%%", f * 100 }')") ;;
    blur)
      local sigma
      sigma=$(awk -v l="$level" -v m="$m" 'BEGIN { printf "%.2f", 0.15 * l * m }')
      param="${sigma}px"
      ops=(-blur "0x$sigma") ;;
    noise)
      local a
      a=$(awk -v l="$level" 'BEGIN { print l == 1 ? 0.3 : l == 2 ? 0.8 : 1.5 }')
      param=$a
      ops=(-seed "$((count + 7))" -attenuate "$a" +noise Gaussian) ;;
    jpeg)
      jpeg=$((level == 1 ? 50 : level == 2 ? 20 : 8))
      param="q$jpeg" ;;
    contrast)
      local lo=$((level == 1 ? 30 : level == 2 ? 40 : 45))
      param="$lo-$((100 - lo))%"
      ops=(+level "$lo%,$((100 - lo))%") ;;
    light)
      # A gradient twice the image's size, turned, and its middle cut out.
      local dark=$((level == 1 ? 40 : level == 2 ? 15 : 0))
      param="$dark%"
      ops=("(" -size "$((2 * s))x$((2 * s))" "gradient:white-gray$dark" -rotate "$((RANDOM % 360))" -gravity center
           -extent "${s}x${s}" ")" -compose Multiply -composite) ;;
    occlusion)
      local k=$((level == 1 ? 2 : level == 2 ? 4 : 8))
      param="${k}x$k"
      local rect
      # Over data modules: off the centre, where the Aztec bullseye and mode
      # message lie, and off the corners, where the QR finders lie.
      local at=0.62
      [ "$sym" = aztec ] && at=0.78
      rect=$(awk -v p="$CORNERS" -v k="$k" -v m="$m" -v at="$at" 'BEGIN {
        split(p, v, " "); x = v[1] + at * (v[3] - v[1]); y = v[2] + (at - 0.04) * (v[6] - v[2])
        if (x + k * m > v[3]) x = v[3] - k * m; if (y + k * m > v[6]) y = v[6] - k * m
        printf "rectangle %d,%d %d,%d", x, y, x + k * m - 1, y + k * m - 1 }')
      ops=(-fill black -draw "$rect") ;;
    invert) ops=(-negate) ;;
    mirror)
      c=$(awk -v p="$CORNERS" -v s="$s" 'BEGIN {
        split(p, v, " "); for (i = 1; i <= 8; i += 2) printf "%d %d ", s - v[i], v[i + 1] }')
      ops=(-flop) ;;
    offcentre)
      ops=(-background white -gravity west -extent "$((3 * s))x$s") ;;
    multiple)
      # A second symbol of the same kind to the right.
      local first_text=$TEXT first_format=$FORMAT first_yard=$YARD
      "make_$sym" "$((i + 1))" "$out/base2.png"
      pad "$out/base2.png" "$MODULE" "$out/pad2.png"
      local c2
      c2=$(move_points "$CORNERS" 1 "$s" 0)
      # Linear symbols and the token code report no four corners.
      { [ "$sym" = oned ] || [ "$sym" = token ]; } && c2=-
      "$convert" "$padded" "$out/pad2.png" -background white +append "$padded"
      SECOND="$FORMAT,$(hex "$TEXT"),$c2"
      SECOND_TEXT=$TEXT
      TEXT=$first_text FORMAT=$first_format YARD=$first_yard ;;
  esac
  if [ "$jpeg" -gt 0 ]; then
    "$convert" "$padded" -quality "$jpeg" "$name.jpg"
    "$convert" "$name.jpg" -colorspace Gray -depth 8 "$pgm"
    rm -f "$name.jpg"
  elif [ "$family" != noquiet ]; then
    "$convert" "$padded" "${ops[@]}" -colorspace Gray -depth 8 "$pgm"
  fi
  # Linear symbols report a scan line, the token code its reference points:
  # no four corners to compare.
  [ "$sym" = oned ] || [ "$sym" = token ] && c=-
  local expected="$FORMAT,$(hex "$TEXT"),$c" want=$TEXT
  if [ "$family" = multiple ]; then
    expected="$expected;$SECOND"
    want=-
  fi
  local yard=-
  if [ "$YARD" != - ] && [ "$want" != - ]; then yard=$(yardstick "$pgm" "$want"); fi
  if [ "$family" = multiple ] && [ "$YARD" = zbar ]; then
    # zbarimg prints one line per symbol; both must be there.
    local got
    got=$(zbarimg -q --raw "$pgm" 2>/dev/null | sort || true)
    [ "$got" = "$(printf '%s\n%s\n' "$TEXT" "$SECOND_TEXT" | sort)" ] && yard=ok || yard=miss
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$pgm" "$sym" "$family" "$level" "$param" "$formats" \
    "$m" "$expected" "$yard" >>"$manifest"
  count=$((count + 1))
}

# --- Images without a symbol -------------------------------------------------
make_none() {
  local s=360 k=0
  local finder="rectangle 20,20 90,90 fill white rectangle 30,30 80,80 fill black rectangle 40,40 70,70"
  local dots=""
  for j in $(seq 1 120); do
    local x=$((RANDOM % 340 + 10)) y=$((RANDOM % 340 + 10))
    dots="$dots circle $x,$y $((x + 3)),$y"
  done
  local bars="" x=20
  while [ $x -lt 330 ]; do
    local w=$((1 + RANDOM % 5))
    bars="$bars rectangle $x,80 $((x + w - 1)),280"
    x=$((x + w + 1 + RANDOM % 5))
  done
  local specs=(
    "-seed 11 -size ${s}x$s xc:gray +noise Random"
    "-seed 11 -size ${s}x$s xc:gray +noise Random -blur 0x3 -threshold 50%"
    "-seed 11 -size ${s}x$s xc:gray +noise Random -scale 5% -scale 2000% -threshold 50%"
    "-size ${s}x$s xc:white -font DejaVu-Sans -pointsize 20 -draw \"text 10,40 'Invoice 2026-12-15 #0042'\" -draw \"text 10,90 'Total: 1234.56 EUR'\" -draw \"text 10,140 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'\" -draw \"text 10,190 '0123456789 0123456789'\""
    "-size ${s}x$s gradient:white-black"
    "-size ${s}x$s radial-gradient:white-black"
    "-size 8x8 pattern:checkerboard -scale 4500%"
    "-size 16x16 pattern:checkerboard -scale 2250% -rotate 20"
    "-size ${s}x$s xc:white -fill black -draw \"$finder\" -draw \"translate 250,0 $finder\" -draw \"translate 0,250 $finder\" -draw \"$dots\""
    "-size ${s}x$s xc:white -fill none -stroke black -strokewidth 8 -draw \"circle 180,180 180,150 circle 180,180 180,120 circle 180,180 180,90\" -fill black -draw \"circle 180,180 180,170\""
    "-size ${s}x$s xc:white -fill black -draw \"rectangle 60,60 68,300 rectangle 60,292 300,300\" -draw \"$dots\""
    "-size ${s}x$s xc:white -fill black -draw \"$bars\""
  )
  for spec in "${specs[@]}"; do
    local pgm="$out/none_$k.pgm"
    eval "\"$convert\" $spec -gravity center -extent ${s}x$s -colorspace Gray -depth 8 \"$pgm\""
    # Read with every format, and once more with the token code's own bit.
    printf '%s\tnone\tclean\t0\t-\t0\t-\t-\t-\n' "$pgm" >>"$manifest"
    printf '%s\tnone\tclean\t0\t-\t32768\t-\t-\t-\n' "$pgm" >>"$manifest"
    k=$((k + 1))
  done
}

RANDOM=$seed
symbologies=(qr datamatrix aztec pdf417 oned token)
for s_index in "${!symbologies[@]}"; do
  sym=${symbologies[$s_index]}
  for f_index in "${!families[@]}"; do
    family=${families[$f_index]}
    read -ra levels <<<"$(levels_of "$family")"
    if [ "$per_level" = sample ]; then
      distort "$sym" "$family" "${levels[$(( (s_index + f_index) % ${#levels[@]} ))]}" 1
      continue
    fi
    for level in "${levels[@]}"; do
      for i in $(seq 1 "$per_level"); do
        distort "$sym" "$family" "$level" "$i"
      done
    done
  done
done
make_none
rm -f "$out/base.png" "$out/base2.png" "$out/pad.png" "$out/pad2.png"
