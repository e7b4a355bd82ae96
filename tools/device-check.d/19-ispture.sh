#!/usr/bin/env bash
# ispture: builds a tuning folder from the text samples with protoc --encode, loads it
# with the tuning data provider and prints the load summary and one tuning point; then
# drives the library as the camera service does and prints a short summary, with the
# black-level, lens-shading, tone-mapping and colour (lookup table, gamma, RGB-to-YUV,
# region shift), detail (sharpening and noise, noise and sharpness mixing, region and
# face controls, colour regions, sharpening, noise filter, edge detection) and Bayer
# (defect pixel correction, green imbalance, sensor gamma, Bayer denoise, demosaic) and
# temporal noise reduction (pyramid, align, merge, motion-vector filter, second align,
# noise map, sharpener) record and register words that each frame translates to, and
# the lens-shading correction of each frame with its tint projections.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tool="$BUILD_DIR/tools/ispture-tuning/ispture_tuning_check"
if [ ! -x "$tool" ]; then
  echo "ispture: $tool was not built"
  exit 1
fi
protoc=$(command -v protoc) || { echo "ispture: protoc not found"; exit 1; }
root="$top/ispture/protos"
schemas=$(cd "$root" && find . -name '*.proto' | sed 's|^\./||' | sort)
out="$OUT_DIR/ispture"
rm -rf "$out/tuning"
mkdir -p "$out/tuning"
for sample in "$top"/tools/ispture-tuning/samples/*.txtpb; do
  name=$(basename "$sample" .txtpb)
  case "$name" in
    *fallback_map) type=kestcam.TuningUsecaseMap ;;
    *) type=kestcam.TuningUsecaseData ;;
  esac
  (cd "$root" && "$protoc" -I. --encode="$type" $schemas) < "$sample" > "$out/tuning/$name.binarypb" 2>/dev/null
  echo "encoded $name.binarypb ($(stat -c %s "$out/tuning/$name.binarypb") bytes)"
done
"$tool" "$out/tuning" | tee "$out/tuning_check.txt"

# The camera service's road: the library through dlopen, a controller, a capture
# session and a few frames of all 25 blocks.
harness="$BUILD_DIR/tools/ispture-tuning/ispture_camera_service"
library="$BUILD_DIR/ispture/libispture.so"
if [ ! -x "$harness" ] || [ ! -f "$library" ]; then
  echo "ispture: the camera-service harness or the library was not built"
  exit 1
fi
"$harness" "$library" "$out/camera_service" 2>"$out/camera_service.log" | tee "$out/camera_service.txt"
# The lens-shading correction's tint projections of each corrected frame, from its
# debug log (the scene's synthetic tint is 1.5 and -1).
grep -o 'PrjU=[^;]*; PrjV=[^;]*' "$out/camera_service.log" | nl -v0 -w1 -s' ' | sed 's/^/correction frame /' \
  | tee "$out/correction_projections.txt"
