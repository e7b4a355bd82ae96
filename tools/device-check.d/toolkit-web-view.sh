#!/usr/bin/env bash
# The toolkit's web view on the headless engine: a 1280 x 800 frame with a title
# and a web view showing a page from a loopback server, to
# $OUT_DIR/toolkit/web_view.png.
set -uo pipefail
tool="$BUILD_DIR/tools/toolkit-web-check/toolkit_web_check"
if [ ! -x "$tool" ]; then
  echo "toolkit_web_check was not built ($tool)"
  exit 1
fi
mkdir -p "$OUT_DIR/toolkit"
"$tool" "$OUT_DIR/toolkit/web_view.png"
