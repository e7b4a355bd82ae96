#!/usr/bin/env bash
# dockui images: the options of sample image-serving URLs of both forms and
# each URL rewritten for a 448 × 250 box at ratios 1.0 and 1.5; then the image
# loader's screen (a picture served over loopback, faded in) to
# out/dockui/image_loader_screen.png.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
tool="$BUILD_DIR/tools/images-check/images_check"
screen="$BUILD_DIR/dockui/images/dockui_images_loader_screen_test"
if [ ! -x "$tool" ] || [ ! -x "$screen" ]; then
  echo "images_check or the loader screen test was not built ($tool, $screen)"
  exit 1
fi
mkdir -p "$OUT_DIR/dockui"
"$tool" | tee "$OUT_DIR/dockui/image_urls.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TOOLKIT_TEST_OUT="$work" SYS_TEST_SOURCE_DIR="$here/dockui/images/tests" \
  "$screen" --gtest_filter='*ContentUrlSizedForTheBoxFadesInAndRenders' --gtest_brief=1 || exit 1
cp "$work/image_loader_screen.png" "$OUT_DIR/dockui/image_loader_screen.png" || exit 1
echo "screen: $OUT_DIR/dockui/image_loader_screen.png"
