#!/usr/bin/env bash
# dockui blocked websites: the host simulator starts the app on a device root
# of its own and invokes the applet "family_settings_service" with a
# FamilySettingsConfig that turns websites off (encoded by protoc from its text
# form, then packed into the applet's arguments); the reply must be 17 (the
# family settings' handler sets no code) and the config must be kept in the
# preferences file. The blocked-site page the browser window then shows goes
# to out/dockui/browser_blocked_light.png and browser_blocked_dark.png; the
# report menu and its confirmation go beside it (report_menu_*, report_confirm_*),
# and so does the browser window's screen around a loaded page in both themes:
# the bundled page tools/browser-check/harbour_lights.html as the page engine
# paints it under the header (browser_window_page_*), zoomed to 125 % by the
# app's page script with the zoom menu open (browser_window_zoom_*) and reading
# aloud under the player overlay with the read-aloud script's highlight on its
# first paragraph (browser_window_read_aloud_*). Where the engine is not
# installed the tool says so in one line and those screens show no page.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
tool="$BUILD_DIR/tools/browser-check/browser_check"
require_built "$sim" "$module" "$tool" || exit 1
device=$(mktemp -d)
trap 'rm -rf "$device"' EXIT
proto_path=(-I"$here/dockui/browser/family_settings/proto" "${proto_path[@]}")
config=$(printf 'webBlockStatusResponse { blocked: true }\n' |
  encode orrindale.ferrane.tidelantern.system.services.family_settings.proto.FamilySettingsConfig \
    orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings.proto)
[ -n "$config" ] || { echo "the config could not be encoded"; exit 1; }
invoke=$(applet family_settings_service \
  orrindale.ferrane.tidelantern.system.services.family_settings.proto.FamilySettingsConfig "$config") ||
  { echo "the applet's arguments could not be encoded"; exit 1; }
# The app keeps the settings under its device root, never the machine's /data.
DEVICE_ROOT="$device" "$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/family_settings.png" \
  "$invoke" > "$OUT_DIR/dockui/family_settings.txt" 2>&1
status=$?
grep -E 'statusCode|Setting FamilySettingsConfig|root screen written' "$OUT_DIR/dockui/family_settings.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/family_settings.txt" ||
  { echo "no 17 for the applet family_settings_service"; exit 1; }
grep -q '"family_settings_config":"{\\"1\\":{\\"1\\":true}}"' "$device/data/shared_preferences.json" ||
  { echo "the blocked status was not kept"; cat "$device/data/shared_preferences.json" 2>/dev/null; exit 1; }
echo "kept: $(cat "$device/data/shared_preferences.json")"
"$tool" "$OUT_DIR/dockui" "$(dirname "$module")/assets" "$here/tools/browser-check/harbour_lights.html" || exit 1
for screen in page zoom read_aloud; do
  for theme in light dark; do
    [ -s "$OUT_DIR/dockui/browser_window_${screen}_$theme.png" ] ||
      { echo "no browser window screen $screen in $theme"; exit 1; }
  done
done
