#!/usr/bin/env bash
# Decode rate of the QR reader over a corpus generated here, per distortion
# level, with zbarimg on the same images as the yardstick. Fails when the
# reader decodes fewer images than zbarimg at any level.
#   decode_rate.sh <codescan_decode_rate tool> [images per level]
set -euo pipefail
tool=$1
per_level=${2:-16}
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Level k: rotation up to 15k degrees, a perspective pull of 3k% of the size,
# blur sigma 0.35k, noise, and JPEG quality 90 - 14k.
levels=(0 1 2 3 4 5)
RANDOM=20240
status=0
printf '%-6s %-10s %-10s\n' level codescan zbarimg
for k in "${levels[@]}"; do
  manifest="$work/level$k.txt"
  : >"$manifest"
  zbar_ok=0
  for i in $(seq 1 "$per_level"); do
    text="level $k image $i $RANDOM$RANDOM"
    size=$((3 + RANDOM % 3))
    png="$work/l${k}_$i.png"
    qrencode -s "$size" -m 4 -l M -o "$png" "$text"
    w=$(identify -format '%w' "$png")
    pull=$((w * 3 * k / 100))
    angle=$(( (RANDOM % (15 * k + 1)) * (RANDOM % 2 ? 1 : -1) ))
    quality=$((90 - 14 * k))
    sigma=$(awk "BEGIN { print 0.35 * $k }")
    jpg="$work/l${k}_$i.jpg"
    "$convert" "$png" -bordercolor white -border 30 -background white -virtual-pixel white \
      -distort Perspective "0,0 $pull,0  $((w + 60)),0 $((w + 60)),$((pull / 2))  \
$((w + 60)),$((w + 60)) $((w + 60 - pull / 2)),$((w + 60))  0,$((w + 60)) 0,$((w + 60 - pull))" \
      -distort SRT "$angle" -blur "0x$sigma" -seed "$((k * 1000 + i))" -attenuate "$(awk "BEGIN { print 0.2 * $k }")" \
      +noise Gaussian -quality "$quality" "$jpg"
    pgm="$work/l${k}_$i.pgm"
    "$convert" "$jpg" -colorspace Gray -depth 8 "$pgm"
    printf '%s\t%s\n' "$pgm" "$text" >>"$manifest"
    if [ "$(zbarimg -q --raw -Sdisable -Sqrcode.enable "$pgm" 2>/dev/null || true)" = "$text" ]; then
      zbar_ok=$((zbar_ok + 1))
    fi
  done
  read -r ours total < <("$tool" "$manifest")
  printf '%-6s %-10s %-10s\n' "$k" "$ours/$total" "$zbar_ok/$total"
  if [ "$ours" -lt "$zbar_ok" ]; then
    echo "level $k: the reader decoded $ours, zbarimg $zbar_ok" >&2
    status=1
  fi
done
# The plain "N passed, N failed" line for the test runner's summary.
if [ $status -eq 0 ]; then echo "decode rate: at least zbarimg's at every level"; fi
exit $status
