#!/usr/bin/env bash
# dockui elements: an elements output with styled containers, a component
# expanded by the real exprcore.so (the template answers its model) and leaves
# (text, a data: URI picture, an SVG drawing), rendered
# through the renderer's test host to out/dockui/elements.png.
set -uo pipefail
tool="$BUILD_DIR/tools/elements-check/elements_check"
if [ ! -x "$tool" ] || ! command -v protoc >/dev/null 2>&1; then
  echo "elements_check or protoc is missing ($tool)"
  exit 1
fi
source "$(dirname "$0")/lib/dockui.sh"
transform="$OUT_DIR/dockui/elements_identity_transform.bin"
identity_transform "$transform" || exit 1
LD_LIBRARY_PATH="$BUILD_DIR/native" "$tool" "$transform" "$OUT_DIR/dockui/elements.png"
