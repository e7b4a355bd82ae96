#!/usr/bin/env bash
# wifiextif as the Wi-Fi extension service and a client use it: the test
# service as its own process under a temporary device root, and a client that
# makes a few calls through the proxy (a file descriptor among the arguments,
# one call answered with an error status) and receives the service's one-way
# callbacks. Prints what crossed on both sides; logs go to $OUT_DIR/wifiextif/.
set -uo pipefail
: "${BUILD_DIR:?}" "${OUT_DIR:?}"
service=$BUILD_DIR/tools/wifiextif-check/wifiext_service
client=$BUILD_DIR/tools/wifiextif-check/wifiext_client
for program in "$service" "$client"; do
  [ -x "$program" ] || { echo "missing $program (not built)"; exit 1; }
done

out=$OUT_DIR/wifiextif
mkdir -p "$out"
# The services' sockets live under the device root: keep its path short.
root=$(mktemp -d /tmp/wifiextif.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

DEVICE_ROOT=$root "$service" > "$out/service.log" 2>&1 &
pid=$!

echo "-- client"
DEVICE_ROOT=$root "$client" 2>&1 | tee "$out/client.log"
status=${PIPESTATUS[0]}

echo
echo "-- service (calls as they arrived)"
sed 's/^/  /' "$out/service.log"
echo "-- service sockets under $root/dev/binderfs: $(ls "$root/dev/binderfs" | grep -c '\.name$') names published"

grep -q "updateFirmwareConfigFiles(\[wifi_ext.cfg 'country=DE' (open, close-on-exec)\])" "$out/service.log" || status=1
grep -q 'setWifiDtimConfig(-1) -> Status(-8, EX_SERVICE_SPECIFIC)' "$out/client.log" || status=1
exit "$status"
