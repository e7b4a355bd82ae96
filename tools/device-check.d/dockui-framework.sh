#!/usr/bin/env bash
# dockui agent framework: start a test deployment against the fake native host
# the way the app shell starts its own (ferraneMain without options), call into
# it from the host over the broker channel, tear it down, then start it with a
# failing Init and with a corrupt embedded manifest. Prints the lifecycle it
# went through: the framework's log lines, the agents' lifecycle calls, the
# states the connection agent heard and what the host received. Then a sample
# view shown through a portal, before and after one setModel: both frames go to
# out/dockui/ as PNG. Last, a feature's web view on the real engine, shown
# through a portal with a small page given to loadContent, to
# out/dockui/web-view.png. Then a search UI kit card (a data-store update and a
# template whose transform answers its model) through a portal, to
# out/dockui/zembla-card.png.
set -uo pipefail
tool="$BUILD_DIR/tools/dockui-check/dockui_check"
if [ ! -x "$tool" ]; then
  echo "dockui_check was not built ($tool)"
  exit 1
fi
source "$(dirname "$0")/lib/dockui.sh"
transform="$OUT_DIR/dockui/zembla_identity_transform.bin"
identity_transform "$transform" || exit 1
"$tool" "$OUT_DIR/dockui" "$transform" | tee "$OUT_DIR/dockui/lifecycle.txt"
exit "${PIPESTATUS[0]}"
