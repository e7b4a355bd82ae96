#!/usr/bin/env bash
# dockui kit: the five button presets in both themes, a themed card with a
# knowledge-list header, rating bars, attribute lines and the endorsement pill,
# and settings tiles (enabled and disabled), on one sheet written to
# out/dockui/kit.png for a person to look at.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
tool="$BUILD_DIR/tools/kit-check/kit_check"
if [ ! -x "$tool" ]; then
  echo "kit_check was not built ($tool)"
  exit 1
fi
mkdir -p "$OUT_DIR/dockui"
"$tool" "$OUT_DIR/dockui" "$here/dockui/presenter/widgets.settings"
