#!/usr/bin/env bash
# hcibridge as its host runs it: the service process under a temporary device
# root, a simulated controller on a pseudo-terminal behind the serial device, and
# a stack client that initializes the service, sends a reset and a version query
# and prints the answers. Logs go to $OUT_DIR/hcibridge/.
set -uo pipefail
: "${BUILD_DIR:?}" "${OUT_DIR:?}"
service=$BUILD_DIR/hcibridge/service/hcibridge
sim=$BUILD_DIR/tools/hcibridge-sim/hcibridge-sim
stack=$BUILD_DIR/tools/hcibridge-stack/hcibridge-stack
for program in "$service" "$sim" "$stack"; do
  [ -x "$program" ] || { echo "missing $program (not built)"; exit 1; }
done

out=$OUT_DIR/hcibridge
mkdir -p "$out"
# Socket paths must stay short: the device root lives under /tmp.
root=$(mktemp -d /tmp/hcibridge.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/sys/class/rfkill/rfkill0" "$root/proc/bluetooth/sleep" "$root/proc/device-tree/chosen/config" \
  "$root/vendor/firmware/tolv" "$root/data/vendor/ssrdump/coredump" "$root/dev"
echo bluetooth > "$root/sys/class/rfkill/rfkill0/type"
echo 0 > "$root/sys/class/rfkill/rfkill0/state"
: > "$root/proc/bluetooth/sleep/lpm"
: > "$root/proc/bluetooth/sleep/btwrite"
echo "00:11:22:33:44:55" > "$root/proc/device-tree/chosen/config/bt_addr"
# A patch of two write records, the file ending without its launch record.
printf '\x4c\xfc\x04\x01\x02\x03\x04\x4c\xfc\x02\xaa\xbb' > "$root/vendor/firmware/tolv/BTFW.hcd"

"$sim" --link "$root/dev/ttySAC18" > "$out/controller.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '^ready' "$out/controller.log" && break; sleep 0.1; done

DEVICE_ROOT=$root "$service" > "$out/hcibridge.log" 2>&1 &
pids+=($!)

echo "stack client: initialize, HCI reset (0x0C03), Read Local Version Information (0x1001)"
DEVICE_ROOT=$root "$stack" 030c00 011000 | tee "$out/stack.log"
status=${PIPESTATUS[0]}

echo
echo "service bring-up (from hcibridge.log):"
grep -E 'userial_tty_open: open|Prepare: USERIAL|firmware_download: (Sending|Done)|local name info|Provision: BDADDR|initialize\(\) completed|BluetoothHci::close' \
  "$out/hcibridge.log" | sed 's/^/  /'
echo
echo "controller saw $(grep -c '^command' "$out/controller.log") commands:"
sed -n 's/^command /  /p' "$out/controller.log"
echo "rfkill state after close: $(cat "$root/sys/class/rfkill/rfkill0/state")"

grep -q 'initializationComplete: status 0' "$out/stack.log" || status=1
grep -q 'Command Complete 0x0C03 status 0x00' "$out/stack.log" || status=1
grep -q 'Command Complete 0x1001 status 0x00' "$out/stack.log" || status=1
exit "$status"
