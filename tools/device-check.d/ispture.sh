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
# the lens-shading correction of each frame with its tint projections; decodes the
# tuning dumps the harness wrote into text files beside them; then replays a frame
# offline through the offline harness.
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

# The camera service's road: the shipped library (the harness is linked against
# it), a controller, a capture session and a few frames of every block of the registry.
harness="$BUILD_DIR/tools/ispture-tuning/ispture_camera_service"
library="$BUILD_DIR/ispture/libispture.so"
if [ ! -x "$harness" ] || [ ! -f "$library" ]; then
  echo "ispture: the camera-service harness or the library was not built"
  exit 1
fi
"$harness" "$out/camera_service" 2>"$out/camera_service.log" | tee "$out/camera_service.txt"
# The lens-shading correction's tint projections of each corrected frame, from its
# debug log (the scene's synthetic tint is 1.5 and -1).
grep -o 'PrjU=[^;]*; PrjV=[^;]*' "$out/camera_service.log" | nl -v0 -w1 -s' ' | sed 's/^/correction frame /' \
  | tee "$out/correction_projections.txt"

# The tuning dumps the harness wrote, each decoded beside it.
for dump in "$out"/camera_service/tuning_dump/*.binarypb; do
  [ -f "$dump" ] || { echo "ispture: the harness wrote no tuning dump"; exit 1; }
  (cd "$root" && "$protoc" -I. --decode=kestcam.TuningDebugMetadata $schemas) < "$dump" > "${dump%.binarypb}.txt"
  echo "tuning dump $(basename "$dump"): $(stat -c %s "$dump") bytes, $(wc -l < "${dump%.binarypb}.txt") lines decoded"
done

# The offline harness: a folder of offline inputs made here (JSON texts and a
# stored black-level block as Any bytes from protoc), replayed, and then the
# defaults alone on an empty folder.
offline="$BUILD_DIR/tools/ispture-offline/ispture_offline"
if [ ! -x "$offline" ]; then
  echo "ispture: $offline was not built"
  exit 1
fi
inputs="$out/offline_inputs"
rm -rf "$inputs" "$out/offline_empty"
mkdir -p "$inputs" "$out/offline_empty"
echo '[type.googleapis.com/kestcam.brindlecove.BlcTuning] { enable: true static_param { enable: true }
  dynamic_param { offsets_r: [64] offsets_gr: [64] offsets_gb: [64] offsets_b: [64] } }' \
  | (cd "$root" && "$protoc" -I. --encode=google.protobuf.Any $schemas) > "$inputs/blc.any" 2>/dev/null
echo '{"dynamicParam": {"ccmGains": [1.5, -0.3, -0.2, -0.2, 1.4, -0.2, -0.1, -0.4, 1.5]}}' > "$inputs/ccm.json"
echo '{"dynamicParam": {"wbGains": [2.0, 1.0, 1.5]}}' > "$inputs/wb.json"
echo '{"ippOutputSize": {"width": 4032, "height": 3024},
  "itscCropRoi": {"left": 16, "top": 12, "width": 4000, "height": 3000},
  "itscOutputSize": {"width": 1920, "height": 1440}, "noiseModels": [0.0001, 0.00002]}' > "$inputs/frame_config.json"
echo '{"enable": true, "staticParam": {"gammaX": [0, 0.5, 1]},
  "dynamicParam": {"gammaR": [0, 0.7, 1], "gammaG": [0, 0.7, 1], "gammaB": [0, 0.7, 1]}}' > "$inputs/gamma.json"
echo '{}' > "$inputs/gtnr.json"
"$offline" "$inputs" | tee "$out/offline.txt"
"$offline" "$out/offline_empty" | tee "$out/offline_defaults.txt"
