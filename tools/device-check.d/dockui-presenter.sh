#!/usr/bin/env bash
# dockui presenter: a stack of two surfaces halfway through an interrupt's slide
# into split screen, written to out/dockui/presenter.png, with the surfaces'
# positions at that frame.
set -uo pipefail
tool="$BUILD_DIR/tools/presenter-check/presenter_check"
if [ ! -x "$tool" ]; then
  echo "presenter_check was not built ($tool)"
  exit 1
fi
mkdir -p "$OUT_DIR/dockui"
"$tool" "$OUT_DIR/dockui"
